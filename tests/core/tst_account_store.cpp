// Account record equality and the accounts file: order kept, 0600, atomic, damaged file kept,
// read failures without the file's text, changes by another writer.
#include "core/account.h"
#include "core/accounts_store.h"
#include "core/errors.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

class TestAccountStore : public QObject {
    Q_OBJECT
private slots:
    // Order does not count in the comparison, but it is still stored: b equals a and yet dumps
    // digits first. The record c lacks digits, so a missing member is not the same as one that
    // holds 6.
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
        // The exact text also fixes the form: single-quoted keys in the record's own order, with
        // the secret member dropped rather than masked.
        QCOMPARE(a.redacted(), QStringLiteral("{'name': 'Test Account [Default]', 'issuer': 'Dud "
                                              "Ivozudov iv Ivedire', 'digits': 6, 'period': 30}"));
    }

    // The optional keys: defaults when absent, removed at their default, inserted after the
    // record's own keys in the canonical order, replaced where they stand.
    void optionalKeysKeepTheRecordsOrder() {
        Account a = makeAccount({{"name", "A"}, {"secret", "S"}, {"note", "n"}, {"zzz", 1}});
        QCOMPARE(a.type(), QStringLiteral("totp"));
        QCOMPARE(a.algorithm(), QStringLiteral("SHA1"));
        QCOMPARE(a.counter(), 0);
        QVERIFY(a.groups().isEmpty() && !a.favorite() && a.icon().isEmpty());
        QCOMPARE(a.note(), QStringLiteral("n"));

        a.setOptionalKey("icon", "github");   // after every key present
        a.setOptionalKey("type", "hotp");     // before "note", the first later optional key
        a.setOptionalKey("groups", {"Work"}); // between "type" and "note"
        a.setOptionalKey("note", "changed");  // in place
        a.setOptionalKey("counter", 7);       // after "type", before "groups"
        QCOMPARE(QString::fromStdString(a.json().dump()),
                 QStringLiteral("{\"name\":\"A\",\"secret\":\"S\",\"type\":\"hotp\","
                                "\"counter\":7,\"groups\":[\"Work\"],\"note\":\"changed\","
                                "\"zzz\":1,\"icon\":\"github\"}"));
        QCOMPARE(a.counter(), 7);
        QCOMPARE(a.groups(), QStringList{"Work"});

        const Account before = a;
        for (const auto& [key, value] :
             std::initializer_list<std::pair<const char*, nlohmann::ordered_json>>{
                 {"type", "totp"},
                 {"algorithm", "SHA1"},
                 {"counter", 0},
                 {"groups", nlohmann::ordered_json::array()},
                 {"favorite", false},
                 {"note", ""},
                 {"icon", nullptr}})
            a.setOptionalKey(key, value);
        QCOMPARE(QString::fromStdString(a.json().dump()),
                 QStringLiteral("{\"name\":\"A\",\"secret\":\"S\",\"zzz\":1}"));
        QCOMPARE(before.type(), QStringLiteral("hotp")); // a copy keeps its value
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

        // A save leaves the file owner-only, also when its rights were changed by hand.
        ::chmod(QFile::encodeName(path).constData(), 0644);
        reread.put("accounts", AccountsStore::toJsonArray({}));
        QCOMPARE(fileMode(path), 0600);
    }

    // The copy kept beside the file (accounts.json.bak) is a file of its own, owner-only, with the
    // content before the save: never a second name of the file, which a program writing the file
    // in place (an editor, a sync tool) would damage together with it. A symbolic link is written
    // through, as before, and its copy is a file beside the link.
    void lastGoodCopyIsAFileOfItsOwn_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("save") << "save";
        QTest::newRow("rewrite") << "rewrite";
        QTest::newRow("through a symbolic link") << "link";
    }
    void lastGoodCopyIsAFileOfItsOwn() {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        const QString backup = path + QLatin1String(accounts_file::kBackupSuffix);
        const QString target = dir.filePath("elsewhere/accounts.json");
        const nlohmann::ordered_json one =
            AccountsStore::toJsonArray({accounts_file::sampleAccount()});
        if (how == "link") {
            AccountsStore(target).put("accounts", one);
            QVERIFY(QFile::link(target, path));
        }
        AccountsStore store(path);
        store.put("accounts", one);
        const QByteArray before = bytesOf(path);
        if (how == "rewrite")
            store.rewrite();
        else
            store.put("accounts", AccountsStore::toJsonArray({}));
        const QByteArray now = bytesOf(path);
        QVERIFY(now != before || how == "rewrite");

        QCOMPARE(bytesOf(backup), how == "rewrite" ? now : before);
        QVERIFY(!QFileInfo(backup).isSymLink());
        QCOMPARE(statOf(backup).st_nlink, nlink_t(1));
        QCOMPARE(statOf(path).st_nlink, nlink_t(1));
        QVERIFY(statOf(backup).st_ino != statOf(path).st_ino);
        QCOMPARE(fileMode(backup), 0600);
        QVERIFY(!QFileInfo::exists(backup + QStringLiteral(".tmp")));
        if (how == "link") {
            QVERIFY(QFileInfo(path).isSymLink());
            QCOMPARE(bytesOf(target), now);
            QCOMPARE(QDir(dir.filePath("elsewhere")).entryList(QDir::Files | QDir::Hidden),
                     QStringList({"accounts.json"}));
        }
        // The file cut short in place leaves its copy as it was.
        const QByteArray copy = bytesOf(backup);
        QVERIFY(QFile(path).resize(10));
        QCOMPARE(bytesOf(backup), copy);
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
        QTest::newRow("nested too deep")
            << QByteArray("{\"accounts\": {\"list\": [{\"x\": ") + QByteArray(61, '[')
            << "line 1, column 90: nested deeper than 64 levels" << QByteArray();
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

    // A save on a full disk says so in words (the system's own text for a write the disk cut
    // short was "Unknown error"), and leaves the file as it was. The disk is a small memory file
    // system of the test's own, mounted where no one else sees it; without one the test is skipped.
    void fullDiskIsSaidInWords_data() {
        QTest::addColumn<bool>("partly");
        QTest::newRow("nothing fits") << false;
        QTest::newRow("part of the file fits") << true;
    }
    void fullDiskIsSaidInWords() {
        QFETCH(bool, partly);
        if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            QSKIP("no unshare to mount a small file system of our own");
        QTemporaryDir dir;
        QProcess child;
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount -t tmpfs -o size=256k tmpfs \"$0\" && exec \"$1\" "
                                    "--full-disk \"$0\" \"$2\""),
                     dir.path(), QCoreApplication::applicationFilePath(),
                     partly ? QStringLiteral("partly") : QStringLiteral("all")});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        if (out.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no file system of our own: ") +
                             QString::fromLocal8Bit(child.readAllStandardError())));
        QCOMPARE(out, QStringLiteral("There is no space left on the device: %1/accounts.json\n"
                                     "kept as it was\n")
                          .arg(dir.path()));
    }

    // A record's extra member nested past the limit: the file is refused as damaged and kept as
    // it is (every save used to write two blanks more per level, or crash); at the limit it is
    // read and saved as it was.
    void deeplyNestedFileIsKept_data() {
        QTest::addColumn<int>("levels"); // of the extra member, under the record's 4
        QTest::addColumn<QString>("refusal");
        QTest::newRow("at the limit") << 60 << QString();
        QTest::newRow("one level more")
            << 61 << QStringLiteral("line 1, column 103: nested deeper than 64 levels");
        QTest::newRow("100,000 levels")
            << 100000 << QStringLiteral("line 1, column 103: nested deeper than 64 levels");
    }
    void deeplyNestedFileIsKept() {
        QFETCH(int, levels);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        const QByteArray text = R"({"accounts": {"list": [{"name": "A", "x": )" +
                                QByteArray(levels, '[') + QByteArray(levels, ']') + "}]}}";
        writeFile(path, text);
        AccountsStore store = AccountsStore::open(path);
        if (refusal.isEmpty()) {
            QVERIFY2(!store.readFailed(), qPrintable(store.readError()));
            store.rewrite();
            QCOMPARE(AccountsStore(path).get("accounts"),
                     nlohmann::ordered_json::parse(text.toStdString())["accounts"]);
            return;
        }
        QCOMPARE(store.readError(), QStringLiteral("Invalid JSON in %1: %2").arg(path, refusal));
        QVERIFY_THROWS_EXCEPTION(VorlixError, store.rewrite());
        QVERIFY_THROWS_EXCEPTION(
            VorlixError,
            store.put("accounts", AccountsStore::toJsonArray({accounts_file::sampleAccount()})));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), text);
    }

    // The owner of a long-lived store learns when another writer has changed the file.
    void changedOnDiskAfterAnotherWriter() {
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        AccountsStore mine(path);
        // Constructing a store for a missing file is no error. It has an empty signature, and a
        // file that is still missing does not count as changed.
        QVERIFY(mine.signature().isEmpty());
        QVERIFY(!mine.changedOnDisk());

        mine.put("accounts", AccountsStore::toJsonArray({accounts_file::sampleAccount()}));
        QVERIFY(!mine.signature().isEmpty());
        QVERIFY(!mine.changedOnDisk()); // its own write is not a change

        AccountsStore other(path);
        // The signature depends on the file and not on the store object, so two stores that saw
        // the same file agree.
        QCOMPARE(other.signature(), mine.signature());
        const Account added = makeAccount({{"name", "B"}, {"secret", "JBSWY3DP"}});
        other.put("accounts", AccountsStore::toJsonArray({accounts_file::sampleAccount(), added}));
        QVERIFY(mine.changedOnDisk());
        QVERIFY(!other.changedOnDisk());

        mine.reload();
        QVERIFY(!mine.changedOnDisk());
        QCOMPARE(mine.signature(), other.signature());
        // After reload() the store holds the other writer's content: the added record is at index
        // 1, behind the sample.
        QCOMPARE(Account::fromJson(mine.get("accounts")["list"][1]), added);

        // A writer that rewrites the file in place.
        {
            // Truncating and writing through the same name keeps the file itself and changes only
            // its content, so a check of the file's identity alone would miss it. The block ends
            // before the check so that the destructor closes f and the bytes are on disk.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("{\"accounts\": {\"list\": []}}");
        }
        QVERIFY(mine.changedOnDisk());
        mine.reload();
        QVERIFY(mine.get("accounts")["list"].empty());

        // The file removed, and created again.
        QVERIFY(QFile::remove(path));
        // A missing file is a change for a store that has read one. reload() then succeeds, drops
        // the content and returns to the empty signature, as for a store that never had a file.
        QVERIFY(mine.changedOnDisk());
        mine.reload();
        QVERIFY(mine.signature().isEmpty());
        QVERIFY(!mine.exists("accounts"));
        QVERIFY(!mine.changedOnDisk());
        // The other store last saw a file that is now gone, and put() still writes a new one. For
        // mine, whose signature is empty, the file's appearance is the change.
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
        // A file that cannot be opened gives an empty array, which differs from the damaged text,
        // so the comparisons below also fail if the file has vanished.
        const auto fileBytes = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const nlohmann::ordered_json list =
            AccountsStore::toJsonArray({accounts_file::sampleAccount()});
        writeFile(damaged);

        // open() does not throw as the constructor does; it returns a store that remembers the
        // failure in readFailed() and readError().
        AccountsStore store = AccountsStore::open(path);
        QVERIFY(store.readFailed());
        QVERIFY(store.readError().startsWith(QStringLiteral("Invalid JSON in ") + path));
        QVERIFY(!store.exists("accounts"));
        // The failed read still recorded which file it saw, so the damaged file does not look like
        // a change until someone writes it again.
        QVERIFY(!store.changedOnDisk());
        QVERIFY_THROWS_EXCEPTION(VorlixError, store.put("accounts", list));
        QCOMPARE(fileBytes(), damaged);

        // Mended by someone else: still refused until the store has read the mended file.
        writeFile("{\"accounts\": {\"list\": []}, \"other\": 1}");
        QVERIFY(store.changedOnDisk());
        // The refusal depends on the store's own last read and not on the file's present state.
        // Writing now would drop the member other, which this store has never seen.
        QVERIFY_THROWS_EXCEPTION(VorlixError, store.put("accounts", list));
        store.reload();
        QVERIFY(!store.readFailed());
        store.put("accounts", list);
        // put() replaces just the member it names. The member other came in with reload() and is
        // still there after the write.
        QVERIFY(store.get("other") == 1);

        // Damaged again: reload() throws and the store refuses again.
        writeFile(damaged);
        // Unlike open(), reload() reports the failure by throwing, and it also marks the store as
        // failed and drops the content read before.
        QVERIFY_THROWS_EXCEPTION(VorlixError, store.reload());
        QVERIFY(store.readFailed());
        QVERIFY(!store.exists("accounts"));
        QVERIFY_THROWS_EXCEPTION(VorlixError, store.put("accounts", list));
        QCOMPARE(fileBytes(), damaged);

        // Removed: nothing is left to lose, so the store writes a new owner-only file.
        QVERIFY(QFile::remove(path));
        // No reload() is needed first: with the file gone, put() itself lifts the refusal and
        // clears the failed state.
        store.put("accounts", list);
        QVERIFY(!store.readFailed());
        QCOMPARE(fileMode(path), 0600);
        // A new store reads the file from disk. The array given to put() comes back under list,
        // where put() placed it.
        QVERIFY(AccountsStore(path).get("accounts")["list"] == list);
    }

    void damagedFileIsNeverOverwritten() {
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"accounts\": {\"list\": [");
        f.close();
        // The braces matter: AccountsStore(path) with parentheses would, as a statement, declare a
        // new variable called path instead of constructing a store from the path.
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
        // Takes a copy of the record, and the next line copies that one before the change, so
        // three records hold the same content when the name is set.
        Account changed = read->at(1);
        const Account copy = changed;
        // The non-const json() gives write access, so this is where changed must part from the
        // content it shares. The checks below look at each other holder: the copy, the list that
        // was read and the store.
        changed.json()["name"] = "C";
        QCOMPARE(changed.name(), QStringLiteral("C"));
        QCOMPARE(copy.name(), QStringLiteral("B"));
        QCOMPARE(read->at(1).name(), QStringLiteral("B"));
        QCOMPARE(QString::fromStdString(store.get("accounts")["list"][1]["name"]),
                 QStringLiteral("B"));
        // Default-constructed records must not share one writable empty object either: after D is
        // set here, a fresh Account() must still be empty.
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
        // The constructor accepts each of these files, since the top level is an object. Only
        // records() refuses them, with an empty optional instead of an exception or an empty list.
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
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static struct stat statOf(const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st;
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
};

namespace {
// In the child of fullDiskIsSaidInWords, on a file system of 256 KiB at `dir`: a saved file, the
// disk filled by another file (to the last byte, or all but 64 KiB), and a save of a longer list.
int runFullDisk(const QString& dir, bool partly) {
    const QString path = dir + QStringLiteral("/accounts.json");
    AccountsStore store(path);
    store.put("accounts", AccountsStore::toJsonArray({accounts_file::sampleAccount()}));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray before = file.readAll();
    file.close();
    QFile filler(dir + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 1;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    if (partly && !filler.resize(filler.size() - 64 * 1024))
        return 1;
    filler.close();
    AccountList list;
    for (int i = 0; i < 2000; ++i)
        list.append(makeAccount({{"name", QStringLiteral("Account %1").arg(i).toStdString()},
                                 {"secret", "JBSWY3DPEHPK3PXP"}}));
    QTextStream out(stdout);
    try {
        store.put("accounts", AccountsStore::toJsonArray(list));
        out << "saved\n";
    } catch (const VorlixError& e) {
        out << e.message() << '\n';
    }
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    out << (file.readAll() == before ? "kept as it was\n" : "changed\n");
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--full-disk")
        return runFullDisk(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]) == "partly");
    TestAccountStore test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_account_store.moc"
