// The key kept in the desktop keyring, against a real gnome-keyring-daemon on a bus of the
// test's own: remembered, the window and the command line open without a password; the lock
// keeps the item, a new password replaces it, turning the choice off removes it; and with the
// keyring locked or off the bus everything falls back to the password without an error.
#include "accounts_repository.h"
#include "app_settings.h"
#include "fixed_texts.h"
#include "keyring/keyring.h"
#include "lock_controller.h"
#include "lock_fixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSettings>
#include <QSignalSpy>

using namespace lock_fixture;

namespace {
// A session bus that starts nothing on demand, so that no keyring is on it but the one the test
// starts itself.
const char* const kBusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>\n"
    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
} // namespace

class TestKeyring : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;

    bool keyringOnBus() {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(kSecrets).value();
    }

    // The command line as a person runs it, with this test's bus and folders and no terminal.
    QProcess* cli(const QStringList& arguments, const QString& dataHome,
                  const QString& configHome) {
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
        env.insert("XDG_DATA_HOME", dataHome);
        env.insert("XDG_CONFIG_HOME", configHome);
        env.insert("HOME", m_home.filePath("home"));
        p->setProcessEnvironment(env);
        p->setStandardInputFile(QProcess::nullDevice());
        p->start(QStringLiteral(VORLIX_BINARY_DIR "/bin/vorlix"), arguments);
        return p;
    }

    // A harness whose accounts file is where the command line finds it under `dataHome`.
    static QString dataDirUnder(const QString& dataHome) {
        return QDir(dataHome).filePath("vorlix");
    }

    void writeSecret(const QString& name, const QByteArray& line) {
        QFile file(m_home.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        file.write(line + '\n');
    }

    // With the keyring remembered but of no use, `vorlix list` takes the password file and says
    // nothing about the keyring.
    void listsWithThePasswordFile(const QString& dataHome, const QString& configHome) {
        remember(QDir(configHome).filePath("vorlix/vorlix.conf"), true);
        writeSecret("password", kPassword);
        QProcess* list =
            cli({"list", "--password-file", m_home.filePath("password")}, dataHome, configHome);
        QVERIFY(list->waitForFinished(20000));
        QCOMPARE(list->readAllStandardError(), QByteArray());
        QCOMPARE(list->exitCode(), 0);
        QCOMPARE(list->readAllStandardOutput(), QByteArray("Mail\tExample\nBank\t\n"));
    }

    static void remember(const QString& settingsFile, bool on) {
        QSettings(settingsFile, QSettings::IniFormat).setValue(keyring::kRememberSetting, on);
    }

private slots:
    void initTestCase() {
        const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
        if (PrivateBus::daemon().isEmpty() || daemon.isEmpty())
            QSKIP("dbus-daemon or gnome-keyring-daemon is not installed");
        QVERIFY(m_home.isValid());
        const QString config = m_home.filePath("bus.conf");
        QFile conf(config);
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(kBusConfig);
        conf.close();
        m_bus.start(PrivateBus::daemon(),
                    {"--config-file=" + config, "--print-address", "--nofork", "--nopidfile"});
        QVERIFY(m_bus.waitForStarted());
        QTRY_VERIFY(m_bus.canReadLine());
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        // Before anything in this process opens the session bus; the keyring library is told
        // no desktop, so it takes the Secret Service.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        qunsetenv("KDE_FULL_SESSION");

        // The login keyring, made and unlocked with a known password read on standard input.
        QVERIFY(QDir().mkpath(m_home.filePath("run")));
        QFile::setPermissions(m_home.filePath("run"), QFileDevice::ReadOwner |
                                                          QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
        env.insert("HOME", m_home.filePath("home"));
        env.insert("XDG_DATA_HOME", m_home.filePath("keyrings"));
        env.insert("XDG_RUNTIME_DIR", m_home.filePath("run"));
        m_keyring.setProcessEnvironment(env);
        m_keyring.start(daemon, {"--foreground", "--unlock", "--components=secrets"});
        QVERIFY(m_keyring.waitForStarted());
        m_keyring.write("keyring password");
        m_keyring.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(keyringOnBus() || m_keyring.state() == QProcess::NotRunning,
                                 10000);
        if (!keyringOnBus())
            QSKIP(qPrintable("gnome-keyring-daemon did not come up: " +
                             QString::fromLocal8Bit(m_keyring.readAllStandardError())));
    }

    void cleanupTestCase() {
        for (QProcess* p : {&m_keyring, &m_bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                p->waitForFinished(5000);
            }
        }
    }

    void roundTrip() {
        const QString dataHome = m_home.filePath("data");
        const QString configHome = m_home.filePath("config");
        AppHarness first(true, dataDirUnder(dataHome));
        writeProtected(first);
        const QString path = first.accountsFile();
        QVERIFY(!keyring::fetchNow(path));

        // Remembered from the settings of the unlocked window: the item opens the file.
        first.start(true);
        LockController* lock = first.app->lockController();
        lock->setNewKeyLimits(1, 8192); // the file's own: its key is not renewed on unlocking
        lock->unlock(QString::fromUtf8(kPassword));
        QTRY_VERIFY(!lock->isLocked());
        QSignalSpy changed(lock, &LockController::remember_in_keyringChanged);
        lock->set_remember_in_keyring(true);
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(lock->remembersInKeyring());
        std::optional<vault::Key> kept = keyring::fetchNow(path);
        QVERIFY(kept);
        QVERIFY(vault::opensFile(*kept, fileBytes(path)));
        QVERIFY(!fileBytes(m_home.filePath("keyrings/keyrings/login.keyring")).contains(kPassword));

        // The lock forgets the key in memory only.
        lock->lock();
        QVERIFY(lock->isLocked());
        QVERIFY(first.app->accountsRepository()->accounts().isEmpty());
        QVERIFY(keyring::fetchNow(path));

        // The next start opens without a password.
        {
            AppHarness again(true, dataDirUnder(dataHome));
            remember(again.services().settingsPath, true);
            again.start(true);
            QTRY_VERIFY(!again.app->lockController()->isLocked());
            QCOMPARE(again.app->accountsRepository()->accounts().size(), 2);
            QCOMPARE(again.app->lockController()->errorText(), QString());
        }

        // So does the command line, with no terminal and no password file.
        remember(QDir(configHome).filePath("vorlix/vorlix.conf"), true);
        QProcess* code = cli({"code", "Mail"}, dataHome, configHome);
        QVERIFY(code->waitForFinished(20000));
        QCOMPARE(code->readAllStandardError(), QByteArray());
        QCOMPARE(code->exitCode(), 0);
        QCOMPARE(code->readAllStandardOutput().trimmed().size(), 6);

        // A new password replaces the item: the old key opens nothing, the new one the file.
        lock->unlock(QString::fromUtf8(kPassword));
        QTRY_VERIFY(!lock->isLocked());
        QSignalSpy finished(lock, &LockController::passwordOperationFinished);
        lock->changePassword(QString::fromUtf8(kPassword), QStringLiteral("another password"));
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(finished.first().at(0).toBool());
        QTRY_VERIFY(keyring::fetchNow(path) && !vault::opensFile(*kept, fileBytes(path)) &&
                    vault::opensFile(*keyring::fetchNow(path), fileBytes(path)));

        // The command line's change replaces it too.
        writeSecret("new-password", "a third password");
        writeSecret("old-password", "another password");
        first.app.reset(); // the window is closed while the command line changes the file
        QProcess* change =
            cli({"password", "change", "--password-file", m_home.filePath("old-password"),
                 "--new-password-file", m_home.filePath("new-password")},
                dataHome, configHome);
        QVERIFY(change->waitForFinished(20000));
        QCOMPARE(change->exitCode(), 0);
        kept = keyring::fetchNow(path);
        QVERIFY(kept && vault::opensFile(*kept, fileBytes(path)));

        // Turning the choice off removes the item.
        AppHarness last(true, dataDirUnder(dataHome));
        remember(last.services().settingsPath, true);
        last.start(true);
        QTRY_VERIFY(!last.app->lockController()->isLocked());
        last.app->lockController()->set_remember_in_keyring(false);
        QVERIFY(!last.app->lockController()->remembersInKeyring());
        QTRY_VERIFY(!keyring::fetchNow(path));
        last.app.reset();

        // So does the command line's removal of the protection, and the choice goes with it.
        QVERIFY(keyring::storeNow(path, vault::unlockKey("a third password", fileBytes(path))));
        const QString cliSettings = QDir(configHome).filePath("vorlix/vorlix.conf");
        QVERIFY(keyring::isRemembered(cliSettings));
        QProcess* remove =
            cli({"password", "remove", "--password-file", m_home.filePath("new-password")},
                dataHome, configHome);
        QVERIFY(remove->waitForFinished(20000));
        QCOMPARE(remove->exitCode(), 0);
        QVERIFY(!keyring::fetchNow(path));
        QVERIFY(!keyring::isRemembered(cliSettings));
    }

    // A locked keyring (no prompt can unlock it here) is passed over as a missing one.
    void lockedKeyringAsksForThePassword() {
        const QString dataHome = m_home.filePath("data-locked");
        const QString configHome = m_home.filePath("config-locked");
        AppHarness h(true, dataDirUnder(dataHome));
        writeProtected(h);
        const QString path = h.accountsFile();
        QVERIFY(keyring::storeNow(path, vault::unlockKey(kPassword, fileBytes(path))));
        QDBusMessage lockCall = QDBusMessage::createMethodCall(
            kSecrets, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock");
        lockCall << QVariant::fromValue(
            QList<QDBusObjectPath>{QDBusObjectPath("/org/freedesktop/secrets/collection/login")});
        QCOMPARE(QDBusConnection::sessionBus().call(lockCall).type(), QDBusMessage::ReplyMessage);

        listsWithThePasswordFile(dataHome, configHome);

        remember(h.services().settingsPath, true);
        h.start(true);
        LockController* lock = h.app->lockController();
        lock->setNewKeyLimits(1, 8192);
        lock->unlock(QString::fromUtf8(kPassword));
        QTRY_VERIFY(!lock->isLocked());
        QCOMPARE(lock->errorText(), QString());
    }

    // Runs last: it takes the keyring off the bus.
    void withoutKeyringThePasswordIsAsked() {
        m_keyring.terminate();
        QVERIFY(m_keyring.waitForFinished(5000));
        QTRY_VERIFY(!keyringOnBus());

        const QString dataHome = m_home.filePath("data-none");
        const QString configHome = m_home.filePath("config-none");
        AppHarness h(true, dataDirUnder(dataHome));
        writeProtected(h);
        remember(h.services().settingsPath, true);
        h.start(true);
        LockController* lock = h.app->lockController();
        lock->setNewKeyLimits(1, 8192);
        QVERIFY(lock->isLocked());
        // The keyring's answer (none) has come once a password unlock goes through: it is
        // asked for first.
        lock->unlock(QString::fromUtf8(kPassword));
        QTRY_VERIFY(!lock->isLocked());
        QCOMPARE(lock->errorText(), QString());

        // Asked to keep the key, the window says it could not and leaves the choice off.
        lock->set_remember_in_keyring(false);
        QVERIFY(!lock->remembersInKeyring());
        QSignalSpy finished(lock, &LockController::passwordOperationFinished);
        lock->set_remember_in_keyring(true);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(1).toString(), fixed_text::KEYRING_UNAVAILABLE);
        QVERIFY(!lock->remembersInKeyring());

        // The command line reads the password file as if nothing had been remembered.
        listsWithThePasswordFile(dataHome, configHome);
        // Without the file there is nobody to ask: refused as before, nothing about a keyring.
        QProcess* code = cli({"code", "Mail"}, dataHome, configHome);
        QVERIFY(code->waitForFinished(20000));
        QCOMPARE(code->exitCode(), 2);
        QVERIFY(!code->readAllStandardError().contains("keyring"));
    }
};

QTEST_MAIN(TestKeyring)
#include "tst_keyring.moc"
