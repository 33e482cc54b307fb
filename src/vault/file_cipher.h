// The accounts file's content under a key: the two calls the accounts store makes for a protected
// file, so the plain text is made, sealed and wiped in one place.
#pragma once

#include "vault/envelope.h"

#include <nlohmann/json.hpp>

namespace vault {

class FileCipher {
public:
    // Throws VorlixError for a null key.
    explicit FileCipher(Key key);

    const Key& key() const { return m_key; }
    // The file's top-level JSON value from its envelope; throws WrongPassword or Damaged.
    nlohmann::ordered_json read(const QByteArray& envelopeBytes) const;
    // The envelope of exactly the text a plain save writes for `data` (a new nonce every call).
    QByteArray write(const nlohmann::ordered_json& data) const;

private:
    Key m_key;
};

} // namespace vault
