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
    auto data = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    // Only a writer holding this key could have sealed it; still, never quote the text.
    if (data.is_discarded())
        throw Damaged(QStringLiteral("the decrypted text is not JSON"));
    return data;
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
