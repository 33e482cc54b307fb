// The program's command line: sub-commands that run without a window (import, list, code, export).
#pragma once

#include "core/version.h"
#include "vault/envelope.h"
#include "vault/secure_buffer.h"

#include <QStringList>
#include <QTextStream>
#include <functional>

namespace cli {

// Exit codes of every sub-command.
enum ExitCode : int {
    kDone = 0,       // done
    kRefused = 1,    // something was refused, or nothing matched
    kUnreadable = 2, // an input or the accounts file could not be read (or the usage was wrong)
};

// The version the window shows in its label.
inline const QString& kVersion = vorlix::kVersion;

// Whether these arguments are for the command line (a sub-command, --help or --version) rather
// than for the window.
bool handles(int argc, char** argv);
bool handles(const QStringList& arguments);

// Where a sub-command gets a password that no --password-file gives: a person at the terminal.
struct PasswordSource {
    // Whether a person can be asked at all.
    std::function<bool()> interactive;
    // Asks with `prompt` and reads one line without showing it; throws VorlixError when nothing
    // could be read.
    std::function<vault::SecureBuffer(const QString& prompt)> ask;
    // The key derivation parameters for a new password.
    std::function<vault::KdfParams()> newKdfParams;

    // The terminal on standard input (echo off while typing), and the default limits.
    static PasswordSource terminal();
};

// Runs the command line on the running QCoreApplication; `arguments` as in argv, the program
// name first. Sets the application name, so the accounts file is the one the window uses.
int run(const QStringList& arguments, QTextStream& out, QTextStream& err);
int run(const QStringList& arguments, QTextStream& out, QTextStream& err,
        const PasswordSource& passwords);

// The whole process for `handles()` arguments: a QCoreApplication (no display needed), the log
// kept off the console, standard output and error.
int main(int argc, char** argv);

} // namespace cli
