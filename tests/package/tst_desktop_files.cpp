// The desktop entry, the AppStream metainfo and the icons as the build makes them, and the
// application id they are named after.
#include "package/tool_run.h"

#include <QFile>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {
// Key=value lines of the [Desktop Entry] group.
QHash<QString, QString> desktopEntry(const QString& path) {
    // Stays empty when the file can't be opened, so desktopEntryKeys then sees an empty value for
    // every key instead of a separate error.
    QHash<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        // Every group header switches collecting on or off, so keys of a later group can't replace
        // those of the main one. Other lines split at the first equals sign only: "Exec=a --b=c"
        // gives the key "Exec" and the value "a --b=c". A repeated key keeps its last value.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// Element paths (component/screenshots/screenshot/image) with their text, attributes as
// path@name.
QMultiHash<QString, QString> metainfo(const QString& path) {
    // A multi hash, because sibling elements share one path: two release elements give two values
    // under the same key, and metainfoValues has to see both.
    QMultiHash<QString, QString> values;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return values;
    QXmlStreamReader xml(&f);
    // Names of the elements open at this point, outermost first. Inside component, releases,
    // release the joined path is "component/releases/release", and its version attribute is filed
    // as "component/releases/release@version".
    QStringList stack;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            stack.append(xml.name().toString());
            const QString at = stack.join(QLatin1Char('/'));
            for (const auto& a : xml.attributes())
                values.insert(at + QLatin1Char('@') + a.name().toString(), a.value().toString());
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            // Text belongs to the innermost open element. The indentation between tags is skipped,
            // or each parent element would collect blank entries.
            values.insert(stack.join(QLatin1Char('/')), xml.text().toString().trimmed());
        } else if (xml.isEndElement()) {
            // Each end tag matches the last name pushed, as the reader reports a mismatched tag as
            // an error and not as an end element.
            stack.removeLast();
        }
    }
    // An XML error also ends the loop, with whatever was read so far. Dropping those values lets
    // the caller's isEmpty() check catch malformed files as well as missing ones.
    return xml.hasError() ? QMultiHash<QString, QString>{} : values;
}

// Asked before a tool is run, so that a machine without it fails with the tool's name and not with
// an unexplained failed run.
bool haveTool(const char* name) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}
} // namespace

class TestDesktopFiles : public QObject {
    Q_OBJECT
private slots:
    void desktopEntryValidates() {
        QVERIFY2(haveTool("desktop-file-validate"),
                 "desktop-file-validate missing (scripts/setup.sh)");
        const ToolRun run =
            runTool(QStringLiteral("desktop-file-validate"), {QStringLiteral(VORLIX_DESKTOP_FILE)});
        // Hints and warnings count as failures too: the file is ours to keep clean.
        QVERIFY2(run.ok() && run.out.trimmed().isEmpty() && run.err.trimmed().isEmpty(),
                 qPrintable(run.describe()));
    }

    void desktopEntryKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Links arrive as the program's arguments; %U lets the desktop pass several.
        QTest::newRow("exec") << "Exec"
                              << "vorlix %U";
        QTest::newRow("scheme handler") << "MimeType"
                                        << "x-scheme-handler/otpauth;";
        QTest::newRow("icon named after the id") << "Icon" << VORLIX_APP_ID;
        // Docks match the running window to the entry by its X11 class, the program's name.
        QTest::newRow("window class") << "StartupWMClass"
                                      << "vorlix";
    }
    void desktopEntryKeys() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // An absent key reads as an empty string, so it fails here like a wrong value.
        QCOMPARE(desktopEntry(QStringLiteral(VORLIX_DESKTOP_FILE)).value(key), value);
    }

    void metainfoValidates() {
        QVERIFY2(haveTool("appstreamcli"), "appstreamcli missing (scripts/setup.sh)");
        const ToolRun run = runTool(QStringLiteral("appstreamcli"),
                                    {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                     QStringLiteral(VORLIX_METAINFO_FILE)});
        QVERIFY2(run.ok(), qPrintable(run.describe()));
    }

    void metainfoValues_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("value");
        QTest::newRow("id") << "component/id" << VORLIX_APP_ID;
        // The literals join at compile time, so the macro must expand to a quoted string.
        QTest::newRow("launchable") << "component/launchable" << VORLIX_APP_ID ".desktop";
        QTest::newRow("screenshot on the support host")
            << "component/screenshots/screenshot/image"
            << "https://" VORLIX_SUPPORT_HOST "/screenshots/main-screen.png";
        QTest::newRow("release") << "component/releases/release@version" << VORLIX_VERSION;
    }
    void metainfoValues() {
        QFETCH(QString, path);
        QFETCH(QString, value);
        const auto values = metainfo(QStringLiteral(VORLIX_METAINFO_FILE));
        QVERIFY2(!values.isEmpty(), "metainfo missing or not well-formed XML");
        // Compares the whole list of values at the path, so the element must occur exactly once: a
        // second release element fails the row even if one of the two carries the right version.
        QCOMPARE(values.values(path), QStringList{value});
    }

    void iconsRendered_data() {
        QTest::addColumn<int>("size");
        for (int size : {48, 128, 256})
            QTest::addRow("%d px", size) << size;
    }
    void iconsRendered() {
        QFETCH(int, size);
        // Both %1 markers take the same number, so 48 gives the folder "48x48".
        QImageReader reader(
            QStringLiteral(VORLIX_ICON_DIR "/%1x%1/" VORLIX_APP_ID ".png").arg(size));
        // A missing or unreadable file has an empty format, so the test stops here before it looks
        // at any pixel.
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.size(), QSize(size, size));
        // Not an empty canvas: the corners are clear and the middle is drawn.
        const QImage image = reader.read();
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // For 48 px this is the pixel at (24, 24), which must be fully opaque.
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
    }

    // The id follows the support host, so that a build for another host names its own files.
    void appIdFromHost_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("id"); // empty: configuring fails
        QTest::newRow("default") << "vorlix.app"
                                 << "app.vorlix.Vorlix";
        QTest::newRow("upper case") << "Example.ORG"
                                    << "org.example.Vorlix";
        // The labels are reversed, the port is dropped and the hyphen becomes an underscore, with
        // the program's name added last.
        QTest::newRow("hyphen, port") << "my-host.example.org:8443"
                                      << "org.example.my_host.Vorlix";
        QTest::newRow("one label") << "localhost"
                                   << "";
        QTest::newRow("blank") << "a b.org"
                               << "";
    }
    void appIdFromHost() {
        QFETCH(QString, host);
        QFETCH(QString, id);
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("id.cmake"));
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The preprocessor fills in the source directory, which stands outside the quotes. The
        // ${VORLIX_APP_ID} inside them reaches CMake as written and is expanded there, after the
        // include has run.
        f.write("include(\"" VORLIX_SOURCE_DIR "/cmake/app_id.cmake\")\n"
                "message(\"id=${VORLIX_APP_ID}\")\n");
        // Closing flushes the text to disk before the other process reads it.
        f.close();
        // The -D option has to stand before -P, because CMake handles its arguments in order and a
        // script doesn't see variables defined after it.
        const ToolRun run =
            runTool(QStringLiteral(VORLIX_CMAKE), {QStringLiteral("-DVORLIX_SUPPORT_HOST=") + host,
                                                   QStringLiteral("-P"), script});
        if (id.isEmpty()) {
            // A failing exit code alone could come from any script error, such as a wrong include
            // path, so the message is checked as well.
            QVERIFY2(run.finished && run.exitCode != 0, qPrintable(run.describe()));
            QVERIFY2(run.err.contains(QStringLiteral("gives no usable application id")),
                     qPrintable(run.describe()));
        } else {
            QVERIFY2(run.ok(), qPrintable(run.describe()));
            // CMake's message() without a mode writes to standard error, hence err and not out.
            // The comparison is exact, so an extra warning from the script fails it too.
            QCOMPARE(run.err.trimmed(), QStringLiteral("id=") + id);
        }
    }
};

// No GUI application is needed: reading an image into a QImage works without one.
QTEST_GUILESS_MAIN(TestDesktopFiles)
#include "tst_desktop_files.moc"
