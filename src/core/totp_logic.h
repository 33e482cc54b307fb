// Time-based one-time codes (HMAC-SHA1, T0 = 0) from a Base32 secret.
#pragma once

#include "core/account.h"

#include <QByteArray>
#include <QString>

namespace totp_logic {
// The current code; throws VorlixError when the secret does not decode, or when digits is not
// 1 to 16 or period not positive (values no caller passes).
QString generate_totp(const QString& secret, int digits = 6, int period = 30);
// The code at a given Unix time.
QString generate_totp_at(const QString& secret, int digits, int period, qint64 unixSeconds);

// The hash of a code's HMAC.
enum class Hash { Sha1, Sha256, Sha512 };
// HMAC of the 8-byte big-endian `counter` under the Base32 `secret`, dynamically truncated to
// 31 bits (RFC 4226, section 5.3). Throws VorlixError when the secret does not decode.
quint32 truncated_hmac(const QString& secret, quint64 counter, Hash hash);
// The last `digits` decimal digits of a truncated value, zero-padded; throws VorlixError when
// digits is not 1 to 16.
QString decimal_code(quint32 truncated, int digits);

// Strict Base32 of the generator (base32::decode): upper-cased, U+0020 removed, filled with "="
// to a multiple of 8, a trailing run of 0, 1, 3, 4 or 6 "=", leftover bits not tested. Throws
// VorlixError.
QByteArray decode_base32(const QString& secret);

// The stored record's code at a given time: digits 6 and period 30 when missing. A record without
// `secret`, or with a `digits`/`period` that is not a whole number >= 1, throws VorlixError.
QString generate_for_account(const Account& account, qint64 unixSeconds);
// The record's `digits` / `period` with the readers' defaults; throws VorlixError when unusable.
int digits_of(const Account& account);
int period_of(const Account& account);

// The code as shown: two groups with one blank between them. 6 digits split 3 + 3, 8 digits
// 4 + 4, any other length at half the code's length, so an odd code's second group is longer.
QString group_code(const QString& code, int digits);
// The countdown turns to the accent colour in the last 5 seconds of a period.
bool countdownIsUrgent(int secondsLeft);
} // namespace totp_logic
