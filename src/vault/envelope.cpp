// The envelope of the protected accounts file: Argon2id key derivation, XChaCha20-Poly1305
// encryption of the file's text, the header authenticated as associated data.
#include "vault/envelope.h"

#include "core/accounts_store.h"
#include "vault/sodium_init.h"

#include <cstring>
#include <sodium.h>

namespace vault {

// Turns a password into a key with Argon2id and uses that key to seal and open text, either as a
// JSON envelope or as a compact binary entry. The key carries its salt and limits, so seal can
// write them into the header and a reader can derive the key again from readHeader. Opening an
// envelope parses and checks it, rebuilds the authenticated header text, then decrypts. keyRecord
// and keyFromRecord turn a key into fixed-size bytes and back, so a kept key can be used without
// its password.
static_assert(kSaltBytes == crypto_pwhash_SALTBYTES);
// The nonce, salt and key reach libsodium as bare pointers without lengths, so a constant smaller
// than the library's would make it read past the buffer.
static_assert(kNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(kKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
// The lowest limits accepted here must also be accepted by the library, or parameters that pass
// checkParams would still fail in deriveKey.
static_assert(kMinOpsLimit >= crypto_pwhash_argon2id_OPSLIMIT_MIN);
static_assert(kMinMemLimit >= crypto_pwhash_argon2id_MEMLIMIT_MIN);
static_assert(kDefaultOpsLimit >= crypto_pwhash_OPSLIMIT_INTERACTIVE);
static_assert(kDefaultMemLimit >= crypto_pwhash_MEMLIMIT_INTERACTIVE);

namespace {
using Json = nlohmann::ordered_json;

constexpr const char* kWrongPasswordMessage =
    "Wrong password, or the protected accounts file was altered";
constexpr const char* kDamagedMessage = "The protected accounts file is damaged: %1";

// Filled only by parseEnvelope, which has checked the sizes and ranges; open relies on that when
// it subtracts the tag length.
struct Envelope {
    KdfParams kdf;
    QByteArray nonce;
    QByteArray ciphertext; // with the tag at its end
};

// Returns a reference into `object`, which must outlive it. `path` is the dotted name used in
// messages, such as "kdf.salt", while `key` is the name looked up.
const Json& member(const Json& object, const char* key, const QString& path) {
    const auto it = object.find(key);
    if (it == object.end())
        throw Damaged(QStringLiteral("\"%1\" is missing").arg(path));
    return *it;
}

const std::string& textMember(const Json& object, const char* key, const QString& path) {
    const Json& value = member(object, key, path);
    if (!value.is_string())
        throw Damaged(QStringLiteral("\"%1\" is not text").arg(path));
    return value.get_ref<const std::string&>();
}

const Json& objectMember(const Json& object, const char* key) {
    const Json& value = member(object, key, QString::fromUtf8(key));
    if (!value.is_object())
        throw Damaged(QStringLiteral("\"%1\" is not an object").arg(QString::fromUtf8(key)));
    return value;
}

quint64 numberMember(const Json& object, const char* key, const QString& path, quint64 min,
                     quint64 max) {
    const Json& value = member(object, key, path);
    // Only a non-negative integer passes: -1, 3.0 and "3" are all refused. Both bounds are
    // inclusive.
    if (!value.is_number_unsigned())
        throw Damaged(QStringLiteral("\"%1\" is not a whole number").arg(path));
    const quint64 n = value.get<quint64>();
    if (n < min || n > max)
        throw Damaged(QStringLiteral("\"%1\" is outside %2 to %3").arg(path).arg(min).arg(max));
    return n;
}

// Only the canonical encoding is accepted, so every change to the text changes the bytes.
QByteArray base64Member(const Json& object, const char* key, const QString& path) {
    const QByteArray text = QByteArray::fromStdString(textMember(object, key, path));
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Encoding the result again exposes other spellings of the same bytes: "QQ==" and "QR==" both
    // stand for the single byte 0x41, but only the first comes back unchanged. Missing padding is
    // refused the same way.
    if (!decoded || decoded.decoded.toBase64() != text)
        throw Damaged(QStringLiteral("\"%1\" is not Base64").arg(path));
    // The explicit move is needed because a member of a local object is not moved automatically on
    // return.
    return std::move(decoded.decoded);
}

// Applied to new parameters, to those of a kept key and again before each derivation. The upper
// limits bound the time and memory that a header read from a file can demand.
void checkParams(const KdfParams& params) {
    if (params.salt.size() != kSaltBytes)
        throw Damaged(QStringLiteral("the salt is not %1 bytes").arg(kSaltBytes));
    if (params.opslimit < kMinOpsLimit || params.opslimit > kMaxOpsLimit)
        throw Damaged(QStringLiteral("\"kdf.opslimit\" is outside %1 to %2")
                          .arg(kMinOpsLimit)
                          .arg(kMaxOpsLimit));
    if (params.memlimit < kMinMemLimit || params.memlimit > kMaxMemLimit)
        throw Damaged(QStringLiteral("\"kdf.memlimit\" is outside %1 to %2")
                          .arg(kMinMemLimit)
                          .arg(kMaxMemLimit));
}

Envelope parseEnvelope(const QByteArray& bytes, std::string_view format) {
    json_input::Problem refused;
    const std::optional<Json> read = json_input::read(bytes, refused);
    if (!read)
        throw Damaged(jsonRefusal(bytes, refused));
    const Json& root = *read;
    if (!root.is_object())
        throw Damaged(QStringLiteral("not a JSON object"));
    // Format and version are settled before the other members, so an envelope of another kind or
    // version is named as such and not reported as missing some field.
    if (textMember(root, "format", QStringLiteral("format")) != format)
        throw Damaged(QStringLiteral("\"format\" is not \"%1\"")
                          .arg(QString::fromUtf8(format.data(), qsizetype(format.size()))));
    const Json& version = member(root, "version", QStringLiteral("version"));
    if (!version.is_number_unsigned() || version.get<quint64>() != quint64(kVersion))
        throw Damaged(QStringLiteral("unknown version"));

    Envelope e;
    const Json& kdf = objectMember(root, "kdf");
    if (textMember(kdf, "name", QStringLiteral("kdf.name")) != kKdfName)
        throw Damaged(QStringLiteral("unknown key derivation"));
    e.kdf.salt = base64Member(kdf, "salt", QStringLiteral("kdf.salt"));
    if (e.kdf.salt.size() != kSaltBytes)
        throw Damaged(QStringLiteral("\"kdf.salt\" is not %1 bytes").arg(kSaltBytes));
    e.kdf.opslimit =
        numberMember(kdf, "opslimit", QStringLiteral("kdf.opslimit"), kMinOpsLimit, kMaxOpsLimit);
    // The number is narrowed to size_t only after its range has been checked.
    e.kdf.memlimit = size_t(
        numberMember(kdf, "memlimit", QStringLiteral("kdf.memlimit"), kMinMemLimit, kMaxMemLimit));

    const Json& cipher = objectMember(root, "cipher");
    if (textMember(cipher, "name", QStringLiteral("cipher.name")) != kCipherName)
        throw Damaged(QStringLiteral("unknown cipher"));
    e.nonce = base64Member(cipher, "nonce", QStringLiteral("cipher.nonce"));
    // Decryption reads exactly this many bytes through a bare pointer, whatever the array's real
    // length.
    if (e.nonce.size() != kNonceBytes)
        throw Damaged(QStringLiteral("\"cipher.nonce\" is not %1 bytes").arg(kNonceBytes));

    e.ciphertext = base64Member(root, "ciphertext", QStringLiteral("ciphertext"));
    // A ciphertext of exactly the tag's length is valid and stands for an empty text; anything
    // shorter would make the plain text's length negative in open.
    if (e.ciphertext.size() < kTagBytes)
        throw Damaged(QStringLiteral("\"ciphertext\" is shorter than its tag"));
    return e;
}

// The header as the cipher authenticates it: seven lines joined by LF (no LF at the end), so that
// a change to any header field fails like a wrong password. Even a change that derives the same
// key (Argon2 rounds the memory limit down to whole KiB) is caught here.
QByteArray associatedData(const KdfParams& kdf, std::string_view format) {
    // The order and spelling of these lines are part of the file format: changing them makes every
    // envelope sealed before fail to open. Base64 and decimal numbers contain no LF, so the fields
    // cannot run into one another.
    return QByteArray(format.data(), qsizetype(format.size())) + '\n' +
           QByteArray::number(kVersion) + '\n' + kKdfName + '\n' + kdf.salt.toBase64() + '\n' +
           QByteArray::number(kdf.opslimit) + '\n' + QByteArray::number(quint64(kdf.memlimit)) +
           '\n' + kCipherName;
}

const unsigned char* uchars(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

void requireKey(bool isNull) {
    if (isNull)
        throw VorlixError(QStringLiteral("No key: the accounts file is locked"));
}
} // namespace

WrongPassword::WrongPassword() : VorlixError(std::string(kWrongPasswordMessage)) {}

Damaged::Damaged(const QString& detail)
    : VorlixError(QString::fromUtf8(kDamagedMessage).arg(detail)) {}

QString jsonRefusal(QByteArrayView text, const json_input::Problem& problem,
                    const QString& subject) {
    // A syntax error is reported without details. Other problems add what json_input::message
    // says, after " at " when a subject is given: "x is not JSON" against "x at ...".
    if (problem.kind == json_input::Problem::Kind::Syntax)
        return subject.isEmpty() ? QStringLiteral("not JSON")
                                 : subject + QStringLiteral(" is not JSON");
    const QString detail = json_input::message(text, problem);
    return subject.isEmpty() ? detail : subject + QStringLiteral(" at ") + detail;
}

KdfParams newKdfParams(quint64 opslimit, size_t memlimit) {
    // The library has to be initialised before its random generator is used.
    detail::ensureSodium();
    KdfParams params;
    params.salt = QByteArray(kSaltBytes, Qt::Uninitialized);
    randombytes_buf(params.salt.data(), size_t(params.salt.size()));
    params.opslimit = opslimit;
    params.memlimit = memlimit;
    // Limits given by the caller are checked here too, so no header is made that parseEnvelope
    // would later refuse.
    checkParams(params);
    return params;
}

Key deriveKey(QByteArrayView password, const KdfParams& params) {
    // Comes before the hashing because the salt is passed without its length.
    checkParams(params);
    detail::ensureSodium();
    Key key;
    key.m_bytes = SecureBuffer(kKeyBytes);
    // Kept with the key because seal writes these values into the header; without them the
    // password could not produce the key again.
    key.m_params = params;
    // An empty view may hold a null pointer, so an empty password is passed as a valid pointer
    // with length 0.
    const char* pw = password.isEmpty() ? "" : password.data();
    // The algorithm is named outright and not left to the library's default, which could change
    // and give other keys for the same password.
    if (crypto_pwhash(reinterpret_cast<unsigned char*>(key.m_bytes.data()), kKeyBytes, pw,
                      quint64(password.size()), uchars(params.salt), params.opslimit,
                      params.memlimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw VorlixError(QStringLiteral("Not enough memory to derive the key from the password"));
    return key;
}

// One rule for the store and the vault: the store must refuse exactly what this reader reads.
bool isEnvelope(const nlohmann::ordered_json& root) {
    return accounts_file::isProtected(root);
}

bool isEnvelope(const QByteArray& fileBytes) {
    return accounts_file::isProtected(fileBytes);
}

KdfParams readHeader(const QByteArray& envelopeBytes, std::string_view format) {
    // The whole envelope is checked, but nothing is authenticated yet: the parameters are proven
    // genuine only when open succeeds with the key derived from them.
    return parseEnvelope(envelopeBytes, format).kdf;
}

QByteArray seal(const Key& key, std::string_view plainText, std::string_view format) {
    requireKey(key.isNull());
    const KdfParams& kdf = key.params();
    QByteArray nonce(kNonceBytes, Qt::Uninitialized);
    // A new random nonce for each call: using one twice under the same key would break the
    // cipher's secrecy. The size of 24 bytes is large enough to choose at random without keeping a
    // counter.
    randombytes_buf(nonce.data(), size_t(nonce.size()));
    const QByteArray ad = associatedData(kdf, format);

    // The tag is appended to the encrypted text, so 100 bytes of text need 116.
    QByteArray ciphertext(qsizetype(plainText.size()) + kTagBytes, Qt::Uninitialized);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(ciphertext.data()), &length,
        reinterpret_cast<const unsigned char*>(plainText.data()), plainText.size(), uchars(ad),
        quint64(ad.size()), nullptr, uchars(nonce),
        reinterpret_cast<const unsigned char*>(key.m_bytes.data()));

    Json root = Json::object();
    root["format"] = format;
    root["version"] = kVersion;
    // These values and the authenticated text both come from `kdf`; if they differed, the envelope
    // could not be opened again.
    root["kdf"] = {{"name", kKdfName},
                   {"salt", kdf.salt.toBase64().toStdString()},
                   {"opslimit", kdf.opslimit},
                   {"memlimit", quint64(kdf.memlimit)}};
    root["cipher"] = {{"name", kCipherName}, {"nonce", nonce.toBase64().toStdString()}};
    root["ciphertext"] = ciphertext.toBase64().toStdString();
    return QByteArray::fromStdString(root.dump(2, ' ', true));
}

SecureBuffer open(const Key& key, const QByteArray& envelopeBytes, std::string_view format) {
    requireKey(key.isNull());
    const Envelope e = parseEnvelope(envelopeBytes, format);
    // Built from the header in the file and not from the key's own parameters, so an altered
    // header fails even when the key is right.
    const QByteArray ad = associatedData(e.kdf, format);
    SecureBuffer plain(size_t(e.ciphertext.size() - kTagBytes));
    unsigned long long length = 0;
    // The tag is verified as part of decryption. A failure cannot tell a wrong key from changed
    // bytes, hence the one exception for both.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr, uchars(e.ciphertext),
            quint64(e.ciphertext.size()), uchars(ad), quint64(ad.size()), uchars(e.nonce),
            reinterpret_cast<const unsigned char*>(key.m_bytes.data())) != 0)
        throw WrongPassword();
    return plain;
}

// The result is nonce, encrypted bytes and tag in a row: 5 bytes become 24 + 5 + 16 = 45. Neither
// `associated` nor the key's parameters are stored, so the reader must already have the key and
// pass the same associated bytes.
QByteArray sealEntry(const Key& key, QByteArrayView plain, QByteArrayView associated) {
    requireKey(key.isNull());
    QByteArray out(kNonceBytes + plain.size() + kTagBytes, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, size_t(kNonceBytes));
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + kNonceBytes, &length, reinterpret_cast<const unsigned char*>(plain.data()),
        quint64(plain.size()), reinterpret_cast<const unsigned char*>(associated.data()),
        quint64(associated.size()), nullptr, nonce,
        reinterpret_cast<const unsigned char*>(key.m_bytes.data()));
    return out;
}

SecureBuffer openEntry(const Key& key, QByteArrayView sealed, QByteArrayView associated) {
    requireKey(key.isNull());
    // Must come before the subtraction below, where a shorter input would turn into a huge size_t.
    // It is reported like a failed tag, so callers have one case to handle.
    if (sealed.size() < kEntryOverhead)
        throw WrongPassword();
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
    SecureBuffer plain(size_t(sealed.size() - kEntryOverhead));
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr, nonce + kNonceBytes,
            quint64(sealed.size() - kNonceBytes),
            reinterpret_cast<const unsigned char*>(associated.data()), quint64(associated.size()),
            nonce, reinterpret_cast<const unsigned char*>(key.m_bytes.data())) != 0)
        throw WrongPassword();
    return plain;
}

namespace {
// The first byte of each record; a change to the layout needs a new value, so that keyFromRecord
// refuses the other kind instead of misreading it.
constexpr char kKeyRecordVersion = 1;

// Writes the highest byte first whatever the machine's own order: 258 becomes six zero bytes, then
// 1 and 2.
void putNumber(char* at, quint64 n) {
    for (int i = 7; i >= 0; --i, n >>= 8)
        at[i] = char(n & 0xFF);
}

quint64 takeNumber(const char* at) {
    quint64 n = 0;
    for (int i = 0; i < 8; ++i)
        n = (n << 8) | quint8(at[i]);
    return n;
}
} // namespace

SecureBuffer keyRecord(const Key& key) {
    if (key.isNull())
        throw VorlixError(QStringLiteral("no key"));
    // Layout: version byte, salt, two 8-byte limits, then the key, which is 1 + 16 + 8 + 8 + 32 =
    // 65 bytes. It holds the raw key, so it is built in a SecureBuffer.
    SecureBuffer record{size_t(kKeyRecordBytes)};
    char* at = record.data();
    *at++ = kKeyRecordVersion;
    std::memcpy(at, key.m_params.salt.constData(), size_t(kSaltBytes));
    at += kSaltBytes;
    putNumber(at, key.m_params.opslimit);
    putNumber(at + 8, quint64(key.m_params.memlimit));
    std::memcpy(at + 16, key.m_bytes.data(), kKeyBytes);
    return record;
}

Key keyFromRecord(QByteArrayView record) {
    // The length is tested first; the byte access and all the fixed offsets below depend on it.
    if (record.size() != kKeyRecordBytes || record.at(0) != kKeyRecordVersion)
        throw Damaged(QStringLiteral("the kept key is not a key record"));
    const char* at = record.data() + 1;
    KdfParams params;
    params.salt = QByteArray(at, kSaltBytes);
    at += kSaltBytes;
    params.opslimit = takeNumber(at);
    const quint64 memlimit = takeNumber(at + 8);
    // Compared while still 64 bits wide, because where size_t is narrower a large value could wrap
    // into the accepted range.
    if (memlimit > kMaxMemLimit)
        throw Damaged(QStringLiteral("the kept key's limits are out of range"));
    params.memlimit = size_t(memlimit);
    checkParams(params);
    Key key;
    // The key bytes are taken as they are. Nothing here can tell whether they belong to the salt
    // beside them; a mismatch shows only when opening something fails.
    key.m_bytes = SecureBuffer(at + 16, kKeyBytes);
    key.m_params = std::move(params);
    return key;
}

} // namespace vault
