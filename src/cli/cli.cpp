// The command line's entry: global options, the choice of sub-command, the process around it.
#include "cli/cli.h"

#include "cli/command.h"
#include "core/logging.h"
#include "core/text_rules.h"
#include "vault/core_dumps.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <numeric>
#include <vector>

namespace cli {
namespace {
const QString kProgram = QStringLiteral("vorlix");
const QString kDescription = QStringLiteral(
    "Two-factor authenticator.\n"
    "Without a command, the window starts (links, images or files given are handed to it).");
const QString kUnknownCommand = QStringLiteral("vorlix: unknown command '%1'");
const QString kDidYouMean = QStringLiteral(" (did you mean '%1'?)");
// A word this many edits from a command's name (or fewer) is taken for a typing mistake.
constexpr qsizetype kHintDistance = 2;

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
        {QStringLiteral("backup"),
         QStringLiteral("Back up automatically to a folder: setup, off, now or status"), runBackup},
        {QStringLiteral("sync"),
         QStringLiteral("Keep devices in step through a shared folder: join, status, now or leave"),
         runSync},
    };
    return table;
}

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

// Edits (a character inserted, removed or replaced) that turn one text into the other.
qsizetype editDistance(QStringView a, QStringView b) {
    std::vector<qsizetype> row(size_t(b.size()) + 1);
    std::iota(row.begin(), row.end(), 0);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype above = row[size_t(j)];
            row[size_t(j)] = std::min(
                {above + 1, row[size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

// The refusal of a word that names no command, with the nearest command when it is close. The
// word is shown as the log would show it: a mistyped link keeps its secret out.
QString unknownCommand(const QString& word) {
    QString text = kUnknownCommand.arg(logging::shownText(word));
    const Command* nearest = nullptr;
    qsizetype best = kHintDistance + 1;
    for (const Command& c : commands()) {
        const qsizetype distance = editDistance(word, c.name);
        if (distance < best) {
            best = distance;
            nearest = &c;
        }
    }
    if (nearest)
        text += kDidYouMean.arg(nearest->name);
    return text;
}

} // namespace

QStringList commandNames() {
    QStringList names;
    for (const Command& c : commands())
        names << c.name;
    return names;
}

bool handles(const QStringList& arguments) {
    if (arguments.size() < 2)
        return false;
    const QString& first = arguments.at(1);
    if (first.startsWith(u'-'))
        return globalOptions().contains(first); // the others are the toolkit's, for the window
    if (commandNames().contains(first))
        return true;
    // Links and files are for the window; any other word is a command this program does not
    // have, refused here rather than opening a window.
    return text_rules::schemeOf(first).isEmpty() && !QFileInfo::exists(first);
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
    err << unknownCommand(positional.first()) << Qt::endl;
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
