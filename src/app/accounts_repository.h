// The one owner of the account list and of its accounts file for the whole run: every change
// goes through it, is saved at once, and is announced by signals.
#pragma once

#include "core/account.h"
#include "core/accounts_store.h"
#include "core/accounts_writer.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QFuture>
#include <QObject>
#include <memory>
#include <optional>

class AccountsRepository : public QObject {
    Q_OBJECT
public:
    explicit AccountsRepository(const QString& path, QObject* parent = nullptr);
    ~AccountsRepository() override;

    QString path() const { return m_path; }
    // The list: each record carries the identity it was given when it entered it.
    const AccountList& accounts() const { return m_accounts; }
    // The position of the record with identity `id`, or -1.
    qsizetype indexOfId(quint64 id) const;
    // Where `record` (taken from the list earlier) is in `list` now, changed or not: by its
    // identity, else (the list was read again since) by its "id" key, else by its value; -1 when
    // it is gone.
    static qsizetype indexOfRecord(const AccountList& list, const Account& record);

    // Starts opening the file at `path` on another thread, for takeReadAhead(). The start of a
    // window does so before the toolkit starts: a long list is then read meanwhile (10,000
    // accounts: the first paint 95.6 -> 83.1 ms, medians of 8 interleaved gui-metrics runs).
    static QFuture<std::shared_ptr<AccountsStore>> readAhead(const QString& path);
    // A store opened on the file on another thread, taken by the next open() instead of reading
    // the file again when it read the file without a fault and the file has not changed since.
    void takeReadAhead(QFuture<std::shared_ptr<AccountsStore>> opened) {
        m_readAhead = std::move(opened);
    }
    // Whether the file is a protected one (possibly damaged), answered from the read ahead when
    // there is one: a plain file of 10,000 accounts is then not read a second time to find out.
    bool fileIsProtected();
    // Whether the file is a protected one that a password can open (its envelope reads): what
    // locks the window at start.
    bool opensWithPassword();
    // Whether a read of the file on another thread is still to be taken by open().
    bool hasReadAhead() const { return m_readAhead.isValid(); }
    // Opens the file (once, at start; again after a way out of a damaged file) under
    // `protection` (null: a plain file): throws VorlixError when it exists but cannot be read.
    // The store stays open for the run; a file that could not be read is never overwritten.
    AccountsStore& open(AccountsStore::Protection protection = nullptr);
    // The store opened by open(); throws VorlixError when there is none.
    AccountsStore& store();
    bool isOpen() const { return m_store != nullptr; }
    // Replaces the list without saving (what was read at start).
    void setLoaded(const AccountList& accounts);

    // Each change is applied, announced by position, then saved. The file is written on a thread
    // of its own, in the order the changes came; saved or saveFailed tells when it is on disk (or
    // why not: the change stays in the list all the same). While locked every change is refused:
    // nothing is applied, saveFailed says so, and the result is 0 (-1, false).
    // The identity the new record was given (it stays with it when another writer's list is
    // taken in before the save).
    quint64 append(const Account& account);
    quint64 insertAt(qsizetype index, const Account& account);
    // Appends several records in order with one save (an import).
    bool appendAll(const AccountList& accounts);
    // Replaces the first record equal to `before` (which keeps its place and identity); that
    // identity, or 0 (and nothing changes) when there is none.
    quint64 replace(const Account& before, const Account& after);
    // Removes the first record equal to `account`; its former position, or -1 (and nothing
    // changes) when there is none.
    qsizetype remove(const Account& account);
    // Moves `record` (the list's record with its identity, else the first equal one) next to
    // `neighbour` in the file: right after it when `after`, else right before it. False (and
    // nothing changes) when either is not in the list or they are the same record.
    bool moveNextTo(const Account& record, const Account& neighbour, bool after);
    // Every record in group `from` is put in group `to` instead (kept once), or taken out of it
    // when `to` is empty; how many records changed (0: none, and nothing is saved).
    qsizetype renameGroup(const QString& from, const QString& to);
    qsizetype removeGroup(const QString& name) { return renameGroup(name, QString()); }
    // Writes the list as it stands.
    bool save();

    // Record ids (the "id" key that syncing follows a record by, across devices): while on, each
    // record that enters the list gets one where it has none or where another record already has
    // the same one. Off, records enter as they are.
    void setGivesIds(bool on) { m_givesIds = on; }
    bool givesIds() const { return m_givesIds; }
    // Gives an id to every record of the list that needs one, with one save; false when none did.
    bool giveIds();
    // Takes in a list merged with other devices' changes: each record keeps the identity of the
    // record of the list with the same id, and the rows are announced as they are inserted,
    // removed, moved and changed (a reset when too many move), then the list is saved. False,
    // and nothing changes, while locked, or when another writer changed the file meanwhile (its
    // list is then taken in instead, and the merge is to be done again).
    bool adoptMerged(const AccountList& merged);
    // Grows with every change of the list, whatever its source: a list taken at one revision is
    // the list as it still is while the revision stays.
    quint64 revision() const { return m_revision; }
    // The next code of the counter-based record with identity `id`, the one way such a code is
    // given: its counter is advanced and the list written, waiting for the disk, and only when
    // that save succeeded is the code returned, so no code is given twice. On a failure nothing
    // is returned, the record keeps its counter, and `error` (when given) says why.
    std::optional<QString> takeCounterCode(quint64 id, QString* error = nullptr);
    // Whether a write is under way or waiting for one.
    bool isSaving() const { return !m_writer.idle(); }
    // Blocks until every change made so far is on disk (or failed), with its signals: what
    // quitting does, and whatever must see the file as this run last wrote it.
    void flush();
    // Blocks until the write under way is on disk; its signals still come from the event loop.
    void waitUntilWritten() { m_writer.waitUntilWritten(); }

    // Watches the file and takes in what another process wrote (the command line).
    void watchFile(bool on);
    // Reads the file again now if another process changed it (what the watcher does when its
    // signal comes); true when the list was read again.
    bool takeInOutsideChange();

    // The password protection. Locked: the file is protected and no key is held, so there is no
    // list, no store and nothing is saved until unlock().
    bool isLocked() const { return m_locked; }
    // Whether the file is written protected (a key is held).
    bool isProtected() const { return m_store && m_store->isProtected(); }
    AccountsStore::Protection protection() const {
        return m_store ? m_store->protection() : nullptr;
    }
    // Drops the list, the store and the key it holds. The file is not touched.
    void lock();
    // Opens the file under `protection` (null: a plain file) and reads its list. Throws
    // VorlixError (accounts_file::NeedsPassword when the file's protection is not that one) and
    // stays locked.
    // `opened`, a store already opened on the file under that protection (on another thread),
    // is taken instead of reading the file again while the file has not changed since.
    void unlock(AccountsStore::Protection protection,
                std::shared_ptr<AccountsStore> opened = nullptr);
    // Writes the whole file again under `protection` (null: the plain file), after taking in
    // what another writer saved. Throws VorlixError and keeps the old protection on a failure.
    void changeProtection(AccountsStore::Protection protection);
    // Why the file could not be taken in at start, in our words (a place and a fault, never what
    // the file holds); empty when it was. While it is set nothing is written over the file, unless
    // the file is mended meanwhile (it is then read again before the next save).
    QString loadError() const { return m_loadError; }
    void setLoadError(const QString& reason);
    // The reason for a read that failed with `error`, without the file's path.
    static QString readFailure(const std::exception& error, const QString& path);
    // What is wrong with the shape of the file the open store read; empty when nothing is.
    QString shapeProblem() const;

    // Why the protected file at `path` cannot be opened by any password (its envelope is cut off
    // or lacks a part); empty when it is not protected or its envelope reads.
    static QString envelopeProblem(const QString& path);

    // The copy of the last good file that every save keeps beside it.
    QString backupPath() const;
    bool hasBackup() const;
    // The ways out of a damaged file. Both keep it as accounts.json.damaged-YYYYMMDD-HHMMSS (`now`
    // names it) and delete nothing; then the file is opened and read again by the caller.
    // Restoring puts a copy of the last good file in its place; a new list is an empty one,
    // written under `protection` (null: a plain file).
    // Throw VorlixError, with the damaged file still in place, when that cannot be done.
    void restoreBackup(const QDateTime& now);
    void startNewList(const QDateTime& now, const AccountsStore::Protection& protection = nullptr);

signals:
    // What changed, by position, as a list model announces it: each "about to" comes before the
    // list changes, its pair after. A reset replaces the whole list (read at start, after a
    // lock, an unlock or another writer's change).
    void rowsAboutToBeInserted(qsizetype first, qsizetype last);
    void rowsInserted(qsizetype first, qsizetype last);
    void rowsAboutToBeRemoved(qsizetype first, qsizetype last);
    void rowsRemoved(qsizetype first, qsizetype last);
    void rowChanged(qsizetype row);
    // One record moved from `from` to `to` (its position once moved).
    void rowAboutToBeMoved(qsizetype from, qsizetype to);
    void rowMoved(qsizetype from, qsizetype to);
    void modelAboutToBeReset();
    void modelReset();
    // The list changed, in any of the ways above.
    void accountsChanged();
    // Another writer changed the file: its list was read again (and our change applied on top);
    // or a list merged with other devices' changes was taken in (adoptMerged()).
    void reloadedFromDisk();
    void saved(qsizetype count);
    void saveFailed(const QString& error);
    // Another writer protected, unprotected or re-keyed the file: the list and the key were
    // dropped (locked) rather than writing with a stale key or in the clear.
    // (An empty reason: the file was found protected on opening it, as after putting back a
    // protected last good copy.)
    void passwordNeeded(const QString& reason);
    void loadErrorChanged();

private:
    struct Change {
        enum Kind {
            None,
            Append,
            AppendAll,
            Insert,
            Replace,
            Remove,
            Move,
            Regroup,
            Adopt
        } kind = None;
        qsizetype index = -1;
        Account before;
        Account after;
        AccountList many; // AppendAll: the records added; Adopt: the whole list
        // Move: `before` goes next to `after` (after it when `index` is 1). Regroup: the group
        // `from` becomes `to` (none: removed).
        QString from;
        QString to;
    };
    // The position `record` moves to next to `neighbour` in `list`, or -1 when it does not move.
    static qsizetype moveTarget(qsizetype from, qsizetype neighbour, bool after);
    // The record with group `from` renamed to `to` (removed when empty); nullopt when it is in
    // no such group.
    static std::optional<Account> regrouped(const Account& record, const QString& from,
                                            const QString& to);
    // Applies the change in memory (announced by position), then saves it; refused (saveFailed)
    // while locked. The position the change touched, or -1.
    qsizetype change(Change& c);
    qsizetype applyHere(Change& c);
    // Replaces the whole list, announced as a reset; records without an identity get one.
    void resetTo(AccountList list);
    Account entering(const Account& record) { return record.withId(++m_lastId); }
    // `records`, about to enter the list, with the ids they need (givesIds()).
    AccountList withIds(AccountList records) const;
    // Announces `target` (records with their identities) as row changes of the list.
    void announceAdopted(AccountList target);
    bool commit(const Change& change);
    // Hands the list to the writer, after taking in another writer's change (and applying
    // `changes` on top of it).
    bool startSave(const std::vector<Change>& changes);
    void saveWritten(AccountsWriter::Outcome outcome, qsizetype count);
    // Reads the file again if another writer changed it; true when the list was replaced.
    bool takeOutsideChange();
    // Reads a file that could not be taken in at start again; throws while it still cannot be.
    void retakeDamaged();
    // Keeps the damaged file under its damaged- name and puts `text` in its place, atomically.
    void replaceDamaged(const QByteArray& text, const QDateTime& now);
    static void apply(AccountList& list, const Change& change);
    static AccountList listOf(const AccountsStore& store);
    void rewatch();
    // lock(), then passwordNeeded(reason) and accountsChanged().
    void lockOut(const QString& reason);
    // While locked every change is refused (saveFailed) and nothing is applied.
    bool refusedWhileLocked();
    // A store on the file; a protected file that no password can open throws VorlixError (a
    // damaged file) rather than NeedsPassword.
    std::unique_ptr<AccountsStore> openStore(const AccountsStore::Protection& protection = nullptr);

    QString m_path;
    QFuture<std::shared_ptr<AccountsStore>> m_readAhead;
    std::unique_ptr<AccountsStore> m_store;
    AccountList m_accounts;
    quint64 m_lastId = 0;
    QFileSystemWatcher* m_watcher = nullptr;
    bool m_locked = false;
    QString m_loadError;
    AccountsWriter m_writer;
    // Changes applied in memory while a write was under way, written together after it.
    std::vector<Change> m_unsaved;
    bool m_closing = false;
    bool m_givesIds = false;
    quint64 m_revision = 0;
};
