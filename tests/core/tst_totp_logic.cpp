// The code generator: reference vectors, strict Base32, code lengths, periods and record readers.
#include "core/errors.h"
#include "core/totp_logic.h"
#include "support/temp_env.h"

#include <QMessageAuthenticationCode>
#include <QtTest>

using namespace totp_logic;

namespace {
// Base32 of the ASCII key "12345678901234567890" of the reference vectors.
const QString kRfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// Encodes without "=" at the end, so the decoder has to fill up the length. A register collects
// bits and gives out five at a time: the single byte 11 yields 1, "B", and its last three bits,
// moved up by two, yield 12, "M".
QString base32(const QByteArray& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString out;
    quint32 bits = 0;
    int count = 0;
    for (char b : bytes) {
        // At most 4 bits wait when a byte arrives, so only the low 12 matter and older bits may
        // fall off the top. Without the quint8 cast a negative char would be sign-extended and
        // overwrite the waiting bits.
        bits = (bits << 8) | quint8(b);
        count += 8;
        while (count >= 5) {
            count -= 5;
            out += QLatin1Char(alphabet[(bits >> count) & 31]);
        }
    }
    // The remaining 1 to 4 bits are filled with zeros on the right to make a last character.
    if (count > 0)
        out += QLatin1Char(alphabet[(bits << (5 - count)) & 31]);
    return out;
}

// An independent reference: RFC 4226 on top of Qt's own HMAC.
QString referenceCode(const QByteArray& key, quint64 counter, int digits) {
    // The counter goes in as eight bytes, highest first: i = 0 takes the top byte with a shift of
    // 56, i = 7 the lowest with a shift of 0.
    QByteArray message(8, '\0');
    for (int i = 0; i < 8; ++i)
        message[i] = char(counter >> (56 - 8 * i));
    const QByteArray mac = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1);
    // SHA-1 gives 20 bytes. The low four bits of the last one choose an offset from 0 to 15, so
    // the four bytes read next end at index 18 at the latest.
    const int o = mac[19] & 0x0f;
    // Each byte passes through quint8 so that a negative char does not spill ones into the higher
    // bytes. The mask then drops the top bit and leaves a 31-bit value.
    const quint32 v = ((quint32(quint8(mac[o])) << 24) | (quint32(quint8(mac[o + 1])) << 16) |
                       (quint32(quint8(mac[o + 2])) << 8) | quint32(quint8(mac[o + 3]))) &
                      0x7fffffff;
    // 64 bits wide, because the power of ten passes the 32-bit range from ten digits on.
    quint64 p = 1;
    for (int i = 0; i < digits; ++i)
        p *= 10;
    return QStringLiteral("%1").arg(v % p, digits, 10, QLatin1Char('0'));
}

Account record(const char* json) {
    return Account::fromJson(nlohmann::ordered_json::parse(json));
}
} // namespace

// Expected codes come from the RFC 6238 vectors, from referenceCode for keys of other lengths, and
// from fixed strings. The tests pass the time in seconds to the generator; only
// currentTimeComesFromTheClock reads it through the clock, which FixedClock sets, so no expected
// code depends on when the tests run.
class TestTotpLogic : public QObject {
    Q_OBJECT
private slots:
    void rfc6238Vectors_data() {
        // clang-format off
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("code");
        QTest::newRow("59") << qint64(59) << "94287082";
        // With a period of 30 this time falls in step 37037036 and the next row, two seconds
        // later, in 37037037. The code also starts with a zero that must not be lost.
        QTest::newRow("1111111109") << qint64(1111111109) << "07081804";
        QTest::newRow("1111111111") << qint64(1111111111) << "14050471";
        QTest::newRow("1234567890") << qint64(1234567890) << "89005924";
        QTest::newRow("2000000000") << qint64(2000000000) << "69279037";
        // This time does not fit in 32 bits, so the path from time to counter has to be 64-bit.
        QTest::newRow("20000000000") << qint64(20000000000) << "65353130";
        // clang-format on
    }
    void rfc6238Vectors() {
        QFETCH(qint64, time);
        QFETCH(QString, code);
        QCOMPARE(generate_totp_at(kRfcSecret, 8, 30, time), code);
        // Lower case and blanks between groups are the same secret.
        QCOMPARE(generate_totp_at(QStringLiteral("gezd gnbv gy3t qojq GEZD GNBV GY3T QOJQ"), 8, 30,
                                  time),
                 code);
    }

    void currentTimeComesFromTheClock() {
        // 59.9 belongs to step 1, like the vector for 59. Rounding would give 60, which is step 2
        // and another code.
        FixedClock clock(59.9); // the fraction is cut off
        QCOMPARE(generate_totp(kRfcSecret, 8, 30), QStringLiteral("94287082"));
        clock.set(60.0);
        QVERIFY(generate_totp(kRfcSecret, 8, 30) != QStringLiteral("94287082"));
        QCOMPARE(generate_totp(kRfcSecret).size(), 6);
    }

    void base32Decoding_data() {
        // clang-format off
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QByteArray>("bytes"); // empty with ok=false: must fail
        QTest::addColumn<bool>("ok");
        // Lengths 10, 12, 13 and 15 are filled with 6, 4, 3 and 1 "="; 9, 11 and 14 get 7, 5, 2.
        QTest::newRow("10 chars") << "GEZDGNBVGY" << QByteArray("123456") << true;
        QTest::newRow("12 chars") << "GEZDGNBVGY3Q" << QByteArray("1234567") << true;
        QTest::newRow("13 chars") << "GEZDGNBVGY3TQ" << QByteArray("12345678") << true;
        QTest::newRow("15 chars") << "GEZDGNBVGY3TQOI" << QByteArray("123456789") << true;
        QTest::newRow("9 chars") << "GEZDGNBVG" << QByteArray() << false;
        QTest::newRow("11 chars") << "GEZDGNBVGY3" << QByteArray() << false;
        QTest::newRow("14 chars") << "GEZDGNBVGY3TQO" << QByteArray() << false;
        QTest::newRow("own padding") << "GEZDGNBVGY======" << QByteArray("123456") << true;
        // The secret's own "=" counts towards the length: 14 characters get two more, which makes
        // the three that 13 characters need.
        QTest::newRow("part padding") << "GEZDGNBVGY3TQ=" << QByteArray("12345678") << true;
        // One more "=" would fill this to 16, but that makes eight in a row, and no valid secret
        // ends in so many.
        QTest::newRow("7 of own =") << "GEZDGNBV=======" << QByteArray() << false;
        // "Z" is 11001 and "Y" is 11000. They differ only in the two leftover bits, which are
        // dropped without a check, so both secrets give the same bytes.
        QTest::newRow("leftover bits") << "GEZDGNBVGZ" << QByteArray("123456") << true;
        QTest::newRow("lower, blanks") << " gezd gnbv gy " << QByteArray("123456") << true;
        QTest::newRow("24 chars") << "JBSWY3DPEHPK3PXPJBSWY3DP" << QByteArray::fromHex("48656c6c6f21deadbeef48656c6c6f") << true;
        QTest::newRow("empty") << "" << QByteArray("") << true;
        QTest::newRow("blanks only") << "   " << QByteArray("") << true;
        // Upper-casing may turn a non-ASCII letter into an ASCII one: U+0131 becomes "I".
        QTest::newRow("dotless i") << QString::fromUtf8("GEZDGNBVG\u0131") << QByteArray("123452") << true;
        // Only the blank is skipped. A tab or a line break counts as a wrong character, even at
        // the end.
        QTest::newRow("tab") << "GEZDGNBV\tGY" << QByteArray() << false;
        QTest::newRow("line break") << "GEZDGNBVGY\n" << QByteArray() << false;
        // The alphabet has no 0, 1, 8 or 9, and the decoder does not read 0 as "O" or 1 as "I".
        QTest::newRow("digit 0") << "GEZDGNB0GY" << QByteArray() << false;
        QTest::newRow("digit 1") << "GEZDGNB1GY" << QByteArray() << false;
        QTest::newRow("digit 8") << "GEZDGNB8GY" << QByteArray() << false;
        QTest::newRow("digit 9") << "GEZDGNB9GY" << QByteArray() << false;
        QTest::newRow("accented") << QString::fromUtf8("GEZDGNBVG\u00c9") << QByteArray() << false;
        QTest::newRow("inner =") << "GEZDGNBV=Y" << QByteArray() << false;
        QTest::newRow("= alone") << "=" << QByteArray() << false;
        QTest::newRow("8 =") << "========" << QByteArray() << false;
        // clang-format on
    }
    void base32Decoding() {
        QFETCH(QString, secret);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        if (ok) {
            QCOMPARE(decode_base32(secret), bytes);
            QCOMPARE(generate_totp_at(secret, 6, 30, 59).size(),
                     6); // an empty key gives a code too
        } else {
            // Written out instead of using the macro because the message is checked too. Only its
            // beginning is compared, so the rest of the wording may change.
            try {
                decode_base32(secret);
                QFAIL("decoded");
            } catch (const VorlixError& e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("Invalid Base32 secret")),
                         qPrintable(e.message()));
            }
            // The generator must pass the decoder's refusal on and not make a code from part of a
            // key.
            QVERIFY_THROWS_EXCEPTION(VorlixError, generate_totp_at(secret, 6, 30, 59));
        }
    }

    void emptySecretGivesACode() {
        // HMAC is defined for a key of no bytes, so an empty secret is calculated like any other.
        QCOMPARE(generate_totp_at(QString(), 6, 30, 59), QStringLiteral("812658"));
    }

    // Keys shorter than, equal to and longer than the hash block (hashed first) against Qt's HMAC.
    void hmacMatchesReference_data() {
        // clang-format off
        QTest::addColumn<int>("keyLength");
        for (int n : {1, 20, 63, 64, 65, 100})
            QTest::addRow("%d bytes", n) << n;
        // clang-format on
    }
    void hmacMatchesReference() {
        QFETCH(int, keyLength);
        QByteArray key(keyLength, '\0');
        // The cast keeps the value modulo 256, and as 37 is odd no byte repeats within these
        // lengths, so a misplaced byte changes the key. From i = 4, which gives 159, bytes above
        // 127 occur as well.
        for (int i = 0; i < keyLength; ++i)
            key[i] = char(i * 37 + 11);
        // The steps are 0, 56666666 and 666666666. Time 0 covers a counter of zero bytes only.
        for (qint64 t : {qint64(0), qint64(1700000000), qint64(20000000000)})
            QCOMPARE(generate_totp_at(base32(key), 8, 30, t),
                     referenceCode(key, quint64(t / 30), 8));
    }

    void codeLengths_data() {
        // clang-format off
        QTest::addColumn<int>("digits");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("code");
        // The 31-bit values at these times are 1094287082 and 907081804.
        QTest::newRow("2") << 2 << qint64(59) << "82";
        QTest::newRow("2, leading zero") << 2 << qint64(1111111109) << "04";
        QTest::newRow("6") << 6 << qint64(59) << "287082";
        QTest::newRow("10") << 10 << qint64(59) << "1094287082";
        QTest::newRow("10, leading zero") << 10 << qint64(1111111109) << "0907081804";
        // A 31-bit value has at most ten digits, so anything longer only gains zeros in front.
        QTest::newRow("16") << 16 << qint64(59) << "0000001094287082";
        // clang-format on
    }
    void codeLengths() {
        QFETCH(int, digits);
        QFETCH(qint64, time);
        QFETCH(QString, code);
        QCOMPARE(generate_totp_at(kRfcSecret, digits, 30, time), code);
    }

    // With a period of 7, second 13 is the last of step 1, 14 to 20 make up step 2, and 21 opens
    // step 3. Step 1 gives the same code as second 59 does with a period of 30.
    void codeChangesAtPeriodBoundaries() {
        const auto at = [](qint64 t) { return generate_totp_at(kRfcSecret, 6, 7, t); };
        QCOMPARE(at(13), QStringLiteral("287082"));
        QCOMPARE(at(14), QStringLiteral("359152"));
        QCOMPARE(at(20), at(14));
        QCOMPARE(at(21), QStringLiteral("969429"));
    }

    // 17 is one past the longest code, and a period of 0 would mean dividing by zero. The
    // generator has to refuse these itself, since it can be called without a record.
    void argumentsThatCannotMakeACode() {
        QVERIFY_THROWS_EXCEPTION(VorlixError, generate_totp_at(kRfcSecret, 0, 30, 59));
        QVERIFY_THROWS_EXCEPTION(VorlixError, generate_totp_at(kRfcSecret, 17, 30, 59));
        QVERIFY_THROWS_EXCEPTION(VorlixError, generate_totp_at(kRfcSecret, 6, 0, 59));
        QVERIFY_THROWS_EXCEPTION(VorlixError, generate_totp_at(kRfcSecret, 6, -30, 59));
    }

    void recordReaders_data() {
        // clang-format off
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("digits"); // 0: digits_of throws
        QTest::addColumn<int>("period"); // 0: period_of throws
        // A missing key means the default of 6 or 30. A key that is present but null is an error,
        // as the last row shows.
        QTest::newRow("missing") << QByteArray(R"({"secret": "A"})") << 6 << 30;
        QTest::newRow("set") << QByteArray(R"({"digits": 8, "period": 60})") << 8 << 60;
        // period_of goes up to the largest 32-bit int, far beyond the 120 of
        // account_rules::periodInRange, so one check cannot replace the other.
        QTest::newRow("limits") << QByteArray(R"({"digits": 16, "period": 2147483647})") << 16 << 2147483647;
        QTest::newRow("zero") << QByteArray(R"({"digits": 0, "period": 0})") << 0 << 0;
        QTest::newRow("negative") << QByteArray(R"({"digits": -6, "period": -30})") << 0 << 0;
        QTest::newRow("text") << QByteArray(R"({"digits": "6", "period": "30"})") << 0 << 0;
        // The kind of number counts, not its value: 6.0 is whole but stored as a float. The
        // library stores 1e9 as a float too.
        QTest::newRow("float") << QByteArray(R"({"digits": 6.0, "period": 30.0})") << 0 << 0;
        QTest::newRow("exponent") << QByteArray(R"({"digits": 1e9, "period": 1e9})") << 0 << 0;
        QTest::newRow("too large") << QByteArray(R"({"digits": 17, "period": 2147483648})") << 0 << 0;
        // Cut down to an int, both numbers would turn into -1, so the range has to be checked at
        // full width before narrowing.
        QTest::newRow("huge") << QByteArray(R"({"digits": 18446744073709551615, "period": 9223372036854775807})") << 0 << 0;
        QTest::newRow("bool, null") << QByteArray(R"({"digits": true, "period": null})") << 0 << 0;
        // clang-format on
    }
    void recordReaders() {
        QFETCH(QByteArray, json);
        QFETCH(int, digits);
        QFETCH(int, period);
        // Built outside any expected exception: a field of the wrong type must not stop the record
        // from being made, only the reader that needs the field.
        const Account a = record(json.constData());
        // 0 can mark a failure because neither reader ever returns it. The two are checked
        // separately, so a bad value in one field cannot hide the result of the other.
        if (digits)
            QCOMPARE(digits_of(a), digits);
        else
            QVERIFY_THROWS_EXCEPTION(VorlixError, digits_of(a));
        if (period)
            QCOMPARE(period_of(a), period);
        else
            QVERIFY_THROWS_EXCEPTION(VorlixError, period_of(a));
    }

    void codeOfARecord() {
        QCOMPARE(
            generate_for_account(record(R"({"secret": "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"})"), 59),
            QStringLiteral("287082"));
        QCOMPARE(
            generate_for_account(
                record(
                    R"({"name": "x", "secret": "gezdgnbvgy3tqojqgezdgnbvgy3tqojq", "digits": 8, "period": 30})"),
                59),
            QStringLiteral("94287082"));
        // The string "GEZDGNBV" is good Base32 but not a record. Building the record is part of
        // the checked expression, so the error may come from there or from making the code.
        for (const char* bad : {R"([])", R"("GEZDGNBV")", R"({"name": "x"})", R"({"secret": 12})",
                                R"({"secret": null})", R"({"secret": "GEZDGNBV", "period": 0})",
                                R"({"secret": "GEZDGNB1"})"})
            QVERIFY_THROWS_EXCEPTION(VorlixError, generate_for_account(record(bad), 59));
    }

    // The first group gets half the digits, rounded down, so an odd length puts the extra digit in
    // the second group: 7 / 2 = 3 leaves 4.
    void groupCode_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("shown");
        QTest::newRow("6: 3 + 3") << "123456" << 6 << "123 456";
        QTest::newRow("8: 4 + 4") << "12345678" << 8 << "1234 5678";
        QTest::newRow("7: 3 + 4") << "1234567" << 7 << "123 4567";
        QTest::newRow("5: 2 + 3") << "12345" << 5 << "12 345";
        QTest::newRow("2: 1 + 1") << "04" << 2 << "0 4";
        QTest::newRow("16: 8 + 8") << "0000001094287082" << 16 << "00000010 94287082";
    }
    void groupCode() {
        QFETCH(QString, code);
        QFETCH(int, digits);
        QFETCH(QString, shown);
        QCOMPARE(group_code(code, digits), shown);
    }

    void countdownUrgency_data() {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<bool>("urgent");
        // The change comes between 6 and 5 seconds; 0 still counts as urgent.
        for (const auto& [left, urgent] : std::initializer_list<std::pair<int, bool>>{
                 {120, false}, {30, false}, {6, false}, {5, true}, {1, true}, {0, true}})
            QTest::addRow("%d s", left) << left << urgent;
    }
    void countdownUrgency() {
        QFETCH(int, secondsLeft);
        QFETCH(bool, urgent);
        QCOMPARE(countdownIsUrgent(secondsLeft), urgent);
    }

    // Measures only and checks no code. The time lives outside the benchmark and moves on by 30
    // per call, so each call has a new counter, and decoding the secret is part of what is timed.
    void throughput() {
        const QString secret = QStringLiteral("JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI");
        qint64 t = 1700000000;
        QBENCHMARK {
            for (int i = 0; i < 1000; ++i)
                generate_totp_at(secret, 6, 30, t += 30);
        }
    }
};

QTEST_GUILESS_MAIN(TestTotpLogic)
#include "tst_totp_logic.moc"
