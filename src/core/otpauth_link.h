// Parser of otpauth:// links into a link record (keys name, secret, issuer, digits, period).
#pragma once

#include "core/account.h"

namespace otpauth_link {
// Reads the label's account part and the secret, issuer, digits and period parameters; refuses
// links of another type than totp or with an algorithm other than SHA1. Never fails in any other
// way than by throwing VorlixError("Error in the link format: {e}"), whatever the input.
Account parse_otpauth_url(const QString& url);
} // namespace otpauth_link
