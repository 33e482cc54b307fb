// Parser of otpauth:// links into a link record (keys name, secret, issuer, digits, period, then
// type, algorithm and counter where they differ from a time-based SHA-1 record).
#pragma once

#include "core/account.h"

namespace otpauth_link {
// Reads the label's account part and the secret, issuer, digits, period, algorithm, counter and
// encoder parameters of totp, hotp and steam links; refuses other types and algorithms. Never fails
// in any other way than by throwing VorlixError("Error in the link format: {e}"), whatever the
// input.
Account parse_otpauth_url(const QString& url);
} // namespace otpauth_link
