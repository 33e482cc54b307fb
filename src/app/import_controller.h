// The import screen: reads backups, exports and transfer codes into a preview of what they would
// add, and appends the ticked records to the account list with one save.
#pragma once

#include "core/account.h"
#include "import/account_import.h"
#include "import_preview_model.h"
#include "screen_manager.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QStringList>

class AccountsRepository;

class ImportController : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    Q_PROPERTY(ImportPreviewModel* entries READ entries CONSTANT)
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(QString source READ source NOTIFY sourceChanged)
    Q_PROPERTY(bool has_preview READ hasPreview NOTIFY has_previewChanged)
    // An encrypted backup waits for its backup password (its file name), empty when none does.
    Q_PROPERTY(QString backup_waiting READ backupWaiting NOTIFY backupChanged)
    // Its key is being derived.
    Q_PROPERTY(bool backup_busy READ backupBusy NOTIFY backupChanged)
    // "Wrong password" after a password that did not open it; empty otherwise.
    Q_PROPERTY(QString backup_error READ backupError NOTIFY backupChanged)
public:
    static inline const QString SCREEN_NAME = QStringLiteral("import_preview");

    explicit ImportController(AccountsRepository* repository, QObject* parent = nullptr);

    ImportPreviewModel* entries() { return &m_model; }
    // "12 entries: 8 new, 2 already present, 1 same secret, 1 refused".
    QString summary() const;
    // Where the entries come from: "backup.txt (Vorlix TXT backup), transfer code".
    QString source() const { return m_sources.join(QStringLiteral(", ")); }
    bool hasPreview() const { return !m_entries.isEmpty(); }
    QString backupWaiting() const {
        return m_backupPath.isEmpty() ? QString() : QFileInfo(m_backupPath).fileName();
    }
    bool backupBusy() const { return m_backupOpening.isRunning(); }
    QString backupError() const { return m_backupError; }
    // Blocks until the backup being opened is read (tests).
    void waitForBackup() { m_backupOpening.waitForFinished(); }

    // Escape (27) on the preview cancels it.
    bool on_keyboard(int key);
    void on_leave() override;

public slots:
    // Reads a file (a path or a file:// URL) into the preview, which opens if it is not open:
    // inputs that arrive while it is open join it. An input that cannot be read is reported
    // and leaves the preview as it was.
    void importFile(const QString& path);
    void importFiles(const QStringList& paths);
    // Transfer codes (otpauth-migration://), or otpauth:// links, read into the preview.
    void importTransferLinks(const QStringList& links);

    // Appends the ticked records in input order with one save, returns to the main screen with
    // the first of them selected, and reports the counts.
    Q_INVOKABLE void import_selected();
    // Leaves the preview; nothing is written.
    Q_INVOKABLE void cancel();
    // Opens the waiting encrypted backup with its password (the typed text is overwritten when
    // the call returns), off the UI thread; its entries join the preview.
    Q_INVOKABLE void open_backup(QString password);
    // Gives up the waiting backup; the files after it are read.
    Q_INVOKABLE void cancel_backup();
    // The file chooser cannot open here: the user learns the other ways in.
    Q_INVOKABLE void file_chooser_unavailable();

signals:
    void summaryChanged();
    void sourceChanged();
    void has_previewChanged();
    // The main screen is to select this record (the first one an import added).
    void selectionRequested(const Account& account);
    // "N added, M already present, K refused" after an import.
    void reportRequested(const QString& title, const QString& message);
    // An input that could not be read.
    void errorPopupRequested(const QString& title, const QString& message);
    // The preview closed (imported, cancelled or left): the next input can come.
    void finished();
    void backupChanged();

private:
    // Reads the files waiting behind an encrypted backup, up to the next one.
    void readQueued();
    void backupRead();
    // What the preview's properties showed before a change, to announce only those that moved.
    struct Shown {
        QString summary;
        QString source;
        bool hasPreview = false;
    };
    Shown shown() const { return {summary(), source(), hasPreview()}; }
    void announce(const Shown& before);
    void addEntries(const account_import::Entries& entries, const QString& source);
    // Plans the merge again against the list as it is now, keeping the user's ticks where an
    // entry's status stayed the same.
    void replan();
    // The merge plan alone, announced by the caller.
    void makePlan();
    void close();
    void reportFileError(const QString& path, const QString& reason);

    AccountsRepository* m_repo;
    ImportPreviewModel m_model;
    account_import::Entries m_entries;
    AccountList m_plannedAgainst; // the list the shown statuses were planned against
    QStringList m_sources;
    // The encrypted backup waiting for its password, and the files given after it.
    QString m_backupPath;
    QStringList m_queued;
    QString m_backupError;
    struct BackupRead {
        account_import::Input input;
        QString error;
        bool wrongPassword = false;
    };
    QFutureWatcher<BackupRead> m_backupOpening;
};
