// The layout's colours live in Colors.qml only: no other QML file writes a colour of its own.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {
// VORLIX_SOURCE_DIR has to be a string literal macro, because it is joined to the path at compile
// time. The test reads the source tree, not built resources.
const QString kQmlDir = QStringLiteral(VORLIX_SOURCE_DIR "/src/app/qml");
const QString kColoursFile = QStringLiteral("Colors.qml");
} // namespace

class TestLayoutColours : public QObject {
    Q_OBJECT
private slots:
    // A quoted colour must fill the whole string to count: "#fff" matches, while "#ff" and
    // "reddish" do not. QML comments are scanned like code.
    void coloursComeFromOnePlace() {
        // Hexadecimal and named colours in quotes, and colours built by Qt's colour functions.
        static const QRegularExpression colour(
            QStringLiteral(R"re("(#[0-9A-Fa-f]{3,8}|white|black|transparent|red|green|blue|)re"
                           R"re(gray|grey|orange|yellow|purple|pink|brown|cyan|magenta)"|)re"
                           R"re(\bQt\.(rgba|hsla|hsva|tint|lighter|darker)\s*\()re"),
            QRegularExpression::CaseInsensitiveOption);
        const QStringList files = QDir(kQmlDir).entryList({QStringLiteral("*.qml")}, QDir::Files);
        // A missing folder gives an empty list, so this check stops the test from passing without
        // reading anything.
        QVERIFY(files.contains(kColoursFile));
        QStringList found;
        for (const QString& name : files) {
            if (name == kColoursFile)
                continue;
            QFile f(kQmlDir + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
            // Hits from every file are gathered before failing. The line's text is filled in last,
            // so a %1 inside it is not taken for a placeholder.
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (lines[i].contains(colour))
                    found
                        << QStringLiteral("%1:%2: %3").arg(name).arg(i + 1).arg(lines[i].trimmed());
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestLayoutColours)
#include "tst_layout_colours.moc"
