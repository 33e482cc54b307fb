// The value rules of an account record: code length and period ranges and their defaults.
#pragma once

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
} // namespace account_rules
