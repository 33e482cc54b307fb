// The lock: whether the accounts can be seen, unlocking with the password (the key derived off
// the UI thread), locking on demand, after a time without input and when the desktop session
// locks, and the password operations of the settings.
#pragma once

#include "app_services.h"
#include "core/accounts_store.h"

#include <QFutureWatcher>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AccountsRepository;
class AppSettings;
class SessionLockWatcher;

class LockController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    Q_PROPERTY(bool locked READ isLocked NOTIFY lockedChanged)
    Q_PROPERTY(bool is_protected READ isProtected NOTIFY is_protectedChanged)
    // A key is being derived (unlocking or a password operation).
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    // Why the last unlock failed ("Wrong password", or what is wrong with the file).
    Q_PROPERTY(QString error_text READ errorText NOTIFY error_textChanged)
    // Why the app locked when it was not asked to (another program changed the file).
    Q_PROPERTY(QString notice_text READ noticeText NOTIFY notice_textChanged)
    // The person chose to keep the key in the desktop keyring: the window and the command line
    // then open the protected file without asking.
    Q_PROPERTY(bool remember_in_keyring READ remembersInKeyring NOTIFY remember_in_keyringChanged)
public:
    // Locks at once when the file at the repository's path is protected, so nothing is read in
    // the clear before the password is given.
    LockController(AccountsRepository* repository, AppSettings* settings,
                   const AppServices& services, QObject* parent = nullptr);
    ~LockController() override;

    bool isLocked() const { return m_locked; }
    bool isProtected() const;
    bool isBusy() const { return m_busy; }
    QString errorText() const { return m_error; }
    QString noticeText() const { return m_notice; }
    bool remembersInKeyring() const;

    // Derives the key with the file's own limits off the UI thread, then opens the file with it.
    // The typed text is copied into locked memory and overwritten at once (vault::wipe: every
    // copy that shares it, the field's too, reads zeros from then on); the locked copy is wiped
    // when the derivation is done, before its outcome comes back. A file whose limits are below
    // those for new passwords is written with those (and a new salt) from its next save on.
    Q_INVOKABLE void unlock(QString password);
    // Drops the list, the codes and the key; only where there is a password to unlock with.
    Q_INVOKABLE void lock();

    // Keeps the key of the unlocked protected file in the desktop keyring (and the choice in the
    // settings), or takes it out. A keyring that does not take the key leaves the choice off and
    // says so through passwordOperationFinished.
    Q_INVOKABLE void set_remember_in_keyring(bool on);
    // Opens the protected file with the key kept in the keyring, when the person chose that and
    // the key still opens the file; otherwise the lock screen stays, without a word.
    void openFromKeyring();

    // Password operations (the settings ask for them); each ends with passwordOperationFinished.
    // They copy the passwords into locked memory before they return: the caller overwrites its
    // texts then.
    void setPassword(const QString& password);
    void changePassword(const QString& current, const QString& password);
    void removePassword(const QString& current);
    // The key of a new list (in place of a damaged protected file) for `password`; ends with
    // newListKeyReady.
    void protectNewList(const QString& password);
    // The Argon2id limits for new passwords, and the least a file is written with after an
    // unlock (the defaults unless a test wants them small).
    void setNewKeyLimits(quint64 opslimit, size_t memlimit);

    // Listens for the desktop session locking (D-Bus), where that is possible.
    void watchSession();
    // Counts as user input for the auto-lock (the application's input events do this).
    void noteUserInput();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void lockedChanged(bool locked);
    void is_protectedChanged();
    void busyChanged();
    void error_textChanged();
    void notice_textChanged();
    void remember_in_keyringChanged();
    // A password operation ended; `message` is what the person is told.
    void passwordOperationFinished(bool ok, const QString& message);
    // The key protectNewList() asked for, or (null) why there is none.
    void newListKeyReady(const AccountsStore::Protection& protection, const QString& error);

public:
    // What a key derivation on the worker came to (defined with the worker).
    struct Outcome;

private:
    enum class Job { Unlock, Set, Change, Remove, NewList };
    void run(Job job, std::function<Outcome()> work);
    // Derives the key of a new password (with the limits for new passwords) as `job`.
    void runNewKey(Job job, const QString& password);
    void finished();
    // `withPassword`: the key was derived from a typed password (not taken from the keyring).
    void finishUnlock(Outcome& outcome, bool withPassword = true);
    void finishOperation(Job job, Outcome& outcome);
    void finishNewList(Outcome& outcome);
    void setLocked(bool locked);
    void setBusy(bool busy);
    void setError(const QString& text);
    void setNotice(const QString& text);
    // Puts the key of `protection` into the keyring (the item is removed when it cannot be).
    void keepInKeyring(const AccountsStore::Protection& protection);
    void onPasswordNeeded(const QString& reason);
    void rearmAutoLock();
    void armAutoLock();
    void checkIdle(int generation);
    qint64 autoLockMs() const;

    AccountsRepository* m_repo;
    AppSettings* m_settings;
    AppServices m_services;
    SessionLockWatcher* m_session = nullptr;
    QFutureWatcher<std::shared_ptr<Outcome>> m_watcher;
    Job m_job = Job::Unlock;
    bool m_locked = false;
    bool m_busy = false;
    bool m_wasProtected = false;
    QString m_error;
    QString m_notice;
    quint64 m_opsLimit;
    size_t m_memLimit;
    qint64 m_lastInput = 0;
    int m_generation = 0;
    bool m_checkPending = false;
};
