// Opening the readers module: only the file beside the running program, never a search path.
#include "codecs/codecs.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QLoggingCategory>

namespace codecs {
namespace {

Q_LOGGING_CATEGORY(lcCodecs, "vorlix.codecs")

const QString kCannotLoad = QStringLiteral("The code readers cannot be loaded: %1");

struct Opened {
    const VorlixCodecs* table = nullptr;
    QString error;
};

Opened open() {
    // Without an application object there is no program folder to trust.
    if (!QCoreApplication::instance())
        return {nullptr, QStringLiteral("the program has not started")};
    const QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty())
        return {nullptr, QStringLiteral("the program's folder is unknown")};
    // Never unloaded: the module lives as long as the program. QLibrary adds the platform's
    // prefix and suffix.
    auto* library = new QLibrary(QDir(dir).filePath(QStringLiteral("vorlix_codecs")));
    const auto entry = reinterpret_cast<VorlixCodecsEntry>(library->resolve("vorlix_codecs"));
    if (!entry) {
        const QString reason = library->errorString();
        delete library;
        return {nullptr, reason};
    }
    const VorlixCodecs* table = entry();
    if (!table || table->version != VORLIX_CODECS_VERSION)
        return {nullptr, QStringLiteral("%1 is of another version").arg(library->fileName())};
    return {table, QString()};
}

} // namespace

const VorlixCodecs& table() {
    static const Opened opened = [] {
        Opened o = open();
        if (!o.table)
            qCWarning(lcCodecs).noquote() << kCannotLoad.arg(o.error);
        return o;
    }();
    if (!opened.table)
        throw VorlixError(kCannotLoad.arg(opened.error));
    return *opened.table;
}

} // namespace codecs
