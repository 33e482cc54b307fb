// vorlix backup setup|off|now|status: automatic backups to a folder, under a password of their
// own, as Settings sets them up in the window.
#include "cli/command.h"
#include "core/errors.h"
#include "core/settings_file.h"
#include "sync/engine.h"
#include "vault/file_protection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

namespace cli {
namespace {
// Sets up, ends, runs and reports automatic backups from the shell. runBackup parses the words,
// lets actionOf settle the action, reads the backup configuration from the settings file and then
// takes one branch per action; setup is what remains once the other three have returned. The
// folder and count live in the settings, while the key derived from the backup password goes to a
// key file beside them. Both now and setup end in backUpNow, whose outcome report turns into a
// line and an exit code. An exception from any branch becomes one error line and kUnreadable.
const QString kCommand = QStringLiteral("backup");
const QString kDescription = QStringLiteral(
    "Automatic backups: after every change the accounts are written, encrypted under a backup "
    "password of their own, to a folder, and the newest few backups are kept.\n"
    "setup DIR turns them on (the backup password from --backup-password-file or typed twice; a "
    "protected accounts file also needs its own password), off turns them off (the backups "
    "written stay), now writes one at once, status shows the folder, the last backup and the "
    "last failure.\n"
    "A backup opens with vorlix import FILE --backup-password-file F.");

QString when(const QDateTime& time) {
    return QLocale().toString(time, QLocale::ShortFormat);
}

// A failed backup is kRefused, not kUnreadable. After setup this code can come back although
// backups are now on, since the configuration is stored before the first backup is tried.
int report(Context& context, const backups::Outcome& outcome) {
    if (!outcome.ok()) {
        context.error(kCommand, QStringLiteral("the backup failed: %1").arg(outcome.failure));
        return kRefused;
    }
    context.out << QStringLiteral("Backed up to %1").arg(outcome.file) << u'\n';
    return kDone;
}
} // namespace

// Nothing is asked or written until the words are known to be well formed. The password options
// are read only by the actions that need them: status never asks for a password, and off does so
// only in the case tested in its branch.
int runBackup(Context& context, const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption backupPasswordFile(
        QStringLiteral("backup-password-file"),
        QStringLiteral("setup: read the backup password from the first line of FILE (owner-only)."),
        QStringLiteral("FILE"));
    const QCommandLineOption keep(
        QStringLiteral("keep"),
        QStringLiteral("setup: how many of the newest backups to keep (default %1).")
            .arg(backups::kDefaultKeep),
        QStringLiteral("N"));
    const QCommandLineOption passwordFile = passwordFileOption();
    parser.addOption(backupPasswordFile);
    parser.addOption(keep);
    parser.addOption(passwordFile);
    parser.addPositionalArgument(QStringLiteral("action"),
                                 QStringLiteral("setup DIR, off, now or status"),
                                 QStringLiteral("setup DIR|off|now|status"));
    if (const auto stop = parseArguments(context, parser, arguments, kDescription))
        return *stop;
    // The order of the list matters: actionOf gives the extra argument to the first entry only.
    // "setup /mnt/b" passes with two words and "off" with one, which is why words.at(1) can be
    // read further down without a size check.
    const std::optional<QString> action =
        actionOf(context, kCommand, parser,
                 {QStringLiteral("setup"), QStringLiteral("off"), QStringLiteral("now"),
                  QStringLiteral("status")},
                 QStringLiteral("setup DIR, off, now or status"));
    if (!action)
        return kUnreadable;
    const QStringList words = parser.positionalArguments();

    QSettings settings(settings_file::defaultPath(), QSettings::IniFormat);
    const QString path = context.accountsPath();
    backups::Config config = backups::readConfig(settings);
    try {
        if (*action == QLatin1String("status")) {
            if (!config.isOn()) {
                context.out << QStringLiteral("Automatic backups are off.") << u'\n';
                return kDone;
            }
            const backups::Status status = backups::readStatus(settings);
            context.out << QStringLiteral("Folder: %1").arg(config.folder) << u'\n'
                        << QStringLiteral("Kept: the newest %1").arg(config.keep) << u'\n';
            if (status.lastTime.isValid())
                context.out << QStringLiteral("Last backup: %1, %2")
                                   .arg(when(status.lastTime), status.lastFile)
                            << u'\n';
            else
                context.out << QStringLiteral("Last backup: none yet") << u'\n';
            // Shown beside the last backup, not instead of it: an earlier backup and a recorded
            // failure can both be present.
            if (!status.lastFailure.isEmpty())
                context.out << QStringLiteral("Last failure: %1").arg(status.lastFailure) << u'\n';
            return kDone;
        }
        if (*action == QLatin1String("off")) {
            // An empty folder only picks the "already off" message. The steps below run either
            // way, so off also clears a key file left behind while backups were off.
            const QString folder = config.folder;
            // The sync key shares the key file: while it is sealed, only the accounts key lets
            // the sync key stay when the backup key goes.
            const AccountsStore::Protection protection =
                accounts_file::fileIsProtected(backups::keyFilePath(path)) &&
                        syncing::readConfig(settings).isOn()
                    ? accountsProtection(context, path, parser.value(passwordFile))
                    : nullptr;
            // The settings are cleared before the key is removed, so a key file that cannot be
            // removed costs an error line but does not keep backups on; the exit code is still
            // kDone.
            backups::writeConfig(settings, {});
            if (!backups::forgetKey(path, backups::accountsKeyOf(protection)))
                context.error(kCommand, QStringLiteral("%1 could not be removed; delete it")
                                            .arg(backups::keyFilePath(path)));
            context.out << (folder.isEmpty()
                                ? QStringLiteral("Automatic backups were already off.")
                                : QStringLiteral("Automatic backups are off. The backups written "
                                                 "so far stay in %1.")
                                      .arg(folder))
                        << u'\n';
            return kDone;
        }
        if (*action == QLatin1String("now")) {
            if (!config.isOn()) {
                context.error(kCommand, QStringLiteral(
                                            "automatic backups are off (see vorlix backup setup)"));
                return kRefused;
            }
            const auto protection = accountsProtection(context, path, parser.value(passwordFile));
            // The optional is dereferenced without a test because the isOn check above has already
            // returned for the off case, the one that gives nullopt.
            return report(context, *backups::backUpNow(settings, path, protection));
        }

        // setup DIR
        const QFileInfo folder(words.at(1));
        // The folder must already exist; a mistyped path is refused here and not created, before
        // any password is asked for.
        if (!folder.isDir()) {
            context.error(kCommand, QStringLiteral("%1 is not a folder").arg(words.at(1)));
            return kUnreadable;
        }
        int keepCount = backups::kDefaultKeep;
        if (parser.isSet(keep)) {
            bool ok = false;
            keepCount = parser.value(keep).toInt(&ok);
            // toInt clears ok for text such as "abc", and the range test turns away 0, negative
            // numbers and anything above kMaxKeep. Without --keep the default stands, even if an
            // earlier setup stored another count.
            if (!ok || keepCount < 1 || keepCount > backups::kMaxKeep) {
                context.error(
                    kCommand,
                    QStringLiteral("--keep takes a number from 1 to %1").arg(backups::kMaxKeep));
                return kUnreadable;
            }
        }
        // Checked ahead of accountsProtection, which may prompt and derive a key, so a script
        // without a terminal fails at once. The option is named here because the same check inside
        // readPassword would point to --password-file.
        requirePasswordSource(context, parser.value(backupPasswordFile),
                              QStringLiteral("--backup-password-file"));
        const auto protection = accountsProtection(context, path, parser.value(passwordFile));
        const vault::SecureBuffer password = newPassword(
            context, kCommand, parser.value(backupPasswordFile), QStringLiteral("backup password"));
        // The derived key is what gets stored, not the password. Later backups take it from there,
        // so backUpNow has no backup password among its arguments.
        const vault::Key key = vault::deriveKey(password.bytes(), context.passwords.newKdfParams());
        // The first backup needs a file to work from, so a missing one is written as an empty
        // list; the protection is null in that case. If backups were off until now, the backup
        // step inside writeAccounts does nothing, as the new configuration is stored only below.
        if (!QFileInfo::exists(path))
            writeAccounts(context, kCommand, path, {}, protection);
        // Stored before the configuration: if this throws, the settings are untouched and backups
        // are not switched on without their key.
        backups::storeKey(path, key, backups::accountsKeyOf(protection));
        // Made absolute because later commands may run from another directory: "setup bak" typed
        // in /home/u is kept as /home/u/bak.
        config.folder = folder.absoluteFilePath();
        config.keep = keepCount;
        backups::writeConfig(settings, config);
        context.out << QStringLiteral("Automatic backups are on: %1 (the newest %2 kept).")
                           .arg(config.folder)
                           .arg(config.keep)
                    << u'\n';
        return report(context, *backups::backUpNow(settings, path, protection));
    } catch (const std::exception& e) {
        context.error(kCommand, errorText(e));
        return kUnreadable;
    }
}

} // namespace cli
