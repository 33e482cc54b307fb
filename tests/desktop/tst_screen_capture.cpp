// Screen capture: the choice of method, the screenshot portal played by a fake on a private
// session bus, and the X11 path under Xvfb with a code on the screen.
#include "desktop/intake_messages.h"
#include "desktop/qr_decoder.h"
#include "desktop/screen_capture.h"
#include "qr_fixtures.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixtures;
using capture::Method;

// QVariant must know the enum, because addColumn<Method> and QFETCH pass it through the method
// table that way.
Q_DECLARE_METATYPE(capture::Method)

namespace {
// A bus of our own: nothing is activated on it, and no real portal answers.
const char kBusConfig[] = "<busconfig>\n"
                          "  <type>session</type>\n"
                          "  <listen>unix:dir=%1</listen>\n"
                          "  <policy context=\"default\">\n"
                          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                          "    <allow eavesdrop=\"true\"/>\n"
                          "    <allow own=\"*\"/>\n"
                          "  </policy>\n"
                          "</busconfig>\n";

// Takes one line and drops its line end. It does not wait, so callers first see canReadLine() turn
// true; without a line it gives an empty string.
QString readLineFrom(QProcess& p) {
    return QString::fromUtf8(p.readLine()).trimmed();
}
} // namespace

class TestScreenCapture : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_bus;
    QString m_busAddress;

private slots:
    void initTestCase() {
        // Checked before anything else, since a skip in initTestCase() skips the whole class, and
        // both capture tests need the picture saved here.
        if (!haveQrencode())
            QSKIP("qrencode is not installed (scripts/setup.sh installs it)");
        QVERIFY(qrCode(kLinkA).save(m_dir.filePath("code.png")));
    }
    void cleanupTestCase() {
        // The daemon outlives the portal rows, so it is stopped here; waiting reaps it before
        // QProcess is destroyed.
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.kill();
            m_bus.waitForFinished();
        }
    }

    void choosesTheMethod_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<Method>("method");
        QTest::newRow("X11") << "xcb"
                             << "" << Method::Screens;
        // The platform name alone does not decide: "xcb" gives Screens with an empty Wayland
        // display and Portal with "wayland-0".
        QTest::newRow("X11 client in a Wayland session") << "xcb"
                                                         << "wayland-0" << Method::Portal;
        QTest::newRow("Wayland") << "wayland"
                                 << "wayland-0" << Method::Portal;
        QTest::newRow("no X11") << "offscreen"
                                << "" << Method::Portal;
    }
    void choosesTheMethod() {
        QFETCH(QString, platform);
        QFETCH(QString, wayland);
        QFETCH(Method, method);
        QCOMPARE(capture::chooseMethod(platform, wayland), method);
    }

    // The portal answers (after or before its reply), refuses, stays silent, or is not there.
    // Whatever happens, the hooks run once each, in order, and no screenshot stays on disk.
    void asksThePortal_data() {
        // An empty mode starts no helper at all, and an empty failure means the capture must
        // succeed.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("failure");
        QTest::newRow("answers") << "ok" << QString();
        QTest::newRow("answers before its reply") << "early" << QString();
        QTest::newRow("cancelled") << "cancel" << intake::kScreenshotCancelled;
        QTest::newRow("silent") << "silent" << intake::kScreenshotNoAnswer;
        QTest::newRow("absent") << "" << intake::kNoScreenshotService;
    }
    void asksThePortal() {
        QFETCH(QString, mode);
        QFETCH(QString, failure);
        startBus();
        QProcess portal;
        if (!mode.isEmpty()) {
            auto env = QProcessEnvironment::systemEnvironment();
            // The helper and the capture object must meet on the same private bus: the helper
            // finds it through the environment, the object through setBusAddress().
            env.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
            portal.setProcessEnvironment(env);
            portal.start(DESKTOP_HELPER, {"portal", mode, m_dir.filePath("code.png")});
            // The capture must not start before the fake says it is ready, or an answering row
            // could look like the absent one.
            QTRY_VERIFY_WITH_TIMEOUT(portal.canReadLine(), 20000);
            QCOMPARE(readLineFrom(portal), QStringLiteral("ready"));
        }

        capture::ScreenCapture capture;
        capture.setMethod(Method::Portal);
        capture.setBusAddress(m_busAddress);
        // The silent row can only end when this limit runs out, so it is kept small.
        capture.setPortalTimeout(300);
        QStringList hooks;
        capture.setHooks([&] { hooks << "before"; }, [&] { hooks << "after"; });
        QSignalSpy captured(&capture, &capture::ScreenCapture::captured);
        QSignalSpy failed(&capture, &capture::ScreenCapture::failed);
        capture.start();
        // start() runs the first hook before it returns but leaves the capture running; the second
        // hook belongs to the end.
        QCOMPARE(hooks, QStringList{"before"});
        QVERIFY(capture.isRunning());
        // Either signal ends the wait, so a wrong outcome fails in the checks below at once and
        // not by timeout.
        QTRY_VERIFY_WITH_TIMEOUT(captured.size() + failed.size() > 0, 20000);
        QCOMPARE(hooks, (QStringList{"before", "after"}));
        QVERIFY(!capture.isRunning());

        if (failure.isEmpty()) {
            QCOMPARE(failed.size(), 0);
            QCOMPARE(qr::decodeImage(captured[0][0].value<QImage>()), QStringList{kLinkA});
        } else {
            QCOMPARE(captured.size(), 0);
            QCOMPARE(failed[0][0].toString(), intake::kCaptureFailed + failure);
        }
        if (!mode.isEmpty()) {
            // The portal was asked once, and told where it put the shot when it answered.
            QStringList said;
            // Drains what has arrived and returns the running total, so the retrying comparison
            // below can call it again and again.
            const auto readSaid = [&] {
                while (portal.canReadLine())
                    said << readLineFrom(portal);
                return said.size();
            };
            // A successful row prints two lines, the call and the file; a cancelled or silent one
            // prints the call alone.
            QTRY_COMPARE_WITH_TIMEOUT(readSaid(), failure.isEmpty() ? 2 : 1, 10000);
            QCOMPARE(said.value(0), QStringLiteral("call parent= interactive=false token=vorlix1"));
            if (failure.isEmpty()) {
                QVERIFY(said.value(1).startsWith("file "));
                // "file " is five characters long, so the path starts at index 5.
                const QString shot = said.value(1).mid(5);
                QVERIFY2(!QFile::exists(shot), qPrintable(shot)); // read, then deleted
            }
            portal.kill();
            portal.waitForFinished();
        }
        QCoreApplication::processEvents(); // a late answer after the end changes nothing
        QCOMPARE(captured.size() + failed.size(), 1);
        QCOMPARE(hooks.size(), 2);
    }

    // X11: the root window of a real (virtual) X server with a code on it; a second capture
    // with the code's window hidden by the hook finds nothing.
    void grabsTheX11Screen() {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed (scripts/setup.sh installs xvfb)");
        QProcess server;
        // With -displayfd 1 the server picks a free display itself and writes its number to
        // standard output, so "7" becomes ":7" below. The screen size returns in the expected
        // lines.
        server.start(xvfb,
                     {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-br"});
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 20000);
        const QString display = ":" + readLineFrom(server);

        // Qt picks its platform plugin when the application starts, so grabbing from X11 takes a
        // process of its own.
        QProcess client;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        // With a Wayland display left in the environment, "xcb" would lead to the portal and not
        // to "method screens".
        env.remove("WAYLAND_DISPLAY");
        client.setProcessEnvironment(env);
        client.start(DESKTOP_HELPER, {"grab", m_dir.filePath("code.png")});
        QVERIFY(client.waitForFinished(30000));
        const QStringList lines =
            QString::fromUtf8(client.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        server.kill();
        server.waitForFinished();
        QVERIFY2(client.exitCode() == 0, qPrintable(client.readAllStandardError()));
        QCOMPARE(lines,
                 (QStringList{"method screens", "round 0 size 1024x768 codes 1", "code " + kLinkA,
                              "shown again", "round 1 size 1024x768 codes 0"}));
    }

private:
    // Starts the daemon once; later rows find it running and reuse its address.
    void startBus() {
        if (m_bus.state() == QProcess::Running)
            return;
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed (scripts/setup.sh installs dbus)");
        QFile config(m_dir.filePath("bus.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The %1 in the listen line becomes the temporary directory, where the daemon creates its
        // socket.
        config.write(QString::fromLatin1(kBusConfig).arg(m_dir.path()).toUtf8());
        config.close();
        // --nofork keeps the daemon our own child, so kill() reaches it; --print-address makes the
        // socket's address its first line of output.
        m_bus.start(daemon, {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 20000);
        m_busAddress = readLineFrom(m_bus);
        QVERIFY(m_busAddress.startsWith("unix:"));
    }
};

QTEST_MAIN(TestScreenCapture)
#include "tst_screen_capture.moc"
