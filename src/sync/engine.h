// Syncing one device: the settings, the key, this device's state beside the accounts file, and one
// pass that logs the local changes, merges the other devices' and brings the list in step. Used by
// the command line (which then writes the accounts file itself) and by the window (whose owner of
// the accounts applies the list).
#pragma once

#include "core/accounts_store.h"
#include "sync/folder.h"
#include "sync/state.h"
#include "vault/envelope.h"

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <optional>

namespace syncing {

// Settings (vorlix.conf, group "sync"): the chosen folder; empty: sync is off.
struct Config {
    QString folder;
    bool isOn() const { return !folder.isEmpty(); }
};
Config readConfig(QSettings& settings);
void writeConfig(QSettings& settings, const Config& config);

// The key derived from the sync password, kept beside the accounts file like the backup key (in
// "accounts.json.keys", sealed under the accounts file's key while it is protected).
void storeKey(const QString& accountsPath, const vault::Key& key, const vault::Key* accountsKey);
std::optional<vault::Key> loadKey(const QString& accountsPath, const vault::Key* accountsKey);
// Forgets it; the backup key in the same file stays (see backups::forgetKey for a sealed file
// that `accountsKey` does not open).
bool forgetKey(const QString& accountsPath, const vault::Key* accountsKey = nullptr);

// This device's sync state, "accounts.json.sync" beside the accounts file, owner-only, sealed
// under the accounts file's key while it is protected: the device's id and name, its clock, the
// merged state (the deletion marks and position keys with it), and the files already read.
struct LocalState {
    OwnFiles own;
    Stamp clock;
    State merged;
    std::map<QString, QByteArray> signatures;
    // The latest reading's peers and unreadable files, for the status.
    QList<Peer> peers;
    QList<Unreadable> unreadable;
};
QString statePath(const QString& accountsPath);
QString lockPath(const QString& accountsPath);
// A new state: a new device id, the host name.
LocalState newLocalState();
// nullopt when there is none; throws VorlixError when it cannot be read or opened.
std::optional<LocalState> loadState(const QString& accountsPath, const vault::Key* accountsKey);
void storeState(const QString& accountsPath, const LocalState& state,
                const vault::Key* accountsKey);
// Removes it, and the digest of the own log kept beside the lock.
bool forgetState(const QString& accountsPath);

// One pass, without touching the accounts file. `local` is the list as it is now.
struct Pass {
    AccountList list;           // the list as it must be now (ids given, the others' changes in)
    bool listChanged = false;   // whether `list` differs from `local` (then it must be written)
    LocalState state;           // what to keep once `list` is written (storeState)
    State changes;              // the local changes, already appended to the log
    QStringList conflictCopies; // remove once the state is kept
};
// Thrown by run() when another device's header won over the one this device's key was derived
// from (two devices turned sync on at once): join() again with the password.
class NeedsPasswordAgain : public VorlixError {
public:
    NeedsPasswordAgain();
};

// Gives ids, logs the local changes, reads the folder and merges. Throws VorlixError when the
// folder cannot be read or the log written (nothing is then changed). Start each pass from the
// stored state (loadState()): another process of this device may have run one since.
Pass run(const QString& chosenFolder, const vault::Key& key, LocalState state,
         const AccountList& local, const QString& lockPath, const QDateTime& now);

// "Waiting for another device", "In step with 1 other device", "In step with N other devices",
// then " · last change from NAME at TIME" when another device has changed anything.
QString statusLine(const LocalState& state, const QDateTime& now = QDateTime::currentDateTime());

} // namespace syncing
