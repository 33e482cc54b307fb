// The TXT and HTML backup texts, byte for byte: escapes, key order, rows, links, titles.
#include "core/account.h"
#include "core/accounts_store.h"
#include "core/backup_formats.h"
#include "core/errors.h"

#include <QFile>
#include <QtTest>

using Json = nlohmann::ordered_json;
using export_utils::generate_html_content;
using export_utils::generate_txt_content;

namespace {
// Pins the text of the TXT and HTML backups by comparing generated output with expected strings,
// so a changed blank, key order or escape fails a test. Records are built either from key lists or
// from parsed JSON, passed to the two generators, and compared as a whole text, as picked lines of
// one table row, or by counting markers. The slots with a _data partner are table-driven: the
// partner names columns and adds rows, and Qt Test runs the slot once per row, which fetches the
// values by those same column names and types.
Account fromText(const QString& json) {
    return Account::fromJson(Json::parse(json.toStdString()));
}

// The record the editor saves: name, issuer, secret, digits, period.
Account editorRecord(const QString& name, const QString& issuer, const QString& secret,
                     int digits = 6, int period = 30) {
    // The order of this list is the key order of the record, because the ordered JSON type keeps
    // insertion order. The expected TXT strings depend on it, so swapping two entries here breaks
    // the "editor order" row.
    return makeAccount({{"name", name.toStdString()},
                        {"issuer", issuer.toStdString()},
                        {"secret", secret.toStdString()},
                        {"digits", digits},
                        {"period", period}});
}

QString golden(const char* name) {
    // The source directory is a string literal set at build time and joined to the folder by the
    // preprocessor, so the test finds its data from whatever directory it is started in.
    QFile f(QStringLiteral(VORLIX_SOURCE_DIR "/tests/data/") + QLatin1String(name));
    // The file is opened without the Text flag, so line endings reach the comparison as they are
    // stored. A file that cannot be opened aborts the whole run instead of being compared as an
    // empty text.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing golden file %s", name);
    return QString::fromUtf8(f.readAll());
}

// The lines of the one row block of a single-record page.
QStringList rowLines(const QString& page) {
    // Both markers must be in the page, with their exact indentation and line break. The start is
    // moved past the opening marker, so that line is not part of the result.
    const QString open = QStringLiteral("        <tbody>\n");
    const int from = page.indexOf(open) + open.size();
    const int to = page.indexOf(QStringLiteral("        </tbody>\n"));
    // The block ends in a line break, which would give one empty piece at the end; skipping empty
    // parts drops it. A line made only of blanks is not empty and stays, which keeps the row
    // indexes fixed when an issuer or secret is missing.
    return page.mid(from, to - from).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

class TestBackupFormats : public QObject {
    Q_OBJECT
private slots:
    void txt_data() {
        QTest::addColumn<AccountList>("accounts");
        QTest::addColumn<QString>("expected");

        // No records give an empty text, not an empty JSON array.
        QTest::newRow("empty list") << AccountList{} << QString();
        QTest::newRow("editor order, non-ASCII name")
            << AccountList{editorRecord(QStringLiteral("Café"), QStringLiteral("Acme"),
                                        QStringLiteral("JBSWY3DP"))}
            << QStringLiteral("{\n  \"name\": \"Caf\\u00e9\",\n  \"issuer\": \"Acme\",\n"
                              "  \"secret\": \"JBSWY3DP\",\n  \"digits\": 6,\n  \"period\": 30\n}");
        // Records are joined by a single line break, without commas or an enclosing array, and
        // none follows the last brace. The second record keeps period before name and gains no
        // default keys.
        QTest::newRow("sample order, two records on consecutive lines")
            << AccountList{accounts_file::sampleAccount(),
                           makeAccount({{"period", 60}, {"name", "B"}})}
            << QStringLiteral("{\n  \"name\": \"Test Account [Default]\",\n"
                              "  \"secret\": \"VORLIXDEMOSECRETKEY23456\",\n"
                              "  \"issuer\": \"Dud Ivozudov iv Ivedire\",\n"
                              "  \"digits\": 6,\n  \"period\": 30\n}\n"
                              "{\n  \"period\": 60,\n  \"name\": \"B\"\n}");
        // Quote and backslash escaped, short escapes, U+007F and controls as \u with lower-case
        // hex, above U+FFFF as a surrogate pair, the solidus as it is.
        QTest::newRow("escapes")
            << AccountList{makeAccount(
                   {{"name", "q\"b\\s/\b\f\n\r\t\x01\x1f\x7f~ \xc3\xa9\xe2\x82\xac\xef\xbf\xbf"
                             "\xf0\x9f\x98\x80"}})}
            << QStringLiteral("{\n  \"name\": \"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\\u007f~ "
                              "\\u00e9\\u20ac\\uffff\\ud83d\\ude00\"\n}");
        // Keys come out in the order they were parsed, with counter first, and an unfamiliar one
        // such as note is neither dropped nor moved.
        QTest::newRow("optional keys as the record holds them")
            << AccountList{fromText(QStringLiteral(
                   "{\"counter\": 3, \"name\": \"h\", \"type\": \"hotp\", \"note\": \"x\"}"))}
            << QStringLiteral("{\n  \"counter\": 3,\n  \"name\": \"h\",\n  \"type\": \"hotp\",\n"
                              "  \"note\": \"x\"\n}");
        // The doubled backslash leaves a JSON escape in the input, which the parser turns into ä
        // and the generator must turn back into an escape. Nested values indent by two more blanks
        // per level, while an empty object or array stays on one line.
        QTest::newRow("keys escaped, other JSON values")
            << AccountList{fromText(QStringLiteral(
                   "{\"n\\u00e4me\": true, \"x\": null, \"o\": {\"a\": [1, 2]}, \"e\": {}, "
                   "\"l\": [], \"f\": 1.5}"))}
            << QStringLiteral("{\n  \"n\\u00e4me\": true,\n  \"x\": null,\n  \"o\": {\n"
                              "    \"a\": [\n      1,\n      2\n    ]\n  },\n  \"e\": {},\n"
                              "  \"l\": [],\n  \"f\": 1.5\n}");
        // The TXT text takes any JSON value as an element, whereas the HTML page throws for a
        // string or an array in the same place.
        QTest::newRow("elements that are not objects")
            << AccountList{Account::fromJson(Json("A\xc3\xa9")), Account::fromJson(Json(7)),
                           Account::fromJson(Json::array())}
            << QStringLiteral("\"A\\u00e9\"\n7\n[]");
    }
    void txt() {
        QFETCH(AccountList, accounts);
        QFETCH(QString, expected);
        QCOMPARE(generate_txt_content(accounts), expected);
    }

    // The first record carries characters that need HTML escaping, the second an empty issuer, a
    // padded secret and digits and period other than the defaults, so one stored page covers both
    // kinds of row.
    void htmlGoldenPage() {
        const AccountList accounts{editorRecord(QStringLiteral("Café & <Co>"),
                                                QStringLiteral("O'Neil \"Q\""),
                                                QStringLiteral("JBSWY3DPEHPK3PXP")),
                                   makeAccount({{"name", "John Doe"},
                                                {"secret", "GEZDGNBVGY3TQOJQ=="},
                                                {"issuer", ""},
                                                {"digits", 8},
                                                {"period", 60}})};
        const QString expected = golden("backup_two_accounts.html");
        QCOMPARE(
            generate_html_content(accounts, QStringLiteral("Vorlix-BAK-2024-03-05-07-08-09.txt")),
            expected);

        // No records: the head and the tail of the same page, nothing between.
        const QString open = QStringLiteral("        <tbody>\n");
        // The expected empty page is cut from the stored one: everything up to and including the
        // opening marker, then everything from the closing marker on. Both names passed in give
        // the same title, since .txt is removed from the first, so the same head fits both calls.
        const QString empty = expected.left(expected.indexOf(open) + open.size()) +
                              expected.mid(expected.indexOf(QStringLiteral("        </tbody>\n")));
        QCOMPARE(generate_html_content({}, QStringLiteral("Vorlix-BAK-2024-03-05-07-08-09")),
                 empty);
    }

    // Each row gives one record and the four pieces of its table row that vary. An empty
    // issuerLine or secretLine means that the line holds nothing but its blanks.
    void htmlRow_data() {
        QTest::addColumn<Account>("record");
        QTest::addColumn<QString>("strong");
        QTest::addColumn<QString>("issuerLine"); // after the 20 blanks
        QTest::addColumn<QString>("secretLine");
        QTest::addColumn<QString>("href");

        // The visible text keeps é as it is, while the link carries its UTF-8 bytes, %C3%A9.
        QTest::newRow("non-ASCII name")
            << editorRecord("Café", "Ünï", "AB") << QStringLiteral("Café")
            << QStringLiteral("<br><small>Ünï</small>") << QStringLiteral("<br><small>AB</small>")
            << QStringLiteral("otpauth://totp/Vorlix%3ACaf%C3%A9?secret=AB&algorithm=SHA1&digits=6&"
                              "period=30&issuer=%C3%9Cn%C3%AF");
        // Text that already looks escaped is escaped again: x&amp; becomes x&amp;amp; on the page.
        // The link is encoded from the raw value, not from the escaped one, so it holds %26amp%3B.
        QTest::newRow("five characters escaped, the rest kept")
            << makeAccount(
                   {{"name", "a&b <c> \"d\" 'e' ;/"}, {"issuer", "x&amp;"}, {"secret", "<S>"}})
            << QStringLiteral("a&amp;b &lt;c&gt; &quot;d&quot; &#x27;e&#x27; ;/")
            << QStringLiteral("<br><small>x&amp;amp;</small>")
            << QStringLiteral("<br><small>&lt;S&gt;</small>")
            << QStringLiteral(
                   "otpauth://totp/Vorlix%3Aa%26b%20%3Cc%3E%20%22d%22%20%27e%27%20%3B%2F"
                   "?secret=%3CS%3E&algorithm=SHA1&digits=6&period=30&issuer=x%26amp%3B");
        // Without an issuer the small line disappears, but the link still ends in an empty issuer
        // parameter.
        QTest::newRow("issuer missing, digits and period default")
            << makeAccount({{"secret", "AB"}, {"name", "N"}}) << QStringLiteral("N") << QString()
            << QStringLiteral("<br><small>AB</small>")
            << QStringLiteral(
                   "otpauth://totp/Vorlix%3AN?secret=AB&algorithm=SHA1&digits=6&period=30&issuer=");
        // The fallback name is used both in the visible text and, percent-encoded, in the link
        // label.
        QTest::newRow("name missing")
            << makeAccount({{"issuer", "I"}, {"secret", "AB"}}) << QStringLiteral("Sin nombre")
            << QStringLiteral("<br><small>I</small>") << QStringLiteral("<br><small>AB</small>")
            << QStringLiteral("otpauth://totp/Vorlix%3ASin%20nombre?secret=AB&algorithm=SHA1&"
                              "digits=6&period=30&issuer=I");
        // A name that is present but empty does not get the fallback of a missing one: the label
        // ends right after the encoded colon.
        QTest::newRow("name and secret present but empty")
            << makeAccount({{"name", ""}, {"issuer", ""}, {"secret", ""}}) << QString() << QString()
            << QString()
            << QStringLiteral(
                   "otpauth://totp/Vorlix%3A?secret=&algorithm=SHA1&digits=6&period=30&issuer=");
        // The link has its own parameter order, whatever the key order of the record. Padding
        // becomes %3D and a blank %20, not a plus sign.
        QTest::newRow("padded secret, 8 digits, 60 s, other key order")
            << makeAccount({{"period", 60},
                            {"digits", 8},
                            {"secret", "JBSWY3DP===="},
                            {"issuer", "A B"},
                            {"name", "n"}})
            << QStringLiteral("n") << QStringLiteral("<br><small>A B</small>")
            << QStringLiteral("<br><small>JBSWY3DP====</small>")
            << QStringLiteral(
                   "otpauth://totp/Vorlix%3An?secret=JBSWY3DP%3D%3D%3D%3D&algorithm=SHA1&"
                   "digits=8&period=60&issuer=A%20B");
        QTest::newRow("unreserved characters pass, the rest encoded")
            << makeAccount({{"name", "a_b.c-d~e"}, {"secret", "S"}, {"issuer", "?&=+%#:"}})
            << QStringLiteral("a_b.c-d~e") << QStringLiteral("<br><small>?&amp;=+%#:</small>")
            << QStringLiteral("<br><small>S</small>")
            << QStringLiteral("otpauth://totp/Vorlix%3Aa_b.c-d~e?secret=S&algorithm=SHA1&digits=6&"
                              "period=30&issuer=%3F%26%3D%2B%25%23%3A");
        // The kinds: the link's type, the record's algorithm, the counter after the period.
        QTest::newRow("counter-based, SHA-256")
            << makeAccount({{"name", "h"},
                            {"secret", "S"},
                            {"type", "hotp"},
                            {"algorithm", "SHA256"},
                            {"counter", 9223372036854775807LL}})
            << QStringLiteral("h") << QString() << QStringLiteral("<br><small>S</small>")
            << QStringLiteral("otpauth://hotp/Vorlix%3Ah?secret=S&algorithm=SHA256&digits=6&"
                              "period=30&counter=9223372036854775807&issuer=");
        // A counter-based record without a counter still gets the parameter, with the value 0; the
        // time-based and steam links have none.
        QTest::newRow("counter-based, counter absent")
            << makeAccount({{"name", "h"}, {"secret", "S"}, {"type", "hotp"}})
            << QStringLiteral("h") << QString() << QStringLiteral("<br><small>S</small>")
            << QStringLiteral("otpauth://hotp/Vorlix%3Ah?secret=S&algorithm=SHA1&digits=6&"
                              "period=30&counter=0&issuer=");
        // The type goes into the link as it stands, and the 5 digits come from the record, not
        // from the type.
        QTest::newRow("steam")
            << makeAccount({{"name", "s"}, {"secret", "S"}, {"digits", 5}, {"type", "steam"}})
            << QStringLiteral("s") << QString() << QStringLiteral("<br><small>S</small>")
            << QStringLiteral("otpauth://steam/Vorlix%3As?secret=S&algorithm=SHA1&digits=5&"
                              "period=30&issuer=");
        QTest::newRow("SHA-512 time-based")
            << makeAccount({{"name", "t"}, {"secret", "S"}, {"algorithm", "SHA512"}})
            << QStringLiteral("t") << QString() << QStringLiteral("<br><small>S</small>")
            << QStringLiteral("otpauth://totp/Vorlix%3At?secret=S&algorithm=SHA512&digits=6&"
                              "period=30&issuer=");
    }
    void htmlRow() {
        QFETCH(Account, record);
        QFETCH(QString, strong);
        QFETCH(QString, issuerLine);
        QFETCH(QString, secretLine);
        QFETCH(QString, href);
        const QString blanks(20, QLatin1Char(' '));
        const QStringList row = rowLines(generate_html_content({record}, QStringLiteral("t")));
        // Checked before any indexing: a failed comparison leaves the function, so the lookups up
        // to row[7] cannot run past the end of a shorter list.
        QCOMPARE(row.size(), 10);
        QCOMPARE(row[2],
                 blanks + QStringLiteral("<strong>") + strong + QStringLiteral("</strong>"));
        QCOMPARE(row[3], blanks + issuerLine);
        QCOMPARE(row[4], blanks + secretLine);
        // Apart from the address, the link line is the same for every record.
        QCOMPARE(row[7], blanks + QStringLiteral("<a href=\"") + href +
                             QStringLiteral("\" target=\"_blank\" rel=\"noopener noreferrer\">+ "
                                            "account \u21D2 Vorlix</a>"));
    }

    void htmlTitle_data() {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("title");
        QTest::newRow("base name is its own title")
            << QStringLiteral("Vorlix-BAK-2024-01-02-03-04-05")
            << QStringLiteral("Vorlix-BAK-2024-01-02-03-04-05");
        QTest::newRow("blank encoded, .txt removed")
            << QStringLiteral("my backup.txt") << QStringLiteral("my%20backup");
        QTest::newRow("both extensions removed")
            << QStringLiteral("a.txt.html") << QStringLiteral("a");
        // Extensions are removed wherever they occur, not just at the end: taking out .html leaves
        // xy.txtz.tx, then taking out .txt leaves xyz.tx. The incomplete .tx stays.
        QTest::newRow("removed anywhere, .html first")
            << QStringLiteral("x.htmly.txtz.tx.html") << QStringLiteral("xyz.tx");
        // This row fixes the order of the two removals. Taking out .html first turns a.tx.htmlt
        // into a.txt, which then becomes a; the other order would find no .txt at first and end
        // with a.txt.
        QTest::newRow(".html removal joins a .txt")
            << QStringLiteral("a.tx.htmlt") << QStringLiteral("a");
        // The slash is encoded too, so a name holding one is not cut down to its last part.
        QTest::newRow("UTF-8 bytes and reserved characters")
            << QStringLiteral("ü/é?&.html") << QStringLiteral("%C3%BC%2F%C3%A9%3F%26");
        QTest::newRow("empty") << QString() << QString();
    }
    void htmlTitle() {
        QFETCH(QString, filename);
        QFETCH(QString, title);
        const QString page = generate_html_content({}, filename);
        // The line breaks and indentation around the tag make this match a complete line, so extra
        // text before or after the title would fail.
        QVERIFY(
            page.contains(QStringLiteral("\n    <title>") + title + QStringLiteral("</title>\n")));
        QVERIFY(page.contains(QStringLiteral("\n    <h1>") + title + QStringLiteral("</h1>\n")));
    }

    void htmlRejectsWhatIsNotARecord_data() {
        QTest::addColumn<Account>("record");
        QTest::newRow("not an object") << Account::fromJson(Json("JBSWY3DP"));
        QTest::newRow("array") << Account::fromJson(Json::array({1}));
        QTest::newRow("name not text") << makeAccount({{"name", 5}});
        // A null issuer is rejected, unlike a missing one, which just leaves its line blank.
        QTest::newRow("issuer not text") << makeAccount({{"name", "a"}, {"issuer", nullptr}});
        // The number is one of the two values that the slot looks for in the error message.
        QTest::newRow("secret not text") << makeAccount({{"name", "a"}, {"secret", 123456}});
    }
    void htmlRejectsWhatIsNotARecord() {
        QFETCH(Account, record);
        // A valid record comes first, so the call has to fail even when the bad one is not at the
        // start of the list.
        const AccountList accounts{editorRecord("a", "b", "C"), record};
        try {
            generate_html_content(accounts, QStringLiteral("t"));
            // Reached only when the call above returns normally; a page built from such a record
            // counts as a failure.
            QFAIL("no failure");
        } catch (const VorlixError& e) {
            // The message is logged by the callers: it never carries the value.
            QVERIFY(!e.message().contains(QStringLiteral("JBSWY3DP")));
            QVERIFY(!e.message().contains(QStringLiteral("123456")));
        }
    }

    // 10,000 accounts: both texts hold every one (./bench times them: BM_txt_backup,
    // BM_html_backup).
    void largeListsHoldEveryAccount() {
        AccountList accounts;
        accounts.reserve(10000);
        for (int i = 0; i < 10000; ++i)
            accounts.append(editorRecord(QStringLiteral("Account %1 é").arg(i),
                                         QStringLiteral("Issuer & Co"),
                                         QStringLiteral("JBSWY3DPEHPK3PXP")));
        const QString txt = generate_txt_content(accounts);
        const QString html = generate_html_content(accounts, QStringLiteral("t"));
        // Each record is flat, so a closing brace at the start of a line occurs once per record.
        // Nested objects would have theirs indented and would not be counted.
        QCOMPARE(txt.count(QStringLiteral("\n}")), 10000);
        QCOMPARE(html.count(QStringLiteral("<td data-label=\"LINK\">")), 10000);
    }
};

// Runs the tests with a core application object and no GUI, so no display is needed. The moc
// include after it is required because the Q_OBJECT class is defined in a source file rather than
// a header.
QTEST_GUILESS_MAIN(TestBackupFormats)
#include "tst_backup_formats.moc"
