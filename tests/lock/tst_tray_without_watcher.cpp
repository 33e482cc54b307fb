// The tray on a desktop without one: no StatusNotifierWatcher on the session bus, so no icon is
// built and closing the window quits as it always did, whatever the setting says. (tst_tray's
// watcher is on its bus for the whole run, hence a test of its own.)
#include "app_settings.h"
#include "tray_fixture.h"
#include "tray_menu.h"

using namespace lock_fixture;

class TestTrayWithoutWatcher : public QObject {
    Q_OBJECT

    PrivateBus m_bus;

private slots:
    void initTestCase() {
        if (PrivateBus::daemon().isEmpty())
            QSKIP("dbus-daemon is not installed");
        m_bus.start();
        QVERIFY(!m_bus.address().isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    }

    void closingQuitsWhateverTheSetting() {
        AppHarness h(true);
        h.start(true);
        h.app->settings()->setKeepInTray(true);
        QTRY_VERIFY_WITH_TIMEOUT(
            logging::history().contains(QStringLiteral("INFO: Tray: the desktop has none")), 10000);
        QCoreApplication::processEvents();
        QVERIFY(!h.app->tray()->desktopHasTray());
        QVERIFY(!h.item<QObject>("tray_icon_loader")->property("active").toBool());

        QCOMPARE(tray_fixture::closeAndRun(h.app->window(), 30000), 0); // it quit
    }
};

QTEST_MAIN(TestTrayWithoutWatcher)
#include "moc_tray_fixture.cpp"
#include "tst_tray_without_watcher.moc"
