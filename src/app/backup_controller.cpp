// Backups follow the saves: the file on disk is what is backed up, a little after the last change
// of a burst, on the shared pool.
#include "backup_controller.h"

#include "accounts_repository.h"
#include "app_settings.h"
#include "core/export_utils.h"
#include "core/logging.h"
#include "core/translations.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QtConcurrent>

namespace {
// Turns the saves of the accounts into delayed backups and also runs the set-up, the exports and
// the reminder. Backup writing, encrypted export and set-up each have a future watcher: the worker
// gets copies of what it needs, and its result is handled back in this object. A save goes through
// onSaved(), onTimer() and start() to the worker, then through takeOutcome() to finished(), which
// records it. Exports and backups both push back the reminder, which checkReminder() works out
// anew after each event that can change it.
bool hasOwnAccount(const AccountList& accounts) {
    const Account sample = accounts_file::sampleAccount();
    return std::any_of(accounts.cbegin(), accounts.cend(),
                       [&](const Account& a) { return a != sample; });
}
} // namespace

BackupController::BackupController(AccountsRepository* accounts, AppSettings* settings,
                                   const AppServices& services, QObject* parent)
    : QObject(parent), m_accounts(accounts), m_settings(settings), m_services(services) {
    m_config = backups::readConfig(qsettings());
    m_status = backups::readStatus(qsettings());
    connect(m_accounts, &AccountsRepository::saved, this, &BackupController::onSaved);
    connect(&m_writing, &QFutureWatcher<backups::Outcome>::finished, this,
            &BackupController::takeOutcome);
    // The export is noted before the signal, so a handler of exportFinished already finds the
    // reminder updated.
    connect(&m_exporting, &QFutureWatcher<backups::Outcome>::finished, this, [this] {
        const backups::Outcome outcome = m_exporting.result();
        if (outcome.ok())
            noteExport();
        emit exportFinished(outcome.ok() ? outcome.file : outcome.failure, outcome.ok());
    });
    connect(&m_settingUp, &QFutureWatcher<QString>::finished, this, [this] {
        const QString failure = m_settingUp.result();
        // Busy ends before start() below, so the first backup after a set-up runs as an ordinary
        // one and its outcome does not replace the "backup.on" message.
        setBusy(false);
        if (!failure.isEmpty()) {
            setStatus(failure, false);
            return;
        }
        // The new folder and count take effect only now, once the key is stored; after a failure
        // the former configuration stays in force.
        m_config = m_settingUpConfig;
        backups::writeConfig(qsettings(), m_config);
        emit configChanged();
        checkReminder();
        setStatus(translations::lookup(QStringLiteral("backup.on")), true);
        start();
    });
}

BackupController::~BackupController() {
    // Waiting can still record an outcome in the settings and ask the accounts for their state, so
    // both objects must outlive this one.
    waitForIdle();
}

QSettings& BackupController::qsettings() const {
    return m_settings->qsettings();
}

QDateTime BackupController::now() const {
    // The clock gives seconds with a fraction, so 1.5 becomes 1500 ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(m_services.now() * 1000.0));
}

QString BackupController::lastBackup() const {
    return m_status.lastTime.isValid() ? QLocale().toString(m_status.lastTime, QLocale::ShortFormat)
                                       : QString();
}

void BackupController::onSaved() {
    checkReminder();
    if (!isOn())
        return;
    const qint64 t = m_services.scheduler->elapsedMs();
    // The start is set by the first save of a burst only, while the last change moves with each
    // save. A start of -1 means that no change is waiting.
    if (m_burstStart < 0)
        m_burstStart = t;
    m_lastChange = t;
    // One timer is enough for a burst: later saves only move m_lastChange, and onTimer() works out
    // whether to wait on.
    if (!m_timerSet) {
        m_timerSet = true;
        m_services.scheduler->singleShot(kQuietMs, this, [this] { onTimer(); });
    }
}

void BackupController::onTimer() {
    m_timerSet = false;
    // Another call of start() has already taken this burst, for instance through flush() or
    // back_up_now().
    if (m_burstStart < 0)
        return;
    const qint64 t = m_services.scheduler->elapsedMs();
    const qint64 quiet = m_lastChange + kQuietMs - t;
    const qint64 longest = m_burstStart + kLongestMs - t;
    // The nearer of two deadlines counts, so steady saving cannot put the backup off for ever. If
    // kQuietMs were 5000 and kLongestMs 60000, saves at 0 and 3000 would make the timer at 5000
    // wait 3000 more; with saves going on, the backup would start at 60000.
    const qint64 wait = std::min(quiet, longest);
    if (wait > 0) {
        m_timerSet = true;
        m_services.scheduler->singleShot(int(wait), this, [this] { onTimer(); });
        return;
    }
    start();
}

void BackupController::start() {
    // The burst counts as handled even if nothing is written below; the next save begins a new
    // one.
    m_burstStart = m_lastChange = -1;
    if (!isOn() || m_accounts->isLocked())
        return;
    if (m_writing.isRunning()) {
        // The running write may have read the file before the latest change, so finished() starts
        // another one after it.
        m_again = true;
        return;
    }
    // The last write may be over while its signal is still queued. Its outcome has to be taken
    // before setFuture() replaces the future that holds it.
    takeOutcome();
    const QDateTime when = now();
    // The job carries copies of the path, protection and configuration, so the worker reads no
    // member of this object.
    const backups::Job job{m_accounts->path(), m_accounts->protection(), m_config, when};
    m_writingSince = when;
    m_writing.setFuture(QtConcurrent::run([job] { return backups::write(job); }));
}

void BackupController::finished(const backups::Outcome& outcome, const QDateTime& when) {
    backups::record(qsettings(), outcome, when);
    // Read back after record(), so that the members match what the settings now hold.
    m_status = backups::readStatus(qsettings());
    if (outcome.ok())
        qCInfo(lcStore).noquote() << QStringLiteral("Backed up to %1").arg(outcome.file);
    else
        qCWarning(lcStore).noquote() << QStringLiteral("Backup failed: %1").arg(outcome.failure);
    emit statusChanged();
    emit backupFinished(outcome.file, outcome.failure);
    // Busy with no set-up running means that the user asked for this backup and waits for an
    // answer. A backup that ends during a set-up must not lower the flag, which then belongs to
    // the set-up.
    if (m_busy && !m_settingUp.isRunning()) {
        setBusy(false);
        setStatus(outcome.ok()
                      ? translations::lookup(QStringLiteral("backup.done")).arg(outcome.file)
                      : translations::lookup(QStringLiteral("backup.failed")).arg(outcome.failure),
                  outcome.ok());
    }
    if (m_again) {
        m_again = false;
        start();
    }
}

// Checks the input here and leaves the making of the key to a worker. The first check that fails
// gives the message, and the configuration is not touched. The passwords come by value because
// they are wiped on both ways out.
void BackupController::set_up(const QString& folder, QString password, QString repeat, int keep) {
    const QString path =
        folder.startsWith(QLatin1String("file:")) ? QUrl(folder).toLocalFile() : folder.trimmed();
    QString problem;
    if (m_busy)
        problem = translations::lookup(QStringLiteral("backup.wait"));
    else if (m_accounts->isLocked())
        problem = translations::lookup(QStringLiteral("backup.locked"));
    else if (path.isEmpty())
        problem = translations::lookup(QStringLiteral("backup.no_folder"));
    else if (!QFileInfo(path).isDir())
        problem = translations::lookup(QStringLiteral("backup.folder_missing")).arg(path);
    else if (password.isEmpty())
        problem = translations::lookup(QStringLiteral("backup.no_password"));
    else if (password != repeat)
        problem = translations::lookup(QStringLiteral("backup.passwords_differ"));
    else if (keep < 1 || keep > backups::kMaxKeep)
        problem = translations::lookup(QStringLiteral("backup.keep_range")).arg(backups::kMaxKeep);
    if (!problem.isEmpty()) {
        vault::wipe(password);
        vault::wipe(repeat);
        setStatus(problem, false);
        return;
    }
    // The conversion has to come before the wipes; from here on only these bytes carry the
    // password, and they move into the worker.
    QByteArray utf8 = password.toUtf8();
    vault::wipe(password);
    vault::wipe(repeat);
    setBusy(true);
    setStatus(QString(), true);
    // Held apart from m_config until the worker reports success.
    m_settingUpConfig = {QFileInfo(path).absoluteFilePath(), keep};
    const QString accountsPath = m_accounts->path();
    const AccountsStore::Protection protection = m_accounts->protection();
    m_settingUp.setFuture(
        QtConcurrent::run([utf8 = std::move(utf8), accountsPath, protection, ops = m_opsLimit,
                           mem = m_memLimit]() mutable -> QString {
            // Errors come back as text, and an empty string means success. Both branches wipe the
            // worker's password bytes.
            try {
                const vault::Key key = backups::newKey(utf8, ops, mem);
                vault::wipe(utf8);
                backups::storeKey(accountsPath, key, backups::accountsKeyOf(protection));
                return QString();
            } catch (const std::exception& e) {
                vault::wipe(utf8);
                return errorText(e);
            }
        }));
}

void BackupController::turn_off() {
    // Copied first, because the closing message names the folder after the configuration is
    // emptied.
    const QString folder = m_config.folder;
    m_config = {};
    backups::writeConfig(qsettings(), m_config);
    backups::forgetKey(m_accounts->path(), backups::accountsKeyOf(m_accounts->protection()));
    m_status = backups::readStatus(qsettings());
    emit configChanged();
    emit statusChanged();
    // With backups off the reminder can become due at once.
    checkReminder();
    setStatus(translations::lookup(QStringLiteral("backup.off")).arg(folder), true);
}

void BackupController::back_up_now() {
    if (!isOn() || m_busy)
        return;
    setBusy(true);
    start();
    // start() begins nothing while the accounts are locked; no outcome would then come to end the
    // busy state.
    if (!m_writing.isRunning())
        setBusy(false);
}

void BackupController::prepare_transfer() {
    // Links and left-out names of an earlier call would otherwise mix with the new ones.
    clear_transfer();
    const AccountList& accounts = m_accounts->accounts();
    m_transfer = share_formats::transferLinks(accounts);
    for (const Account& a : accounts)
        if (!share_formats::fitsTransfer(a))
            m_leftOut << (a.issuer().isEmpty()
                              ? a.name()
                              : QStringLiteral("%1 (%2)").arg(a.name(), a.issuer()));
    // Counts as an export as soon as there are links to show; nothing here learns whether they
    // were scanned.
    if (!m_transfer.isEmpty())
        noteExport();
}

// Puts the single link in the list used for transfers, so transferImage(0, side) draws it. Unlike
// a full transfer, it is not noted as an export, since it covers one account.
void BackupController::prepareAccountQr(const Account& account) {
    clear_transfer();
    m_transfer << share_formats::link(account);
    emit accountQrReady(account.issuer().isEmpty()
                            ? account.name()
                            : QStringLiteral("%1 (%2)").arg(account.name(), account.issuer()));
}

void BackupController::clear_transfer() {
    // Clearing the list would only free the memory, so each link is overwritten first.
    for (QString& link : m_transfer)
        vault::wipe(link);
    m_transfer.clear();
    m_leftOut.clear();
}

QImage BackupController::transferImage(int index, int side) const {
    if (index < 0 || index >= m_transfer.size())
        return QImage();
    const share_formats::QrMatrix code = share_formats::qrMatrix(m_transfer.at(index).toUtf8());
    if (code.width == 0)
        return QImage();
    // A QR code needs a light margin of four modules on each side for readers to find it.
    const int quiet = 4;
    const int modules = code.width + 2 * quiet;
    // Whole pixels per module keep the edges sharp, so the image is often a little smaller than
    // asked: 25 modules plus 8 of margin make 33, and a side of 300 gives a scale of 9 and 297
    // pixels. A side below 33 still gets one pixel per module and so a larger image.
    const int scale = std::max(1, side / modules);
    QImage image(modules * scale, modules * scale, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code.width; ++y)
        for (int x = 0; x < code.width; ++x)
            if (code.dark(x, y))
                for (int dy = 0; dy < scale; ++dy)
                    std::fill_n(image.scanLine((y + quiet) * scale + dy) + (x + quiet) * scale,
                                scale, uchar(0));
    return image;
}

bool BackupController::accounts_protected() const {
    return m_accounts->isProtected();
}

// Writes one backup under a key made from the given password, whether or not backups are on. Early
// problems and the worker's result both end in exportFinished.
void BackupController::export_encrypted(QString password, QString repeat) {
    QString problem;
    if (m_exporting.isRunning())
        problem = translations::lookup(QStringLiteral("backup.wait"));
    else if (password.isEmpty())
        problem = translations::lookup(QStringLiteral("backup.no_password"));
    else if (password != repeat)
        problem = translations::lookup(QStringLiteral("backup.passwords_differ"));
    // Converted only when the input has passed, and before the wipes that follow.
    QByteArray utf8 = problem.isEmpty() ? password.toUtf8() : QByteArray();
    vault::wipe(password);
    vault::wipe(repeat);
    QString folder;
    try {
        if (problem.isEmpty())
            folder = export_utils::desktopExportFolder(m_services.platformName);
    } catch (const std::exception& e) {
        problem = errorText(e);
    }
    if (!problem.isEmpty()) {
        vault::wipe(utf8);
        emit exportFinished(problem, false);
        return;
    }
    // The job's configuration is made for this export alone: the export folder and a count of 1,
    // not m_config.
    const backups::Job job{m_accounts->path(), m_accounts->protection(), {folder, 1}, now()};
    m_exporting.setFuture(QtConcurrent::run(
        [job, utf8 = std::move(utf8), ops = m_opsLimit, mem = m_memLimit]() mutable {
            backups::Outcome outcome;
            try {
                const vault::Key key = backups::newKey(utf8, ops, mem);
                outcome = backups::writeUnder(job, key);
            } catch (const std::exception& e) {
                outcome.failure = errorText(e);
            }
            vault::wipe(utf8);
            return outcome;
        }));
}

void BackupController::export_for_apps() {
    exportShared({share_formats::Kind::VaultJson, share_formats::Kind::Links}, false);
}

void BackupController::export_printable() {
    exportShared({share_formats::Kind::Printable}, true);
}

// Works in the calling thread, with one time for all the kinds. The first kind that fails ends the
// loop: later kinds are not written, no export is noted, and files already written are left where
// they are.
void BackupController::exportShared(std::initializer_list<share_formats::Kind> kinds, bool open) {
    QStringList files;
    try {
        const QString folder = export_utils::desktopExportFolder(m_services.platformName);
        const QDateTime when = now();
        for (const share_formats::Kind kind : kinds) {
            const share_formats::Written written =
                share_formats::writeFile(kind, folder, m_accounts->accounts(), when);
            if (!written.failure.isEmpty())
                throw VorlixError(written.failure);
            files << written.file;
            // The list is shown to the user, so a notice may follow a file name in it. The first
            // entry is still a file, which the opening below relies on.
            if (!written.ownerOnly)
                files << translations::lookup(QStringLiteral("export.not_owner_only"));
        }
        if (open && m_services.openUrl)
            m_services.openUrl(QUrl::fromLocalFile(files.first()));
    } catch (const std::exception& e) {
        emit exportFinished(errorText(e), false);
        return;
    }
    noteExport();
    emit exportFinished(files.join(u'\n'), true);
}

void BackupController::remind_later() {
    m_status.remindAfter = now().addDays(kReminderDays);
    backups::writeStatus(qsettings(), m_status);
    checkReminder();
}

void BackupController::noteExport() {
    m_status.lastExport = now();
    backups::writeStatus(qsettings(), m_status);
    checkReminder();
}

// Locked accounts give no reminder. The time of the first own account is stored once; the wait
// then runs from the latest of that, the last backup time and the last export. If kReminderDays
// were 30, a first account on day 0 and an export on day 10 would make it due on day 40, and
// putting it off on day 41 would silence it until day 71.
void BackupController::checkReminder() {
    bool due = false;
    if (!m_accounts->isLocked()) {
        const QDateTime t = now();
        if (!m_status.firstOwnAccount.isValid() && hasOwnAccount(m_accounts->accounts())) {
            m_status.firstOwnAccount = t;
            backups::writeStatus(qsettings(), m_status);
        }
        // The accounts are asked again because the stored time outlives them: with just the sample
        // left there is nothing to remind of.
        if (!isOn() && m_status.firstOwnAccount.isValid() &&
            hasOwnAccount(m_accounts->accounts())) {
            QDateTime since = m_status.firstOwnAccount;
            for (const QDateTime& other : {m_status.lastTime, m_status.lastExport})
                if (other.isValid() && other > since)
                    since = other;
            due = since.addDays(kReminderDays) <= t &&
                  (!m_status.remindAfter.isValid() || m_status.remindAfter <= t);
        }
    }
    if (due != m_reminder) {
        m_reminder = due;
        emit reminderChanged();
    }
}

// Starts a waiting burst at once instead of leaving it to the timer, then blocks until the workers
// are done.
void BackupController::flush() {
    if (m_burstStart >= 0)
        start();
    waitForIdle();
}

void BackupController::waitForIdle() {
    m_settingUp.waitForFinished();
    m_exporting.waitForFinished();
    m_writing.waitForFinished();
    // Its outcome is recorded here: the event loop may not run again.
    takeOutcome();
}

void BackupController::takeOutcome() {
    // The start time doubles as the mark of an outcome not yet recorded. The watcher's signal,
    // start() and waitForIdle() all come here, and whichever is first takes it.
    if (!m_writingSince || !m_writing.isFinished())
        return;
    const QDateTime when = *m_writingSince;
    // Cleared before finished(), which may call start() and so come back here; the same outcome
    // would otherwise be recorded twice.
    m_writingSince.reset();
    finished(m_writing.result(), when);
}

void BackupController::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void BackupController::setStatus(const QString& text, bool ok) {
    // The same text and result again give no signal, so a repeated failure changes nothing for the
    // bindings.
    if (text == m_statusText && ok == m_statusOk)
        return;
    m_statusText = text;
    m_statusOk = ok;
    emit statusTextChanged();
}
