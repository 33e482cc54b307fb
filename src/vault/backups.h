// Automatic backups: the accounts file's plain text sealed under a key of its own (derived from
// a backup password), written to a folder the person chose, the newest few kept.
#pragma once

#include "core/accounts_store.h"
#include "vault/envelope.h"

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <optional>

namespace backups {

// What the "format" member of a backup says, and the first line of its associated data.
inline constexpr const char* kFormat = "vorlix-backup";
inline constexpr int kDefaultKeep = 10;
inline constexpr int kMaxKeep = 1000;

// "vorlix-backup-YYYYMMDD-HHMMSS.vorlixbackup" for a local time.
QString fileNameFor(const QDateTime& when);
// Whether `name` is one of ours: exactly that pattern. Only such files are ever deleted.
bool isBackupName(const QString& name);
// Whether the bytes are a backup (a JSON object whose "format" is ours); a damaged one is still
// a backup, and opening it says what is wrong.
bool isBackup(const QByteArray& bytes);

// The plain accounts text inside a backup for `password` (slow: derives the key). Throws
// vault::WrongPassword ("Wrong password" is what a person is told) or vault::Damaged.
vault::SecureBuffer open(const QByteArray& backupBytes, QByteArrayView password);

// Where the key derived from the backup password is kept: beside the accounts file, owner-only,
// sealed under the accounts file's key while that is protected (so backups run only while it
// is unlocked), never in the settings.
QString keyFilePath(const QString& accountsPath);
// A new backup key for `password`: a new salt, the limits of a new accounts password (tests
// pass smaller ones).
vault::Key newKey(QByteArrayView password, quint64 opslimit = vault::kDefaultOpsLimit,
                  size_t memlimit = vault::kDefaultMemLimit);
// Keeps `key` in the key file, sealed under `accountsKey` when it is given. Throws VorlixError.
void storeKey(const QString& accountsPath, const vault::Key& key, const vault::Key* accountsKey);
// The kept key; nullopt when there is none. Throws VorlixError when the file is sealed and
// `accountsKey` does not open it, or it is damaged.
std::optional<vault::Key> loadKey(const QString& accountsPath, const vault::Key* accountsKey);
// Forgets the kept key (turning backups off); the file goes when it holds no other key, and
// goes whole when it is sealed and `accountsKey` does not open it. False when it could not be
// changed or removed.
bool forgetKey(const QString& accountsPath, const vault::Key* accountsKey = nullptr);

// The key file holds one member per key (kKeyMember for the backups, "sync" for syncing), each
// kept when another is stored or forgotten, the file removed once it holds none. What the three
// above do with `member`'s key; the messages name it ("the sync key could not be read: ...").
inline constexpr const char* kKeyMember = "backup";
void storeKeyMember(const QString& accountsPath, const char* member, const vault::Key& key,
                    const vault::Key* accountsKey);
std::optional<vault::Key> loadKeyMember(const QString& accountsPath, const char* member,
                                        const vault::Key* accountsKey);
bool forgetKeyMember(const QString& accountsPath, const char* member,
                     const vault::Key* accountsKey);

// The settings a person chooses, and what the last backup did; kept in the settings file
// (never the key).
struct Config {
    QString folder; // empty: backups are off
    int keep = kDefaultKeep;
    bool isOn() const { return !folder.isEmpty(); }
};
struct Status {
    QDateTime lastTime; // of the last backup written
    QString lastFile;
    QString lastFailure;       // why the last try failed; empty when it did not
    QDateTime lastExport;      // of the last plain export (for the reminder)
    QDateTime remindAfter;     // "Later" on the reminder pushes it back to this time
    QDateTime firstOwnAccount; // when the list first held an account of the person's own
};
Config readConfig(QSettings& settings);
void writeConfig(QSettings& settings, const Config& config);
Status readStatus(QSettings& settings);
void writeStatus(QSettings& settings, const Status& status);

// What one backup needs; made on the owner's thread, written anywhere.
struct Job {
    QString accountsPath;
    // How the accounts file is read (null: plain). Its key also opens a sealed key file.
    AccountsStore::Protection protection;
    Config config;
    QDateTime now;
};
struct Outcome {
    QString file;    // the backup written (a path)
    QString failure; // why none was: a sentence's end, e.g. "the folder /x does not exist"
    bool ok() const { return failure.isEmpty(); }
};
// Writes one backup of the accounts file as it is on disk (atomically, owner-only), then removes
// the oldest of our files beyond `keep`. Never throws.
Outcome write(const Job& job);
// One backup under `key` (an encrypted export: no key file, nothing pruned). Never throws.
Outcome writeUnder(const Job& job, const vault::Key& key);

// The key of a protected accounts file's protection; null for a plain file.
const vault::Key* accountsKeyOf(const AccountsStore::Protection& protection);

// Writes a backup now when backups are on, and records the outcome in `settings` (what the
// command line does after each change it makes, before it exits). nullopt when they are off.
std::optional<Outcome> backUpNow(QSettings& settings, const QString& accountsPath,
                                 const AccountsStore::Protection& protection,
                                 const QDateTime& now = QDateTime::currentDateTime());
// Records an outcome: the last backup, or the last failure (kept until a backup succeeds).
void record(QSettings& settings, const Outcome& outcome, const QDateTime& when);

} // namespace backups
