// Import screen: inputs read into a merge plan, the plan kept true to the list while it shows,
// and the user's choice appended in one save.
#include "import_controller.h"

#include "accounts_repository.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/translations.h"
#include "fixed_texts.h"
#include "import/account_merge.h"
#include "vault/backups.h"
#include "vault/secure_buffer.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

using namespace account_import;

namespace {
Q_LOGGING_CATEGORY(lcImportScreen, "vorlix.import.screen", QtDebugMsg)

const QString kSourceFile = QStringLiteral("%1 (%2)");
const QString kSourceTransfer = QStringLiteral("transfer code");
const QString kCodeWhere = QStringLiteral("code %1");
// Up to this many entries and rows, a closed preview is freed at once.
constexpr qsizetype kFreeHere = 200;

// A dropped or chosen file arrives as a URL; a command-line argument as a path.
QString localPath(const QString& pathOrUrl) {
    if (pathOrUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(pathOrUrl).toLocalFile();
    return pathOrUrl;
}

// An encrypted backup of ours, which needs its password before it can be read. Its format is
// its first member: the start of the file tells.
bool isEncryptedBackup(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray start = file.read(4096);
    if (!start.contains(backups::kFormat))
        return false;
    file.seek(0);
    return backups::isBackup(file.read(qint64(64) << 20));
}

bool isTotpLink(const QString& link) {
    return link.trimmed().startsWith(QLatin1String("otpauth://"), Qt::CaseInsensitive);
}
} // namespace

ImportController::ImportController(AccountsRepository* repository, QObject* parent)
    : Screen(SCREEN_NAME, parent), m_repo(repository), m_model(this) {
    connect(&m_backupOpening, &QFutureWatcher<BackupRead>::finished, this,
            &ImportController::backupRead);
    // The command line (or another window) may change the list while the preview shows: the
    // statuses follow, so that nothing is added twice.
    connect(m_repo, &AccountsRepository::accountsChanged, this, [this] {
        if (hasPreview())
            replan();
    });
}

QString ImportController::summary() const {
    qsizetype counts[4] = {0, 0, 0, 0};
    for (const Candidate& c : m_model.plan().candidates())
        ++counts[int(c.status)];
    const auto n = [&](Status s) { return counts[int(s)]; };
    const qsizetype total = m_model.plan().size();
    if (total == 1)
        return fixed_text::IMPORT_SUMMARY_ONE.arg(n(Status::New))
            .arg(n(Status::Present))
            .arg(n(Status::SameSecret))
            .arg(n(Status::Refused));
    return fixed_text::IMPORT_SUMMARY.arg(total)
        .arg(n(Status::New))
        .arg(n(Status::Present))
        .arg(n(Status::SameSecret))
        .arg(n(Status::Refused));
}

void ImportController::importFile(const QString& path) {
    const QString local = localPath(path);
    if (!m_backupPath.isEmpty()) {
        m_queued.append(local); // after the backup that waits, in the order given
        return;
    }
    try {
        if (isEncryptedBackup(local)) {
            m_backupPath = local;
            m_backupError.clear();
            emit backupChanged();
            return;
        }
        const Input input = readFile(local);
        qCInfo(lcImportScreen).noquote() << QStringLiteral("IMPORT: %1 entries read as %2 from %3")
                                                .arg(input.entries.size())
                                                .arg(formatName(input.format), local);
        if (input.entries.isEmpty()) {
            reportFileError(local, fixed_text::IMPORT_NOTHING_FOUND);
            return;
        }
        addEntries(input.entries,
                   kSourceFile.arg(QFileInfo(local).fileName(), formatName(input.format)));
    } catch (const std::exception& e) {
        reportFileError(local, errorText(e));
    }
}

void ImportController::open_backup(QString password) {
    if (m_backupPath.isEmpty() || m_backupOpening.isRunning()) {
        vault::wipe(password);
        return;
    }
    QByteArray utf8 = password.toUtf8();
    vault::wipe(password);
    m_backupError.clear();
    const QString path = m_backupPath;
    m_backupOpening.setFuture(QtConcurrent::run([path, utf8 = std::move(utf8)]() mutable {
        BackupRead read;
        try {
            read.input = readFile(path, [&](const QByteArray& bytes) {
                try {
                    return backups::open(bytes, utf8).bytes().toByteArray();
                } catch (const vault::WrongPassword&) {
                    throw ImportError(QStringLiteral("Wrong password"));
                }
            });
        } catch (const ImportError& e) {
            read.wrongPassword = e.message() == QLatin1String("Wrong password");
            read.error = e.message();
        } catch (const std::exception& e) {
            read.error = errorText(e);
        }
        vault::wipe(utf8);
        return read;
    }));
    emit backupChanged();
}

void ImportController::backupRead() {
    const BackupRead read = m_backupOpening.result();
    if (read.wrongPassword) {
        m_backupError = translations::lookup(QStringLiteral("import.wrong_password"));
        emit backupChanged();
        return;
    }
    const QString path = m_backupPath;
    m_backupPath.clear();
    emit backupChanged();
    if (!read.error.isEmpty())
        reportFileError(path, read.error);
    else if (read.input.entries.isEmpty())
        reportFileError(path, fixed_text::IMPORT_NOTHING_FOUND);
    else
        addEntries(read.input.entries,
                   kSourceFile.arg(QFileInfo(path).fileName(), formatName(read.input.format)));
    readQueued();
}

void ImportController::cancel_backup() {
    if (m_backupPath.isEmpty() || m_backupOpening.isRunning())
        return;
    m_backupPath.clear();
    m_backupError.clear();
    emit backupChanged();
    readQueued();
}

void ImportController::readQueued() {
    while (!m_queued.isEmpty() && m_backupPath.isEmpty())
        importFile(m_queued.takeFirst());
}

void ImportController::importFiles(const QStringList& paths) {
    for (const QString& path : paths)
        importFile(path);
}

void ImportController::importTransferLinks(const QStringList& links) {
    Entries entries;
    for (qsizetype i = 0; i < links.size(); ++i) {
        // Several codes (a batch) say which code an entry came from; one code needs no place.
        const QString where = links.size() > 1 ? kCodeWhere.arg(i + 1) : QString();
        if (isTotpLink(links[i]))
            entries.append(readOtpauthLink(links[i].trimmed(), where));
        else
            entries.append(readTransferLink(links[i].trimmed(), where));
    }
    // The links hold secrets: only how many there were is logged.
    qCInfo(lcImportScreen).noquote() << QStringLiteral("IMPORT: %1 entries read from %2 links")
                                            .arg(entries.size())
                                            .arg(links.size());
    if (!entries.isEmpty())
        addEntries(entries, kSourceTransfer);
}

void ImportController::addEntries(const Entries& entries, const QString& source) {
    const Shown before = shown();
    m_entries.append(entries);
    if (!m_sources.contains(source))
        m_sources.append(source);
    makePlan();
    announce(before);
    if (!isCurrent())
        emit navigationRequested(SCREEN_NAME, QStringLiteral("left"));
}

void ImportController::replan() {
    const Shown before = shown();
    makePlan();
    announce(before);
}

void ImportController::makePlan() {
    const MergePlan& before = m_model.plan();
    m_plannedAgainst = m_repo->accounts(); // shared, not copied: any change detaches it
    MergePlan plan = planMerge(m_plannedAgainst, m_entries);
    for (qsizetype i = 0; i < before.size() && i < plan.size(); ++i) {
        const Candidate& old = before.at(i);
        if (old.status == plan.at(i).status)
            plan.setChecked(i, old.checked);
    }
    m_model.setPlan(std::move(plan));
}

void ImportController::announce(const Shown& before) {
    if (summary() != before.summary)
        emit summaryChanged();
    if (source() != before.source)
        emit sourceChanged();
    if (hasPreview() != before.hasPreview)
        emit has_previewChanged();
}

void ImportController::import_selected() {
    if (!hasPreview())
        return;
    // What another program saved meanwhile is taken in first, so that the plan (and what counts
    // as already present) is made against the list the import is added to.
    m_repo->takeInOutsideChange();
    if (!m_plannedAgainst.isSharedWith(m_repo->accounts()))
        replan(); // the list changed without a signal reaching us yet
    const MergeCounts counts = m_model.plan().counts();
    const AccountList chosen = m_model.plan().chosen();
    close();
    // One save for the whole batch; a failed save is the repository's to report, and the records
    // stay in the list until the app closes.
    if (!chosen.isEmpty())
        m_repo->appendAll(chosen);
    qCInfo(lcImportScreen).noquote()
        << QStringLiteral("IMPORT: %1 added, %2 already present, %3 same secret, %4 refused")
               .arg(chosen.size())
               .arg(counts.present)
               .arg(counts.sameSecret)
               .arg(counts.refused);
    emit navigationRequested(QStringLiteral("main"), QStringLiteral("right"));
    if (!chosen.isEmpty())
        emit selectionRequested(chosen.constFirst());
    emit reportRequested(
        fixed_text::IMPORT_REPORT_TITLE,
        fixed_text::IMPORT_REPORT.arg(chosen.size()).arg(counts.present).arg(counts.refused));
    emit finished();
}

void ImportController::cancel() {
    const bool had = hasPreview();
    close();
    if (isCurrent())
        emit navigationRequested(QStringLiteral("main"), QStringLiteral("right"));
    if (had)
        emit finished();
}

void ImportController::file_chooser_unavailable() {
    qCWarning(lcImportScreen).noquote() << "IMPORT: no file chooser available";
    emit errorPopupRequested(fixed_text::IMPORT_ERROR_TITLE, fixed_text::IMPORT_NO_FILE_CHOOSER);
}

bool ImportController::on_keyboard(int key) {
    if (key == 27 && isCurrent()) {
        cancel();
        return true;
    }
    return false;
}

void ImportController::on_leave() {
    // Another screen took over (a link opened the editor): the preview is dropped unwritten.
    if (hasPreview()) {
        close();
        emit finished();
    }
}

void ImportController::close() {
    const Shown before = shown();
    // Ten thousand entries take milliseconds to free: that happens on a worker, not between
    // the click and the next frame.
    struct Dropped {
        Entries entries;
        MergePlan plan;
    };
    auto dropped = std::make_shared<Dropped>();
    std::swap(dropped->entries, m_entries);
    m_sources.clear();
    m_plannedAgainst.clear();
    dropped->plan = m_model.take();
    if (dropped->entries.size() + dropped->plan.size() > kFreeHere)
        // Nothing comes back from it: the future is not watched.
        (void)QtConcurrent::run([doomed = std::move(dropped)]() mutable { doomed.reset(); });
    announce(before);
}

void ImportController::reportFileError(const QString& path, const QString& reason) {
    qCWarning(lcImportScreen).noquote() << QStringLiteral("IMPORT: %1: %2").arg(path, reason);
    emit errorPopupRequested(
        fixed_text::IMPORT_ERROR_TITLE,
        fixed_text::IMPORT_FILE_ERROR.arg(logging::shownText(QFileInfo(path).fileName()), reason));
}
