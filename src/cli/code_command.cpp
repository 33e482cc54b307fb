// vorlix code NAME: the current code of the first account with that name (a counter-based
// account's next code, its counter advanced and saved first).
#include "cli/command.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/otp.h"

namespace cli {

int runCode(Context& context, const QStringList& arguments) {
    const QString command = QStringLiteral("code");
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("The account's name."),
                                 QStringLiteral("NAME"));
    const QCommandLineOption passwordFile = passwordFileOption();
    parser.addOption(passwordFile);
    if (const auto stop = parseArguments(
            context, parser, arguments,
            QStringLiteral("Prints the current code of the first account named NAME.")))
        return *stop;
    if (parser.positionalArguments().size() != 1) {
        context.error(command, QStringLiteral("give one account name (see vorlix code --help)"));
        return kUnreadable;
    }
    const QString name = parser.positionalArguments().first();
    StoredAccounts stored;
    try {
        stored =
            readAccounts(context.accountsPath(), unlockWith(context, parser.value(passwordFile)));
    } catch (const std::exception& e) {
        context.error(command, errorText(e));
        return kUnreadable;
    }
    // With sync on, a counter is first brought up to the highest another device has used, so
    // no code is shown twice across devices whose files have met.
    const auto counterBased = [&](const Account& a) {
        return a.isObject() && a.has("name") && a.name() == name && otp::isCounterBased(a);
    };
    if (std::any_of(stored.accounts.cbegin(), stored.accounts.cend(), counterBased)) {
        syncWhenOn(context, command, context.accountsPath(), stored.protection);
        try {
            const AccountsStore::Protection protection = stored.protection;
            stored =
                readAccounts(context.accountsPath(), [&](const QByteArray&) { return protection; });
        } catch (const std::exception& e) {
            context.error(command, errorText(e));
            return kUnreadable;
        }
    }
    for (Account& a : stored.accounts) {
        if (!a.isObject() || !a.has("name") || a.name() != name)
            continue;
        try {
            const QString code = otp::code_at(a, vclock::nowWhole());
            if (otp::isCounterBased(a)) {
                // Saved first, then shown: a code is never printed twice.
                if (a.counter() == otp::kMaxCounter)
                    throw VorlixError(QStringLiteral("the counter is at its largest value"));
                a.setOptionalKey("counter", a.counter() + 1);
                writeAccounts(context, command, context.accountsPath(), stored.accounts,
                              stored.protection);
            }
            context.out << code << u'\n';
            return kDone;
        } catch (const std::exception& e) {
            context.error(command, QStringLiteral("no code for %1: %2").arg(name, errorText(e)));
            return kRefused;
        }
    }
    context.error(command, QStringLiteral("no account named %1").arg(name));
    return kRefused;
}

} // namespace cli
