// Type name and message of a caught failure, for the "Traceback: " log lines.
#include "core/traceback.h"

#include <typeinfo>
#if __has_include(<cxxabi.h>)
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#define VORLIX_HAVE_CXXABI 1
#endif

namespace {
// Through the reference, typeid gives the thrown object's own type, so a VorlixError caught as
// std::exception still shows its name.
QString typeName(const std::exception& e) {
    const char* name = typeid(e).name();
#ifdef VORLIX_HAVE_CXXABI
    int status = 0;
    // The demangled text is allocated with malloc, so it must be released with std::free; if
    // demangling fails, the raw name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled)
        return QString::fromUtf8(demangled.get());
#endif
    return QString::fromUtf8(name);
}
} // namespace

QString tracebackText(const std::exception& e) {
    return QStringLiteral("Traceback: ") + typeName(e) + QStringLiteral(": ") +
           QString::fromUtf8(e.what());
}
