// The otpauth link parser: link grammar, form-data decoding, checks, log lines, no secret logged.
#include "core/account.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/otpauth_link.h"

#include <QtTest>

namespace {
// Failures leave the parser with this text in front of the inner message. The log line of the same
// failure holds the inner message alone, as keyOrderAndLogLines expects.
const QString kPrefix = QStringLiteral("Error in the link format: ");
// The expected texts are compared in full, so this one must stay in its language and with its
// accent.
const QString kNoSecret = QStringLiteral("El enlace no contiene un secret válido");
const QString kDigits = QStringLiteral("Digits must be between 2 and 16");
const QString kPeriod = QStringLiteral("The period must be between 5 and 120 seconds");
const QString kFffd = QString(QChar(0xFFFD));

// Records are compared as JSON text, so the order of the keys and the type of each value count as
// well as their content.
QString dump(const Account& a) {
    return QString::fromStdString(a.json().dump());
}

// Runs the parser; the record's JSON text on success, the failure's message otherwise.
QString outcome(const QString& url) {
    try {
        return dump(otpauth_link::parse_otpauth_url(url));
    } catch (const VorlixError& e) {
        return e.message();
    }
}
} // namespace

// The parser is checked from three sides: the record or message a link gives, the lines it logs on
// the way, and the redaction helpers for text that is shown. The log history is shared by the
// whole program, so the tests that read it clear it first.
class TestOtpauthLink : public QObject {
    Q_OBJECT

    // A row whose link parses into the record (name, secret, issuer, digits, period).
    static void ok(const char* tag, const QString& url, const QString& name, const QString& secret,
                   const QString& issuer = QString(), int digits = 6, int period = 30) {
        // The expected record is built with the same five keys in the order a link's record has
        // them. A caller that leaves out digits and period expects the defaults of 6 and 30.
        QTest::newRow(tag) << url
                           << dump(makeAccount({{"name", name.toStdString()},
                                                {"secret", secret.toStdString()},
                                                {"issuer", issuer.toStdString()},
                                                {"digits", digits},
                                                {"period", period}}));
    }
    // A row whose link fails with the inner message `inner`.
    static void fails(const char* tag, const QString& url, const QString& inner) {
        QTest::newRow(tag) << url << kPrefix + inner;
    }

private slots:
    // QtTest calls this slot by its name, once and before the tests, so logging is installed when
    // they read the history.
    void initTestCase() { logging::install(); }

    void parse_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");

        // Labels.
        ok("issuer:account", "otpauth://totp/ACME:alice@example.com?secret=JBSWY3DP&issuer=ACME",
           "alice@example.com", "JBSWY3DP", "ACME");
        // The part before the colon is cut from the name but is not used as issuer: without an
        // issuer parameter that field stays empty.
        ok("label issuer is not the issuer", "otpauth://totp/ACME:alice?secret=S", "alice", "S");
        ok("no colon", "otpauth://totp/alice?secret=S", "alice", "S");
        ok("first colon splits", "otpauth://totp/A:b:c?secret=S", "b:c", "S");
        // The label is split before its escapes are decoded. Decoded first, %3A would count as the
        // separator and the name would shrink to alice.
        ok("encoded colon does not split", "otpauth://totp/Vorlix%3Aalice?secret=S", "Vorlix:alice",
           "S");
        ok("last path piece", "otpauth://totp/x/y/ACME:carol?secret=S", "carol", "S");
        // The same order holds for the path: it is cut at literal slashes, and only then does %2F
        // become one.
        ok("encoded slash stays", "otpauth://totp/ACME:a%2Fb?secret=S", "a/b", "S");
        // A plus is a blank in the query but stays a plus in the label. In the issuer the plus is
        // replaced before the escapes are decoded, otherwise the one from %2B would turn into a
        // blank too.
        ok("plus in label vs issuer", "otpauth://totp/a+b%20c?secret=S&issuer=X+Y%2BZ", "a+b c",
           "S", "X Y+Z");
        ok("utf-8 escapes and literal", "otpauth://totp/Caf%C3%A9:J%C3%BCrgen?secret=S&issuer=Café",
           "Jürgen", "S", "Café");
        ok("four-byte escape", "otpauth://totp/%F0%9F%98%80?secret=S", QString::fromUtf8("😀"), "S");
        // One U+FFFD for each maximal ill-formed piece, the breaking byte read anew.
        ok("invalid utf-8", "otpauth://totp/a%C3b%E2%82%E2%82%AC%FF%41?secret=S&issuer=%ED%A0%80",
           "a" + kFffd + "b" + kFffd + QString::fromUtf8("€") + kFffd + "A", "S",
           kFffd + kFffd + kFffd);
        // %C3 opens a two-byte sequence and %A9 could close one, but the literal letter stands
        // between them. Each is ill-formed alone and gives its own U+FFFD.
        ok("escape next to literal", "otpauth://totp/%C3é%A9?secret=S", kFffd + "é" + kFffd, "S");
        // A percent sign without two hex digits after it stays as text. This makes the digits
        // value "8%", which is not a number, so the default of 6 remains.
        ok("lone percent", "otpauth://totp/100%25%?secret=S&issuer=50%+off%2&digits=8%", "100%%",
           "S", "50% off%2");
        ok("percent without hex", "otpauth://totp/%G1%4?secret=S", "%G1%4", "S");
        // A missing name is no error: the record gets an empty one.
        ok("no path", "otpauth://totp?secret=S", "", "S");
        // The name is what follows the last slash, here nothing, and the parser does not step back
        // to the piece before.
        ok("trailing slash", "otpauth://totp/ACME:alice/?secret=S", "", "S");
        // Without // there is no authority and so no type, and the link is read as a time-based
        // one. With no slash in the path the name is empty.
        ok("path without slash", "otpauth:alice?secret=S", "", "S");
        ok("empty authority", "otpauth:///alice?secret=S", "alice", "S");

        // Query decoding.
        ok("fragment dropped", "otpauth://totp/a?secret=S&issuer=I#&digits=8&issuer=J", "a", "S",
           "I");
        // The fragment is cut off before the query is looked for, so this question mark opens
        // none.
        fails("query inside fragment", "otpauth://totp/a#x?secret=S", kNoSecret);
        // Each parameter is settled by itself: the first secret and the first digits count,
        // whatever stands between them.
        ok("first value wins", "otpauth://totp/a?secret=FIRST&digits=8&secret=SECOND&digits=7", "a",
           "FIRST", "", 8);
        // An empty value does not count as the first one, so the later secret and issuer are
        // taken. Pieces without a name or without a value are passed over.
        ok("empty values skipped", "otpauth://totp/a?secret=&secret=S&issuer=&issuer=B&&=x&y", "a",
           "S", "B");
        ok("encoded parameter name", "otpauth://totp/a?%73ecret=S&iss%75er=I", "a", "S", "I");
        // A piece is split at its first equals sign, so later ones belong to the value. The secret
        // keeps its case and its padding.
        ok("secret as decoded", "otpauth://totp/a?secret=jbsw%3D%3D==&issuer=a=b", "a",
           "jbsw====", "a=b");
        // The plus decodes to one blank, and the check asks only for a secret that is not empty.
        // The blank is kept in the record.
        ok("blank secret passes", "otpauth://totp/a?secret=+", "a", " ");
        ok("semicolon is no separator", "otpauth://totp/a?secret=S;digits=8", "a", "S;digits=8");
        ok("other parameters ignored", "otpauth://totp/a?secret=S&counter=3&image=x", "a", "S");
        // Reading is strict about case while redaction is not: this value is not accepted as the
        // secret, yet it is cut from the log, as the upper-case rows of secretNeverLogged show.
        fails("names compared exactly", "otpauth://totp/a?Secret=S", kNoSecret);
        fails("secret without value", "otpauth://totp/a?secret", kNoSecret);
        fails("empty secret", "otpauth://totp/a?secret=&issuer=I", kNoSecret);
        fails("no query", "otpauth://totp/a", kNoSecret);

        // Digits and period.
        ok("digits 06", "otpauth://totp/a?secret=S&digits=06", "a", "S");
        // The value counts, not the length of the text, so thirty characters may still mean 8.
        ok("digits many leading zeros",
           "otpauth://totp/a?secret=S&digits=000000000000000000000000000008", "a", "S", "", 8);
        ok("digits bounds", "otpauth://totp/a?secret=S&digits=2", "a", "S", "", 2);
        ok("digits 16", "otpauth://totp/a?secret=S&digits=16", "a", "S", "", 16);
        // Anything but plain ASCII digits after decoding is ignored, and the default of 6 stays.
        // +8 arrives as a blank and 8, %2B8 as +8, and %EF%BC%98 is the full-width digit eight.
        for (const char* v : {"abc", "-1", "8.0", "+8", "%2B8", "8%20", "%EF%BC%98", "0x8"})
            ok(qPrintable(QStringLiteral("digits %1 ignored").arg(v)),
               QStringLiteral("otpauth://totp/a?secret=S&digits=%1").arg(v), "a", "S");
        // Values made of digits alone are read as numbers and refused when out of range. The last
        // one is larger than any 64-bit number, so it must end as too large and not wrap round to
        // a small value.
        for (const char* v : {"0", "1", "17", "00", "999999999999999999999999999999"})
            fails(qPrintable(QStringLiteral("digits %1").arg(v)),
                  QStringLiteral("otpauth://totp/a?secret=S&digits=%1").arg(v), kDigits);
        ok("period bounds", "otpauth://totp/a?secret=S&period=5", "a", "S", "", 6, 5);
        ok("period 120", "otpauth://totp/a?secret=S&period=120", "a", "S", "", 6, 120);
        ok("period letters", "otpauth://totp/a?secret=S&period=x60", "a", "S");
        fails("period 4", "otpauth://totp/a?secret=S&period=4", kPeriod);
        // The leading zero does not make the number octal: 0121 is 121 and just out of range,
        // while octal 121 would be 81 and pass.
        fails("period 121", "otpauth://totp/a?secret=S&period=0121", kPeriod);

        // Link type and algorithm.
        ok("sha1 any case", "otpauth://TOTP/a?secret=S&algorithm=sha1", "a", "S");
        ok("empty algorithm", "otpauth://totp/a?secret=S&algorithm=", "a", "S");
        // Counter-based and Steam links, SHA-2: the record's keys after the five of a link.
        const QString base = QStringLiteral("{\"name\":\"a\",\"secret\":\"S\",\"issuer\":\"\",");
        QTest::newRow("hotp") << "otpauth://HOTP/a?secret=S&counter=42&digits=8"
                              << base +
                                     "\"digits\":8,\"period\":30,\"type\":\"hotp\",\"counter\":42}";
        // 000 is read as 0, and a counter of 0 is left out of the record just like other defaults.
        QTest::newRow("hotp counter 0 is the default")
            << "otpauth://hotp/a?secret=S&counter=000"
            << base + "\"digits\":6,\"period\":30,\"type\":\"hotp\"}";
        QTest::newRow("hotp largest counter")
            << "otpauth://hotp/a?secret=S&algorithm=sha512&counter=9223372036854775807"
            << base + "\"digits\":6,\"period\":30,\"type\":\"hotp\",\"algorithm\":\"SHA512\","
                      "\"counter\":9223372036854775807}";
        // Steam records have their own digits and period: the 8 and 60 of the link give way to 5
        // and 30, and its algorithm is dropped.
        QTest::newRow("steam") << "otpauth://steam/a?secret=S&digits=8&period=60&algorithm=SHA256"
                               << base + "\"digits\":5,\"period\":30,\"type\":\"steam\"}";
        // The encoder parameter turns a totp link into a Steam one before the other checks. Digits
        // of 99 and MD5 would each refuse a plain totp link, but here they are not looked at.
        QTest::newRow("encoder steam")
            << "otpauth://totp/a?secret=S&encoder=Steam&digits=99&algorithm=MD5"
            << base + "\"digits\":5,\"period\":30,\"type\":\"steam\"}";
        // The first algorithm wins here too, and the record holds its name in capitals.
        QTest::newRow("sha256 any case")
            << "otpauth://totp/a?secret=S&algorithm=sha256&algorithm=SHA1"
            << base + "\"digits\":6,\"period\":30,\"algorithm\":\"SHA256\"}";
        ok("encoder on hotp is not steam", "otpauth://totp/a?secret=S&encoder=other", "a", "S");
        const QString counter = QStringLiteral("The counter must be a whole number of 0 or more");
        // Unlike digits and period, a counter that is not a number is refused, not replaced by a
        // default. The empty one counts as missing, +1 decodes to a blank and 1, and
        // 9223372036854775808 is one above the signed 64-bit range.
        for (const char* v :
             {"", "-1", "+1", "1.0", "x", "9223372036854775808", "99999999999999999999"})
            fails(qPrintable(QStringLiteral("counter %1").arg(v)),
                  QStringLiteral("otpauth://hotp/a?secret=S&counter=%1").arg(v), counter);
        fails("hotp without counter", "otpauth://hotp/a?secret=S", counter);
        // The type is shown in small letters and the algorithm in capitals, however the link
        // spells them.
        fails("motp", "otpauth://mOTP/a?secret=S", "Unsupported link type: motp");
        fails("yandex", "otpauth://yandex/a?secret=S", "Unsupported link type: yandex");
        fails("md5", "otpauth://totp/a?secret=S&algorithm=md5", "Unsupported algorithm: MD5");
        // The message names only types and algorithms we know: any other value stays out of it.
        fails("type with port", "otpauth://totp:80/a?secret=S",
              "Unsupported link type: only totp, hotp and steam links are read");
        fails("secret in the type", "otpauth://JBFHX9CSUMMI2IFV/a?secret=S",
              "Unsupported link type: only totp, hotp and steam links are read");
        fails("secret in the algorithm", "otpauth://totp/a?secret=S&algorithm=SHA1JBFHX9CSUMMI2IFV",
              "Unsupported algorithm: only SHA1, SHA256 and SHA512 are supported");
        fails("unmatched bracket", "otpauth://[totp/a?secret=S",
              "Unmatched square bracket in the link authority");

        // The first failing check wins: secret, type, algorithm, counter, digits, period.
        fails("secret before digits", "otpauth://totp/a?digits=99", kNoSecret);
        // Three things are wrong in this link, and the missing secret is the one reported. The
        // rows below drop one error after the other to pin the rest of the order.
        fails("secret before type", "otpauth://motp/a?algorithm=MD5", kNoSecret);
        fails("type before algorithm", "otpauth://yandex/a?secret=S&algorithm=MD5",
              "Unsupported link type: yandex");
        fails("algorithm before counter", "otpauth://hotp/a?secret=S&algorithm=MD5",
              "Unsupported algorithm: MD5");
        fails("counter before digits", "otpauth://hotp/a?secret=S&counter=x&digits=99",
              QStringLiteral("The counter must be a whole number of 0 or more"));
        fails("algorithm before digits", "otpauth://totp/a?secret=S&algorithm=MD5&digits=99",
              "Unsupported algorithm: MD5");
        fails("digits before period", "otpauth://totp/a?secret=S&digits=99&period=999", kDigits);

        // Length limits, in characters without the blanks, and their place among the checks.
        const QString a256 = QString(256, u'a');
        const QString name = QStringLiteral("The name is too long (at most 256 characters).");
        const QString issuer = QStringLiteral("The issuer is too long (at most 256 characters).");
        const QString secret = QStringLiteral("The secret is too long (at most 1,024 characters).");
        ok("name of 256", "otpauth://totp/" + a256 + "?secret=S", a256, "S");
        // The 257 characters are those after the colon; the label's x: does not add to the count.
        fails("name of 257", "otpauth://totp/x:" + a256 + "b?secret=S", name);
        // Blanks at the ends are left out of the count but not cut: the record holds all 258
        // characters.
        ok("blanks not counted", "otpauth://totp/%20" + a256 + "%20?secret=S", " " + a256 + " ",
           "S");
        // 256 characters of two UTF-16 units each.
        ok("256 emoji",
           "otpauth://totp/a?secret=S&issuer=" + QStringLiteral("%F0%9F%98%80").repeated(256), "a",
           "S", QStringLiteral("😀").repeated(256));
        // In UTF-16 units even the row before would be 512 long, so the limit has to count whole
        // code points.
        fails("257 emoji in the issuer",
              "otpauth://totp/a?secret=S&issuer=" + QStringLiteral("%F0%9F%98%80").repeated(257),
              issuer);
        ok("secret of 1,024 with blanks", "otpauth://totp/a?secret=" + QString(1024, u'A') + "++",
           "a", QString(1024, u'A') + "  ");
        fails("secret of 1,025", "otpauth://totp/a?secret=" + QString(1025, u'A'), secret);
        // The length of the secret is checked along with its presence, before the type. The
        // lengths of name and issuer come after the period, as the row for the period shows.
        fails("secret length before type", "otpauth://motp/a?secret=" + QString(1025, u'A'),
              secret);
        fails("period before name", "otpauth://totp/" + a256 + "b?secret=S&period=1", kPeriod);

        // Not links at all still end in a failure, never in a crash.
        fails("empty text", "", kNoSecret);
        fails("only percent", "%", kNoSecret);
        // Neither the scheme nor the rest of the link is required: a query with a secret is enough
        // for a record.
        ok("bare query", "?secret=S", "", "S");
    }

    void parse() {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(outcome(url), expected);
    }

    void keyOrderAndLogLines() {
        logging::clearHistory();
        const Account a = otpauth_link::parse_otpauth_url(QStringLiteral(
            "otpauth://totp/"
            "ACME:it's%0Ame?issuer=ACME&secret=JBFHX9CSUMMI2IFV&digits=8&x=1&x=%F0%9F%98%80"));
        // The expected text fixes the key order, which differs from the order in the link, and
        // shows that %0A became a real line break in the name, written as \n in JSON.
        QCOMPARE(dump(a), QStringLiteral("{\"name\":\"it's\\nme\",\"secret\":\"JBFHX9CSUMMI2IFV\","
                                         "\"issuer\":\"ACME\",\"digits\":8,\"period\":30}"));
        // The list is compared whole, so number and order of the lines count. The raw link keeps
        // its escapes and loses only the secret's value, the parameter line leaves the secret out
        // and shows both values of x, and the name is logged as decoded.
        QCOMPARE(logging::history(),
                 QStringList({
                     "INFO: INTENTS: Raw URL: otpauth://totp/ACME:it's%0Ame?issuer=ACME&secret=&"
                     "digits=8&x=1&x=%F0%9F%98%80",
                     "INFO: INTENTS: Parsed query params: {'issuer': ['ACME'], 'digits': ['8'], "
                     "'x': ['1', '😀']}",
                     "INFO: INTENTS: Account name extracted: it's\nme",
                     "INFO: INTENTS: Final parsed data: " + a.redacted(),
                 }));

        // A fresh history, so that the lines of the successful link don't mix with those of the
        // failing one.
        logging::clearHistory();
        QCOMPARE(outcome("otpauth://totp/a?secret=S&issuer=O'Neil%09%01%E2%80%8B&period=1"),
                 kPrefix + kPeriod);
        QCOMPARE(logging::history(),
                 QStringList({
                     "INFO: INTENTS: Raw URL: "
                     "otpauth://totp/a?secret=&issuer=O'Neil%09%01%E2%80%8B&period=1",
                     "INFO: INTENTS: Parsed query params: {'issuer': [\"O'Neil\\t\\x01\\u200b\"], "
                     "'period': ['1']}",
                     "INFO: INTENTS: Account name extracted: a",
                     "ERROR: INTENTS: Error parsing URL: " + kPeriod,
                 }));
    }

    void secretNeverLogged_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("secret");
        // The text looked for is the same in each row, so it must not appear in a link outside a
        // secret's value.
        const auto row = [](const char* tag, const char* url) {
            QTest::newRow(tag) << QString::fromUtf8(url) << QStringLiteral("SEKRET");
        };
        row("plain", "otpauth://totp/ACME:a?secret=SEKRET&issuer=ACME");
        row("encoded name", "otpauth://totp/a?%73ecre%74=SEKRET");
        row("semicolon in value", "otpauth://totp/a?secret=X;SEKRET&digits=8");
        // The second secret never reaches the record, as the first one wins, but it must be cut
        // from the log as well.
        row("repeated", "otpauth://totp/a?secret=X&secret=SEKRET");
        row("encoded value", "otpauth://totp/a?secret=SEK%52ET");
        row("before fragment", "otpauth://totp/a?issuer=I&secret=SEKRET#frag");
        // The parser drops the fragment, yet the raw link is logged with it, so redaction has to
        // cover that part too.
        row("in fragment", "otpauth://totp/a?secret=X#secret=SEKRET");
        row("failing check", "otpauth://totp/a?secret=SEKRET&digits=99");
        row("refused type", "otpauth://motp/a?secret=SEKRET&algorithm=MD5");
        row("refused algorithm", "otpauth://totp/a?secret=SEKRET&algorithm=MD5");
        row("upper-case name", "otpauth://totp/a?SECRET=SEKRET&issuer=I");
        row("mixed-case beside", "otpauth://totp/a?secret=X&Secret=SEKRET");
    }

    void secretNeverLogged() {
        QFETCH(QString, url);
        QFETCH(QString, secret);
        logging::clearHistory();
        // The result does not matter here: links that parse and links that fail must both keep the
        // secret out of their log lines.
        outcome(url);
        const QStringList lines = logging::history();
        // Without this check an empty history would pass, as the loop below would have nothing to
        // look at.
        QVERIFY(lines.size() >= 3);
        for (const QString& line : lines) {
            QVERIFY2(!line.contains(secret), qPrintable(line));
            // The encoded spelling is looked for separately: %52 is the letter R, so a raw link
            // logged uncut would hold the secret in a form the check above does not find.
            QVERIFY2(!line.contains(QStringLiteral("SEK%52ET")), qPrintable(line));
        }
    }

    void redactLink_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        // A value ends at the next & or at the #, and the name with its equals sign stays, so the
        // shape of the link can still be read.
        QTest::newRow("each secret") << "otpauth://totp/a?secret=AB&x=1&secret=CD#e"
                                     << "otpauth://totp/a?secret=&x=1&secret=#e";
        QTest::newRow("value runs past ;") << "otpauth://totp/a?secret=AB;CD&x=1"
                                           << "otpauth://totp/a?secret=&x=1";
        // The name is decoded for the comparison only: %65 is the letter e, and the output keeps
        // the spelling of the link.
        QTest::newRow("encoded name") << "o://t/a?x=1&s%65cret=AB"
                                      << "o://t/a?x=1&s%65cret=";
        QTest::newRow("any case") << "o://t/a?Secret=AB&SECRET=CD&s%45cret=EF"
                                  << "o://t/a?Secret=&SECRET=&s%45cret=";
        // In a query the whole name has to match, so secrets and xsecret keep their values. A
        // secret without an equals sign has no value to cut.
        QTest::newRow("other names kept") << "o://t/a?secrets=1&xsecret=2&secret"
                                          << "o://t/a?secrets=1&xsecret=2&secret";
        QTest::newRow("empty value") << "o://t/a?secret=&secret="
                                     << "o://t/a?secret=&secret=";
    }

    void redactLink() {
        QFETCH(QString, link);
        QFETCH(QString, expected);
        QCOMPARE(logging::redactLink(link), expected);
    }

    // What a message shows of a path or an argument: secrets cut as above, also where a mistyped
    // link put them outside a query, and never more than 80 characters.
    void shownText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString a79(79, u'a');
        QTest::newRow("short path") << "/home/u/code.png"
                                    << "/home/u/code.png";
        QTest::newRow("80 characters") << a79 + "b" << a79 + "b";
        // The ellipsis counts towards the limit: 79 characters are kept and the result is 80 long.
        QTest::newRow("81 characters") << a79 + "bc" << a79 + "…";
        QTest::newRow("64 KiB") << QString(65536, u'x') << QString(79, u'x') + "…";
        // Length is counted in UTF-16 units here, unlike in the parser's limits: 78 letters and
        // two emoji make 82. A cut after 79 would split the first emoji, so it moves back to 78
        // and the result is 79 long.
        QTest::newRow("a pair of surrogates is not cut")
            << QString(78, u'a') + "😀😀" << QString(78, u'a') + "…";
        QTest::newRow("mistyped link read as a path")
            << "/home/u/otpauth/totp/x?secret=JBFHX9CSUMMI2IFV&issuer=Acme"
            << "/home/u/otpauth/totp/x?secret=&issuer=Acme";
        // Outside a query the match is looser than in redactLink: the name may be glued to other
        // letters, in any case, and its value is cut up to the #.
        QTest::newRow("secret outside a query") << "/home/u/otpauth/totp/xSECRET=JBFHX9CSUMMI2IFV#a"
                                                << "/home/u/otpauth/totp/xSECRET=#a";
        QTest::newRow("encoded name") << "file://h/a?s%65cret=JBSWY3DP"
                                      << "file://h/a?s%65cret=";
        // After the secret is cut, 88 characters remain, still too many: the slash, 78 letters and
        // the ellipsis make 80.
        QTest::newRow("cut after the redaction") << "/" + a79 + "?secret=JBFHX9CSUMMI2IFV"
                                                 << "/" + QString(78, u'a') + "…";
    }
    void shownText() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(logging::shownText(text), expected);
    }
};

// Runs the tests with a core application, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestOtpauthLink)
#include "tst_otpauth_link.moc"
