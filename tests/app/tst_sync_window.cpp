// Syncing in the window: a merged list taken in row by row with the selection kept, the ids
// records get when they enter the list while sync is on (and only then), and two windows (two
// data folders) on one shared folder: turning sync on, joining (a wrong password changes
// nothing), another device's change taken in as its file lands, restoring a deleted account,
// leaving.
#include "main_screen_fixture.h"
#include "otp_app.h"
#include "sync_controller.h"
#include "vault/file_protection.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using fixture::Main;
using fixture::rowNames;
using fixture::storedList;
using Json = nlohmann::ordered_json;

namespace {
// Record `n` of a list with ids: "Account n", id "...-n".
Json withId(int n) {
    Json j = fixture::record(QStringLiteral("Account %1").arg(n));
    j["id"] =
        QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QChar(u'0')).toStdString();
    return j;
}

Json listOf(const QList<int>& numbers) {
    Json list = Json::array();
    for (const int n : numbers)
        list.push_back(withId(n));
    return list;
}

AccountList accountsOf(const Json& list) {
    AccountList out;
    for (const Json& j : list)
        out << Account::fromJson(j);
    return out;
}

// One device: a window on a data folder of its own.
struct Device {
    // `password`: the accounts file is protected by it (the window then starts locked).
    explicit Device(const Json& list, bool withLayout = false, const QByteArray& password = {})
        : m(withLayout) {
        if (password.isEmpty()) {
            m.h.writeAccountsFile(fixture::accountsFile(list));
        } else {
            QDir().mkpath(m.h.dataDir());
            AccountsStore store(QDir(m.h.dataDir()).filePath("accounts.json"),
                                std::make_shared<vault::CipherProtection>(
                                    vault::deriveKey(password, vault::newKdfParams(1, 8192))));
            store.put("accounts", list);
        }
        m.start();
        sync()->setKdfLimits(1, 8192);
    }
    SyncController* sync() const { return m.h.app->sync(); }
    AccountsRepository* repo() const { return m.h.app->accountsRepository(); }
    // The saves, the quiet time after them and the pass that follows.
    void settle() {
        m.finishSaves();
        m.h.scheduler->advance(SyncController::kQuietMs);
        sync()->waitForIdle();
        m.finishSaves();
    }
    void join(const QString& folder, const QString& password, const QString& repeat = {}) {
        sync()->join(folder, password, repeat);
        sync()->waitForIdle();
        settle();
    }
    // What the other device wrote arrives through the folder's watch: the quiet time is let go
    // by until `done` holds (or `tries` quiet times went by).
    bool takesIn(const std::function<bool()>& done, int tries = 200) {
        for (int i = 0; i < tries && !done(); ++i) {
            QTest::qWait(20);
            settle();
        }
        return done();
    }
    QStringList names() const { return fixture::names(storedList(m.h.accountsFile())); }
    Main m;
};

QMap<QString, quint64> identities(const AccountList& list) {
    QMap<QString, quint64> out;
    for (const Account& r : list)
        out.insert(r.text("id"), r.id());
    return out;
}
} // namespace

class TestSyncWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { logging::install(); }
    void cleanup() { QCOMPARE(fixture::qmlWarnings(), QStringList()); }

    // A merged list is taken in as rows inserted, removed, moved and changed: the records that
    // stay keep their identities, the selection stays on its record, and a model tester finds
    // every announcement consistent. A whole new order comes as one reset, which keeps them too.
    void mergedListKeepsRowsAndSelection_data() {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<int>("resets");
        // 1 moves to the end, 3 goes, 9 comes between 2 and 4, 2 is changed.
        QTest::newRow("a few changes")
            << QList<int>{0, 1, 2, 3, 4, 5} << QList<int>{0, 2, 9, 4, 5, 1} << 0;
        QList<int> many;
        for (int i = 0; i < 150; ++i)
            many << i;
        QList<int> reversed(many.crbegin(), many.crend());
        QTest::newRow("every record moved") << many << reversed << 1;
    }
    void mergedListKeepsRowsAndSelection() {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        QFETCH(int, resets);
        Main m(false);
        m.h.writeAccountsFile(fixture::accountsFile(listOf(before)));
        m.start();
        AccountsRepository* repo = m.h.app->accountsRepository();
        MainScreen* s = m.screen();
        QAbstractItemModelTester tester(s->accountsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        s->select_account(repo->accounts()[4]);
        const quint64 selected = repo->accounts()[4].id();
        const QMap<QString, quint64> was = identities(repo->accounts());
        QSignalSpy reset(repo, &AccountsRepository::modelReset);

        Json merged = listOf(after);
        for (Json& j : merged)
            if (j["name"] == "Account 2")
                j["issuer"] = "Changed elsewhere";
        QVERIFY(repo->adoptMerged(accountsOf(merged)));
        m.finishSaves();

        QCOMPARE(reset.size(), resets);
        QCOMPARE(storedList(m.h.accountsFile()), merged);
        QStringList names;
        for (const Json& j : merged)
            names << QString::fromStdString(j["name"].get<std::string>());
        QCOMPARE(rowNames(m), names);
        for (const Account& r : repo->accounts())
            if (was.contains(r.text("id")))
                QCOMPARE(r.id(), was.value(r.text("id")));
        QVERIFY(s->selected_account());
        QCOMPARE(s->selected_account()->id(), selected);
        // Taken in again: nothing to do, nothing written.
        QSignalSpy saved(repo, &AccountsRepository::saved);
        QVERIFY(repo->adoptMerged(accountsOf(merged)));
        m.finishSaves();
        QCOMPARE(saved.size(), 0);
    }

    // Records entering the list get an id only while sync is on: a new one where they have none
    // or where another record has theirs, as their last key; ids of their own are kept. Off, the
    // file is written as it always was.
    void idsOnlyWithSyncOn_data() {
        QTest::addColumn<bool>("on");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void idsOnlyWithSyncOn() {
        QFETCH(bool, on);
        Main m(false);
        m.h.writeAccountsFile(fixture::accountsFile(listOf({0, 1})));
        m.start();
        AccountsRepository* repo = m.h.app->accountsRepository();
        repo->setGivesIds(on);
        const Json plain = fixture::record(QStringLiteral("Plain"));
        QVERIFY(repo->append(Account::fromJson(plain)));
        QVERIFY(repo->insertAt(0, Account::fromJson(withId(1)))); // an id in use
        Json own = withId(7);
        own["name"] = "Own id";
        QVERIFY(repo->appendAll({Account::fromJson(plain), Account::fromJson(own)}));
        m.finishSaves();

        const Json stored = storedList(m.h.accountsFile());
        QCOMPARE(stored.size(), size_t(6));
        if (!on) {
            QCOMPARE(stored[3], plain);
            QCOMPARE(stored[0], withId(1));
            QCOMPARE(stored[4], plain);
            QCOMPARE(stored[5], own);
            return;
        }
        QSet<QString> ids;
        const QRegularExpression uuid(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
        for (const Json& r : stored) {
            QCOMPARE((--r.end()).key(), std::string("id"));
            const QString id = QString::fromStdString(r["id"].get<std::string>());
            QVERIFY2(uuid.match(id).hasMatch(), qPrintable(id));
            ids.insert(id);
        }
        QCOMPARE(ids.size(), 6);
        QCOMPARE(stored[2], withId(1)); // the record already there keeps its id
        QCOMPARE(stored[5], own);
    }

    // Settings → Sync through the layout turns sync on (every record gets its id); a second
    // device types the password once, and a wrong one changes nothing; leaving keeps the
    // accounts and their ids and leaves the folder's files.
    void turnOnJoinAndLeave() {
        QTemporaryDir shared;
        Device a(Json::array({fixture::record("Mail"), fixture::record("Bank")}), true);
        a.m.click(a.m.item("settings_button"));
        QTRY_VERIFY(a.m.item("sync_folder_input"));
        a.m.item("sync_folder_input")->setProperty("text", shared.path());
        a.m.item("sync_password_input")->setProperty("text", "sync words");
        QVERIFY(a.m.item("sync_repeat_input")->isVisible());
        a.m.item("sync_repeat_input")->setProperty("text", "sync words");
        // Pressed as the keyboard presses it: the section may lie below the visible part.
        QVERIFY(QMetaObject::invokeMethod(a.m.item("sync_on_button"), "clicked"));
        a.sync()->waitForIdle();
        a.settle();
        QVERIFY(a.sync()->isOn());
        QCOMPARE(a.m.text("sync_status"), "Sync is on.");
        QCOMPARE(a.m.text("sync_status_line"), "Waiting for another device");
        QVERIFY(QFileInfo::exists(shared.filePath("vorlix-sync/header.json")));
        for (const Json& r : storedList(a.m.h.accountsFile()))
            QCOMPARE((--r.end()).key(), std::string("id"));

        Device b(Json::array());
        const QByteArray before = fixture::accountsFile(Json::array());
        b.join(shared.path(), "wrong words");
        QCOMPARE(b.sync()->statusText(), "Wrong password");
        QVERIFY(!b.sync()->isOn());
        QVERIFY(!QSettings(b.m.h.dir.filePath("config/vorlix.conf"), QSettings::IniFormat)
                     .contains("sync/folder"));
        QVERIFY(!QFileInfo::exists(b.repo()->path() + ".keys"));
        QVERIFY(!b.sync()->is_new_folder(shared.path())); // once is enough
        b.join(shared.path(), "sync words");
        QVERIFY(b.sync()->isOn());
        QCOMPARE(b.names(), QStringList({"Mail", "Bank"}));
        QCOMPARE(b.sync()->statusLine().section(u'·', 0, 0).trimmed(),
                 "In step with 1 other device");

        const Json kept = storedList(b.m.h.accountsFile());
        const QStringList files = QDir(shared.filePath("vorlix-sync")).entryList(QDir::Files);
        b.sync()->leave();
        QVERIFY(!b.sync()->isOn());
        QCOMPARE(b.sync()->statusText(),
                 "Sync is off. Your accounts stay on this device, and the shared folder's files "
                 "are left as they are.");
        QVERIFY(!QFileInfo::exists(b.repo()->path() + ".sync"));
        QCOMPARE(storedList(b.m.h.accountsFile()), kept);
        QCOMPARE(QDir(shared.filePath("vorlix-sync")).entryList(QDir::Files), files);
        QVERIFY(b.repo()->append(Account::fromJson(fixture::record("After"))));
        b.m.finishSaves();
        QVERIFY(!storedList(b.m.h.accountsFile()).back().contains("id"));
    }

    // Another device's change is taken in as its file lands, the selection staying where it
    // was and the rows changing in place; a deleted account is in Recently deleted on both, and
    // restoring it on one brings it back on both, in its place.
    void changesFromAnotherDevice() {
        QTemporaryDir shared;
        Device a(Json::array(
            {fixture::record("Mail"), fixture::record("Bank"), fixture::record("Shop")}));
        a.join(shared.path(), "sync words", "sync words");
        Device b(Json::array());
        b.join(shared.path(), "sync words");
        QCOMPARE(b.names(), QStringList({"Mail", "Bank", "Shop"}));

        MainScreen* s = a.m.screen();
        s->select_account(a.repo()->accounts()[1]);
        const quint64 selected = a.repo()->accounts()[1].id();
        QSignalSpy reset(a.repo(), &AccountsRepository::modelReset);
        Account mail = b.repo()->accounts()[0];
        Account changed = mail;
        changed.json()["issuer"] = "Changed on b";
        QVERIFY(b.repo()->replace(mail, changed));
        b.settle();
        QVERIFY(a.takesIn([&] { return a.repo()->accounts()[0].issuer() == "Changed on b"; }));
        QCOMPARE(reset.size(), 0);
        QCOMPARE(s->selected_account()->id(), selected);
        QVERIFY(
            a.sync()->statusLine().startsWith("In step with 1 other device · last change from "));

        // Deleted on a: recently deleted there, gone on b, brought back from b.
        QVERIFY(a.repo()->remove(a.repo()->accounts()[1]) >= 0);
        a.settle();
        QCOMPARE(a.sync()->recentlyDeleted().size(), 1);
        const QVariantMap bank = a.sync()->recentlyDeleted().constFirst().toMap();
        QCOMPARE(bank.value("title").toString(), "Bank (Example)");
        QVERIFY(b.takesIn([&] { return b.names() == QStringList({"Mail", "Shop"}); }));
        QCOMPARE(b.sync()->recentlyDeleted().size(), 1);
        b.sync()->restore(bank.value("id").toString());
        b.sync()->waitForIdle();
        b.settle();
        QCOMPARE(b.names(), QStringList({"Mail", "Bank", "Shop"}));
        QVERIFY(b.sync()->recentlyDeleted().isEmpty());
        QVERIFY(a.takesIn([&] { return a.names() == QStringList({"Mail", "Bank", "Shop"}); }));
        QVERIFY(a.sync()->recentlyDeleted().isEmpty());
    }

    // A change made while a pass runs is not lost under the pass's merged list: the pass is
    // done again on the list as it is now, which then holds both.
    void changeDuringAPassIsKept() {
        QTemporaryDir shared;
        Device a(Json::array({fixture::record("Mail")}));
        a.join(shared.path(), "sync words", "sync words");
        Device b(Json::array());
        b.join(shared.path(), "sync words");
        QVERIFY(b.repo()->append(Account::fromJson(fixture::record("From b"))));
        b.settle();

        a.sync()->sync_now(); // takes the list as it is now...
        QVERIFY(a.repo()->append(Account::fromJson(fixture::record("From a")))); // ...then this
        a.settle();
        QVERIFY(a.takesIn([&] { return a.names().size() == 3; }));
        // Two records added at the same end at once: their order is the merge's (by their ids).
        QStringList names = a.names();
        names.sort();
        QCOMPARE(names, QStringList({"From a", "From b", "Mail"}));
        QVERIFY(b.takesIn([&] { return b.names().size() == 3; }));
        QCOMPARE(b.names(), a.names());
    }

    // A file of the shared folder that cannot be read is named in the banner and kept; a pass
    // that fails (the folder gone) says why until one succeeds. Both can be put away.
    void unreadableFileAndFailedPass() {
        QTemporaryDir shared;
        Device a(Json::array({fixture::record("Mail")}), true);
        a.join(shared.path(), "sync words", "sync words");
        const QString stray =
            shared.filePath("vorlix-sync/0badf11e-0000-4000-8000-000000000000.log");
        QFile file(stray);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a log\n");
        file.close();
        QVERIFY(a.takesIn([&] { return !a.sync()->unreadable().isEmpty(); }));
        QCOMPARE(a.sync()->unreadable(),
                 QStringList({"0badf11e-0000-4000-8000-000000000000.log could not be read "
                              "(damaged) and was skipped."}));
        QTRY_VERIFY(a.m.item("sync_banner_message"));
        QCOMPARE(a.m.text("sync_banner_message"), a.sync()->unreadable().constFirst());
        a.sync()->dismiss_unreadable();
        QVERIFY(a.sync()->unreadable().isEmpty());
        QVERIFY(QFileInfo::exists(stray));

        QVERIFY(QDir(shared.filePath("vorlix-sync")).removeRecursively());
        a.sync()->sync_now();
        a.settle();
        QVERIFY(!a.sync()->failure().isEmpty());
        QTRY_VERIFY(a.m.item("sync_banner_message"));
        QVERIFY(a.m.text("sync_banner_message").startsWith("Sync failed: "));
        QCOMPARE(a.names(), QStringList({"Mail"}));
        a.sync()->dismiss_failure();
        QVERIFY(a.sync()->failure().isEmpty());
    }

    // With a protected accounts file, sync runs only while unlocked: a change from the other
    // device waits for the unlock.
    void protectedFileSyncsWhileUnlocked() {
        QTemporaryDir shared;
        Device a(Json::array({fixture::record("Mail")}), false, "open sesame");
        LockController* lock = a.m.h.app->lockController();
        QVERIFY(lock->isLocked());
        lock->unlock("open sesame");
        QTRY_VERIFY(!lock->isBusy());
        QVERIFY(!lock->isLocked());
        a.join(shared.path(), "sync words", "sync words");
        QVERIFY(a.sync()->isOn());
        Device b(Json::array());
        b.join(shared.path(), "sync words");
        QCOMPARE(b.names(), QStringList({"Mail"}));

        lock->lock();
        QVERIFY(lock->isLocked());
        QCOMPARE(a.sync()->statusLine(), "Unlock the accounts to sync.");
        QVERIFY(b.repo()->append(Account::fromJson(fixture::record("Bank"))));
        b.settle();
        QVERIFY(!a.takesIn([&] { return !a.repo()->accounts().isEmpty(); }, 10));
        lock->unlock("open sesame");
        QTRY_VERIFY(!lock->isBusy());
        QVERIFY(a.takesIn([&] { return a.repo()->accounts().size() == 2; }));
        QCOMPARE(a.repo()->accounts()[1].name(), "Bank");
    }
};

QTEST_MAIN(TestSyncWindow)
#include "tst_sync_window.moc"
