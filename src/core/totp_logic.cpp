// Time-based one-time codes: strict Base32 secrets, HMAC-SHA1 and the dynamic truncation.
#include "core/totp_logic.h"

#include "core/clock.h"
#include "core/errors.h"

#include <QCryptographicHash>
#include <QVarLengthArray>
#include <array>
#include <climits>
#include <cstring>

namespace {
// Most secrets decode to 10 to 40 bytes; longer ones spill to the heap.
using KeyBuffer = QVarLengthArray<char, 64>;

constexpr int kMaxDigits = 16;
constexpr int kBlockSize = 64; // SHA-1 block, the HMAC key size
constexpr int kSha1Size = 20;

const char* const kBadCharacter = "Invalid Base32 secret: character outside the Base32 alphabet";
const char* const kBadPadding = "Invalid Base32 secret: incorrect padding";

constexpr std::array<quint64, kMaxDigits + 1> kPow10 = [] {
    std::array<quint64, kMaxDigits + 1> p{};
    p[0] = 1;
    for (int i = 1; i <= kMaxDigits; ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

// The 5-bit value of an upper-case Base32 character, -1 outside the alphabet.
inline int base32Value(char16_t c) {
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'2' && c <= u'7')
        return c - u'2' + 26;
    return -1;
}

// Decodes into `out`: the generator's normalisation (upper case, U+0020 removed), the fill to a
// multiple of 8 and the strict check, without building the normalised text when it is ASCII.
void decodeInto(const QString& secret, KeyBuffer& out) {
    // Upper-casing can turn some non-ASCII letters into ASCII ones (U+0131 into "I", U+00DF into
    // "SS"), so any such text takes the full Unicode case mapping first.
    const QString* text = &secret;
    QString upper;
    for (QChar c : secret) {
        if (c.unicode() >= 0x80) {
            upper = secret.toUpper();
            text = &upper;
            break;
        }
    }

    qsizetype length = 0;   // after removing blanks
    qsizetype trailing = 0; // the secret's own closing run of "="
    for (QChar c : *text) {
        if (c == u' ')
            continue;
        ++length;
        trailing = c == u'=' ? trailing + 1 : 0;
    }
    const qsizetype fill = (8 - length % 8) % 8;
    const qsizetype run = trailing + fill;
    if (run != 0 && run != 1 && run != 3 && run != 4 && run != 6)
        throw VorlixError(std::string(kBadPadding));

    const qsizetype dataChars = length - trailing;
    out.resize(dataChars * 5 / 8);
    quint32 bits = 0;
    int bitCount = 0;
    qsizetype seen = 0;
    qsizetype written = 0;
    for (QChar c : *text) {
        if (seen == dataChars)
            break;
        char16_t u = c.unicode();
        if (u == u' ')
            continue;
        ++seen;
        if (u >= u'a' && u <= u'z')
            u -= u'a' - u'A';
        const int v = base32Value(u);
        if (v < 0)
            throw VorlixError(std::string(kBadCharacter));
        bits = (bits << 5) | quint32(v);
        bitCount += 5;
        if (bitCount >= 8) {
            bitCount -= 8;
            out[written++] = char((bits >> bitCount) & 0xff);
        }
    }
    // The low bits of the last character that carry no data are dropped, not tested.
    Q_ASSERT(written == out.size());
}

// HMAC-SHA1 (RFC 2104). Two hash objects per thread are reused, which saves the allocations of
// a fresh QMessageAuthenticationCode for every code.
void hmacSha1(const KeyBuffer& key, const uchar (&message)[8], uchar (&mac)[kSha1Size]) {
    struct Hashes {
        QCryptographicHash inner{QCryptographicHash::Sha1};
        QCryptographicHash outer{QCryptographicHash::Sha1};
    };
    thread_local Hashes h;

    std::array<char, kBlockSize> block{};
    if (key.size() > kBlockSize) {
        const QByteArray digest = QCryptographicHash::hash(
            QByteArrayView(key.constData(), key.size()), QCryptographicHash::Sha1);
        std::memcpy(block.data(), digest.constData(), kSha1Size);
    } else if (!key.isEmpty()) {
        std::memcpy(block.data(), key.constData(), size_t(key.size()));
    }

    std::array<char, kBlockSize> pad;
    for (int i = 0; i < kBlockSize; ++i)
        pad[i] = char(block[i] ^ 0x36);
    h.inner.reset();
    h.inner.addData(QByteArrayView(pad.data(), kBlockSize));
    h.inner.addData(QByteArrayView(reinterpret_cast<const char*>(message), 8));
    const QByteArrayView innerDigest = h.inner.resultView();

    for (int i = 0; i < kBlockSize; ++i)
        pad[i] = char(block[i] ^ 0x5c);
    h.outer.reset();
    h.outer.addData(QByteArrayView(pad.data(), kBlockSize));
    h.outer.addData(innerDigest);
    std::memcpy(mac, h.outer.resultView().data(), kSha1Size);
}

// A record's whole-number field: `fallback` when missing, else an integer from 1 to `max`.
int readWhole(const Account& account, const char* key, int fallback, qint64 max) {
    if (!account.has(key))
        return fallback;
    const auto& value = *account.json().find(key);
    bool ok = false;
    qint64 n = 0;
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        ok = u <= std::uint64_t(max);
        n = qint64(u);
    } else if (value.is_number_integer()) {
        n = value.get<std::int64_t>();
        ok = n <= max;
    }
    if (!ok || n < 1)
        throw VorlixError(QStringLiteral("Invalid %1 in account record: expected a whole number "
                                         "from 1 to %2")
                              .arg(QLatin1String(key))
                              .arg(max));
    return int(n);
}
} // namespace

namespace totp_logic {
QString generate_totp(const QString& secret, int digits, int period) {
    return generate_totp_at(secret, digits, period, vclock::nowWhole());
}

QString generate_totp_at(const QString& secret, int digits, int period, qint64 unixSeconds) {
    // Callers keep these in range; the guard turns a bad value into an error rather than a
    // division by zero or an overflow.
    if (digits < 1 || digits > kMaxDigits)
        throw VorlixError(QStringLiteral("Invalid number of digits: %1").arg(digits));
    if (period < 1)
        throw VorlixError(QStringLiteral("Invalid period: %1").arg(period));

    KeyBuffer key;
    decodeInto(secret, key);

    // Floor division, so that times before the epoch count down instead of repeating step 0.
    qint64 steps = unixSeconds / period;
    if (unixSeconds % period < 0)
        --steps;
    const auto counter = quint64(steps);
    uchar message[8];
    for (int i = 0; i < 8; ++i)
        message[i] = uchar(counter >> (56 - 8 * i));

    uchar mac[kSha1Size];
    hmacSha1(key, message, mac);

    const int offset = mac[kSha1Size - 1] & 0x0f;
    const quint32 truncated = ((quint32(mac[offset]) << 24) | (quint32(mac[offset + 1]) << 16) |
                               (quint32(mac[offset + 2]) << 8) | quint32(mac[offset + 3])) &
                              0x7fffffffu;
    quint64 code = truncated % kPow10[digits];

    char16_t text[kMaxDigits];
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = char16_t(u'0' + code % 10);
        code /= 10;
    }
    return QString(reinterpret_cast<const QChar*>(text), digits);
}

QByteArray decode_base32(const QString& secret) {
    KeyBuffer key;
    decodeInto(secret, key);
    return QByteArray(key.constData(), key.size());
}

QString generate_for_account(const Account& account, qint64 unixSeconds) {
    if (!account.isObject())
        throw VorlixError(std::string("Invalid account record: not an object"));
    const auto it = account.json().find("secret");
    if (it == account.json().end() || !it->is_string())
        throw VorlixError(std::string("Invalid account record: no secret text"));
    return generate_totp_at(account.secret(), digits_of(account), period_of(account), unixSeconds);
}

int digits_of(const Account& account) {
    return readWhole(account, "digits", 6, kMaxDigits);
}
int period_of(const Account& account) {
    return readWhole(account, "period", 30, INT_MAX);
}
} // namespace totp_logic
