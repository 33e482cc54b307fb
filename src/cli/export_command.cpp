// vorlix export [--dir DIR]: the TXT and HTML backups, written as the window's export writes them.
#include "cli/command.h"
#include "core/errors.h"
#include "core/export_utils.h"
#include "import/share_formats.h"
#include "vault/backups.h"

#include <QDir>
#include <QFileInfo>

namespace cli {
namespace {
// Writes the stored accounts to backup files in one folder and prints the path of what was
// written. runExport checks the format before it unlocks the accounts file, then settles the
// folder and one time stamp for the whole run. The txt-html format is written there directly,
// while the other four go through exportAs with the same folder, accounts and time. Paths are
// printed after the writing has succeeded, and messages go to the error channel, so a script can
// take the output as paths.
const QString kCommand = QStringLiteral("export");

// The folder the window's export picks on a desktop: the home's Downloads, or the first of its
// localised namesakes that exists (the registry's folder on Windows), else Downloads, created.
// TODO(integration): use the export module's own choice once the core offers it.
QString downloadsFolder() {
    const export_utils::Environment& env = export_utils::environment();
    const QDir home(env.homeDir());
#ifdef Q_OS_WIN
    // A missing reader, an empty value and an exception all end the same way: control falls
    // through to the home's Downloads at the end of the function.
    try {
        if (env.readRegistryDownloads)
            if (const std::optional<QString> value = env.readRegistryDownloads())
                return *value;
    } catch (const std::exception&) {
    }
#else
    // The order decides: with both Downloads and Descargas present, Downloads wins, and with
    // Descargas alone, that is returned. The names go through fromUtf8 because one of them has
    // accented letters.
    for (const char* name : {"Downloads", "Descargas", "Téléchargements", "Download"}) {
        const QString folder = home.filePath(QString::fromUtf8(name));
        if (QFileInfo::exists(folder))
            return folder;
    }
#endif
    // This folder may not exist yet; runExport creates it with mkpath before anything is written.
    return home.filePath(QStringLiteral("Downloads"));
}
// A warning and not a failure: the file stays, its path is still printed and the exit code remains
// kDone.
void noteOwnerOnly(Context& context, const QString& file, bool ownerOnly) {
    if (!ownerOnly)
        context.error(kCommand, QStringLiteral("the file system of %1 keeps no permissions: others "
                                               "may be able to read it")
                                    .arg(QDir::toNativeSeparators(file)));
}

// Expects a kind that runExport has already checked, and not txt-html. Failures reach it both as a
// message in the result and as an exception, and both end in kUnreadable.
int exportAs(Context& context, const QString& kind, const QString& folder,
             const StoredAccounts& stored, const QDateTime& now,
             const QString& backupPasswordFile) {
    try {
        if (kind == QLatin1String("encrypted")) {
            // The result is not looked at, so a missing password source can stop the export only
            // by throwing into the catch below, before the slow key derivation.
            requirePasswordSource(context, backupPasswordFile,
                                  QStringLiteral("--backup-password-file"));
            const vault::SecureBuffer password = newPassword(context, kCommand, backupPasswordFile,
                                                             QStringLiteral("backup password"));
            // The key comes from the backup's own password and new parameters, so it is
            // independent of the key that protects the accounts file.
            const vault::Key key =
                vault::deriveKey(password.bytes(), context.passwords.newKdfParams());
            // Unlike the formats below, this one is given the path and protection of the accounts
            // file, not the list in stored.accounts.
            const backups::Outcome outcome = backups::writeUnder(
                {context.accountsPath(), stored.protection, {folder, 1}, now}, key);
            if (!outcome.ok()) {
                context.error(kCommand, outcome.failure);
                return kUnreadable;
            }
            context.out << QDir::toNativeSeparators(outcome.file) << u'\n';
            return kDone;
        }
        // The last branch takes whatever is left over: "printable" today, but also a format added
        // to kKinds without a case here.
        const share_formats::Kind which =
            kind == QLatin1String("aegis")   ? share_formats::Kind::VaultJson
            : kind == QLatin1String("links") ? share_formats::Kind::Links
                                             : share_formats::Kind::Printable;
        const share_formats::Written written =
            share_formats::writeFile(which, folder, stored.accounts, now);
        // An empty failure text is the sign of success, so it is tested before the file name is
        // used.
        if (!written.failure.isEmpty()) {
            context.error(kCommand, written.failure);
            return kUnreadable;
        }
        noteOwnerOnly(context, written.file, written.ownerOnly);
        context.out << QDir::toNativeSeparators(written.file) << u'\n';
        return kDone;
    } catch (const std::exception& e) {
        context.error(kCommand, errorText(e));
        return kUnreadable;
    }
}
} // namespace

int runExport(Context& context, const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption dir(QStringLiteral("dir"),
                                 QStringLiteral("Write into DIR instead of the Downloads folder."),
                                 QStringLiteral("DIR"));
    parser.addOption(dir);
    const QCommandLineOption format(
        QStringLiteral("format"),
        QStringLiteral("txt-html (the default), encrypted, aegis, links or printable."),
        QStringLiteral("FORMAT"), QStringLiteral("txt-html"));
    parser.addOption(format);
    const QCommandLineOption backupPasswordFile(
        QStringLiteral("backup-password-file"),
        QStringLiteral("encrypted: read its password from the first line of FILE (owner-only); "
                       "without it, it is typed twice."),
        QStringLiteral("FILE"));
    parser.addOption(backupPasswordFile);
    const QCommandLineOption passwordFile = passwordFileOption();
    parser.addOption(passwordFile);
    if (const auto stop = parseArguments(
            context, parser, arguments,
            QStringLiteral(
                "Writes every account into files and prints their paths: a TXT and an HTML "
                "backup (txt-html: every secret in plain text), an encrypted backup under a "
                "password of its own (encrypted; vorlix import reads it), the plain JSON that "
                "Aegis, 2FAS, Ente Auth, Proton Authenticator and Bitwarden import (aegis), a "
                "list of otpauth links (links) or a page to print with a QR code per account "
                "(printable). Every file is written owner-only.")))
        return *stop;
    const QString kind = parser.value(format);
    static const QStringList kKinds = {"txt-html", "encrypted", "aegis", "links", "printable"};
    // The comparison is exact, so "Aegis" is refused. Checking here means that a mistyped format
    // never leads to a password prompt.
    if (!kKinds.contains(kind)) {
        context.error(kCommand, QStringLiteral("unknown format '%1' (give txt-html, encrypted, "
                                               "aegis, links or printable)")
                                    .arg(oneLine(kind)));
        return kUnreadable;
    }
    StoredAccounts stored;
    try {
        stored =
            readAccounts(context.accountsPath(), unlockWith(context, parser.value(passwordFile)));
    } catch (const std::exception& e) {
        context.error(kCommand, errorText(e));
        return kUnreadable;
    }
    // Tested before the folder is made, so an empty list leaves no new folder behind.
    if (stored.accounts.isEmpty()) {
        context.error(kCommand, QStringLiteral("There are no accounts to export"));
        return kRefused;
    }
    const QString folder = parser.isSet(dir) ? parser.value(dir) : downloadsFolder();
    // mkpath also creates missing parents and succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        context.error(kCommand, QStringLiteral("Cannot create directory %1").arg(folder));
        return kUnreadable;
    }
    const QDateTime now = export_utils::environment().localNow();
    if (kind != QLatin1String("txt-html"))
        return exportAs(context, kind, folder, stored, now, parser.value(backupPasswordFile));
    const QString base = QDir(folder).filePath(export_utils::backupBaseName(now));
    QString failure;
    // The returned flag decides; the callback only hands over the text for the message.
    const bool saved = export_utils::_save_txt_and_html_files_other_platforms(
        base, stored.accounts, [&](const QString& message) { failure = message; });
    if (!saved) {
        context.error(kCommand, failure);
        return kUnreadable;
    }
    // base has no extension, so both names are rebuilt here and must match the ones the export
    // function gives its files.
    context.out << QDir::toNativeSeparators(base + QStringLiteral(".txt")) << u'\n'
                << QDir::toNativeSeparators(base + QStringLiteral(".html")) << u'\n';
    return kDone;
}

} // namespace cli
