// The readers: every format's fixture through the editor's rules, detection, refusals and places.
#include "core/account_form.h"
#include "core/backup_formats.h"
#include "core/logging.h"
#include "core/otpauth_link.h"
#include "import/account_import.h"
#include "import/account_merge.h"
#include "import_test_support.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace account_import;

// Feeds the readers fixture files, JSON built in place and hand-encoded transfer codes, then
// compares what comes out with short text rows or dumped records. Data goes through readFile(),
// readData() or one format's reader to entries, each either refused with a reason or holding an
// account; planMerge() against an empty list and describeAll() turn entries into rows. The
// editor's build_account() serves as the yardstick for stored records. Logging is off for the
// whole class except in manyLinksKeepTheLogQuiet(), which must switch it off again.
class TestReaders : public QObject {
    Q_OBJECT
private slots:
    // The category rules are global to the process, so this holds for all the tests below until
    // one changes them.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("vorlix.*=false")); }

    // Each fixture holds the cases that trip importers up: colons and "+" in labels, blanks,
    // lower case and padding in secrets, no issuer, 8 digits and 60 s, a counter-based entry,
    // a SHA256 entry (the same secret), a duplicate and a second name for one secret.
    void fixtures_data() {
        // A row for an accepted entry reads status|name|issuer|digits|period, and one for a
        // refused entry reads refused: reason|name|issuer. A refusal without a known name and
        // issuer therefore ends in "||".
        QTest::addColumn<QString>("file");
        QTest::addColumn<Format>("format");
        QTest::addColumn<QStringList>("rows");
        const QString alice = QStringLiteral("new|alice@example.com|Example|6|30");
        const QString team = QStringLiteral("new|Team: ops+alerts|Acme Co|6|30");
        const QString padded = QStringLiteral("new|padded||8|60");
        // The plan starts from an empty list, so "present" means that an earlier entry of the same
        // input is already this record.
        const QString present = QStringLiteral("present|alice@example.com|Example|6|30");
        // The status names the first entry that has the secret, here alice, while the entry keeps
        // its own name.
        const QString work =
            QStringLiteral("same-secret as alice@example.com|alice (work)|Example|6|30");
        const QString linkError = QStringLiteral("refused: Error in the link format: ");
        // A counter-based entry still shows 30 as its period, because the record carries the field
        // for every kind.
        const QString counter = QStringLiteral("new|counter|Bank|6|30");
        const QString strong = QStringLiteral("same-secret as counter|strong|Vault|6|30");

        // Order matters: "strong" and "crlf" both share the secret of "counter" and are described
        // by it, since it comes first. Refused links keep their place in the list, which the
        // index-based tests below rely on.
        QTest::newRow("otpauth links")
            << "links.txt" << Format::OtpauthLinks
            << QStringList{alice,
                           team,
                           padded,
                           counter,
                           strong,
                           present,
                           work,
                           linkError + "Digits must be between 2 and 16|too long|Example",
                           "refused: Not an otpauth link||",
                           "same-secret as counter|crlf|Windows|6|30"};
        // "eight digits" comes before "counter" here and has the same secret, so it is the one the
        // later rows refer to. Every period in these rows is 30, also for the eight-digit entry.
        QTest::newRow("transfer codes")
            << "transfer_codes.txt" << Format::OtpauthLinks
            << QStringList{alice,
                           team,
                           "new|eight digits||8|30",
                           "same-secret as eight digits|counter|Bank|6|30",
                           "same-secret as eight digits|strong|Vault|6|30",
                           present,
                           work,
                           "new|defaults||6|30"};
        QTest::newRow("aegis")
            << "aegis.json" << Format::Aegis
            << QStringList{
                   alice,  team,
                   padded, counter,
                   strong, present,
                   work,   "refused: Error: Digits must be between 2 and 16|too long|Example"};
        // The last service has nothing but its service name, which then fills both the name and
        // the issuer.
        QTest::newRow("2fas") << "twofas.2fas" << Format::TwoFas
                              << QStringList{alice,
                                             team,
                                             "new|padded|Padded Inc|8|60",
                                             counter,
                                             strong,
                                             present,
                                             work,
                                             "same-secret as counter|Only A Service|Only A "
                                             "Service|6|30"};
        // The Steam entry has five digits, and its secret is compared with the others like that of
        // any kind.
        QTest::newRow("andotp") << "andotp.json" << Format::AndOtp
                                << QStringList{alice,  team,
                                               padded, counter,
                                               strong, present,
                                               work,   "same-secret as counter|gamer|Steam|5|30"};
        QTest::newRow("vorlix txt")
            << "vorlix_backup.txt" << Format::VorlixTxt
            << QStringList{alice,
                           QStringLiteral("new|Café & Co: #1 100% \U0001F600|Acme Co|6|30"),
                           padded,
                           "refused: Invalid JSON at line 24, column 10||",
                           "refused: Error: Digits must be between 2 and 16|too long|Example",
                           present,
                           work};
        // No entry before "strong" has its secret in this file, so it is "new" here and not
        // "same-secret as counter".
        QTest::newRow("vorlix html")
            << "vorlix_backup.html" << Format::VorlixHtml
            << QStringList{alice, "new|Team: ops+alerts #2 & 100%|Acme Co|6|30", padded,
                           "new|strong|Vault|6|30", present};
    }
    void fixtures() {
        QFETCH(QString, file);
        QFETCH(Format, format);
        QFETCH(QStringList, rows);
        // readFile() is given no format, so the next check is also the test of detection.
        const Input input = readFile(fixturePath(file));
        QCOMPARE(input.format, format);
        QCOMPARE(describeAll(planMerge({}, input.entries)), rows);
        // Every record is the one the editor saves from the same fields (with what the format
        // holds to organise it).
        for (const Entry& e : input.entries) {
            // A refused entry has no account to rebuild.
            if (e.refused())
                continue;
            // A copy, because the loop below takes keys off it and the entry is const.
            Account a = *e.account;
            // The form below is filled without these three, so they have to go first, or the two
            // dumps would differ for a reason unrelated to the editor's rules.
            for (const char* key : {"groups", "favorite", "note"})
                a.setOptionalKey(key, nullptr);
            account_form::Fields f;
            f.name = a.name();
            f.issuer = a.issuer();
            f.secret = a.secret();
            // The form holds text, as its input fields do, so the number 6 is handed over as "6"
            // and has to pass the editor's own parsing again.
            f.digits = QString::number(a.json().value("digits", 0));
            f.period = QString::number(a.json().value("period", 0));
            f.type = a.type();
            f.algorithm = a.algorithm();
            f.counter = QString::number(a.counter());
            const auto saved = account_form::build_account(f);
            // std::get throws if the form refused the fields, which fails the test. Comparing
            // dumps checks the order of the keys as well as their values, because ordered_json
            // keeps insertion order.
            QCOMPARE(std::get<Account>(saved).json().dump(), a.json().dump());
        }
    }

    // The kinds each format holds reach the record: type, algorithm and counter (the counter of
    // the next code) under the record's own keys.
    void kindsOfEveryFormat_data() {
        // The index counts entries from 0 and includes refused ones. In the fixtures that have
        // both, 3 is "counter" and 4 is "strong", in the order listed in fixtures_data().
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("keys"); // the record's keys after the five of the editor
        const QString hotp = QStringLiteral("{\"type\":\"hotp\",\"counter\":3}");
        const QString sha256 = QStringLiteral("{\"algorithm\":\"SHA256\"}");
        QTest::newRow("links hotp") << "links.txt" << 3 << hotp;
        QTest::newRow("links sha256") << "links.txt" << 4 << sha256;
        QTest::newRow("transfer hotp") << "transfer_codes.txt" << 3 << hotp;
        QTest::newRow("transfer sha256") << "transfer_codes.txt" << 4 << sha256;
        QTest::newRow("aegis hotp") << "aegis.json" << 3 << hotp;
        QTest::newRow("aegis sha256") << "aegis.json" << 4 << sha256;
        QTest::newRow("2fas hotp") << "twofas.2fas" << 3 << hotp;
        QTest::newRow("2fas sha256") << "twofas.2fas" << 4 << sha256;
        QTest::newRow("andotp hotp") << "andotp.json" << 3 << hotp;
        QTest::newRow("andotp sha256") << "andotp.json" << 4 << sha256;
        // No algorithm key is expected for Steam, only the type.
        QTest::newRow("andotp steam") << "andotp.json" << 7 << "{\"type\":\"steam\"}";
        // The HTML fixture has no counter-based entry, so "strong" moves up to index 3.
        QTest::newRow("html sha256") << "vorlix_backup.html" << 3 << sha256;
        // The default kind leaves no trace: a plain TOTP entry with the default algorithm adds no
        // key to the record.
        QTest::newRow("totp has none") << "aegis.json" << 0 << "{}";
    }
    void kindsOfEveryFormat() {
        QFETCH(QString, file);
        QFETCH(int, index);
        QFETCH(QString, keys);
        const Input input = readFile(fixturePath(file));
        // at() checks the index, and the refusal check comes next because a refused entry has no
        // account to look into.
        const Entry& e = input.entries.at(index);
        QVERIFY2(!e.refused(), qPrintable(e.reason));
        // Removing the five common keys from a copy leaves only what the kind added, so an
        // unexpected extra key fails the comparison too.
        nlohmann::ordered_json rest = e.account->json();
        for (const char* key : {"name", "issuer", "secret", "digits", "period"})
            rest.erase(key);
        QCOMPARE(QString::fromStdString(rest.dump()), keys);
    }

    // Our own backups carry every kind: a TXT backup's records and an HTML backup's links read
    // back as the records they were written from.
    void ownBackupsReadBackEveryKind() {
        // The counter is the largest signed 64-bit value. A reader or writer that passed it
        // through a double would round it to 9223372036854775808, so the test also shows that it
        // stays an integer all the way.
        const AccountList records{makeAccount({{"name", "h"},
                                               {"issuer", "I"},
                                               {"secret", "GEZDGNBV"},
                                               {"digits", 8},
                                               {"period", 30},
                                               {"type", "hotp"},
                                               {"algorithm", "SHA512"},
                                               {"counter", 9223372036854775807LL}}),
                                  makeAccount({{"name", "s"},
                                               {"issuer", "Steam"},
                                               {"secret", "GEZDGNBV"},
                                               {"digits", 5},
                                               {"period", 30},
                                               {"type", "steam"}})};
        const QByteArray txt = export_utils::generate_txt_content(records).toUtf8();
        const QByteArray html = export_utils::generate_html_content(records, "b").toUtf8();
        // Both texts go through readData() without a hint, so each must first be recognised by its
        // content alone.
        for (const QByteArray& data : {txt, html}) {
            const Input input = readData(data);
            // Checked before the loop, which indexes both entries.
            QCOMPARE(input.entries.size(), 2);
            for (int i = 0; i < 2; ++i) {
                QVERIFY2(!input.entries[i].refused(), qPrintable(input.entries[i].reason));
                // Equal dumps mean that type, algorithm and counter come back with the same values
                // and in the same key order as they were written.
                QCOMPARE(input.entries[i].account->json().dump(), records[i].json().dump());
            }
        }
    }

    // Secrets come out as the editor stores what the file holds (upper case, no blanks); raw
    // transfer keys as Base32.
    void storedSecrets_data() {
        // The expected secret is not written out but made by the editor from the typed text, so a
        // change in how the editor normalises secrets moves both sides together.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("typed"); // the secret as the editor would have been given it
        QTest::newRow("blanks and case")
            << "aegis.json" << 1 << "gezd gnbv gy3t qojq gezd gnbv gy3t qojq";
        QTest::newRow("link blanks")
            << "links.txt" << 1 << "gezd gnbv gy3t qojq gezd gnbv gy3t qojq";
        // Thirteen characters and three "=" make up two full groups of eight. Whether the padding
        // stays is the editor's decision; the import has to agree with it.
        QTest::newRow("padding") << "andotp.json" << 2 << "MFRGGZDFMZTWQ===";
        QTest::newRow("html padding") << "vorlix_backup.html" << 2 << "MFRGGZDFMZTWQ===";
        QTest::newRow("transfer key") << "transfer_codes.txt" << 0 << "JBFHX9CSUMMI2IFV";
        // The key is raw bytes in the code: 20 bytes are 160 bits, exactly 32 Base32 characters,
        // so no padding comes into it.
        QTest::newRow("transfer 20 bytes")
            << "transfer_codes.txt" << 1 << "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
    }
    void storedSecrets() {
        QFETCH(QString, file);
        QFETCH(int, index);
        QFETCH(QString, typed);
        // Entries are copied out of the temporary input, so the reference taken from them below
        // stays valid.
        const Entries entries = readFile(fixturePath(file)).entries;
        QVERIFY(!entries.at(index).refused());
        const Account& a = *entries.at(index).account;
        // Only the secret matters here. The name is a filler, and digits and period are left blank
        // for the editor to fill in.
        const auto saved = account_form::build_account(QStringLiteral("n"), QString(), typed,
                                                       QString(), QString());
        QCOMPARE(a.secret(), std::get<Account>(saved).secret());
        QVERIFY(!a.secret().contains(u' '));
        // Holds without the editor as yardstick: if both sides left the secret in lower case, the
        // comparison above would still pass.
        QCOMPARE(a.secret(), a.secret().toUpper());
        // The editor's key order.
        QCOMPARE(QString::fromStdString(a.json().dump()).left(9), QStringLiteral("{\"name\":\""));
    }

    // Places are what the user is shown to find an entry in the file, and they count from 1 while
    // the index counts from 0. In a JSON format, index 7 is therefore "entry 8".
    void places_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("where");
        QTest::newRow("link line") << "links.txt" << 8 << "line 12";
        QTest::newRow("after comments") << "links.txt" << 5 << "line 9";
        // One transfer code holds several accounts, so the line alone would not be enough to find
        // one.
        QTest::newRow("transfer") << "transfer_codes.txt" << 4 << "line 3, account 2";
        QTest::newRow("txt record") << "vorlix_backup.txt" << 3 << "line 21";
        QTest::newRow("html link") << "vorlix_backup.html" << 3 << "line 46";
        QTest::newRow("aegis") << "aegis.json" << 7 << "entry 8";
        QTest::newRow("2fas") << "twofas.2fas" << 2 << "service 3";
        QTest::newRow("andotp") << "andotp.json" << 0 << "entry 1";
    }
    void places() {
        QFETCH(QString, file);
        QFETCH(int, index);
        QFETCH(QString, where);
        QCOMPARE(readFile(fixturePath(file)).entries.at(index).where, where);
    }

    // Two kinds of refusal cover all the rows: the file is recognised but encrypted, or it is not
    // recognised at all. Either way the whole input is refused by an exception, not by refused
    // entries.
    void wholeInputRefused_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("message");
        QTest::newRow("aegis encrypted") << fixture("aegis_encrypted.json") << kEncrypted;
        QTest::newRow("2fas encrypted") << fixture("twofas_encrypted.2fas") << kEncrypted;
        QTest::newRow("andotp pgp") << fixture("andotp_encrypted.json.asc") << kEncrypted;
        QTest::newRow("prose") << QByteArray("Dear diary,\nno codes today.\n") << kUnknownFormat;
        // The length has to be given, because the data starts with a zero byte. Taken as a C
        // string it would be empty, and an empty input is accepted as a TXT backup.
        QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff\xfe", 5) << kUnknownFormat;
        QTest::newRow("other json object") << QByteArray("{\"theme\": \"dark\"}") << kUnknownFormat;
        // Broken JSON that matches no format gets the general message, without the parser's
        // position.
        QTest::newRow("broken json object") << QByteArray("{\"db\": {") << kUnknownFormat;
        QTest::newRow("array of numbers") << QByteArray("[1, 2, 3]") << kUnknownFormat;
        QTest::newRow("broken array") << QByteArray("[{\"secret\": ") << kUnknownFormat;
        // The known keys are there, but "entries" is a number. The keys alone are not enough; the
        // list has to be a list, as in the next two rows.
        QTest::newRow("aegis without entries")
            << QByteArray("{\"header\": {}, \"db\": {\"entries\": 5}}") << kUnknownFormat;
        QTest::newRow("2fas without services")
            << QByteArray("{\"services\": {}, \"schemaVersion\": 4}") << kUnknownFormat;
        QTest::newRow("accounts file without list")
            << QByteArray("{\"accounts\": {\"list\": {}}}") << kUnknownFormat;
    }
    void wholeInputRefused() {
        QFETCH(QByteArray, data);
        QFETCH(QString, message);
        try {
            readData(data);
            // Reached only if nothing was thrown, so input that is read by mistake fails here.
            QFAIL("read");
        } catch (const ImportError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    // Empty is not the same as unknown: each of these inputs is recognised as a format and gives
    // no entries, without an exception.
    void emptyInputs_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Format>("format");
        // Nothing in an empty file points to a format. It counts as a TXT backup, because that is
        // what an export of no accounts looks like.
        QTest::newRow("empty file (an empty TXT backup)") << QByteArray() << Format::VorlixTxt;
        // A comment line is enough for the link format, even with no link below it.
        QTest::newRow("comments only") << QByteArray("# nothing yet\n\n") << Format::OtpauthLinks;
        // A bare empty list counts as andOTP, while a list of numbers is refused in
        // wholeInputRefused_data().
        QTest::newRow("empty andotp") << QByteArray("[]") << Format::AndOtp;
        QTest::newRow("empty html backup")
            << QByteArray("<!DOCTYPE html>\n<html>\n</html>") << Format::VorlixHtml;
        QTest::newRow("empty accounts file")
            << QByteArray("{\"accounts\": {\"list\": []}}") << Format::VorlixAccounts;
    }
    void emptyInputs() {
        QFETCH(QByteArray, data);
        QFETCH(Format, format);
        const Input input = readData(data);
        QCOMPARE(input.format, format);
        QVERIFY(input.entries.isEmpty());
    }

    // andOTP labels repeat the issuer: split only where the prefix is the issuer (or none is set).
    void andOtpLabels_data() {
        // label and issuer are what the file holds; name and issuerOut are what the record must
        // hold.
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("issuerOut");
        QTest::newRow("prefix is issuer") << "ACME:bob"
                                          << "ACME"
                                          << "bob"
                                          << "ACME";
        // Without an issuer the prefix supplies it, so "ACME:bob" gives both "bob" and "ACME".
        QTest::newRow("no issuer") << "ACME:bob"
                                   << ""
                                   << "bob"
                                   << "ACME";
        // "Team" is not the issuer, so it belongs to the name, and cutting it off would lose part
        // of what the user typed.
        QTest::newRow("other prefix") << "Team: ops"
                                      << "ACME"
                                      << "Team: ops"
                                      << "ACME";
        // Only the first colon separates, so "a:b" remains whole.
        QTest::newRow("second colon stays") << "ACME:a:b"
                                            << "ACME"
                                            << "a:b"
                                            << "ACME";
        QTest::newRow("no colon") << "bob"
                                  << "ACME"
                                  << "bob"
                                  << "ACME";
        // The comparison is exact: "acme" does not count as "ACME", and the label stays as it is.
        QTest::newRow("prefix differs in case") << "acme:bob"
                                                << "ACME"
                                                << "acme:bob"
                                                << "ACME";
    }
    void andOtpLabels() {
        QFETCH(QString, label);
        QFETCH(QString, issuer);
        QFETCH(QString, name);
        QFETCH(QString, issuerOut);
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        // A braced list of pairs that each start with a string becomes a JSON object, so this adds
        // one entry with four keys. The issuer is always written, as an empty string in the row
        // that has none.
        array.push_back({{"secret", "JBFHX9CSUMMI2IFV"},
                         {"issuer", issuer.toStdString()},
                         {"label", label.toStdString()},
                         {"type", "TOTP"}});
        const Entries entries = readAndOtp(QByteArray::fromStdString(array.dump()));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].account->name(), name);
        QCOMPARE(entries[0].account->issuer(), issuerOut);
    }

    // Groups, favourites and notes where a format has them, as the record's own keys after its
    // others (blank and repeated group names dropped, unknown group ids ignored).
    void organisation_data() {
        using Json = nlohmann::ordered_json;
        // One string stands for all the records of an input: their organisation keys as JSON,
        // joined by "|". A record without any shows as {}.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("keys"); // the organisation keys of each record, as JSON
        const Json secret = "JBFHX9CSUMMI2IFV";
        // The first entry names its groups by id: u1 and u2 become "Work" and "Home", and
        // "missing" matches no group and is dropped. The second carries the group's name directly
        // under "group". Its empty note and false favourite must leave no key.
        const Json aegis = {
            {"version", 1},
            {"header", {{"slots", nullptr}, {"params", nullptr}}},
            {"db",
             {{"version", 3},
              {"entries",
               Json::array({{{"type", "totp"},
                             {"name", "a"},
                             {"issuer", "X"},
                             {"note", "backup codes in the safe"},
                             {"favorite", true},
                             {"groups", {"u1", "u2", "missing"}},
                             {"info", {{"secret", secret}, {"digits", 6}, {"period", 30}}}},
                            {{"type", "totp"},
                             {"name", "b"},
                             {"issuer", "Y"},
                             {"note", ""},
                             {"favorite", false},
                             {"group", "Old"},
                             {"info", {{"secret", secret}, {"digits", 6}, {"period", 30}}}}})},
              {"groups", Json::array({{{"uuid", "u1"}, {"name", "Work"}},
                                      {{"uuid", "u2"}, {"name", "Home"}}})}}}};
        QTest::newRow("Aegis") << QByteArray::fromStdString(aegis.dump())
                               << "{\"groups\":[\"Work\",\"Home\"],\"favorite\":true,"
                                  "\"note\":\"backup codes in the safe\"}|{\"groups\":[\"Old\"]}";
        // The second service points to a group that does not exist. It loses the group but is
        // still imported.
        const Json twoFas = {
            {"schemaVersion", 4},
            {"groups", Json::array({{{"id", "g1"}, {"name", "Banks"}}})},
            {"services", Json::array({{{"name", "Bank"},
                                       {"secret", secret},
                                       {"groupId", "g1"},
                                       {"otp", {{"account", "me"}, {"tokenType", "TOTP"}}}},
                                      {{"name", "Mail"},
                                       {"secret", secret},
                                       {"groupId", "gone"},
                                       {"otp", {{"account", "you"}, {"tokenType", "TOTP"}}}}})}};
        QTest::newRow("2FAS") << QByteArray::fromStdString(twoFas.dump())
                              << "{\"groups\":[\"Banks\"]}|{}";
        // Of the four tags the blank one and the second "Work" go, which leaves "Work" and "Fun"
        // in their first order. An empty tag list gives no "groups" key.
        const Json andOtp = Json::array(
            {{{"secret", secret},
              {"label", "a"},
              {"type", "TOTP"},
              {"tags", {"Work", " ", "Work", "Fun"}}},
             {{"secret", secret}, {"label", "b"}, {"type", "TOTP"}, {"tags", Json::array()}}});
        QTest::newRow("andOTP") << QByteArray::fromStdString(andOtp.dump())
                                << "{\"groups\":[\"Work\",\"Fun\"]}|{}";
        // The JSON has to be percent-encoded to fit into a link: the "&" in the note would
        // otherwise end the parameter and cut the text short.
        const QByteArray display = QUrl::toPercentEncoding(QStringLiteral(
            "{\"pinned\":true,\"trashed\":false,\"tags\":[\"Work\"],\"note\":\"a & b\"}"));
        // "pinned" becomes "favorite" and "tags" become "groups"; "trashed": false leaves nothing.
        // The second link's display data decodes to "{not json", which costs it the extras but not
        // the account.
        QTest::newRow("Ente links")
            << QByteArray(
                   "otpauth://totp/X:a?secret=JBFHX9CSUMMI2IFV&issuer=X&codeDisplay=" + display +
                   "\notpauth://totp/Y:b?secret=JBFHX9CSUMMI2IFV&codeDisplay=%7Bnot%20json\n")
            << "{\"groups\":[\"Work\"],\"favorite\":true,\"note\":\"a & b\"}|{}";
        const Json txt = {{"name", "n"},  {"issuer", "i"},   {"secret", secret}, {"digits", 6},
                          {"period", 30}, {"groups", {"G"}}, {"favorite", true}, {"note", "kept"}};
        // dump(2) spreads the record over many lines, so the reader has to find where it ends by
        // its structure and not by the line.
        QTest::newRow("our TXT backup")
            << QByteArray::fromStdString(txt.dump(2) + "\n")
            << "{\"groups\":[\"G\"],\"favorite\":true,\"note\":\"kept\"}";
    }
    void organisation() {
        QFETCH(QByteArray, input);
        QFETCH(QString, keys);
        const Input read = readData(input);
        QStringList found;
        for (const Entry& entry : read.entries) {
            QVERIFY2(!entry.refused(), qPrintable(entry.reason));
            // Starts as an empty object, so that a record without these keys prints {} and not
            // null.
            nlohmann::ordered_json organisation = nlohmann::ordered_json::object();
            // The keys in the order the record holds them, to show that the extras come after the
            // editor's five and never between them.
            QStringList order;
            for (auto it = entry.account->json().begin(); it != entry.account->json().end(); ++it)
                order << QString::fromStdString(it.key());
            // After the record's own keys.
            QCOMPARE(order.mid(0, 5),
                     QStringList({"name", "issuer", "secret", "digits", "period"}));
            // Collected in this fixed sequence, so the comparison does not depend on the order of
            // the three among themselves.
            for (const char* key : {"groups", "favorite", "note"})
                if (entry.account->has(key))
                    organisation[key] = entry.account->json()[key];
            found << QString::fromStdString(organisation.dump());
        }
        QCOMPARE(found.join(u'|'), keys);
    }

    // Only the kinds whose codes we cannot make are refused, by the name the file gives them.
    void kindsWeCannotMakeAreRefusedByName_data() {
        // Each row is a fragment of one Aegis entry, which the test method wraps into a file.
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("result");
        // Left open on purpose: it ends inside the "info" object, and each row adds the last field
        // with the brace that closes it.
        const QByteArray info = R"("info": {"secret": "JBSWY3DPEHPK3PXP", )";
        QTest::newRow("motp") << R"("type": "motp", )" + info + R"("algo": "MD5"})"
                              << "Unsupported type: motp";
        QTest::newRow("yandex") << R"("type": "yandex", )" + info + R"("algo": "SHA256"})"
                                << "Unsupported type: yandex";
        QTest::newRow("unknown type") << R"("type": "xotp", )" + info + R"("algo": "SHA1"})"
                                      << "Unsupported type: xotp";
        // The type is in upper case and yet only the algorithm is complained about, so the type is
        // matched without regard to case.
        QTest::newRow("unknown algorithm") << R"("type": "HOTP", )" + info + R"("algo": "SHA3"})"
                                           << "Unsupported algorithm: SHA3";
        // This message comes from the editor's rules, hence its "Error: ", unlike the reader's own
        // refusals above.
        QTest::newRow("negative counter")
            << R"("type": "hotp", )" + info + R"("counter": -1})"
            << "Error: The counter must be a whole number of 0 or more.";
        // 99 digits and MD5 would each be refused for other kinds. For Steam neither is looked at:
        // the record gets five digits and no algorithm key.
        QTest::newRow("steam ignores digits and algorithm")
            << R"("type": "steam", )" + info + R"("digits": 99, "algo": "MD5"})"
            << "{\"type\":\"steam\"} 5";
        // A counter of 0 is valid but not written to the record, and the lower-case algorithm name
        // is stored in upper case.
        QTest::newRow("sha512 counter 0")
            << R"("type": "hotp", )" + info + R"("algo": "sha512", "counter": 0})"
            << "{\"type\":\"hotp\",\"algorithm\":\"SHA512\"} 6";
    }
    void kindsWeCannotMakeAreRefusedByName() {
        QFETCH(QByteArray, entry);
        QFETCH(QString, result);
        // The row's last brace has closed "info"; the four closing characters added here end the
        // entry, the list, "db" and the file.
        const Entries entries = readAegis(
            R"({"header": {"slots": null}, "db": {"entries": [{"name": "n", )" + entry + "}]}}");
        QCOMPARE(entries.size(), 1);
        const Entry& e = entries[0];
        // An accepted entry is shown by its extra keys and its digit count, as in {"type":"steam"}
        // 5, so one column can hold both outcomes.
        QString outcome = e.reason;
        if (!e.refused()) {
            nlohmann::ordered_json rest = e.account->json();
            for (const char* key : {"name", "issuer", "secret", "digits", "period"})
                rest.erase(key);
            outcome = QString::fromStdString(rest.dump()) + QLatin1Char(' ') +
                      QString::number(e.account->json().value("digits", 0));
        }
        QCOMPARE(outcome, result);
    }

    // Values reach the editor's rules as the text its fields would hold, so its messages apply.
    void valuesThroughEditorRules_data() {
        // The result is digits/period for an accepted entry and the reason for a refused one.
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QString>("result");
        QTest::newRow("defaults") << QByteArray(R"({"secret": "JBSWY3DPEHPK3PXP"})") << "6/30";
        // Numbers written as strings pass, since the editor's fields are text in any case.
        QTest::newRow("numbers as text")
            << QByteArray(R"({"secret": "JBSWY3DPEHPK3PXP", "digits": "8", "period": "60"})")
            << "8/60";
        // 6.0 is a fraction to the JSON parser, and its text is not a whole number, so it is
        // refused although its value is 6.
        QTest::newRow("fraction") << QByteArray(R"({"secret": "JBSWY3DPEHPK3PXP", "digits": 6.0})")
                                  << "Error: Invalid digits.";
        // A truth value must not slip through as the number 1.
        QTest::newRow("truth value")
            << QByteArray(R"({"secret": "JBSWY3DPEHPK3PXP", "period": true})")
            << "Error: Invalid period.";
        // One past the upper end of the range, so an off-by-one in the limit would show.
        QTest::newRow("period range")
            << QByteArray(R"({"secret": "JBSWY3DPEHPK3PXP", "period": 121})")
            << "Error: The period must be between 5 and 120 seconds.";
        QTest::newRow("no secret")
            << QByteArray(R"({"digits": 6})") << "Error: The secret key cannot be empty.";
        QTest::newRow("bad base32") << QByteArray(R"({"secret": "JBSWY3DPEHPK3PX1"})")
                                    << "Error: The key is not a valid Base32 key.";
        // Inside the raw string, \t reaches the JSON parser as its escape for a tab. Spaces in
        // secrets are dropped, but a tab is not and makes the key invalid.
        QTest::newRow("tab in secret") << QByteArray(R"({"secret": "JBSWY3DP\tEHPK3PXP"})")
                                       << "Error: The key is not a valid Base32 key.";
        // A number cannot stand in for a secret the way it can for digits, so the reader refuses
        // it itself and names the field.
        QTest::newRow("secret not text")
            << QByteArray(R"({"secret": 12})") << "The value of 'secret' is not text";
        QTest::newRow("algorithm lower case")
            << QByteArray(R"({"secret": "JBSWY3DPEHPK3PXP", "algo": "sha1"})") << "6/30";
        QTest::newRow("md5") << QByteArray(R"({"secret": "JBSWY3DPEHPK3PXP", "algo": "MD5"})")
                             << "Unsupported algorithm: MD5";
        // The length limits without the editor's "Error: ", ahead of its other rules.
        QTest::newRow("secret too long")
            << (R"({"digits": 99, "secret": ")" + QByteArray(1025, 'A') + R"("})")
            << "The secret is too long (at most 1,024 characters).";
    }
    void valuesThroughEditorRules() {
        QFETCH(QByteArray, info);
        QFETCH(QString, result);
        // The row is the complete "info" object here, so the closing text starts with the brace of
        // the entry around it.
        const QByteArray file = R"({"header": {"slots": null}, "db": {"entries": [)"
                                R"({"type": "totp", "name": "n", "info": )" +
                                info + "}]}}";
        const Entries entries = readAegis(file);
        QCOMPARE(entries.size(), 1);
        const Entry& e = entries[0];
        // Both numbers are read with 0 as the fallback, so a missing field would show as 0 and
        // fail against any accepted row.
        QCOMPARE(e.refused() ? e.reason
                             : QStringLiteral("%1/%2")
                                   .arg(e.account->json().value("digits", 0))
                                   .arg(e.account->json().value("period", 0)),
                 result);
    }

    void transferCodes_data() {
        // Links are built field by field with the wire helpers, which allows codes that no app
        // would produce. The last three numbers of wire::account() are the algorithm, the digit
        // setting and the type.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("rows");
        // Ten bytes are 80 bits, exactly 16 Base32 characters, so the key needs no padding and the
        // rows depend only on the field each one changes.
        const QByteArray key("Hello!\xde\xad\xbe\xef");
        // Zero stands for a field that was not set, and it must give 6 digits and an accepted
        // entry, not a refusal.
        QTest::newRow("unset enums are the defaults")
            << wire::link({wire::account(key, "a", "b", 0, 0, 0)}) << QStringList{"new|a|b|6|30"};
        // The digit field is a code for a count and not the count itself: 1 gives 6 digits in the
        // accepted rows, and 3 has no meaning to the reader.
        QTest::newRow("unknown digit count")
            << wire::link({wire::account(key, "a", "b", 1, 3, 2)})
            << QStringList{"refused: Unsupported digit count: 3|a|b"};
        QTest::newRow("md5") << wire::link({wire::account(key, "a", "b", 4, 1, 2)})
                             << QStringList{"refused: Unsupported algorithm: MD5|a|b"};
        // An empty key gets as far as the editor's rules, which refuse it in their own words, and
        // the row still shows name and issuer.
        QTest::newRow("empty key")
            << wire::link({wire::account("", "a", "b")})
            << QStringList{"refused: Error: The secret key cannot be empty.|a|b"};
        // The name ends in the first byte of a two-byte UTF-8 character. The broken byte is
        // replaced, because a damaged name is no reason to lose the account.
        QTest::newRow("damaged name") << wire::link({wire::account(key, "caf\xc3", "b")})
                                      << QStringList{QStringLiteral("new|caf\uFFFD|b|6|30")};
        // A well-formed code without accounts gives no rows at all; only a code that cannot be
        // decoded gives a refused one.
        QTest::newRow("no accounts") << wire::link({}) << QStringList{};
        QTest::newRow("not base64")
            << "otpauth-migration://offline?data=%%%"
            << QStringList{"refused: The transfer code cannot be decoded||"};
        QTest::newRow("no data") << "otpauth-migration://offline?other=1"
                                 << QStringList{"refused: The transfer code cannot be decoded||"};
        // Nine bytes are fewer than the key alone, so the account's data must run past the end.
        // The Base64 is valid, and the refusal can only come from the payload's structure.
        QTest::newRow("truncated payload")
            << "otpauth-migration://offline?data=" +
                   QString::fromLatin1(
                       wire::bytes(1, wire::account(key, "a", "b")).left(9).toBase64())
            << QStringList{"refused: The transfer code cannot be decoded||"};
        // Codes copied by hand: "+" and "/" left as they are, padding dropped, URL-safe alphabet.
        const QByteArray payload =
            wire::bytes(1, wire::account("\xfb\xff\xfe\xfb\xff\xfe\xfb\xff\xfe\xfb", "a", "b"));
        // In a query a "+" is often read as a space, which would spoil the Base64. The key's bytes
        // are chosen to bring up such characters: fb ff fe at the start of a group encodes to
        // "+//+".
        QTest::newRow("raw base64")
            << "otpauth-migration://offline?data=" + QString::fromLatin1(payload.toBase64())
            << QStringList{"new|a|b|6|30"};
        // The same payload with "-" and "_" for "+" and "/" and without "=" at the end has to give
        // the same account.
        QTest::newRow("unpadded url-safe base64")
            << "otpauth-migration://offline?data=" +
                   QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding |
                                                        QByteArray::OmitTrailingEquals))
            << QStringList{"new|a|b|6|30"};
    }
    void transferCodes() {
        QFETCH(QString, link);
        QFETCH(QStringList, rows);
        QCOMPARE(describeAll(planMerge({}, readTransferLink(link))), rows);
    }

    // A refused link still shows what it names, and the HTML backup's label prefix goes.
    void refusedLinksShowTheirLabel() {
        // The label and the issuer are encoded differently: %20 in one and "+" in the other both
        // mean a space. They have to be decoded before comparing, or the prefix "ACME Co:" would
        // not be recognised and would stay in the name.
        const Entry e = readOtpauthLink(
            QStringLiteral("otpauth://hotp/ACME%20Co:J%C3%BCrgen?secret=A&issuer=ACME+Co"));
        QVERIFY(e.refused());
        QCOMPARE(e.name, QStringLiteral("Jürgen"));
        QCOMPARE(e.issuer, QStringLiteral("ACME Co"));
        // The label decodes to "Vorlix:Vorlix:x", an account whose own name starts like the
        // prefix. The "&amp;" has to become "&" before the link is parsed, or the issuer would not
        // be found.
        const Entries html = readVorlixHtml(
            "<html><a href=\"otpauth://totp/Vorlix%3AVorlix%3Ax?secret=JBFHX9CSUMMI2IFV&amp;"
            "issuer=I\">+</a></html>");
        QCOMPARE(html.size(), 1);
        QCOMPARE(html[0].account->name(), QStringLiteral("Vorlix:x")); // one prefix only
        QCOMPARE(html[0].account->issuer(), QStringLiteral("I"));
    }

    // The HTML backup gives back a name of the longest length the editor takes: its prefix does
    // not count against the limit.
    void backupNamesOfTheLongestLength() {
        // With "Vorlix:" in front, the label is 263 characters long, so checking the length before
        // the prefix is taken off would refuse a name the editor had accepted.
        const QString longest(256, u'n');
        const AccountList list{makeAccount({{"name", longest.toStdString()},
                                            {"issuer", ""},
                                            {"secret", "JBFHX9CSUMMI2IFV"},
                                            {"digits", 6},
                                            {"period", 30}})};
        const Entries html = readVorlixHtml(
            export_utils::generate_html_content(list, QStringLiteral("backup.html")).toUtf8());
        // Guards the indexing below, and the next check prints the reason if the length limit was
        // applied too early.
        QCOMPARE(html.size(), 1);
        QVERIFY2(!html[0].refused(), qPrintable(html[0].reason));
        QCOMPARE(html[0].account->name(), longest);
    }

    // Parser messages quote what they read; a refusal must never carry a secret.
    void reasonsNeverQuoteSecrets() {
        // The first record is good and must still be read. The second has a raw control character
        // inside its secret, which JSON forbids, so the parser stops right after the secret's
        // text, where a quoted excerpt would contain it.
        const QByteArray txt = "{\"name\": \"a\", \"secret\": \"JBFHX9CSUMMI2IFV\"}\n"
                               "{\n  \"name\": \"n\",\n  \"secret\": \"SECRETKEYPART\x01\"\n}";
        const Entries entries = readVorlixTxt(txt);
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries[1].refused());
        // Looks for the beginning of the secret only, so that a shortened quotation is caught as
        // well.
        QVERIFY2(!entries[1].reason.contains(QLatin1String("SECRETKEY")),
                 qPrintable(entries[1].reason));
    }

    // A number too large for a double, text nested past the limit: each JSON reader refuses the
    // input (or, in a TXT backup, the record) in its own words, never with the library's text and
    // never by ending the program.
    void hostileJsonIsRefused_data() {
        QTest::addColumn<QString>("reader"); // empty: readData() with its detection
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("outcome"); // "error: MESSAGE", or a row per entry

        // Follows the bad record in the TXT rows to show that reading goes on after a refusal.
        const QByteArray good = R"({"name": "B", "secret": "JBSWY3DPEHPK3PXQ"})";
        const QByteArray huge = "{\n  \"name\": \"A\",\n  \"digits\": 1E400\n}\n" + good;
        // Deep enough that a parser calling itself once per level could run out of stack, which
        // would end the program and not throw.
        const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
        // VALUE starts at column 70, so 1E400 ends at column 74. Five levels are already open
        // there, so the 60th bracket is the 65th level, at column 70 + 59 = 129.
        const QByteArray aegis = R"({"header": {}, "db": {"entries": [{"info": {"secret": "S", )"
                                 R"("digits": VALUE}}]}})";
        // VALUE starts at column 49 with four levels open: the number ends at column 53, and the
        // 61st bracket, at column 109, goes past 64.
        const QByteArray twoFas = R"({"services": [{"secret": "S", "otp": {"digits": VALUE}}]})";
        // Only two levels are open at column 28, so it takes the 63rd bracket, at column 90, to
        // pass the limit.
        const QByteArray andOtp = R"([{"secret": "S", "digits": VALUE}])";
        // VALUE belongs to a key "x" that the record does not use. Nesting is refused there too,
        // with four levels open at column 45 and the 61st bracket at column 105.
        const QByteArray accounts = R"({"accounts": {"list": [{"secret": "S", "x": VALUE}]}})";
        // Takes the template by value, because replace() changes the array it is called on and the
        // templates are used by several rows.
        const auto with = [](QByteArray text, const QByteArray& value) {
            return text.replace("VALUE", value);
        };
        const QString tooLarge =
            QStringLiteral("error: A number is too large at line 1, column %1");
        const QString tooDeep =
            QStringLiteral("error: Nested deeper than 64 levels at line 1, column %1");

        QTest::newRow("txt, number") << "" << huge
                                     << QStringList{"refused: A number is too large at line 3, "
                                                    "column 17||",
                                                    "new|B||6|30"};
        // The record opens one level and the brackets start at column 35, so the 64th of them, at
        // column 98, is the 65th level. Only this record is refused, and the next one is read.
        QTest::newRow("txt, nesting")
            << ""
            << R"({"name": "A", "secret": "S", "x": )" + deep + "}\n" + good
            << QStringList{"refused: Nested deeper than 64 levels at line 1, column 98||",
                           "new|B||6|30"};
        QTest::newRow("txt read as such") << "txt" << huge
                                          << QStringList{"refused: A number is too large at "
                                                         "line 3, column 17||",
                                                         "new|B||6|30"};
        QTest::newRow("aegis, number")
            << "" << with(aegis, "1E400") << QStringList{tooLarge.arg(74)};
        QTest::newRow("aegis, nesting") << "" << with(aegis, deep) << QStringList{tooDeep.arg(129)};
        // Named readers get the same data as the detecting path and must give the same error, so
        // the check cannot sit in the detection alone.
        QTest::newRow("aegis read as such")
            << "aegis" << with(aegis, "1E400") << QStringList{tooLarge.arg(74)};
        QTest::newRow("2fas, number")
            << "" << with(twoFas, "1E400") << QStringList{tooLarge.arg(53)};
        QTest::newRow("2fas, nesting") << "" << with(twoFas, deep) << QStringList{tooDeep.arg(109)};
        QTest::newRow("2fas read as such")
            << "2fas" << with(twoFas, deep) << QStringList{tooDeep.arg(109)};
        QTest::newRow("andotp, number")
            << "" << with(andOtp, "1E400") << QStringList{tooLarge.arg(32)};
        QTest::newRow("andotp, nesting")
            << "" << with(andOtp, deep) << QStringList{tooDeep.arg(90)};
        QTest::newRow("andotp read as such")
            << "andotp" << with(andOtp, "1E400") << QStringList{tooLarge.arg(32)};
        QTest::newRow("accounts file, nesting")
            << "" << with(accounts, deep) << QStringList{tooDeep.arg(105)};
        QTest::newRow("accounts file read as such")
            << "accounts" << with(accounts, deep) << QStringList{tooDeep.arg(105)};
        // Four levels around 60 brackets make exactly 64, the deepest text still accepted. The
        // unused key "x" then does no harm to the account.
        QTest::newRow("at the limit")
            << ""
            << R"({"accounts": {"list": [{"name": "A", "secret": "JBSWY3DP", "x": )" +
                   QByteArray(60, '[') + QByteArray(60, ']') + "}]}}"
            << QStringList{"new|A||6|30"};
    }
    void hostileJsonIsRefused() {
        QFETCH(QString, reader);
        QFETCH(QByteArray, data);
        QFETCH(QStringList, outcome);
        // The empty name goes through readData() and its detection; the others call one format's
        // reader directly.
        const std::map<QString, std::function<Entries(const QByteArray&)>> readers{
            {"", [](const QByteArray& d) { return readData(d).entries; }},
            {"txt", readVorlixTxt},
            {"aegis", readAegis},
            {"2fas", readTwoFas},
            {"andotp", readAndOtp},
            {"accounts", readVorlixAccounts}};
        try {
            // Both ways out are compared with the same expectation: a row that should throw fails
            // here if it gives entries, and a row that should give entries fails in the handler if
            // it throws.
            QCOMPARE(describeAll(planMerge({}, readers.at(reader)(data))), outcome);
        } catch (const ImportError& e) {
            QCOMPARE(QStringList{QStringLiteral("error: ") + e.message()}, outcome);
        }
    }

    // An import reads at most its cap (64 MiB) from whatever it is given and refuses what goes
    // past it, a device without an end or a pipe as much as a file; within the cap a pipe reads
    // as the file itself.
    void readsAtMostTheCap_data() {
        // Exactly one of path and writer is set in each row.
        QTest::addColumn<QString>("path");   // empty: a pipe, which `writer` fills
        QTest::addColumn<QString>("writer"); // a shell command writing to standard output
        QTest::addColumn<QString>("outcome");
        const QString tooLarge = QStringLiteral("error: too large for an export");
        const QString aegis = QStringLiteral("cat ") + fixturePath("aegis.json");
        // 64 MiB is 67,108,864 bytes. The rows below test that size exactly and one byte more.
        const qint64 cap = 64 * 1024 * 1024;
        // Writes %1's output and then %2 spaces. Spaces after the end of a JSON text are allowed,
        // so the padding changes the size and not the content.
        const QString padTo = QStringLiteral("{ %1; head -c %2 /dev/zero | tr '\\0' ' '; }");
        // The device reports no useful size and never ends, so only counting the bytes while
        // reading can stop the import.
        QTest::newRow("device without an end") << "/dev/zero" << QString() << tooLarge;
        QTest::newRow("pipe past the cap")
            << QString() << QStringLiteral("head -c %1 /dev/zero").arg(cap + 1) << tooLarge;
        QTest::newRow("pipe within the cap") << QString() << aegis << "8 entries";
        // The file and its padding add up to the cap exactly: the limit is the last size accepted,
        // not the first refused.
        QTest::newRow("pipe at the cap")
            << QString() << padTo.arg(aegis).arg(cap - fixture("aegis.json").size()) << "8 entries";
    }
    void readsAtMostTheCap() {
        QFETCH(QString, path);
        QFETCH(QString, writer);
        QFETCH(QString, outcome);
        // Declared before the process, so it is destroyed after it and the pipe's directory
        // outlives its writer.
        QTemporaryDir dir;
        QProcess fill;
        if (path.isEmpty()) {
            path = dir.filePath("pipe");
            // A named pipe, so that readFile() can be given a path as for any file.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            // Killed by a broken pipe once the reader has had enough.
            fill.start("sh", {"-c", writer + " > \"$0\"", path});
        }
        QString result;
        try {
            result = QStringLiteral("%1 entries").arg(readFile(path).entries.size());
        } catch (const ImportError& e) {
            result = QStringLiteral("error: ") + e.message();
        }
        // The writer has to be gone before its pipe is deleted, whether it finished or was cut
        // off.
        if (fill.state() != QProcess::NotRunning)
            QVERIFY(fill.waitForFinished());
        QCOMPARE(result, outcome);
    }

    // An import of many links does not write the link intake's per-link lines, only errors,
    // and leaves that log as it found it.
    void manyLinksKeepTheLogQuiet() {
        // Switches on what initTestCase() switched off, or there would be no lines to count.
        QLoggingCategory::setFilterRules(QStringLiteral("vorlix.*=true"));
        // A message handler is a plain function pointer, so the lambda cannot capture anything; a
        // static list can be used without capturing.
        static QStringList lines;
        // Being static, the list would keep its lines if the test ran again in the same process.
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines << text; });
        // The second link has no secret, so the import meets a faulty link while the per-link
        // lines are held back.
        readOtpauthLinks("otpauth://totp/a?secret=JBFHX9CSUMMI2IFV\notpauth://totp/b\n");
        // Read before the rules are changed again below, since it has to show the state the import
        // left behind.
        const bool infoAfter = lcIntents().isInfoEnabled();
        // A direct call after the import has to log its raw link again, which shows that the quiet
        // ended with the import.
        otpauth_link::parse_otpauth_url(QStringLiteral("otpauth://totp/c?secret=A"));
        // The handler and the rules are put back before the first check, because a failing check
        // returns at once and would leave them in place for the tests that follow.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QStringLiteral("vorlix.*=false"));
        QVERIFY(infoAfter);
        // Three links were parsed and one raw line may appear. Two more would mean that the import
        // logged its own links.
        QCOMPARE(lines.filter(QStringLiteral("INTENTS: Raw URL")).size(), 1); // link c only
        QCOMPARE(lines.filter(QStringLiteral("INTENTS: Error parsing URL")).size(), 1);
    }

    // The list holds one record without digits or period, which gets 6 and 30, and one bare
    // number. The number becomes a refused row with no name or issuer and does not spoil the
    // record next to it.
    void accountsFileIsReadToo() {
        const Input input =
            readData(R"({"accounts": {"list": [{"name": "A", "secret": "JBSWY3DPEHPK3PXP"}, 5]}})");
        QCOMPARE(input.format, Format::VorlixAccounts);
        QCOMPARE(describeAll(planMerge({}, input.entries)),
                 (QStringList{"new|A||6|30", "refused: Not an account record||"}));
    }

    // Needs the editor's mended Base32 rule (unpadded secrets accepted and kept unpadded): fails
    // until that change is merged.
    void unpaddedSecretsAfterMend() {
        // 128 bits do not divide by five: 25 characters hold 125 of them and the 26th holds the
        // last three. Padded Base32 would add six "=" to reach 32 characters.
        const QByteArray key("0123456789abcdef"); // 16 bytes: 26 Base32 characters
        const Entries transfer = readTransferLink(wire::link({wire::account(key, "a", "b")}));
        QCOMPARE(describeAll(planMerge({}, transfer)), QStringList{"new|a|b|6|30"});
        // The raw key is encoded by the import itself, so this fixes the stored form as the 26
        // characters alone.
        QCOMPARE(transfer[0].account->secret(), QStringLiteral("GAYTEMZUGU3DOOBZMFRGGZDFMY"));
        // The same secret typed into a link, in lower case and without padding, has to end up
        // identical to the one from the transfer code, or a merge could not tell that they match.
        const Entries links =
            readOtpauthLinks("otpauth://totp/a?secret=gaytemzugu3doobzmfrggzdfmy&issuer=b\n");
        QCOMPARE(links[0].account->secret(), QStringLiteral("GAYTEMZUGU3DOOBZMFRGGZDFMY"));
    }
};

// A QCoreApplication is enough, since these tests show no window; they can run without a display.
QTEST_GUILESS_MAIN(TestReaders)
#include "tst_readers.moc"
