// The accounts file: one JSON object read when opened and written whole, atomically, owner-only.
#pragma once

#include "core/account.h"

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>

// One store can serve a whole run: it remembers how the file looked when it last read or wrote
// it, tells when someone else has changed the file since, and never writes over a file it could
// not read.
class AccountsStore {
public:
    // Reads the file when it exists; throws VorlixError when it cannot be read or is not JSON.
    explicit AccountsStore(const QString& path);
    // The same without throwing, for an owner that keeps the store: when the file cannot be read
    // the store is empty and readError() holds the message the constructor would have thrown.
    static AccountsStore open(const QString& path);

    QString filename() const { return m_path; }
    bool exists(const char* key) const;
    nlohmann::ordered_json get(const char* key) const; // throws when the member is missing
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
    QString readError() const { return m_readError; }

    static nlohmann::ordered_json toJsonArray(const AccountList& accounts);
    // The file's content as the store reads it; throws VorlixError when it is not a JSON object.
    // The message says what was expected where (line and column), never what the file holds:
    // a damaged file can hold part of a secret where the reader stopped.
    static nlohmann::ordered_json parse(const QByteArray& bytes, const QString& path);
    // The text written to the file: the same bytes as dump(2, ' ', true).
    static std::string toText(const nlohmann::ordered_json& data);

private:
    struct Lenient {};
    AccountsStore(const QString& path, Lenient) : m_path(path) {}
    using Data = std::shared_ptr<const nlohmann::ordered_json>;
    // Writes the file; returns its signature as written.
    QByteArray write(const nlohmann::ordered_json& data) const;

    QString m_path;
    Data m_data;
    QByteArray m_signature;
    QString m_readError;
};

namespace accounts_file {
constexpr const char* kFileName = "accounts.json";
// Beside the file: the previous good file, kept by every save ("accounts.json.bak").
constexpr const char* kBackupSuffix = ".bak";
// The record written on the first start; the secret is a demonstration value of our own.
Account sampleAccount();
} // namespace accounts_file
