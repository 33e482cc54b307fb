// What every sub-command gets, and the helpers they share (private to the command line).
#pragma once

#include "cli/exit_code.h"
#include "cli/password_source.h"
#include "core/account.h"
#include "core/accounts_store.h"
#include "vault/backups.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>
#include <optional>

namespace cli {

struct Context {
    QTextStream& out;
    QTextStream& err;
    const PasswordSource& passwords;
    // $XDG_DATA_HOME/vorlix/accounts.json, or its equivalent on the platform.
    QString accountsPath() const;
    // Whether the person chose to keep the accounts file's key in the desktop keyring (a
    // setting of the window's, in $XDG_CONFIG_HOME/vorlix/vorlix.conf).
    bool keyringRemembered() const;
    // The protection is off: nothing is left to remember (the window's settings say so too).
    void forgetKeyring() const;
    // "vorlix NAME: message" on standard error.
    void error(const QString& command, const QString& message) const;
};

// The sub-commands, one file each; they get the arguments from their own name on (parse them
// with parseArguments).
int runImport(Context& context, const QStringList& arguments);
int runList(Context& context, const QStringList& arguments);
int runCode(Context& context, const QStringList& arguments);
int runExport(Context& context, const QStringList& arguments);
int runPassword(Context& context, const QStringList& arguments);
int runPasswordSet(Context& context, const QStringList& arguments);
int runPasswordChange(Context& context, const QStringList& arguments);
int runPasswordRemove(Context& context, const QStringList& arguments);

// Parses a sub-command's arguments with --help added; prints its help or the usage error and
// returns the exit code when the command should stop there.
std::optional<int> parseArguments(Context& context, QCommandLineParser& parser,
                                  const QStringList& arguments, const QString& description);

// The action of a command made of actions: the first positional argument of `parser`, one of
// `actions`, the first of which takes one argument more (a folder) and the others none, e.g.
// {"setup", "off", "now", "status"} said as "setup DIR, off, now or status". Otherwise the usage
// error is said for `command` and nullopt returned (exit kUnreadable).
std::optional<QString> actionOf(Context& context, const QString& command,
                                const QCommandLineParser& parser, const QStringList& actions,
                                const QString& usage);

// A value printed in a tab-separated line: control characters written as escapes, so one entry
// is always one line.
QString oneLine(const QString& text);

// --password-file FILE: the password of a protected accounts file.
QCommandLineOption passwordFileOption();
// A password: the first line of `file` when one is given, else asked at the terminal with
// `prompt`. Throws VorlixError when the file is refused or there is nobody to ask.
vault::SecureBuffer readPassword(Context& context, const QString& file, const QString& prompt);
// A new password: the first line of `file` when one is given, else typed twice at the terminal
// ("New WHAT: ", "Repeat the new WHAT: "); throws VorlixError when the two differ. A weak one
// is taken with a warning from `command` on standard error.
vault::SecureBuffer newPassword(Context& context, const QString& command, const QString& file,
                                const QString& what = QStringLiteral("password"));
// Throws VorlixError at once when a password is needed, no file gives it and nobody can be asked,
// before anything slow happens.
void requirePasswordSource(Context& context, const QString& file,
                           const QString& option = QStringLiteral("--password-file"));

// The protection to read a protected file with, from the file's bytes (the password is asked for
// only then); throws VorlixError for a wrong password or a damaged file.
using Unlock = std::function<AccountsStore::Protection(const QByteArray& fileBytes)>;
// Unlocks with the key kept in the desktop keyring when the person chose that and it still opens
// the file, else with the password of `passwordFile` or the terminal. `forSaving`: a file whose key
// derivation limits are below those for new passwords is written with those (and a new salt).
Unlock unlockWith(Context& context, const QString& passwordFile, bool forSaving = false);

// The protection of the accounts file (null: plain or missing), asking for its password only
// when it is protected.
AccountsStore::Protection accountsProtection(Context& context, const QString& path,
                                             const QString& passwordFile);

// The accounts file as the sub-commands see it: a missing file is an empty list (the sample
// account is never created); a file that exists but is not an accounts file throws VorlixError.
struct StoredAccounts {
    AccountList accounts;
    bool fileExists = false;
    // How the file was read (null: the plain file); the file is written back the same way.
    AccountsStore::Protection protection;
};
StoredAccounts readAccounts(const QString& path, const Unlock& unlock);
// Writes the whole list at once (atomically, owner-only for a new file), under `protection`.
// Then, when sync is on, syncs (a failure is a warning from `command`, the change stays), and
// when automatic backups are on, writes a backup before returning.
void writeAccounts(Context& context, const QString& command, const QString& path,
                   const AccountList& accounts, const AccountsStore::Protection& protection);
// A backup of the accounts file as it now is, when backups are on (nullopt when they are off);
// its outcome is recorded in the settings as the window's backups are.
std::optional<backups::Outcome> backUpAfterChange(const QString& path,
                                                  const AccountsStore::Protection& protection);
int runBackup(Context& context, const QStringList& arguments);

// One sync pass of the accounts file as it is on disk, when sync is on (after a change, and
// before a counter-based code); a failure is a warning from `command`, never a refusal.
void syncWhenOn(Context& context, const QString& command, const QString& path,
                const AccountsStore::Protection& protection);
int runSync(Context& context, const QStringList& arguments);

} // namespace cli
