// Two real processes: a second `vorlix LINK` or `vorlix IMAGE` hands its argument to the running
// window (under Xvfb) and ends with 0; the window fills its editor or shows the link error; a start
// with another runtime folder is not reached and runs a window of its own. No secret is printed.
#include "support/xvfb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {
// Links made up for the test (their secrets are no one's).
const QString kSecretA = QStringLiteral("JBSWY3DPEHPK3PXP");
const QString kSecretB = QStringLiteral("GEZDGNBVGY3TQOJQ");
const QString kLinkA =
    QStringLiteral("otpauth://totp/Acme:alice@example.com?secret=JBSWY3DPEHPK3PXP&issuer=Acme");
const QString kLinkB =
    QStringLiteral("otpauth://totp/Globex:bob?secret=GEZDGNBVGY3TQOJQ&issuer=Globex&digits=8");
const QString kBadLink = QStringLiteral("otpauth://totp/Acme:carol?issuer=Acme");

const QString kPopulate = QStringLiteral("ADDSCREEN: populate_from_intent called with: ");
const QString kCleared = QStringLiteral("ADDSCREEN: clear_fields - Todos los campos reseteados");

bool alive(qint64 pid) {
    return ::kill(pid_t(pid), 0) == 0;
}
} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QProcess m_first;
    QByteArray m_log; // the first window's log (VORLIX_LOG=1), as it comes
    qint64 m_pid = 0;
    QProcessEnvironment m_env;

    QString binary() const { return QStringLiteral(VORLIX_BINARY_DIR "/bin/vorlix"); }
    // The hand-over sockets listening in this runtime folder (under the test's home).
    QStringList sockets(const QString& runtimeFolder) const {
        return QDir(QDir(m_home.path()).filePath(runtimeFolder + QStringLiteral("/vorlix")))
            .entryList({QStringLiteral("*.socket")}, QDir::System);
    }
    QString log() const { return QString::fromUtf8(m_log); }
    int count(const QString& line) const { return int(log().count(line)); }
    // Lines of the first window's log that hold `text`.
    QStringList linesWith(const QString& text) const {
        QStringList out;
        for (const QString& line : log().split(u'\n'))
            if (line.contains(text))
                out << line;
        return out;
    }

    // A second start of the program with these arguments; its exit code and what it printed.
    struct Second {
        int exitCode = -1;
        QByteArray output;
        qint64 ms = 0;
    };
    Second second(const QStringList& arguments, const QString& workDir = QString()) {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (!workDir.isEmpty())
            p.setWorkingDirectory(workDir);
        QElapsedTimer timer;
        timer.start();
        p.start(binary(), arguments);
        Second s;
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
            return s;
        }
        s.ms = timer.elapsed();
        s.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        s.output = p.readAll();
        qInfo("hand-over process ran %lld ms", s.ms);
        return s;
    }

    // Escape in the window, as a keyboard gives it: the editor lets go of its link.
    void pressEscape() {
        QProcess key;
        key.setProcessEnvironment(m_env);
        key.start(QStringLiteral("python3"),
                  {QStringLiteral(VORLIX_SOURCE_DIR "/tests/support/press_key.py")});
        QVERIFY(key.waitForFinished(10000));
        QCOMPARE(key.exitCode(), 0);
    }

private slots:
    void initTestCase() {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty())
            QSKIP("xvfb-run is not installed (scripts/setup.sh installs the xvfb package)");
        if (QStandardPaths::findExecutable(QStringLiteral("qrencode")).isEmpty())
            QSKIP("qrencode is not installed (scripts/setup.sh installs it)");
        QVERIFY2(QFile::exists(binary()), qPrintable(binary()));

        QDir home(m_home.path());
        QVERIFY(home.mkpath(QStringLiteral("run")));
        QVERIFY(QFile::setPermissions(home.filePath(QStringLiteral("run")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_env.remove(QStringLiteral("VORLIX_LOG"));
        m_env.insert(QStringLiteral("HOME"), home.path());
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        m_env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        m_env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));

        // The first window, logging to its output; the shell records the display and its pid.
        const QString info = home.filePath(QStringLiteral("x.env"));
        QProcessEnvironment firstEnv = m_env;
        firstEnv.insert(QStringLiteral("VORLIX_LOG"), QStringLiteral("1"));
        m_first.setProcessEnvironment(firstEnv);
        m_first.setProcessChannelMode(QProcess::MergedChannels);
        connect(&m_first, &QProcess::readyRead, this, [this] { m_log += m_first.readAll(); });
        m_first.start(xvfbRun, xvfbRunArguments(info, binary()));
        QVERIFY(m_first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile(info).size() > 0, 15000);
        QFile f(info);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList facts = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        QVERIFY(facts.size() >= 3);
        m_pid = facts[0].toLongLong();
        m_env.insert(QStringLiteral("DISPLAY"), facts[1]);
        m_env.insert(QStringLiteral("XAUTHORITY"), facts[2]);

        // Listening after its first frame, and ready for links a second later.
        QTRY_COMPARE_WITH_TIMEOUT(sockets(QStringLiteral("run")).size(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(count(QStringLiteral("INTENTS: App marked as ready for intents")),
                                 10000);
    }

    void cleanupTestCase() {
        if (m_pid > 0 && alive(m_pid))
            ::kill(pid_t(m_pid), SIGTERM);
        if (m_first.state() != QProcess::NotRunning && !m_first.waitForFinished(10000))
            m_first.kill();
        const QString all = log();
        QVERIFY2(!all.contains(kSecretA) && !all.contains(kSecretB), "a secret in the log");
    }

    void linkFillsTheRunningEditor() {
        const Second s = second({kLinkA});
        QCOMPARE(s.exitCode, 0);
        QCOMPARE(s.output, QByteArray()); // prints nothing, least of all the secret
        QTRY_COMPARE_WITH_TIMEOUT(linesWith(kPopulate).size(), 1, 10000);
        const QString line = linesWith(kPopulate).constLast();
        QVERIFY2(line.contains(QLatin1String("alice@example.com")) &&
                     line.contains(QLatin1String("Acme")) && !line.contains(kSecretA),
                 qPrintable(line));
        // Logged after the populate line: it may still be on its way through the pipe.
        QTRY_COMPARE_WITH_TIMEOUT(
            linesWith(QStringLiteral("INTENTS: Setting current screen to add_account")).size(), 1,
            10000);

        pressEscape();
        QTRY_COMPARE_WITH_TIMEOUT(count(kCleared), 1, 10000);
    }

    // A relative path is taken from the folder the second start ran in.
    void imageFillsTheRunningEditor() {
        QDir home(m_home.path());
        QVERIFY(home.mkpath(QStringLiteral("pictures")));
        QProcess qrencode;
        qrencode.start(QStringLiteral("qrencode"),
                       {QStringLiteral("-o"), home.filePath(QStringLiteral("pictures/code.png")),
                        QStringLiteral("-s"), QStringLiteral("6"), kLinkB});
        QVERIFY(qrencode.waitForFinished(10000));
        QCOMPARE(qrencode.exitCode(), 0);

        const Second s =
            second({QStringLiteral("code.png")}, home.filePath(QStringLiteral("pictures")));
        QCOMPARE(s.exitCode, 0);
        QCOMPARE(s.output, QByteArray());
        QTRY_COMPARE_WITH_TIMEOUT(linesWith(kPopulate).size(), 2, 10000);
        const QString line = linesWith(kPopulate).constLast();
        QVERIFY2(line.contains(QLatin1String("bob")) && line.contains(QLatin1String("Globex")),
                 qPrintable(line));

        pressEscape();
        QTRY_COMPARE_WITH_TIMEOUT(count(kCleared), 2, 10000);
    }

    void malformedLinkShowsTheErrorPopup() {
        const Second s = second({kBadLink});
        QCOMPARE(s.exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(
            count(QStringLiteral("INTENTS: Error in handle_intent: Error in the link format: "
                                 "El enlace no contiene un secret válido")),
            1, 10000);
        QCOMPARE(linesWith(kPopulate).size(), 2);
    }

    // The account the desktop's search asked for (on Wayland) reaches the running window as a
    // position, not as a file to read.
    void searchSelectionReachesTheRunningWindow() {
        const Second s = second({QStringLiteral("--select-account=0")});
        QCOMPARE(s.exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(
            count(QStringLiteral("SEARCH: Showing the account at position 0")), 1, 10000);
        QCOMPARE(linesWith(QStringLiteral("DESKTOP: Refused")), QStringList());
    }

    // Another runtime folder is another session: the start does not reach the running window
    // and becomes a window of its own.
    void anotherRuntimeFolderIsNotReached() {
        QDir home(m_home.path());
        QVERIFY(home.mkpath(QStringLiteral("run2")));
        QVERIFY(QFile::setPermissions(home.filePath(QStringLiteral("run2")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner));
        QProcessEnvironment env = m_env;
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run2")));
        env.insert(QStringLiteral("VORLIX_LOG"), QStringLiteral("1"));
        QProcess other;
        other.setProcessEnvironment(env);
        other.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray otherLog;
        connect(&other, &QProcess::readyRead, this, [&] { otherLog += other.readAll(); });
        other.start(binary(), {kLinkA});
        QVERIFY(other.waitForStarted());
        // It listens on a socket of its own, in its own runtime folder.
        QTRY_COMPARE_WITH_TIMEOUT(sockets(QStringLiteral("run2")).size(), 1, 30000);
        QCOMPARE(other.state(), QProcess::Running);
        QCOMPARE(sockets(QStringLiteral("run")).size(), 1);
        other.terminate();
        QVERIFY(other.waitForFinished(10000));
        QVERIFY(!otherLog.contains(kSecretA.toUtf8()));
        QCOMPARE(linesWith(kPopulate).size(), 2); // the first window saw nothing of it
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
