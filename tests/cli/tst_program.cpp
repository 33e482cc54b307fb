// The built vorlix executable: sub-commands answer without a display and before any window.
#include "support/temp_env.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

class TestProgram : public QObject {
    Q_OBJECT
private:
    // Adjacent string literals are joined at compile time, so VORLIX_BINARY_DIR must expand to a
    // quoted literal.
    const QString m_binary = QStringLiteral(VORLIX_BINARY_DIR "/bin/vorlix");
    QTemporaryDir m_dir;

    // Runs the program with no display at all and a private data directory (and home) in `base`,
    // by default the test's own.
    QProcess* start(const QStringList& arguments, const QString& binary = QString(),
                    const QString& base = QString()) {
        const QDir dir(base.isEmpty() ? m_dir.path() : base);
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath("data"));
        env.insert(QStringLiteral("HOME"), dir.filePath("home"));
        p->setProcessEnvironment(env);
        p->start(binary.isEmpty() ? m_binary : binary, arguments);
        return p;
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase skips all the tests of the class.
        if (!QFile::exists(m_binary))
            QSKIP("the vorlix executable is not part of this build");
    }

    void version() {
        QProcess* p = start({"--version"});
        QVERIFY(p->waitForFinished(30000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
        QCOMPARE(p->readAllStandardOutput(), QByteArray("vorlix v4.4.30-LX\n"));
    }

    void import() {
        const QString links = m_dir.filePath("links.txt");
        QFile f(links);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("otpauth://totp/ACME:alice?secret=JBSWY3DPEHPK3PXP&issuer=ACME\n"
                "otpauth://hotp/ACME:bob?secret=KRSXG5CTMVRXEZLU\n");
        f.close();
        QProcess* p = start({"import", links});
        QVERIFY(p->waitForFinished(30000));
        QCOMPARE(p->readAllStandardOutput(),
                 QByteArray("added\talice\tACME\n"
                            "refused: Error in the link format: The counter must be a whole number "
                            "of 0 or more\tbob\t\n"
                            "1 added, 0 already present, 0 same secret, 1 refused\n"));
        QVERIFY(p->readAllStandardError().contains("line 2"));
        QCOMPARE(p->exitCode(), 0);
        const QString accounts = m_dir.filePath("data/vorlix/accounts.json");
        QCOMPARE(fileMode(accounts), 0600);
        QFile stored(accounts);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray text = stored.readAll();
        QVERIFY(text.contains("\"alice\""));
        QVERIFY(!text.contains("Test Account")); // no sample account
    }

    // A mistyped command is refused before any window: no display needed, nothing written.
    void unknownCommand() {
        QTemporaryDir dir;
        const QString cwd = QDir::currentPath();
        const auto back = qScopeGuard([&] { QDir::setCurrent(cwd); });
        QDir::setCurrent(dir.path());
        QProcess* p = start({"lsit"}, QString(), dir.path());
        QVERIFY(p->waitForFinished(30000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 2);
        QCOMPARE(p->readAllStandardError(),
                 QByteArray("vorlix: unknown command 'lsit' (did you mean 'list'?)\n"));
        QCOMPARE(p->readAllStandardOutput(), QByteArray());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // The command line runs on QtCore: no GUI library is linked, so none is loaded (the window's
    // libraries come with the window library, opened only for a window). QtDBus is no GUI library:
    // the desktop keyring is reached through it.
    void loadsNoGuiLibrary() {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {m_binary});
        QVERIFY(ldd.waitForFinished(30000));
        QCOMPARE(ldd.exitCode(), 0);
        const QString loaded = QString::fromLocal8Bit(ldd.readAllStandardOutput());
        QVERIFY2(loaded.contains(QLatin1String("libQt6Core.so")), qPrintable(loaded));
        for (const char* library :
             {"libQt6Gui", "libQt6Qml", "libQt6Quick", "libQt6Network", "libGL", "libEGL", "libX11",
              "libxcb", "libfontconfig", "libfreetype", "libZXing"})
            QVERIFY2(!loaded.contains(QLatin1String(library)), qPrintable(loaded));
    }

    // Transfer codes are read by the program itself, also when it is copied away from its
    // folder.
    void transferCode() {
        QTemporaryDir work;
        const QString binary = work.filePath(QStringLiteral("vorlix"));
        QVERIFY(QFile::copy(m_binary, binary));
        const QString links = work.filePath(QStringLiteral("transfer.txt"));
        QFile f(links);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One time-based account, name "a", issuer "b", key "hello".
        f.write("otpauth-migration://offline?data=Cg8KBWhlbGxvEgFhGgFiMAI=\n");
        f.close();
        QProcess* p = start({"import", "--dry-run", links}, binary);
        QVERIFY(p->waitForFinished(30000));
        const QByteArray out = p->readAllStandardOutput();
        QCOMPARE(out, QByteArray("would-add\ta\tb\n1 would add, 0 already present, 0 same secret, "
                                 "0 refused\n"));
        QCOMPARE(p->exitCode(), 0);
    }

    // Protection set from a password file (the default key derivation limits), listed with it;
    // without a terminal and without the file the program does not wait for a password.
    void passwordFromAFile() {
        const QString passwordFile = m_dir.filePath("password");
        QFile pw(passwordFile);
        QVERIFY(pw.open(QIODevice::WriteOnly));
        pw.write("open sesame\n");
        pw.close();
        // The mode of a new file depends on the umask, and a password file that others can read is
        // refused.
        QVERIFY(pw.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        QProcess* p = start({"password", "set", "--password-file", passwordFile});
        QVERIFY(p->waitForFinished(30000));
        QCOMPARE(p->exitCode(), 0);
        QFile stored(m_dir.filePath("data/vorlix/accounts.json"));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray text = stored.readAll();
        QVERIFY(text.contains("\"vorlix-protected\""));
        QVERIFY(!text.contains("alice"));
        QVERIFY(!text.contains("JBSWY3DP"));

        p = start({"list", "--password-file", passwordFile});
        QVERIFY(p->waitForFinished(30000));
        // Only alice appears: bob was refused at import and the transfer code was a dry run.
        QCOMPARE(p->readAllStandardOutput(), QByteArray("alice\tACME\n"));
        QCOMPARE(p->exitCode(), 0);

        p = start({"list"});
        // Closing standard input gives the program end-of-file, so a read from it could not block
        // the test.
        p->closeWriteChannel();
        QVERIFY(p->waitForFinished(30000));
        QCOMPARE(p->exitCode(), 2);
        QVERIFY(p->readAllStandardError().contains("--password-file"));
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
