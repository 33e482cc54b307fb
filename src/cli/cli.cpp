// The command line's entry: global options, the choice of sub-command, the process around it.
#include "cli/cli.h"

#include "cli/command.h"
#include "core/logging.h"
#include "vault/core_dumps.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdio>

namespace cli {
namespace {
const QString kProgram = QStringLiteral("vorlix");
const QString kDescription = QStringLiteral(
    "Two-factor authenticator.\n"
    "Without a command, the window starts (links, images or files given are handed to it).");
const QString kUnknownCommand = QStringLiteral("vorlix: unknown command '%1' (see vorlix --help)");

// One sub-command: its name, a line for the overall help, and its function, which gets the
// arguments from its own name on.
struct Command {
    QString name;
    QString summary;
    int (*run)(Context& context, const QStringList& arguments);
};

// Every sub-command, in the order the help lists them. Adding one is one entry here and one
// function in a file of its own.
const QList<Command>& commands() {
    static const QList<Command> table{
        {QStringLiteral("import"), QStringLiteral("Add the accounts of exports and backups"),
         runImport},
        {QStringLiteral("list"), QStringLiteral("Print the accounts' names and issuers"), runList},
        {QStringLiteral("code"), QStringLiteral("Print the current code of one account"), runCode},
        {QStringLiteral("export"), QStringLiteral("Write the TXT and HTML backups"), runExport},
        {QStringLiteral("password"),
         QStringLiteral("Protect the accounts file with a password: set, change or remove it"),
         runPassword},
    };
    return table;
}

const QStringList& globalOptions() {
    static const QStringList options{QStringLiteral("-h"), QStringLiteral("--help"),
                                     QStringLiteral("--help-all"), QStringLiteral("-v"),
                                     QStringLiteral("--version")};
    return options;
}

QString commandList() {
    QString text = QStringLiteral("\nCommands:\n");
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

} // namespace

bool handles(const QStringList& arguments) {
    if (arguments.size() < 2)
        return false;
    const QString& first = arguments.at(1);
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
    if (programAndRest.isEmpty())
        programAndRest << kProgram;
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
        return positional.isEmpty() && !parser.isSet(help) ? kUnreadable : kDone;
    }
    for (const Command& c : commands()) {
        if (c.name == positional.first()) {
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
