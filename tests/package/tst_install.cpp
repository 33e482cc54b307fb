// `cmake --install` into a temporary prefix: the layout the program and the desktop expect, and
// the desktop naming the entry as the handler of otpauth links once its database is updated.
#include "package/tool_run.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <unistd.h>

namespace {
// An unreadable file and an empty one both give an empty string. Callers compare the result with
// expected text, so a file that was not installed fails there.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The link's own text; QFileInfo only gives the resolved, absolute target.
QString rawLinkText(const QString& path) {
    // readlink writes no terminating NUL and returns the byte count, so the array is built from
    // exactly n bytes. A negative count, as for a path that is not a link, becomes an empty
    // string.
    char buf[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buf, int(n)));
}
} // namespace

// Installs the build once into a temporary prefix, and the test methods then examine that one
// tree. They cover the files and link themselves, the formatted manual page, the search provider
// started over a private D-Bus, the AppStream metadata and the otpauth handler. Qt Test runs the
// slots in the order they are declared and stops if initTestCase fails. The last one also writes a
// database into the shared tree, so a test added after it sees that file too. The prefix is
// removed with the object.
class TestInstall : public QObject {
    Q_OBJECT
    QTemporaryDir m_prefix;

private slots:
    void initTestCase() {
        QVERIFY(m_prefix.isValid());
        // The install runs from the existing build directory, and the --prefix option sends it to
        // the temporary directory whatever prefix was configured.
        const ToolRun run = runTool(QStringLiteral(VORLIX_CMAKE),
                                    {QStringLiteral("--install"), QStringLiteral(VORLIX_BINARY_DIR),
                                     QStringLiteral("--prefix"), m_prefix.path()});
        QVERIFY2(run.ok(), qPrintable(run.describe()));
    }

    void layout_data() {
        // Paths are relative to the prefix. The application ID is a string macro, joined to its
        // neighbours as adjacent literals.
        QTest::addColumn<QString>("path");
        QTest::newRow("program") << "lib/vorlix/vorlix";
        QTest::newRow("window library") << "lib/vorlix/libvorlix-window.so";
        QTest::newRow("translations en") << "lib/vorlix/totp_translations/en.txt";
        QTest::newRow("translations es") << "lib/vorlix/totp_translations/es.txt";
        QTest::newRow("translations pt") << "lib/vorlix/totp_translations/pt.txt";
        QTest::newRow("desktop entry") << "share/applications/" VORLIX_APP_ID ".desktop";
        QTest::newRow("metainfo") << "share/metainfo/" VORLIX_APP_ID ".metainfo.xml";
        QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/" VORLIX_APP_ID ".svg";
        QTest::newRow("48 px icon") << "share/icons/hicolor/48x48/apps/" VORLIX_APP_ID ".png";
        QTest::newRow("128 px icon") << "share/icons/hicolor/128x128/apps/" VORLIX_APP_ID ".png";
        QTest::newRow("256 px icon") << "share/icons/hicolor/256x256/apps/" VORLIX_APP_ID ".png";
        QTest::newRow("manual page") << "share/man/man1/vorlix.1.gz";
        QTest::newRow("bash completion") << "share/bash-completion/completions/vorlix";
        QTest::newRow("zsh completion") << "share/zsh/vendor-completions/_vorlix";
        QTest::newRow("fish completion") << "share/fish/vendor_completions.d/vorlix.fish";
    }
    void layout() {
        QFETCH(QString, path);
        const QFileInfo file(QDir(m_prefix.path()).filePath(path));
        // isFile follows links, so a link to a regular file would pass it alone. The second
        // condition insists on a real file at this path.
        QVERIFY2(file.isFile() && !file.isSymLink(), qPrintable(file.filePath()));
        // This compares in both directions: the program must carry the execute bit, and a library,
        // icon or completion that carries it fails.
        QCOMPARE(file.isExecutable(), path == QLatin1String("lib/vorlix/vorlix"));
    }

    // bin/ holds only the program's name; the link is relative, so the tree can move.
    void binLinksToTheProgram() {
        const QDir bin(QDir(m_prefix.path()).filePath(QStringLiteral("bin")));
        // QDir::System makes the listing include links whose target does not exist, so a dangling
        // extra link in bin/ shows up as well.
        QCOMPARE(bin.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("vorlix")});
        const QFileInfo link(bin.filePath(QStringLiteral("vorlix")));
        QVERIFY(link.isSymLink());
        QCOMPARE(QFile::symLinkTarget(link.filePath()), // absolute, resolved
                 QDir(m_prefix.path()).filePath(QStringLiteral("lib/vorlix/vorlix")));
        // The check above accepts an absolute link to the same file; only the raw text shows that
        // the link is relative.
        QCOMPARE(rawLinkText(link.filePath()), QStringLiteral("../lib/vorlix/vorlix"));
    }

    // The manual page as man shows it: no warning from the formatter, and the version of the
    // program in its header.
    void manualPage() {
        // The copy of the system environment keeps what man needs to run, such as PATH. The fixed
        // width keeps the line breaks, and so the searched phrases, independent of the terminal
        // the test runs in.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        const ToolRun run =
            runTool(QStringLiteral("man"),
                    {QStringLiteral("--warnings"), QStringLiteral("-l"),
                     QDir(m_prefix.path()).filePath(QStringLiteral("share/man/man1/vorlix.1.gz"))},
                    env);
        // The formatter can warn and still exit with success, so standard error has to be empty as
        // well.
        QVERIFY2(run.ok() && run.err.isEmpty(), qPrintable(run.describe()));
        QVERIFY2(run.out.contains(QLatin1String("Vorlix " VORLIX_VERSION)), qPrintable(run.out));
        QVERIFY(run.out.contains(QLatin1String("EXIT STATUS")));
    }

    // The desktop's search files name one bus name and path, and the bus starts the installed
    // program for them: a search on a bus that knows only this tree's services is answered by
    // `vorlix --search-provider` from the accounts file, with no window.
    void searchProviderIsActivated() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed (scripts/setup.sh installs dbus)");
        const QDir prefix(m_prefix.path());
        const QString name = QStringLiteral(VORLIX_APP_ID ".SearchProvider");
        // An object path may not contain dots, so they become slashes: an ID of org.example.App
        // would give /org/example/App/SearchProvider.
        const QString path = QStringLiteral("/" VORLIX_APP_ID "/SearchProvider").replace('.', '/');
        const QString ini = readAll(prefix.filePath(QStringLiteral(
            "share/gnome-shell/search-providers/" VORLIX_APP_ID ".search-provider.ini")));
        // The line end is part of each searched text, so a longer value that merely begins with
        // the expected one does not match.
        QVERIFY2(ini.contains("BusName=" + name + "\n") &&
                     ini.contains("ObjectPath=" + path + "\n") &&
                     ini.contains(QLatin1String("DesktopId=" VORLIX_APP_ID ".desktop\n")) &&
                     ini.contains(QLatin1String("Version=2\n")),
                 qPrintable(ini));
        const QString runner = readAll(
            prefix.filePath(QStringLiteral("share/krunner/dbusplugins/" VORLIX_APP_ID ".desktop")));
        QVERIFY2(runner.contains("X-Plasma-DBusRunner-Service=" + name + "\n") &&
                     runner.contains("X-Plasma-DBusRunner-Path=" + path + "\n"),
                 qPrintable(runner));
        const QString services = prefix.filePath(QStringLiteral("share/dbus-1/services"));
        const QString service = readAll(services + "/" + name + ".service");
        // The whole file is compared. Exec holds the absolute path under the temporary prefix,
        // which is known only at install time, so the file has to be written for the prefix in
        // use.
        QCOMPARE(service, "[D-BUS Service]\nName=" + name +
                              "\nExec=" + prefix.filePath(QStringLiteral("bin/vorlix")) +
                              " --search-provider\n");

        QTemporaryDir home;
        // This directory lies under what XDG_DATA_HOME is set to below, which is how the started
        // program finds the accounts file.
        QVERIFY(QDir().mkpath(home.filePath("data/vorlix")));
        QFile accounts(home.filePath("data/vorlix/accounts.json"));
        QVERIFY(accounts.open(QIODevice::WriteOnly));
        accounts.write("{\"accounts\": {\"list\": [{\"name\": \"Mail\", \"issuer\": "
                       "\"Example\", \"secret\": \"JBFHX9CSUMMI2IFV\"}]}}");
        accounts.close();
        QFile config(home.filePath("bus.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The socket goes into the temporary home, and the only service directory is the one from
        // the installed tree, so a copy of the program installed on the system cannot answer
        // instead.
        config.write(QStringLiteral("<busconfig><type>session</type>"
                                    "<listen>unix:dir=%1</listen><servicedir>%2</servicedir>"
                                    "<policy context=\"default\"><allow send_destination=\"*\" "
                                    "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                    "<allow own=\"*\"/></policy></busconfig>")
                         .arg(home.path(), services)
                         .toUtf8());
        config.close();
        // The environment starts empty and is handed on by the bus to the services it starts. The
        // real session's display, bus address and user directories therefore do not reach the
        // program, and the offscreen platform lets Qt run without a display.
        QProcessEnvironment env;
        env.insert("PATH", qEnvironmentVariable("PATH"));
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess bus;
        bus.setProcessEnvironment(env);
        // With --nofork the daemon stays the child process that QProcess can stop, and
        // --print-address puts its address on standard output, where the next lines read it.
        bus.start(daemon, {"--config-file=" + config.fileName(), "--print-address", "--nofork",
                           "--nopidfile"});
        QVERIFY(bus.waitForStarted());
        // The address is one line, so reading waits until a complete line is there; an earlier
        // read could return nothing or a part.
        QTRY_VERIFY(bus.canReadLine());
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        QDBusConnection shell = QDBusConnection::connectToBus(address, "shell");
        // A failing check returns from the method at once, so the guard is set up before the first
        // check that follows the connection. It is declared after the bus and runs before the
        // QProcess is destroyed, giving the daemon up to 5 s to end.
        const auto closeAll = qScopeGuard([&bus] {
            QDBusConnection::disconnectFromBus("shell");
            bus.terminate();
            bus.waitForFinished(5000);
        });
        QVERIFY(shell.isConnected());

        // Nothing here has started the program. A message to a name without an owner makes the bus
        // run the Exec line of the service file.
        QDBusInterface provider(name, path, "org.gnome.Shell.SearchProvider2", shell);
        QVERIFY2(provider.isValid(), qPrintable(provider.lastError().message()));
        const QDBusReply<QStringList> ids =
            provider.call("GetInitialResultSet", QStringList{"exam"});
        QVERIFY2(ids.isValid(), qPrintable(ids.error().message()));
        // The term "exam" occurs in the issuer "Example" but not in the name "Mail", so the one
        // result also shows that issuers are searched without regard to case.
        QCOMPARE(ids.value().size(), 1);
        const QDBusMessage metas = provider.call("GetResultMetas", ids.value());
        QCOMPARE(metas.type(), QDBusMessage::ReplyMessage);
        // The signature stands for an array of dictionaries from string to variant, one dictionary
        // per result, which is the form the shell reads.
        QCOMPARE(metas.signature(), QStringLiteral("aa{sv}"));

        // The process was started by the bus for this call, and is the installed program.
        const QDBusReply<uint> pid = shell.interface()->servicePid(name);
        QVERIFY(pid.isValid());
        // The kernel's exe link names the file after links are followed, so a start through
        // bin/vorlix appears here as lib/vorlix/vorlix.
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid.value())).symLinkTarget(),
                 prefix.filePath(QStringLiteral("lib/vorlix/vorlix")));
        ::kill(pid_t(pid.value()), SIGTERM);
    }

    void treeValidates() {
        // With --no-net the validator does not fetch the URLs in the metadata, so the result does
        // not depend on a connection.
        const ToolRun run =
            runTool(QStringLiteral("appstreamcli"),
                    {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), m_prefix.path()});
        QVERIFY2(run.ok(), qPrintable(run.describe()));
    }

    // What the package's trigger does on a system (update-desktop-database) is what makes a
    // desktop without its own registry name the entry as the otpauth handler.
    void otpauthHandler() {
        // The check returns at the first tool that is missing, and its message is that tool's
        // name.
        for (const char* tool : {"update-desktop-database", "xdg-mime"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
        const QString applications =
            QDir(m_prefix.path()).filePath(QStringLiteral("share/applications"));
        // This writes the MIME cache beside the desktop entry. It has to come before the query,
        // which finds the handler through that cache.
        const ToolRun update = runTool(QStringLiteral("update-desktop-database"), {applications});
        QVERIFY2(update.ok(), qPrintable(update.describe()));

        QTemporaryDir home;
        // Starting from an empty environment leaves out the variables that identify the running
        // desktop, so xdg-mime uses its generic lookup. Configuration and user data point into an
        // empty home and the data directories hold just the installed share, so the tester's own
        // defaults cannot supply the answer.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), home.filePath(QStringLiteral("etc-xdg")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_DATA_DIRS"),
                   QDir(m_prefix.path()).filePath(QStringLiteral("share")));
        const ToolRun query = runTool(QStringLiteral("xdg-mime"),
                                      {QStringLiteral("query"), QStringLiteral("default"),
                                       QStringLiteral("x-scheme-handler/otpauth")},
                                      env);
        QVERIFY2(query.ok(), qPrintable(query.describe()));
        // Success of the command does not say which handler was found, so the printed name is
        // compared, without its line end.
        QCOMPARE(query.out.trimmed(), QStringLiteral(VORLIX_APP_ID ".desktop"));
    }
};

// These tests only run tools and talk to a bus, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
