// The colour scheme: asynchronous calls only, so the window never waits for the bus.
#include "color_scheme_portal.h"

#include "bus_presence.h"
#include "core/logging.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
// Two paths bring the desktop's value in: the answer to the call made by read(), and
// onSettingChanged() for later changes. Both end in take(), which strips the variant wrapping,
// checks the type and emits preferenceChanged. start() subscribes before it reads, and both the
// answer and the changes arrive through the event loop.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
constexpr int kTimeoutMs = 10000;
} // namespace

ColorSchemePortal::ColorSchemePortal(QObject* parent) : QObject(parent) {}

bool ColorSchemePortal::start() {
    if (!bus_presence::sessionBusExpected())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Listening first, so that no change between the answer and the subscription is missed.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(QStringLiteral("ReadOne"));
    return true;
}

void ColorSchemePortal::read(const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call << kGroup << kKey;
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, kTimeoutMs), this);
    // The method name is captured by value, since the answer comes after read() has returned and
    // decides there whether a second attempt is due.
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this,
        [this, method](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *w;
            if (reply.isError()) {
                // Portals before version 2 have only Read.
                if (method == QLatin1String("ReadOne") &&
                    reply.error().type() == QDBusError::UnknownMethod) {
                    // This second call carries "Read", so the test for "ReadOne" fails if it
                    // errors too: there is at most one retry, and a portal with neither method
                    // ends at the log line below.
                    read(QStringLiteral("Read"));
                    return;
                }
                qCInfo(lcMain).noquote()
                    << QStringLiteral("Colour scheme: no answer (%1)").arg(reply.error().name());
                return;
            }
            take(reply.value().variant());
        });
}

void ColorSchemePortal::onSettingChanged(const QString& group, const QString& key,
                                         const QDBusVariant& value) {
    // The subscription names no group or key, so changes of other settings arrive here as well and
    // are dropped.
    if (group == kGroup && key == kKey)
        take(value.variant());
}

void ColorSchemePortal::take(const QVariant& value) {
    QVariant v = value;
    // Read wraps the value in one more variant.
    while (v.typeId() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    // Tested after unwrapping, because toUInt() gives 0 for a value it cannot convert, which would
    // pass for a real "no preference".
    if (v.typeId() != QMetaType::UInt && v.typeId() != QMetaType::Int)
        return;
    const uint scheme = v.toUInt();
    qCInfo(lcMain).noquote() << QStringLiteral("Colour scheme: the desktop's is %1").arg(scheme);
    // A value of 1 emits true; 0, 2 or another number emits false. Nothing compares it with the
    // previous value, so receivers may get the same preference twice.
    emit preferenceChanged(scheme == 1);
}
