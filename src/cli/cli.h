// The program's command line: the sub-commands that run without a window, and their process.
#pragma once

#include "cli/exit_code.h"
#include "cli/password_source.h"
#include "core/version.h"

#include <QStringList>
#include <QTextStream>

namespace cli {

// The version the window shows in its label.
inline const QString& kVersion = vorlix::kVersion;

// The sub-commands' names, in the order the help lists them.
QStringList commandNames();

// Whether these arguments are for the command line rather than for the window: a sub-command,
// --help or --version, or a first word that is neither a link nor an existing file (refused as
// an unknown command).
bool handles(int argc, char** argv);
bool handles(const QStringList& arguments);

// Runs the command line on the running QCoreApplication; `arguments` as in argv, the program
// name first. Sets the application name, so the accounts file is the one the window uses.
int run(const QStringList& arguments, QTextStream& out, QTextStream& err);
int run(const QStringList& arguments, QTextStream& out, QTextStream& err,
        const PasswordSource& passwords);

// The whole process for `handles()` arguments: a QCoreApplication (no display needed), the log
// kept off the console, standard output and error.
int main(int argc, char** argv);

} // namespace cli
