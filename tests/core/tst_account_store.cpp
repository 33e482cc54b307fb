// Account record equality and the accounts file: order kept, 0600, atomic, damaged file kept,
// read failures without the file's text, changes by another writer.
#include "core/account.h"
#include "core/accounts_store.h"
#include "core/errors.h"
#include "support/temp_env.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

class TestAccountStore : public QObject {
    Q_OBJECT
private slots:
    void equalityIgnoresKeyOrder() {
        const Account a = makeAccount({{"name", "A"}, {"secret", "S"}, {"digits", 6}});
        const Account b = makeAccount({{"digits", 6}, {"name", "A"}, {"secret", "S"}});
        const Account c = makeAccount({{"name", "A"}, {"secret", "S"}});
        QVERIFY(a == b);
        QVERIFY(a != c);
        QCOMPARE(QString::fromStdString(b.json().dump()),
                 QStringLiteral("{\"digits\":6,\"name\":\"A\",\"secret\":\"S\"}"));
    }

    void redactedLeavesOutSecret() {
        const Account a = accounts_file::sampleAccount();
        QVERIFY(!a.redacted().contains(a.secret()));
        QCOMPARE(a.redacted(), QStringLiteral("{'name': 'Test Account [Default]', 'issuer': 'Dud "
                                              "Ivozudov iv Ivedire', 'digits': 6, 'period': 30}"));
    }

    void roundTripKeepsOrderAndMode() {
        QTemporaryDir dir;
        const QString path = dir.filePath("sub/accounts.json");
        AccountList list{makeAccount({{"period", 60}, {"secret", "JBSWY3DP"}, {"name", "Café"}}),
                         accounts_file::sampleAccount()};
        AccountsStore(path).put("accounts", AccountsStore::toJsonArray(list));
        QCOMPARE(fileMode(path), 0600);

        AccountsStore reread(path);
        QVERIFY(reread.exists("accounts"));
        const auto arr = reread.get("accounts")["list"];
        QCOMPARE(arr.size(), size_t(2));
        QCOMPARE(QString::fromStdString(arr[0].begin().key()), QStringLiteral("period"));
        QCOMPARE(Account::fromJson(arr[0]), list[0]);

        // A rewrite keeps the file's rights, also when they were changed by hand.
        ::chmod(QFile::encodeName(path).constData(), 0640);
        reread.put("accounts", AccountsStore::toJsonArray({}));
        QCOMPARE(fileMode(path), 0640);
    }

    // A read failure says what was expected where, in our words; the JSON library's own message
    // quotes the text it read last, which in a cut-off file is part of a secret.
    void parseErrorsNameThePlaceNotTheText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");    // after "Invalid JSON in PATH: "
        QTest::addColumn<QByteArray>("secret"); // none of its 4-character pieces may show

        const QByteArray secret("JBSWY3DPEHPK3PXP");
        QTest::newRow("cut off in a secret")
            << QByteArray("{\"accounts\": {\"list\": [{\"name\": \"A\", \"secret\": \"") +
                   secret.left(14)
            << "line 1, column 63: a string has no closing quote" << secret.left(14);
        QTest::newRow("cut off, pretty-printed")
            << QByteArray(
                   "{\n  \"accounts\": {\n    \"list\": [\n      {\n        \"secret\": \"") +
                   secret.left(14)
            << "line 5, column 34: a string has no closing quote" << secret.left(14);
        QTest::newRow("secret as a bare word")
            << QByteArray("{\"secret\": ") + secret + "}"
            << "line 1, column 12: a word or character that is not JSON" << secret;
        QTest::newRow("bad byte in a secret")
            << QByteArray("{\"secret\": \"") + secret + "\xff\"}"
            << "line 1, column 29: a string holds bytes that are not UTF-8" << secret;
        QTest::newRow("tab in a secret")
            << QByteArray("{\"secret\": \"JBSW\tY3DPEHPK3PXP\"}")
            << "line 1, column 17: a string holds a control character that must be escaped"
            << QByteArray("Y3DPEHPK3PXP");
        QTest::newRow("secret after the end")
            << QByteArray("{}\n") + secret
            << "line 2, column 1: a word or character that is not JSON" << secret;
        QTest::newRow("empty file")
            << QByteArray() << "line 1, column 1: unexpected end of file; expected value"
            << QByteArray();
        QTest::newRow("missing comma")
            << QByteArray("{\"a\": 1 \"b\": 2}")
            << "line 1, column 11: unexpected string; expected '}'" << QByteArray();
        QTest::newRow("missing colon")
            << QByteArray("{\"a\" 1}") << "line 1, column 6: unexpected number; expected ':'"
            << QByteArray();
        QTest::newRow("trailing comma")
            << QByteArray("{\"a\": 1,}") << "line 1, column 9: unexpected '}'; expected string"
            << QByteArray();
        // Columns count characters, not bytes.
        QTest::newRow("after non-ASCII")
            << QByteArray("{\"\xc3\xa9\xc3\xa9\": [1, 2}")
            << "line 1, column 13: unexpected '}'; expected ']'" << QByteArray();
        QTest::newRow("number too large")
            << QByteArray("{\n\"a\": 1e999}") << "line 2, column 10: a number is too large"
            << QByteArray("1e999");
        QTest::newRow("incomplete escape") << QByteArray("{\"a\": \"\\u12\"}")
                                           << "line 1, column 12: a \\u escape needs four "
                                              "hexadecimal digits"
                                           << QByteArray();
        QTest::newRow("not an object")
            << QByteArray("[\"JBSWY3DPEHPK3PXP\"]") << "the top level is not an object" << secret;
    }
    void parseErrorsNameThePlaceNotTheText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QFETCH(QByteArray, secret);
        const QString path = QStringLiteral("/data/accounts.json");
        try {
            AccountsStore::parse(bytes, path);
            QFAIL("parsed");
        } catch (const VorlixError& e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid JSON in %1: %2").arg(path, reason));
            for (qsizetype i = 0; i + 4 <= secret.size(); ++i)
                QVERIFY2(!e.message().contains(QLatin1String(secret.mid(i, 4))),
                         qPrintable(e.message()));
        }
    }

    // The owner of a long-lived store learns when another writer has changed the file.
    void changedOnDiskAfterAnotherWriter() {
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        AccountsStore mine(path);
        QVERIFY(mine.signature().isEmpty());
        QVERIFY(!mine.changedOnDisk());

        mine.put("accounts", AccountsStore::toJsonArray({accounts_file::sampleAccount()}));
        QVERIFY(!mine.signature().isEmpty());
        QVERIFY(!mine.changedOnDisk()); // its own write is not a change

        AccountsStore other(path);
        QCOMPARE(other.signature(), mine.signature());
        const Account added = makeAccount({{"name", "B"}, {"secret", "JBSWY3DP"}});
        other.put("accounts", AccountsStore::toJsonArray({accounts_file::sampleAccount(), added}));
        QVERIFY(mine.changedOnDisk());
        QVERIFY(!other.changedOnDisk());

        mine.reload();
        QVERIFY(!mine.changedOnDisk());
        QCOMPARE(mine.signature(), other.signature());
        QCOMPARE(Account::fromJson(mine.get("accounts")["list"][1]), added);

        // A writer that rewrites the file in place.
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("{\"accounts\": {\"list\": []}}");
        }
        QVERIFY(mine.changedOnDisk());
        mine.reload();
        QVERIFY(mine.get("accounts")["list"].empty());

        // The file removed, and created again.
        QVERIFY(QFile::remove(path));
        QVERIFY(mine.changedOnDisk());
        mine.reload();
        QVERIFY(mine.signature().isEmpty());
        QVERIFY(!mine.exists("accounts"));
        QVERIFY(!mine.changedOnDisk());
        other.put("accounts", AccountsStore::toJsonArray({}));
        QVERIFY(mine.changedOnDisk());
    }

    // A store that could not read its file refuses to write over it, until it has read the file
    // again or the file is gone.
    void unreadableFileIsNeverOverwritten() {
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        const QByteArray damaged("{\"accounts\": {\"list\": [{\"secret\": \"JBSWY3DP");
        const auto writeFile = [&](const QByteArray& bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        };
        const auto fileBytes = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const nlohmann::ordered_json list =
            AccountsStore::toJsonArray({accounts_file::sampleAccount()});
        writeFile(damaged);

        AccountsStore store = AccountsStore::open(path);
        QVERIFY(store.readFailed());
        QVERIFY(store.readError().startsWith(QStringLiteral("Invalid JSON in ") + path));
        QVERIFY(!store.exists("accounts"));
        QVERIFY(!store.changedOnDisk());
        QVERIFY_THROWS_EXCEPTION(VorlixError, store.put("accounts", list));
        QCOMPARE(fileBytes(), damaged);

        // Mended by someone else: still refused until the store has read the mended file.
        writeFile("{\"accounts\": {\"list\": []}, \"other\": 1}");
        QVERIFY(store.changedOnDisk());
        QVERIFY_THROWS_EXCEPTION(VorlixError, store.put("accounts", list));
        store.reload();
        QVERIFY(!store.readFailed());
        store.put("accounts", list);
        QVERIFY(store.get("other") == 1);

        // Damaged again: reload() throws and the store refuses again.
        writeFile(damaged);
        QVERIFY_THROWS_EXCEPTION(VorlixError, store.reload());
        QVERIFY(store.readFailed());
        QVERIFY(!store.exists("accounts"));
        QVERIFY_THROWS_EXCEPTION(VorlixError, store.put("accounts", list));
        QCOMPARE(fileBytes(), damaged);

        // Removed: nothing is left to lose, so the store writes a new owner-only file.
        QVERIFY(QFile::remove(path));
        store.put("accounts", list);
        QVERIFY(!store.readFailed());
        QCOMPARE(fileMode(path), 0600);
        QVERIFY(AccountsStore(path).get("accounts")["list"] == list);
    }

    void damagedFileIsNeverOverwritten() {
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"accounts\": {\"list\": [");
        f.close();
        QVERIFY_THROWS_EXCEPTION(VorlixError, AccountsStore{path});
        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), QByteArray("{\"accounts\": {\"list\": ["));
    }

    // Records read from the file share its content: a change to one of them is its own and
    // never reaches the store's content or another copy.
    void recordsShareButChangesStayApart() {
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        const AccountList list{accounts_file::sampleAccount(),
                               makeAccount({{"name", "B"}, {"secret", "JBSWY3DP"}})};
        AccountsStore(path).put("accounts", AccountsStore::toJsonArray(list));

        const AccountsStore store(path);
        const std::optional<AccountList> read = store.records("accounts");
        QVERIFY(read);
        QCOMPARE(*read, list);
        Account changed = read->at(1);
        const Account copy = changed;
        changed.json()["name"] = "C";
        QCOMPARE(changed.name(), QStringLiteral("C"));
        QCOMPARE(copy.name(), QStringLiteral("B"));
        QCOMPARE(read->at(1).name(), QStringLiteral("B"));
        QCOMPARE(QString::fromStdString(store.get("accounts")["list"][1]["name"]),
                 QStringLiteral("B"));
        Account empty;
        empty.json()["name"] = "D";
        QVERIFY(Account().json().empty());
    }

    void recordsOfAnotherShapeAreRefused_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("no member") << QByteArray("{}");
        QTest::newRow("member not an object") << QByteArray("{\"accounts\": []}");
        QTest::newRow("no list") << QByteArray("{\"accounts\": {}}");
        QTest::newRow("list not an array") << QByteArray("{\"accounts\": {\"list\": {}}}");
    }
    void recordsOfAnotherShapeAreRefused() {
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        writeFile(path, text);
        QVERIFY(!AccountsStore(path).records("accounts"));
    }

    // Only the top level's members make a protected file; text that is not JSON is one when it
    // holds the marker.
    void protectedFileIsToldByTopLevelMembers_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("isProtected");
        QTest::newRow("plain") << QByteArray("{\"accounts\": {\"list\": []}}") << false;
        QTest::newRow("envelope") << QByteArray("{\"format\": 1, \"ciphertext\": \"x\"}") << true;
        QTest::newRow("member after others")
            << QByteArray("{\"accounts\": {}, \"kdf\": {\"format\": 1}}") << true;
        QTest::newRow("nested member")
            << QByteArray("{\"accounts\": {\"format\": 1, \"list\": [{\"cipher\": 2}]}}") << false;
        QTest::newRow("array of envelopes") << QByteArray("[{\"format\": 1}]") << false;
        QTest::newRow("cut-off envelope")
            << QByteArray("{\"format\": \"vorlix-protected\", \"ciphertext\": \"ab") << true;
        QTest::newRow("cut-off plain") << QByteArray("{\"format\": 1, \"accounts\": ") << false;
        QTest::newRow("number too large") << QByteArray("{\"format\": 1e999}") << false;
    }
    void protectedFileIsToldByTopLevelMembers() {
        QFETCH(QByteArray, text);
        QFETCH(bool, isProtected);
        QCOMPARE(accounts_file::isProtected(text), isProtected);
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        writeFile(path, text);
        // The store tells them apart the same way: a protected file asks for the password.
        const AccountsStore store = AccountsStore::open(path);
        QCOMPARE(store.readError() ==
                     QStringLiteral("The accounts file is protected by a password"),
                 isProtected);
        QCOMPARE(accounts_file::fileIsProtected(path), isProtected);
    }

    // The store's reader gives what the JSON library's own reader gives: key order, a repeated
    // key (its first place, its last value), nesting, every kind of number; bad text is refused.
    void fileReadsAsTheLibraryReadsIt_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("records") << QByteArray(
            R"({"accounts": {"list": [{"secret": "S", "name": "A", "digits": 6, "period": 30}]}})");
        QTest::newRow("repeated key")
            << QByteArray(R"({"accounts": {"b": 1, "a": [2], "b": {"c": 3}}, "accounts": 4})");
        QTest::newRow("nesting and empties") << QByteArray(
            R"({"accounts": [[], {}, [[1, {"x": [null, true, false]}]], {"e": {}}, ""]})");
        QTest::newRow("numbers") << QByteArray(
            R"({"accounts": [-3, 18446744073709551615, 1.5e-3, 0, -0.0, "\u00e9\ud83d\ude00"]})");
        QTest::newRow("not JSON") << QByteArray(R"({"accounts": [1, 2})");
        QTest::newRow("trailing text") << QByteArray(R"({"accounts": []} x)");
        QTest::newRow("number too large") << QByteArray(R"({"accounts": 1e999})");
    }
    void fileReadsAsTheLibraryReadsIt() {
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        writeFile(path, text);
        const auto expected =
            nlohmann::ordered_json::parse(text.constBegin(), text.constEnd(), nullptr, false);
        const AccountsStore store = AccountsStore::open(path);
        if (expected.is_discarded()) {
            QVERIFY(!store.readError().isEmpty());
            return;
        }
        QVERIFY2(store.readError().isEmpty(), qPrintable(store.readError()));
        QCOMPARE(QString::fromStdString(store.get("accounts").dump()),
                 QString::fromStdString(expected["accounts"].dump()));
    }

private:
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
};

QTEST_GUILESS_MAIN(TestAccountStore)
#include "tst_account_store.moc"
