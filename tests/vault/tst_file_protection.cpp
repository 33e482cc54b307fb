// The accounts store under the real cipher: a password set elsewhere is told from an altered
// file, unlocking checks the password, and the copies beside the accounts file follow its
// protection.
#include "core/accounts_store.h"
#include "support/temp_env.h"
#include "vault/file_protection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vault;
using Json = nlohmann::ordered_json;

namespace {
const QByteArray kPassword("s3cret pass");

std::shared_ptr<CipherProtection> protectionFor(const QByteArray& password,
                                                const KdfParams& params = newKdfParams(1, 8192)) {
    return std::make_shared<CipherProtection>(deriveKey(password, params));
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

const Json kList = AccountsStore::toJsonArray({accounts_file::sampleAccount()});
} // namespace

class TestFileProtection : public QObject {
    Q_OBJECT
private slots:
    void storeUnderTheCipher() {
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        const auto protection = protectionFor(kPassword);
        AccountsStore(path, protection).put("accounts", kList);
        const QByteArray sealed = bytesOf(path);
        QVERIFY(!sealed.contains("VORLIXDEMO"));
        QVERIFY(!sealed.contains("Test Account"));
        QCOMPARE(fileMode(path), 0600);

        // Unlocking: the right password gives the key the file was written with.
        const Key key = unlockKey(kPassword, sealed);
        QCOMPARE(key.params(), protection->key().params());
        QVERIFY_THROWS_EXCEPTION(WrongPassword, unlockKey("wrong", sealed));
        QVERIFY(
            AccountsStore(path, std::make_shared<CipherProtection>(unlockKey(kPassword, sealed)))
                .get("accounts")["list"] == kList);

        // A kept key opens the file as it is, and no longer once the password changed; a plain
        // or damaged file is opened by no key.
        QVERIFY(opensFile(protection->key(), sealed));
        QVERIFY(!opensFile(protectionFor("new one")->key(), sealed));
        QVERIFY(!opensFile(protection->key(), "{}"));
        QVERIFY(!opensFile(Key(), sealed));

        // Another writer set a new password: the old key is told so, and refuses to write.
        {
            AccountsStore other(path, protection);
            other.setProtection(protectionFor("new one"));
            other.rewrite();
        }
        const QByteArray rekeyed = bytesOf(path);
        QVERIFY_THROWS_EXCEPTION(accounts_file::NeedsPassword, AccountsStore(path, protection));
        AccountsStore stale = AccountsStore::open(path, protection);
        QVERIFY_THROWS_EXCEPTION(accounts_file::NeedsPassword, stale.put("accounts", kList));
        QCOMPARE(bytesOf(path), rekeyed);

        // The same header with an altered ciphertext is damage, not a new password.
        QByteArray altered = sealed;
        const qsizetype at = altered.indexOf("\"ciphertext\": \"") + 20;
        altered[at] = altered[at] == 'A' ? 'B' : 'A';
        writeBytes(path, altered);
        try {
            AccountsStore store(path, protection);
            QFAIL("an altered file was read");
        } catch (const accounts_file::NeedsPassword&) {
            QFAIL("an altered file was taken for a new password");
        } catch (const WrongPassword&) {
        }
        QCOMPARE(bytesOf(path), altered);
    }

    // A file whose key derivation limits are below what a new password gets (written so by
    // another tool) is written with those limits, each at the higher of the two, and a new salt
    // at its next save after unlocking; the same password opens it. Unlocking writes nothing, and
    // a file at or above them keeps its salt and limits.
    void weakLimitsAreRaisedAtTheNextSave_data() {
        QTest::addColumn<quint64>("fileOps");
        QTest::addColumn<quint64>("fileMem");
        QTest::addColumn<quint64>("freshOps");
        QTest::addColumn<quint64>("freshMem");
        QTest::addColumn<quint64>("ops");
        QTest::addColumn<quint64>("mem");
        QTest::newRow("the smallest limits, today's defaults")
            << quint64(1) << quint64(8192) << quint64(kDefaultOpsLimit) << quint64(kDefaultMemLimit)
            << quint64(kDefaultOpsLimit) << quint64(kDefaultMemLimit);
        QTest::newRow("less memory") << quint64(4) << quint64(8192) << quint64(2) << quint64(16384)
                                     << quint64(4) << quint64(16384);
        QTest::newRow("fewer passes") << quint64(1) << quint64(32768) << quint64(2)
                                      << quint64(16384) << quint64(2) << quint64(32768);
        QTest::newRow("at the limits") << quint64(2) << quint64(16384) << quint64(2)
                                       << quint64(16384) << quint64(2) << quint64(16384);
        QTest::newRow("above them") << quint64(3) << quint64(32768) << quint64(2) << quint64(16384)
                                    << quint64(3) << quint64(32768);
    }
    void weakLimitsAreRaisedAtTheNextSave() {
        QFETCH(quint64, fileOps);
        QFETCH(quint64, fileMem);
        QFETCH(quint64, freshOps);
        QFETCH(quint64, freshMem);
        QFETCH(quint64, ops);
        QFETCH(quint64, mem);
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        AccountsStore(path, protectionFor(kPassword, newKdfParams(fileOps, size_t(fileMem))))
            .put("accounts", kList);
        const QByteArray before = bytesOf(path);
        const KdfParams had = readHeader(before);

        AccountsStore store(
            path, unlockProtection(kPassword, before, newKdfParams(freshOps, size_t(freshMem))));
        QCOMPARE(bytesOf(path), before);
        store.put("accounts", kList);
        const QByteArray after = bytesOf(path);
        const KdfParams now = readHeader(after);
        QCOMPARE(now.opslimit, ops);
        QCOMPARE(quint64(now.memlimit), mem);
        QCOMPARE(now.salt != had.salt, ops != fileOps || mem != fileMem);
        QVERIFY_THROWS_EXCEPTION(WrongPassword, unlockKey("wrong", after));
        QVERIFY(AccountsStore(path, std::make_shared<CipherProtection>(unlockKey(kPassword, after)))
                    .get("accounts")["list"] == kList);
        // The store goes on under the new key.
        store.reload();
        store.put("accounts", kList);
        QCOMPARE(readHeader(bytesOf(path)), now);
    }

    // The backup and the damaged copies hold the accounts as well: sealed with the file,
    // sealed again under a new password, opened again when the protection goes.
    void copiesFollowTheProtection() {
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        const QString bak = path + ".bak";
        const QString damaged = path + ".damaged-20240102-030405";
        const QString unrelated = path + ".old";
        const QByteArray plainBak = QByteArray::fromStdString(
            AccountsStore::toText(Json{{"accounts", Json{{"list", kList}}}}));
        const QByteArray plainDamaged("{\"accounts\": {\"list\": [{\"secret\": \"JBSWY3DP");
        writeBytes(bak, plainBak);
        writeBytes(damaged, plainDamaged);
        writeBytes(unrelated, plainDamaged);
        const QByteArray foreign = seal(deriveKey("x", newKdfParams(1, 8192)), "foreign");
        const QString foreignCopy = path + ".damaged-20230101-000000";
        writeBytes(foreignCopy, foreign);
        QCOMPARE(copiesBeside(path).size(), 3);

        const auto first = protectionFor(kPassword);
        QVERIFY(protectCopies(path, nullptr, &first->key()).isEmpty());
        for (const QString& copy : {bak, damaged}) {
            QVERIFY(accounts_file::isProtected(bytesOf(copy)));
            QVERIFY(!bytesOf(copy).contains("JBSWY3DP"));
            QCOMPARE(fileMode(copy), 0600);
        }
        QCOMPARE(bytesOf(unrelated), plainDamaged);
        QCOMPARE(bytesOf(foreignCopy), foreign);

        const auto second = protectionFor("another");
        QVERIFY(protectCopies(path, &first->key(), &second->key()).isEmpty());
        QCOMPARE(
            QByteArray(open(second->key(), bytesOf(bak)).view().data(), qsizetype(plainBak.size())),
            plainBak);

        QVERIFY(protectCopies(path, &second->key(), nullptr).isEmpty());
        QCOMPARE(bytesOf(bak), plainBak);
        QCOMPARE(bytesOf(damaged), plainDamaged);
        QCOMPARE(bytesOf(foreignCopy), foreign);
    }

    // The sync state beside the accounts file holds the merged accounts: it follows the
    // protection too, sealed under its own format (its plain text has a "format" of its own).
    void syncStateFollowsTheProtection() {
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        const QString state = path + ".sync";
        const QByteArray plain("{\"format\":\"vorlix-sync-state\",\"version\":1,\"state\":"
                               "{\"secret\":\"JBSWY3DP\"}}");
        writeBytes(state, plain);
        QVERIFY(copiesBeside(path).contains(state));
        const auto first = protectionFor(kPassword);
        QVERIFY(protectCopies(path, nullptr, &first->key()).isEmpty());
        QVERIFY(!bytesOf(state).contains("JBSWY3DP"));
        QCOMPARE(fileMode(state), 0600);
        QCOMPARE(open(first->key(), bytesOf(state), kSyncStateFormat).bytes().toByteArray(), plain);
        const auto second = protectionFor("another");
        QVERIFY(protectCopies(path, &first->key(), &second->key()).isEmpty());
        QCOMPARE(open(second->key(), bytesOf(state), kSyncStateFormat).bytes().toByteArray(),
                 plain);
        QVERIFY(protectCopies(path, &second->key(), nullptr).isEmpty());
        QCOMPARE(bytesOf(state), plain);
    }
};

QTEST_GUILESS_MAIN(TestFileProtection)
#include "tst_file_protection.moc"
