// Backups: sealed under their own key and format, opened only by their password, written
// owner-only, pruned to the newest few of ours, and failing with a reason rather than a throw.
#include "core/accounts_store.h"
#include "support/temp_env.h"
#include "vault/backups.h"
#include "vault/file_protection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using Json = nlohmann::ordered_json;

namespace {
// Shared by the tests that seal a backup, so the password given to open() is the one the stored
// key was made from.
const QByteArray kPassword("backup pass 1");

// A file that cannot be opened reads as empty bytes, just like an empty file, so a test for
// absence has to ask QFileInfo::exists instead.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces any earlier content. A short write counts as failure, since the written count must
// equal the full size.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

vault::Key smallKey(const QByteArray& password) {
    return backups::newKey(password, 1, 8192);
}

// Fixed so that file names can be predicted: 3 January 2027, 09:05:07 becomes 20270103-090507,
// with single digits padded to two.
const QDateTime kNow(QDate(2027, 1, 3), QTime(9, 5, 7));
} // namespace

// Qt Test runs each private slot as a test. Every slot makes its own temporary folders, so none
// relies on files left by another.
class TestBackups : public QObject {
    Q_OBJECT
private slots:
    void plainFileRoundTrip() {
        QTemporaryDir data, folder;
        const QString accounts = data.filePath("accounts.json");
        AccountsStore(accounts).put("accounts",
                                    AccountsStore::toJsonArray({accounts_file::sampleAccount()}));
        // This has to come before write(), which is given no password and works from the key
        // stored for this accounts path. The null last argument leaves the key file unsealed.
        backups::storeKey(accounts, smallKey(kPassword), nullptr);
        QCOMPARE(fileMode(backups::keyFilePath(accounts)), 0600);

        const backups::Outcome first =
            backups::write({accounts, nullptr, {folder.path(), 10}, kNow});
        QVERIFY2(first.ok(), qPrintable(first.failure));
        QCOMPARE(QFileInfo(first.file).fileName(),
                 QStringLiteral("vorlix-backup-20270103-090507.vorlixbackup"));
        QCOMPARE(fileMode(first.file), 0600);
        const QByteArray sealed = bytesOf(first.file);
        QVERIFY(!sealed.contains("VORLIXDEMO"));
        QVERIFY(!sealed.contains("Test Account"));
        QVERIFY(backups::isBackup(sealed));
        // The check takes only bytes, so it judges content, not the file name.
        QVERIFY(!backups::isBackup(bytesOf(accounts)));

        // What opens is the accounts file byte for byte.
        QCOMPARE(backups::open(sealed, kPassword).bytes().toByteArray(), bytesOf(accounts));
        QVERIFY_THROWS_EXCEPTION(vault::WrongPassword, backups::open(sealed, "wrong"));
        // Not an accounts file envelope: the format is part of what is authenticated.
        QVERIFY_THROWS_EXCEPTION(vault::Damaged, vault::readHeader(sealed));
        // Works on a copy because the untouched bytes are compared with the second backup further
        // down.
        QByteArray relabelled = sealed;
        relabelled.replace("vorlix-backup", "vorlix-protected");
        const auto key = backups::loadKey(accounts, nullptr);
        QVERIFY(key.has_value());
        // The key is the right one, so only the changed label can make this fail. A failed
        // authentication check looks the same for a bad key and for altered data, hence
        // WrongPassword.
        QVERIFY_THROWS_EXCEPTION(vault::WrongPassword, vault::open(*key, relabelled));

        // The next backup keeps the salt and limits but not the nonce.
        const backups::Outcome second =
            backups::write({accounts, nullptr, {folder.path(), 10}, kNow.addSecs(1)});
        QVERIFY(second.ok());
        // Both envelopes are JSON. The kdf part matches because both backups use the one stored
        // key, and for that same reason the nonce must differ: repeating it under one key would
        // undo the encryption.
        const Json a = Json::parse(sealed.toStdString());
        const Json b = Json::parse(bytesOf(second.file).toStdString());
        QCOMPARE(a["kdf"], b["kdf"]);
        QVERIFY(a["cipher"]["nonce"] != b["cipher"]["nonce"]);
    }

    void protectedFileSealsTheKey() {
        QTemporaryDir data, folder;
        const QString accounts = data.filePath("accounts.json");
        // Shared between the store and write(), and kept alive to the end of the test because its
        // key is also passed by address.
        auto protection = std::make_shared<vault::CipherProtection>(
            vault::deriveKey("file pw", vault::newKdfParams(1, 8192)));
        AccountsStore(accounts, protection)
            .put("accounts", AccountsStore::toJsonArray({accounts_file::sampleAccount()}));
        // The backup key is sealed under the key of the accounts file, so unlocking the accounts
        // is enough to make a backup without asking for the backup password.
        backups::storeKey(accounts, smallKey(kPassword), &protection->key());
        const QString keyFile = backups::keyFilePath(accounts);
        QVERIFY(accounts_file::fileIsProtected(keyFile));
        // Locked, there is no key to be had, and no backup.
        QVERIFY_THROWS_EXCEPTION(VorlixError, backups::loadKey(accounts, nullptr));
        // loadKey() throws for the same state, while write() turns it into a failure text its
        // caller can show.
        QCOMPARE(backups::write({accounts, nullptr, {folder.path(), 10}, kNow}).failure,
                 QStringLiteral("the accounts are locked"));

        const backups::Outcome outcome =
            backups::write({accounts, protection, {folder.path(), 10}, kNow});
        QVERIFY2(outcome.ok(), qPrintable(outcome.failure));
        // Inside: the plain text the protected file holds.
        QCOMPARE(backups::open(bytesOf(outcome.file), kPassword).bytes().toByteArray(),
                 vault::open(protection->key(), bytesOf(accounts)).bytes().toByteArray());

        // Taking the password off leaves the key file plain (owner-only) and still good.
        QVERIFY(vault::protectCopies(accounts, &protection->key(), nullptr).isEmpty());
        QVERIFY(!accounts_file::fileIsProtected(keyFile));
        QCOMPARE(fileMode(keyFile), 0600);
        QVERIFY(backups::loadKey(accounts, nullptr).has_value());
    }

    // The key file holds the backup key and the sync key side by side: storing or forgetting
    // one keeps the other, sealed or plain; the file goes with the last key, and with the
    // backup key alone it is what it always was.
    void keyFileKeepsEachKey_data() {
        // Qt Test calls this first, then runs the test once per row. The column name must match
        // the one in QFETCH.
        QTest::addColumn<bool>("sealed");
        QTest::newRow("plain") << false;
        QTest::newRow("sealed") << true;
    }
    void keyFileKeepsEachKey() {
        QFETCH(bool, sealed);
        QTemporaryDir data;
        const QString accounts = data.filePath("accounts.json");
        const QString keyFile = backups::keyFilePath(accounts);
        const vault::Key accountsKey = smallKey("accounts pw");
        // Null stands for a plain key file throughout, so the same steps serve both rows.
        const vault::Key* under = sealed ? &accountsKey : nullptr;
        const vault::Key backupKey = smallKey(kPassword);
        const vault::Key syncKey = smallKey("sync pw");
        // Reads the disk again on each call, so it shows the file as the latest store or forget
        // left it.
        const auto plainText = [&] {
            const QByteArray bytes = bytesOf(keyFile);
            return sealed ? vault::open(accountsKey, bytes).bytes().toByteArray() : bytes;
        };
        // Compares derivation parameters, not key bytes. The keys here share the same limits, so
        // it is the rest of the parameters, such as the salt, that tells them apart.
        const auto opens = [](const std::optional<vault::Key>& key, const vault::Key& like) {
            return key && key->params() == like.params();
        };

        backups::storeKey(accounts, backupKey, under);
        const Json backupOnly = Json::parse(plainText().toStdString());
        QCOMPARE(backupOnly.size(), size_t(1));
        // Pins the exact layout: two-space indent, non-ASCII escaped, nothing after the closing
        // brace.
        QCOMPARE(plainText(), QByteArray::fromStdString(backupOnly.dump(2, ' ', true)));

        backups::storeKeyMember(accounts, "sync", syncKey, under);
        QCOMPARE(fileMode(keyFile), 0600);
        QVERIFY(opens(backups::loadKey(accounts, under), backupKey));
        QVERIFY(opens(backups::loadKeyMember(accounts, "sync", under), syncKey));
        // Stored again, the backup key keeps its place before the sync key.
        backups::storeKey(accounts, backupKey, under);
        QCOMPARE(plainText().indexOf("\"backup\"") < plainText().indexOf("\"sync\""), true);

        QVERIFY(backups::forgetKey(accounts, under));
        QVERIFY(!backups::loadKey(accounts, under).has_value());
        QVERIFY(opens(backups::loadKeyMember(accounts, "sync", under), syncKey));
        // Stored while only the sync key is left, then the sync key goes. The text must match the
        // first one byte for byte, with no trace of the second member.
        backups::storeKey(accounts, backupKey, under);
        QVERIFY(backups::forgetKeyMember(accounts, "sync", under));
        QCOMPARE(plainText(), QByteArray::fromStdString(backupOnly.dump(2, ' ', true)));
        QVERIFY(backups::forgetKey(accounts, under));
        QVERIFY(!QFileInfo::exists(keyFile));
        QVERIFY(backups::forgetKeyMember(accounts, "sync", under)); // nothing left to forget
    }

    void prunesOnlyOurOwnOldest() {
        QTemporaryDir data, folder;
        const QString accounts = data.filePath("accounts.json");
        AccountsStore(accounts).put("accounts", Json::array());
        backups::storeKey(accounts, smallKey(kPassword), nullptr);
        // Near misses on purpose: one has no timestamp, and one has a 2020 date but an extra
        // suffix, so a loose prefix match would prune it first as the oldest.
        const QStringList foreign = {"notes.txt", "vorlix-backup-latest.vorlixbackup",
                                     "vorlix-backup-20200101-000000.vorlixbackup.txt"};
        for (const QString& name : foreign)
            QVERIFY(writeBytes(QDir(folder.path()).filePath(name), "mine"));
        // Writes 3 to 7 January, keeping three. The fourth write drops the 3rd and the fifth drops
        // the 4th, leaving 5, 6 and 7.
        for (int i = 0; i < 5; ++i)
            QVERIFY(backups::write({accounts, nullptr, {folder.path(), 3}, kNow.addDays(i)}).ok());
        QStringList ours;
        // entryList sorts by name by default, and with this timestamp layout name order is also
        // time order, so the result can be compared as a list.
        for (const QString& name : QDir(folder.path()).entryList(QDir::Files))
            if (backups::isBackupName(name))
                ours << name;
        QCOMPARE(ours, QStringList({"vorlix-backup-20270105-090507.vorlixbackup",
                                    "vorlix-backup-20270106-090507.vorlixbackup",
                                    "vorlix-backup-20270107-090507.vorlixbackup"}));
        for (const QString& name : foreign)
            QCOMPARE(bytesOf(QDir(folder.path()).filePath(name)), QByteArray("mine"));
    }

    void failuresSayWhy() {
        QTemporaryDir data, folder;
        const QString accounts = data.filePath("accounts.json");
        AccountsStore(accounts).put("accounts", Json::array());
        QCOMPARE(backups::write({accounts, nullptr, {folder.path(), 10}, kNow}).failure,
                 QStringLiteral("no backup password is set"));
        backups::storeKey(accounts, smallKey(kPassword), nullptr);
        // Never created, so this also shows that write() reports a missing folder instead of
        // making it.
        const QString gone = folder.filePath("gone");
        QCOMPARE(backups::write({accounts, nullptr, {gone, 10}, kNow}).failure,
                 QStringLiteral("the folder %1 does not exist").arg(gone));
        // Root ignores permission bits, so the write would succeed and the check would fail for no
        // good reason.
        if (::geteuid() != 0) {
            QVERIFY(QFile::setPermissions(folder.path(),
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            QCOMPARE(backups::write({accounts, nullptr, {folder.path(), 10}, kNow}).failure,
                     QStringLiteral("there is no permission to write in %1").arg(folder.path()));
            // Write permission is given back so that the temporary folder can be removed at the
            // end.
            QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner);
        }
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    }

    void settingsKeepNoKey() {
        QTemporaryDir dir;
        // An ini file in a temporary folder keeps the test away from the user's real settings.
        QSettings settings(dir.filePath("vorlix.conf"), QSettings::IniFormat);
        QVERIFY(!backups::readConfig(settings).isOn());
        backups::writeConfig(settings, {"/some/folder", 4});
        QCOMPARE(backups::readConfig(settings).keep, 4);
        // An outcome pairs a file with a failure. Here only the failure is set; the later success
        // has an empty one, which must clear the recorded text.
        backups::record(settings, {QString(), "the folder x does not exist"}, kNow);
        QCOMPARE(backups::readStatus(settings).lastFailure,
                 QStringLiteral("the folder x does not exist"));
        backups::record(settings, {"/some/folder/b", QString()}, kNow);
        const backups::Status status = backups::readStatus(settings);
        QVERIFY(status.lastFailure.isEmpty());
        QCOMPARE(status.lastTime, kNow);
        // QSettings may hold changes in memory. Without this the file could be missing, read as
        // empty, and pass the next check without proving anything.
        settings.sync();
        // Searches the whole file, names and values alike, so a new setting with "key" in its name
        // would fail here too.
        QVERIFY(!bytesOf(settings.fileName()).contains("key"));
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestBackups)
#include "tst_backups.moc"
