// The value rules of an account record: code length and period ranges and their defaults, and
// the length limits of its texts.
#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace account_rules {
constexpr int kMinDigits = 2;
constexpr int kMaxDigits = 16;
constexpr int kDefaultDigits = 6;
constexpr int kMinPeriod = 5;
constexpr int kMaxPeriod = 120;
constexpr int kDefaultPeriod = 30;

constexpr bool digitsInRange(qint64 digits) {
    return digits >= kMinDigits && digits <= kMaxDigits;
}
constexpr bool periodInRange(qint64 period) {
    return period >= kMinPeriod && period <= kMaxPeriod;
}

constexpr qsizetype kMaxNameLength = 256; // the name and the issuer each
constexpr qsizetype kMaxSecretLength = 1024;

// The characters (code points) a length limit counts: every one but the blanks (U+0020).
inline qsizetype countedLength(QStringView text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] != u' ' && !text[i].isLowSurrogate())
            ++n;
    return n;
}

// Why a name and issuer are refused, without a prefix; empty when both are within the limit.
inline QString nameOrIssuerTooLong(QStringView name, QStringView issuer) {
    if (countedLength(name) > kMaxNameLength)
        return QStringLiteral("The name is too long (at most 256 characters).");
    if (countedLength(issuer) > kMaxNameLength)
        return QStringLiteral("The issuer is too long (at most 256 characters).");
    return QString();
}
// Likewise for a secret.
inline QString secretTooLong(QStringView secret) {
    if (countedLength(secret) > kMaxSecretLength)
        return QStringLiteral("The secret is too long (at most 1,024 characters).");
    return QString();
}
} // namespace account_rules
