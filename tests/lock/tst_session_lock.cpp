// The desktop session locking: a fake screen saver on a private session bus emits
// ActiveChanged(true), and the unlocked app locks.
#include "accounts_repository.h"
#include "lock_controller.h"
#include "lock_fixture.h"
#include "platform/session_lock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

using namespace lock_fixture;

class TestSessionLock : public QObject {
    Q_OBJECT

    PrivateBus m_bus;
    QString m_address;

private slots:
    void initTestCase() {
        if (PrivateBus::daemon().isEmpty())
            QSKIP("dbus-daemon is not installed");
        m_bus.startAs("DBUS_SESSION_BUS_ADDRESS");
        m_address = m_bus.address();
    }

    void screenSaverActiveLocks() {
        AppHarness h(true);
        writeProtected(h);
        h.start(true); // starts listening for the session
        h.app->lockController()->unlock(QString::fromUtf8(kPassword));
        QTRY_VERIFY(!h.app->lockController()->isLocked());
        // The watch starts after the first frame; a signal sent before it would go unheard on a
        // slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(
            h.app->lockController()->findChild<SessionLockWatcher*>() &&
                h.app->lockController()->findChild<SessionLockWatcher*>()->isListening(),
            10000);

        QDBusConnection saver = QDBusConnection::connectToBus(m_address, "fake-screensaver");
        QVERIFY(saver.isConnected());
        QVERIFY(saver.interface()->registerService("org.freedesktop.ScreenSaver").isValid());
        const auto activeChanged = [&](bool active) {
            QDBusMessage signal = QDBusMessage::createSignal(
                "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged");
            signal << active;
            QVERIFY(saver.send(signal));
        };
        // The screen saver going away again, then a Ping on the same bus that the app
        // answers: by then the first signal has surely been handled, and did not lock.
        activeChanged(false);
        QDBusMessage ping = QDBusMessage::createMethodCall(
            QDBusConnection::sessionBus().baseService(), "/", "org.freedesktop.DBus.Peer", "Ping");
        QVERIFY(saver.call(ping, QDBus::BlockWithGui).type() == QDBusMessage::ReplyMessage);
        QCoreApplication::processEvents();
        QVERIFY(!h.app->lockController()->isLocked());

        activeChanged(true);
        QTRY_VERIFY(h.app->lockController()->isLocked());
        QVERIFY(h.app->accountsRepository()->accounts().isEmpty());
        QDBusConnection::disconnectFromBus("fake-screensaver");
    }
};

QTEST_MAIN(TestSessionLock)
#include "tst_session_lock.moc"
