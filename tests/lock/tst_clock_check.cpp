// The clock check: a fake timedate1 on a private bus that the app takes for the system bus
// answers NTPSynchronized, and the main screen shows the banner (or not), which Dismiss hides.
#include "core/logging.h"
#include "lock_fixture.h"
#include "main_screen.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

using namespace lock_fixture;

namespace {
// The one property of timedate1 that the app reads.
class FakeTimedate : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")
    Q_PROPERTY(bool NTPSynchronized READ synchronised)
public:
    explicit FakeTimedate(bool synchronised) : m_synchronised(synchronised) {}
    bool synchronised() const { return m_synchronised; }

private:
    bool m_synchronised;
};

// The history is shared by the whole process, so this can match a line logged at any time since it
// was last cleared.
bool logged(const QString& line) {
    return logging::history().contains(line);
}
} // namespace

// One test run over three rows. The private bus lasts for the whole class, while the fake service,
// its connection and the app are made anew for each row.
class TestClockCheck : public QObject {
    Q_OBJECT

    PrivateBus m_bus;
    QString m_address;

private slots:
    void initTestCase() {
        logging::install();
        if (PrivateBus::daemon().isEmpty())
            QSKIP("dbus-daemon is not installed");
        // Must come before anything here opens the system bus: Qt keeps that connection for the
        // life of the process.
        m_bus.startAs("DBUS_SYSTEM_BUS_ADDRESS");
        m_address = m_bus.address();
    }

    void banner_data() {
        QTest::addColumn<QString>("service"); // "synchronised", "not synchronised" or "none"
        QTest::addColumn<QString>("answerLine");
        QTest::newRow("not synchronised") << "not synchronised"
                                          << "INFO: Clock check: NTPSynchronized false";
        QTest::newRow("synchronised") << "synchronised"
                                      << "INFO: Clock check: NTPSynchronized true";
        // With no owner for the name, the bus itself replies with an error, and that must not
        // raise the banner.
        QTest::newRow("no timedate1")
            << "none"
            << "INFO: Clock check: no answer (org.freedesktop.DBus.Error.ServiceUnknown)";
    }
    void banner() {
        QFETCH(QString, service);
        QFETCH(QString, answerLine);
        // Otherwise a line left by an earlier row could end the wait below too soon.
        logging::clearHistory();
        QDBusConnection fakeBus = QDBusConnection::connectToBus(m_address, "fake-timedate");
        QVERIFY(fakeBus.isConnected());
        FakeTimedate fake(service == "synchronised");
        if (service != "none") {
            // The object goes up before the name, so whoever sees the name can already read the
            // property.
            QVERIFY(fakeBus.registerObject("/org/freedesktop/timedate1", &fake,
                                           QDBusConnection::ExportAllProperties));
            QVERIFY(fakeBus.interface()->registerService("org.freedesktop.timedate1").isValid());
        }

        AppHarness h(true);
        h.start(true);
        // The fake answers from this process, so the wait has to keep the event loop running. The
        // log line also marks the moment to look at the screen in the two rows where no banner
        // appears.
        QTRY_VERIFY_WITH_TIMEOUT(logged(answerLine), 10000);
        QCoreApplication::processEvents();
        const bool shown = service == "not synchronised";
        QCOMPARE(h.app->mainScreen()->clockWarning(), shown);
        QQuickItem* message = h.item(QStringLiteral("clock_warning_message"));
        // The item may be missing or merely hidden when there is no warning; the null test comes
        // first, so both count as not shown.
        QCOMPARE(message && message->isVisible(), shown);
        if (shown) {
            QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(message);
            QCOMPARE(alert->role(), QAccessible::AlertMessage);
            QCOMPARE(alert->text(QAccessible::Name),
                     QStringLiteral("Your clock is not set automatically, so codes may be refused. "
                                    "Turn on automatic time in your system settings."));
            QAccessibleInterface* dismiss = QAccessible::queryAccessibleInterface(
                h.item(QStringLiteral("clock_dismiss_button")));
            QCOMPARE(dismiss->text(QAccessible::Name), QStringLiteral("Dismiss"));
            // Pressed through the accessibility interface, so the button's action for assistive
            // tools is tested as well.
            dismiss->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QTRY_VERIFY(!h.app->mainScreen()->clockWarning());
            QCOMPARE(h.item(QStringLiteral("clock_banner"))->height(), 0.0); // no gap left
            // Looked up afresh, as the earlier pointer may not outlive the dismissal.
            QVERIFY(!h.item(QStringLiteral("clock_warning_message")) ||
                    !h.item(QStringLiteral("clock_warning_message"))->isVisible());
            // Dismissed for the rest of the run, whatever the clock says later.
            h.app->mainScreen()->showClockWarning();
            QVERIFY(!h.app->mainScreen()->clockWarning());
        }

        if (service != "none") {
            fakeBus.interface()->unregisterService("org.freedesktop.timedate1");
            fakeBus.unregisterObject("/org/freedesktop/timedate1");
        }
        // Frees the connection name; otherwise connectToBus in the next row would hand back this
        // same connection.
        QDBusConnection::disconnectFromBus("fake-timedate");
    }
};

QTEST_MAIN(TestClockCheck)
#include "tst_clock_check.moc"
