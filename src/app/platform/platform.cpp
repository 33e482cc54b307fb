// Platform name from the build target.
#include "platform/platform.h"

#ifdef VORLIX_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {
QString name() {
#if defined(Q_OS_ANDROID)
    return QStringLiteral("android");
#elif defined(Q_OS_WIN)
    return QStringLiteral("win");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macosx");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QStringLiteral("unknown");
#endif
}

std::thread readFontConfigurationAhead() {
#ifdef VORLIX_FONTCONFIG
    // The configuration becomes the library's current one, which the toolkit then takes as it is.
    return std::thread([] { FcInit(); });
#else
    return {};
#endif
}

void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
} // namespace platform
