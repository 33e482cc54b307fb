// The real program in a real (virtual) X window: first start, Ctrl-C ignored, SIGTERM ends it
// cleanly with the accounts file intact; links given to it leave its argument list.
#include "core/accounts_store.h"
#include "support/temp_env.h"
#include "support/xvfb.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>

namespace {
// Reads an X window dump (ZPixmap, 24/32 bits per pixel) into an image.
QImage readXwd(const QByteArray& data) {
    // Header fields are big-endian 32-bit numbers whatever the host's order, so each is put
    // together byte by byte. The lambda checks no bounds itself: the size test below has to come
    // before the first call.
    auto be32 = [&](int offset) {
        const auto* p = reinterpret_cast<const uchar*>(data.constData() + offset);
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
    };
    // The fixed part of the header is 100 bytes, and the last field read here ends at byte 80. An
    // empty dump, as when the window is not there yet, gives a null image.
    if (data.size() < 100)
        return {};
    const quint32 headerSize = be32(0), width = be32(16), height = be32(20), bpp = be32(44),
                  bytesPerLine = be32(48), byteOrder = be32(28), ncolors = be32(76);
    // The pixels come after the header and a colour table of 12 bytes an entry: a header of 107
    // bytes with 256 entries puts them at 107 + 3072 = 3179.
    const qsizetype pixels = qsizetype(headerSize) + qsizetype(ncolors) * 12;
    const quint32 bytesPerPixel = bpp / 8;
    if ((bpp != 24 && bpp != 32) || width == 0 || bytesPerLine < width * bytesPerPixel ||
        data.size() < pixels + qsizetype(bytesPerLine) * height)
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        // Rows are stepped by bytesPerLine, not by width, because a row can be padded: 5 pixels of
        // 3 bytes use 15 bytes, but the row may take 16.
        const auto* row =
            reinterpret_cast<const uchar*>(data.constData() + pixels + y * bytesPerLine);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x) {
            const uchar* p = row + x * bytesPerPixel;
            // Byte order 0 is least significant first, so blue comes first and red third. In the
            // other order red leads, after one unused byte when a pixel has four.
            out[x] = byteOrder == 0
                         ? qRgb(p[2], p[1], p[0])
                         : (bytesPerPixel == 4 ? qRgb(p[1], p[2], p[3]) : qRgb(p[0], p[1], p[2]));
        }
    }
    return image;
}

bool alive(qint64 pid) {
    // Signal 0 delivers nothing and only asks whether the pid exists. A process that has ended but
    // is not yet reaped by its parent still counts as alive.
    return ::kill(pid_t(pid), 0) == 0;
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    // Every local user can read a process's arguments: the window keeps no link in its own, a
    // mistyped one included, once it has taken them (here the link goes to its editor).
    void linksLeaveTheArgumentList() {
        const QString binary = QStringLiteral(VORLIX_BINARY_DIR "/bin/vorlix");
        QVERIFY2(QFile::exists(binary), qPrintable(binary));
        // Declared before the process, so it is destroyed after it: a failed check that returns
        // early ends the child before its directory goes.
        QTemporaryDir home;
        QDir dir(home.path());
        QVERIFY(dir.mkdir(QStringLiteral("run")));
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VORLIX_LOG"), QStringLiteral("1"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
        QProcess proc;
        proc.setProcessEnvironment(env);
        // Both output streams land in one log, so the last check of this test covers whatever the
        // program prints on either.
        proc.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray log;
        connect(&proc, &QProcess::readyRead, this, [&] { log += proc.readAll(); });
        // Never created: it stands for an ordinary argument, which has to stay in the list when
        // the links go.
        const QString picture = dir.filePath(QStringLiteral("no-such-code.png"));
        proc.start(binary,
                   {QStringLiteral("otpauth://totp/Acme:alice?secret=JBFHX9CSUMMI2IFV&issuer=Acme"),
                    QStringLiteral("otpauth//totp/Typo?secret=GEZDGNBVGY3TQOJQ"), picture});
        QVERIFY(proc.waitForStarted());
        const QDir sockets(dir.filePath(QStringLiteral("run/vorlix")));
        // Sockets are listed only with QDir::System; a filter for plain files would never find
        // one.
        QTRY_COMPARE_WITH_TIMEOUT(
            sockets.entryList({QStringLiteral("*.socket")}, QDir::System).size(), 1, 30000);
        // The line shows the link with its secret's value already emptied. Waiting for it also
        // ensures the links have been taken before the argument list is read.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("DESKTOP: Link for the editor: "
                                              "otpauth://totp/Acme:alice?secret=&issuer=Acme"),
                                 10000);

        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(proc.processId()));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        const QByteArray listed = cmdline.readAll();
        // Arguments in cmdline are separated by NUL bytes, at which the failure message would
        // stop; spaces let it show the whole list.
        QVERIFY2(!listed.contains("JBSWY3DP") && !listed.contains("GEZDGNBV") &&
                     !listed.contains("otpauth"),
                 QByteArray(listed).replace('\0', ' ').constData());
        QVERIFY(listed.startsWith(QFile::encodeName(binary)));
        QVERIFY(listed.contains(QFile::encodeName(picture))); // nothing secret in a path

        // terminate() sends SIGTERM, so exit code 0 means the program handled it and quit by
        // itself. The log is searched after that, to take in what is printed while quitting.
        proc.terminate();
        QVERIFY(proc.waitForFinished(10000));
        QCOMPARE(proc.exitCode(), 0);
        QVERIFY(!log.contains("JBSWY3DP") && !log.contains("GEZDGNBV"));
    }

    void realWindowSignalsAndCleanExit() {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty())
            QSKIP("xvfb-run is not installed (./test installs the xvfb package); the real-window "
                  "test needs it");
        const QString binary = QStringLiteral(VORLIX_BINARY_DIR "/bin/vorlix");
        QVERIFY2(QFile::exists(binary), qPrintable(binary));

        QTemporaryDir home;
        const QString info = home.filePath(QStringLiteral("x.env"));
        QProcess proc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An inherited "offscreen" would leave no X window for xwininfo and xwd to find.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        proc.setProcessEnvironment(env);
        // The shell records the display and its own pid, then becomes the program.
        proc.start(xvfbRun, xvfbRunArguments(info, binary));
        QVERIFY(proc.waitForStarted());
        // waitForStarted() only tells that xvfb-run is running; the file fills once the shell
        // inside it has a display.
        QTRY_VERIFY_WITH_TIMEOUT(QFile(info).size() > 0, 15000);
        QFile f(info);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList facts = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        QVERIFY(facts.size() >= 3);
        // proc.processId() would be xvfb-run's own, and the signals below must reach the program.
        const qint64 pid = facts[0].toLongLong();
        QProcessEnvironment xenv = QProcessEnvironment::systemEnvironment();
        // xwininfo and xwd run outside xvfb-run, so they need both its display and its authority
        // file to connect.
        xenv.insert(QStringLiteral("DISPLAY"), facts[1]);
        xenv.insert(QStringLiteral("XAUTHORITY"), facts[2]);

        // Its window appears.
        auto windowShown = [&] {
            QProcess xwininfo;
            xwininfo.setProcessEnvironment(xenv);
            xwininfo.start(QStringLiteral("xwininfo"),
                           {QStringLiteral("-root"), QStringLiteral("-tree")});
            xwininfo.waitForFinished(5000);
            // Titles are listed in quotes, so only a window called exactly Vorlix matches. A
            // failed run prints nothing and is tried again.
            return xwininfo.readAllStandardOutput().contains("\"Vorlix\"");
        };
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(), 20000);

        // Its first paint: the window holds more than a blank background.
        QImage shot;
        QString xwdError;
        const auto painted = [&] {
            QProcess xwd;
            xwd.setProcessEnvironment(xenv);
            xwd.start(QStringLiteral("xwd"), {QStringLiteral("-name"), QStringLiteral("Vorlix"),
                                              QStringLiteral("-silent")});
            xwd.waitForFinished(10000);
            const QByteArray dump = xwd.readAllStandardOutput();
            shot = readXwd(dump);
            xwdError = QStringLiteral("xwd gave %1 bytes: %2")
                           .arg(dump.size())
                           .arg(QString::fromLocal8Bit(xwd.readAllStandardError()));
            // Every 7th pixel each way is enough to tell a drawn window from a plain one. A null
            // image has no rows, so the set stays empty and the wait goes on.
            QSet<QRgb> colours;
            for (int y = 0; y < shot.height(); y += 7)
                for (int x = 0; x < shot.width(); x += 7)
                    colours.insert(shot.pixel(x, y));
            return colours.size() > 3;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(painted(), qPrintable(xwdError), 20000);
        // Saved in the build directory, not the temporary home, so the picture is still there
        // after the run.
        QVERIFY(shot.save(QStringLiteral(VORLIX_BINARY_DIR "/tests/program-window.png")));

        // Ctrl-C does not end it: a SIGINT followed by a SIGTERM (delivered in that order) ends
        // it through SIGTERM's clean quit, with exit code 0, not by the SIGINT.
        QVERIFY(alive(pid));
        ::kill(pid_t(pid), SIGINT);

        // SIGTERM ends it cleanly.
        ::kill(pid_t(pid), SIGTERM);
        QTRY_VERIFY2_WITH_TIMEOUT(!alive(pid), "still running after SIGTERM", 10000);
        // The waits above run the event loop, where the process's end may already have been taken
        // in (waiting again would then report that nothing runs).
        if (proc.state() != QProcess::NotRunning)
            QVERIFY(proc.waitForFinished(10000));
        QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
        // The code is the program's, passed on by xvfb-run. A death by SIGINT would typically show
        // here as 128 + 2 = 130, still with a NormalExit of the script.
        QCOMPARE(proc.exitCode(), 0);

        const QString accounts = home.filePath(QStringLiteral("data/vorlix/accounts.json"));
        QCOMPARE(fileMode(accounts), 0600);
        AccountsStore store(accounts);
        const auto list = store.get("accounts")["list"];
        // A first start leaves one account, the sample. The size is checked first because list[0]
        // needs an entry.
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(Account::fromJson(list[0]), accounts_file::sampleAccount());
    }
};

// The test itself opens no window, so it needs no display; only the programs it starts do.
QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
