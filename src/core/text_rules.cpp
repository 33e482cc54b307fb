// Whole-number reading shared by the editor and the link parser; link schemes.
#include "core/text_rules.h"

#include <algorithm>
#include <limits>

namespace text_rules {
std::optional<qint64> parseWhole(QStringView text, Sign sign) {
    qsizetype i = 0;
    bool negative = false;
    if (sign == Sign::Allowed && !text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        ++i;
    }
    // This catches the empty text as well as a lone "+" or "-", since the sign has already moved
    // `i` past itself.
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Clamping after each digit keeps the next product near ten times the cap, so it cannot
        // overflow: "99999999999" reads as 1000000000. The loop still runs to the end, because a
        // later non-digit must give nullopt.
        value = std::min(value * 10 + (c - u'0'), kWholeCap);
    }
    return negative ? -value : value;
}

std::optional<qint64> parseWholeUncapped(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    constexpr quint64 kMax = quint64(std::numeric_limits<qint64>::max());
    quint64 n = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = c.unicode() - u'0';
        // Asks whether n * 10 + digit would pass kMax without computing it. With n =
        // 922337203685477580, a digit of 7 is accepted and an 8 is refused.
        if (n > (kMax - digit) / 10)
            return std::nullopt;
        n = n * 10 + digit;
    }
    return qint64(n);
}

QString knownName(QStringView value, std::initializer_list<const char*> known,
                  const QString& otherwise) {
    for (const char* name : known)
        if (value.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(name);
    // The text handed back is the table's spelling or `otherwise`, never a piece of `value`.
    return otherwise;
}

namespace {
constexpr qsizetype kMaxSchemeLength = 64; // longer runs of scheme characters read as text

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
} // namespace

QString schemeOf(const QString& text) {
    if (text.isEmpty() || !isAsciiLetter(text[0]))
        return {};
    qsizetype i = 1;
    // The scan may stop one past the limit, at 65, which is how the check below tells an overlong
    // run from one of exactly 64.
    while (i < text.size() && i <= kMaxSchemeLength &&
           (isAsciiLetter(text[i]) || (text[i] >= u'0' && text[i] <= u'9') || text[i] == u'+' ||
            text[i] == u'-' || text[i] == u'.'))
        ++i;
    if (i < 2 || i > kMaxSchemeLength || i >= text.size() || text[i] != u':')
        return {};
    return text.left(i).toLower();
}
} // namespace text_rules
