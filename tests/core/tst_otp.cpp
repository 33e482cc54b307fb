// Codes of every kind of record through otp::code_at: the published vectors of counter-based
// and SHA-2 codes, Steam codes, and the records that cannot make a code.
#include "core/errors.h"
#include "core/otp.h"
#include "core/totp_logic.h"

#include <QtTest>

namespace {
// Base32 of the ASCII keys of the reference vectors: 20, 32 and 64 bytes of "1234567890...".
const QString kKey20 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// The 52 characters carry 260 bits: 32 whole bytes and 4 bits left over. No = padding follows, so
// these rows also need a decoder that takes unpadded text.
const QString kKey32 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA");
// Here 103 characters carry 515 bits, which is 64 bytes and 3 spare bits, again without padding.
const QString kKey64 =
    QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"
                   "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNA");
} // namespace

// QtTest runs the private slots and pairs each with the slot of the same name ending in _data: a
// test body runs once per row and fetches the columns by name. A column's name and type must
// therefore agree with the QFETCH that reads it. Each body builds its own record, so rows don't
// depend on one another.
class TestOtp : public QObject {
    Q_OBJECT
private slots:
    // RFC 4226, appendix D: the counter of the record, never the time.
    void counterBasedCodes_data() {
        QTest::addColumn<qint64>("counter");
        QTest::addColumn<QString>("code");
        // The index is the counter: codes[0] belongs to counter 0 and codes[9] to counter 9, so
        // the order must stay.
        const char* codes[] = {"755224", "287082", "359152", "969429", "338314",
                               "254676", "287922", "162583", "399871", "520489"};
        for (int i = 0; i < 10; ++i)
            QTest::addRow("%d", i) << qint64(i) << QString::fromLatin1(codes[i]);
    }
    void counterBasedCodes() {
        QFETCH(qint64, counter);
        QFETCH(QString, code);
        Account a =
            makeAccount({{"name", "h"}, {"secret", kKey20.toStdString()}, {"type", "hotp"}});
        a.setOptionalKey("counter", counter);
        QCOMPARE(otp::code_at(a, 0), code);
        QCOMPARE(otp::code_at(a, 1234567890), code);
    }

    // RFC 6238, appendix B, 8 digits.
    void timeBasedCodesOfEveryHash_data() {
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("code");
        // The second and third times are two seconds apart but lie on either side of a step
        // boundary: 1111111109 / 30 gives step 37037036 and 1111111111 / 30 gives 37037037. The
        // last time is above the 32-bit range, so it needs the 64-bit type all the way. The code
        // 07081804 must keep its leading zero, which is why codes are compared as text.
        const struct {
            qint64 t;
            const char *sha1, *sha256, *sha512;
        } rows[] = {
            {59, "94287082", "46119246", "90693936"},
            {1111111109, "07081804", "68084774", "25091201"},
            {1111111111, "14050471", "67062674", "99943326"},
            {1234567890, "89005924", "91819424", "93441116"},
            {2000000000, "69279037", "90698825", "38618901"},
            {20000000000, "65353130", "77737706", "47863826"},
        };
        for (const auto& r : rows) {
            // An empty algorithm stands for SHA1 without being named. SHA256 is written in
            // capitals and sha512 in small letters, so both spellings have to reach the right
            // hash.
            QTest::addRow("SHA1 %lld", r.t) << QString() << r.t << QString::fromLatin1(r.sha1);
            QTest::addRow("SHA256 %lld", r.t) << "SHA256" << r.t << QString::fromLatin1(r.sha256);
            QTest::addRow("sha512 %lld", r.t) << "sha512" << r.t << QString::fromLatin1(r.sha512);
        }
    }
    void timeBasedCodesOfEveryHash() {
        QFETCH(QString, algorithm);
        QFETCH(qint64, time);
        QFETCH(QString, code);
        // Each hash has a reference key of its own length, and the wrong key gives other codes.
        // The comparison is case-sensitive and sha512 is reached as the remaining case, so a new
        // algorithm in the rows needs its own branch here.
        const QString key = algorithm.isEmpty()                 ? kKey20
                            : algorithm.compare(u"SHA256") == 0 ? kKey32
                                                                : kKey64;
        Account a = makeAccount({{"name", "t"}, {"secret", key.toStdString()}, {"digits", 8}});
        a.setOptionalKey("algorithm", algorithm.toStdString());
        QCOMPARE(otp::code_at(a, time), code);
        // For plain SHA1 records the general entry point and the one in totp_logic must agree on
        // the same record and time.
        if (algorithm.isEmpty())
            QCOMPARE(otp::code_at(a, time), totp_logic::generate_for_account(a, time));
    }

    // Reference values made once with Python's hmac from the published algorithm (HMAC-SHA1 of
    // the 30-second step, the truncated value in base 26, least significant character first);
    // the record's digits and period do not count.
    void steamCodes_data() {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("code");
        // Time 59 tells the two periods apart: with 30 seconds it lies in step 1, with the
        // record's 60 it would lie in step 0 and give another code.
        QTest::newRow("59") << qint64(59) << "PV9M4";
        QTest::newRow("1111111109") << qint64(1111111109) << "PY4YB";
        QTest::newRow("1234567890") << qint64(1234567890) << "VHHQY";
        QTest::newRow("2000000000") << qint64(2000000000) << "9N776";
    }
    void steamCodes() {
        QFETCH(qint64, time);
        QFETCH(QString, code);
        const Account a = makeAccount({{"name", "s"},
                                       {"secret", kKey20.toStdString()},
                                       {"digits", 8},
                                       {"period", 60},
                                       {"type", "steam"}});
        QCOMPARE(otp::code_at(a, time), code);
    }

    void recordsThatMakeNoCode_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("message");
        // The messages are compared as beginnings, so a row may leave out a variable ending. GEZA
        // is valid Base32, so in the rows that use it the refusal comes from the other field.
        QTest::newRow("no secret") << "{\"name\":\"a\",\"type\":\"hotp\"}"
                                   << "Invalid account record: no secret text";
        QTest::newRow("unknown type")
            << "{\"secret\":\"GEZA\",\"type\":\"motp\"}"
            << "Unsupported account type: only totp, hotp and steam records make codes";
        QTest::newRow("unknown algorithm") << "{\"secret\":\"GEZA\",\"algorithm\":\"MD5\"}"
                                           << "Unsupported algorithm in account record: only SHA1, "
                                              "SHA256 and SHA512 are supported";
        QTest::newRow("negative counter")
            << "{\"secret\":\"GEZA\",\"type\":\"hotp\",\"counter\":-1}"
            << "Invalid counter in account record: expected a whole number from 0 to "
               "9223372036854775807";
        // One more than the largest signed 64-bit number. The JSON library still reads it as an
        // unsigned whole number, so the range has to be checked before it is turned into a signed
        // one.
        QTest::newRow("counter above the range")
            << "{\"secret\":\"GEZA\",\"type\":\"hotp\",\"counter\":9223372036854775808}"
            << "Invalid counter in account record: expected a whole number from 0 to "
               "9223372036854775807";
        QTest::newRow("text counter")
            << "{\"secret\":\"GEZA\",\"type\":\"hotp\",\"counter\":\"3\"}"
            << "Invalid counter in account record: expected a whole number from 0 to "
               "9223372036854775807";
        // The digit 1 is not in the Base32 alphabet. The expected text ends after the colon, so
        // the detail that follows is left open.
        QTest::newRow("bad secret") << "{\"secret\":\"1\",\"type\":\"steam\"}"
                                    << "Invalid Base32 secret: ";
    }
    void recordsThatMakeNoCode() {
        QFETCH(QString, record);
        QFETCH(QString, message);
        // The record is read from JSON text so that it can hold values of the wrong type or range,
        // such as the text "3" for a counter.
        const Account a = Account::fromJson(nlohmann::ordered_json::parse(record.toStdString()));
        try {
            otp::code_at(a, 0);
            // Reached when a code was made after all. Without this line such a row would pass, as
            // nothing would have been compared.
            QFAIL("no error");
        } catch (const VorlixError& e) {
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
    }

    // No reference code is compared here: the test asks that the largest counter is accepted
    // without an exception and gives the usual six digits.
    void largestCounterMakesACode() {
        const Account a = makeAccount(
            {{"secret", kKey20.toStdString()}, {"type", "hotp"}, {"counter", otp::kMaxCounter}});
        QCOMPARE(otp::code_at(a, 0).size(), 6);
    }
};

QTEST_GUILESS_MAIN(TestOtp)
#include "tst_otp.moc"
