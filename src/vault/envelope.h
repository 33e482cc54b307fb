// The protected accounts file: a key derived from the password, and the envelope (a small JSON
// object) that holds the accounts file's text encrypted under it.
#pragma once

#include "core/errors.h"
#include "core/json_input.h"
#include "vault/secure_buffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace vault {

// Refused by the cipher: the password is wrong, or an authenticated part of the envelope (salt,
// limits, nonce, ciphertext, header) was changed. The cipher cannot tell these apart.
class WrongPassword : public VorlixError {
public:
    WrongPassword();
};

// Refused before decrypting: not an envelope this version reads (not JSON, a field missing or of
// the wrong type or size, an unknown version or algorithm, limits outside what we accept).
// The message names the field, never the file's content.
class Damaged : public VorlixError {
public:
    explicit Damaged(const QString& detail);
};

// The detail of Damaged for JSON text that json_input::read() refused: "SUBJECT is not JSON"
// when its syntax is broken (the reasons name the tokens met there, the place is not worth it),
// otherwise "SUBJECT at line L, column C: reason"; without the subject when it is empty.
QString jsonRefusal(QByteArrayView text, const json_input::Problem& problem,
                    const QString& subject = QString());

inline constexpr const char* kFormat = "vorlix-protected";
inline constexpr int kVersion = 1;
inline constexpr const char* kKdfName = "argon2id13";
inline constexpr const char* kCipherName = "xchacha20poly1305-ietf";

inline constexpr qsizetype kSaltBytes = 16;
inline constexpr qsizetype kNonceBytes = 24;
inline constexpr qsizetype kTagBytes = 16;
inline constexpr size_t kKeyBytes = 32;

// Argon2id limits written for a new password: 3 passes over 64 MiB (about 0.4 s on a loaded
// 2-core machine, see benchmarks/bench_vault.cpp).
inline constexpr quint64 kDefaultOpsLimit = 3;
inline constexpr size_t kDefaultMemLimit = size_t(64) << 20;
// What a reader accepts. The floor is the algorithm's own; the caps keep a damaged or hostile
// file from asking for more than 256 MiB or more than a few seconds, while leaving room to raise
// the defaults later.
inline constexpr quint64 kMinOpsLimit = 1;
inline constexpr quint64 kMaxOpsLimit = 10;
inline constexpr size_t kMinMemLimit = 8192;
inline constexpr size_t kMaxMemLimit = size_t(256) << 20;

// How the key is derived from the password. Changes only with the password.
struct KdfParams {
    QByteArray salt; // kSaltBytes random bytes
    quint64 opslimit = kDefaultOpsLimit;
    size_t memlimit = kDefaultMemLimit;
    bool operator==(const KdfParams&) const = default;
};

// A fresh random salt with the given limits (the defaults unless a test wants them small).
KdfParams newKdfParams(quint64 opslimit = kDefaultOpsLimit, size_t memlimit = kDefaultMemLimit);

// The 32-byte key in locked, guarded memory, wiped on destruction, together with the parameters
// it was derived with (so a save writes the header that matches it). Move-only; a default or
// moved-from Key is null and every use of it throws VorlixError.
class Key {
public:
    Key() = default;
    Key(Key&&) noexcept = default;
    Key& operator=(Key&&) noexcept = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    bool isNull() const { return m_bytes.isEmpty(); }
    const KdfParams& params() const { return m_params; }

private:
    friend Key deriveKey(QByteArrayView password, const KdfParams& params);
    friend QByteArray seal(const Key& key, std::string_view plainText, std::string_view format);
    friend SecureBuffer open(const Key& key, const QByteArray& envelopeBytes,
                             std::string_view format);
    friend SecureBuffer keyRecord(const Key& key);
    friend Key keyFromRecord(QByteArrayView record);
    friend QByteArray sealEntry(const Key& key, QByteArrayView plain, QByteArrayView associated);
    friend SecureBuffer openEntry(const Key& key, QByteArrayView sealed, QByteArrayView associated);

    SecureBuffer m_bytes;
    KdfParams m_params;
};

// Argon2id over the password's bytes (the UTF-8 text as typed, no normalisation). Slow by design
// (see the limits above): run it off the UI thread. Throws Damaged for limits or a salt this
// reader does not accept, VorlixError when the memory cannot be had.
Key deriveKey(QByteArrayView password, const KdfParams& params);

// The key and its derivation parameters as one record of kKeyRecordBytes, for a store that keeps
// secrets for us (the desktop keyring): a version byte, the salt, both limits (8 bytes each, most
// significant first) and the key. keyFromRecord() throws Damaged for anything else.
inline constexpr qsizetype kKeyRecordBytes = 1 + kSaltBytes + 8 + 8 + qsizetype(kKeyBytes);
SecureBuffer keyRecord(const Key& key);
Key keyFromRecord(QByteArrayView record);

// Whether the bytes are an envelope (possibly a damaged one) rather than a plain accounts file:
// a JSON object holding any of the envelope's members "format", "kdf", "cipher", "ciphertext",
// or text that is not JSON but holds the quoted marker "vorlix-protected" (a cut-off envelope).
// Both are refused by readHeader()/open() as damaged, never read as an empty plain file.
bool isEnvelope(const QByteArray& fileBytes);
bool isEnvelope(const nlohmann::ordered_json& root);

// The key derivation parameters of an envelope, to derive the key before open(). Checks the
// whole envelope's structure; throws Damaged.
// `format` is what the "format" member must say (and the first line of the associated data): the
// accounts file's, or another file sealed the same way (a backup).
KdfParams readHeader(const QByteArray& envelopeBytes, std::string_view format = kFormat);

// The envelope of `plainText` under `key` (header from key.params()), with a new random nonce
// on every call.
QByteArray seal(const Key& key, std::string_view plainText, std::string_view format = kFormat);

// The plain text of an envelope. Throws Damaged (structure) or WrongPassword (authentication);
// never returns text that was not sealed under this key with this very header.
SecureBuffer open(const Key& key, const QByteArray& envelopeBytes,
                  std::string_view format = kFormat);

// One short message under `key` without a header of its own (an entry of a file whose header
// says how the key was derived): a new random nonce followed by the ciphertext and its tag, with
// `associated` authenticated beside it (what the entry is, where it belongs).
inline constexpr qsizetype kEntryOverhead = kNonceBytes + kTagBytes;
QByteArray sealEntry(const Key& key, QByteArrayView plain, QByteArrayView associated);
// The plain text of sealEntry()'s bytes; throws WrongPassword when another key sealed them, they
// or `associated` changed, or they are too short to be an entry.
SecureBuffer openEntry(const Key& key, QByteArrayView sealed, QByteArrayView associated);

} // namespace vault
