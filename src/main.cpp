// The vorlix executable: the command line on QtCore alone; the window comes from the window
// library, opened only when a window is wanted.
#include "cli/cli.h"
#include "window_entry.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <dlfcn.h>

namespace {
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
                            RTLD_NOW | RTLD_LOCAL);
    using Entry = decltype(&vorlix_window_main);
    const auto entry = window ? reinterpret_cast<Entry>(::dlsym(window, kWindowEntry)) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "vorlix: the window could not be loaded: %s\n", ::dlerror());
        return 1;
    }
    // The process's own arguments: the window wipes the links among them from its memory.
    return entry(argc, argv);
}
