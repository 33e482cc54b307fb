// Screen capture for QR scans: X11 through QScreen, Wayland through the screenshot portal.
#include "desktop/screen_capture.h"

#include "desktop/desktop_log.h"
#include "desktop/intake_messages.h"
#include "desktop/qr_decoder.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace capture {
namespace {

// Takes one screenshot at a time and reports it through captured or failed. start() runs the
// before hook, then either grabs the screens once a settle delay has passed or asks the desktop
// portal over D-Bus. The portal path has two answers: the call's reply brings a request path, and
// a later Response signal on that path names the image file, which a pool thread reads and
// deletes. Both paths end in finish(), which undoes the waiting state, runs the after hook and
// emits the result. Delayed callbacks compare the serial they were started with, so one left over
// from an earlier capture does nothing.
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Every screen, placed as the desktop arranges them (in device pixels), on one image.
QImage grabAllScreens() {
    QList<QPair<QPoint, QImage>> parts;
    QRect bounds;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QImage image = screen->grabWindow(0).toImage();
        // A screen that yields no picture is skipped, so the others can still be scanned.
        if (image.isNull())
            continue;
        const QPoint at = screen->geometry().topLeft() * screen->devicePixelRatio();
        parts.append({at, image});
        bounds |= QRect(at, image.size());
    }
    if (parts.size() == 1)
        return parts.first().second;
    if (parts.isEmpty())
        return {};
    // The bounds may start at negative coordinates. With 1920×1080 screens at (0,0) and (-1920,0)
    // the image is 3840×1080, and subtracting the bounds' corner draws them at x = 1920 and x = 0.
    QImage all(bounds.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and screens of unequal height leave gaps that no part
    // covers.
    all.fill(Qt::white);
    QPainter painter(&all);
    for (const auto& [at, image] : parts)
        painter.drawImage(at - bounds.topLeft(), image);
    return all;
}

} // namespace

// Either condition is enough for the portal: "xcb" with "wayland-0" gives Portal, and only "xcb"
// with an empty display gives Screens.
Method chooseMethod(const QString& platformName, const QString& waylandDisplay) {
    if (!waylandDisplay.isEmpty() || platformName != QLatin1String("xcb"))
        return Method::Portal;
    return Method::Screens;
}

Method defaultMethod() {
    return chooseMethod(QGuiApplication::platformName(), qEnvironmentVariable("WAYLAND_DISPLAY"));
}

struct ScreenCapture::Portal {
    QString connectionName;
    // QDBusConnection has no default constructor; this is a placeholder until startPortal()
    // assigns a real connection.
    QDBusConnection bus{QString()};
    QString requestPath;
    QTimer timeout;
};

ScreenCapture::ScreenCapture(QObject* parent)
    : QObject(parent), m_method(defaultMethod()), m_portal(std::make_unique<Portal>()) {
    // The timer is a member of Portal and also a child of this object. That is no double delete:
    // m_portal goes before the QObject base deletes its children, and a dying timer leaves its
    // parent's list.
    m_portal->timeout.setParent(this);
    m_portal->timeout.setSingleShot(true);
    connect(&m_portal->timeout, &QTimer::timeout, this, [this] {
        qCWarning(lcDesktop).noquote() << "DESKTOP: The screenshot portal did not answer";
        finish({}, intake::kScreenshotNoAnswer);
    });
}

ScreenCapture::~ScreenCapture() {
    // The name is set only for a private connection opened by startPortal(), so the shared session
    // bus stays open for its other users.
    if (!m_portal->connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_portal->connectionName);
}

void ScreenCapture::setHooks(std::function<void()> before, std::function<void()> after) {
    m_before = std::move(before);
    m_after = std::move(after);
}

void ScreenCapture::start() {
    if (m_running) {
        // Only the new request is refused: no hook runs, and the capture under way keeps its
        // serial and still reports its own result.
        emit failed(intake::kCaptureFailed + intake::kCaptureBusy);
        return;
    }
    // Set before the hook runs, so a start() called from inside it is refused instead of nesting.
    m_running = true;
    ++m_serial;
    if (m_before)
        m_before();
    if (m_method == Method::Screens) {
        // The hidden window's area must be repainted by what lies below before we read it.
        const quint64 serial = m_serial;
        QTimer::singleShot(m_settleDelayMs, this, [this, serial] {
            if (m_running && serial == m_serial)
                grabScreens();
        });
    } else {
        startPortal();
    }
}

void ScreenCapture::grabScreens() {
    if (QGuiApplication::screens().isEmpty()) {
        finish({}, intake::kNoScreen);
        return;
    }
    const QImage image = grabAllScreens();
    // finish() judges success by the image alone; the reason matters only when the image is null.
    finish(image, image.isNull() ? intake::kScreenshotUnreadable : QString());
}

void ScreenCapture::startPortal() {
    Portal& p = *m_portal;
    if (p.connectionName.isEmpty()) {
        if (m_busAddress.isEmpty()) {
            p.bus = QDBusConnection::sessionBus();
            p.connectionName = QString(); // the shared session connection is not ours to close
        } else {
            // The object's address keeps the name unique, since Qt hands back an existing
            // connection when a name is used again.
            p.connectionName = QStringLiteral("vorlix-capture-%1").arg(quintptr(this), 0, 16);
            p.bus = QDBusConnection::connectToBus(m_busAddress, p.connectionName);
        }
    }
    if (!p.bus.isConnected()) {
        qCWarning(lcDesktop).noquote() << "DESKTOP: No session bus for the screenshot portal";
        finish({}, intake::kNoScreenshotService);
        return;
    }
    // The answer comes as a signal on a request object whose path we can tell beforehand; we
    // listen there before asking, so that a quick answer is not missed.
    const QString token = QStringLiteral("vorlix%1").arg(m_serial);
    QString sender = p.bus.baseService();
    // The portal builds the path from the caller's unique bus name without its colon and with dots
    // as underscores: ":1.42" and the token "vorlix3" give ".../request/1_42/vorlix3".
    sender.remove(0, 1).replace(u'.', u'_');
    p.requestPath = kPortalPath + QStringLiteral("/request/") + sender + u'/' + token;
    p.bus.connect(kPortalService, p.requestPath, kRequestInterface, QStringLiteral("Response"),
                  this, SLOT(onPortalResponse(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, kScreenshotInterface, QStringLiteral("Screenshot"));
    call << QString() // no parent window: the portal cannot place a dialog, and asks none
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("interactive"), false},
                        {QStringLiteral("modal"), false}};
    // One timer covers both the call's reply and the Response signal; it runs until finish() stops
    // it.
    p.timeout.start(m_portalTimeoutMs);
    const quint64 serial = m_serial;
    auto* watcher = new QDBusPendingCallWatcher(p.bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        // The Response may overtake this reply and finish the capture; subscribing again then
        // would leave a listener behind.
        if (!m_running || serial != m_serial)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            const QDBusError error = reply.error();
            qCWarning(lcDesktop).noquote()
                << "DESKTOP: The screenshot portal refused the call: " + error.name();
            // These four errors mean that nobody offers the screenshot interface, which the user
            // is told apart from a portal that failed.
            const bool absent = error.type() == QDBusError::ServiceUnknown ||
                                error.type() == QDBusError::UnknownObject ||
                                error.type() == QDBusError::UnknownInterface ||
                                error.type() == QDBusError::UnknownMethod;
            finish({}, absent ? intake::kNoScreenshotService : intake::kScreenshotFailed);
            return;
        }
        // Older portals choose their own request path: listen there instead.
        const QString handle = reply.value().path();
        Portal& p = *m_portal;
        if (handle != p.requestPath) {
            p.bus.disconnect(kPortalService, p.requestPath, kRequestInterface,
                             QStringLiteral("Response"), this,
                             SLOT(onPortalResponse(uint, QVariantMap)));
            p.requestPath = handle;
            p.bus.connect(kPortalService, handle, kRequestInterface, QStringLiteral("Response"),
                          this, SLOT(onPortalResponse(uint, QVariantMap)));
        }
    });
}

void ScreenCapture::onPortalResponse(uint response, const QVariantMap& results) {
    // The signal carries no serial, so finish() also drops the subscription to keep old answers
    // out.
    if (!m_running || m_method != Method::Portal)
        return;
    // In the portal's protocol 0 is success, 1 means the user cancelled, and other values mean it
    // ended some other way.
    if (response == 1) {
        finish({}, intake::kScreenshotCancelled);
        return;
    }
    if (response != 0) {
        finish({}, intake::kScreenshotFailed);
        return;
    }
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    // A missing "uri" entry gives an empty URL, which is not a local file and so ends here too.
    if (!uri.isLocalFile()) {
        finish({}, intake::kScreenshotUnreadable);
        return;
    }
    readPortalFile(uri.toLocalFile());
}

void ScreenCapture::readPortalFile(const QString& path) {
    const quint64 serial = m_serial;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        if (!m_running || serial != m_serial)
            return;
        const QImage image = watcher->result();
        finish(image, image.isNull() ? intake::kScreenshotUnreadable : QString());
    });
    // The task captures only the path, not this object, so it can still read and delete the file
    // if the capture object is destroyed meanwhile.
    watcher->setFuture(QtConcurrent::run([path]() -> QImage {
        QFile file(path);
        QByteArray bytes;
        // If opening fails, the bytes stay empty, decode to a null image and are reported as an
        // unreadable screenshot.
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        file.close();
        // The screenshot shows whatever was on the screen: it does not stay on disk.
        if (!QFile::remove(path) && QFile::exists(path))
            qCWarning(lcDesktop).noquote() << "DESKTOP: Could not delete the screenshot file";
        return qr::loadImageData(bytes).image;
    }));
}

void ScreenCapture::finish(const QImage& image, const QString& reason) {
    if (!m_running)
        return;
    // Cleared before the hook and the signals, so a slot may start the next capture at once and a
    // second finish() returns early.
    m_running = false;
    Portal& p = *m_portal;
    p.timeout.stop();
    if (!p.requestPath.isEmpty()) {
        // The arguments must match those of the connect call, or Qt finds nothing to remove.
        p.bus.disconnect(kPortalService, p.requestPath, kRequestInterface,
                         QStringLiteral("Response"), this,
                         SLOT(onPortalResponse(uint, QVariantMap)));
        p.requestPath.clear();
    }
    // Runs ahead of the signals, so what the before hook changed is restored by the time a slot
    // handles the result.
    if (m_after)
        m_after();
    if (image.isNull()) {
        qCWarning(lcDesktop).noquote() << "DESKTOP: Screen capture failed: " + reason;
        emit failed(intake::kCaptureFailed + reason);
    } else {
        qCInfo(lcDesktop).noquote() << QStringLiteral("DESKTOP: Screen captured (%1×%2)")
                                           .arg(image.width())
                                           .arg(image.height());
        emit captured(image);
    }
}

} // namespace capture
