// The cipher library's one-time start.
#include "vault/sodium_init.h"

#include "core/errors.h"

#include <sodium.h>

namespace vault::detail {
void ensureSodium() {
    // sodium_init is itself thread-safe and idempotent; the static only saves the repeated call.
    static const int result = sodium_init();
    if (result < 0)
        throw VorlixError(QStringLiteral("The cryptography library could not be initialised"));
}
} // namespace vault::detail
