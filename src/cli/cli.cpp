// The command line's entry: global options, the choice of sub-command, the process around it.
#include "cli/cli.h"

#include "cli/command.h"
#include "core/errors.h"
#include "core/logging.h"
#include "vault/core_dumps.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <csignal>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace cli {
namespace {
// Decides whether the arguments belong to the command line, and runs them if so. handles() looks
// only at the first argument after the program name; main() prepares the process and calls run(),
// which deals with the global options and passes everything else to the matching entry of
// commands(). Passwords reach the commands through a PasswordSource; the terminal one shares the
// saved terminal settings and the echo flag with a signal handler, so the order of its steps
// matters.
const QString kProgram = QStringLiteral("vorlix");
const QString kDescription = QStringLiteral(
    "Two-factor authenticator.\n"
    "Without a command, the window starts (links, images or files given are handed to it).");
const QString kUnknownCommand = QStringLiteral("vorlix: unknown command '%1' (see vorlix --help)");

// This list is kept by hand beside the parser in run(): an option added only there would not be
// recognised by handles() as a first argument.
const QStringList& globalOptions() {
    static const QStringList options{QStringLiteral("-h"), QStringLiteral("--help"),
                                     QStringLiteral("--help-all"), QStringLiteral("-v"),
                                     QStringLiteral("--version")};
    return options;
}

QString commandList() {
    QString text = QStringLiteral("\nCommands:\n");
    // A first pass finds the longest name, the second pads to it plus two. With "password" (8) the
    // column is 10 wide, so "list" is followed by six spaces.
    qsizetype width = 0;
    for (const Command& c : commands())
        width = std::max(width, c.name.size());
    for (const Command& c : commands())
        text += QStringLiteral("  ") + c.name.leftJustified(width + 2) + c.summary + u'\n';
    text += QStringLiteral("\nvorlix COMMAND --help shows the options of one command.\n"
                           "Exit codes: 0 done, 1 refused or nothing matched, 2 an input or the "
                           "accounts file could not be read.\n");
    return text;
}

#ifdef Q_OS_UNIX
// The terminal's settings while echo is off, put back by the handlers below when Ctrl-C ends the
// program in the middle of typing (a shell left without echo is a trap).
struct termios g_savedTerminal {};
// volatile sig_atomic_t is the type a signal handler may portably share with the code it
// interrupts.
volatile std::sig_atomic_t g_echoOff = 0;

void restoreEchoAndDie(int signum) {
    if (g_echoOff)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    // With the default action back, raising the signal again ends the process by that signal, so
    // the calling shell sees an interrupted program and not a normal exit.
    std::signal(signum, SIG_DFL);
    std::raise(signum);
}

vault::SecureBuffer askAtTerminal(const QString& prompt) {
    const QByteArray text = prompt.toLocal8Bit();
    // The prompt goes to standard error: standard output may be a pipe to another program.
    (void)!::write(STDERR_FILENO, text.constData(), size_t(text.size()));
    struct termios noEcho {};
    // The settings must be saved before the handlers are installed, as the handlers write back
    // this very copy.
    if (::tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0)
        throw VorlixError(QStringLiteral("cannot read a password from the terminal"));
    noEcho = g_savedTerminal;
    noEcho.c_lflag &= ~tcflag_t(ECHO);
    // The newline is still echoed, so whatever is printed next does not continue the prompt's
    // line.
    noEcho.c_lflag |= ECHONL;
    auto* oldInt = std::signal(SIGINT, restoreEchoAndDie);
    auto* oldTerm = std::signal(SIGTERM, restoreEchoAndDie);
    // Set before echo goes off: a signal between the two steps merely rewrites unchanged settings,
    // while the other order would leave a moment with echo off and nothing to restore it.
    g_echoOff = 1;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &noEcho);
    // Read byte by byte straight into locked memory: no stdio buffer keeps a copy.
    vault::SecureBuffer line(64 * 1024);
    size_t length = 0;
    bool ended = false;
    char c = 0;
    while (length < line.size()) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        // A result of zero or less means end of input or an error; only a real newline counts as a
        // finished line.
        if (n <= 0 || c == '\n') {
            ended = n > 0;
            break;
        }
        line.data()[length++] = c;
    }
    c = 0;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    g_echoOff = 0;
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    // Enter alone returns an empty buffer, which readPassword refuses. End of input with nothing
    // typed throws here, but after some characters those are taken as the line.
    if (!ended && length == 0)
        throw VorlixError(QStringLiteral("no password given"));
    // Drops the carriage return of a CRLF ending: "abc" followed by CR has length 4 and becomes 3.
    if (length > 0 && line.data()[length - 1] == '\r')
        --length;
    line.truncate(length);
    return line;
}
#endif
} // namespace

PasswordSource PasswordSource::terminal() {
    PasswordSource source;
#ifdef Q_OS_UNIX
    source.interactive = [] { return ::isatty(STDIN_FILENO) == 1; };
    source.ask = askAtTerminal;
#else
    // ask stays empty here, so callers must test interactive first, as requirePasswordSource does.
    source.interactive = [] { return false; };
#endif
    source.newKdfParams = [] { return vault::newKdfParams(); };
    return source;
}

bool handles(const QStringList& arguments) {
    if (arguments.size() < 2)
        return false;
    const QString& first = arguments.at(1);
    // For example "vorlix --version" and "vorlix list" are handled here, while "vorlix photo.png"
    // or no argument at all goes to the window.
    if (globalOptions().contains(first))
        return true;
    for (const Command& c : commands())
        if (c.name == first)
            return true;
    return false;
}

bool handles(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < std::min(argc, 2); ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return handles(arguments);
}

int run(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    return run(arguments, out, err, PasswordSource::terminal());
}

int run(const QStringList& arguments, QTextStream& out, QTextStream& err,
        const PasswordSource& passwords) {
    // Must be set before a command runs, because accountsPath() depends on it through
    // QStandardPaths.
    QCoreApplication::setApplicationName(kProgram);
    QCoreApplication::setApplicationVersion(kVersion);
    Context context{out, err, passwords};

    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("One of the commands below."),
                                 QStringLiteral("COMMAND [options]"));
    // Everything after the command is the command's own.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    QStringList programAndRest = arguments;
    // The parser takes the first element as the program name, so an empty list is given one.
    if (programAndRest.isEmpty())
        programAndRest << kProgram;
    // parse() reports errors by its result, where process() would exit by itself; the caller keeps
    // control of the streams and the exit code.
    if (!parser.parse(programAndRest)) {
        err << kProgram << ": " << parser.errorText() << Qt::endl;
        return kUnreadable;
    }
    if (parser.isSet(version)) {
        out << kProgram << ' ' << kVersion << Qt::endl;
        return kDone;
    }
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(help) || positional.isEmpty()) {
        QString text = parser.helpText();
        text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                     QStringLiteral("Usage: ") + kProgram);
        out << text << commandList();
        out.flush();
        // The same text serves both cases, but only a request for help is a success; a missing
        // command returns 2.
        return positional.isEmpty() && !parser.isSet(help) ? kUnreadable : kDone;
    }
    for (const Command& c : commands()) {
        if (c.name == positional.first()) {
            // The list passed on starts with the command's own name, which takes the program
            // name's place when parseArguments parses it.
            const int code = c.run(context, positional);
            out.flush();
            err.flush();
            return code;
        }
    }
    err << kUnknownCommand.arg(positional.first()) << Qt::endl;
    return kUnreadable;
}

int main(int argc, char** argv) {
    // Passwords and decrypted accounts pass through this process's memory.
    vault::disableCoreDumps();
    QCoreApplication application(argc, argv);
    logging::install(); // the log stays off the console, as in the window (VORLIX_LOG=1 shows it)
    QTextStream out(stdout);
    QTextStream err(stderr);
    return run(QCoreApplication::arguments(), out, err);
}

} // namespace cli
