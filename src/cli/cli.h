// The program's command line: sub-commands that run without a window (import, list, code, export).
#pragma once

#include <QStringList>
#include <QTextStream>

namespace cli {

// Exit codes of every sub-command.
enum ExitCode : int {
    kDone = 0,       // done
    kRefused = 1,    // something was refused, or nothing matched
    kUnreadable = 2, // an input or the accounts file could not be read (or the usage was wrong)
};

// The version the window shows in its label.
inline const QString kVersion = QStringLiteral("v4.4.30-LX");

// Whether these arguments are for the command line (a sub-command, --help or --version) rather
// than for the window.
bool handles(int argc, char** argv);
bool handles(const QStringList& arguments);

// Runs the command line on the running QCoreApplication; `arguments` as in argv, the program
// name first. Sets the application name, so the accounts file is the one the window uses.
int run(const QStringList& arguments, QTextStream& out, QTextStream& err);

// The whole process for `handles()` arguments: a QCoreApplication (no display needed), the log
// kept off the console, standard output and error.
int main(int argc, char** argv);

} // namespace cli
