// The search process: reads accounts.json when asked, copies a code and stays until it is cleared.
#include "search_process.h"

#include "core/otp.h"

#include "app_settings.h"
#include "clipboard_cleaner.h"
#include "core/accounts_store.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/translations.h"
#include "vault/core_dumps.h"
#include "window_search.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <cstring>
#include <utility>

namespace {
// Answers desktop search calls over D-Bus from a short-lived process. The service calls back into
// SearchProcess, whose accounts are read again when the file's stamp differs from the last read;
// the identities given out then are what a later activation is matched against. Two things hold
// the process: the idle time since the last call, and a copied code still on the clipboard.
// Timers, clipboard changes and the loss of the bus name all end in checkDone(), which decides
// whether finished() is due. run() must publish the service before it starts the idle count.
const char kOption[] = "--search-provider";

// The one place the search process takes a code from an account.
QString currentCode(const Account& account, qint64 now) {
    return otp::code_at(account, now);
}
} // namespace

SearchProcess::SearchProcess(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_service(this) {
    m_options.services = m_options.services.withDefaults();
    if (m_options.qpaPlatformName.isEmpty())
        m_options.qpaPlatformName = QGuiApplication::platformName();
    // The default starts this same executable detached, so the window outlives the search process.
    if (!m_options.startWindow)
        m_options.startWindow = [](const QStringList& arguments) {
            QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
        };
    m_settings = new AppSettings(m_options.settingsPath, this);
    m_cleaner = new ClipboardCleaner(m_options.services, m_settings, this);
    // The cleaner has emptied the clipboard: the code no longer holds the process, but the idle
    // time still may.
    connect(m_cleaner, &ClipboardCleaner::cleared, this, [this] {
        m_copied.clear();
        checkDone();
    });
    connect(&m_service, &desktop_search::Service::called, this, &SearchProcess::touch);
    // Once the name is lost no further call can come, so checkDone() skips the idle wait; a copied
    // code still holds the process.
    connect(&m_service, &desktop_search::Service::nameLost, this, [this] {
        m_answering = false;
        checkDone();
    });
}

SearchProcess::~SearchProcess() = default;

void SearchProcess::start() {
    touch();
}

void SearchProcess::clipboardChanged() {
    if (m_copied.isEmpty())
        return;
    // A clipboard that cannot be read counts as no longer holding the code: the exception falls
    // through to the clearing below, so the process does not wait for something it cannot see.
    try {
        if (m_options.services.clipboard->text() == m_copied)
            return;
    } catch (const std::exception&) {
    }
    m_copied.clear();
    checkDone();
}

// Every call arms its own timer and none is cancelled. With calls at 0 and 15000 ms, the timer at
// 20000 finds 5000 ms elapsed and does nothing; the one at 35000 finds 20000 and ends the wait.
void SearchProcess::touch() {
    m_finished = false;
    const std::shared_ptr<Scheduler>& scheduler = m_options.services.scheduler;
    m_lastCallMs = scheduler->elapsedMs();
    scheduler->singleShot(kIdleMs, this, [this] { checkDone(); });
}

void SearchProcess::checkDone() {
    if (!m_copied.isEmpty())
        return;
    if (m_answering && m_options.services.scheduler->elapsedMs() - m_lastCallMs < kIdleMs)
        return; // a later call's own count ends it
    // Emitted once per wait: later checks find the flag set, until touch() clears it for a new
    // call.
    if (!std::exchange(m_finished, true))
        emit finished();
}

void SearchProcess::refresh() {
    const QString path =
        QDir(m_options.dataDir).filePath(QString::fromLatin1(accounts_file::kFileName));
    const QFileInfo info(path);
    // Date and size together stand for the content. A missing file does not match, so it is looked
    // for again at each call.
    if (m_read && info.exists() && info.lastModified() == m_readModified &&
        info.size() == m_readSize)
        return;
    // The stamp is taken before the content is read: a save landing in between shows as a
    // different stamp at the next call. It also stands when reading fails, so a broken file is
    // logged once and not again until it changes.
    m_read = true;
    m_readModified = info.lastModified();
    m_readSize = info.exists() ? info.size() : -1;
    m_accounts.clear();
    m_protected = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return; // no file yet: no accounts
    if (accounts_file::isProtected(file.readAll())) {
        // No password is asked for here: the window unlocks.
        m_protected = true;
        return;
    }
    try {
        // The identity counter is not reset between reads: three accounts get 1 to 3, and after a
        // change to the file 4 to 6.
        const AccountsStore store = AccountsStore::open(path);
        if (!store.exists("accounts"))
            return;
        // Each read gives new identities, so a result from before it names nothing.
        for (const Account& account : store.records("accounts").value_or(AccountList()))
            m_accounts.append(account.withId(++m_lastId));
    } catch (const accounts_file::NeedsPassword&) {
        m_protected = true;
    } catch (const std::exception& e) {
        qCWarning(lcMain).noquote()
            << QStringLiteral("SEARCH: The accounts file cannot be read: %1").arg(errorText(e));
    }
}

bool SearchProcess::locked() {
    refresh();
    return m_protected;
}

AccountList SearchProcess::accounts() {
    refresh();
    return m_accounts;
}

// Looks in the list as last read, without a refresh, which would renumber the accounts and make
// the id just chosen unknown. An id from an earlier read finds nothing and is ignored.
void SearchProcess::activate(quint64 id) {
    const auto found = std::find_if(m_accounts.cbegin(), m_accounts.cend(),
                                    [id](const Account& a) { return a.id() == id; });
    if (found == m_accounts.cend())
        return;
    // A counter-based code is advanced and saved by the accounts' one owner, the window: it opens
    // on the account, as where the clipboard needs a focused window.
    if (window_search::clipboardNeedsFocus(m_options.qpaPlatformName) ||
        otp::isCounterBased(*found)) {
        // The window is told the account's place in the file's order, counted from 0, because the
        // ids exist in this process alone.
        m_options.startWindow(
            {window_search::selectionArgument(qsizetype(found - m_accounts.cbegin()))});
        return;
    }
    try {
        const QString code = currentCode(*found, m_options.services.nowWhole());
        m_options.services.clipboard->setSecretText(code);
        // Set after the clipboard took the code: if that throws, this code does not hold the
        // process.
        m_copied = code;
        m_cleaner->secretCopied(code);
    } catch (const std::exception& e) {
        qCWarning(lcMain).noquote()
            << QStringLiteral("SEARCH: No code was copied: %1").arg(errorText(e));
    }
}

void SearchProcess::openWindow() {
    m_options.startWindow({});
}

QString SearchProcess::activationText() {
    return window_search::activationText(m_options.qpaPlatformName);
}

namespace search_process {
// The option must be the sole argument; with anything beside it the program starts as usual.
bool wanted(int argc, char** argv) {
    return argc == 2 && std::strcmp(argv[1], kOption) == 0;
}

int run(int argc, char** argv) {
    vault::disableCoreDumps(); // it reads the accounts and holds a code
    logging::install();
    // Set before the data folder is asked for below, since AppDataLocation is built from the
    // application name.
    QGuiApplication::setApplicationName(QStringLiteral("vorlix"));
    QGuiApplication::setDesktopFileName(QStringLiteral(VORLIX_APP_ID));
    QGuiApplication application(argc, argv);
    translations::setTranslationsDir(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("totp_translations")));
    translations::preload_quietly();

    SearchProcess::Options options;
    options.dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    SearchProcess process(options);
    // Queued, so that a finished() emitted before exec() is running still ends the loop once it
    // does.
    QObject::connect(&process, &SearchProcess::finished, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        QObject::connect(clipboard, &QClipboard::dataChanged, &process,
                         &SearchProcess::clipboardChanged);
    if (!process.service()->publish(QDBusConnection::sessionBus(), false))
        return 1; // a window or another search process answers
    // Arms the first idle timer; without it a process that gets no call would stay for good.
    process.start();
    return application.exec();
}
} // namespace search_process
