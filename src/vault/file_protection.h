// The accounts store's protection under a key, unlocking a protected file with a password, and
// the copies kept beside the accounts file brought under the same protection.
#pragma once

#include "core/accounts_store.h"
#include "vault/envelope.h"
#include "vault/file_cipher.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace vault {

// What the accounts store reads and writes through when the file is protected.
class CipherProtection : public FileProtection {
public:
    // Throws VorlixError for a null key.
    explicit CipherProtection(Key key) : m_cipher(std::move(key)) {}
    // Writes under `key` and reads a file written under either key: the file, protected under
    // `fileKey` until now, moves to `key` at its next save.
    CipherProtection(Key key, Key fileKey)
        : m_cipher(std::move(key)), m_fileCipher(FileCipher(std::move(fileKey))) {}
    // The key the file is written under.
    const Key& key() const { return m_cipher.key(); }

    // Throws accounts_file::NeedsPassword when the file's key derivation parameters are not this
    // key's (another writer set a new password), Damaged or WrongPassword otherwise.
    nlohmann::ordered_json read(const QByteArray& fileBytes) const override;
    QByteArray write(const nlohmann::ordered_json& data) const override;

private:
    FileCipher m_cipher;
    std::optional<FileCipher> m_fileCipher;
};

// The key of a protected file for `password`, derived with the file's own parameters (slow: off
// the UI thread) and checked against the file. Throws Damaged or WrongPassword.
Key unlockKey(QByteArrayView password, const QByteArray& fileBytes);

// Whether `key` opens the protected file `fileBytes` as it is now (same derivation parameters,
// and the cipher takes it). Fast: no derivation.
bool opensFile(const Key& key, const QByteArray& fileBytes) noexcept;

// The protection of a protected file for `password`, as unlockKey() finds it. A file whose key
// derivation limits are below those of `fresh` (what a new password gets; the file written by
// another tool) is written from its next save on under a key derived again with `fresh`'s salt
// and each limit at the higher of the two, and read under its own key until then. Slow: twice
// a derivation when the key is renewed.
std::shared_ptr<CipherProtection>
unlockProtection(QByteArrayView password, const QByteArray& fileBytes, const KdfParams& fresh);

// What the "format" member of the sync state (".sync" beside the accounts file) says, plain or
// sealed.
inline constexpr const char* kSyncStateFormat = "vorlix-sync-state";

// The copies kept beside the accounts file at `accountsPath`: its ".bak" and its ".damaged-*";
// and its ".keys" (the backup and sync keys) and its ".sync" (the sync state), sealed and opened
// with them.
QStringList copiesBeside(const QString& accountsPath);

// Brings those copies under the accounts file's new protection, so that none holds the accounts
// in the clear while the file is protected: a plain copy is sealed under `newKey`; a copy sealed
// under `oldKey` is sealed again under `newKey`, or written plain when `newKey` is null (the
// protection was taken off). Copies under another key are left alone. A plain copy that cannot
// be sealed is removed. Returns the copies that could be neither sealed nor removed.
QStringList protectCopies(const QString& accountsPath, const Key* oldKey, const Key* newKey);

} // namespace vault
