// vorlix export [--dir DIR]: the TXT and HTML backups, written as the window's export writes them.
#include "cli/command.h"
#include "core/errors.h"
#include "core/export_utils.h"

#include <QDir>
#include <QFileInfo>

namespace cli {
namespace {
const QString kCommand = QStringLiteral("export");

// The folder the window's export picks on a desktop: the home's Downloads, or the first of its
// localised namesakes that exists (the registry's folder on Windows), else Downloads, created.
// TODO(integration): use the export module's own choice once the core offers it.
QString downloadsFolder() {
    const export_utils::Environment& env = export_utils::environment();
    const QDir home(env.homeDir());
#ifdef Q_OS_WIN
    try {
        if (env.readRegistryDownloads)
            if (const std::optional<QString> value = env.readRegistryDownloads())
                return *value;
    } catch (const std::exception&) {
    }
#else
    for (const char* name : {"Downloads", "Descargas", "Téléchargements", "Download"}) {
        const QString folder = home.filePath(QString::fromUtf8(name));
        if (QFileInfo::exists(folder))
            return folder;
    }
#endif
    return home.filePath(QStringLiteral("Downloads"));
}
} // namespace

int runExport(Context& context, const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption dir(QStringLiteral("dir"),
                                 QStringLiteral("Write into DIR instead of the Downloads folder."),
                                 QStringLiteral("DIR"));
    parser.addOption(dir);
    const QCommandLineOption passwordFile = passwordFileOption();
    parser.addOption(passwordFile);
    if (const auto stop = parseArguments(
            context, parser, arguments,
            QStringLiteral("Writes every account into a TXT and an HTML backup and prints their "
                           "paths.")))
        return *stop;
    StoredAccounts stored;
    try {
        stored =
            readAccounts(context.accountsPath(), unlockWith(context, parser.value(passwordFile)));
    } catch (const std::exception& e) {
        context.error(kCommand, errorText(e));
        return kUnreadable;
    }
    if (stored.accounts.isEmpty()) {
        context.error(kCommand, QStringLiteral("There are no accounts to export"));
        return kRefused;
    }
    const QString folder = parser.isSet(dir) ? parser.value(dir) : downloadsFolder();
    if (!QDir().mkpath(folder)) {
        context.error(kCommand, QStringLiteral("Cannot create directory %1").arg(folder));
        return kUnreadable;
    }
    const QString base =
        QDir(folder).filePath(export_utils::backupBaseName(export_utils::environment().localNow()));
    QString failure;
    const bool saved = export_utils::_save_txt_and_html_files_other_platforms(
        base, stored.accounts, [&](const QString& message) { failure = message; });
    if (!saved) {
        context.error(kCommand, failure);
        return kUnreadable;
    }
    context.out << QDir::toNativeSeparators(base + QStringLiteral(".txt")) << u'\n'
                << QDir::toNativeSeparators(base + QStringLiteral(".html")) << u'\n';
    return kDone;
}

} // namespace cli
