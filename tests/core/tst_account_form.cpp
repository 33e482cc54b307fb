// The editor's save validation: number fields, secret rules, the order of the tests, the record.
#include "core/account_form.h"
#include "core/base32.h"
#include "core/errors.h"
#include "core/totp_logic.h"

#include <QtTest>

namespace {
// Runs account_form's functions on text as a user would type it and checks the outcome, which is
// either one error message or a finished account record. The table-driven tests pair a data slot
// with a test slot of the same name; a row states the typed fields and the expected message or
// stored values. Messages are compared whole, so a row with two bad fields also pins which check
// runs first. Other tests compare the record's JSON text, which fixes the order of its keys, and
// compare the accepted secrets with what base32 and totp_logic accept. The tests share only the
// constants below, so they can run in any order.
const QString kSecret = QStringLiteral("JBFHX9CSUMMI2IFV");
const QString kInvalidDigits = QStringLiteral("Error: Invalid digits.");
// Ends without a full stop, unlike the other messages here; the comparison is exact, so adding one
// on either side alone fails the range rows.
const QString kDigitsRange = QStringLiteral("Error: Digits must be between 2 and 16");
const QString kInvalidPeriod = QStringLiteral("Error: Invalid period.");
const QString kPeriodRange = QStringLiteral("Error: The period must be between 5 and 120 seconds.");
const QString kEmptySecret = QStringLiteral("Error: The secret key cannot be empty.");
const QString kInvalidKey = QStringLiteral("Error: The key is not a valid Base32 key.");
} // namespace

// Qt Test calls each private slot as a test, except those ending in _data, which fill the table
// for the slot they are named after; that slot then runs once per row.
class TestAccountForm : public QObject {
    Q_OBJECT
private slots:
    // Each row either saves (status empty; the stored secret, digits and period) or fails.
    void validation_data() {
        // clang-format off
        QTest::addColumn<QString>("secret");
        // Digits and period are text here because the form receives what was typed; the stored
        // columns are int because the record must hold numbers.
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("storedSecret");
        QTest::addColumn<int>("storedDigits");
        QTest::addColumn<int>("storedPeriod");

        // An empty string, used both as the status of a row that saves and as the stored secret of
        // a row that fails. In failing rows it and the two zeros are fillers, since validation()
        // returns before it looks at them.
        const QString ok;
        QTest::newRow("defaults") << kSecret << "" << "" << ok << kSecret << 6 << 30;
        // A number field holding only white space counts as left empty and gets the default, not
        // the "Invalid" message.
        QTest::newRow("blank numbers") << kSecret << " \t" << "\n" << ok << kSecret << 6 << 30;
        // Leading zeros are read as decimal: "030" is 30, where an octal reading would give 24 and
        // "08" would not parse at all.
        QTest::newRow("08") << kSecret << "08" << "030" << ok << kSecret << 8 << 30;
        QTest::newRow("+8") << kSecret << "+8" << "+45" << ok << kSecret << 8 << 45;
        QTest::newRow("blanks around") << kSecret << " 8 " << "\t60\n" << ok << kSecret << 8 << 60;
        // Both limits are inclusive: this row takes the lowest digits and period together, the
        // next one the highest.
        QTest::newRow("digits 2") << kSecret << "2" << "5" << ok << kSecret << 2 << 5;
        QTest::newRow("digits 16") << kSecret << "16" << "120" << ok << kSecret << 16 << 120;
        // The value would be whole, but the text is not an integer, so this is "Invalid" and not a
        // range error.
        QTest::newRow("8.0") << kSecret << "8.0" << "" << kInvalidDigits << ok << 0 << 0;
        QTest::newRow("eight") << kSecret << "eight" << "" << kInvalidDigits << ok << 0 << 0;
        QTest::newRow("sign alone") << kSecret << "+" << "" << kInvalidDigits << ok << 0 << 0;
        // Blanks inside a number are not dropped, as they are in a secret; dropping them would
        // turn this into 16, which is in range.
        QTest::newRow("inner blank") << kSecret << "1 6" << "" << kInvalidDigits << ok << 0 << 0;
        // U+0668 is the Arabic-Indic digit eight. QChar::isDigit() says yes to it, so the check
        // has to accept ASCII digits only.
        QTest::newRow("arabic digit") << kSecret << QString::fromUtf8("\u0668") << "" << kInvalidDigits << ok << 0 << 0;
        QTest::newRow("digits 1") << kSecret << "1" << "" << kDigitsRange << ok << 0 << 0;
        QTest::newRow("digits 17") << kSecret << "17" << "" << kDigitsRange << ok << 0 << 0;
        // A minus sign still makes a well-formed integer, so the range message applies.
        QTest::newRow("digits -8") << kSecret << "-8" << "" << kDigitsRange << ok << 0 << 0;
        // Too large for 64 bits, yet made of digits only: a failed conversion must not be reported
        // as "Invalid digits".
        QTest::newRow("digits huge") << kSecret << "99999999999999999999" << "" << kDigitsRange << ok << 0 << 0;
        // This is 2^64 + 6. Arithmetic that wraps at 64 bits would yield 6, a valid number of
        // digits, and the form would save it.
        QTest::newRow("digits wrap") << kSecret << "18446744073709551622" << "" << kDigitsRange << ok << 0 << 0;
        QTest::newRow("period 4") << kSecret << "" << "4" << kPeriodRange << ok << 0 << 0;
        QTest::newRow("period 121") << kSecret << "" << "121" << kPeriodRange << ok << 0 << 0;
        QTest::newRow("period huge") << kSecret << "" << "99999999999999999999" << kPeriodRange << ok << 0 << 0;
        QTest::newRow("period 30s") << kSecret << "" << "30s" << kInvalidPeriod << ok << 0 << 0;
        // Digits, then period, then the secret.
        QTest::newRow("digits before period") << "" << "x" << "x" << kInvalidDigits << ok << 0 << 0;
        // The secret is empty too, so getting the period's message shows that the period is
        // checked first.
        QTest::newRow("period before secret") << "" << "" << "4" << kPeriodRange << ok << 0 << 0;
        QTest::newRow("invalid period, empty secret") << "" << "" << "x" << kInvalidPeriod << ok << 0 << 0;
        QTest::newRow("empty secret") << "" << "" << "" << kEmptySecret << ok << 0 << 0;
        // Blanks are removed before the test for emptiness; otherwise this would be reported as an
        // invalid key.
        QTest::newRow("blanks-only secret") << "    " << "" << "" << kEmptySecret << ok << 0 << 0;
        // The secret: blanks removed, upper case, complete padding.
        QTest::newRow("grouped lower case") << "jbsw y3dp ehpk 3pxp" << "" << "" << ok << kSecret << 6 << 30;
        // 26 characters and six "=" make 32, a whole number of groups of 8. Padding that was typed
        // stays in the stored secret.
        QTest::newRow("26 + six =") << "JBFHX9CSUMMI2IFVJBSWY3DPEH======" << "" << "" << ok << "JBFHX9CSUMMI2IFVJBSWY3DPEH======" << 6 << 30;
        QTest::newRow("one =") << "JBSWY3DPEHPK3PX=" << "" << "" << ok << "JBSWY3DPEHPK3PX=" << 6 << 30;
        // This row and the next two are 16 characters long, so a check for a multiple of 8 alone
        // would pass them. Their last groups hold 6, 3 and 1 data characters, lengths that no
        // whole number of bytes encodes to.
        QTest::newRow("two =") << "JBSWY3DPEHPK3P==" << "" << "" << kInvalidKey << ok << 0 << 0;
        QTest::newRow("five =") << "JBSWY3DPEHP=====" << "" << "" << kInvalidKey << ok << 0 << 0;
        QTest::newRow("seven =") << "JBSWY3DPE=======" << "" << "" << kInvalidKey << ok << 0 << 0;
        QTest::newRow("= alone") << "========" << "" << "" << kInvalidKey << ok << 0 << 0;
        QTest::newRow("inner =") << "JBSWY3DP=HPK3PXP" << "" << "" << kInvalidKey << ok << 0 << 0;
        // Only spaces are removed from a secret. Tabs and newlines, which the number fields
        // tolerate around their value, make the key invalid.
        QTest::newRow("tab") << "JBSWY3DP\tEHPK3PXP" << "" << "" << kInvalidKey << ok << 0 << 0;
        // A pattern ending in "$" can match just before a final newline, so a check written that
        // way would let this through.
        QTest::newRow("trailing newline") << "JBFHX9CSUMMI2IFV\n" << "" << "" << kInvalidKey << ok << 0 << 0;
        // Base32 uses A to Z and 2 to 7. The digits 0, 1, 8 and 9 are refused, not replaced by
        // letters that look alike.
        QTest::newRow("0") << "JBSWY3DPEHPK3PX0" << "" << "" << kInvalidKey << ok << 0 << 0;
        QTest::newRow("1") << "JBSWY3DPEHPK3PX1" << "" << "" << kInvalidKey << ok << 0 << 0;
        QTest::newRow("8") << "JBSWY3DPEHPK3PX8" << "" << "" << kInvalidKey << ok << 0 << 0;
        QTest::newRow("9") << "JBSWY3DPEHPK3PX9" << "" << "" << kInvalidKey << ok << 0 << 0;
        // A letter, and already upper case, but not ASCII: a test with Unicode letter functions
        // would accept it.
        QTest::newRow("accented") << QString::fromUtf8("JBSWY3DPEHPK3PX\u00c9") << "" << "" << kInvalidKey << ok << 0 << 0;
        // clang-format on
    }
    void validation() {
        QFETCH(QString, secret);
        QFETCH(QString, digits);
        QFETCH(QString, period);
        QFETCH(QString, status);
        QFETCH(QString, storedSecret);
        QFETCH(int, storedDigits);
        QFETCH(int, storedPeriod);

        const auto result =
            account_form::build_account(QStringLiteral("n"), QString(), secret, digits, period);
        // Failing rows end here; the stored columns are compared only for rows that save.
        if (!status.isEmpty()) {
            QVERIFY(std::holds_alternative<QString>(result));
            QCOMPARE(std::get<QString>(result), status);
            return;
        }
        // Reports the form's own message when a row that should save is refused; std::get alone
        // would throw and hide the reason.
        if (const auto* message = std::get_if<QString>(&result))
            QFAIL(qPrintable(*message));
        const auto& json = std::get<Account>(result).json();
        QCOMPARE(QString::fromStdString(json["secret"].get<std::string>()), storedSecret);
        // The JSON type is checked first because get<int>() also converts a floating-point value,
        // so 8.0 would pass the comparisons below.
        QVERIFY(json["digits"].is_number_integer());
        QVERIFY(json["period"].is_number_integer());
        QCOMPARE(json["digits"].get<int>(), storedDigits);
        QCOMPARE(json["period"].get<int>(), storedPeriod);
    }

    // The editor takes exactly the secrets the code generator can use: the check runs on the
    // secret filled with "=" to a multiple of 8 as the generator fills it, while the record keeps
    // the secret as typed (upper case, blanks removed, no fill added).
    void secretLengths_data() {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("stored");

        // 24 data characters, so that the lengths 16 to 23 cut from it cover each remainder modulo
        // 8 exactly once.
        const QString data = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBV");
        for (int length = 16; length < 24; ++length) {
            const QString unpadded = data.left(length);
            // A remainder of 1, 3 or 6 leaves a run of 7, 5 or 2 "=", which no Base32 text has.
            const bool accepted = !QList<int>{1, 3, 6}.contains(length % 8);
            // The outer "% 8" matters for length 16: without it the fill would be 8 "=" instead of
            // none. Length 18 gives 8 - 2 = 6.
            const QString padded = unpadded + QString((8 - length % 8) % 8, u'=');
            QTest::addRow("%d chars (%d mod 8)", length, length % 8)
                << unpadded << accepted << unpadded;
            // The same secret with its fill typed in: the verdict must not change, and the "=" are
            // stored because they were typed. For length 16 both rows hold the same text.
            QTest::addRow("%d chars padded to %d", length, int(padded.size()))
                << padded << accepted << padded;
        }
        QTest::newRow("26 chars") << "JBFHX9CSUMMI2IFVJBSWY3DPEH" << true
                                  << "JBFHX9CSUMMI2IFVJBSWY3DPEH";
        QTest::newRow("26 chars, lower case in groups")
            << "jbsw y3dp ehpk 3pxp jbsw y3dp eh" << true << "JBFHX9CSUMMI2IFVJBSWY3DPEH";
        QTest::newRow("25 chars") << "JBFHX9CSUMMI2IFVJBSWY3DPE" << false << QString();
        QTest::newRow("27 chars + five =")
            << "JBFHX9CSUMMI2IFVJBSWY3DPEHP=====" << false << QString();
    }
    void secretLengths() {
        QFETCH(QString, secret);
        QFETCH(bool, accepted);
        QFETCH(QString, stored);

        // Digits and period are left empty so that the record gets 6 and 30, the numbers given to
        // the generator below.
        const auto result = account_form::build_account(QStringLiteral("n"), QString(), secret,
                                                        QString(), QString());
        // The check gets the secret as typed, so it has to cope with lower case and blanks itself,
        // as in the row with groups.
        QCOMPARE(base32::isValidBase32(secret), accepted);
        if (!accepted) {
            QCOMPARE(std::get<QString>(result), kInvalidKey);
            // The other half of the agreement: a secret the form refuses must make the generator
            // throw too, not produce a code.
            QVERIFY_THROWS_EXCEPTION(VorlixError, totp_logic::generate_totp_at(secret, 6, 30, 59));
            return;
        }
        if (const auto* message = std::get_if<QString>(&result))
            QFAIL(qPrintable(*message));
        const Account& account = std::get<Account>(result);
        QCOMPARE(account.secret(), stored);
        // The code from the stored record must equal the code from the typed text. Second 59 with
        // a period of 30 lies in time step 1.
        QCOMPARE(totp_logic::generate_for_account(account, 59),
                 totp_logic::generate_totp_at(secret, 6, 30, 59));
    }

    // Names, issuers and secrets have length limits, counted in characters (code points) without
    // the blanks: the name and issuer right after reading the form, the secret after its
    // emptiness.
    void lengthLimits_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("status");
        const QString name =
            QStringLiteral("Error: The name is too long (at most 256 characters).");
        const QString issuer =
            QStringLiteral("Error: The issuer is too long (at most 256 characters).");
        const QString secret =
            QStringLiteral("Error: The secret is too long (at most 1,024 characters).");
        const QString a256(256, u'a');
        // Each emoji takes two QChars, so this string has a size() of 512; a limit measured with
        // size() would refuse it.
        const QString emoji256 = QStringLiteral("😀").repeated(256);
        const QString s1024 = QString(1024, u'A');
        QTest::newRow("name 256") << a256 << "" << kSecret << ""
                                  << "";
        QTest::newRow("name 257") << a256 + "b"
                                  << "" << kSecret << "" << name;
        // 258 characters typed, 256 counted: the blanks at both ends do not use up the limit.
        QTest::newRow("name 256 and blanks") << " " + a256 + " "
                                             << "" << kSecret << ""
                                             << "";
        QTest::newRow("name 256 emoji") << emoji256 << "" << kSecret << ""
                                        << "";
        QTest::newRow("name 257 emoji") << emoji256 + "😀"
                                        << "" << kSecret << "" << name;
        QTest::newRow("issuer 257") << "n" << a256 + "b" << kSecret << "" << issuer;
        QTest::newRow("name before issuer") << a256 + "b" << a256 + "b" << kSecret << "" << name;
        QTest::newRow("name before digits") << a256 + "b"
                                            << "" << kSecret << "x" << name;
        // Every four letters become four lower-case ones and a blank: 1,280 characters typed,
        // 1,024 counted.
        QTest::newRow("secret 1,024 in groups")
            << "n"
            << "" << QString(s1024).replace(QStringLiteral("AAAA"), QStringLiteral("aaaa ")) << ""
            << "";
        // 1,025 leaves a remainder of 1 modulo 8, so the key is invalid as well; the length
        // message has to come first.
        QTest::newRow("secret 1,025") << "n"
                                      << "" << s1024 + "A"
                                      << "" << secret;
        QTest::newRow("secret 1,025 invalid") << "n"
                                              << "" << s1024 + "1"
                                              << "" << secret;
        QTest::newRow("digits before secret") << "n"
                                              << "" << s1024 + "A"
                                              << "x" << kInvalidDigits;
    }
    void lengthLimits() {
        QFETCH(QString, name);
        QFETCH(QString, issuer);
        QFETCH(QString, secret);
        QFETCH(QString, digits);
        QFETCH(QString, status);
        const auto result = account_form::build_account(name, issuer, secret, digits, QString());
        // A saved account counts as an empty message, so a row that expects an error fails if the
        // form accepts it.
        if (const auto* message = std::get_if<QString>(&result))
            QCOMPARE(*message, status);
        else
            QCOMPARE(QString(), status);
    }

    void recordKeysNamesAndOrder() {
        auto result = account_form::build_account(QStringLiteral("Mail"), QStringLiteral("Example"),
                                                  QStringLiteral("jbsw y3dp"), QStringLiteral("8"),
                                                  QStringLiteral("60"));
        // The JSON type is the ordered one, so comparing the dumped text checks the order of the
        // keys as well as their values.
        QCOMPARE(
            QString::fromStdString(std::get<Account>(result).json().dump()),
            QStringLiteral(
                R"({"name":"Mail","issuer":"Example","secret":"JBSWY3DP","digits":8,"period":60})"));

        // Only an empty name gets the default; blanks and the issuer stay as typed.
        result = account_form::build_account(QString(), QString(), kSecret, QString(), QString());
        QCOMPARE(std::get<Account>(result).name(), QStringLiteral("Untitled Account"));
        QCOMPARE(std::get<Account>(result).issuer(), QString());
        // An empty issuer is still written as a key, not left out.
        QVERIFY(std::get<Account>(result).has("issuer"));
        result = account_form::build_account(QStringLiteral("  "), QStringLiteral(" Ünïcode "),
                                             kSecret, QString(), QString());
        QCOMPARE(std::get<Account>(result).name(), QStringLiteral("  "));
        QCOMPARE(std::get<Account>(result).issuer(), QStringLiteral(" Ünïcode "));
    }

    // The whole form: the kinds' rules after the five fields', and the keys they add.
    void wholeForm_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("outcome"); // the keys after the five, or the message
        const QString counter =
            QStringLiteral("Error: The counter must be a whole number of 0 or more.");
        QTest::newRow("default kind") << ""
                                      << ""
                                      << ""
                                      << ""
                                      << "{}";
        // Type and algorithm are matched without regard to case, and at their defaults they add no
        // key. A counter is ignored for this type.
        QTest::newRow("totp sha1 as written") << "TOTP"
                                              << "sha1"
                                              << "7"
                                              << ""
                                              << "{}";
        QTest::newRow("sha256") << "totp"
                                << "Sha256"
                                << ""
                                << "8"
                                << "{\"algorithm\":\"SHA256\"}";
        QTest::newRow("hotp") << "hotp"
                              << "SHA512"
                              << " 42 "
                              << ""
                              << "{\"type\":\"hotp\",\"algorithm\":\"SHA512\",\"counter\":42}";
        // Zero is the counter's default and is left out of the record, though the field itself may
        // not be empty for this type.
        QTest::newRow("hotp 0") << "hotp"
                                << ""
                                << "0"
                                << ""
                                << "{\"type\":\"hotp\"}";
        // 2^63 - 1, the largest signed 64-bit value; the list below holds the next number, which
        // must be refused and not wrap.
        QTest::newRow("largest counter") << "hotp"
                                         << ""
                                         << "9223372036854775807"
                                         << ""
                                         << "{\"type\":\"hotp\",\"counter\":9223372036854775807}";
        // The counter is stricter than the digits and period fields: "+1" is refused here while
        // "+8" is accepted there, and empty is an error instead of a default.
        for (const char* bad : {"", "-1", "+1", "1.5", "9223372036854775808"})
            QTest::addRow("counter '%s'", bad) << "hotp"
                                               << "" << bad << "" << counter;
        // Digits and counter are both bad; the digits' message wins.
        QTest::newRow("digits before counter") << "hotp"
                                               << ""
                                               << "x"
                                               << "1"
                                               << "Error: Digits must be between 2 and 16";
        // Neither "99" nor "MD5" is an error for this type, and the record gets 5 digits and a
        // period of 30 in place of what was typed.
        QTest::newRow("steam ignores digits and algorithm") << "steam"
                                                            << "MD5"
                                                            << ""
                                                            << "99"
                                                            << "{\"type\":\"steam\"} 5/30";
        QTest::newRow("unknown type") << "motp"
                                      << ""
                                      << ""
                                      << ""
                                      << "Error: Unsupported type.";
        QTest::newRow("md5") << "totp"
                             << "MD5"
                             << ""
                             << ""
                             << "Error: Unsupported algorithm.";
    }
    void wholeForm() {
        QFETCH(QString, type);
        QFETCH(QString, algorithm);
        QFETCH(QString, counter);
        QFETCH(QString, digits);
        QFETCH(QString, outcome);
        account_form::Fields f;
        f.name = "n";
        f.secret = kSecret;
        f.digits = digits;
        // Differs from the default of 30, so the steam row can show that a typed period is
        // replaced.
        f.period = "45";
        f.type = type;
        f.algorithm = algorithm;
        f.counter = counter;
        const auto built = account_form::build_account(f);
        if (const QString* message = std::get_if<QString>(&built)) {
            QCOMPARE(*message, outcome);
            return;
        }
        // A copy, so that the five common keys can be erased and only the added ones remain, still
        // in order.
        nlohmann::ordered_json rest = std::get<Account>(built).json();
        const int d = rest["digits"], p = rest["period"];
        for (const char* key : {"name", "issuer", "secret", "digits", "period"})
            rest.erase(key);
        QString got = QString::fromStdString(rest.dump());
        // Only this type overrides digits and period, so only its rows carry them in the outcome;
        // they were read above, before the erasing.
        if (type == u"steam")
            got += QStringLiteral(" %1/%2").arg(d).arg(p);
        QCOMPARE(got, outcome);
    }

    // Groups are trimmed, empty and repeated names dropped; an empty note and no groups add
    // nothing. An edit replaces only the form's keys: the record's others stay, in their order.
    void editKeepsTheKeysTheFormDoesNotShow() {
        account_form::Fields f;
        f.name = "new name";
        f.issuer = "I";
        f.secret = kSecret;
        // Repeats are found after trimming: " Work" and "Work" are one group, kept at its first
        // place.
        f.groups = QStringList{" Work", "", "Home ", "Work"};
        f.note = "a note";
        const Account built = std::get<Account>(account_form::build_account(f));
        QCOMPARE(built.groups(), (QStringList{"Work", "Home"}));

        // Lacks issuer, digits and period, and holds a type and counter the form will drop, so one
        // edit shows keys replaced, removed, added and left alone.
        const Account before = Account::fromJson(nlohmann::ordered_json::parse(
            "{\"secret\":\"OLD\",\"name\":\"old\",\"x-unknown\":[1],\"type\":\"hotp\","
            "\"counter\":9,\"favorite\":true,\"note\":\"old note\",\"icon\":\"none\"}"));
        // The form was left at the default type, so "type" and "counter" disappear. "secret" and
        // "name" change in place, "groups" goes in before "favorite", and the keys the old record
        // lacked are appended.
        const Account after = account_form::apply_form(before, built);
        QCOMPARE(
            QString::fromStdString(after.json().dump()),
            QStringLiteral("{\"secret\":\"JBFHX9CSUMMI2IFV\",\"name\":\"new name\","
                           "\"x-unknown\":[1],\"groups\":[\"Work\",\"Home\"],\"favorite\":true,"
                           "\"note\":\"a note\",\"icon\":\"none\",\"issuer\":\"I\",\"digits\":6,"
                           "\"period\":30}"));
    }
};

// Supplies main() with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestAccountForm)
#include "tst_account_form.moc"
