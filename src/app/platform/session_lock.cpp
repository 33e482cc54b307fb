// Session lock signals: matched by interface and member from any sender, so every screen saver
// that speaks the freedesktop interface (on whichever object path it uses) is heard.
#include "session_lock.h"

#include "bus_presence.h"
#include "core/logging.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <unistd.h>

using bus_presence::sessionBusExpected;
using bus_presence::systemBusExpected;

// start() subscribes to up to two sources, the screen saver on the session bus and, on Linux,
// logind on the system bus, and both slots feed the one signal sessionLocked. Either source is
// enough: a missing bus or a failed lookup just leaves the other. Where both report the same lock,
// sessionLocked is emitted twice, so receivers must bear repeats.
SessionLockWatcher::SessionLockWatcher(QObject* parent) : QObject(parent) {}

bool SessionLockWatcher::start() {
    // Once a subscription has succeeded, later calls change nothing; after a start that found
    // none, m_started is still false and the next call tries again.
    if (m_started)
        return true;
    bool listening = false;
    if (sessionBusExpected()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected())
            listening |=
                bus.connect(QString(), QString(), QStringLiteral("org.freedesktop.ScreenSaver"),
                            QStringLiteral("ActiveChanged"), this, SLOT(onScreenSaverActive(bool)));
    }
#ifdef Q_OS_LINUX
    if (systemBusExpected()) {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (bus.isConnected()) {
            // Only this session's Lock: another user's session locking is not ours.
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"),
                QStringLiteral("GetSessionByPID"));
            // D-Bus matches arguments by exact type and this method takes an unsigned 32-bit
            // number, hence the cast from pid_t.
            call << quint32(::getpid());
            // The reply is waited for, up to 2 seconds, because its object path is what the
            // subscription below is made on.
            const QDBusReply<QDBusObjectPath> session = bus.call(call, QDBus::Block, 2000);
            if (session.isValid())
                listening |=
                    bus.connect(QStringLiteral("org.freedesktop.login1"), session.value().path(),
                                QStringLiteral("org.freedesktop.login1.Session"),
                                QStringLiteral("Lock"), this, SLOT(onLogindLock()));
        }
    }
#endif
    m_started = listening;
    qCInfo(lcMain).noquote() << QStringLiteral("Session lock signals: %1")
                                    .arg(listening ? QStringLiteral("listening")
                                                   : QStringLiteral("no bus"));
    return listening;
}

void SessionLockWatcher::onScreenSaverActive(bool active) {
    // ActiveChanged(false), the screen saver ending, is ignored: this class reports locking only.
    if (active)
        emit sessionLocked();
}

void SessionLockWatcher::onLogindLock() {
    emit sessionLocked();
}
