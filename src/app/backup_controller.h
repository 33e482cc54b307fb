// Automatic backups in the window: set up and turned off from Settings, written off the UI
// thread a little after each burst of changes, a failure shown until a later backup succeeds,
// and a reminder when there are accounts of one's own and nothing was backed up for a month.
#pragma once

#include "app_services.h"
#include "import/share_formats.h"
#include "vault/backups.h"

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class AccountsRepository;
class AppSettings;

class BackupController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    Q_PROPERTY(bool is_on READ isOn NOTIFY configChanged)
    Q_PROPERTY(QString folder READ folder NOTIFY configChanged)
    Q_PROPERTY(int keep READ keep NOTIFY configChanged)
    // "Last backup: TIME" or empty.
    Q_PROPERTY(QString last_backup READ lastBackup NOTIFY statusChanged)
    // Why the last backup failed (the banner stays until one succeeds); empty when it did not.
    Q_PROPERTY(QString failure READ failure NOTIFY statusChanged)
    // The reminder to set backups up is due.
    Q_PROPERTY(bool reminder READ reminder NOTIFY reminderChanged)
    // A key is being derived, or a backup written at the person's request.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    // The outcome of the last action of Settings, or why it was refused.
    Q_PROPERTY(QString status_text READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool status_ok READ statusOk NOTIFY statusTextChanged)
public:
    static constexpr int kQuietMs = 2000;    // after the last change of a burst
    static constexpr int kLongestMs = 30000; // after its first change, however long it goes on
    static constexpr qint64 kReminderDays = 30;

    BackupController(AccountsRepository* accounts, AppSettings* settings,
                     const AppServices& services, QObject* parent = nullptr);
    ~BackupController() override;

    bool isOn() const { return m_config.isOn(); }
    QString folder() const { return m_config.folder; }
    int keep() const { return m_config.keep; }
    QString lastBackup() const;
    QString failure() const { return m_status.lastFailure; }
    bool reminder() const { return m_reminder; }
    bool isBusy() const { return m_busy; }
    QString statusText() const { return m_statusText; }
    bool statusOk() const { return m_statusOk; }

    // Settings → Backups. The password is typed twice; the typed texts are overwritten when the
    // call returns. `folder` is a path or a file: URL.
    Q_INVOKABLE void set_up(const QString& folder, QString password, QString repeat, int keep);
    Q_INVOKABLE void turn_off();
    Q_INVOKABLE void back_up_now();
    // The exports of the export menu, into the desktop's export folder; each ends with
    // exportFinished. The encrypted one derives its key off the UI thread (the typed texts are
    // overwritten when the call returns).
    Q_INVOKABLE void export_encrypted(QString password, QString repeat);
    Q_INVOKABLE void export_for_apps();
    // Written, then opened in the browser to print.
    Q_INVOKABLE void export_printable();
    // "To a phone…": the transfer codes of the accounts that fit their format (a batch each),
    // and the names of those that do not; dropped (and their texts overwritten) by the next call
    // of clear_transfer().
    Q_INVOKABLE void prepare_transfer();
    Q_INVOKABLE void clear_transfer();
    // One account's otpauth link as the only code to show (its row's "Show QR code"); then
    // accountQrReady with what the code is of.
    void prepareAccountQr(const Account& account);
    Q_INVOKABLE int transfer_count() const { return int(m_transfer.size()); }
    // "NAME (ISSUER)" of each account left out.
    Q_INVOKABLE QStringList transfer_left_out() const { return m_leftOut; }
    // The code `index` as an image, `side` pixels wide; a null image when there is none.
    QImage transferImage(int index, int side) const;
    // Whether the accounts file is protected (the plain exports' question says they are not).
    Q_INVOKABLE bool accounts_protected() const;
    // The reminder's "Later": asked again in 30 days.
    Q_INVOKABLE void remind_later();
    // A plain export was written (it counts as a backup for the reminder).
    void noteExport();
    // Whether the reminder is due now; run after the first frame and after each change.
    void checkReminder();
    // Writes a backup that is waiting for its burst to end, now, and waits for it (quitting).
    void flush();
    // Limits of the key derivation (tests make them small).
    void setKdfLimits(quint64 opslimit, size_t memlimit) {
        m_opsLimit = opslimit;
        m_memLimit = memlimit;
    }
    // Blocks until the backup or key derivation under way is done (tests, quitting).
    void waitForIdle();

signals:
    void configChanged();
    void statusChanged();
    void reminderChanged();
    void busyChanged();
    void statusTextChanged();
    // A backup was written (`file`) or failed (`failure`).
    void backupFinished(const QString& file, const QString& failure);
    // The code of prepareAccountQr() is ready to show: "NAME (ISSUER)".
    void accountQrReady(const QString& title);
    // What an export wrote, or why it could not.
    void exportFinished(const QString& message, bool ok);

private:
    void onSaved();
    void onTimer();
    void start();
    // Records the outcome of the backup last started, once, when it is done.
    void takeOutcome();
    void exportShared(std::initializer_list<share_formats::Kind> kinds, bool open);
    void finished(const backups::Outcome& outcome, const QDateTime& when);
    void setBusy(bool busy);
    void setStatus(const QString& text, bool ok);
    QSettings& qsettings() const;
    QDateTime now() const;

    AccountsRepository* m_accounts;
    AppSettings* m_settings;
    AppServices m_services;
    backups::Config m_config;
    backups::Status m_status;
    // The burst under way: when its first and its last change came (scheduler time), -1 when none.
    qint64 m_burstStart = -1;
    qint64 m_lastChange = -1;
    bool m_timerSet = false;
    // A change came while a backup was being written: another follows it.
    bool m_again = false;
    QFutureWatcher<backups::Outcome> m_writing;
    // When the backup under way was started; empty once its outcome is recorded.
    std::optional<QDateTime> m_writingSince;
    QFutureWatcher<QString> m_settingUp;
    // What the set-up under way turns on once its key is kept.
    backups::Config m_settingUpConfig;
    QFutureWatcher<backups::Outcome> m_exporting;
    QStringList m_transfer;
    QStringList m_leftOut;
    bool m_reminder = false;
    bool m_busy = false;
    QString m_statusText;
    bool m_statusOk = true;
    quint64 m_opsLimit = vault::kDefaultOpsLimit;
    size_t m_memLimit = vault::kDefaultMemLimit;
};
