// Time-based one-time codes: strict Base32 secrets, HMAC-SHA1 and the dynamic truncation.
#include "core/totp_logic.h"

#include "core/account_rules.h"
#include "core/base32.h"
#include "core/clock.h"
#include "core/errors.h"

#include <QCryptographicHash>
#include <array>
#include <climits>
#include <cstring>

namespace {
using base32::KeyBuffer;

constexpr int kMaxDigits = account_rules::kMaxDigits;
constexpr int kBlockSize = 64; // SHA-1 block, the HMAC key size
constexpr int kSha1Size = 20;
constexpr int kUrgentSeconds = 5;

// The extra entry lets `digits` index the table directly, up to and including kMaxDigits.
constexpr std::array<quint64, kMaxDigits + 1> kPow10 = [] {
    std::array<quint64, kMaxDigits + 1> p{};
    p[0] = 1;
    for (int i = 1; i <= kMaxDigits; ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

// Buffers are sized for the largest hash, so one set serves all three; the sizes actually used
// come from shapeOf.
constexpr int kMaxBlockSize = 128; // SHA-512 block
constexpr int kMaxMacSize = 64;

struct HashShape {
    QCryptographicHash::Algorithm algorithm;
    int blockSize;
    int macSize;
};

constexpr HashShape shapeOf(totp_logic::Hash hash) {
    switch (hash) {
    case totp_logic::Hash::Sha256:
        return {QCryptographicHash::Sha256, 64, 32};
    case totp_logic::Hash::Sha512:
        return {QCryptographicHash::Sha512, 128, 64};
    case totp_logic::Hash::Sha1:
        break;
    }
    // SHA-1 leaves the switch to arrive here, so the function returns a shape on every path.
    return {QCryptographicHash::Sha1, kBlockSize, kSha1Size};
}

// HMAC (RFC 2104). Two hash objects per thread and hash are reused, which saves the allocations
// of a fresh QMessageAuthenticationCode for every code.
void hmac(totp_logic::Hash hash, const KeyBuffer& key, const uchar (&message)[8],
          uchar (&mac)[kMaxMacSize]) {
    struct Hashes {
        QCryptographicHash inner;
        QCryptographicHash outer;
        explicit Hashes(QCryptographicHash::Algorithm a) : inner(a), outer(a) {}
    };
    const HashShape shape = shapeOf(hash);
    // Being per thread, these objects need no lock, but they keep the state of the previous code,
    // hence the reset before each use.
    thread_local Hashes sha1(QCryptographicHash::Sha1);
    thread_local Hashes sha256(QCryptographicHash::Sha256);
    thread_local Hashes sha512(QCryptographicHash::Sha512);
    Hashes& h = hash == totp_logic::Hash::Sha256   ? sha256
                : hash == totp_logic::Hash::Sha512 ? sha512
                                                   : sha1;

    // The zero fill is part of the result: HMAC pads a short key with zeros to the block size, and
    // an empty key is a block of zeros.
    std::array<char, kMaxBlockSize> block{};
    // A key of exactly one block is used as it stands. Under SHA-1 a 64-byte key is copied, while
    // a 65-byte key is replaced by its 20-byte digest.
    if (key.size() > shape.blockSize) {
        const QByteArray digest =
            QCryptographicHash::hash(QByteArrayView(key.constData(), key.size()), shape.algorithm);
        std::memcpy(block.data(), digest.constData(), size_t(shape.macSize));
    } else if (!key.isEmpty()) {
        std::memcpy(block.data(), key.constData(), size_t(key.size()));
    }

    std::array<char, kMaxBlockSize> pad;
    for (int i = 0; i < shape.blockSize; ++i)
        pad[i] = char(block[i] ^ 0x36);
    h.inner.reset();
    h.inner.addData(QByteArrayView(pad.data(), shape.blockSize));
    h.inner.addData(QByteArrayView(reinterpret_cast<const char*>(message), 8));
    // This is a view into `inner`, not a copy, so `inner` must stay untouched until `outer` has
    // taken the digest in. That is why one shared hash object would not do.
    const QByteArrayView innerDigest = h.inner.resultView();

    for (int i = 0; i < shape.blockSize; ++i)
        pad[i] = char(block[i] ^ 0x5c);
    h.outer.reset();
    h.outer.addData(QByteArrayView(pad.data(), shape.blockSize));
    h.outer.addData(innerDigest);
    // Only macSize bytes are written; for SHA-1 the bytes of `mac` from index 20 on stay unset,
    // and the caller must not read them.
    std::memcpy(mac, h.outer.resultView().data(), size_t(shape.macSize));
}

// A record's whole-number field: `fallback` when missing, else an integer from 1 to `max`.
int readWhole(const Account& account, const char* key, int fallback, qint64 max) {
    if (!account.has(key))
        return fallback;
    const auto& value = *account.json().find(key);
    bool ok = false;
    qint64 n = 0;
    // The unsigned case comes first because the library's is_number_integer is also true for
    // unsigned values. Comparing before the conversion matters: 18446744073709551615 would become
    // -1 as a qint64. Text, fractions and booleans match neither branch and leave `ok` false.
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
    // The narrowing loses nothing as long as callers pass a `max` no larger than INT_MAX, as
    // digits_of and period_of do.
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

    // Floor division, so that times before the epoch count down instead of repeating step 0.
    qint64 steps = unixSeconds / period;
    // C++ division truncates toward zero, so with a period of 30 the time -1 gives 0 with
    // remainder -1 and is corrected to step -1. The time -30 has no remainder and is already -1.
    if (unixSeconds % period < 0)
        --steps;
    // A negative step wraps to its two's complement form, so step -1 is hashed as eight 0xff
    // bytes.
    return decimal_code(truncated_hmac(secret, quint64(steps), Hash::Sha1), digits);
}

quint32 truncated_hmac(const QString& secret, quint64 counter, Hash hash) {
    KeyBuffer key;
    base32::decodeInto(secret, key);
    uchar message[8];
    // The highest byte goes first whatever the machine's byte order: counter 1 becomes seven zero
    // bytes and then 0x01.
    for (int i = 0; i < 8; ++i)
        message[i] = uchar(counter >> (56 - 8 * i));

    uchar mac[kMaxMacSize];
    hmac(hash, key, message, mac);

    // The low four bits of the last MAC byte choose where to read. The offset is at most 15, so
    // the four bytes end at index 18 at the latest, inside even the 20-byte SHA-1 result. The last
    // byte must be found through macSize, not the buffer's size.
    const int offset = mac[shapeOf(hash).macSize - 1] & 0x0f;
    // The mask drops the top bit, so the result is at most 2147483647 and reads the same signed or
    // unsigned.
    return ((quint32(mac[offset]) << 24) | (quint32(mac[offset + 1]) << 16) |
            (quint32(mac[offset + 2]) << 8) | quint32(mac[offset + 3])) &
           0x7fffffffu;
}

QString decimal_code(quint32 truncated, int digits) {
    if (digits < 1 || digits > kMaxDigits)
        throw VorlixError(QStringLiteral("Invalid number of digits: %1").arg(digits));
    // Keeps the low decimal digits: 1234567 with 6 digits gives 234567. A quint32 has at most ten
    // digits, so longer codes begin with zeros.
    quint64 code = truncated % kPow10[digits];

    char16_t text[kMaxDigits];
    // Filling from the right for exactly `digits` places produces the leading zeros, as 42 with 6
    // digits becomes "000042".
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = char16_t(u'0' + code % 10);
        code /= 10;
    }
    // The length is passed explicitly because `text` has no terminating zero; QString copies the
    // characters out of the local array.
    return QString(reinterpret_cast<const QChar*>(text), digits);
}

QByteArray decode_base32(const QString& secret) {
    return base32::decode(secret);
}

QString generate_for_account(const Account& account, qint64 unixSeconds) {
    if (!account.isObject())
        throw VorlixError(std::string("Invalid account record: not an object"));
    const auto it = account.json().find("secret");
    // A missing secret and one that is not text give the same error, before account.secret() is
    // called. Bad digits or period are reported by their own readers below.
    if (it == account.json().end() || !it->is_string())
        throw VorlixError(std::string("Invalid account record: no secret text"));
    return generate_totp_at(account.secret(), digits_of(account), period_of(account), unixSeconds);
}

int digits_of(const Account& account) {
    return readWhole(account, "digits", account_rules::kDefaultDigits, kMaxDigits);
}
int period_of(const Account& account) {
    return readWhole(account, "period", account_rules::kDefaultPeriod, INT_MAX);
}

QString group_code(const QString& code, int digits) {
    // The split follows `digits`, not the code's real length, so the two should agree: a
    // 7-character code passed with 7 splits 3 + 4.
    qsizetype split;
    if (digits == 6)
        split = 3;
    else if (digits == 8)
        split = 4;
    else
        split = code.size() / 2;
    return code.left(split) + QLatin1Char(' ') + code.mid(split);
}

bool countdownIsUrgent(int secondsLeft) {
    // Zero and negative values count as urgent too.
    return secondsLeft <= kUrgentSeconds;
}
} // namespace totp_logic
