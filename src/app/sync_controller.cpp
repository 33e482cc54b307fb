// Sync passes follow the saves and the shared folder: each runs on the shared pool on the list as
// it was when the pass started, and its merged list is taken in only while the list is still
// that one; otherwise the pass is done again on the list as it is now.
#include "sync_controller.h"

#include "accounts_repository.h"
#include "app_settings.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/translations.h"
#include "vault/backups.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>
#include <QtConcurrent>

namespace {
// After the first save or file of a burst, however long it goes on.
constexpr qint64 kLongestMs = 5000;

QString localPath(const QString& folder) {
    return folder.startsWith(QLatin1String("file:")) ? QUrl(folder).toLocalFile()
                                                     : folder.trimmed();
}

// `local` with the record `id` of `merged` put back where the merged order has it: right after
// the nearest record before it that `local` holds.
AccountList withRestored(AccountList local, const AccountList& merged, const QString& id) {
    const auto at = std::find_if(merged.cbegin(), merged.cend(),
                                 [&id](const Account& r) { return syncing::idOf(r) == id; });
    if (at == merged.cend())
        return local;
    // Stays 0 when none of the earlier records is left, which puts the record first. With merged A
    // B C D, local A D and C to restore, B is not found, A is at 0, so C goes in at 1: A C D.
    qsizetype to = 0;
    for (auto before = at; before != merged.cbegin();) {
        const QString previous = syncing::idOf(*--before);
        const auto found = std::find_if(local.cbegin(), local.cend(), [&](const Account& r) {
            return syncing::idOf(r) == previous;
        });
        if (found != local.cend()) {
            to = found - local.cbegin() + 1;
            break;
        }
    }
    local.insert(to, *at);
    return local;
}
} // namespace

// What a pass hands back from its worker thread. `pass` is set only when neither `failure` nor
// `wrongPassword` is, so those are checked before it is read; `restored` may be true even when the
// pass failed afterwards.
struct SyncController::Outcome {
    std::optional<syncing::Pass> pass;
    QString failure;
    bool wrongPassword = false;
    bool restored = false;
};

// What joining hands back: `key` is set only when there is no failure and the password was right.
struct SyncController::Joined {
    std::shared_ptr<const vault::Key> key;
    QString failure;
    bool wrongPassword = false;
};

// Wires the three background jobs (joining, a pass, storing the state) to handlers on this
// object's thread. No pass is started here, even when the saved configuration has sync on: start()
// or a scheduled pass does that.
SyncController::SyncController(AccountsRepository* accounts, AppSettings* settings,
                               const AppServices& services, QObject* parent)
    : QObject(parent), m_accounts(accounts), m_settings(settings), m_services(services) {
    m_config = syncing::readConfig(qsettings());
    // A merged list is saved like any other, so this is where its state may follow it to disk,
    // unless a further save is still running. The save also counts as a change to sync.
    connect(m_accounts, &AccountsRepository::saved, this, [this] {
        if (m_toStore && !m_accounts->isSaving())
            keepState();
        schedule();
    });
    connect(m_accounts, &AccountsRepository::saveFailed, this, [this] {
        // The merged list is not on disk: its state is not kept either.
        m_toStore.reset();
        // A pass held back by the waiting state is started here: with nothing left to store, the
        // storing job's end will not do it.
        if (std::exchange(m_again, false))
            startPass();
    });
    connect(&m_pass, &QFutureWatcher<std::shared_ptr<Outcome>>::finished, this,
            &SyncController::passDone);
    connect(&m_joining, &QFutureWatcher<std::shared_ptr<Joined>>::finished, this,
            &SyncController::joined);
    // Passes asked for while the state was being written were held back; the first chance to run
    // them is now, whether the writing succeeded or not.
    connect(&m_storing, &QFutureWatcher<QString>::finished, this, [this] {
        if (const QString failure = m_storing.result(); !failure.isEmpty())
            setFailure(failure);
        if (m_again) {
            m_again = false;
            startPass();
        }
    });
}

// Lets the work under way end and its results be stored before the members it uses are gone.
SyncController::~SyncController() {
    waitForIdle();
}

QSettings& SyncController::qsettings() const {
    return m_settings->qsettings();
}

// The service's clock counts in seconds with a fraction: 1.5 becomes 1500 ms.
QDateTime SyncController::now() const {
    return QDateTime::fromMSecsSinceEpoch(qint64(m_services.now() * 1000.0));
}

// ---- what Settings and the banner show ---------------------------------------------------------

QString SyncController::statusLine() const {
    if (!isOn())
        return QString();
    if (m_accounts->isLocked())
        return translations::lookup(QStringLiteral("sync.locked"));
    // Empty until a pass has been taken in, as there is no state to describe before that.
    return m_state ? syncing::statusLine(*m_state, now()) : QString();
}

QStringList SyncController::unreadable() const {
    QStringList lines;
    if (!m_state || !isOn())
        return lines;
    for (const syncing::Unreadable& file : m_state->unreadable) {
        const QString line =
            translations::lookup(QStringLiteral("sync.unreadable")).arg(file.file, file.reason);
        // Dismissal goes by the whole text, so a file that becomes unreadable for another reason
        // is shown again.
        if (!m_dismissed.contains(line))
            lines << line;
    }
    return lines;
}

QVariantList SyncController::recentlyDeleted() const {
    QVariantList list;
    if (!m_state || !isOn() || m_accounts->isLocked())
        return list;
    for (const syncing::Deleted& d : m_state->merged.recentlyDeleted(now().toMSecsSinceEpoch()))
        list << QVariantMap{
            {QStringLiteral("id"), d.id},
            {QStringLiteral("title"),
             d.issuer.isEmpty() ? d.name : QStringLiteral("%1 (%2)").arg(d.name, d.issuer)},
            {QStringLiteral("when"), QLocale().toString(d.when, QLocale::ShortFormat)}};
    return list;
}

// A folder is new while it has no sync header. join() asks for the repeated password only then,
// since for an existing folder a mistyped password is found out by the folder itself. An empty
// path counts as new.
bool SyncController::is_new_folder(const QString& folder) const {
    const QString path = localPath(folder);
    return path.isEmpty() ||
           !QFileInfo::exists(
               QDir(syncing::syncFolder(path)).filePath(QStringLiteral("header.json")));
}

// ---- turning it on and off -----------------------------------------------------------------

void SyncController::join(const QString& folder, QString password, QString repeat) {
    // Joined already, the password is asked again for the same folder.
    const bool again = isOn() && m_needsPassword;
    // When the password is asked again, the folder passed in is ignored in favour of the one
    // already joined.
    const QString path = again ? m_config.folder : localPath(folder);
    QString problem;
    if (isOn() && !again)
        problem = translations::lookup(QStringLiteral("sync.on"));
    else if (m_busy)
        problem = translations::lookup(QStringLiteral("sync.wait"));
    else if (m_accounts->isLocked())
        problem = translations::lookup(QStringLiteral("sync.locked"));
    else if (path.isEmpty())
        problem = translations::lookup(QStringLiteral("sync.no_folder"));
    else if (!QFileInfo(path).isDir())
        problem = translations::lookup(QStringLiteral("sync.folder_missing")).arg(path);
    else if (password.isEmpty())
        problem = translations::lookup(QStringLiteral("sync.no_password"));
    else if (!again && is_new_folder(path) && password != repeat)
        problem = translations::lookup(QStringLiteral("sync.passwords_differ"));
    // Converted only when the attempt goes ahead; the typed texts are wiped either way, before any
    // return.
    QByteArray utf8 = problem.isEmpty() ? password.toUtf8() : QByteArray();
    vault::wipe(password);
    vault::wipe(repeat);
    if (!problem.isEmpty()) {
        setStatus(problem, false);
        return;
    }
    // Busy keeps out a second join, leave() and new passes until joined() has taken the result.
    setBusy(true);
    setStatus(QString(), true);
    // Made absolute because it is saved in the settings and must mean the same folder whatever the
    // working directory is next time.
    m_joiningFolder = QFileInfo(path).absoluteFilePath();
    // Runs on the shared pool with copies of all it needs, so it does not touch the controller
    // from another thread.
    m_joining.setFuture(
        QtConcurrent::run([utf8 = std::move(utf8), folder = m_joiningFolder,
                           accountsPath = m_accounts->path(), protection = m_accounts->protection(),
                           again, ops = m_opsLimit, mem = m_memLimit]() mutable {
            auto out = std::make_shared<Joined>();
            try {
                vault::Key key = syncing::join(folder, utf8, ops, mem);
                vault::wipe(utf8);
                // The key is stored before joined() writes the configuration: if storing fails,
                // sync is not turned on with a key that cannot be loaded.
                syncing::storeKey(accountsPath, key, backups::accountsKeyOf(protection));
                // A state kept from an earlier folder is not this one's.
                if (!again)
                    syncing::forgetState(accountsPath);
                out->key = std::make_shared<const vault::Key>(std::move(key));
            } catch (const vault::WrongPassword&) {
                out->wrongPassword = true;
            } catch (const std::exception& e) {
                out->failure = errorText(e);
            }
            // Reached after an exception too, where the wipe above may have been skipped.
            vault::wipe(utf8);
            return out;
        }));
}

void SyncController::joined() {
    if (!m_busy)
        return; // taken already (waitForIdle)
    setBusy(false);
    const std::shared_ptr<Joined> out = m_joining.result();
    if (out->wrongPassword) {
        setStatus(translations::lookup(QStringLiteral("sync.wrong_password")), false);
        return;
    }
    if (!out->failure.isEmpty()) {
        setStatus(out->failure, false);
        return;
    }
    // Read before the new configuration is set, after which sync would count as on in both cases.
    // Joining again keeps the state in memory; a first join starts without one.
    const bool again = isOn();
    m_config = {m_joiningFolder};
    syncing::writeConfig(qsettings(), m_config);
    m_key = out->key;
    m_needsPassword = false;
    if (!again)
        m_state.reset();
    m_failure.clear();
    m_dismissed.clear();
    emit configChanged();
    emit stateChanged();
    setStatus(translations::lookup(QStringLiteral("sync.on")), true);
    qCInfo(lcStore).noquote() << QStringLiteral("Syncing through %1").arg(m_config.folder);
    start();
}

void SyncController::leave() {
    if (!isOn() || m_busy)
        return;
    // Nothing under way writes this device's state again once it is forgotten.
    m_pass.waitForFinished();
    m_storing.waitForFinished();
    m_config = {};
    syncing::writeConfig(qsettings(), m_config);
    syncing::forgetKey(m_accounts->path(), backups::accountsKeyOf(m_accounts->protection()));
    syncing::forgetState(m_accounts->path());
    // Also drops a state still waiting for its list to be saved, which would otherwise bring the
    // forgotten file back.
    drop();
    m_accounts->setGivesIds(false);
    delete m_watcher;
    m_watcher = nullptr;
    m_failure.clear();
    m_needsPassword = false;
    m_dismissed.clear();
    m_restoring.clear();
    emit configChanged();
    emit stateChanged();
    setStatus(translations::lookup(QStringLiteral("sync.off")), true);
}

// Used after joining and after unlocking. Ids are given before the pass starts, so the list it
// copies already has them.
void SyncController::start() {
    if (!isOn())
        return;
    m_accounts->setGivesIds(true);
    // Every record gets its id once sync is on (those that came in while it was locked too).
    if (!m_accounts->isLocked() && m_accounts->isOpen())
        m_accounts->giveIds();
    watchFolder();
    startPass();
}

void SyncController::drop() {
    m_key.reset();
    m_state.reset();
    m_toStore.reset();
    // A timer already armed cannot be called back; with no due time, onTimer() does nothing.
    m_due = -1;
}

void SyncController::onLockedChanged(bool locked) {
    if (locked) {
        // The key and the state are sealed under the accounts' key: gone with it.
        drop();
        emit stateChanged();
    } else {
        // The key is loaded again by the first pass after unlocking.
        start();
    }
}

// Called again before each pass because a directory can only be watched once it exists, and the
// watcher forgets one that was removed. The check for watched directories avoids adding it twice.
void SyncController::watchFolder() {
    const QString folder = syncing::syncFolder(m_config.folder);
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { schedule(); });
    }
    if (!m_watcher->directories().contains(folder) && QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
}

// ---- passes ----------------------------------------------------------------------------------

void SyncController::sync_now() {
    // The pass asked for by hand takes the place of the scheduled one.
    m_due = -1;
    startPass();
}

// The id waits in m_restoring for a pass to carry it out. A pass that fails, or whose list is not
// taken in, leaves it there for the next; asking twice for the same id changes nothing.
void SyncController::restore(const QString& id) {
    if (!isOn() || id.isEmpty() || m_restoring.contains(id))
        return;
    m_restoring << id;
    sync_now();
}

void SyncController::schedule() {
    if (!isOn() || m_accounts->isLocked())
        return;
    const qint64 t = m_services.scheduler->elapsedMs();
    if (m_due < 0)
        m_burstStart = t;
    // Each event moves the due time on, up to the limit: a burst that began at 10000 ms is due at
    // 15000 at the latest, even while files keep arriving.
    m_due = std::min(t + kQuietMs, m_burstStart + kLongestMs);
    // One timer serves the whole burst. Later events move only m_due, and onTimer() waits for what
    // remains.
    if (!m_timerSet) {
        m_timerSet = true;
        m_services.scheduler->singleShot(kQuietMs, this, [this] { onTimer(); });
    }
}

void SyncController::onTimer() {
    m_timerSet = false;
    if (m_due < 0)
        return;
    const qint64 wait = m_due - m_services.scheduler->elapsedMs();
    // Events since the timer was armed have moved the due time: wait for the rest instead of
    // starting too early.
    if (wait > 0) {
        m_timerSet = true;
        m_services.scheduler->singleShot(int(wait), this, [this] { onTimer(); });
        return;
    }
    m_due = -1;
    startPass();
}

void SyncController::startPass() {
    if (!isOn() || m_busy || m_accounts->isLocked() || !m_accounts->isOpen())
        return;
    // One pass at a time, each from the state the last one kept (the command line's passes keep
    // theirs in the same file): a pass starts once the state of the one before is stored.
    if (m_pass.isRunning() || m_storing.isRunning() || m_toStore) {
        // Remembered rather than queued: however many requests come meanwhile, one pass follows.
        // It is started from passDone(), the end of storing or a failed save, whichever frees the
        // way.
        m_again = true;
        return;
    }
    // Loaded at the first pass after start or unlock and then kept until drop(). A failure here is
    // shown and ends the attempt; a later request tries again.
    if (!m_key) {
        try {
            std::optional<vault::Key> key = syncing::loadKey(
                m_accounts->path(), backups::accountsKeyOf(m_accounts->protection()));
            if (!key) {
                setFailure(translations::lookup(QStringLiteral("sync.no_key")));
                return;
            }
            m_key = std::make_shared<const vault::Key>(std::move(*key));
        } catch (const std::exception& e) {
            setFailure(errorText(e));
            return;
        }
    }
    watchFolder();
    // Taken together with the copy of the list below, so passDone() can tell whether the list is
    // still the one the pass worked on.
    m_passRevision = m_accounts->revision();
    m_passPending = true;
    m_pass.setFuture(
        QtConcurrent::run([folder = m_config.folder, key = m_key, list = m_accounts->accounts(),
                           restoring = m_restoring, accountsPath = m_accounts->path(),
                           protection = m_accounts->protection(), when = now()]() mutable {
            auto out = std::make_shared<Outcome>();
            try {
                // Read from disk and not taken from m_state, because a pass of the command line
                // may have stored a newer one. The first pass on this device finds none and begins
                // a new state.
                std::optional<syncing::LocalState> state =
                    syncing::loadState(accountsPath, backups::accountsKeyOf(protection));
                if (!state)
                    state = syncing::newLocalState();
                const QString lock = syncing::lockPath(accountsPath);
                AccountList local = list;
                // A restore is a change of its own, logged before the pass's.
                syncing::Clock clock(state->own.device, state->clock);
                // Each restore is merged and appended to the log one by one, with the clock moved
                // on in between, so the next change is stamped after it. An id that gives no
                // change is skipped.
                for (const QString& id : std::as_const(restoring)) {
                    const syncing::State change =
                        state->merged.restore(id, clock, when.toMSecsSinceEpoch());
                    if (change.isEmpty())
                        continue;
                    state->merged.join(change);
                    state->clock = clock.last();
                    syncing::append(folder, *key, state->own, change, state->merged, lock);
                    // The list given to the pass gets the record back as well, so that it agrees
                    // with the merged state.
                    local = withRestored(std::move(local), state->merged.view(), id);
                    out->restored = true;
                }
                out->pass = syncing::run(folder, *key, *state, local, lock, when);
            } catch (const syncing::NeedsPasswordAgain&) {
                out->wrongPassword = true;
            } catch (const vault::WrongPassword&) {
                out->wrongPassword = true;
            } catch (const std::exception& e) {
                out->failure = errorText(e);
            }
            return out;
        }));
}

void SyncController::passDone() {
    if (!m_passPending)
        return; // taken already (waitForIdle)
    m_passPending = false;
    const std::shared_ptr<Outcome> out = m_pass.result();
    // Sync was left or the accounts were locked while the pass ran: its result is dropped, since
    // the key and state it belongs to are gone.
    if (!isOn() || m_accounts->isLocked()) {
        emit passFinished();
        return;
    }
    // A pass whose list is not taken in leaves the stored state as it was: the next one starts
    // from there again, and logs what is still to be logged.
    m_needsPassword = out->wrongPassword;
    // Failures come first because `pass` is empty in those cases. m_needsPassword is what lets
    // join() accept a password while sync is already on.
    if (out->wrongPassword) {
        setFailure(translations::lookup(QStringLiteral("sync.password_again")));
    } else if (!out->failure.isEmpty()) {
        setFailure(out->failure);
    } else if (m_accounts->revision() != m_passRevision) {
        // The list changed while the pass ran: its merge is of a list that is gone.
        m_again = true;
    } else {
        syncing::Pass& pass = *out->pass;
        // `restored` counts beside listChanged because restored records were put in the list
        // before the pass compared it, so the pass need not report them. An unchanged list skips
        // adoptMerged() and goes straight to keeping the state.
        if ((pass.listChanged || out->restored) && !m_accounts->adoptMerged(pass.list)) {
            if (m_accounts->revision() != m_passRevision)
                m_again = true; // another writer's list came in first
        } else {
            m_state = std::make_shared<const syncing::LocalState>(std::move(pass.state));
            m_restoring.clear();
            setFailure(QString());
            // Kept once the merged list is on disk, then the conflict copies go.
            m_toStore = m_state;
            m_conflictCopies = pass.conflictCopies;
            // With no save running, the list on disk is current and the state can be written now;
            // otherwise the saved signal does it.
            if (!m_accounts->isSaving())
                keepState();
        }
    }
    emit stateChanged();
    emit passFinished();
    // While the state is being written, the request is left for the end of storing. If the state
    // still waits for a save, startPass() sets m_again once more and the failed save or the
    // storing picks it up.
    if (m_again && !m_storing.isRunning()) {
        m_again = false;
        startPass();
    }
}

void SyncController::keepState() {
    if (!m_toStore)
        return;
    // Emptied at once, so a second call has nothing to write; from here the running job is what
    // holds back the next pass.
    std::shared_ptr<const syncing::LocalState> state = std::exchange(m_toStore, nullptr);
    m_storing.setFuture(
        QtConcurrent::run([state = std::move(state), copies = std::exchange(m_conflictCopies, {}),
                           folder = m_config.folder, accountsPath = m_accounts->path(),
                           protection = m_accounts->protection()]() -> QString {
            try {
                // State first, conflict copies second: if storing throws, the copies stay in the
                // folder.
                syncing::storeState(accountsPath, *state, backups::accountsKeyOf(protection));
                syncing::removeConflictCopies(folder, copies);
            } catch (const std::exception& e) {
                return errorText(e);
            }
            return QString();
        }));
}

// Blocks until joining, passes and storing are done. The handlers are called directly because the
// watchers' signals need the event loop; when those signals arrive later, m_busy and m_passPending
// show that the result was taken.
void SyncController::waitForIdle() {
    m_joining.waitForFinished();
    joined();
    for (;;) {
        m_pass.waitForFinished();
        passDone();
        // Finishes the save of a merged list, so that its state may be stored below.
        m_accounts->flush();
        if (m_toStore)
            keepState();
        m_storing.waitForFinished();
        // Taking a result may have started another pass, for instance because the list had
        // changed; then the round is repeated.
        if (!m_pass.isRunning())
            break;
    }
}

// ---- messages --------------------------------------------------------------------------------

void SyncController::dismiss_unreadable() {
    // unreadable() leaves out lines already dismissed, so none is added twice.
    m_dismissed << unreadable();
    emit stateChanged();
}

void SyncController::dismiss_failure() {
    setFailure(QString());
}

void SyncController::setFailure(const QString& failure) {
    // The same failure in pass after pass is logged and announced once; a success in between
    // clears it, and the next one is reported anew.
    if (failure == m_failure)
        return;
    if (!failure.isEmpty())
        qCWarning(lcStore).noquote() << QStringLiteral("Sync failed: %1").arg(failure);
    m_failure = failure;
    emit stateChanged();
}

void SyncController::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void SyncController::setStatus(const QString& text, bool ok) {
    if (text == m_statusText && ok == m_statusOk)
        return;
    // Text and outcome share one signal, so both are set before it is emitted.
    m_statusText = text;
    m_statusOk = ok;
    emit statusTextChanged();
}
