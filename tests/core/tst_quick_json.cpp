// The quick reader of the accounts file's JSON: what it reads, it reads exactly as the library
// does (kinds of numbers and key order included); what it does not read, it leaves to the library.
#include "core/quick_json.h"
#include "support/same_json.h"

#include <QtTest>

namespace {
using Json = nlohmann::ordered_json;

// Hands the reader a begin and end pointer and returns its verdict: true means `out` holds the
// whole value, false means the text was declined. The tests look at `out` only after true.
bool quick(const QByteArray& text, Json& out) {
    return quick_json::read(text.constBegin(), text.constEnd(), out);
}
} // namespace

// Both tests take the library as yardstick: Json::parse supplies the expected value for text the
// quick reader takes, and Json::accept confirms the `json` column for text it declines.
class TestQuickJson : public QObject {
    Q_OBJECT
private slots:
    void readsTheCommonFormAsTheLibrary_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("accounts file")
            << QByteArray("{\n    \"accounts\": {\n        \"list\": [\n            {\"name\": "
                          "\"user@example.com\", \"issuer\": \"Example\", \"secret\": "
                          "\"JBSWY3DPEHPK3PXP\", \"digits\": 6, \"period\": 30}\n        ]\n"
                          "    },\n    \"selected\": 0\n}\n");
        // The result is {"b": {"c": 3}, "a": null}: the second "b" replaces the value 1 but keeps
        // its place ahead of "a".
        QTest::newRow("repeated key: first place, last value")
            << QByteArray("{\"b\": 1, \"a\": [2], \"b\": {\"c\": 3}, \"a\": null}");
        QTest::newRow("nesting and empties")
            << QByteArray("[[], {}, [[1, {\"x\": [null, true, false]}]], {\"e\": {}}, \"\"]");
        // The library stores 0 as unsigned but -0 as signed, so the minus sign decides the kind
        // even when the value is zero.
        QTest::newRow("integers: unsigned, signed, zeros, 18 digits")
            << QByteArray("[0, -0, 7, -7, 999999999999999999, -999999999999999999]");
        // The last string holds a zero byte between its two letters, so its length must be kept;
        // code that stops at a terminator would return "a".
        QTest::newRow("escapes") << QByteArray(
            "[\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\", \"a\\u0000b\"]");
        // The pair d83d, de00 gives 0x10000 + (0x3d << 10) + 0x200 = U+1F600. The "x" after the
        // second pair shows that reading resumes right behind it.
        QTest::newRow("\\u escapes: two, three and four UTF-8 bytes, any case") << QByteArray(
            "[\"\\u00e9\\u00E9\", \"\\u20ac\", \"\\ud83d\\ude00\", \"\\uD83D\\uDE00x\"]");
        QTest::newRow("UTF-8 as it stands") << QByteArray("[\"caf\xc3\xa9 \xe2\x82\xac "
                                                          "\xf0\x9f\x98\x80 \xef\xbf\xbf\"]");
        QTest::newRow("white space everywhere") << QByteArray(" \t\r\n{ \"a\" : [ 1 , 2 ] } \n");
        QTest::newRow("a lone value") << QByteArray("\"just text\"");
    }
    void readsTheCommonFormAsTheLibrary() {
        QFETCH(QByteArray, text);
        const Json expected = Json::parse(text.constBegin(), text.constEnd());
        Json read;
        QVERIFY(quick(text, read));
        // Json's own == takes a signed 7 and an unsigned 7 as equal, so it could not reveal a
        // wrong kind of number.
        QVERIFY2(sameJson(read, expected), read.dump().c_str());
    }

    // Outside the common form, good JSON or not: the caller falls back to the library.
    void leavesTheRestToTheLibrary_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("json"); // whether the library reads it
        QTest::newRow("fraction") << QByteArray("[1.5]") << true;
        QTest::newRow("exponent") << QByteArray("[1e3]") << true;
        // This number would fit a signed 64-bit integer. The limit goes by the count of digits,
        // and the longest numbers taken above have 18.
        QTest::newRow("19 digits") << QByteArray("[1000000000000000000]") << true;
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf{}") << true;
        QTest::newRow("65 levels") << QByteArray(65, '[') + QByteArray(65, ']') << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("cut off") << QByteArray("{\"a\": [1, 2") << false;
        QTest::newRow("cut-off string") << QByteArray("[\"abc") << false;
        QTest::newRow("trailing text") << QByteArray("{} x") << false;
        QTest::newRow("trailing comma") << QByteArray("[1, 2,]") << false;
        QTest::newRow("leading zero") << QByteArray("[01]") << false;
        QTest::newRow("lone minus") << QByteArray("[-]") << false;
        QTest::newRow("broken word") << QByteArray("[tru]") << false;
        // Here the C++ escape puts a raw tab byte into the text, which JSON forbids inside a
        // string; the two-character form \t in the table above is fine.
        QTest::newRow("control character") << QByteArray("[\"a\tb\"]") << false;
        QTest::newRow("unknown escape") << QByteArray("[\"\\x\"]") << false;
        QTest::newRow("short \\u") << QByteArray("[\"\\u12\"]") << false;
        QTest::newRow("lone low surrogate") << QByteArray("[\"\\udc00\"]") << false;
        QTest::newRow("high surrogate alone") << QByteArray("[\"\\ud83dx\"]") << false;
        QTest::newRow("high surrogate, no low") << QByteArray("[\"\\ud83d\\u0041\"]") << false;
        // C0 80 would spell U+0000 in two bytes where one is enough. The next two rows encode
        // U+D800 and U+110000, neither of which UTF-8 may carry.
        QTest::newRow("overlong UTF-8") << QByteArray("[\"\xc0\x80\"]") << false;
        QTest::newRow("UTF-8 surrogate") << QByteArray("[\"\xed\xa0\x80\"]") << false;
        QTest::newRow("past U+10FFFF") << QByteArray("[\"\xf4\x90\x80\x80\"]") << false;
        QTest::newRow("cut-off UTF-8") << QByteArray("[\"\xe2\x82\"]") << false;
        QTest::newRow("key not text") << QByteArray("{1: 2}") << false;
    }
    void leavesTheRestToTheLibrary() {
        QFETCH(QByteArray, text);
        QFETCH(bool, json);
        // Checks the table itself, so a row cannot claim the wrong thing about the library.
        QCOMPARE(Json::accept(text.constBegin(), text.constEnd()), json);
        Json read;
        QVERIFY(!quick(text, read));
    }
};

QTEST_GUILESS_MAIN(TestQuickJson)
#include "tst_quick_json.moc"
