// The editor's save validation: number fields, the Base32 secret and the new record.
#include "core/account_form.h"

#include "core/account_rules.h"
#include "core/base32.h"
#include "core/text_rules.h"

#include <optional>

namespace {
const QString kInvalidDigits = QStringLiteral("Error: Invalid digits.");
const QString kDigitsRange = QStringLiteral("Error: Digits must be between 2 and 16");
const QString kInvalidPeriod = QStringLiteral("Error: Invalid period.");
const QString kPeriodRange = QStringLiteral("Error: The period must be between 5 and 120 seconds.");
const QString kEmptySecret = QStringLiteral("Error: The secret key cannot be empty.");
const QString kInvalidSecret = QStringLiteral("Error: The key is not a valid Base32 key.");
const QString kUntitled = QStringLiteral("Untitled Account");
const QString kErrorPrefix = QStringLiteral("Error: ");

// A typed whole number: trimmed, empty gives `fallback`, else an optional sign and ASCII digits.
std::optional<qint64> typedWhole(const QString& typed, qint64 fallback) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return fallback;
    return text_rules::parseWhole(text, text_rules::Sign::Allowed);
}
} // namespace

namespace account_form {
std::variant<Account, QString> build_account(const QString& name, const QString& issuer,
                                             const QString& secret, const QString& digits,
                                             const QString& period) {
    // Only U+0020 goes: a tab or line break in the secret is an error, not a separator.
    const QString normalized = base32::normalized(secret);
    if (const QString tooLong = account_rules::nameOrIssuerTooLong(name, issuer);
        !tooLong.isEmpty())
        return kErrorPrefix + tooLong;

    const auto d = typedWhole(digits, account_rules::kDefaultDigits);
    if (!d)
        return kInvalidDigits;
    if (!account_rules::digitsInRange(*d))
        return kDigitsRange;

    const auto p = typedWhole(period, account_rules::kDefaultPeriod);
    if (!p)
        return kInvalidPeriod;
    if (!account_rules::periodInRange(*p))
        return kPeriodRange;

    if (normalized.isEmpty())
        return kEmptySecret;
    if (const QString tooLong = account_rules::secretTooLong(normalized); !tooLong.isEmpty())
        return kErrorPrefix + tooLong;
    // The secrets the code generator can use, checked as it reads them (filled with "=" to a
    // multiple of 8); the record keeps the secret as typed, without that fill.
    if (!base32::isValidBase32(normalized))
        return kInvalidSecret;

    return makeAccount({{"name", (name.isEmpty() ? kUntitled : name).toStdString()},
                        {"issuer", issuer.toStdString()},
                        {"secret", normalized.toStdString()},
                        {"digits", int(*d)},
                        {"period", int(*p)}});
}
} // namespace account_form
