// The tray on a desktop that has one: a fake StatusNotifierWatcher on a private session bus takes
// the app's item, whose menu is read and clicked over com.canonical.dbusmenu as a desktop's tray
// does: the accounts' entries copy their codes as the window's Copy does, Lock shows only for a
// protected file, and closing the window keeps the program in the tray only when asked to.
#include "app_settings.h"
#include "core/accounts_store.h"
#include "core/totp_logic.h"
#include "lock_controller.h"
#include "tray_fixture.h"
#include "tray_menu.h"

#include <QDateTime>
#include <QGuiApplication>

using namespace lock_fixture;
using namespace tray_fixture;

namespace {
void writePlain(AppHarness& h, const AccountList& list) {
    QDir().mkpath(h.dataDir());
    AccountsStore store(h.accountsFile());
    store.put("accounts", AccountsStore::toJsonArray(list));
}

// Twelve accounts; those at `favourites` marked as favourites.
AccountList twelve(const QList<int>& favourites = {}) {
    AccountList list;
    for (int i = 0; i < 12; ++i) {
        Account a = makeAccount({{"name", QStringLiteral("User %1").arg(i).toStdString()},
                                 {"secret", "JBSWY3DPEHPK3PXP"},
                                 {"issuer", i % 2 ? "Example" : ""}});
        if (favourites.contains(i))
            a.json()["favorite"] = true;
        list << a;
    }
    return list;
}
} // namespace

class TestTray : public QObject {
    Q_OBJECT

    PrivateBus m_bus;
    std::unique_ptr<WatcherOnBus> m_watcher;

    // Starts `h` and waits for its item to reach the watcher; the item's menu object.
    TrayItem startWithTray(AppHarness& h) {
        const qsizetype before = m_watcher->watcher().items().size();
        h.start(true);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(m_watcher->watcher().items().size() > before, 10000); }();
        TrayItem item = registeredItem(m_watcher->watcher());
        [&] {
            QVERIFY(h.app->tray()->isAvailable());
            QVERIFY(!item.menuPath.isEmpty());
        }();
        return item;
    }

private slots:
    void initTestCase() {
        if (PrivateBus::daemon().isEmpty())
            QSKIP("dbus-daemon is not installed");
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("xvfb-run is not installed");
        m_bus.start();
        QVERIFY(!m_bus.address().isEmpty());
        // Before anything in this process opens the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
        m_watcher = std::make_unique<WatcherOnBus>(m_bus.address());
    }
    void cleanupTestCase() { m_watcher.reset(); }

    void menuListsAndCopies_data() {
        QTest::addColumn<QList<int>>("favourites");
        QTest::addColumn<QList<int>>("listed");
        QTest::newRow("no favourite: the first ten")
            << QList<int>{} << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("the favourites, however far down") << QList<int>{3, 11} << QList<int>{3, 11};
    }
    void menuListsAndCopies() {
        QFETCH(QList<int>, favourites);
        QFETCH(QList<int>, listed);
        AppHarness h(true);
        const AccountList accounts = twelve(favourites);
        writePlain(h, accounts);
        const TrayItem item = startWithTray(h);
        if (QTest::currentTestFailed())
            return;

        QStringList expected;
        for (int i : listed)
            expected << (i % 2 ? QStringLiteral("User %1 (Example)").arg(i)
                               : QStringLiteral("User %1").arg(i));
        expected << "Show Vorlix"
                 << "Quit"; // a plain file: nothing to lock
        QTRY_COMPARE(shownLabels(menuEntries(item)), expected);

        // The last entry listed: its code, on the clipboard as a secret, gone after the delay.
        QVERIFY(click(item, expected.at(listed.size() - 1)));
        QTRY_VERIFY(!h.clipboard_->value.isEmpty());
        const Account& picked = accounts.at(listed.constLast());
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QVERIFY2(h.clipboard_->value == totp_logic::generate_for_account(picked, now) ||
                     h.clipboard_->value == totp_logic::generate_for_account(picked, now - 30),
                 qPrintable(h.clipboard_->value));
        QVERIFY(h.clipboard_->secret);
        h.scheduler->advance(30000);
        QCOMPARE(h.clipboard_->value, QString());
    }

    // The list changing under the menu: a new account is listed, and the entries copy the
    // account they name, not the one that was at their place.
    void menuFollowsTheList() {
        AppHarness h(true);
        writePlain(h, {makeAccount({{"name", "Mail"}, {"secret", "JBSWY3DPEHPK3PXP"}}),
                       makeAccount({{"name", "Bank"}, {"secret", "KRSXG5CTMVRXEZLU"}})});
        const TrayItem item = startWithTray(h);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(shownLabels(menuEntries(item)),
                     QStringList({"Mail", "Bank", "Show Vorlix", "Quit"}));
        h.app->accountsRepository()->remove(h.app->accountsRepository()->accounts().constFirst());
        QTRY_COMPARE(shownLabels(menuEntries(item)), QStringList({"Bank", "Show Vorlix", "Quit"}));
        QVERIFY(click(item, "Bank"));
        QTRY_VERIFY(!h.clipboard_->value.isEmpty());
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const Account bank = h.app->accountsRepository()->accounts().constFirst();
        QVERIFY(h.clipboard_->value == totp_logic::generate_for_account(bank, now) ||
                h.clipboard_->value == totp_logic::generate_for_account(bank, now - 30));
    }

    // Names keep their underscores and ampersands on the desktop: a lone "_" marks an access key
    // in a D-Bus menu, "__" is one underscore, and "_&" shows as "&".
    void labelsShowAsWritten() {
        QCOMPARE(tray_menu::menuLabel("my_mail"), QStringLiteral("my__mail"));
        AppHarness h(true);
        writePlain(h, {makeAccount({{"name", "AT&T_work"}, {"secret", "JBSWY3DPEHPK3PXP"}})});
        const TrayItem item = startWithTray(h);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(shownLabels(menuEntries(item)).value(0), QStringLiteral("AT_&T__work"));
    }

    void lockOnlyWhenProtected() {
        AppHarness h(true);
        writeProtected(h);
        const TrayItem item = startWithTray(h);
        if (QTest::currentTestFailed())
            return;
        // Locked at start: no account, Lock offered but not to be pressed.
        QTRY_COMPARE(shownLabels(menuEntries(item)), QStringList({"Show Vorlix", "Lock", "Quit"}));
        const auto lockEntry = [&] {
            for (const MenuEntry& e : menuEntries(item))
                if (e.label() == QLatin1String("Lock"))
                    return e;
            return MenuEntry();
        };
        QVERIFY(!lockEntry().enabled());

        h.app->lockController()->unlock(QString::fromUtf8(kPassword));
        QTRY_VERIFY(!h.app->lockController()->isLocked());
        QTRY_COMPARE(shownLabels(menuEntries(item)),
                     QStringList({"Mail (Example)", "Bank", "Show Vorlix", "Lock", "Quit"}));
        QVERIFY(lockEntry().enabled());
        QVERIFY(click(item, "Lock"));
        QTRY_VERIFY(h.app->lockController()->isLocked());
        QTRY_COMPARE(shownLabels(menuEntries(item)), QStringList({"Show Vorlix", "Lock", "Quit"}));
    }

    void closingTheWindow_data() {
        QTest::addColumn<bool>("keepInTray");
        QTest::newRow("setting off: closing quits") << false;
        QTest::newRow("setting on: the window hides, Show Vorlix brings it back") << true;
    }
    void closingTheWindow() {
        QFETCH(bool, keepInTray);
        AppHarness h(true);
        writePlain(h, twelve());
        const TrayItem item = startWithTray(h);
        if (QTest::currentTestFailed())
            return;
        h.app->settings()->setKeepInTray(keepInTray);
        // Quitting comes at once; a program kept running is given half a second to quit anyway.
        QCOMPARE(closeAndRun(h.app->window(), keepInTray ? 500 : 30000), keepInTray ? 1 : 0);
        QVERIFY(!h.app->window()->isVisible());
        if (!keepInTray)
            return;
        // Still there, with its menu, for as long as the program runs.
        QVERIFY(click(item, "Show Vorlix"));
        QTRY_VERIFY(h.app->window()->isVisible());
    }
};

VORLIX_TRAY_TEST_MAIN(TestTray)
#include "moc_tray_fixture.cpp"
#include "tst_tray.moc"
