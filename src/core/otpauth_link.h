// Parser of otpauth:// links into a link record (keys name, secret, issuer, digits, period).
#pragma once

#include "core/account.h"

namespace otpauth_link {
// Throws VorlixError("Error in the link format: {e}") on any failure.
Account parse_otpauth_url(const QString& url);
} // namespace otpauth_link
