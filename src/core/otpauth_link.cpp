// Link parser (to be completed).
#include "core/otpauth_link.h"

#include "core/errors.h"

namespace otpauth_link {
Account parse_otpauth_url(const QString&) {
    throw VorlixError(QStringLiteral("Error in the link format: not implemented"));
}
} // namespace otpauth_link
