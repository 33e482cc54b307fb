// The vorlix executable: the command line on QtCore alone; the window comes from the window
// library, opened only when a window is wanted.
#include "cli/cli.h"
#include "window_entry.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <dlfcn.h>

namespace {
// The window library's symbols are looked up in its own dependencies first, not in the command
// line's libraries that this executable loaded before it (first paint, one account: 74.7 -> 70 ms
// against a tiny loader of the library alone, 4 interleaved gui-metrics runs). Not under
// AddressSanitizer, whose allocator the library must take from the executable.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kWindowOpenFlags = RTLD_NOW | RTLD_LOCAL;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kWindowOpenFlags = RTLD_NOW | RTLD_LOCAL;
#else
constexpr int kWindowOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif
#else
constexpr int kWindowOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

// The window library beside the executable's real path (bin/vorlix is a link to it).
QString windowLibrary(const char* argv0) {
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString program =
        self.exists() ? self.symLinkTarget() : QFileInfo(QString::fromLocal8Bit(argv0)).filePath();
    return QDir(QFileInfo(program).absolutePath()).filePath(QLatin1String(kWindowLibrary));
}
} // namespace

int main(int argc, char** argv) {
    if (cli::handles(argc, argv))
        return cli::main(argc, argv);
    void* window = ::dlopen(QFile::encodeName(windowLibrary(argc > 0 ? argv[0] : "")).constData(),
                            kWindowOpenFlags);
    using Entry = decltype(&vorlix_window_main);
    const auto entry = window ? reinterpret_cast<Entry>(::dlsym(window, kWindowEntry)) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "vorlix: the window could not be loaded: %s\n", ::dlerror());
        return 1;
    }
    // The process's own arguments: the window wipes the links among them from its memory.
    return entry(argc, argv);
}
