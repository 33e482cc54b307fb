// Lock controller: key derivation on the thread pool, results taken on the UI thread; idle time
// measured on the scheduler's steady clock.
#include "lock_controller.h"

#include "accounts_repository.h"
#include "app_settings.h"
#include "core/errors.h"
#include "core/logging.h"
#include "fixed_texts.h"
#include "keyring/keyring.h"
#include "platform/session_lock.h"
#include "vault/file_protection.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <climits>
#include <optional>

struct LockController::Outcome {
    enum Kind { Ok, Plain, WrongPassword, Failed } kind = Failed;
    // Unlock: the file's key; set and change: the new one; null for a plain file or removal.
    AccountsStore::Protection protection;
    QString message;
    // Unlock: the file read and decrypted under that key on the worker, so that the UI thread
    // only takes the list; null when it could not be (the UI thread then opens it itself).
    std::shared_ptr<AccountsStore> store;
};

namespace {
using Secret = std::shared_ptr<const vault::SecureBuffer>;

// The typed text in locked memory; the UTF-8 copy made on the way is wiped.
Secret secretOf(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    auto secret =
        std::make_shared<const vault::SecureBuffer>(utf8.constData(), size_t(utf8.size()));
    vault::wipe(utf8);
    return secret;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The password checked against the file as it is on disk now (its own key derivation limits).
// With `fresh` (what a new password gets), a file with lower limits is written with those from
// its next save on.
LockController::Outcome checkAgainstFile(const QString& path, const Secret& password,
                                         const std::optional<vault::KdfParams>& fresh = {}) {
    LockController::Outcome outcome;
    const QByteArray bytes = fileBytes(path);
    if (!accounts_file::isProtected(bytes)) {
        outcome.kind = LockController::Outcome::Plain;
        return outcome;
    }
    try {
        if (fresh)
            outcome.protection = vault::unlockProtection(password->bytes(), bytes, *fresh);
        else
            outcome.protection = std::make_shared<vault::CipherProtection>(
                vault::unlockKey(password->bytes(), bytes));
        outcome.kind = LockController::Outcome::Ok;
    } catch (const vault::WrongPassword&) {
        outcome.kind = LockController::Outcome::WrongPassword;
    } catch (const std::exception& e) {
        outcome.message = ::errorText(e);
    }
    return outcome;
}

// A key for a new password, derived with the limits for new passwords and a new salt.
LockController::Outcome newKey(const Secret& password, quint64 ops, size_t mem) {
    LockController::Outcome outcome;
    try {
        outcome.protection = std::make_shared<vault::CipherProtection>(
            vault::deriveKey(password->bytes(), vault::newKdfParams(ops, mem)));
        outcome.kind = LockController::Outcome::Ok;
    } catch (const std::exception& e) {
        outcome.message = ::errorText(e);
    }
    return outcome;
}

const vault::Key* keyOf(const AccountsStore::Protection& protection) {
    const auto* cipher = dynamic_cast<const vault::CipherProtection*>(protection.get());
    return cipher ? &cipher->key() : nullptr;
}
} // namespace

LockController::LockController(AccountsRepository* repository, AppSettings* settings,
                               const AppServices& services, QObject* parent)
    : QObject(parent), m_repo(repository), m_settings(settings),
      m_services(services.withDefaults()), m_opsLimit(vault::kDefaultOpsLimit),
      m_memLimit(vault::kDefaultMemLimit) {
    connect(&m_watcher, &QFutureWatcher<std::shared_ptr<Outcome>>::finished, this,
            &LockController::finished);
    connect(m_repo, &AccountsRepository::passwordNeeded, this, &LockController::onPasswordNeeded);
    connect(m_settings, &AppSettings::auto_lock_minutesChanged, this,
            &LockController::rearmAutoLock);
    // A protected file that no password can open is a damaged file: the main screen explains it
    // and offers its way out instead of a lock screen that cannot be passed.
    if (m_repo->opensWithPassword()) {
        m_repo->lock();
        m_locked = true;
        m_wasProtected = true;
    }
    m_lastInput = m_services.scheduler->elapsedMs();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

LockController::~LockController() {
    // A derivation still running finishes on its own; its result is dropped with the watcher.
    m_watcher.disconnect(this);
}

bool LockController::isProtected() const {
    return m_locked ? m_wasProtected : m_repo->isProtected();
}

// ---- lock and unlock ------------------------------------------------------------------------

void LockController::lock() {
    if (m_locked || !m_repo->isProtected())
        return;
    m_repo->lock();
    m_wasProtected = true;
    setNotice(QString());
    setError(QString());
    setLocked(true);
    qCInfo(lcMain).noquote() << "OTPApp: accounts locked";
}

void LockController::onPasswordNeeded(const QString& reason) {
    // The repository has dropped the list already. Without a reason the file was found protected
    // on opening it (a protected last good copy put back): nothing was lost, nothing to say.
    m_wasProtected = true;
    setError(QString());
    setNotice(reason.isEmpty() ? QString() : fixed_text::LOCK_CHANGED_ELSEWHERE);
    setLocked(true);
    emit is_protectedChanged();
}

void LockController::unlock(QString password) {
    const Secret secret = secretOf(password);
    vault::wipe(password);
    if (!m_locked || m_busy)
        return;
    setError(QString());
    const QString path = m_repo->path();
    const quint64 ops = m_opsLimit;
    const size_t mem = m_memLimit;
    run(Job::Unlock, [path, secret, ops, mem] {
        Outcome outcome = checkAgainstFile(path, secret, vault::newKdfParams(ops, mem));
        if (outcome.kind == Outcome::Ok || outcome.kind == Outcome::Plain) {
            try {
                outcome.store = std::make_shared<AccountsStore>(path, outcome.protection);
            } catch (const std::exception&) {
                // opened again on the UI thread, which reports what went wrong
            }
        }
        return outcome;
    });
}

// ---- the desktop keyring ------------------------------------------------------------------

bool LockController::remembersInKeyring() const {
    return m_settings->rememberInKeyring();
}

void LockController::openFromKeyring() {
    if (!m_locked || !remembersInKeyring())
        return;
    const QString path = m_repo->path();
    keyring::fetch(path, this, [this, path](std::optional<vault::Key> key) {
        // A password typed meanwhile may have won; a key that no longer opens the file (the
        // password was changed elsewhere) is passed over for the password.
        if (!key || !m_locked || m_busy || path != m_repo->path() ||
            !vault::opensFile(*key, fileBytes(path)))
            return;
        Outcome outcome;
        outcome.kind = Outcome::Ok;
        outcome.protection = std::make_shared<vault::CipherProtection>(std::move(*key));
        finishUnlock(outcome, false);
    });
}

void LockController::set_remember_in_keyring(bool on) {
    if (on == remembersInKeyring())
        return;
    if (!on) {
        m_settings->setRememberInKeyring(false);
        keyring::forget(m_repo->path(), this, [](bool) {});
        emit remember_in_keyringChanged();
        return;
    }
    const AccountsStore::Protection protection = m_repo->protection();
    const vault::Key* key = keyOf(protection);
    if (m_locked || !key) {
        emit remember_in_keyringChanged(); // the switch goes back
        return;
    }
    keyring::store(m_repo->path(), *key, this, [this](bool stored) {
        if (stored)
            m_settings->setRememberInKeyring(true);
        else
            emit passwordOperationFinished(false, fixed_text::KEYRING_UNAVAILABLE);
        emit remember_in_keyringChanged();
    });
}

void LockController::keepInKeyring(const AccountsStore::Protection& protection) {
    const vault::Key* key = keyOf(protection);
    if (!remembersInKeyring() || !key)
        return;
    const QString path = m_repo->path();
    keyring::store(path, *key, this, [this, path](bool stored) {
        if (!stored)
            keyring::forget(path, this, [](bool) {});
    });
}

void LockController::finishUnlock(Outcome& outcome, bool withPassword) {
    switch (outcome.kind) {
    case Outcome::WrongPassword:
        setError(fixed_text::WRONG_PASSWORD);
        return;
    case Outcome::Failed:
        setError(outcome.message);
        return;
    case Outcome::Ok:
    case Outcome::Plain:
        break;
    }
    try {
        m_repo->unlock(outcome.protection, std::move(outcome.store));
    } catch (const std::exception& e) {
        // The file changed between the check and the opening: it is checked again next time.
        setError(::errorText(e));
        return;
    }
    setNotice(QString());
    setLocked(false);
    emit is_protectedChanged();
    qCInfo(lcMain).noquote() << "OTPApp: accounts unlocked";
    // Unlocked with the password: the keyring gets the key again (it may have been locked or
    // missing at the start, or hold the key of an earlier password).
    if (withPassword)
        keepInKeyring(outcome.protection);
}

// ---- password operations --------------------------------------------------------------------

void LockController::setNewKeyLimits(quint64 opslimit, size_t memlimit) {
    m_opsLimit = opslimit;
    m_memLimit = memlimit;
}

void LockController::setPassword(const QString& password) {
    if (m_busy || m_locked || m_repo->isProtected()) {
        emit passwordOperationFinished(false, fixed_text::PASSWORD_NOT_NOW);
        return;
    }
    runNewKey(Job::Set, password);
}

void LockController::protectNewList(const QString& password) {
    if (m_busy || m_locked) {
        emit newListKeyReady(nullptr, fixed_text::PASSWORD_NOT_NOW);
        return;
    }
    runNewKey(Job::NewList, password);
}

void LockController::runNewKey(Job job, const QString& password) {
    const Secret secret = secretOf(password);
    const quint64 ops = m_opsLimit;
    const size_t mem = m_memLimit;
    run(job, [secret, ops, mem] { return newKey(secret, ops, mem); });
}

void LockController::changePassword(const QString& current, const QString& password) {
    if (m_busy || m_locked || !m_repo->isProtected()) {
        emit passwordOperationFinished(false, fixed_text::PASSWORD_NOT_NOW);
        return;
    }
    const QString path = m_repo->path();
    const Secret old = secretOf(current);
    const Secret secret = secretOf(password);
    const quint64 ops = m_opsLimit;
    const size_t mem = m_memLimit;
    run(Job::Change, [path, old, secret, ops, mem] {
        const Outcome outcome = checkAgainstFile(path, old);
        return outcome.kind == Outcome::Ok ? newKey(secret, ops, mem) : outcome;
    });
}

void LockController::removePassword(const QString& current) {
    if (m_busy || m_locked || !m_repo->isProtected()) {
        emit passwordOperationFinished(false, fixed_text::PASSWORD_NOT_NOW);
        return;
    }
    const QString path = m_repo->path();
    const Secret old = secretOf(current);
    run(Job::Remove, [path, old] {
        Outcome outcome = checkAgainstFile(path, old);
        outcome.protection.reset();
        return outcome;
    });
}

void LockController::finishOperation(Job job, Outcome& outcome) {
    if (outcome.kind == Outcome::WrongPassword) {
        emit passwordOperationFinished(false, fixed_text::WRONG_PASSWORD);
        return;
    }
    if (outcome.kind != Outcome::Ok) {
        emit passwordOperationFinished(
            false, outcome.message.isEmpty() ? fixed_text::PASSWORD_NOT_NOW : outcome.message);
        return;
    }
    QString message;
    try {
        // Held until the copies are done: they may be sealed under it.
        const AccountsStore::Protection before = m_repo->protection();
        m_repo->changeProtection(outcome.protection);
        const QStringList failed =
            vault::protectCopies(m_repo->path(), keyOf(before), keyOf(outcome.protection));
        for (const QString& copy : failed)
            qCWarning(lcStore).noquote()
                << QStringLiteral("OTPApp: a copy of the accounts could not be rewritten: %1")
                       .arg(copy);
        switch (job) {
        case Job::Set:
            message = fixed_text::PROTECTION_ON;
            break;
        case Job::Change:
            message = fixed_text::PASSWORD_CHANGED;
            keepInKeyring(outcome.protection); // the old key opens nothing any more
            break;
        default:
            message = fixed_text::PROTECTION_OFF;
            if (remembersInKeyring()) {
                m_settings->setRememberInKeyring(false);
                keyring::forget(m_repo->path(), this, [](bool) {});
                emit remember_in_keyringChanged();
            }
        }
    } catch (const std::exception& e) {
        emit passwordOperationFinished(false, ::errorText(e));
        return;
    }
    m_wasProtected = m_repo->isProtected();
    emit is_protectedChanged();
    rearmAutoLock();
    emit passwordOperationFinished(true, message);
}

void LockController::finishNewList(Outcome& outcome) {
    emit newListKeyReady(outcome.protection, outcome.message);
    // The list started under the key is protected: the settings and the auto-lock follow.
    m_wasProtected = m_repo->isProtected();
    emit is_protectedChanged();
    rearmAutoLock();
}

// ---- the worker -----------------------------------------------------------------------------

void LockController::run(Job job, std::function<Outcome()> work) {
    m_job = job;
    setBusy(true);
    m_watcher.setFuture(
        QtConcurrent::run([work = std::move(work)] { return std::make_shared<Outcome>(work()); }));
}

void LockController::finished() {
    std::shared_ptr<Outcome> outcome = m_watcher.result();
    setBusy(false);
    if (!outcome)
        return;
    if (m_job == Job::Unlock)
        finishUnlock(*outcome);
    else if (m_job == Job::NewList)
        finishNewList(*outcome);
    else
        finishOperation(m_job, *outcome);
}

// ---- auto-lock and session lock -------------------------------------------------------------

void LockController::watchSession() {
    if (!m_session) {
        m_session = new SessionLockWatcher(this);
        connect(m_session, &SessionLockWatcher::sessionLocked, this, [this] {
            qCInfo(lcMain).noquote() << "OTPApp: the desktop session locked";
            lock();
        });
    }
    m_session->start();
}

bool LockController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: // a key a shortcut takes never arrives as a key press
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
        noteUserInput();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void LockController::noteUserInput() {
    m_lastInput = m_services.scheduler->elapsedMs();
    armAutoLock();
}

qint64 LockController::autoLockMs() const {
    return qint64(m_settings->autoLockMinutes()) * 60 * 1000;
}

void LockController::rearmAutoLock() {
    ++m_generation; // the check already waiting is void
    m_checkPending = false;
    armAutoLock();
}

// One check waits at a time, due when the idle time would reach the limit; input only moves
// the time of the last input, so a moving mouse costs no timer.
void LockController::armAutoLock() {
    if (m_checkPending || m_locked || !m_repo->isProtected() || autoLockMs() <= 0)
        return;
    const qint64 idle = m_services.scheduler->elapsedMs() - m_lastInput;
    const qint64 due = std::clamp<qint64>(autoLockMs() - idle, 0, INT_MAX);
    m_checkPending = true;
    const int generation = m_generation;
    m_services.scheduler->singleShot(int(due), this, [this, generation] { checkIdle(generation); });
}

void LockController::checkIdle(int generation) {
    if (generation != m_generation)
        return;
    m_checkPending = false;
    if (m_locked || !m_repo->isProtected() || autoLockMs() <= 0)
        return;
    if (m_services.scheduler->elapsedMs() - m_lastInput >= autoLockMs()) {
        qCInfo(lcMain).noquote() << "OTPApp: locked after the time without input";
        lock();
    } else {
        armAutoLock();
    }
}

// ---- state ----------------------------------------------------------------------------------

void LockController::setLocked(bool locked) {
    if (locked == m_locked)
        return;
    m_locked = locked;
    ++m_generation;
    m_checkPending = false;
    if (!locked) {
        m_lastInput = m_services.scheduler->elapsedMs();
        armAutoLock();
    }
    emit lockedChanged(locked);
}

void LockController::setBusy(bool busy) {
    if (busy != m_busy) {
        m_busy = busy;
        emit busyChanged();
    }
}

void LockController::setError(const QString& text) {
    if (text != m_error) {
        m_error = text;
        emit error_textChanged();
    }
}

void LockController::setNotice(const QString& text) {
    if (text != m_notice) {
        m_notice = text;
        emit notice_textChanged();
    }
}
