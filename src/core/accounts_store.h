// The accounts file: one JSON object read when opened and written whole, atomically, owner-only.
#pragma once

#include "core/account.h"

#include "core/errors.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

// How a password-protected accounts file is turned into its content and back. The cipher lives
// outside the core; the store only hands bytes and JSON through this.
class FileProtection {
public:
    virtual ~FileProtection() = default;
    // The file's top-level value from the protected file's bytes. Throws
    // accounts_file::NeedsPassword when the file was protected under another password, and
    // VorlixError when it is damaged or altered; never returns anything it did not seal.
    virtual nlohmann::ordered_json read(const QByteArray& fileBytes) const = 0;
    // The bytes of the protected file that holds `data` (never the plain text).
    virtual QByteArray write(const nlohmann::ordered_json& data) const = 0;
};

namespace accounts_file {
// The file and the store disagree about its protection: the file is protected and the store has
// no key for it, the store holds a key and the file is plain, or the file was protected under
// another password since the key was made. Nothing is read or written then.
class NeedsPassword : public VorlixError {
public:
    using VorlixError::VorlixError;
};

// Whether the bytes are a protected file (possibly a damaged one) rather than a plain accounts
// file: a JSON object with any of the members "format", "kdf", "cipher", "ciphertext", or text
// that is not JSON but holds the quoted marker "vorlix-protected" (a cut-off protected file).
bool isProtected(const QByteArray& fileBytes);
bool isProtected(const nlohmann::ordered_json& root);
// Whether `name` is one of the members that make a top-level object a protected file.
bool isProtectedMember(std::string_view name);
// Whether the file at `path` is a protected file; false when it is missing or unreadable.
bool fileIsProtected(const QString& path);
// False when the file at `path` cannot be a protected file that a password opens: it does not hold
// the marker that every such file names in its "format" member. A byte search, not a read of the
// JSON (a plain file of ten thousand accounts is not read twice to answer it).
bool mayBeProtected(const QString& path);
// Writes all of `size` bytes to `file` (opened Unbuffered, so that nothing waits for a later
// flush); false when the file failed, and writeFailure() says why: a full disk is said so.
bool writeWhole(QFileDevice& file, const char* bytes, qint64 size);
QString writeFailure(const QFileDevice& file);
} // namespace accounts_file

// One store can serve a whole run: it remembers how the file looked when it last read or wrote
// it, tells when someone else has changed the file since, and never writes over a file it could
// not read.
class AccountsStore {
public:
    using Protection = std::shared_ptr<const FileProtection>;

    // Reads the file when it exists; throws VorlixError when it cannot be read or is not JSON.
    // Without `protection` a protected file is refused (accounts_file::NeedsPassword); with it,
    // a plain file is.
    explicit AccountsStore(const QString& path, Protection protection = nullptr);
    // The same without throwing, for an owner that keeps the store: when the file cannot be read
    // the store is empty and readError() holds the message the constructor would have thrown.
    static AccountsStore open(const QString& path, Protection protection = nullptr);

    QString filename() const { return m_path; }
    bool exists(const char* key) const;
    nlohmann::ordered_json get(const char* key) const; // throws when the member is missing
    // The records of member `key` when it is {"list": [...]}, sharing the content as read
    // instead of copying it (ten thousand records are held once); nullopt when the member is
    // missing or has another shape.
    std::optional<AccountList> records(const char* key) const;
    // Sets member `key` to {"list": array} and writes the whole file at once. Throws VorlixError,
    // writing nothing, when the last read failed and the file is still there: a file that could
    // not be read is never overwritten (reload() first, or remove the file).
    void put(const char* key, nlohmann::ordered_json array);

    // The file as this store last read or wrote it (device, inode, size, modification time);
    // empty when there was no file.
    QByteArray signature() const { return m_signature; }
    // Whether the file now differs from that: rewritten or replaced by another writer, created
    // or removed.
    bool changedOnDisk() const;
    // Reads the file again, as the constructor does (a missing file gives an empty store). On a
    // failure the store is empty, remembers that the file as it is now could not be read, and
    // throws VorlixError.
    void reload();
    bool readFailed() const { return !m_readError.isEmpty(); }
    // The last read failed because the file is protected and this store has no key for it (or
    // holds a key and the file is plain).
    bool readNeedsPassword() const { return m_readNeedsPassword; }

    // How the file is written from now on (null: the plain file). Reading goes on as before
    // until the next reload(); rewrite() writes the content under the new protection.
    void setProtection(Protection protection) { m_protection = std::move(protection); }
    const Protection& protection() const { return m_protection; }
    bool isProtected() const { return m_protection != nullptr; }
    // Writes the content as it stands again (after setProtection()). Throws VorlixError, writing
    // nothing, when the last read failed and the file is still there.
    void rewrite();
    QString readError() const { return m_readError; }

    // A save split in three, so that the slow part (the text, the sealing, the write) can run
    // off the owner's thread: prepareSave() on the owner's thread takes what the write needs
    // (the list is shared, not copied), writeSave() runs anywhere, and finishSave() on the owner's
    // thread makes the store remember the file as written. put() is the three in a row.
    struct Save {
        QString path;
        Protection protection;
        std::shared_ptr<const nlohmann::ordered_json> base; // the other members, kept as they are
        std::string key;
        AccountList accounts;
        QByteArray signature; // the file as the store last saw it: only that one becomes the .bak
        bool readFailed = false;
    };
    struct Written {
        std::shared_ptr<const nlohmann::ordered_json> data;
        QByteArray signature;
    };
    // Throws VorlixError, as put() does, when the file must not be overwritten.
    Save prepareSave(const char* key, AccountList accounts) const;
    // Throws VorlixError when the file cannot be written; then it is left as it was.
    static Written writeSave(const Save& save);
    // Returns what the store held before: the caller may let it go on another thread (a long
    // list takes a while to free).
    std::shared_ptr<const nlohmann::ordered_json> finishSave(Written written);

    static nlohmann::ordered_json toJsonArray(const AccountList& accounts);
    // The file's content as the store reads it; throws VorlixError when it is not a JSON object.
    // The message says what was expected where (line and column), never what the file holds:
    // a damaged file can hold part of a secret where the reader stopped.
    static nlohmann::ordered_json parse(const QByteArray& bytes, const QString& path);
    // The text written to the file: two-blank indent, pure-ASCII escapes.
    static std::string toText(const nlohmann::ordered_json& data);

private:
    struct Lenient {};
    AccountsStore(const QString& path, Protection protection, Lenient)
        : m_path(path), m_protection(std::move(protection)) {}
    void refuseToOverwriteUnread() const;
    using Data = std::shared_ptr<const nlohmann::ordered_json>;
    // Writes the file; returns its signature as written.
    QByteArray write(const nlohmann::ordered_json& data) const;
    static QByteArray writeFile(const QString& path, const Protection& protection,
                                const nlohmann::ordered_json& data, const QByteArray& lastSeen,
                                bool readFailed);
    // The store's content with member `key` set to {"list": array}, the others kept in order.
    static Data withList(const nlohmann::ordered_json& base, const char* key,
                         nlohmann::ordered_json array);

    QString m_path;
    Protection m_protection;
    Data m_data;
    QByteArray m_signature;
    QString m_readError;
    bool m_readNeedsPassword = false;
};

namespace accounts_file {
constexpr const char* kFileName = "accounts.json";
// Beside the file: the previous good file, kept by every save ("accounts.json.bak").
constexpr const char* kBackupSuffix = ".bak";
// The record written on the first start; the secret is a demonstration value of our own.
Account sampleAccount();
} // namespace accounts_file
