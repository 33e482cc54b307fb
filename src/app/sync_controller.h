// Syncing in the window: turned on (or joined) and left from Settings, a pass off the UI thread a
// little after each save and after each file that lands in the shared folder, its merged list
// taken in through the owner of the accounts, the status, the recently deleted accounts, and the
// files that could not be read.
#pragma once

#include "app_services.h"
#include "sync/engine.h"

#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class AccountsRepository;
class AppSettings;

class SyncController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    Q_PROPERTY(bool is_on READ isOn NOTIFY configChanged)
    Q_PROPERTY(QString folder READ folder NOTIFY configChanged)
    // "Waiting for another device", "In step with N other devices · last change from …"; empty
    // while off or locked.
    Q_PROPERTY(QString status_line READ statusLine NOTIFY stateChanged)
    // Why the last pass failed (the banner stays until one succeeds); empty when it did not.
    Q_PROPERTY(QString failure READ failure NOTIFY stateChanged)
    // "FILE could not be read (REASON) and was skipped.", one line per file not dismissed (what
    // the banner shows); empty when there is none.
    Q_PROPERTY(QString unreadableText READ unreadableText NOTIFY stateChanged)
    // The deleted accounts that can be brought back: each {id, title, when}, the latest first.
    Q_PROPERTY(QVariantList recently_deleted READ recentlyDeleted NOTIFY stateChanged)
    // The key no longer opens the shared folder (another device's header won): join() asks for
    // the password again.
    Q_PROPERTY(bool needs_password READ needsPassword NOTIFY stateChanged)
    // A key is being derived.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    // The outcome of the last action of Settings, or why it was refused.
    Q_PROPERTY(QString status_text READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool status_ok READ statusOk NOTIFY statusTextChanged)
public:
    static constexpr int kQuietMs = 1000; // after the last save or the last file landing

    SyncController(AccountsRepository* accounts, AppSettings* settings, const AppServices& services,
                   QObject* parent = nullptr);
    ~SyncController() override;

    bool isOn() const { return m_config.isOn(); }
    QString folder() const { return m_config.folder; }
    QString statusLine() const;
    QString failure() const { return m_failure; }
    // The files not read, one line each (those dismissed left out).
    QStringList unreadable() const;
    QString unreadableText() const { return unreadable().join(QLatin1Char('\n')); }
    QVariantList recentlyDeleted() const;
    bool isBusy() const { return m_busy; }
    bool needsPassword() const { return m_needsPassword; }
    QString statusText() const { return m_statusText; }
    bool statusOk() const { return m_statusOk; }

    // Whether `folder` (a path or a file: URL) holds no shared folder yet: the password is then
    // typed twice, else once (a device joining).
    Q_INVOKABLE bool is_new_folder(const QString& folder) const;
    // Settings → Sync: turns sync on with the folder and the password (typed twice for a new
    // folder; `repeat` is not looked at when the folder holds one already; while needs_password,
    // the folder in use). The typed texts are overwritten when the call returns; the key is
    // derived off the UI thread.
    Q_INVOKABLE void join(const QString& folder, QString password, QString repeat);
    // Stops syncing: the folder and the key are forgotten with this device's sync state; the
    // accounts keep their ids, and the shared folder's files are left as they are.
    Q_INVOKABLE void leave();
    Q_INVOKABLE void sync_now();
    // Brings back the deleted account with that id.
    Q_INVOKABLE void restore(const QString& id);
    // Hides the files that could not be read until another one cannot be.
    Q_INVOKABLE void dismiss_unreadable();
    Q_INVOKABLE void dismiss_failure();

    // Starts: the key and the state are read when the accounts are open (again after each
    // unlock), and a pass follows.
    void start();
    // Locked: the key and the state (sealed under the accounts' key) are dropped; unlocked: read
    // again, and a pass follows.
    void onLockedChanged(bool locked);
    // Limits of the key derivation (tests make them small).
    void setKdfLimits(quint64 opslimit, size_t memlimit) {
        m_opsLimit = opslimit;
        m_memLimit = memlimit;
    }
    // Blocks until the key derivation or the pass under way is done, with its outcome taken
    // (tests, quitting).
    void waitForIdle();

signals:
    void configChanged();
    void stateChanged();
    void busyChanged();
    void statusTextChanged();
    // A pass ended (its list taken in or not needed; or it failed: failure() says why).
    void passFinished();

private:
    struct Outcome;
    struct Joined;
    // A pass after the quiet time.
    void schedule();
    void onTimer();
    void startPass();
    void passDone();
    // Keeps the state of the pass last taken in (its list is on disk), off the UI thread.
    void keepState();
    void joined();
    // Reads the key and the state when not held; false when sync cannot run now.
    bool loadKeyAndState();
    // Drops the key and the state (locked, left).
    void drop();
    void watchFolder();
    void setFailure(const QString& failure);
    void setBusy(bool busy);
    void setStatus(const QString& text, bool ok);
    QSettings& qsettings() const;
    QDateTime now() const;

    AccountsRepository* m_accounts;
    AppSettings* m_settings;
    AppServices m_services;
    syncing::Config m_config;
    std::shared_ptr<const vault::Key> m_key;
    // The state of the pass last taken in (what Settings shows), shared with its store.
    std::shared_ptr<const syncing::LocalState> m_state;
    QFileSystemWatcher* m_watcher = nullptr;
    // The pass waiting for the quiet time: when it is due (scheduler time), -1 when none.
    qint64 m_due = -1;
    qint64 m_burstStart = -1;
    bool m_timerSet = false;
    // Something changed while a pass was under way: another follows it.
    bool m_again = false;
    QFutureWatcher<std::shared_ptr<Outcome>> m_pass;
    // A pass was started whose outcome is not taken yet.
    bool m_passPending = false;
    // The list's revision the pass under way took.
    quint64 m_passRevision = 0;
    // The state to keep once the merged list is on disk, and the copies to remove then.
    std::shared_ptr<const syncing::LocalState> m_toStore;
    QStringList m_conflictCopies;
    QFutureWatcher<QString> m_storing;
    QFutureWatcher<std::shared_ptr<Joined>> m_joining;
    QString m_joiningFolder;
    // Deleted accounts to bring back with the next pass.
    QStringList m_restoring;
    QString m_failure;
    bool m_needsPassword = false;
    QStringList m_dismissed;
    bool m_busy = false;
    QString m_statusText;
    bool m_statusOk = true;
    quint64 m_opsLimit = vault::kDefaultOpsLimit;
    size_t m_memLimit = vault::kDefaultMemLimit;
};
