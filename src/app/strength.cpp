// The estimate of vault::guessBits() in the meter's three steps; the UTF-8 copy is wiped.
#include "strength.h"

#include "vault/password_strength.h"
#include "vault/secure_buffer.h"

int PasswordStrength::level(const QString& password) {
    if (password.isEmpty())
        return None;
    QByteArray utf8 = password.toUtf8();
    const double bits = vault::guessBits(utf8);
    vault::wipe(utf8);
    return bits < vault::kWeakBits ? Weak : bits < vault::kFairBits ? Fair : Strong;
}
