// The clock check: one asynchronous Properties.Get, so the window never waits for the bus.
#include "clock_sync.h"

#include "bus_presence.h"
#include "core/logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
// Sends a single Properties.Get and returns; the answer is handled later in the lambda on the
// watcher's finished signal, once the event loop runs. Of all outcomes only a boolean false emits
// clockNotSynchronised: an error is logged, a value of another type is dropped, and true is just
// logged.
const QString kService = QStringLiteral("org.freedesktop.timedate1");
const QString kPath = QStringLiteral("/org/freedesktop/timedate1");
const QString kProperty = QStringLiteral("NTPSynchronized");
constexpr int kTimeoutMs = 10000;
} // namespace

ClockSyncCheck::ClockSyncCheck(QObject* parent) : QObject(parent) {}

bool ClockSyncCheck::start() {
    if (!bus_presence::systemBusExpected())
        return false;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kService << kProperty;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // Deferred, because the watcher is still emitting the signal that called this lambda.
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            qCInfo(lcMain).noquote()
                << QStringLiteral("Clock check: no answer (%1)").arg(reply.error().name());
            return;
        }
        const QVariant value = reply.value().variant();
        // Without this test toBool() would convert whatever came, and an empty variant would read
        // as false and report an unsynchronised clock.
        if (value.typeId() != QMetaType::Bool)
            return;
        qCInfo(lcMain).noquote() << QStringLiteral("Clock check: NTPSynchronized %1")
                                        .arg(value.toBool() ? QStringLiteral("true")
                                                            : QStringLiteral("false"));
        if (!value.toBool())
            emit clockNotSynchronised();
    });
    // True means only that the question was sent; a timeout or an error can still follow.
    return true;
}
