// The estimate through libzxcvbn, which wants a terminated text: made in locked memory.
#include "vault/password_strength.h"

#include "vault/secure_buffer.h"

#include <cstring>
#include <zxcvbn.h>

namespace vault {

double guessBits(QByteArrayView password) {
    if (password.isEmpty())
        return 0;
    SecureBuffer text(size_t(password.size()) + 1); // zero-filled: the last byte ends it
    std::memcpy(text.data(), password.data(), size_t(password.size()));
    return ZxcvbnMatch(text.data(), nullptr, nullptr);
}

} // namespace vault
