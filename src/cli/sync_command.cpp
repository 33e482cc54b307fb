// vorlix sync join|status|now|leave: this device in step with the others through a folder the
// person's sync tool carries, as Settings turns it on in the window.
#include "cli/command.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/settings_file.h"
#include "sync/engine.h"
#include "vault/file_protection.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace cli {
namespace {
// Turns folder sync on and off, reports on it and runs it, both for the sync sub-command and for
// commands that have just changed the accounts. runSync handles one action per call, while
// syncWhenOn makes a pass after a change and only warns when it fails. Both reach the engine
// through passOnce, which takes the accounts as just read from disk, the sync key, and the
// protection the accounts were read with. That same protection gives the key that loads and stores
// the sync key and the sync state. The settings file holds whether sync is on and for which
// folder, so join has to store the key and then the settings before later passes can work.
const QString kCommand = QStringLiteral("sync");
const QString kDescription = QStringLiteral(
    "Sync: every device in step through a folder that a sync tool already carries between them, "
    "each device's changes encrypted under a sync password.\n"
    "join FOLDER turns it on (the first device chooses the sync password, typed twice or from "
    "--sync-password-file; the others type the same one), status shows the folder, this device "
    "and the others, now syncs at once, leave turns it off (the accounts stay, and so do the "
    "files in the folder).\n"
    "While it is on, every change the command line makes is synced at once.");
// %1 takes the reason and %2 the folder, so the message ends in a command the person can run as it
// stands.
const QString kJoinAgain = QStringLiteral("%1 (run vorlix sync join %2 again)");

void writeList(const QString& path, const syncing::Pass& pass,
               const AccountsStore::Protection& protection) {
    // An unchanged list leaves the accounts file alone, so a pass that only sends this device's
    // changes does not rewrite it.
    if (!pass.listChanged)
        return;
    AccountsStore store(path, protection);
    store.put("accounts", AccountsStore::toJsonArray(pass.list));
}

// One pass for the accounts as they are on disk: the list written when it changed, then the
// state kept, then the conflict copies removed (in that order, so a crash between them loses
// nothing). Throws VorlixError.
syncing::Pass passOnce(const QString& path, const QString& folder, const vault::Key& key,
                       const AccountList& accounts, const AccountsStore::Protection& protection,
                       std::optional<syncing::LocalState> state = std::nullopt) {
    const vault::Key* accountsKey = backups::accountsKeyOf(protection);
    // A state passed in wins over the saved one, which lets join hand over a state it has edited.
    // Without one the saved state is loaded, and a device that has none yet starts with a new one.
    if (!state)
        state = syncing::loadState(path, accountsKey);
    if (!state)
        state = syncing::newLocalState();
    // The state is moved into the run, so from here on only pass.state may be used. The clock
    // value is scaled from seconds to the milliseconds Qt expects: 12 becomes 12000.
    syncing::Pass pass =
        syncing::run(folder, key, std::move(*state), accounts, syncing::lockPath(path),
                     QDateTime::fromMSecsSinceEpoch(qint64(vclock::now() * 1000)));
    writeList(path, pass, protection);
    syncing::storeState(path, pass.state, accountsKey);
    syncing::removeConflictCopies(folder, pass.conflictCopies);
    return pass;
}

// Gives the stored sync key or throws, so callers never start a pass without one. The folder
// serves only to complete the advice in the message.
vault::Key keptKey(const QString& path, const QString& folder,
                   const AccountsStore::Protection& protection) {
    std::optional<vault::Key> key = syncing::loadKey(path, backups::accountsKeyOf(protection));
    // Both texts go into one arg call because Qt then fills the two places in a single step. With
    // chained calls, a "%2" inside the first text would be taken for a place to fill.
    if (!key)
        throw VorlixError(kJoinAgain.arg(QStringLiteral("the sync key is missing"), folder));
    // Moved explicitly: *key is not itself a local variable, so a plain return would copy the key.
    return std::move(*key);
}

// Shared by status, now and join, so all three end in the same report. Files that could not be
// read follow the summary, one line each with the reason.
void printStatus(Context& context, const QString& folder, const syncing::LocalState& state) {
    context.out << QStringLiteral("Folder: %1").arg(folder) << u'\n'
                << QStringLiteral("This device: %1").arg(oneLine(state.own.name)) << u'\n'
                << syncing::statusLine(state) << u'\n';
    for (const syncing::Unreadable& file : state.unreadable)
        context.out << QStringLiteral("Cannot read %1: %2").arg(oneLine(file.file), file.reason)
                    << u'\n';
}

// Tells leave whether it has to ask for the accounts password before it touches the key file.
bool keyFileSealed(const QString& path) {
    return accounts_file::fileIsProtected(backups::keyFilePath(path));
}
} // namespace

// Called with a change already saved, so no failure in the try block may look like a failed
// command: each standard exception ends as a warning and the function returns normally. With sync
// off it does nothing.
void syncWhenOn(Context& context, const QString& command, const QString& path,
                const AccountsStore::Protection& protection) {
    QSettings settings(settings_file::defaultPath(), QSettings::IniFormat);
    const syncing::Config config = syncing::readConfig(settings);
    if (!config.isOn())
        return;
    // The accounts are read again from disk, so the pass works on what was really saved. The
    // callback returns the protection the caller already holds, so nobody is asked for a password
    // a second time.
    try {
        const StoredAccounts stored =
            readAccounts(path, [&](const QByteArray&) { return protection; });
        passOnce(path, config.folder, keptKey(path, config.folder, protection), stored.accounts,
                 protection);
    } catch (const syncing::NeedsPasswordAgain& e) {
        // This handler is tried before the general one, so a key that no longer fits brings the
        // advice to join again with the folder filled in, and not just the bare reason.
        context.error(command, QStringLiteral("warning: the change is kept but not synced: %1")
                                   .arg(kJoinAgain.arg(e.message(), config.folder)));
    } catch (const std::exception& e) {
        context.error(
            command,
            QStringLiteral("warning: the change is kept but not synced: %1").arg(errorText(e)));
    }
}

// Returns kDone on success, also for leave and status while sync is off. kRefused means that now
// was asked for while sync is off, or that the sync password is needed again; other errors caught
// below give kUnreadable.
int runSync(Context& context, const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption syncPasswordFile(
        QStringLiteral("sync-password-file"),
        QStringLiteral("join: read the sync password from the first line of FILE (owner-only)."),
        QStringLiteral("FILE"));
    const QCommandLineOption passwordFile = passwordFileOption();
    parser.addOption(syncPasswordFile);
    parser.addOption(passwordFile);
    parser.addPositionalArgument(QStringLiteral("action"),
                                 QStringLiteral("join FOLDER, status, now or leave"),
                                 QStringLiteral("join FOLDER|status|now|leave"));
    // A value here means the command is already over, and it is the exit code to return. An empty
    // result means parsing went well and the action can be read.
    if (const auto stop = parseArguments(context, parser, arguments, kDescription))
        return *stop;
    const std::optional<QString> action =
        actionOf(context, kCommand, parser,
                 {QStringLiteral("join"), QStringLiteral("status"), QStringLiteral("now"),
                  QStringLiteral("leave")},
                 QStringLiteral("join FOLDER, status, now or leave"));
    if (!action)
        return kUnreadable;
    const QStringList words = parser.positionalArguments();

    QSettings settings(settings_file::defaultPath(), QSettings::IniFormat);
    const QString path = context.accountsPath();
    syncing::Config config = syncing::readConfig(settings);
    try {
        if (*action == QLatin1String("leave")) {
            if (!config.isOn()) {
                context.out << QStringLiteral("Sync was already off.") << u'\n';
                return kDone;
            }
            // The backup key shares the key file: while it is sealed, only the accounts key
            // lets the backup key stay when the sync key goes.
            const AccountsStore::Protection protection =
                keyFileSealed(path) && backups::readConfig(settings).isOn()
                    ? accountsProtection(context, path, parser.value(passwordFile))
                    : nullptr;
            // The accounts password, if needed, has been dealt with above, so a throw there leaves
            // sync on and nothing changed. The settings are switched off before the files are
            // touched, so a file that resists removal does not keep sync on.
            syncing::writeConfig(settings, {});
            // The list is built in full before the loop starts, so both the key and the state are
            // dealt with before the first error is printed. An empty text stands for success, and
            // a path names a file the person must handle. Such a failure is reported, but the
            // action still ends with kDone.
            for (const QString& file :
                 {syncing::forgetKey(path, backups::accountsKeyOf(protection))
                      ? QString()
                      : backups::keyFilePath(path),
                  syncing::forgetState(path) ? QString() : syncing::statePath(path)})
                if (!file.isEmpty())
                    context.error(kCommand,
                                  QStringLiteral("%1 could not be changed; delete it").arg(file));
            // config still holds the old folder, because only an empty configuration was written
            // to the settings and this copy was not changed.
            context.out << QStringLiteral("Sync is off. The accounts stay on this device, and the "
                                          "files in %1 stay as they are.")
                               .arg(syncing::syncFolder(config.folder))
                        << u'\n';
            return kDone;
        }
        if (*action == QLatin1String("status")) {
            if (!config.isOn()) {
                context.out << QStringLiteral("Sync is off.") << u'\n';
                return kDone;
            }
            // The protection is fetched only when a state file exists, so a device without one can
            // show its status without a password. The new state then made for printing is not
            // saved.
            std::optional<syncing::LocalState> state;
            if (QFileInfo::exists(syncing::statePath(path)))
                state = syncing::loadState(path, backups::accountsKeyOf(accountsProtection(
                                                     context, path, parser.value(passwordFile))));
            printStatus(context, config.folder, state ? *state : syncing::newLocalState());
            return kDone;
        }
        if (*action == QLatin1String("now")) {
            if (!config.isOn()) {
                context.error(kCommand, QStringLiteral("sync is off (see vorlix sync join)"));
                return kRefused;
            }
            // The protection that comes back with the accounts is used again for the sync key, the
            // pass and the backup, so one unlock serves the whole action.
            const StoredAccounts stored =
                readAccounts(path, unlockWith(context, parser.value(passwordFile)));
            const syncing::Pass pass =
                passOnce(path, config.folder, keptKey(path, config.folder, stored.protection),
                         stored.accounts, stored.protection);
            // passOnce has already written the merged list by now, so the backup holds the
            // accounts after the sync. A pass that changed nothing makes no new backup.
            if (pass.listChanged)
                backUpAfterChange(path, stored.protection);
            printStatus(context, config.folder, pass.state);
            return kDone;
        }

        // join FOLDER
        const QFileInfo chosen(words.at(1));
        if (!chosen.isDir()) {
            context.error(kCommand, QStringLiteral("%1 is not a folder").arg(words.at(1)));
            return kUnreadable;
        }
        // Saved as an absolute path, since later commands may run from elsewhere: "join Sync"
        // typed in /home/me keeps /home/me/Sync.
        const QString folder = chosen.absoluteFilePath();
        // Its result is not used, so it can stop the command only by throwing. It stands before
        // the accounts are read and before any folder is created.
        requirePasswordSource(context, parser.value(syncPasswordFile),
                              QStringLiteral("--sync-password-file"));
        const StoredAccounts stored =
            readAccounts(path, unlockWith(context, parser.value(passwordFile)));
        const QString dataFolder = QFileInfo(path).absolutePath();
        // mkpath also succeeds when the folder is already there, so this throws only when it is
        // missing and cannot be made.
        if (!QDir().mkpath(dataFolder))
            throw VorlixError(QStringLiteral("The folder %1 cannot be created").arg(dataFolder));
        // The first device chooses the password (typed twice); the others type it once.
        const bool first = !QDir(syncing::syncFolder(folder)).exists(QStringLiteral("header.json"));
        // A header.json in the sync folder means that another device has set the password, or this
        // one did earlier, so it is typed once. Without that file a new password is chosen.
        const vault::SecureBuffer password =
            first ? newPassword(context, kCommand, parser.value(syncPasswordFile),
                                QStringLiteral("sync password"))
                  : readPassword(context, parser.value(syncPasswordFile),
                                 QStringLiteral("Sync password: "));
        const vault::KdfParams limits = context.passwords.newKdfParams();
        vault::Key key;
        // Only the join call sits in this inner try, so "Wrong password" here means the sync
        // password. Nothing has been stored yet: the key, state and settings are as they were.
        try {
            key = syncing::join(folder, password.bytes(), limits.opslimit, limits.memlimit);
        } catch (const vault::WrongPassword&) {
            context.error(kCommand, QStringLiteral("Wrong password"));
            return kUnreadable;
        }
        const vault::Key* accountsKey = backups::accountsKeyOf(stored.protection);
        // Joining again (another header won, or another folder): what was merged stays, but
        // every file is read anew under this key.
        std::optional<syncing::LocalState> state = syncing::loadState(path, accountsKey);
        if (state) {
            state->signatures.clear();
            state->unreadable.clear();
            // Joining the same folder again keeps what is known of the other devices. Going from
            // /a to /b drops it, because those entries belong to the files in /a.
            if (config.folder != folder)
                state->peers.clear();
        }
        // The key is stored before the settings name the folder. If storing fails while sync was
        // off, sync stays off, and later commands do not find it on with no key to use.
        syncing::storeKey(path, key, accountsKey);
        config.folder = folder;
        syncing::writeConfig(settings, config);
        // The edited state is handed over directly. Left to load it, passOnce would take the saved
        // copy, whose signatures have not been cleared.
        const syncing::Pass pass =
            passOnce(path, folder, key, stored.accounts, stored.protection, std::move(state));
        if (pass.listChanged)
            backUpAfterChange(path, stored.protection);
        context.out << QStringLiteral("Sync is on: %1").arg(syncing::syncFolder(folder)) << u'\n';
        printStatus(context, folder, pass.state);
        return kDone;
    } catch (const syncing::NeedsPasswordAgain& e) {
        context.error(kCommand, kJoinAgain.arg(e.message(), config.folder));
        return kRefused;
    } catch (const std::exception& e) {
        context.error(kCommand, errorText(e));
        return kUnreadable;
    }
}

} // namespace cli
