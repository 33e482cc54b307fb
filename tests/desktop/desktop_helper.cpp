// The other process in the desktop tests. One mode per run:
//   instance DATADIR ARGS…   start as `vorlix ARGS…` would: hand over, or become the instance and
//                            print what arrives ("primary", "received N", "arg TEXT")
//   portal MODE IMAGE        a fake screenshot portal on the session bus; MODE ok, early (answers
//                            before its reply), cancel or silent; prints "ready", then each call
//   grab QR.png              under X11: a screen-sized window showing the code, captured twice
//                            (as is, and with the window hidden by the hook); prints the codes
#include "desktop/instance.h"
#include "desktop/intake.h"
#include "desktop/qr_decoder.h"
#include "desktop/screen_capture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

void say(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int runInstance(int argc, char** argv) {
    const QString dataDir = QString::fromLocal8Bit(argv[2]);
    QStringList args;
    for (int i = 3; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    // What main() does: hand over before any application object exists.
    const QStringList absolute = intake::absoluteArguments(args, QDir::currentPath());
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (instance::sendToRunning(dataDir, absolute)) {
        case instance::HandOver::Delivered:
            return 0;
        case instance::HandOver::Refused:
        case instance::HandOver::NoAnswer:
            return 1;
        case instance::HandOver::NoInstance:
            break;
        }
        QCoreApplication app(argc, argv);
        instance::Server server;
        const auto listened = server.listen(instance::socketPath(dataDir));
        if (listened == instance::Server::ListenResult::AnotherInstance)
            continue; // another one started meanwhile: hand over to it
        say(listened == instance::Server::ListenResult::Listening ? QStringLiteral("primary")
                                                                  : QStringLiteral("alone"));
        for (const intake::Item& item : intake::classifyArguments(args, QDir::currentPath()))
            say(QStringLiteral("own ") + item.text);
        QObject::connect(&server, &instance::Server::argumentsReceived,
                         [](const QStringList& received) {
                             say(QStringLiteral("received %1").arg(received.size()));
                             for (const QString& a : received)
                                 say(QStringLiteral("arg ") + a);
                         });
        QObject::connect(&server, &instance::Server::activateRequested,
                         [] { say(QStringLiteral("activate")); });
        return app.exec();
    }
    return 1;
}

// Plays org.freedesktop.portal.Desktop's Screenshot interface.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    FakePortal(QString mode, QString image) : m_mode(std::move(mode)), m_image(std::move(image)) {}

public slots:
    QDBusObjectPath Screenshot(const QString& parentWindow, const QVariantMap& options,
                               const QDBusMessage& message) {
        QString sender = message.service();
        sender.remove(0, 1).replace(u'.', u'_');
        const QString token = options.value(QStringLiteral("handle_token")).toString();
        const QString handle =
            QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' + token;
        say(QStringLiteral("call parent=%1 interactive=%2 token=%3")
                .arg(parentWindow,
                     options.value(QStringLiteral("interactive")).toBool()
                         ? QStringLiteral("true")
                         : QStringLiteral("false"),
                     token));
        if (m_mode == QLatin1String("early"))
            respond(handle);
        else if (m_mode != QLatin1String("silent"))
            QTimer::singleShot(0, this, [this, handle] { respond(handle); });
        return QDBusObjectPath(handle);
    }

private:
    void respond(const QString& handle) {
        QDBusMessage signal = QDBusMessage::createSignal(
            handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        if (m_mode == QLatin1String("cancel")) {
            signal << uint(1) << QVariantMap();
        } else {
            // Like a real portal: a new file for each shot, which the caller is to remove.
            const QString shot = m_image + QStringLiteral(".shot%1.png").arg(++m_shots);
            QFile::copy(m_image, shot);
            say(QStringLiteral("file ") + shot);
            signal << uint(0)
                   << QVariantMap{{QStringLiteral("uri"), QUrl::fromLocalFile(shot).toString()}};
        }
        QDBusConnection::sessionBus().send(signal);
    }

    QString m_mode, m_image;
    int m_shots = 0;
};

int runPortal(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    FakePortal portal(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Replaces the fake of an earlier test whose connection the bus may not have dropped yet.
    const auto owned =
        bus.interface()->registerService(QStringLiteral("org.freedesktop.portal.Desktop"),
                                         QDBusConnectionInterface::ReplaceExistingService,
                                         QDBusConnectionInterface::AllowReplacement);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                            QDBusConnection::ExportAllSlots) ||
        owned.value() != QDBusConnectionInterface::ServiceRegistered) {
        say(QStringLiteral("cannot register: ") + bus.lastError().message());
        return 1;
    }
    say(QStringLiteral("ready"));
    return app.exec();
}

class CodeWindow : public QRasterWindow {
public:
    explicit CodeWindow(QImage code) : m_code(std::move(code)) {}
    std::function<void()> painted;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(), size()), Qt::white);
        painter.drawImage((width() - m_code.width()) / 2, (height() - m_code.height()) / 2, m_code);
        if (painted)
            QTimer::singleShot(0, this, std::exchange(painted, nullptr)); // once it is on screen
    }

private:
    QImage m_code;
};

int runGrab(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    CodeWindow window(QImage(QString::fromLocal8Bit(argv[2])));
    capture::ScreenCapture capture;
    capture.setSettleDelay(0);
    say(capture.method() == capture::Method::Screens ? QStringLiteral("method screens")
                                                     : QStringLiteral("method portal"));
    int round = 0;
    QObject::connect(&capture, &capture::ScreenCapture::failed, [](const QString& sentence) {
        say(QStringLiteral("failed ") + sentence);
        QCoreApplication::exit(1);
    });
    QObject::connect(&capture, &capture::ScreenCapture::captured, [&](const QImage& image) {
        const QStringList codes = qr::decodeImage(image);
        say(QStringLiteral("round %1 size %2x%3 codes %4")
                .arg(round)
                .arg(image.width())
                .arg(image.height())
                .arg(codes.size()));
        for (const QString& code : codes)
            say(QStringLiteral("code ") + code);
        if (round++ == 0) {
            // Again, with Vorlix's own window out of the way as the app will do it.
            capture.setHooks([&] { window.hide(); },
                             [&] {
                                 window.show();
                                 say(QStringLiteral("shown again"));
                             });
            capture.start();
        } else {
            QCoreApplication::exit(0);
        }
    });
    window.painted = [&] { capture.start(); };
    // As large as the screen; no window manager runs here to make a full-screen window so.
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "instance" && argc >= 3)
        return runInstance(argc, argv);
    if (mode == "portal" && argc >= 4)
        return runPortal(argc, argv);
    if (mode == "grab" && argc >= 3)
        return runGrab(argc, argv);
    std::fprintf(stderr, "usage: desktop_helper instance|portal|grab …\n");
    return 2;
}

#include "desktop_helper.moc"
