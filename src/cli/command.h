// What every sub-command gets, and the helpers they share (private to the command line).
#pragma once

#include "core/account.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>
#include <optional>

namespace cli {

struct Context {
    QTextStream& out;
    QTextStream& err;
    // $XDG_DATA_HOME/vorlix/accounts.json, or its equivalent on the platform.
    QString accountsPath() const;
    // "vorlix NAME: message" on standard error.
    void error(const QString& command, const QString& message) const;
};

// One sub-command: its name, a line for the overall help, and its function, which gets the
// arguments from its own name on (parse them with parseArguments).
struct Command {
    QString name;
    QString summary;
    int (*run)(Context& context, const QStringList& arguments);
};
// Every sub-command, in the order the help lists them. Adding one is one entry here and one
// function in a file of its own.
const QList<Command>& commands();

int runImport(Context& context, const QStringList& arguments);
int runList(Context& context, const QStringList& arguments);
int runCode(Context& context, const QStringList& arguments);
int runExport(Context& context, const QStringList& arguments);

// Parses a sub-command's arguments with --help added; prints its help or the usage error and
// returns the exit code when the command should stop there.
std::optional<int> parseArguments(Context& context, QCommandLineParser& parser,
                                  const QStringList& arguments, const QString& description);

// A value printed in a tab-separated line: control characters written as escapes, so one entry
// is always one line.
QString oneLine(const QString& text);

// The accounts file as the sub-commands see it: a missing file is an empty list (the sample
// account is never created); a file that exists but is not an accounts file throws VorlixError.
struct StoredAccounts {
    AccountList accounts;
    bool fileExists = false;
};
StoredAccounts readAccounts(const QString& path);
// Writes the whole list at once (atomically, owner-only for a new file).
void writeAccounts(const QString& path, const AccountList& accounts);

} // namespace cli
