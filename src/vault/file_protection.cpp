// Protection of the accounts file and its copies: header checked before decrypting, copies
// rewritten atomically and owner-only.
#include "vault/file_protection.h"

#include "core/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace vault {
namespace {
const QString kOtherPassword =
    QStringLiteral("The accounts file was protected with another password");

bool writeWhole(const QString& path, const char* data, qint64 size) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(data, size) == size && file.commit();
}

const QString kSyncStateSuffix = QStringLiteral(".sync");

// Whether a copy is sealed. The sync state's plain text has a "format" member of its own, so
// only its envelope's ciphertext tells it apart.
bool isSealed(const QByteArray& bytes, std::string_view format) {
    if (format == kFormat)
        return accounts_file::isProtected(bytes);
    const auto root =
        nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    return !root.is_object() || root.contains("ciphertext");
}

std::string_view formatOf(const QString& path) {
    return path.endsWith(kSyncStateSuffix) ? std::string_view(kSyncStateFormat) : kFormat;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Seals or opens one copy as protectCopies() says; false when it could not be written.
bool rewriteCopy(const QString& path, const Key* oldKey, const Key* newKey) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    const std::string_view format = formatOf(path);
    if (!isSealed(bytes, format)) {
        if (!newKey)
            return true;
        const QByteArray sealed =
            seal(*newKey, std::string_view(bytes.constData(), bytes.size()), format);
        wipe(bytes);
        return writeWhole(path, sealed.constData(), sealed.size());
    }
    if (!oldKey)
        return true;
    try {
        if (readHeader(bytes, format) != oldKey->params())
            return true;
        const SecureBuffer plain = open(*oldKey, bytes, format);
        if (!newKey)
            return writeWhole(path, plain.data(), qint64(plain.size()));
        const QByteArray sealed = seal(*newKey, plain.view(), format);
        return writeWhole(path, sealed.constData(), sealed.size());
    } catch (const VorlixError&) {
        return true; // damaged or altered: it holds nothing readable, and is kept as it is
    }
}
} // namespace

nlohmann::ordered_json CipherProtection::read(const QByteArray& fileBytes) const {
    const KdfParams params = readHeader(fileBytes);
    if (params == key().params())
        return m_cipher.read(fileBytes);
    if (m_fileCipher && params == m_fileCipher->key().params())
        return m_fileCipher->read(fileBytes);
    throw accounts_file::NeedsPassword(kOtherPassword);
}

QByteArray CipherProtection::write(const nlohmann::ordered_json& data) const {
    return m_cipher.write(data);
}

Key unlockKey(QByteArrayView password, const QByteArray& fileBytes) {
    Key key = deriveKey(password, readHeader(fileBytes));
    (void)open(key, fileBytes); // throws WrongPassword; the text is wiped at once
    return key;
}

bool opensFile(const Key& key, const QByteArray& fileBytes) noexcept {
    try {
        if (key.isNull() || readHeader(fileBytes) != key.params())
            return false;
        (void)open(key, fileBytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::shared_ptr<CipherProtection>
unlockProtection(QByteArrayView password, const QByteArray& fileBytes, const KdfParams& fresh) {
    Key fileKey = unlockKey(password, fileBytes);
    const KdfParams& had = fileKey.params();
    if (had.opslimit >= fresh.opslimit && had.memlimit >= fresh.memlimit)
        return std::make_shared<CipherProtection>(std::move(fileKey));
    KdfParams renewed = fresh;
    renewed.opslimit = std::max(had.opslimit, fresh.opslimit);
    renewed.memlimit = std::max(had.memlimit, fresh.memlimit);
    return std::make_shared<CipherProtection>(deriveKey(password, renewed), std::move(fileKey));
}

QStringList copiesBeside(const QString& accountsPath) {
    const QFileInfo info(accountsPath);
    const QDir dir = info.absoluteDir();
    const QString base = info.fileName();
    QStringList copies;
    if (QFileInfo(dir.filePath(base + QStringLiteral(".bak"))).isFile())
        copies << dir.filePath(base + QStringLiteral(".bak"));
    for (const QString& name :
         dir.entryList({base + QStringLiteral(".damaged-*")}, QDir::Files | QDir::Hidden))
        copies << dir.filePath(name);
    // Not a copy of the accounts, but what it holds (the backup key) is sealed under the same
    // protection, for the same reason.
    if (QFileInfo(dir.filePath(base + QStringLiteral(".keys"))).isFile())
        copies << dir.filePath(base + QStringLiteral(".keys"));
    // Nor is the sync state, which holds the merged accounts.
    if (QFileInfo(dir.filePath(base + kSyncStateSuffix)).isFile())
        copies << dir.filePath(base + kSyncStateSuffix);
    return copies;
}

QStringList protectCopies(const QString& accountsPath, const Key* oldKey, const Key* newKey) {
    QStringList failed;
    for (const QString& copy : copiesBeside(accountsPath)) {
        if (rewriteCopy(copy, oldKey, newKey))
            continue;
        // A plain copy must not outlive the protection; one that cannot be sealed goes.
        if (newKey && !isSealed(bytesOf(copy), formatOf(copy)) && QFile::remove(copy))
            continue;
        qCWarning(lcStore).noquote()
            << QStringLiteral("Could not bring %1 under the new protection").arg(copy);
        failed << copy;
    }
    return failed;
}

} // namespace vault
