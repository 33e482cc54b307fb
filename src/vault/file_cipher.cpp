// Reading and writing the accounts file's content through the envelope.
#include "vault/file_cipher.h"

#include "core/accounts_store.h"

namespace vault {

FileCipher::FileCipher(Key key) : m_key(std::move(key)) {
    if (m_key.isNull())
        throw VorlixError(QStringLiteral("No key: the accounts file is locked"));
}

nlohmann::ordered_json FileCipher::read(const QByteArray& envelopeBytes) const {
    const SecureBuffer plain = open(m_key, envelopeBytes);
    const std::string_view text = plain.view();
    // Only a writer holding this key could have sealed it; still, never quote the text.
    const QByteArrayView bytes(text.data(), qsizetype(text.size()));
    json_input::Problem refused;
    std::optional<nlohmann::ordered_json> data = json_input::read(bytes, refused);
    if (!data)
        throw Damaged(jsonRefusal(bytes, refused, QStringLiteral("the decrypted text")));
    return std::move(*data);
}

QByteArray FileCipher::write(const nlohmann::ordered_json& data) const {
    std::string text = AccountsStore::toText(data);
    try {
        QByteArray envelope = seal(m_key, text);
        wipe(text);
        return envelope;
    } catch (...) {
        wipe(text);
        throw;
    }
}

} // namespace vault
