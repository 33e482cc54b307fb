// Small text rules shared by the core and the app: truth values, whole numbers, hex digits,
// names a message may repeat, link schemes.
#pragma once

#include <QString>
#include <QStringView>
#include <initializer_list>
#include <optional>

namespace text_rules {
// A truth value as the log lines write it.
inline QString trueFalse(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// The value of one hexadecimal digit (either case), -1 for any other character.
inline int hexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

enum class Sign { Forbidden, Allowed };

// Magnitudes stop here: far beyond every range the system checks, so text of any length reads
// as out of range instead of overflowing.
constexpr qint64 kWholeCap = 1'000'000'000;

// A decimal whole number made only of the ASCII digits, after one "+" or "-" when `sign` allows
// it; no blanks, no other digits. nullopt for anything else, the empty text included.
std::optional<qint64> parseWhole(QStringView text, Sign sign = Sign::Forbidden);
// ASCII digits only, read without a cap: nothing when empty, not digits, or above the largest
// qint64 (9223372036854775807).
std::optional<qint64> parseWholeUncapped(QStringView text);

// A link's type or algorithm as a message may name it: the name of `known` it matches in any
// case, `otherwise` for anything else. The value comes from the link, and a damaged link can
// run its secret into any part of it.
QString knownName(QStringView value, std::initializer_list<const char*> known,
                  const QString& otherwise);

// The scheme of a link in lower case ("https"), or empty when the text does not start with one.
// A scheme has at least two characters, so that "C:" reads as a path.
QString schemeOf(const QString& text);
} // namespace text_rules
