// Account record equality and the accounts file: order kept, 0600, atomic, damaged file kept.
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

    // The file writer's fast path writes exactly what the JSON library's pretty printer writes.
    void fileTextMatchesThePrettyPrinter_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("sample") << QByteArray(
            AccountsStore::toJsonArray({accounts_file::sampleAccount()}).dump().c_str());
        QTest::newRow("empties") << QByteArray(
            "{\"a\": {}, \"b\": [], \"c\": \"\", \"d\": [[], {}]}");
        QTest::newRow("escapes") << QByteArray(
            "{\"n\u00e9\": \"Caf\u00e9 \\\"q\\\" \\\\ \\n\\t\\u007f \\ud83d\\ude00 /\"}");
        QTest::newRow("scalars") << QByteArray(
            "{\"i\": -7, \"f\": 1.5, \"t\": true, \"n\": null, \"big\": 12345678901234}");
        QTest::newRow("nested") << QByteArray(
            "{\"accounts\": {\"list\": [{\"name\": \"A\", \"digits\": 8}, \"x\", 3]}}");
    }
    void fileTextMatchesThePrettyPrinter() {
        QFETCH(QByteArray, json);
        const auto value = nlohmann::ordered_json::parse(json.constData());
        QCOMPARE(QByteArray::fromStdString(AccountsStore::toText(value)),
                 QByteArray::fromStdString(value.dump(2, ' ', true)));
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
};

QTEST_GUILESS_MAIN(TestAccountStore)
#include "tst_account_store.moc"
