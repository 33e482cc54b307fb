// QR decoding on images made at test time: several codes, turned, faint, inverted, blank; and
// image files in every format the desktop hands over.
#include "desktop/qr_decoder.h"
#include "qr_fixtures.h"

#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixtures;

// Draws QR images in memory, passes them to qr::decodeImage and compares the returned strings with
// the expected list, order included. Each _data method fills a table, and Qt Test runs the method
// of the same name once per row, which reads its values with QFETCH. File reading is checked
// apart: codes saved in a temporary folder go through qr::decodeFile, whose status separates a
// successful read, a file that is no image and a path that cannot be read. When qrencode is
// absent, the skip in initTestCase stops the whole class.
class TestQrDecoder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!haveQrencode())
            QSKIP("qrencode is not installed (scripts/setup.sh installs it)");
    }

    void decodesImages_data() {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QStringList>("expected");

        const QImage a = qrCode(kLinkA), b = qrCode(kLinkB), c = qrCode(kLinkC);
        QTest::newRow("one code") << a << QStringList{kLinkA};
        QTest::newRow("upper-case scheme kept as written")
            << qrCode(QStringLiteral("OTPAUTH://TOTP/X?SECRET=ABC"))
            << QStringList{QStringLiteral("OTPAUTH://TOTP/X?SECRET=ABC")};
        // Two side by side (the right one a little higher) and one below: read row by row.
        QTest::newRow("three codes in reading order")
            << canvas({1100, 1000}, {{{560, 40}, b}, {{20, 60}, a}, {{300, 560}, c}})
            << QStringList{kLinkA, kLinkB, kLinkC};
        QTest::newRow("turned 30 degrees") << rotated(a, 30) << QStringList{kLinkA};
        QTest::newRow("upside down") << rotated(a, 180) << QStringList{kLinkA};
        // The two grey levels are the modules and then the ground. They are 45 steps apart here,
        // against 255 for black on white.
        QTest::newRow("low contrast") << recoloured(a, 120, 165) << QStringList{kLinkA};
        // The code's ground is 150 and the canvas around it 140, so only 10 steps mark its edge.
        QTest::newRow("dim photo")
            << canvas({1024, 768}, {{{300, 200}, recoloured(a, 105, 150)}}, QColor(140, 140, 140))
            << QStringList{kLinkA};
        // Same code with the levels swapped: the modules are now lighter than the ground.
        QTest::newRow("light on dark") << recoloured(a, 230, 20) << QStringList{kLinkA};
        QTest::newRow("small code in a full-HD screenshot")
            << canvas({1920, 1080}, {{{1500, 700}, qrCode(kLinkA, 3)}}, QColor(0xde, 0xe2, 0xe6))
            << QStringList{kLinkA};
        // The lambda runs at once. It turns the light pixels into transparent black, so the ground
        // differs from the dark modules in alpha alone.
        QTest::newRow("transparent ground") << [&] {
            // The copy needs an alpha channel, and setPixel() on an indexed image would take a
            // palette index instead of a colour.
            QImage clear = a.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < clear.height(); ++y)
                for (int x = 0; x < clear.width(); ++x)
                    if (qGray(clear.pixel(x, y)) > 128)
                        clear.setPixel(x, y, qRgba(0, 0, 0, 0));
            return clear;
        }() << QStringList{kLinkA};
        // Read at half size first, at full size when that finds nothing.
        QTest::newRow("4K screenshot, fine and coarse codes")
            << canvas({3840, 2160},
                      {{{3000, 1500}, qrCode(kLinkB, 2)}, {{400, 300}, qrCode(kLinkA, 8)}})
            << QStringList{kLinkA, kLinkB};
        QTest::newRow("4K screenshot, fine code only")
            << canvas({3840, 2160}, {{{3000, 1500}, qrCode(kLinkB, 2)}}) << QStringList{kLinkB};
        // Text that is no otpauth link comes back unchanged: sorting out links is not
        // decodeImage's job.
        QTest::newRow("not a link") << qrCode(QStringLiteral("Hello, world"))
                                    << QStringList{QStringLiteral("Hello, world")};
        QTest::newRow("transfer code") << qrCode(kMigrationLink) << QStringList{kMigrationLink};
        // Finding no code is an empty list, the same result as for the null image in the next row.
        QTest::newRow("blank") << canvas({800, 600}, {}) << QStringList{};
        QTest::newRow("null image") << QImage() << QStringList{};
    }
    void decodesImages() {
        QFETCH(QImage, image);
        QFETCH(QStringList, expected);
        QCOMPARE(qr::decodeImage(image), expected);
    }

    void readsImageFiles_data() {
        QTest::addColumn<QByteArray>("format");
        for (const char* f : {"png", "jpg", "bmp", "gif", "webp"})
            QTest::newRow(f) << QByteArray(f);
    }
    void readsImageFiles() {
        QFETCH(QByteArray, format);
        // What can be written depends on the installed image plugins. The skip drops this row
        // alone, and the other formats still run.
        if (!QImageWriter::supportedImageFormats().contains(format))
            QSKIP("Qt cannot write this format here");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("code.") + QString::fromLatin1(format));
        QVERIFY(qrCode(kLinkB).save(path, format.constData()));
        const qr::FileResult result = qr::decodeFile(path);
        QCOMPARE(result.status, qr::Status::Read);
        QCOMPARE(result.codes, QStringList{kLinkB});
    }

    void tellsUnreadableFromNotAnImage() {
        QTemporaryDir dir;
        // The .png ending is deliberate: the status must follow from the content, not from the
        // name.
        const QString text = dir.filePath(QStringLiteral("notes.png"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("these are not pixels");
        // Closing flushes the text to disk before decodeFile opens the same path.
        f.close();
        QCOMPARE(qr::decodeFile(text).status, qr::Status::NotAnImage);
        QCOMPARE(qr::decodeFile(dir.filePath(QStringLiteral("missing.png"))).status,
                 qr::Status::Unreadable);
        QCOMPARE(qr::decodeFile(dir.path()).status, qr::Status::Unreadable); // a folder
    }
};

QTEST_GUILESS_MAIN(TestQrDecoder)
#include "tst_qr_decoder.moc"
