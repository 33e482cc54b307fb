// The translation files against the code that reads them: the same keys in every language, every
// key the layout or the C++ looks up present in en.txt, no key left unused, one lookup in QML.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {
const QString kSourceDir = QStringLiteral(VORLIX_SOURCE_DIR);
const QString kQmlDir = kSourceDir + QStringLiteral("/src/app/qml");
// The one QML file that calls the application's lookup; every other file goes through it.
const QString kLookupFile = QStringLiteral("Texts.qml");

QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The keys of a translation file, in file order, as the loader reads them: a trimmed line that is
// neither empty nor a comment holds a key before its first " = ".
QStringList keysOf(const QString& code) {
    const QString text = readText(kSourceDir + QStringLiteral("/totp_translations/") + code +
                                  QStringLiteral(".txt"));
    QStringList keys;
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype sep = line.indexOf(QStringLiteral(" = "));
        if (sep > 0)
            keys << line.left(sep);
    }
    return keys;
}

QSet<QString> toSet(const QStringList& list) {
    return QSet<QString>(list.begin(), list.end());
}

QString sorted(const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    return list.join(QStringLiteral(", "));
}

// The file's text without its line comments, which may quote calls they explain.
QString codeOf(const QString& path) {
    static const QRegularExpression comment(QStringLiteral(R"re((^|\s)//[^\n]*)re"));
    return readText(path).replace(comment, QStringLiteral("\\1"));
}

QStringList qmlFiles() {
    QStringList files;
    for (const QString& name : QDir(kQmlDir).entryList({QStringLiteral("*.qml")}, QDir::Files))
        files << kQmlDir + QLatin1Char('/') + name;
    return files;
}

// Keys that the layout looks up: texts.t("key"), where `texts` is the file's Texts instance (or a
// row's property holding it). A call with anything but a plain string literal is reported in
// `dynamic`, since its key cannot be checked here.
QSet<QString> qmlKeys(QStringList& dynamic) {
    static const QRegularExpression call(QStringLiteral(R"re(\btexts\.t\s*\()re"));
    static const QRegularExpression literal(QStringLiteral(R"re(^\s*"([^"\\]+)"\s*\))re"));
    QSet<QString> keys;
    for (const QString& file : qmlFiles()) {
        const QString text = codeOf(file);
        for (auto it = call.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QRegularExpressionMatch key = literal.match(text.mid(m.capturedEnd()));
            if (key.hasMatch())
                keys.insert(key.captured(1));
            else
                dynamic << QFileInfo(file).fileName() + QStringLiteral(": ") +
                               text.mid(m.capturedStart(), 40);
        }
    }
    return keys;
}

// Keys that the C++ of the app and of the desktop's search look up: _(QStringLiteral("key")),
// lookup("key") and the like.
QSet<QString> cppKeys() {
    static const QRegularExpression call(QStringLiteral(
        R"re((?:\b_|\blookup)\(\s*(?:QStringLiteral\(|QLatin1String\(|u)?"([^"\\]+)")re"));
    QSet<QString> keys;
    for (const char* dir : {"/src/app", "/src/search"}) {
        QDirIterator it(kSourceDir + QLatin1String(dir), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString text = readText(it.next());
            for (auto m = call.globalMatch(text); m.hasNext();)
                keys.insert(m.next().captured(1));
        }
    }
    return keys;
}
} // namespace

class TestTranslationKeys : public QObject {
    Q_OBJECT
private slots:
    void filesHoldTheSameKeys_data() {
        QTest::addColumn<QString>("code");
        for (const char* code : {"en", "es", "pt"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }
    void filesHoldTheSameKeys() {
        QFETCH(QString, code);
        const QStringList keys = keysOf(code);
        QVERIFY2(!keys.isEmpty(), qPrintable(code));
        // A key written twice loads its later value only: one of the two is a mistake.
        QSet<QString> seen;
        for (const QString& key : keys) {
            QVERIFY2(!seen.contains(key), qPrintable(code + QStringLiteral(": twice ") + key));
            seen.insert(key);
        }
        const QSet<QString> english = toSet(keysOf(QStringLiteral("en")));
        QVERIFY2(english - seen == QSet<QString>(),
                 qPrintable(code + QStringLiteral(" lacks ") + sorted(english - seen)));
        QVERIFY2(seen - english == QSet<QString>(),
                 qPrintable(code + QStringLiteral(" has extra ") + sorted(seen - english)));
    }

    void everyKeyLookedUpExists() {
        QStringList dynamic;
        const QSet<QString> used = qmlKeys(dynamic) + cppKeys();
        QVERIFY2(dynamic.isEmpty(), qPrintable(dynamic.join(QLatin1Char('\n'))));
        QVERIFY(used.size() >= 10); // the scan found the layout's calls at all
        const QSet<QString> english = toSet(keysOf(QStringLiteral("en")));
        QVERIFY2(used - english == QSet<QString>(),
                 qPrintable(QStringLiteral("missing from en.txt: ") + sorted(used - english)));
    }

    void noKeyIsUnused() {
        QStringList dynamic;
        const QSet<QString> used = qmlKeys(dynamic) + cppKeys();
        const QSet<QString> english = toSet(keysOf(QStringLiteral("en")));
        QVERIFY2(english - used == QSet<QString>(),
                 qPrintable(QStringLiteral("never looked up: ") + sorted(english - used)));
    }

    // The layout has one lookup: only Texts.qml calls the application's _(key), and every Texts
    // instance is named `texts`, so that the scan above sees each call.
    void oneLookupInTheLayout() {
        static const QRegularExpression direct(QStringLiteral(R"re(\._\s*\()re"));
        static const QRegularExpression instance(
            QStringLiteral(R"re(\bTexts\s*\{\s*id:\s*(\w+))re"));
        QStringList callers;
        for (const QString& file : qmlFiles()) {
            const QString text = codeOf(file);
            if (text.contains(direct))
                callers << QFileInfo(file).fileName();
            for (auto it = instance.globalMatch(text); it.hasNext();)
                QCOMPARE(it.next().captured(1), QStringLiteral("texts"));
        }
        QCOMPARE(callers, QStringList{kLookupFile});
    }
};

QTEST_GUILESS_MAIN(TestTranslationKeys)
#include "tst_translation_keys.moc"
