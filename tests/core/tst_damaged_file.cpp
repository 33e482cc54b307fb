// The accounts file's safety net: the previous good file kept as accounts.json.bak by every save,
// never a damaged or foreign one; and a file of the wrong shape explained by place, not content.
#include "core/accounts_shape.h"
#include "core/accounts_store.h"
#include "core/errors.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

AccountList named(std::initializer_list<const char*> names) {
    AccountList list;
    for (const char* n : names)
        list << makeAccount({{"name", n}, {"secret", "JBSWY3DPEHPK3PXP"}});
    return list;
}
} // namespace

class TestDamagedFile : public QObject {
    Q_OBJECT
private slots:
    void everySaveKeepsThePreviousFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        const QString bak = path + ".bak";
        AccountsStore store(path);
        store.put("accounts", AccountsStore::toJsonArray(named({"A"})));
        QVERIFY(!QFile::exists(bak)); // nothing came before the first file
        const QByteArray first = readAll(path);

        store.put("accounts", AccountsStore::toJsonArray(named({"A", "B"})));
        QCOMPARE(readAll(bak), first);
        QCOMPARE(fileMode(bak), 0600);
        const QByteArray second = readAll(path);

        // Rights changed by hand (or by another program) do not outlive the next save: the file
        // and its copy are owner-only again.
        for (const QString& file : {path, bak})
            ::chmod(QFile::encodeName(file).constData(), 0644);
        AccountsStore(path).put("accounts", AccountsStore::toJsonArray({}));
        QCOMPARE(readAll(bak), second);
        QCOMPARE(fileMode(bak), 0600);
        QCOMPARE(fileMode(path), 0600);
        QVERIFY(!QFile::exists(bak + ".tmp"));
    }

    // Whatever happened before or during a save, afterwards the folder holds the file and its
    // copy only: no pending copy (".bak.tmp") and no half-written file.
    void noTemporaryFileOutlivesASave_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("left");
        const QStringList both{"accounts.json", "accounts.json.bak"};
        // A rewrite copies the file as written: the next save's copy replaces that one.
        QTest::newRow("save after a rewrite") << "rewrite" << both;
        QTest::newRow("leftover beside a new file") << "leftover" << QStringList{"accounts.json"};
        QTest::newRow("leftover, then a save that fails") << "failing" << both;
    }
    void noTemporaryFileOutlivesASave() {
        QFETCH(QString, before);
        QFETCH(QStringList, left);
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        const QString pending = path + ".bak.tmp";
        if (before == "rewrite") {
            AccountsStore store(path);
            store.put("accounts", AccountsStore::toJsonArray(named({"A"})));
            store.rewrite();
            store.put("accounts", AccountsStore::toJsonArray(named({"A", "B"})));
        } else if (before == "leftover") {
            writeAll(pending, "{}");
            AccountsStore(path).put("accounts", AccountsStore::toJsonArray(named({"A"})));
        } else {
            AccountsStore store(path);
            store.put("accounts", AccountsStore::toJsonArray(named({"A"})));
            store.put("accounts", AccountsStore::toJsonArray(named({"A", "B"})));
            QVERIFY(::link(QFile::encodeName(path + ".bak").constData(),
                           QFile::encodeName(pending).constData()) == 0);
            // Sealing fails: nothing is written.
            struct Failing : FileProtection {
                nlohmann::ordered_json read(const QByteArray&) const override { return {}; }
                QByteArray write(const nlohmann::ordered_json&) const override {
                    throw VorlixError(QStringLiteral("no key"));
                }
            };
            store.setProtection(std::make_shared<Failing>());
            QVERIFY_THROWS_EXCEPTION(VorlixError,
                                     store.put("accounts", AccountsStore::toJsonArray({})));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), left);
    }

    // Only a file the store read or wrote becomes the copy to go back to.
    void noCopyOfADamagedOrForeignFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        const QString bak = path + ".bak";
        const QByteArray good = "{\"accounts\": {\"list\": []}}";
        writeAll(bak, good);

        const QByteArray damaged = "{\"accounts\": {\"list\": [{\"secret\": \"JBSW";
        writeAll(path, damaged);
        AccountsStore lenient = AccountsStore::open(path);
        QVERIFY(lenient.readFailed());
        QVERIFY_THROWS_EXCEPTION(VorlixError,
                                 lenient.put("accounts", AccountsStore::toJsonArray({})));
        QCOMPARE(readAll(path), damaged);
        QCOMPARE(readAll(bak), good);

        // Another writer replaced the file after this store read it: its file is not ours to keep.
        writeAll(path, good);
        AccountsStore store(path);
        QFile::remove(path);
        writeAll(path, "{\"accounts\": {\"list\": [], \"by\": \"other\"}}");
        store.put("accounts", AccountsStore::toJsonArray(named({"A"})));
        QCOMPARE(readAll(bak), good);
    }

    void wrongShapeNamesThePlace_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("problem");
        QTest::newRow("fine") << QByteArray("{\"accounts\": {\"list\": [1, \"x\"]}}") << QString();
        QTest::newRow("no accounts")
            << QByteArray("  {\"other\": \"JBSWY3DPEHPK3PXP\"}")
            << QStringLiteral("line 1, column 3: there is no \"accounts\" member");
        QTest::newRow("accounts not an object")
            << QByteArray(
                   "{\n  \"x\": {\"accounts\": 1},\n  \"accounts\": [\"JBSWY3DPEHPK3PXP\"]\n}")
            << QStringLiteral("line 3, column 15: \"accounts\" is not an object");
        QTest::newRow("no list") << QByteArray("{\"accounts\": {\"lists\": []}}")
                                 << QStringLiteral(
                                        "line 1, column 14: \"accounts\" has no \"list\" "
                                        "member");
        QTest::newRow("list not an array, after text")
            << QByteArray("{\"é\": \"a \\\" } [\", \"accounts\": {\"n\": [{}], \"list\": "
                          "{\"secret\": \"JBSWY3DPEHPK3PXP\"}}}")
            << QStringLiteral("line 1, column 51: \"list\" is not an array");
        QTest::newRow("last of two members, as the parser keeps")
            << QByteArray("{\"accounts\": {\"list\": []},\n\"accounts\": 7}")
            << QStringLiteral("line 2, column 13: \"accounts\" is not an object");
        QTest::newRow("name written with an escape: the enclosing place")
            << QByteArray("{\"accounts\": {\"l\\u0069st\": 3}}")
            << QStringLiteral("line 1, column 14: \"list\" is not an array");
    }
    void wrongShapeNamesThePlace() {
        QFETCH(QByteArray, json);
        QFETCH(QString, problem);
        const auto data = nlohmann::ordered_json::parse(json.constData());
        QCOMPARE(accounts_shape::problem(data, json), problem);
        // Without the text (or with a text that is not this value) the fault has no place.
        const QString bare = problem.section(QStringLiteral(": "), 1);
        QCOMPARE(accounts_shape::problem(data), bare);
        QCOMPARE(accounts_shape::problem(data, "{\"accounts\": 0}"), bare);
    }
};

QTEST_GUILESS_MAIN(TestDamagedFile)
#include "tst_damaged_file.moc"
