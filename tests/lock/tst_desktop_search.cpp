// The desktop's search on a bus of the test's own: the Shell's and KRunner's calls answered by the
// running window and by the activated search process, never showing a code or a secret, the
// unlock result while locked, and the window opened on the account where the clipboard needs
// focus (Wayland).
#include "core/accounts_store.h"
#include "core/totp_logic.h"
#include "lock_fixture.h"
#include "main_screen.h"
#include "search/search_provider.h"
#include "search_process.h"
#include "window_search.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QTemporaryDir>

using namespace lock_fixture;
using desktop_search::RemoteMatches;
using desktop_search::ResultMetas;

namespace {
const QString kShell = QStringLiteral("org.gnome.Shell.SearchProvider2");
const QString kRunner = QStringLiteral("org.kde.krunner1");

AccountList threeAccounts() {
    return {makeAccount({{"name", "Mail"}, {"secret", "JBSWY3DPEHPK3PXP"}, {"issuer", "Example"}}),
            makeAccount({{"name", "Bank"}, {"secret", "KRSXG5CTMVRXEZLU"}}),
            makeAccount({{"name", "Café"}, {"secret", "GEZDGNBVGY3TQOJQ"}, {"issuer", "Ünïon"}})};
}

void writePlain(const QString& dataDir, const AccountList& list) {
    QDir().mkpath(dataDir);
    AccountsStore store(QDir(dataDir).filePath("accounts.json"), nullptr);
    store.put("accounts", AccountsStore::toJsonArray(list));
}

// A call as a desktop makes it, answered while this thread's event loop runs (the service lives
// in this process too, so a blocking call would wait on itself).
QDBusMessage call(const QDBusConnection& bus, const QString& interface, const QString& method,
                  const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        desktop_search::busName(), desktop_search::objectPath(), interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = bus.asyncCall(message);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 10000))
        return QDBusMessage::createError(QStringLiteral("test.Timeout"), method);
    return pending.reply();
}

QStringList find(const QDBusConnection& bus, const QStringList& terms) {
    const QDBusMessage reply = call(bus, kShell, "GetInitialResultSet", {terms});
    return reply.arguments().value(0).toStringList();
}

ResultMetas metas(const QDBusConnection& bus, const QStringList& ids) {
    const QDBusMessage reply = call(bus, kShell, "GetResultMetas", {ids});
    return qdbus_cast<ResultMetas>(reply.arguments().value(0));
}

RemoteMatches match(const QDBusConnection& bus, const QString& query) {
    const QDBusMessage reply = call(bus, kRunner, "Match", {query});
    return qdbus_cast<RemoteMatches>(reply.arguments().value(0));
}

QStringList names(const ResultMetas& metas) {
    QStringList out;
    for (const QVariantMap& meta : metas)
        out << meta.value("name").toString();
    return out;
}

// Nothing any result shows holds a secret or a code of the period before, of, or after now.
void checkNothingSecret(const ResultMetas& shown, const RemoteMatches& matched) {
    QStringList texts;
    for (const QVariantMap& meta : shown)
        for (const QVariant& value : meta)
            texts << value.toString();
    for (const desktop_search::RemoteMatch& m : matched) {
        texts << m.id << m.text << m.iconName;
        for (const QVariant& value : m.properties)
            texts << value.toString();
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const Account& account : threeAccounts()) {
        QStringList secrets{account.text("secret")};
        for (const qint64 at : {now - 30, now, now + 30})
            secrets << totp_logic::generate_for_account(account, at);
        for (const QString& text : texts)
            for (const QString& secret : secrets)
                QVERIFY2(!text.contains(secret), qPrintable(text));
    }
}
} // namespace

class TestDesktopSearch : public QObject {
    Q_OBJECT

    PrivateBus m_bus;
    int m_connections = 0;
    QStringList m_opened;

    // A connection of its own to the private bus (the desktop's, the window's, the process's).
    QDBusConnection connect(const QString& role) {
        m_names << role + QString::number(++m_connections);
        return QDBusConnection::connectToBus(m_bus.address(), m_names.last());
    }
    QStringList m_names;

    // The search process on `dir`/data, with the test's clipboard and timers; the windows it
    // starts are written down in m_opened.
    SearchProcess::Options processOptions(const QTemporaryDir& dir,
                                          std::shared_ptr<MemoryClipboard> clipboard,
                                          std::shared_ptr<ManualScheduler> scheduler,
                                          const QString& platform) {
        m_opened.clear();
        SearchProcess::Options options;
        options.dataDir = dir.filePath("data");
        options.services.clipboard = std::move(clipboard);
        options.services.scheduler = std::move(scheduler);
        options.settingsPath = dir.filePath("vorlix.conf");
        options.qpaPlatformName = platform;
        options.startWindow = [this](const QStringList& arguments) {
            m_opened << (QStringLiteral("window ") + arguments.join(' ')).trimmed();
        };
        return options;
    }

private slots:
    void initTestCase() {
        logging::install();
        if (PrivateBus::daemon().isEmpty())
            QSKIP("dbus-daemon is not installed");
        m_bus.start();
        desktop_search::registerTypes();
    }
    // Each case's window or process gives the name back.
    void cleanup() {
        for (const QString& name : std::exchange(m_names, {}))
            QDBusConnection::disconnectFromBus(name);
    }

    // The window answers both desktops from its list, copies the chosen code as its own Copy
    // does (marked secret, taken off after the delay), and shows neither code nor secret.
    void windowAnswers() {
        AppHarness h;
        writePlain(h.dataDir(), threeAccounts());
        h.start(true);
        WindowSearch search(h.app.get(), QStringLiteral("xcb"));
        QVERIFY(search.service()->publish(connect("window"), true));
        const QDBusConnection desktop = connect("desktop");

        QCOMPARE(find(desktop, {}), QStringList());
        QCOMPARE(find(desktop, {"zzz"}), QStringList());
        const QStringList mail = find(desktop, {"MAI"});
        QCOMPARE(mail.size(), 1);
        // The Shell narrows with more words; the issuer counts, and accents and case do not.
        QDBusMessage narrowed =
            call(desktop, kShell, "GetSubsearchResultSet", {mail, QStringList{"mail", "exam"}});
        QCOMPARE(narrowed.arguments().value(0).toStringList(), mail);
        const QStringList cafe = find(desktop, {"union", "CAFE"});
        QCOMPARE(cafe.size(), 1);

        const ResultMetas shown = metas(desktop, mail + cafe);
        QCOMPARE(names(shown), (QStringList{"Mail (Example)", "Café (Ünïon)"}));
        QCOMPARE(shown.value(0).value("description").toString(), "Copy the current code");
        const RemoteMatches matched = match(desktop, "bank");
        QCOMPARE(matched.size(), 1);
        QCOMPARE(matched.first().text, "Bank");
        QCOMPARE(matched.first().properties.value("subtext").toString(), "Copy the current code");
        checkNothingSecret(metas(desktop, find(desktop, {"a"})), match(desktop, "a"));
        const QDBusMessage actions = call(desktop, kRunner, "Actions");
        QCOMPARE(actions.type(), QDBusMessage::ReplyMessage);

        const std::optional<Account> selectedBefore = h.app->mainScreen()->selected_account();
        call(desktop, kShell, "ActivateResult", {mail.first(), QStringList{"mai"}, 0u});
        const QString mailCode =
            totp_logic::generate_for_account(threeAccounts().at(0), h.app->services().nowWhole());
        QTRY_COMPARE(h.clipboard_->value, mailCode);
        QVERIFY(h.clipboard_->secret);
        // The window's selection is not what the desktop copied.
        QCOMPARE(h.app->mainScreen()->selected_account(), selectedBefore);

        call(desktop, kRunner, "Run", {matched.first().id, QString()});
        QTRY_COMPARE(h.clipboard_->value, totp_logic::generate_for_account(
                                              threeAccounts().at(1), h.app->services().nowWhole()));
        h.scheduler->advance(30 * 1000);
        QCOMPARE(h.clipboard_->value, QString());
    }

    // Locked, every search finds the one unlock result, which copies nothing and opens the
    // window; Wayland opens the window on the account instead of copying.
    void windowLockedAndWayland() {
        AppHarness h;
        writeProtected(h, threeAccounts());
        h.start(true);
        QVERIFY(h.app->lockController()->isLocked());
        WindowSearch search(h.app.get(), QStringLiteral("wayland-egl"));
        QVERIFY(search.service()->publish(connect("window"), true));
        const QDBusConnection desktop = connect("desktop");

        QCOMPARE(find(desktop, {"mail"}), QStringList{desktop_search::kUnlockId});
        QCOMPARE(names(metas(desktop, {desktop_search::kUnlockId})), QStringList{"Unlock Vorlix"});
        const RemoteMatches matched = match(desktop, "anything");
        QCOMPARE(matched.size(), 1);
        QCOMPARE(matched.first().text, "Unlock Vorlix");
        call(desktop, kShell, "ActivateResult", {desktop_search::kUnlockId, QStringList{}, 0u});
        QCOMPARE(h.clipboard_->value, QString());

        h.app->lockController()->unlock(QString::fromUtf8(kPassword));
        QTRY_VERIFY(!h.app->lockController()->isLocked());
        const QStringList bank = find(desktop, {"bank"});
        QCOMPARE(bank.size(), 1);
        QCOMPARE(metas(desktop, bank).value(0).value("description").toString(), "Open in Vorlix");
        call(desktop, kShell, "ActivateResult", {bank.first(), QStringList{"bank"}, 0u});
        QTRY_VERIFY(h.app->mainScreen()->selected_account().has_value());
        QCOMPARE(h.app->mainScreen()->selected_account()->name(), "Bank");
        QCOMPARE(h.clipboard_->value, QString());

        // What the activated process hands to a new window on Wayland: the account's position.
        QStringList arguments{window_search::selectionArgument(2), "/tmp/code.png"};
        QCOMPARE(window_search::takeSelection(arguments), std::optional<qsizetype>(2));
        QCOMPARE(arguments, QStringList{"/tmp/code.png"});
    }

    // The activated process reads the file when asked (and again after it changed), copies a code
    // and stays until the code is cleared, then ends; with no copy it ends once idle.
    void activatedProcess() {
        QTemporaryDir dir;
        writePlain(dir.filePath("data"), threeAccounts());
        auto clipboard = std::make_shared<MemoryClipboard>();
        auto scheduler = std::make_shared<ManualScheduler>();
        const SearchProcess::Options options =
            processOptions(dir, clipboard, scheduler, QStringLiteral("xcb"));
        SearchProcess process(options);
        QSignalSpy finished(&process, &SearchProcess::finished);
        QVERIFY(process.service()->publish(connect("process"), false));
        process.start();
        const QDBusConnection desktop = connect("desktop");

        const QStringList mail = find(desktop, {"example"});
        QCOMPARE(names(metas(desktop, mail)), QStringList{"Mail (Example)"});
        checkNothingSecret(metas(desktop, find(desktop, {"a"})), match(desktop, "a"));
        const RemoteMatches cafe = match(desktop, "cafe");
        QCOMPARE(cafe.size(), 1);
        call(desktop, kRunner, "Run", {cafe.first().id, QString()});
        const QString code = totp_logic::generate_for_account(threeAccounts().at(2),
                                                              QDateTime::currentSecsSinceEpoch());
        QCOMPARE(clipboard->value, code);
        QVERIFY(clipboard->secret);

        // Idle, but the code is still on the clipboard: the process stays to clear it.
        scheduler->advance(SearchProcess::kIdleMs);
        QCOMPARE(finished.size(), 0);
        scheduler->advance(30 * 1000 - SearchProcess::kIdleMs);
        QCOMPARE(clipboard->value, QString());
        QCOMPARE(finished.size(), 1);

        // The file changed: the next search reads it, and an older result names nothing.
        writePlain(dir.filePath("data"), {threeAccounts().at(1)});
        QCOMPARE(find(desktop, {"example"}), QStringList());
        call(desktop, kShell, "ActivateResult", {mail.first(), QStringList{}, 0u});
        QCOMPARE(clipboard->value, QString());
        QCOMPARE(find(desktop, {"bank"}).size(), 1);

        // The launch of a search opens the window; no copy, so idle ends the process.
        finished.clear();
        call(desktop, kShell, "LaunchSearch", {QStringList{"bank"}, 0u});
        QCOMPARE(m_opened, QStringList{"window"});
        scheduler->advance(SearchProcess::kIdleMs - 1);
        QCOMPARE(finished.size(), 0);
        scheduler->advance(1);
        QCOMPARE(finished.size(), 1);
    }

    // A protected file is locked for the activated process (it asks for no password); on
    // Wayland an account opens the window on it; a window that starts takes the name over.
    void activatedLockedWaylandAndHandOver() {
        QTemporaryDir dir;
        auto clipboard = std::make_shared<MemoryClipboard>();
        auto scheduler = std::make_shared<ManualScheduler>();
        const SearchProcess::Options options =
            processOptions(dir, clipboard, scheduler, QStringLiteral("wayland"));
        AppHarness protectedFile;
        writeProtected(protectedFile, threeAccounts());
        QDir().mkpath(options.dataDir);
        QVERIFY(QFile::copy(protectedFile.accountsFile(),
                            QDir(options.dataDir).filePath("accounts.json")));

        SearchProcess process(options);
        QSignalSpy finished(&process, &SearchProcess::finished);
        QVERIFY(process.service()->publish(connect("process"), false));
        process.start();
        const QDBusConnection desktop = connect("desktop");
        QCOMPARE(find(desktop, {"mail"}), QStringList{desktop_search::kUnlockId});
        call(desktop, kRunner, "Run", {desktop_search::kUnlockId, QString()});
        QCOMPARE(m_opened, QStringList{"window"});

        QVERIFY(QFile::remove(QDir(options.dataDir).filePath("accounts.json")));
        writePlain(options.dataDir, threeAccounts());
        const QStringList bank = find(desktop, {"bank"});
        QCOMPARE(metas(desktop, bank).value(0).value("description").toString(), "Open in Vorlix");
        call(desktop, kShell, "ActivateResult", {bank.first(), QStringList{}, 0u});
        QCOMPARE(m_opened.last(), "window " + window_search::selectionArgument(1));
        QCOMPARE(clipboard->value, QString());

        // The window takes the name: the process ends, and the window answers.
        AppHarness h;
        writePlain(h.dataDir(), {threeAccounts().at(0)});
        h.start(true);
        WindowSearch window(h.app.get(), QStringLiteral("xcb"));
        QVERIFY(window.service()->publish(connect("window"), true));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(find(desktop, {"bank"}), QStringList());
        QCOMPARE(find(desktop, {"mail"}).size(), 1);
    }
};

QTEST_MAIN(TestDesktopSearch)
#include "tst_desktop_search.moc"
