// The fonts the executable carries: every icon the sources name is in the (cut-down) icon font,
// and the text and icon fonts are embedded under families the installed fonts do not have, so
// that the font database draws with the embedded copies alone.
#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>
#include <QRegularExpression>
#include <QResource>
#include <QTest>

namespace {
QByteArray resourceBytes(const QString& path) {
    const QResource resource(path);
    if (!resource.isValid())
        return {};
    return resource.compressionAlgorithm() == QResource::NoCompression
               ? QByteArray(reinterpret_cast<const char*>(resource.data()), resource.size())
               : resource.uncompressedData();
}

bool isPrivateUse(uint cp) {
    return cp >= 0xE000 && cp <= 0xF8FF;
}

// Private-use code points named in the layout and the app's C++, escaped or written out.
QMap<uint, QString> iconsInSources() {
    static const QRegularExpression escape(
        QStringLiteral(R"(\\u([0-9A-Fa-f]{4})|QChar\(\s*0x([0-9A-Fa-f]{4})\s*\))"));
    QMap<uint, QString> found;
    QDirIterator it(QStringLiteral(VORLIX_SOURCE_DIR "/src/app"),
                    {QStringLiteral("*.qml"), QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto& m : escape.globalMatch(text)) {
            const QString hex = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            const uint cp = hex.toUInt(nullptr, 16);
            if (isPrivateUse(cp))
                found.insert(cp, path);
        }
        for (const uint cp : text.toUcs4())
            if (isPrivateUse(cp))
                found.insert(cp, path);
    }
    return found;
}

// A family no installed font has (nothing of the application is registered yet), which is the
// embedded file's once registered.
void checkOwnFamily(const QByteArray& bytes) {
    const QRawFont font(bytes, 16);
    QVERIFY(font.isValid());
    QVERIFY2(!QFontDatabase::families().contains(font.familyName(), Qt::CaseInsensitive),
             qPrintable(font.familyName()));
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    QVERIFY(id >= 0);
    QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{font.familyName()});
    QFontDatabase::removeApplicationFont(id);
}
} // namespace

class TestEmbeddedFonts : public QObject {
    Q_OBJECT
private slots:
    void everyIconInUseIsInTheIconFont() {
        const QByteArray bytes =
            resourceBytes(QStringLiteral(":/images/materialdesignicons-webfont.ttf"));
        QVERIFY(!bytes.isEmpty());
        const QRawFont font(bytes, 16);
        QVERIFY(font.isValid());
        const QMap<uint, QString> used = iconsInSources();
        // The check and the pencil of the editor's save button at least; an empty scan proves
        // nothing.
        QVERIFY(used.contains(0xF12C) && used.contains(0xF3EB));
        for (auto it = used.cbegin(); it != used.cend(); ++it)
            QVERIFY2(font.supportsCharacter(it.key()),
                     qPrintable(QStringLiteral("U+%1 (%2) is not in the embedded icon font")
                                    .arg(it.key(), 4, 16, QLatin1Char('0'))
                                    .toUpper()
                                    .arg(it.value())));
    }

    void theTextFontHasAFamilyNoInstalledFontHas() {
        const QByteArray regular = resourceBytes(QStringLiteral(":/images/Roboto-Regular.ttf"));
        const QByteArray bold = resourceBytes(QStringLiteral(":/images/Roboto-Bold.ttf"));
        const QRawFont regularFont(regular, 16);
        const QRawFont boldFont(bold, 16);
        QVERIFY(regularFont.isValid() && boldFont.isValid());
        // One family in two weights, so that font.bold picks the embedded bold.
        QCOMPARE(boldFont.familyName(), regularFont.familyName());
        QCOMPARE(regularFont.weight(), int(QFont::Normal));
        QCOMPARE(boldFont.weight(), int(QFont::Bold));
        checkOwnFamily(regular);
    }

    // The installed icon font (where there is one) may be another version, and comes as a
    // compressed web font: the icons are drawn from the embedded copy only.
    void theIconFontHasAFamilyNoInstalledFontHas() {
        checkOwnFamily(resourceBytes(QStringLiteral(":/images/materialdesignicons-webfont.ttf")));
    }
};

QTEST_MAIN(TestEmbeddedFonts)
#include "tst_embedded_fonts.moc"
