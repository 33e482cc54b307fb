// The shared folder: "vorlix-sync/" inside the folder the person's sync tool carries between
// devices. One plain header holds the salt and the key-derivation limits; each device writes only
// files of its own (its log of changes and its snapshot), every entry encrypted under the key
// derived from the sync password, every write atomic.
#pragma once

#include "sync/state.h"
#include "vault/envelope.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>

namespace syncing {

inline constexpr const char* kFolderName = "vorlix-sync";

// The subfolder inside the chosen folder.
QString syncFolder(const QString& chosenFolder);

// The key for the folder at `chosenFolder` and `password`: the header's salt and limits when
// there is a header (throws vault::WrongPassword when the password does not open it), else a new
// header is created exclusively with a new salt and the given limits (tests pass smaller ones).
// Slow (derives the key). Throws VorlixError when the folder cannot be used.
vault::Key join(const QString& chosenFolder, QByteArrayView password,
                quint64 opslimit = vault::kDefaultOpsLimit,
                size_t memlimit = vault::kDefaultMemLimit);

// Another device, as its files say.
struct Peer {
    QString device; // its id
    QString name;   // the name it gave itself (the host name)
    Stamp latest;   // its latest change
};

// A file that could not be read: named in a banner and skipped, never removed.
struct Unreadable {
    QString file;   // its name inside vorlix-sync/
    QString reason; // "another sync password", "damaged", "written by a newer version"
};

// What the folder's files add up to.
struct Reading {
    State state;
    QList<Peer> peers;
    QList<Unreadable> unreadable;
    // Copies a sync tool left beside a conflict, read and merged: remove them once the merge is
    // kept (removeConflictCopies()).
    QStringList conflictCopies;
    // Each file read, by name, as it was when read (its size and a digest), so the
    // next reading skips those that did not change.
    std::map<QString, QByteArray> signatures;
    // Whether another header with a smaller salt won over ours (two devices turned sync on at
    // once): the key must be derived again from the password (join()), and our files are then
    // written again under it.
    bool needsPasswordAgain = false;
    // Whether our own log holds entries we did not write (a copied home folder): take a new
    // device id.
    bool ownIdTaken = false;
};

// What this device knows of its own files.
struct OwnFiles {
    QString device;       // this device's id
    QString name;         // its name, written encrypted
    QByteArray logDigest; // the own log as this device last wrote it (empty: none yet)
};

// Whether this device's log in the folder is the one it last wrote (or there is none): false when
// another device writes under the same id (a copied home folder), which must then take a new one
// before it stamps anything. What this device last wrote is own.logDigest or, when a process of
// this device wrote since (the window, the command line, a pass whose state was not kept), the
// digest append() keeps beside `lockPath`; own.logDigest is brought up to date from it.
bool ownsLog(const QString& chosenFolder, OwnFiles& own, const QString& lockPath);
// The file beside `lockPath` where append() keeps the digest of the log it wrote.
QString digestPath(const QString& lockPath);

// Reads every other device's log and snapshot, and the conflict copies, skipping the files whose
// signature is in `known`. Never throws for a file: a file that cannot be read is in unreadable.
// Throws VorlixError when the folder itself cannot be read.
Reading read(const QString& chosenFolder, const vault::Key& key, const OwnFiles& own,
             const std::map<QString, QByteArray>& known);

// Appends `changes` to this device's log (written whole again, atomically), under a lock that the
// window and the command line of this device share (`lockPath`, outside the shared folder). When
// the log has grown long, a snapshot of `everything` replaces it. Updates own.logDigest. Throws
// VorlixError when it cannot be written, or when the log is not this device's (ownsLog()).
void append(const QString& chosenFolder, const vault::Key& key, OwnFiles& own, const State& changes,
            const State& everything, const QString& lockPath);

// Removes the conflict copies that were merged; those that cannot be removed stay.
void removeConflictCopies(const QString& chosenFolder, const QStringList& names);

} // namespace syncing
