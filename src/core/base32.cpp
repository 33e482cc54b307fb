// Strict Base32 of the code generator: one rule for the generator, the editor and the importers.
#include "core/base32.h"

#include "core/errors.h"

namespace {
const char* const kBadCharacter = "Invalid Base32 secret: character outside the Base32 alphabet";
const char* const kBadPadding = "Invalid Base32 secret: incorrect padding";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// The 5-bit value of a Base32 character, ASCII lower case folded, -1 outside the alphabet.
inline int valueOf(char16_t c) {
    if (c >= u'a' && c <= u'z')
        c -= u'a' - u'A';
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'2' && c <= u'7')
        return c - u'2' + 26;
    return -1;
}

// The text the rule reads: the secret itself while it is ASCII (its lower case is folded on the
// fly), else its full Unicode upper case. Upper-casing can turn some non-ASCII letters into ASCII
// ones (U+0131 into "I", U+00DF into "SS"), so such text must be mapped before it is counted.
const QString& caseMapped(const QString& secret, QString& storage) {
    for (QChar c : secret) {
        if (c.unicode() >= 0x80) {
            storage = secret.toUpper();
            return storage;
        }
    }
    return secret;
}

enum class Fault { None, Padding, Character };

struct Shape {
    qsizetype dataChars = 0; // characters before the closing run of "=", blanks not counted
    Fault fault = Fault::None;
};

// The whole acceptance rule, on case-mapped text: blanks skipped, the fill to a multiple of 8,
// the length of the closing "=" run, then the alphabet.
Shape inspect(const QString& text) {
    qsizetype length = 0;   // after removing blanks
    qsizetype trailing = 0; // the secret's own closing run of "="
    for (QChar c : text) {
        if (c == u' ')
            continue;
        ++length;
        trailing = c == u'=' ? trailing + 1 : 0;
    }
    const qsizetype fill = (8 - length % 8) % 8;
    const qsizetype run = trailing + fill;
    Shape shape;
    shape.dataChars = length - trailing;
    if (run != 0 && run != 1 && run != 3 && run != 4 && run != 6) {
        shape.fault = Fault::Padding;
        return shape;
    }
    qsizetype seen = 0;
    for (QChar c : text) {
        if (seen == shape.dataChars)
            break;
        if (c == u' ')
            continue;
        ++seen;
        if (valueOf(c.unicode()) < 0) {
            shape.fault = Fault::Character;
            break;
        }
    }
    return shape;
}
} // namespace

namespace base32 {
QString normalized(const QString& secret) {
    QString text = secret.toUpper();
    text.remove(QLatin1Char(' '));
    return text;
}

QString padded(const QString& secret) {
    QString text = normalized(secret);
    const qsizetype fill = (8 - text.size() % 8) % 8;
    text.append(QString(fill, QLatin1Char('=')));
    return text;
}

bool isValidBase32(const QString& secret) {
    QString storage;
    return inspect(caseMapped(secret, storage)).fault == Fault::None;
}

void decodeInto(const QString& secret, KeyBuffer& out) {
    QString storage;
    const QString& text = caseMapped(secret, storage);
    const Shape shape = inspect(text);
    if (shape.fault == Fault::Padding)
        throw VorlixError(std::string(kBadPadding));
    if (shape.fault == Fault::Character)
        throw VorlixError(std::string(kBadCharacter));

    out.resize(shape.dataChars * 5 / 8);
    quint32 bits = 0;
    int bitCount = 0;
    qsizetype seen = 0;
    qsizetype written = 0;
    for (QChar c : text) {
        if (seen == shape.dataChars)
            break;
        if (c == u' ')
            continue;
        ++seen;
        bits = (bits << 5) | quint32(valueOf(c.unicode()));
        bitCount += 5;
        if (bitCount >= 8) {
            bitCount -= 8;
            out[written++] = char((bits >> bitCount) & 0xff);
        }
    }
    // The low bits of the last character that carry no data are dropped, not tested.
    Q_ASSERT(written == out.size());
}

QByteArray decode(const QString& secret) {
    KeyBuffer key;
    decodeInto(secret, key);
    return QByteArray(key.constData(), key.size());
}

QString encode(QByteArrayView bytes) {
    QString out;
    out.reserve((bytes.size() * 8 + 4) / 5);
    quint32 bits = 0;
    int bitCount = 0;
    for (const char b : bytes) {
        bits = (bits << 8) | quint8(b);
        bitCount += 8;
        while (bitCount >= 5) {
            bitCount -= 5;
            out += QLatin1Char(kAlphabet[(bits >> bitCount) & 31]);
        }
    }
    if (bitCount > 0)
        out += QLatin1Char(kAlphabet[(bits << (5 - bitCount)) & 31]);
    return out;
}
} // namespace base32
