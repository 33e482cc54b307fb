// How hard a new password is to guess, as the zxcvbn estimator judges it (dictionary words,
// keyboard patterns, dates and repeats count for little), not a length rule.
#pragma once

#include <QByteArrayView>

namespace vault {

// The base-2 logarithm of the guesses the estimator expects an attacker to need for the UTF-8
// `password`; 0 for an empty one.
double guessBits(QByteArrayView password);

// Fewer than 10^8 guesses: taken only after the person was asked once more.
inline constexpr double kWeakBits = 26.575424759098897; // log2(1e8)
// Fewer than 10^10 guesses: fair, not strong.
inline constexpr double kFairBits = 33.219280948873624; // log2(1e10)

inline bool isWeak(QByteArrayView password) {
    return guessBits(password) < kWeakBits;
}

} // namespace vault
