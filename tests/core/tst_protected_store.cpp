// The accounts store with a protection in place (a reversible stand-in for the cipher): only the
// protected form reaches the disk, protection off gives back the plain file byte for byte, and a
// file whose protection does not match the store is neither read nor written over.
#include "core/accounts_store.h"
#include "core/errors.h"
#include "support/temp_env.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Json = nlohmann::ordered_json;

namespace {
// Scrambles the plain text with a one-byte key and records the key in the clear, so a file
// written under another key is recognised as such, as the real cipher's header is.
class ScrambleProtection : public FileProtection {
public:
    explicit ScrambleProtection(char key) : m_key(key) {}
    Json read(const QByteArray& fileBytes) const override {
        const Json root = Json::parse(fileBytes.toStdString(), nullptr, false);
        if (root.is_discarded() || !root.contains("key") || !root.contains("ciphertext"))
            throw VorlixError(QStringLiteral("damaged"));
        if (root["key"] != int(m_key))
            throw accounts_file::NeedsPassword(QStringLiteral("another key"));
        return Json::parse(
            scramble(QByteArray::fromBase64(QByteArray::fromStdString(root["ciphertext"])))
                .toStdString());
    }
    QByteArray write(const Json& data) const override {
        Json root = Json::object();
        root["format"] = "vorlix-protected";
        root["key"] = int(m_key);
        root["ciphertext"] = scramble(QByteArray::fromStdString(AccountsStore::toText(data)))
                                 .toBase64()
                                 .toStdString();
        return QByteArray::fromStdString(root.dump());
    }

private:
    QByteArray scramble(QByteArray bytes) const {
        for (char& c : bytes)
            c = char(c ^ m_key);
        return bytes;
    }
    char m_key;
};

AccountsStore::Protection key(char k) {
    return std::make_shared<ScrambleProtection>(k);
}

const Json kList = AccountsStore::toJsonArray(
    {makeAccount({{"name", "Caf\u00e9 mail"}, {"secret", "JBSWY3DPEHPK3PXP"}, {"issuer", "Mail"}}),
     accounts_file::sampleAccount()});

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

class TestProtectedStore : public QObject {
    Q_OBJECT
private slots:
    void protectionOnAndOffGivesBackThePlainFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        AccountsStore store(path);
        store.put("accounts", kList);
        store.put("accounts", kList); // the plain file gets its copy beside it
        const QByteArray plain = bytesOf(path);
        const QString backup = path + QLatin1String(accounts_file::kBackupSuffix);
        QCOMPARE(bytesOf(backup), plain);

        store.setProtection(key(0x5a));
        store.rewrite();
        const QByteArray sealed = bytesOf(path);
        QVERIFY(accounts_file::isProtected(sealed));
        // Neither the file nor the copy kept beside it holds a secret or a name in the clear.
        for (const QByteArray& bytes : {sealed, bytesOf(backup)}) {
            QVERIFY(!bytes.contains("JBSWY3DP"));
            QVERIFY(!bytes.contains("Mail"));
        }
        QCOMPARE(fileMode(backup), 0600);
        QCOMPARE(fileMode(path), 0600);
        QVERIFY(!store.changedOnDisk());

        // Saves go on under the protection; a new store with the key reads them.
        store.put("accounts", kList);
        QVERIFY(accounts_file::isProtected(bytesOf(path)));
        QVERIFY(AccountsStore(path, key(0x5a)).get("accounts")["list"] == kList);

        store.setProtection(nullptr);
        store.rewrite();
        QCOMPARE(bytesOf(path), plain);
    }

    // Every way the file and the store can disagree: nothing is read, the store refuses to
    // write, and the file stays as it was.
    void mismatchIsNeitherReadNorOverwritten_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<char>("storeKey"); // 0: no protection
        QTest::addColumn<bool>("needsPassword");
        const QByteArray plain = QByteArray::fromStdString(
            AccountsStore::toText(Json{{"accounts", Json{{"list", kList}}}}));
        const QByteArray sealed = ScrambleProtection(0x11).write(Json::parse(plain.toStdString()));
        QTest::newRow("protected, store without key") << sealed << char(0) << true;
        QTest::newRow("protected under another key") << sealed << char(0x22) << true;
        QTest::newRow("plain, store with key") << plain << char(0x11) << true;
        QTest::newRow("cut-off protected file, no key")
            << sealed.left(sealed.size() / 2) << char(0) << true;
        QTest::newRow("cut-off protected file, with key")
            << sealed.left(sealed.size() / 2) << char(0x11) << false;
        QTest::newRow("cut-off plain file, with key")
            << plain.left(plain.size() / 2) << char(0x11) << false;
    }
    void mismatchIsNeitherReadNorOverwritten() {
        QFETCH(QByteArray, file);
        QFETCH(char, storeKey);
        QFETCH(bool, needsPassword);
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        writeBytes(path, file);
        const AccountsStore::Protection protection = storeKey ? key(storeKey) : nullptr;

        try {
            AccountsStore store(path, protection);
            QFAIL("the file was read");
        } catch (const accounts_file::NeedsPassword&) {
            QVERIFY(needsPassword);
        } catch (const VorlixError&) {
            QVERIFY(!needsPassword);
        }
        AccountsStore store = AccountsStore::open(path, protection);
        QVERIFY(store.readFailed());
        QVERIFY(!store.exists("accounts"));
        QVERIFY_THROWS_EXCEPTION(VorlixError, store.put("accounts", kList));
        QVERIFY_THROWS_EXCEPTION(VorlixError, store.rewrite());
        QCOMPARE(bytesOf(path), file);
        if (needsPassword && !storeKey)
            QCOMPARE(store.readError(),
                     QStringLiteral("The accounts file is protected by a password"));
    }

    // Two writers: one protects the file while the other still holds it plain. The other sees
    // the change before it saves and is refused as needing the password, never writing plain
    // text over the protected file.
    void anotherWriterProtectingIsSeenBeforeSaving() {
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        AccountsStore window(path);
        window.put("accounts", kList);

        AccountsStore other(path);
        other.setProtection(key(0x33));
        other.rewrite();
        const QByteArray sealed = bytesOf(path);

        QVERIFY(window.changedOnDisk());
        QVERIFY_THROWS_EXCEPTION(accounts_file::NeedsPassword, window.reload());
        QVERIFY_THROWS_EXCEPTION(accounts_file::NeedsPassword, window.put("accounts", kList));
        QCOMPARE(bytesOf(path), sealed);
    }
};

QTEST_GUILESS_MAIN(TestProtectedStore)
#include "tst_protected_store.moc"
