// Capturing every screen for a QR scan: the screens' root window under X11, the desktop's
// screenshot portal (over D-Bus) under Wayland.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace capture {

enum class Method {
    Screens, // QScreen::grabWindow(0) of every screen, put together as they are arranged
    Portal,  // org.freedesktop.portal.Screenshot, not interactive
};

// The portal when a Wayland display is set or Qt does not run on X11 ("xcb"); the screens
// otherwise. Under Wayland an X11 client sees only other X11 clients, hence the first rule.
Method chooseMethod(const QString& platformName, const QString& waylandDisplay);
// The same for this process (QGuiApplication::platformName(), $WAYLAND_DISPLAY).
Method defaultMethod();

// One capture at a time; the result comes as a signal on the UI thread. The capture keeps
// nothing on disk: the portal's file is read and deleted at once.
class ScreenCapture : public QObject {
    Q_OBJECT
public:
    explicit ScreenCapture(QObject* parent = nullptr);
    ~ScreenCapture() override;

    void setMethod(Method method) { m_method = method; }
    Method method() const { return m_method; }
    // Run on the UI thread right before the capture (hide Vorlix's window) and once it is over,
    // whatever the outcome (show the window again). Each is called exactly once a capture.
    void setHooks(std::function<void()> before, std::function<void()> after);
    // X11: time for the window system to repaint what the hidden window covered (default 250).
    void setSettleDelay(int ms) { m_settleDelayMs = ms; }
    // Portal: the bus to ask (default: the session bus) and how long to wait for the answer
    // (default 60 s: a desktop may ask the user for permission the first time).
    void setBusAddress(const QString& address) { m_busAddress = address; }
    void setPortalTimeout(int ms) { m_portalTimeoutMs = ms; }

    bool isRunning() const { return m_running; }

public slots:
    void start();

signals:
    void captured(const QImage& image);
    // "The screen could not be captured: " and the reason.
    void failed(const QString& sentence);

private slots:
    void onPortalResponse(uint response, const QVariantMap& results);

private:
    struct Portal;
    void grabScreens();
    void startPortal();
    void finish(const QImage& image, const QString& reason);
    void readPortalFile(const QString& path);

    Method m_method;
    std::function<void()> m_before, m_after;
    int m_settleDelayMs = 250;
    int m_portalTimeoutMs = 60000;
    QString m_busAddress;
    bool m_running = false;
    quint64 m_serial = 0; // tells a late answer of an abandoned capture from the current one
    std::unique_ptr<Portal> m_portal;
};

} // namespace capture
