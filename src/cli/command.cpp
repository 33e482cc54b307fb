// Helpers the sub-commands share: parsing, output lines, the password, the accounts file.
#include "cli/command.h"

#include "core/accounts_store.h"
#include "core/errors.h"
#include "core/settings_file.h"
#include "keyring/keyring.h"
#include "vault/file_protection.h"
#include "vault/password_file.h"
#include "vault/password_strength.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace cli {

// Gives the sub-commands one way to parse words, report errors, obtain passwords and read or write
// the accounts file. A command usually starts with parseArguments, then builds an Unlock with
// unlockWith and hands it to readAccounts, which calls it only for a protected file. The
// protection found there travels with the accounts and must be passed back to writeAccounts, so
// that the file keeps its form. Problems are mostly thrown as VorlixError for the command to catch
// and print through Context::error. The settings file, opened where needed, decides whether the
// keyring and backups take part.
QString Context::accountsPath() const {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QString::fromLatin1(accounts_file::kFileName));
}

bool Context::keyringRemembered() const {
    return keyring::isRemembered(settings_file::defaultPath());
}

// The key is dropped before the setting is turned off: as long as the setting is on, another call
// still gets past the test above and tries again.
void Context::forgetKeyring() const {
    if (!keyringRemembered())
        return;
    keyring::forgetNow(accountsPath());
    keyring::setRemembered(settings_file::defaultPath(), false);
}

// Qt::endl flushes, so a warning is visible at once, before any slow step that follows it.
void Context::error(const QString& command, const QString& message) const {
    err << QStringLiteral("vorlix ") << command << QStringLiteral(": ") << message << Qt::endl;
}

std::optional<int> parseArguments(Context& context, QCommandLineParser& parser,
                                  const QStringList& arguments, const QString& description) {
    // QCommandLineParser treats the first entry as the program's name and skips it. Here that
    // entry is the sub-command's own name, which also labels the errors.
    const QString name = arguments.value(0);
    parser.setApplicationDescription(description);
    const QCommandLineOption help = parser.addHelpOption();
    // parse() only reports a failure, whereas process() would end the whole process; this way the
    // caller gets an exit code to return.
    if (!parser.parse(arguments)) {
        context.error(name, parser.errorText());
        return kUnreadable;
    }
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // The help text opens with the executable as it was started, so its first word is swapped:
        // "Usage: /usr/bin/vorlix [options]" becomes "Usage: vorlix backup [options]".
        text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                     QStringLiteral("Usage: vorlix ") + name);
        context.out << text;
        return kDone;
    }
    return std::nullopt;
}

std::optional<QString> actionOf(Context& context, const QString& command,
                                const QCommandLineParser& parser, const QStringList& actions,
                                const QString& usage) {
    const QStringList words = parser.positionalArguments();
    const QString action = words.value(0);
    const qsizetype at = actions.indexOf(action);
    // With no words, value(0) is an empty string, indexOf gives -1 and the usage error follows.
    // "setup" alone has one word where two are due, and "now x" has two where one is due, so both
    // are refused as well.
    if (at < 0 || words.size() != (at == 0 ? 2 : 1)) {
        context.error(command, QStringLiteral("give one action: %1").arg(usage));
        return std::nullopt;
    }
    return action;
}

QString oneLine(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::LineSeparator ||
                c == QChar::ParagraphSeparator)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QCommandLineOption passwordFileOption() {
    return QCommandLineOption(QStringLiteral("password-file"),
                              QStringLiteral("Read the password of the protected accounts file "
                                             "from the first line of FILE (owner-only)."),
                              QStringLiteral("FILE"));
}

void requirePasswordSource(Context& context, const QString& file, const QString& option) {
    // An empty `file` means the option was not given. A PasswordSource whose `interactive`
    // function is not set counts as having nobody to ask.
    if (file.isEmpty() && !(context.passwords.interactive && context.passwords.interactive()))
        throw VorlixError(QStringLiteral("a password is needed and there is no terminal to ask "
                                         "for it: give %1 FILE")
                              .arg(option));
}

// The file wins over the terminal, and `prompt` is then unused. An empty answer at the terminal
// throws, so callers never go on with an empty typed password.
vault::SecureBuffer readPassword(Context& context, const QString& file, const QString& prompt) {
    if (!file.isEmpty())
        return vault::readPasswordFile(file);
    requirePasswordSource(context, file);
    vault::SecureBuffer password = context.passwords.ask(prompt);
    if (password.isEmpty())
        throw VorlixError(QStringLiteral("no password given"));
    return password;
}

vault::SecureBuffer newPassword(Context& context, const QString& command, const QString& file,
                                const QString& what) {
    vault::SecureBuffer password;
    if (!file.isEmpty()) {
        password = readPassword(context, file, QString());
    } else {
        // The empty file name sends both calls to the terminal. A password from a file is read
        // once, as there is no typing mistake to catch. With `what` as "backup password" the
        // prompts are "New backup password: " and "Repeat the new backup password: ".
        password = readPassword(context, QString(), QStringLiteral("New %1: ").arg(what));
        const vault::SecureBuffer again =
            readPassword(context, QString(), QStringLiteral("Repeat the new %1: ").arg(what));
        if (password.view() != again.view())
            throw VorlixError(QStringLiteral("the two passwords differ; nothing was changed"));
    }
    // A weak one is taken with a warning: a script that gives it in a file has nobody to ask.
    if (vault::isWeak(password.bytes()))
        context.error(command, QStringLiteral("warning: this password is weak: it could be "
                                              "guessed in fewer than 100 million tries"));
    return password;
}

// Only builds the function; no file is read and no password asked for until it is called with a
// protected file's bytes. It holds `context` by reference, so the context must outlive it, while
// the password file's name is copied.
Unlock unlockWith(Context& context, const QString& passwordFile, bool forSaving) {
    return [&context, passwordFile,
            forSaving](const QByteArray& fileBytes) -> AccountsStore::Protection {
        // The file's structure is checked before anybody is asked for a password.
        (void)vault::readHeader(fileBytes);
        if (context.keyringRemembered()) {
            std::optional<vault::Key> kept = keyring::fetchNow(context.accountsPath());
            // The kept key is tried on these very bytes, since the file may have been given
            // another password after the key was stored; if it does not open them, the password is
            // asked for as usual. A file opened this way returns before `forSaving` is looked at,
            // so its key is used as it is.
            if (kept && vault::opensFile(*kept, fileBytes))
                return std::make_shared<vault::CipherProtection>(std::move(*kept));
        }
        const vault::SecureBuffer password =
            readPassword(context, passwordFile, QStringLiteral("Password: "));
        if (forSaving)
            return vault::unlockProtection(password.bytes(), fileBytes,
                                           context.passwords.newKdfParams());
        return std::make_shared<vault::CipherProtection>(
            vault::unlockKey(password.bytes(), fileBytes));
    };
}

AccountsStore::Protection accountsProtection(Context& context, const QString& path,
                                             const QString& passwordFile) {
    QFile file(path);
    if (!file.exists())
        return nullptr;
    // Thrown rather than answered with null: null means a plain or missing file, and a caller
    // would go on to treat a protected file as unprotected.
    if (!file.open(QIODevice::ReadOnly))
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), path));
    const QByteArray bytes = file.readAll();
    if (!accounts_file::isProtected(bytes))
        return nullptr;
    return unlockWith(context, passwordFile)(bytes);
}

// The bytes are read here only to learn whether the file is protected and to unlock it; the store
// then reads the file itself with the protection found. `unlock` runs at most once, and not at all
// for a plain or missing file.
StoredAccounts readAccounts(const QString& path, const Unlock& unlock) {
    StoredAccounts stored;
    stored.fileExists = QFileInfo::exists(path);
    if (stored.fileExists) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), path));
        const QByteArray bytes = file.readAll();
        if (accounts_file::isProtected(bytes))
            stored.protection = unlock(bytes);
    }
    // Throws when the file cannot be read, is not JSON, or changed its protection meanwhile.
    const AccountsStore store(path, stored.protection);
    if (!store.exists("accounts"))
        return stored; // as the window reads it: no list yet, the next save adds one
    const nlohmann::ordered_json accounts = store.get("accounts");
    // Anything but an object has no members to search, so end() stands for "not found". The test
    // below then refuses [], {} and {"list": 5} alike, and looks at the list only once it is known
    // to exist; an empty array is accepted.
    const auto list = accounts.is_object() ? accounts.find("list") : accounts.end();
    // The window would start empty and overwrite such a file on its next save; a script must
    // not, so it is refused.
    if (!accounts.is_object() || list == accounts.end() || !list->is_array())
        throw VorlixError(QStringLiteral("%1 is not an accounts file").arg(path));
    stored.accounts.reserve(qsizetype(list->size()));
    for (const auto& record : *list)
        stored.accounts.append(Account::fromJson(record));
    return stored;
}

// The order counts: the sync pass works on the file on disk, so the list is saved first, and the
// backup comes last to take in what the sync changed. If the save throws, neither of the others
// runs. The backup's outcome is not printed here; a failure is found later with "vorlix backup
// status".
void writeAccounts(Context& context, const QString& command, const QString& path,
                   const AccountList& accounts, const AccountsStore::Protection& protection) {
    AccountsStore(path, protection).put("accounts", AccountsStore::toJsonArray(accounts));
    syncWhenOn(context, command, path, protection);
    backUpAfterChange(path, protection);
}

std::optional<backups::Outcome> backUpAfterChange(const QString& path,
                                                  const AccountsStore::Protection& protection) {
    // Opened anew at each call on the same file that runBackup writes, so a setup or off takes
    // effect from the next change on.
    QSettings settings(settings_file::defaultPath(), QSettings::IniFormat);
    return backups::backUpNow(settings, path, protection);
}

} // namespace cli
