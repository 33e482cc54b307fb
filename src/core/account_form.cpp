// The editor's save validation: number fields, the Base32 secret and the new record.
#include "core/account_form.h"

#include <algorithm>
#include <optional>

namespace {
const QString kInvalidDigits = QStringLiteral("Error: Invalid digits.");
const QString kDigitsRange = QStringLiteral("Error: Digits must be between 2 and 16");
const QString kInvalidPeriod = QStringLiteral("Error: Invalid period.");
const QString kPeriodRange = QStringLiteral("Error: The period must be between 5 and 120 seconds.");
const QString kEmptySecret = QStringLiteral("Error: The secret key cannot be empty.");
const QString kInvalidSecret = QStringLiteral("Error: The key is not a valid Base32 key.");
const QString kUntitled = QStringLiteral("Untitled Account");

constexpr qint64 kSaturation =
    1'000'000'000; // far beyond every range, so long inputs cannot overflow

// A typed whole number: trimmed, empty gives `fallback`, else an optional sign and ASCII digits.
// Values beyond the saturation point stay there, which keeps them out of range.
std::optional<qint64> parseWhole(const QString& typed, qint64 fallback) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return fallback;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = std::min(value * 10 + (c - u'0'), kSaturation);
    }
    return negative ? -value : value;
}

// Upper-case Base32 with complete padding: A-Z and 2-7, then only "=", a multiple of 8 in all,
// and a closing run of 0, 1, 3, 4 or 6 "=".
bool isPaddedBase32(const QString& secret) {
    qsizetype data = 0;
    while (data < secret.size()) {
        const char16_t c = secret[data].unicode();
        if (!((c >= u'A' && c <= u'Z') || (c >= u'2' && c <= u'7')))
            break;
        ++data;
    }
    if (data == 0)
        return false;
    for (qsizetype i = data; i < secret.size(); ++i)
        if (secret[i] != u'=')
            return false;
    const qsizetype pad = secret.size() - data;
    return secret.size() % 8 == 0 && (pad == 0 || pad == 1 || pad == 3 || pad == 4 || pad == 6);
}
} // namespace

namespace account_form {
std::variant<Account, QString> build_account(const QString& name, const QString& issuer,
                                             const QString& secret, const QString& digits,
                                             const QString& period) {
    // Only U+0020 goes: a tab or line break in the secret is an error, not a separator.
    QString normalized = secret;
    normalized.remove(QLatin1Char(' '));
    normalized = normalized.toUpper();

    const auto d = parseWhole(digits, 6);
    if (!d)
        return kInvalidDigits;
    if (*d < 2 || *d > 16)
        return kDigitsRange;

    const auto p = parseWhole(period, 30);
    if (!p)
        return kInvalidPeriod;
    if (*p < 5 || *p > 120)
        return kPeriodRange;

    if (normalized.isEmpty())
        return kEmptySecret;
    if (!isPaddedBase32(normalized))
        return kInvalidSecret;

    return makeAccount({{"name", (name.isEmpty() ? kUntitled : name).toStdString()},
                        {"issuer", issuer.toStdString()},
                        {"secret", normalized.toStdString()},
                        {"digits", int(*d)},
                        {"period", int(*p)}});
}
} // namespace account_form
