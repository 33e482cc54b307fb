// The small shared rules: whole numbers, hex digits, truth values, the digits and period ranges.
#include "core/account_rules.h"
#include "core/text_rules.h"

#include <QtTest>

using text_rules::Sign;

// Qt Test runs each slot once per row of the table slot named after it with _data, so the column
// names and types there must match the QFETCH lines. Slots without a table run once.
class TestSharedRules : public QObject {
    Q_OBJECT
private slots:
    void parseWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("signAllowed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        // Rows are filled by position and their types are checked only at run time. The qint64
        // parameter turns a plain 8 into the column's type, which streaming the int directly would
        // not.
        const auto row = [](const char* tag, const QString& text, bool sign, bool ok, qint64 v) {
            QTest::newRow(tag) << text << sign << ok << v;
        };
        row("digits", "8", false, true, 8);
        // The text is longer than any 64-bit number, yet its value is 8: the cap must depend on
        // the value, not on the length.
        row("leading zeros", "000000000000000000000000000008", false, true, 8);
        row("zero", "0", false, true, 0);
        row("empty", "", true, false, 0);
        row("plus", "+8", true, true, 8);
        row("minus", "-8", true, true, -8);
        row("plus where no sign", "+8", false, false, 0);
        row("minus where no sign", "-8", false, false, 0);
        row("sign alone", "+", true, false, 0);
        row("two signs", "+-8", true, false, 0);
        row("inner blank", "1 6", true, false, 0);
        row("outer blank", " 8", true, false, 0);
        row("fraction", "8.0", true, false, 0);
        row("hex", "0x8", true, false, 0);
        // Unicode counts this character and the next one as decimal digits, and QChar::isDigit
        // accepts them, so the parser has to test for ASCII 0 to 9 itself.
        row("arabic-indic digit", QString(QChar(0x0668)), true, false, 0);
        row("fullwidth digit", QString(QChar(0xFF18)), true, false, 0);
        // Long numbers stop at the cap instead of wrapping round into a valid value.
        row("huge", "99999999999999999999", false, true, text_rules::kWholeCap);
        // Reduced modulo 2^64 this text would be 6, a valid number of digits. The cap fails both
        // range checks, as the last row of ranges_data shows.
        row("wraps 2^64 + 6", "18446744073709551622", false, true, text_rules::kWholeCap);
        row("huge negative", "-99999999999999999999", true, true, -text_rules::kWholeCap);
    }
    void parseWhole() {
        QFETCH(QString, text);
        QFETCH(bool, signAllowed);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        const auto parsed =
            text_rules::parseWhole(text, signAllowed ? Sign::Allowed : Sign::Forbidden);
        QCOMPARE(parsed.has_value(), ok);
        // A refused text yields an empty optional, which must not be dereferenced; the value
        // column of such rows is unused.
        if (ok)
            QCOMPARE(*parsed, value);
    }

    void hexDigitValue_data() {
        QTest::addColumn<QChar>("c");
        QTest::addColumn<int>("value");
        const QString digits = QStringLiteral("0123456789abcdefABCDEF");
        // The index is the value up to "f" at 15. The capitals start at 16, so 6 is taken off: "A"
        // gives 10 and "F", at 21, gives 15.
        for (qsizetype i = 0; i < digits.size(); ++i)
            QTest::addRow("%c", char(digits[i].unicode())) << digits[i] << int(i < 16 ? i : i - 6);
        // Most of these are direct neighbours of the valid runs: "/" and ":" enclose the digits,
        // "@" and "`" come just before "A" and "a". U+FF10 is a fullwidth zero. -1 means no hex
        // digit.
        for (char16_t c : {u'g', u'G', u'/', u':', u'@', u'`', u' ', u'%', char16_t(0xFF10)})
            QTest::addRow("U+%04X", unsigned(c)) << QChar(c) << -1;
    }
    void hexDigitValue() {
        QFETCH(QChar, c);
        QFETCH(int, value);
        QCOMPARE(text_rules::hexDigitValue(c), value);
    }

    void trueFalse() {
        QCOMPARE(text_rules::trueFalse(true), QStringLiteral("True"));
        QCOMPARE(text_rules::trueFalse(false), QStringLiteral("False"));
    }

    void ranges_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("digits");
        QTest::addColumn<bool>("period");
        // The rows stand on both sides of each limit: digits run from 2 to 16, periods from 5 to
        // 120. The value 4 therefore passes as digits but not as a period, and 17 the other way
        // round.
        for (const auto& [v, d, p] : std::initializer_list<std::tuple<qint64, bool, bool>>{
                 {-6, false, false},
                 {0, false, false},
                 {1, false, false},
                 {2, true, false},
                 {4, true, false},
                 {5, true, true},
                 {6, true, true},
                 {16, true, true},
                 {17, false, true},
                 {30, false, true},
                 {120, false, true},
                 {121, false, false},
                 {text_rules::kWholeCap, false, false}})
            QTest::addRow("%lld", v) << v << d << p;
    }
    void ranges() {
        QFETCH(qint64, value);
        QFETCH(bool, digits);
        QFETCH(bool, period);
        QCOMPARE(account_rules::digitsInRange(value), digits);
        QCOMPARE(account_rules::periodInRange(value), period);
    }

    // The last two comparisons pin the numbers, so changing a default fails here even if the new
    // one is in range.
    void defaultsLieInTheirRanges() {
        QVERIFY(account_rules::digitsInRange(account_rules::kDefaultDigits));
        QVERIFY(account_rules::periodInRange(account_rules::kDefaultPeriod));
        QCOMPARE(account_rules::kDefaultDigits, 6);
        QCOMPARE(account_rules::kDefaultPeriod, 30);
    }
};

QTEST_GUILESS_MAIN(TestSharedRules)
#include "tst_shared_rules.moc"
