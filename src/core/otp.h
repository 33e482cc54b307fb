// The code a record shows, for every kind of record: time-based (SHA-1, SHA-256, SHA-512),
// counter-based and Steam.
#pragma once

#include "core/account.h"

#include <QString>

namespace otp {
// The code the record shows: time-based and Steam at `unixSeconds`, counter-based for its stored
// `counter`. A record that cannot make a code (no secret text, an unknown type or algorithm, a
// digits, period or counter out of range) throws VorlixError saying why.
QString code_at(const Account& account, qint64 unixSeconds);

// Whether the record's codes come from its counter rather than from the time.
bool isCounterBased(const Account& account);
// Whether the record is a Steam account (5 letters and digits, every 30 seconds).
bool isSteam(const Account& account);

// A truncated HMAC value as a Steam code: 5 characters of 23456789BCDFGHJKMNPQRTVWXY, the value
// written in base 26 with the least significant character first.
QString steam_code(quint32 truncated);

constexpr int kSteamDigits = 5;
constexpr int kSteamPeriod = 30;
constexpr qint64 kMaxCounter = 9223372036854775807LL;
} // namespace otp
