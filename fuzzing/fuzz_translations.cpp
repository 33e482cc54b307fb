// Fuzzes the translation-file reader through a real file, as the app reads it.
#include "core/translations.h"
#include "fuzz_common.h"

#include <QFile>
#include <QTemporaryDir>

namespace {
// Made once before the first input; each run then overwrites the same es.txt in it.
QTemporaryDir* dir = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietLogs();
    dir = new QTemporaryDir();
    translations::setTranslationsDir(dir->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        // The inner block destroys f before the load, which flushes and closes it; otherwise the
        // reader could miss bytes still in the buffer.
        QFile f(dir->filePath(QStringLiteral("es.txt")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    translations::load_translations(QStringLiteral("es"));
    (void)translations::lookup(QStringLiteral("main.add"));
    return 0;
}
