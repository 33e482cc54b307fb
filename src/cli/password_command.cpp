// vorlix password set|change|remove: protecting the accounts file with a password, changing that
// password, taking the protection off again.
#include "cli/command.h"
#include "core/errors.h"
#include "keyring/keyring.h"
#include "vault/file_protection.h"
#include "vault/password_strength.h"

#include <QFile>
#include <QFileInfo>

namespace cli {
namespace {
// Puts a password on the accounts file, replaces it or takes it off. runPassword reads the action
// and passes the unchanged arguments to the function for it, which parses them again and so also
// works when called directly. Each action checks the file's present state, obtains the passwords,
// sets the new protection on the store and rewrites the file. Only then does it treat the copies
// and, for change and remove, the keyring, so a failed rewrite leaves both as they were.
const QString kCommand = QStringLiteral("password");
const QString kDescription = QStringLiteral(
    "Protects the accounts file with a password (set), changes the password (change) or takes "
    "the protection off (remove).\n"
    "Passwords are read from the terminal without showing them, or from owner-only files: "
    "--password-file holds the current password (set: the new one), --new-password-file the new "
    "one for change. A wrong password changes nothing and exits with 2.");
const QString kProtected = QStringLiteral("The accounts file is now protected by a password.");
const QString kEarlierBackups =
    QStringLiteral("Backups exported earlier are plain files that hold your secrets: delete them "
                   "or keep them somewhere safe.");
const QString kChanged = QStringLiteral("The password of the accounts file was changed.");
const QString kRemoved = QStringLiteral(
    "The accounts file is no longer protected: its secrets are in a plain file again.");
const QString kNotProtected =
    QStringLiteral("the accounts file is not protected (see vorlix password set)");

QCommandLineOption newPasswordFileOption() {
    return QCommandLineOption(
        QStringLiteral("new-password-file"),
        QStringLiteral("change: read the new password from the first line of FILE (owner-only)."),
        QStringLiteral("FILE"));
}

// One parser for the three actions, so that each takes the same options and help.
struct Parsed {
    QString action;
    QString passwordFile;
    QString newPasswordFile;
};

// No value means go on, with parsed filled in; a value is the exit code to return at once. The
// action word itself is not checked here but in runPassword.
std::optional<int> parse(Context& context, const QStringList& arguments, Parsed& parsed) {
    QCommandLineParser parser;
    const QCommandLineOption passwordFile = passwordFileOption();
    const QCommandLineOption newPasswordFile = newPasswordFileOption();
    parser.addOption(passwordFile);
    parser.addOption(newPasswordFile);
    parser.addPositionalArgument(QStringLiteral("action"), QStringLiteral("set, change or remove"),
                                 QStringLiteral("set|change|remove"));
    if (const auto stop = parseArguments(context, parser, arguments, kDescription))
        return stop;
    if (parser.positionalArguments().size() != 1) {
        context.error(kCommand, QStringLiteral("give one action: set, change or remove"));
        return kUnreadable;
    }
    parsed.action = parser.positionalArguments().first();
    parsed.passwordFile = parser.value(passwordFile);
    parsed.newPasswordFile = parser.value(newPasswordFile);
    return std::nullopt;
}

// A missing file counts as empty, while one that exists but cannot be opened throws. Without that
// difference an unreadable file would look like one with no content.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), path));
    return file.readAll();
}

// The accounts file under its current password: the store and the key it was opened with.
struct Opened {
    std::shared_ptr<vault::CipherProtection> protection;
    std::unique_ptr<AccountsStore> store;
};

Opened openProtected(Context& context, const QString& path, const QString& passwordFile) {
    const QByteArray bytes = fileBytes(path);
    (void)vault::readHeader(bytes); // a damaged file is refused before any password is asked
    const vault::SecureBuffer password =
        readPassword(context, passwordFile, QStringLiteral("Password: "));
    Opened opened;
    // unlockKey needs the file's bytes beside the password. It hands back the key itself, so a
    // failure has to come as an exception, and then no store is created.
    opened.protection =
        std::make_shared<vault::CipherProtection>(vault::unlockKey(password.bytes(), bytes));
    opened.store = std::make_unique<AccountsStore>(path, opened.protection);
    return opened;
}

// Copies that failed are named but do not change the exit code, since the accounts file itself has
// been written by this time.
void warnAboutCopies(Context& context, const QStringList& failed) {
    for (const QString& copy : failed)
        context.error(kCommand, QStringLiteral("%1 could not be rewritten; delete it").arg(copy));
}

// Runs one action, turning every failure into its message and exit code 2.
template <typename Fn> int guarded(Context& context, Fn fn) {
    try {
        // The action's own code passes through unchanged, so kRefused from a state check stays
        // distinct from the kUnreadable given for exceptions.
        return fn();
    } catch (const std::exception& e) {
        context.error(kCommand, errorText(e));
        return kUnreadable;
    }
}
} // namespace

int runPassword(Context& context, const QStringList& arguments) {
    Parsed parsed;
    // Help and usage errors end here, before an action starts, so their text is not printed a
    // second time by the second parse.
    if (const auto stop = parse(context, arguments, parsed))
        return *stop;
    if (parsed.action == QLatin1String("set"))
        return runPasswordSet(context, arguments);
    if (parsed.action == QLatin1String("change"))
        return runPasswordChange(context, arguments);
    if (parsed.action == QLatin1String("remove"))
        return runPasswordRemove(context, arguments);
    context.error(kCommand, QStringLiteral("unknown action (give set, change or remove)"));
    return kUnreadable;
}

int runPasswordSet(Context& context, const QStringList& arguments) {
    Parsed parsed;
    if (const auto stop = parse(context, arguments, parsed))
        return *stop;
    const QString path = context.accountsPath();
    return guarded(context, [&] {
        // Sealing a file that is already protected needs its current password, which set does not
        // ask for; that is the job of change.
        if (accounts_file::isProtected(fileBytes(path))) {
            context.error(kCommand, QStringLiteral("the accounts file is already protected (see "
                                                   "vorlix password change)"));
            return int(kRefused);
        }
        requirePasswordSource(context, parsed.passwordFile);
        // Read before the password is asked for: a damaged file is refused, never sealed.
        AccountsStore store(path);
        const vault::SecureBuffer password = newPassword(context, kCommand, parsed.passwordFile);
        auto protection = std::make_shared<vault::CipherProtection>(
            vault::deriveKey(password.bytes(), context.passwords.newKdfParams()));
        // The store was read without protection and is given the key only now, so the rewrite
        // below puts the same content under the new password.
        store.setProtection(protection);
        // With no file there is nothing to rewrite, so an empty account list is stored, which
        // creates a file that is protected from the start.
        if (QFileInfo::exists(path))
            store.rewrite();
        else
            store.put("accounts", nlohmann::ordered_json::array());
        // The two keys are the old and the new one, with null standing for plain: set passes null
        // and the new key, change passes both, remove passes the old key and null.
        warnAboutCopies(context, vault::protectCopies(path, nullptr, &protection->key()));
        context.out << kProtected << u'\n' << kEarlierBackups << u'\n';
        return int(kDone);
    });
}

int runPasswordChange(Context& context, const QStringList& arguments) {
    Parsed parsed;
    if (const auto stop = parse(context, arguments, parsed))
        return *stop;
    const QString path = context.accountsPath();
    return guarded(context, [&] {
        if (!accounts_file::isProtected(fileBytes(path))) {
            context.error(kCommand, kNotProtected);
            return int(kRefused);
        }
        // Both passwords must be at hand before the slow part starts.
        requirePasswordSource(context, parsed.passwordFile);
        requirePasswordSource(context, parsed.newPasswordFile,
                              QStringLiteral("--new-password-file"));
        // The current password is proved before the new one is asked for, so a wrong one ends the
        // action with the file untouched.
        Opened opened = openProtected(context, path, parsed.passwordFile);
        const vault::SecureBuffer password = newPassword(context, kCommand, parsed.newPasswordFile);
        // A separate object, not a change to opened.protection: the old key is needed again below
        // to open the copies.
        auto protection = std::make_shared<vault::CipherProtection>(
            vault::deriveKey(password.bytes(), context.passwords.newKdfParams()));
        opened.store->setProtection(protection);
        opened.store->rewrite();
        // Both keys must still be alive here, the old one to read a copy and the new one to seal
        // it.
        warnAboutCopies(context,
                        vault::protectCopies(path, &opened.protection->key(), &protection->key()));
        // The old key opens nothing any more; a keyring that cannot take the new one is left
        // without the item rather than with a stale one.
        if (context.keyringRemembered() && !keyring::storeNow(path, protection->key()))
            keyring::forgetNow(path);
        context.out << kChanged << u'\n';
        return int(kDone);
    });
}

int runPasswordRemove(Context& context, const QStringList& arguments) {
    Parsed parsed;
    if (const auto stop = parse(context, arguments, parsed))
        return *stop;
    const QString path = context.accountsPath();
    return guarded(context, [&] {
        if (!accounts_file::isProtected(fileBytes(path))) {
            context.error(kCommand, kNotProtected);
            return int(kRefused);
        }
        requirePasswordSource(context, parsed.passwordFile);
        Opened opened = openProtected(context, path, parsed.passwordFile);
        // Null protection makes the following rewrite store the accounts as plain text; the store
        // could read them because it was opened with the key.
        opened.store->setProtection(nullptr);
        opened.store->rewrite();
        warnAboutCopies(context, vault::protectCopies(path, &opened.protection->key(), nullptr));
        // Left until the rewrite has succeeded: if that throws, the file still needs its key and
        // the keyring keeps it.
        context.forgetKeyring();
        context.out << kRemoved << u'\n';
        return int(kDone);
    });
}

} // namespace cli
