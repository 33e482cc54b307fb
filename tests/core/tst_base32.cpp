// Base32: the one acceptance rule (validity agrees with decoding), the fill, and the writer.
#include "core/base32.h"
#include "core/errors.h"

#include <QtTest>

// Checks the base32 functions through four tests, three of them about text and bytes agreeing in
// both directions. The validity table feeds one secret to isValidBase32 and to decode, and both
// must give the same verdict. Known vectors and generated keys then go through encode and back
// through decode, with and without the fill. The last table pins the two text helpers, normalized
// and padded. The tests share no state, so they can run in any order.
class TestBase32 : public QObject {
    Q_OBJECT
private slots:
    // isValidBase32 is true exactly when decode succeeds.
    void validity_data() {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("valid");

        // Every remainder of the length modulo 8, with and without the writer's own fill.
        const QString data = QStringLiteral("GEZDGNBVGY3TQOJQ");
        for (int length = 8; length < 16; ++length) {
            // These remainders hold a character that completes no byte. Eleven characters leave 3,
            // or 15 bits, while one byte needs two characters and two bytes need four.
            const bool valid = length % 8 != 1 && length % 8 != 3 && length % 8 != 6;
            const QString text = data.left(length);
            QTest::addRow("%d chars", length) << text << valid;
            // The fill does not rescue a bad length: 9 characters get seven "=", still invalid,
            // while 10 get six and stay valid.
            QTest::addRow("%d chars, filled", length) << base32::padded(text) << valid;
        }
        // A closing run of "=" in a multiple-of-8 text: only 1, 3, 4 and 6 exist in Base32.
        for (int run = 1; run < 8; ++run)
            QTest::addRow("%d of own =", run) << QString(8 - run, u'A') + QString(run, u'=')
                                              << QList<int>{1, 3, 4, 6}.contains(run);
        // The secret's own "=" counts toward the length that is filled.
        QTest::newRow("13 + one =") << "GEZDGNBVGY3TQ=" << true;
        // Eleven characters and one "=" make 12, so the fill adds four more and the closing run
        // becomes 5, which does not exist.
        QTest::newRow("11 + one =") << "GEZDGNBVGY3=" << false;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blanks only") << "   " << true;
        QTest::newRow("lower case, blanks") << "gezd gnbv gy" << true;
        QTest::newRow("= alone") << "=" << false;
        // The length is a multiple of 8, but the run has no data in front of it.
        QTest::newRow("16 =") << QString(16, u'=') << false;
        QTest::newRow("inner =") << "GEZDGNBV=Y" << false;
        // Only blanks are dropped. Without the tab the ten characters left would be valid, so this
        // row fails if tabs are stripped too.
        QTest::newRow("tab") << "GEZDGNBV\tGY" << false;
        QTest::newRow("line break") << "GEZDGNBVGY\n" << false;
        // Ten characters is a good length, so only the alphabet can refuse this text.
        QTest::newRow("digits 0 1 8 9") << "GEZDGNB0GY" << false;
        QTest::newRow("9 in the last place") << "GEZDGNBVG9" << false;
        QTest::newRow("accented") << QString::fromUtf8("GEZDGNBVG\u00c9") << false;
        // Upper-casing can make ASCII out of other letters, and change the length with it.
        QTest::newRow("dotless i") << QString::fromUtf8("GEZDGNBVG\u0131") << true;
        // Upper-casing turns the sharp s into "SS": 10 + 2 = 12 characters, remainder 4, valid. In
        // the next row 9 + 2 = 11 leaves 3.
        QTest::newRow("sharp s makes 12") << QString::fromUtf8("GEZDGNBVGY\u00df") << true;
        QTest::newRow("sharp s makes 11") << QString::fromUtf8("GEZDGNBVG\u00df") << false;
        QTest::newRow("emoji") << QString::fromUtf8("GEZDGNBVGY\U0001F600") << false;
    }
    void validity() {
        QFETCH(QString, secret);
        QFETCH(bool, valid);
        QCOMPARE(base32::isValidBase32(secret), valid);
        bool decoded = true;
        try {
            base32::decode(secret);
        } catch (const VorlixError&) {
            // Only VorlixError counts as a refusal; another exception type would escape and fail
            // the test.
            decoded = false;
        }
        QCOMPARE(decoded, valid);
    }

    // The test vectors of RFC 4648, section 10, without their padding; and back.
    void encode_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("f") << QByteArray("f") << "MY";
        QTest::newRow("fo") << QByteArray("fo") << "MZXQ";
        QTest::newRow("foo") << QByteArray("foo") << "MZXW6";
        QTest::newRow("foob") << QByteArray("foob") << "MZXW6YQ";
        QTest::newRow("fooba") << QByteArray("fooba") << "MZXW6YTB";
        QTest::newRow("foobar") << QByteArray("foobar") << "MZXW6YTBOI";
        QTest::newRow("high bytes") << QByteArray::fromHex("ff00fe80") << "74AP5AA";
    }
    void encode() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(base32::encode(bytes), text);
        QCOMPARE(base32::decode(text), bytes);
        // decode has to take the writer's bare text and the filled form alike.
        QCOMPARE(base32::decode(base32::padded(text)), bytes);
    }

    // Every key length round-trips: an importer's raw key comes back as the same bytes.
    void everyLengthRoundTrips() {
        QByteArray key;
        for (int n = 0; n <= 70; ++n) {
            const QString text = base32::encode(key);
            QVERIFY2(base32::isValidBase32(text), qPrintable(text));
            QCOMPARE(base32::decode(text), key);
            // Appending after the checks lets the first round test the empty key. Values wrap at
            // 256, so n = 4 gives 297, stored as 41, and high bytes occur as well.
            key.append(char(n * 73 + 5));
        }
    }

    void normalizedAndPadded_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<QString>("padded");
        QTest::newRow("groups") << "jbsw y3dp eh"
                                << "JBSWY3DPEH"
                                << "JBSWY3DPEH======";
        QTest::newRow("whole group") << "JBSWY3DP"
                                     << "JBSWY3DP"
                                     << "JBSWY3DP";
        QTest::newRow("own fill") << "jbswy3dpeh======"
                                  << "JBSWY3DPEH======"
                                  << "JBSWY3DPEH======";
        QTest::newRow("tab stays") << "ab\tc"
                                   << "AB\tC"
                                   << "AB\tC====";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void normalizedAndPadded() {
        QFETCH(QString, typed);
        QFETCH(QString, normalized);
        QFETCH(QString, padded);
        QCOMPARE(base32::normalized(typed), normalized);
        // padded gets the typed text, not the normalized one, so it must drop blanks and
        // upper-case by itself.
        QCOMPARE(base32::padded(typed), padded);
    }
};

QTEST_GUILESS_MAIN(TestBase32)
#include "tst_base32.moc"
