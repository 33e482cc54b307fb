// vorlix sync on three devices' data folders and one shared folder: joining (a wrong password
// changes nothing), every change the command line makes synced at once, edits, deletes and
// reorders made to one device's accounts file brought to the others, leaving, and a protected
// accounts file.
#include "cli/cli.h"
#include "core/accounts_store.h"
#include "support/folder_files.h"
#include "support/temp_env.h"
#include "sync/engine.h"
#include "vault/backups.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct Result {
    int code;
    QString out;
    QString err;
};
} // namespace

class TestSync : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_typed;
    QString m_device;

    QString file(const QString& name) const { return m_dir->filePath(name); }
    QString shared() const { return file("shared"); }
    QString accountsPath(const QString& device) const {
        return file(device + "/data/vorlix/accounts.json");
    }
    QString passwordFile(const QString& name, const QByteArray& content) {
        writeBytes(file(name), content); // a failure shows where the file is read
        return file(name);
    }
    // The command line of one device: its own data and settings folders.
    void use(const QString& device) {
        m_device = device;
        qputenv("XDG_DATA_HOME", file(device + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", file(device + "/config").toUtf8());
        qputenv("HOME", file(device + "/home").toUtf8());
    }
    Result on(const QString& device, const QStringList& arguments) {
        use(device);
        cli::PasswordSource passwords;
        passwords.interactive = [this] { return !m_typed.isEmpty(); };
        passwords.ask = [this](const QString&) {
            const QByteArray typed = m_typed.takeFirst().toUtf8();
            return vault::SecureBuffer(typed.constData(), size_t(typed.size()));
        };
        // The smallest limits the reader accepts: each derivation well under a millisecond.
        passwords.newKdfParams = [] { return vault::newKdfParams(1, 8192); };
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        const int code =
            cli::run(QStringList{"vorlix"} + arguments, outStream, errStream, passwords);
        outStream.flush();
        errStream.flush();
        return {code, out, err};
    }
    AccountList listOf(const QString& device,
                       const AccountsStore::Protection& protection = nullptr) const {
        AccountList list;
        const auto accounts = AccountsStore(accountsPath(device), protection).get("accounts");
        for (const auto& record : accounts["list"])
            list.append(Account::fromJson(record));
        return list;
    }
    void store(const QString& device, const AccountList& list) {
        AccountsStore(accountsPath(device)).put("accounts", AccountsStore::toJsonArray(list));
    }
    QStringList namesOf(const QString& device) const {
        QStringList names;
        for (const Account& a : listOf(device))
            names << a.name();
        return names;
    }
    QString links(const QByteArray& text) { return passwordFile("links.txt", text); }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("vorlix.*=false")); }
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(shared()));
        m_typed.clear();
    }

    // An action that is missing, unknown, without its folder or with one too many is refused
    // with the usage line (backup's actions likewise), and nothing is written.
    void refusesAWrongAction_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        const QString sync = "vorlix sync: give one action: join FOLDER, status, now or leave\n";
        const QString backup = "vorlix backup: give one action: setup DIR, off, now or status\n";
        QTest::newRow("sync alone") << QStringList{"sync"} << sync;
        QTest::newRow("unknown") << QStringList{"sync", "lsit"} << sync;
        QTest::newRow("join without folder") << QStringList{"sync", "join"} << sync;
        QTest::newRow("now with a folder") << QStringList{"sync", "now", "x"} << sync;
        QTest::newRow("backup setup without folder") << QStringList{"backup", "setup"} << backup;
        QTest::newRow("backup off with a folder") << QStringList{"backup", "off", "x"} << backup;
    }
    void refusesAWrongAction() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const Result r = on("a", arguments);
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, error);
        QVERIFY(!QFileInfo::exists(file("a/data")));
        QVERIFY(!QFileInfo::exists(file("a/config")));
    }

    // The first device turns sync on; a wrong password on the second says so and changes
    // nothing anywhere; the right one brings the accounts over, with their ids.
    void joinWithTheRightPasswordOnly() {
        const QString pw = passwordFile("sync-pw", "sync words\n");
        QCOMPARE(on("a", {"import",
                          links("otpauth://totp/Mail:someone@example.org?secret=JBSWY3DPEHPK3PXP&"
                                "issuer=Mail\n")})
                     .code,
                 0);
        const QByteArray plainBefore = bytesOf(accountsPath("a"));
        Result r = on("a", {"sync", "join", shared(), "--sync-password-file", pw});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Sync is on: %1\nFolder: %2\nThis device: %3\nWaiting for "
                                       "another device\n")
                            .arg(QDir(shared()).filePath("vorlix-sync"), shared(),
                                 QSysInfo::machineHostName()));
        QCOMPARE(r.err, QString());
        const AccountList joined = listOf("a");
        QCOMPARE(joined.size(), 1);
        const QString id = syncing::idOf(joined.first());
        QVERIFY(!id.isEmpty());
        QCOMPARE(std::prev(joined.first().json().end()).key(), "id");
        QVERIFY(plainBefore != bytesOf(accountsPath("a")));
        QCOMPARE(fileMode(accountsPath("a") + ".keys"), 0600);
        QCOMPARE(fileMode(accountsPath("a") + ".sync"), 0600);

        const auto folderBefore = filesOf(shared());
        r = on("b", {"sync", "join", shared(), "--sync-password-file",
                     passwordFile("wrong", "other words\n")});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, QStringLiteral("vorlix sync: Wrong password\n"));
        QCOMPARE(filesOf(shared()), folderBefore);
        QVERIFY(filesOf(file("b")).empty());

        // Typed once at the terminal: the folder exists, the password is chosen.
        m_typed = QStringList{"sync words"};
        r = on("b", {"sync", "join", shared()});
        QCOMPARE(r.code, 0);
        QVERIFY(m_typed.isEmpty());
        QVERIFY2(r.out.contains("\nIn step with 1 other device · last change from " +
                                QSysInfo::machineHostName() + " at "),
                 qPrintable(r.out));
        QCOMPARE(listOf("b"), joined);
        // The status is that of the last pass.
        QVERIFY(on("a", {"sync", "status"}).out.contains("Waiting for another device"));
        QVERIFY(on("a", {"sync", "now"}).out.contains("In step with 1 other device"));
        QVERIFY(on("a", {"sync", "status"}).out.contains("In step with 1 other device"));

        // Nothing in the folder is readable (the host name too, where it is long enough not to
        // turn up by chance in the Base64 text).
        QList<QByteArray> clearTexts{"JBSWY3DPEHPK3PXP", "Mail", "someone@example.org"};
        if (QSysInfo::machineHostName().size() >= 6)
            clearTexts << QSysInfo::machineHostName().toUtf8();
        for (const auto& [name, bytes] : filesOf(shared()))
            for (const QByteArray& clear : clearTexts)
                QVERIFY2(!bytes.contains(clear), qPrintable(name + " holds " + clear));
    }

    // Three devices: imports and counter-based codes are synced by the command that makes them;
    // edits, deletes and reorders made to an accounts file (as the window makes them) are
    // brought to the others by the next pass; everything ends equal.
    void threeDevicesInStep() {
        const QString pw = passwordFile("sync-pw", "sync words\n");
        for (const QString device : {"a", "b", "c"})
            QCOMPARE(on(device, {"sync", "join", shared(), "--sync-password-file", pw}).code, 0);
        QCOMPARE(
            on("a", {"import", links("otpauth://totp/one?secret=JBSWY3DPEHPK3PXP\n"
                                     "otpauth://totp/two?secret=KRSXG5CTMVRXEZLU\n"
                                     "otpauth://hotp/bank?secret=GEZDGNBVGY3TQOJQ&counter=5\n")})
                .code,
            0);
        for (const QString device : {"b", "c"})
            QCOMPARE(on(device, {"sync", "now"}).code, 0);
        QCOMPARE(namesOf("b"), (QStringList{"one", "two", "bank"}));

        // b shows a code of the counter-based account: c syncs before it shows one, and never
        // shows the same.
        const Result codeOnB = on("b", {"code", "bank"});
        QCOMPARE(codeOnB.code, 0);
        QCOMPARE(codeOnB.err, QString());
        const Result codeOnC = on("c", {"code", "bank"});
        QVERIFY(codeOnC.out != codeOnB.out);
        QCOMPARE(listOf("c").at(2).counter(), 7);

        // a renames one and moves bank to the top; c deletes two; at the same time.
        AccountList edit = listOf("a");
        edit[0].json()["name"] = "one (renamed)";
        edit.move(2, 0);
        store("a", edit);
        edit = listOf("c");
        edit.removeAt(1);
        store("c", edit);
        // And a file no device can read lands in the folder: it is named, and it stays.
        const QString damaged = syncing::newId() + ".log";
        const QString damagedPath = QDir(syncing::syncFolder(shared())).filePath(damaged);
        QVERIFY(writeBytes(damagedPath, "{\"format\":\"vorlix-sync-log\",\"version\":1}\nAAAA\n"));
        for (int round = 0; round < 2; ++round)
            for (const QString device : {"a", "b", "c"})
                QCOMPARE(on(device, {"sync", "now"}).code, 0);
        QCOMPARE(namesOf("a"), (QStringList{"bank", "one (renamed)"}));
        QCOMPARE(listOf("b"), listOf("a"));
        QCOMPARE(listOf("c"), listOf("a"));
        QCOMPARE(listOf("a").first().counter(), 7);
        const Result status = on("c", {"sync", "status"});
        QVERIFY2(status.out.contains("In step with 2 other devices · last change from "),
                 qPrintable(status.out));
        QVERIFY2(status.out.endsWith("Cannot read " + damaged + ": damaged\n"),
                 qPrintable(status.out));
        QVERIFY(QFileInfo::exists(damagedPath));
    }

    // A sync tool that delivers late: b's folder gets a's files only after a changed twice, and
    // an older copy of a's log after the newer one; a change is never lost on the way.
    void lateDelivery() {
        const QString pw = passwordFile("sync-pw", "sync words\n");
        const QString fa = file("fa"), fb = file("fb");
        QVERIFY(QDir().mkpath(fa) && QDir().mkpath(fb));
        QCOMPARE(on("a", {"sync", "join", fa, "--sync-password-file", pw}).code, 0);
        const auto deliver = [](const QString& from, const QString& to) {
            const QDir source(syncing::syncFolder(from)), target(syncing::syncFolder(to));
            QDir().mkpath(target.path());
            for (const QString& name : source.entryList(QDir::Files)) {
                QFile::remove(target.filePath(name));
                QVERIFY(QFile::copy(source.filePath(name), target.filePath(name)));
            }
        };
        deliver(fa, fb);
        QCOMPARE(on("b", {"sync", "join", fb, "--sync-password-file", pw}).code, 0);
        QCOMPARE(on("a", {"import", links("otpauth://totp/first?secret=JBSWY3DPEHPK3PXP\n")}).code,
                 0);
        const auto early = filesOf(syncing::syncFolder(fa));
        QCOMPARE(on("a", {"import", links("otpauth://totp/second?secret=KRSXG5CTMVRXEZLU\n")}).code,
                 0);
        QCOMPARE(on("b", {"import", links("otpauth://totp/third?secret=GEZDGNBVGY3TQOJQ\n")}).code,
                 0);
        deliver(fa, fb);
        QCOMPARE(on("b", {"sync", "now"}).code, 0);
        for (const auto& [name, bytes] : early)
            QVERIFY(writeBytes(QDir(syncing::syncFolder(fb)).filePath(name), bytes));
        QCOMPARE(on("b", {"sync", "now"}).code, 0);
        deliver(fb, fa);
        QCOMPARE(on("a", {"sync", "now"}).code, 0);
        QStringList names = namesOf("a");
        names.sort();
        QCOMPARE(names, (QStringList{"first", "second", "third"}));
        QCOMPARE(listOf("b"), listOf("a"));
    }

    // Two devices that turned sync on at once, their folders brought together by the sync tool:
    // the one whose header lost is told to join again, and is in step once it has.
    void joinAgainAfterTwoHeaders() {
        const QString pw = passwordFile("sync-pw", "sync words\n");
        const QString fa = file("fa"), fb = file("fb");
        QVERIFY(QDir().mkpath(fa) && QDir().mkpath(fb));
        QCOMPARE(on("a", {"import", links("otpauth://totp/on-a?secret=JBSWY3DPEHPK3PXP\n")}).code,
                 0);
        QCOMPARE(on("b", {"import", links("otpauth://totp/on-b?secret=KRSXG5CTMVRXEZLU\n")}).code,
                 0);
        QCOMPARE(on("a", {"sync", "join", fa, "--sync-password-file", pw}).code, 0);
        QCOMPARE(on("b", {"sync", "join", fb, "--sync-password-file", pw}).code, 0);
        const auto saltOf = [](const QString& folder) {
            return nlohmann::json::parse(
                       bytesOf(QDir(syncing::syncFolder(folder)).filePath("header.json"))
                           .toStdString())
                .at("salt")
                .get<std::string>();
        };
        const bool aWins = QByteArray::fromBase64(QByteArray::fromStdString(saltOf(fa))) <
                           QByteArray::fromBase64(QByteArray::fromStdString(saltOf(fb)));
        const QString winner = aWins ? "a" : "b", loser = aWins ? "b" : "a";
        const QString into = aWins ? fa : fb, from = aWins ? fb : fa;
        // The loser's files arrive in the winner's folder, its header as a conflict copy, and the
        // loser's sync tool now fills the same folder.
        const QDir source(syncing::syncFolder(from)), target(syncing::syncFolder(into));
        for (const QString& name : source.entryList(QDir::Files))
            QVERIFY(QFile::copy(source.filePath(name),
                                target.filePath(name == "header.json"
                                                    ? "header.sync-conflict-20270103-1-X.json"
                                                    : name)));
        QVERIFY(QDir(from).removeRecursively());
        QVERIFY(QFile::link(into, from));

        Result r = on(loser, {"sync", "now"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("vorlix sync: The sync password is needed again: another "
                                       "device turned sync on at the same time (run vorlix sync "
                                       "join %1 again)\n")
                            .arg(from));
        QCOMPARE(on(loser, {"sync", "join", from, "--sync-password-file", pw}).code, 0);
        QCOMPARE(on(winner, {"sync", "now"}).code, 0);
        QCOMPARE(on(loser, {"sync", "now"}).code, 0);
        QCOMPARE(namesOf(winner), namesOf(loser));
        QCOMPARE(namesOf(winner).size(), 2);
        r = on(winner, {"sync", "status"});
        QVERIFY2(!r.out.contains("Cannot read"), qPrintable(r.out));
    }

    // A change made while the folder is away is kept, with a warning; leaving keeps the
    // accounts with their ids and the folder's files, and forgets the key and the state.
    void failuresAndLeaving() {
        const QString pw = passwordFile("sync-pw", "sync words\n");
        QCOMPARE(on("a", {"backup", "setup", file("backups"), "--backup-password-file", pw}).code,
                 2); // no such folder yet
        QVERIFY(QDir().mkpath(file("backups")));
        QCOMPARE(on("a", {"backup", "setup", file("backups"), "--backup-password-file", pw}).code,
                 0);
        QCOMPARE(on("a", {"sync", "join", shared(), "--sync-password-file", pw}).code, 0);
        const QString away = file("away");
        QVERIFY(QDir().rename(shared(), away));
        Result r = on("a", {"import", links("otpauth://totp/kept?secret=JBSWY3DPEHPK3PXP\n")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QStringLiteral("vorlix import: warning: the change is kept but not "
                                       "synced: The sync folder %1 is not there: is the shared "
                                       "folder mounted?\n")
                            .arg(QDir(shared()).filePath("vorlix-sync")));
        QCOMPARE(namesOf("a"), QStringList{"kept"});
        QVERIFY(QDir().rename(away, shared()));
        QCOMPARE(on("a", {"sync", "now"}).code, 0);
        const AccountList synced = listOf("a");
        QVERIFY(!syncing::idOf(synced.first()).isEmpty());

        const auto folder = filesOf(shared());
        r = on("a", {"sync", "leave"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Sync is off. The accounts stay on this device, and the "
                                       "files in %1 stay as they are.\n")
                            .arg(QDir(shared()).filePath("vorlix-sync")));
        QCOMPARE(listOf("a"), synced);
        QCOMPARE(filesOf(shared()), folder);
        QVERIFY(!QFileInfo::exists(accountsPath("a") + ".sync"));
        QVERIFY(!syncing::loadKey(accountsPath("a"), nullptr).has_value());
        QVERIFY(backups::loadKey(accountsPath("a"), nullptr).has_value()); // backups go on
        QCOMPARE(on("a", {"sync", "status"}).out, QStringLiteral("Sync is off.\n"));
        QCOMPARE(on("a", {"sync", "now"}).code, 1);
        QCOMPARE(on("a", {"sync", "leave"}).out, QStringLiteral("Sync was already off.\n"));
        QCOMPARE(on("a", {"sync", "join", file("nowhere"), "--sync-password-file", pw}).code, 2);
        QCOMPARE(on("a", {"sync", "bogus"}).code, 2);
    }

    // With a protected accounts file the key and the state are sealed under its key: the
    // command line unlocks as it does for every other command.
    void protectedAccountsFile() {
        const QString pw = passwordFile("sync-pw", "sync words\n");
        const QString accountsPw = passwordFile("accounts-pw", "accounts words\n");
        QCOMPARE(on("a", {"import", links("otpauth://totp/hidden?secret=JBSWY3DPEHPK3PXP\n")}).code,
                 0);
        QCOMPARE(on("a", {"password", "set", "--password-file", accountsPw}).code, 0);
        QCOMPARE(on("a", {"sync", "join", shared(), "--sync-password-file", pw}).code, 2);
        QCOMPARE(on("a", {"sync", "join", shared(), "--sync-password-file", pw, "--password-file",
                          accountsPw})
                     .code,
                 0);
        for (const QString suffix : {".keys", ".sync"}) {
            QVERIFY(accounts_file::fileIsProtected(accountsPath("a") + suffix));
            QVERIFY(!bytesOf(accountsPath("a") + suffix).contains("hidden"));
        }
        QCOMPARE(on("b", {"sync", "join", shared(), "--sync-password-file", pw}).code, 0);
        QCOMPARE(namesOf("b"), QStringList{"hidden"});
        QCOMPARE(on("b", {"import", links("otpauth://totp/more?secret=KRSXG5CTMVRXEZLU\n")}).code,
                 0);
        QVERIFY(on("a", {"sync", "now", "--password-file", accountsPw}).out.contains("In step"));
        QVERIFY(on("a", {"sync", "status", "--password-file", accountsPw})
                    .out.contains("In step with 1 other device"));
        // A new accounts password seals the state again under it.
        const QString newPw = passwordFile("new-pw", "new words\n");
        QCOMPARE(on("a", {"password", "change", "--password-file", accountsPw,
                          "--new-password-file", newPw})
                     .code,
                 0);
        const Result r = on("a", {"list", "--password-file", newPw});
        QCOMPARE(r.out, QStringLiteral("hidden\t\nmore\t\n"));
        QCOMPARE(on("a", {"sync", "now", "--password-file", newPw}).code, 0);
    }
};

QTEST_GUILESS_MAIN(TestSync)
#include "tst_sync.moc"
