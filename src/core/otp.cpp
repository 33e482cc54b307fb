// Codes of every kind of record, on top of the HMAC and truncation of totp_logic.
#include "core/otp.h"

#include "core/errors.h"
#include "core/totp_logic.h"

namespace {
// Turns an account record into the code it shows at a given time. code_at checks that the record
// is an object with a text secret, then picks a moving factor by type: the time step for totp and
// steam, the stored counter for hotp. totp_logic computes the truncated HMAC, which is then
// written as decimal digits or as Steam characters. Nothing is kept between calls, and a refused
// record throws VorlixError.
constexpr char kSteamAlphabet[] = "23456789BCDFGHJKMNPQRTVWXY";

totp_logic::Hash hashOf(const Account& account) {
    const auto it = account.json().find("algorithm");
    if (it == account.json().end())
        return totp_logic::Hash::Sha1;
    // A value that is not text becomes an empty name, which matches none of the three and is
    // refused; only an absent key means SHA1.
    const QString name = it->is_string() ? account.algorithm() : QString();
    if (name.compare(u"SHA1", Qt::CaseInsensitive) == 0)
        return totp_logic::Hash::Sha1;
    if (name.compare(u"SHA256", Qt::CaseInsensitive) == 0)
        return totp_logic::Hash::Sha256;
    if (name.compare(u"SHA512", Qt::CaseInsensitive) == 0)
        return totp_logic::Hash::Sha512;
    throw VorlixError(QStringLiteral("Unsupported algorithm in account record: only SHA1, SHA256 "
                                     "and SHA512 are supported"));
}

qint64 counterOf(const Account& account) {
    const auto it = account.json().find("counter");
    if (it == account.json().end())
        return 0;
    // The JSON library counts unsigned numbers as integers too, so each form is tested apart: an
    // unsigned value above kMaxCounter would not fit qint64. A fraction such as 5.0 is refused.
    if ((it->is_number_unsigned() && it->get<std::uint64_t>() <= std::uint64_t(otp::kMaxCounter)) ||
        (it->is_number_integer() && !it->is_number_unsigned() && it->get<std::int64_t>() >= 0))
        return account.counter();
    throw VorlixError(QStringLiteral("Invalid counter in account record: expected a whole number "
                                     "from 0 to %1")
                          .arg(otp::kMaxCounter));
}

// Floor division, so that times before the epoch count down instead of repeating step 0.
quint64 timeStep(qint64 unixSeconds, int period) {
    qint64 steps = unixSeconds / period;
    // Division truncates toward zero: -1 / 30 gives 0 with remainder -1, so the step becomes -1,
    // while -30 is already exact at -1.
    if (unixSeconds % period < 0)
        --steps;
    return quint64(steps);
}
} // namespace

namespace otp {
bool isCounterBased(const Account& account) {
    return account.type() == u"hotp";
}

bool isSteam(const Account& account) {
    return account.type() == u"steam";
}

QString steam_code(quint32 truncated) {
    QString code;
    code.reserve(kSteamDigits);
    for (int i = 0; i < kSteamDigits; ++i) {
        // For 27 the remainders are 1, 1, 0, 0, 0, giving "33222"; whatever is left after five
        // characters is dropped.
        code += QLatin1Char(kSteamAlphabet[truncated % 26]);
        truncated /= 26;
    }
    return code;
}

QString code_at(const Account& account, qint64 unixSeconds) {
    if (!account.isObject())
        throw VorlixError(std::string("Invalid account record: not an object"));
    const auto secret = account.json().find("secret");
    if (secret == account.json().end() || !secret->is_string())
        throw VorlixError(std::string("Invalid account record: no secret text"));
    const auto type = account.json().find("type");
    // A record without a type is time-based.
    if (type == account.json().end() || account.type() == u"totp") {
        const int digits = totp_logic::digits_of(account);
        const int period = totp_logic::period_of(account);
        return totp_logic::decimal_code(totp_logic::truncated_hmac(account.secret(),
                                                                   timeStep(unixSeconds, period),
                                                                   hashOf(account)),
                                        digits);
    }
    if (isCounterBased(account)) {
        const int digits = totp_logic::digits_of(account);
        // Read before the counter, so an unsupported algorithm is reported first when both are
        // bad.
        const totp_logic::Hash hash = hashOf(account);
        return totp_logic::decimal_code(
            totp_logic::truncated_hmac(account.secret(), quint64(counterOf(account)), hash),
            digits);
    }
    // The record's own digits, period and algorithm are not consulted here.
    if (isSteam(account))
        return steam_code(totp_logic::truncated_hmac(
            account.secret(), timeStep(unixSeconds, kSteamPeriod), totp_logic::Hash::Sha1));
    throw VorlixError(QStringLiteral("Unsupported account type: only totp, hotp and steam records "
                                     "make codes"));
}
} // namespace otp
