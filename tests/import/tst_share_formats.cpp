// What goes to another app or a phone comes back through our own readers without loss of what
// each format holds: links, the list of links, the vault JSON, the transfer codes, and the QR
// codes of the printable sheet (decoded from the drawn SVG).
#include "desktop/qr_decoder.h"
#include "import/account_import.h"
#include "import/share_formats.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QtTest>

using namespace account_import;

namespace {
// Each record strains a different part of the formats: plain defaults, an empty issuer with
// characters that need escaping, a 60-second period, a counter, SHA512 with 8 digits, and Steam
// with 5. The tests below rely on this order and content: the first record's exact link, the
// sheet's texts and the count of transferable accounts all come from here.
AccountList records() {
    return {makeAccount({{"name", "ana@example.org"},
                         {"secret", "JBFHX9CSUMMI2IFV"},
                         {"issuer", "Example Mail"},
                         {"digits", 6},
                         {"period", 30}}),
            makeAccount({{"name", "ñandú & co: x/y?"},
                         {"secret", "KRSXG5CTMVRXEZLUKRSXG5CT"},
                         {"issuer", ""},
                         {"digits", 8},
                         {"period", 30}}),
            makeAccount({{"name", "Slow"},
                         {"secret", "MFRGGZDFMZTWQ2LK"},
                         {"issuer", "Bank=1&2"},
                         {"digits", 6},
                         {"period", 60}}),
            makeAccount({{"name", "Counter"},
                         {"secret", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"},
                         {"issuer", "Shop"},
                         {"digits", 6},
                         {"period", 30},
                         {"type", "hotp"},
                         {"counter", 41}}),
            makeAccount({{"name", "Wide"},
                         {"secret", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"},
                         {"issuer", "Cloud"},
                         {"digits", 8},
                         {"period", 30},
                         {"algorithm", "SHA512"}}),
            makeAccount({{"name", "Gamer"},
                         {"secret", "MFRGGZDFMZTWQ2LK"},
                         {"issuer", "Steam"},
                         {"digits", 5},
                         {"period", 30},
                         {"type", "steam"}})};
}

// What every format keeps of a time-based SHA-1 record.
void sameAccount(const Entry& entry, const Account& record) {
    // A failed check returns from this helper only, so the caller's loop goes on to the next
    // record while the test is already marked failed. Here the return also keeps a refused entry
    // from being dereferenced below.
    QVERIFY2(!entry.refused(), qPrintable(entry.reason));
    const Account& read = *entry.account;
    QCOMPARE(read.name(), record.name());
    QCOMPARE(read.issuer(), record.issuer());
    QCOMPARE(read.secret(), record.secret());
    QCOMPARE(read.type(), record.type());
    QCOMPARE(read.algorithm(), record.algorithm());
    QCOMPARE(read.counter(), record.counter());
    // A missing key counts as its default, so a record without "digits" equals one read back with
    // an explicit 6.
    QCOMPARE(read.json().value("digits", 6), record.json().value("digits", 6));
    if (read.type() != QLatin1String("hotp")) // a counter-based code has no period
        QCOMPARE(read.json().value("period", 30), record.json().value("period", 30));
}

// The modules of an SVG drawn by qrSvg, back into an image a decoder reads.
QImage imageOf(const QString& svg) {
    // Only the width is captured, as a QR code is square. Without a match the size is 0, the image
    // is null and no code can be decoded from it.
    const QRegularExpression box(QStringLiteral("viewBox=\"0 0 (\\d+) \\d+\""));
    const int size = box.match(svg).captured(1).toInt();
    const int scale = 6;
    QImage image(size * scale, size * scale, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the light modules have to be painted too.
    image.fill(Qt::white);
    QPainter p(&image);
    // Matches one unit square per dark module; if qrSvg wrote its path in another form, nothing
    // would be drawn here.
    const QRegularExpression module(QStringLiteral("M(\\d+),(\\d+)h1v1h-1z"));
    for (auto it = module.globalMatch(svg); it.hasNext();) {
        const auto m = it.next();
        // A module at M4,5 becomes the 6 by 6 pixel square whose corner is at (24,30).
        p.fillRect(m.captured(1).toInt() * scale, m.captured(2).toInt() * scale, scale, scale,
                   Qt::black);
    }
    return image;
}
} // namespace

class TestShareFormats : public QObject {
    Q_OBJECT
private slots:
    void linksReadBack() {
        const AccountList list = records();
        // Pins the exact text, which a round trip alone would not: the space becomes %20, the @
        // becomes %40, and default values are written out.
        QCOMPARE(share_formats::link(list[0]),
                 QStringLiteral("otpauth://totp/Example%20Mail:ana%40example.org?secret="
                                "JBFHX9CSUMMI2IFV&issuer=Example%20Mail&algorithm=SHA1&digits=6&"
                                "period=30"));
        const Entries fromList = readOtpauthLinks(share_formats::linkList(list).toUtf8());
        // Equal sizes are checked first because the loop indexes both lists.
        QCOMPARE(fromList.size(), list.size());
        for (qsizetype i = 0; i < list.size(); ++i)
            sameAccount(fromList[i], list[i]);
    }

    void vaultJsonReadsBack() {
        const AccountList list = records();
        const Input input = readData(QByteArray::fromStdString(share_formats::vaultJson(list)));
        QCOMPARE(input.format, Format::Aegis);
        QCOMPARE(input.entries.size(), list.size());
        for (qsizetype i = 0; i < list.size(); ++i)
            sameAccount(input.entries[i], list[i]);
    }

    void transferCodesReadBack() {
        AccountList list = records();
        // The first six records hold only four that fit, so these four bring the total to eight.
        // They leave out digits and period, which sameAccount compares through its defaults.
        for (int i = 0; i < 4; ++i)
            list << makeAccount({{"name", QStringLiteral("More %1").arg(i).toStdString()},
                                 {"secret", "GEZDGNBVGY3TQOJQ"},
                                 {"issuer", "Batch"}});
        // At most three accounts go in a code, so eight are split as 3, 3 and 2.
        const QStringList codes = share_formats::transferLinks(list, 3);
        // The 60-second and the Steam accounts do not fit the format; the eight others take three
        // codes.
        QCOMPARE(codes.size(), 3);
        Entries read;
        for (const QString& code : codes)
            read << readTransferLink(code);
        // Filtering keeps the list's order, which lets the entries joined from successive codes be
        // compared by index.
        AccountList fitting;
        for (const Account& a : list)
            if (share_formats::fitsTransfer(a))
                fitting << a;
        // The fixed number checks fitsTransfer itself: ten accounts less two.
        QCOMPARE(fitting.size(), 8);
        QCOMPARE(read.size(), fitting.size());
        for (qsizetype i = 0; i < fitting.size(); ++i)
            sameAccount(read[i], fitting[i]);
    }

    void printableSheetCodesScan() {
        const AccountList list = records();
        const QString sheet = share_formats::printableSheet(list, QStringLiteral("Sheet"));
        QVERIFY(sheet.contains(QStringLiteral("JBSW Y3DP EHPK 3PXP")));
        // The ampersand must arrive escaped, since the sheet is markup.
        QVERIFY(sheet.contains(QStringLiteral("ñandú &amp; co: x/y?")));
        QVERIFY(sheet.contains(QStringLiteral("8 digits")));
        QVERIFY(sheet.contains(QStringLiteral("60 seconds")));
        // The lazy match ends at the nearest closing tag; a greedy one could swallow several
        // drawings. The dot does not match a line break, so each drawing has to stay on one line.
        const QRegularExpression svg(QStringLiteral("<svg.*?</svg>"));
        qsizetype i = 0;
        for (auto it = svg.globalMatch(sheet); it.hasNext(); ++i) {
            const QStringList codes = qr::decodeImage(imageOf(it.next().captured(0)));
            QCOMPARE(codes.size(), 1);
            // The drawings must follow the order of the records, as i advances with the matches.
            QCOMPARE(codes.first(), share_formats::link(list[i]));
            sameAccount(readOtpauthLink(codes.first()), list[i]);
        }
        // Catches a sheet with missing codes; with none at all the loop would have checked
        // nothing.
        QCOMPARE(i, list.size());
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(TestShareFormats)
#include "tst_share_formats.moc"
