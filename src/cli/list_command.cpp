// vorlix list [--json]: the accounts' names and issuers in list order, never a secret.
#include "cli/command.h"
#include "core/errors.h"

namespace cli {

// Reads the accounts file, unlocking it if needed, and prints the name and issuer of each account
// as tab-separated lines or as one JSON array. Read failures become a message and kUnreadable
// before anything is printed.
int runList(Context& context, const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("A JSON array of objects with name and issuer."));
    parser.addOption(json);
    const QCommandLineOption passwordFile = passwordFileOption();
    parser.addOption(passwordFile);
    if (const auto stop = parseArguments(
            context, parser, arguments,
            QStringLiteral("Prints NAME<TAB>ISSUER for every account, in list order.")))
        return *stop;
    StoredAccounts stored;
    try {
        stored =
            readAccounts(context.accountsPath(), unlockWith(context, parser.value(passwordFile)));
    } catch (const std::exception& e) {
        context.error(QStringLiteral("list"), errorText(e));
        return kUnreadable;
    }
    // A file that does not exist gives no output, even with --json; an existing one without
    // accounts gives [] there.
    if (!stored.fileExists)
        return kDone;
    if (parser.isSet(json)) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const Account& a : stored.accounts)
            array.push_back(
                {{"name", a.name().toStdString()}, {"issuer", a.issuer().toStdString()}});
        context.out << QString::fromStdString(array.dump(2)) << u'\n';
    } else {
        // oneLine keeps each account on a single line, which the JSON form gets from its own
        // escaping.
        for (const Account& a : stored.accounts)
            context.out << oneLine(a.name()) << u'\t' << oneLine(a.issuer()) << u'\n';
    }
    return kDone;
}

} // namespace cli
