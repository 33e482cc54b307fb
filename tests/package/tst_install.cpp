// `cmake --install` into a temporary prefix: the layout the program and the desktop expect, and
// the desktop naming the entry as the handler of otpauth links once its database is updated.
#include "package/tool_run.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {
// The link's own text; QFileInfo only gives the resolved, absolute target.
QString rawLinkText(const QString& path) {
    char buf[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buf, int(n)));
}
} // namespace

class TestInstall : public QObject {
    Q_OBJECT
    QTemporaryDir m_prefix;

private slots:
    void initTestCase() {
        QVERIFY(m_prefix.isValid());
        const ToolRun run = runTool(QStringLiteral(VORLIX_CMAKE),
                                    {QStringLiteral("--install"), QStringLiteral(VORLIX_BINARY_DIR),
                                     QStringLiteral("--prefix"), m_prefix.path()});
        QVERIFY2(run.ok(), qPrintable(run.describe()));
    }

    void layout_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("program") << "lib/vorlix/vorlix";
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
        QVERIFY2(file.isFile() && !file.isSymLink(), qPrintable(file.filePath()));
        QCOMPARE(file.isExecutable(), path == QLatin1String("lib/vorlix/vorlix"));
    }

    // bin/ holds only the program's name; the link is relative, so the tree can move.
    void binLinksToTheProgram() {
        const QDir bin(QDir(m_prefix.path()).filePath(QStringLiteral("bin")));
        QCOMPARE(bin.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("vorlix")});
        const QFileInfo link(bin.filePath(QStringLiteral("vorlix")));
        QVERIFY(link.isSymLink());
        QCOMPARE(QFile::symLinkTarget(link.filePath()), // absolute, resolved
                 QDir(m_prefix.path()).filePath(QStringLiteral("lib/vorlix/vorlix")));
        QCOMPARE(rawLinkText(link.filePath()), QStringLiteral("../lib/vorlix/vorlix"));
    }

    // The manual page as man shows it: no warning from the formatter, and the version of the
    // program in its header.
    void manualPage() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        const ToolRun run =
            runTool(QStringLiteral("man"),
                    {QStringLiteral("--warnings"), QStringLiteral("-l"),
                     QDir(m_prefix.path()).filePath(QStringLiteral("share/man/man1/vorlix.1.gz"))},
                    env);
        QVERIFY2(run.ok() && run.err.isEmpty(), qPrintable(run.describe()));
        QVERIFY2(run.out.contains(QLatin1String("Vorlix " VORLIX_VERSION)), qPrintable(run.out));
        QVERIFY(run.out.contains(QLatin1String("EXIT STATUS")));
    }

    void treeValidates() {
        const ToolRun run =
            runTool(QStringLiteral("appstreamcli"),
                    {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), m_prefix.path()});
        QVERIFY2(run.ok(), qPrintable(run.describe()));
    }

    // What the package's trigger does on a system (update-desktop-database) is what makes a
    // desktop without its own registry name the entry as the otpauth handler.
    void otpauthHandler() {
        for (const char* tool : {"update-desktop-database", "xdg-mime"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
        const QString applications =
            QDir(m_prefix.path()).filePath(QStringLiteral("share/applications"));
        const ToolRun update = runTool(QStringLiteral("update-desktop-database"), {applications});
        QVERIFY2(update.ok(), qPrintable(update.describe()));

        QTemporaryDir home;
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
        QCOMPARE(query.out.trimmed(), QStringLiteral(VORLIX_APP_ID ".desktop"));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
