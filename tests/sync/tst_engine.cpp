// One pass at a time on three devices: edits, deletes, reorders and counters from every side
// end in one list, whatever order, however often and however late a sync tool delivers the
// files; a file that cannot be read is named and kept; a copied home folder takes a new id.
#include "core/account.h"
#include "support/folder_files.h"
#include "support/temp_env.h"
#include "sync/engine.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace syncing;

namespace {
constexpr quint64 kOps = 1;
constexpr size_t kMem = 8192;
const QByteArray kPassword("sync words");
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1798970000000); // 2027-01-03

Account record(const std::string& name, const std::string& issuer) {
    return makeAccount({{"name", name}, {"secret", "JBSWY3DPEHPK3PXP"}, {"issuer", issuer}});
}

QStringList namesOf(const AccountList& list) {
    QStringList names;
    for (const Account& a : list)
        names << a.name();
    return names;
}

const Account* named(const AccountList& list, const QString& name) {
    for (const Account& a : list)
        if (a.name() == name)
            return &a;
    return nullptr;
}

// One device: its data folder (the sync state beside its accounts file), the folder its sync
// tool fills, and the list its accounts file holds.
struct Device {
    QString accounts;
    QString folder;
    AccountList list;

    LocalState state() const { return loadState(accounts, nullptr).value_or(newLocalState()); }
    // One pass as the command line makes it: the list kept, then the state, then the copies go.
    Pass pass(const vault::Key& key, const QDateTime& now) {
        Pass pass = run(folder, key, state(), list, lockPath(accounts), now);
        list = pass.list;
        storeState(accounts, pass.state, nullptr);
        removeConflictCopies(folder, pass.conflictCopies);
        return pass;
    }
    QString logPath() const {
        return QDir(syncFolder(folder)).filePath(state().own.device + ".log");
    }
};
} // namespace

class TestEngine : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QDateTime m_now;
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // A device in a data folder of its own, syncing through `folder`.
    Device device(const QString& name, const QString& folder) {
        QDir().mkpath(path(name));
        QDir().mkpath(folder);
        return Device{path(name + "/accounts.json"), folder, {}};
    }
    // A later moment for each step, so the order of the steps is the order of their stamps.
    QDateTime tick() { return m_now = m_now.addSecs(1); }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_now = kStart;
    }

    // Edits, deletes, reorders and counters made on three devices, some at the same time
    // before any has seen the others', all end in the list the merge rules give.
    void threeDevicesEndInOneList() {
        const QString shared = path("shared");
        Device a = device("a", shared), b = device("b", shared), c = device("c", shared);
        const vault::Key key = join(shared, kPassword, kOps, kMem);
        Account counter = record("counter", "Bank");
        counter.setOptionalKey("type", "hotp");
        counter.setOptionalKey("counter", 1);
        a.list = {record("mail", "Mail"), record("chat", "Chat"), record("code", "Forge"), counter};
        a.pass(key, tick());
        for (Device* d : {&b, &c})
            d->pass(key, tick());
        QCOMPARE(b.list, a.list);
        QCOMPARE(c.list, a.list);
        for (const Account& r : a.list)
            QVERIFY(!idOf(r).isEmpty());

        // At once, none seeing the others: a renames mail and deletes chat; b changes mail's
        // issuer, uses the counter twice and edits chat after a deleted it; c moves code to the
        // top and uses the counter once.
        AccountList edit = a.list;
        edit[0].json()["name"] = "mail (work)";
        edit.removeAt(1);
        a.list = edit;
        a.pass(key, tick());
        edit = b.list;
        edit[0].json()["issuer"] = "Mail Co";
        edit[1].json()["issuer"] = "Chat Co";
        edit[3].setOptionalKey("counter", 3);
        b.list = edit;
        const QDateTime bTime = tick();
        edit = c.list;
        edit.move(2, 0);
        edit[3].setOptionalKey("counter", 2);
        c.list = edit;
        c.pass(key, tick());
        // b's pass comes last, but its stamps are those of its edits.
        b.pass(key, bTime);
        for (int round = 0; round < 2; ++round)
            for (Device* d : {&a, &b, &c})
                d->pass(key, tick());

        QCOMPARE(b.list, a.list);
        QCOMPARE(c.list, a.list);
        // chat was edited after its delete: it is back, with the edit.
        QCOMPARE(namesOf(a.list), (QStringList{"code", "mail (work)", "chat", "counter"}));
        QCOMPARE(named(a.list, "mail (work)")->issuer(), QStringLiteral("Mail Co"));
        QCOMPARE(named(a.list, "chat")->issuer(), QStringLiteral("Chat Co"));
        QCOMPARE(named(a.list, "counter")->counter(), 3);

        // A delete after everything is seen stays a delete, everywhere.
        a.list.removeAt(1);
        a.pass(key, tick());
        for (Device* d : {&b, &c})
            d->pass(key, tick());
        QCOMPARE(namesOf(c.list), (QStringList{"code", "chat", "counter"}));
        QCOMPARE(b.list, a.list);
        const QList<Deleted> deleted = b.state().merged.recentlyDeleted(tick().toMSecsSinceEpoch());
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.first().name, QStringLiteral("mail (work)"));
    }

    // A device's first pass only adds: the same account imported on both devices is one
    // account, and a device that left and joins again with old values and fewer accounts
    // neither undoes the others' later edits nor deletes what it lacks.
    void aFirstPassOnlyAdds() {
        const QString shared = path("shared");
        Device a = device("a", shared), b = device("b", shared);
        const vault::Key key = join(shared, kPassword, kOps, kMem);
        a.list = {record("both", "I"), record("on a", "I")};
        a.pass(key, tick());
        b.list = {record("both", "I"), record("on b", "I")};
        b.pass(key, tick());
        QCOMPARE(namesOf(b.list), (QStringList{"both", "on a", "on b"}));
        a.pass(key, tick());
        QCOMPARE(a.list, b.list);

        // b leaves; a renames an account and deletes another meanwhile; b joins again with what
        // it had, less one.
        const AccountList old = b.list;
        QVERIFY(forgetState(b.accounts));
        a.list[1].json()["issuer"] = "Renamed";
        a.list.removeAt(2);
        a.pass(key, tick());
        b.list = {old.at(1), old.at(2)};
        b.pass(key, tick());
        QCOMPARE(b.list, a.list);
        QCOMPARE(named(b.list, "on a")->issuer(), QStringLiteral("Renamed"));
        QCOMPARE(namesOf(b.list), (QStringList{"both", "on a"}));
        QCOMPARE(b.state().merged.recentlyDeleted(tick().toMSecsSinceEpoch()).size(), 1);
    }

    // Each device's sync tool delivers the others' files late, twice and in the wrong order
    // (an older version of a file after a newer one): the lists still end equal.
    void lateRepeatedAndOutOfOrderDelivery() {
        Device a = device("a", path("fa")), b = device("b", path("fb"));
        const vault::Key key = join(a.folder, kPassword, kOps, kMem);
        QDir().mkpath(syncFolder(b.folder));
        QVERIFY(QFile::copy(QDir(syncFolder(a.folder)).filePath("header.json"),
                            QDir(syncFolder(b.folder)).filePath("header.json")));

        // a's log as it was after each of its passes.
        QList<QByteArray> versions;
        for (int i = 0; i < 4; ++i) {
            a.list.append(record("a" + std::to_string(i), "A"));
            if (i == 2)
                a.list.removeAt(0);
            a.pass(key, tick());
            versions << bytesOf(a.logPath());
        }
        b.list = {record("b0", "B")};
        b.pass(key, tick());
        const QString aLog = QDir(syncFolder(b.folder)).filePath(QFileInfo(a.logPath()).fileName());
        for (const int version : {3, 0, 1, 1, 3, 2}) {
            QVERIFY(writeBytes(aLog, versions.at(version)));
            b.pass(key, tick());
        }
        // b's files reach a only now.
        const QDir bDir(syncFolder(b.folder));
        for (const QString& name : bDir.entryList({b.state().own.device + ".*"}, QDir::Files))
            QVERIFY(QFile::copy(bDir.filePath(name), QDir(syncFolder(a.folder)).filePath(name)));
        a.pass(key, tick());
        QStringList names = namesOf(a.list);
        names.sort();
        QCOMPARE(names, (QStringList{"a1", "a2", "a3", "b0"}));
        QCOMPARE(b.list, a.list);
    }

    // A conflict copy a sync tool left is merged and removed; a file that cannot be read is
    // named, skipped and kept, and changes no account.
    void conflictCopiesAndUnreadableFiles() {
        const QString shared = path("shared");
        Device a = device("a", shared), b = device("b", shared);
        const vault::Key key = join(shared, kPassword, kOps, kMem);
        a.list = {record("one", "I")};
        a.pass(key, tick());
        const QByteArray early = bytesOf(a.logPath());
        a.list.append(record("two", "I"));
        a.pass(key, tick());
        // The copy holds what a wrote in a version the tool did not keep as the file itself.
        const QString dir = syncFolder(shared);
        const QString conflict = QFileInfo(a.logPath()).completeBaseName() +
                                 ".sync-conflict-20270103-101010-ABCDEFG.log";
        QVERIFY(writeBytes(QDir(dir).filePath(conflict), early));
        const QString garbage = QDir(dir).filePath(newId() + ".log");
        QVERIFY(
            writeBytes(garbage, "{\"format\":\"vorlix-sync-log\",\"version\":1}\nnot an entry\n"));

        const Pass pass = b.pass(key, tick());
        QCOMPARE(namesOf(b.list), (QStringList{"one", "two"}));
        QVERIFY(!QFileInfo::exists(QDir(dir).filePath(conflict)));
        QVERIFY(QFileInfo::exists(garbage));
        QCOMPARE(pass.state.unreadable.size(), 1);
        QCOMPARE(pass.state.unreadable.first().file, QFileInfo(garbage).fileName());
        QCOMPARE(pass.state.unreadable.first().reason, QStringLiteral("damaged"));
        b.pass(key, tick());
        QCOMPARE(b.state().unreadable.size(), 1); // told again, until it is readable
        QCOMPARE(namesOf(b.list), (QStringList{"one", "two"}));
    }

    // A home folder copied to another machine carries the device id along: the copy finds its
    // log written by someone else, takes a new id, and both devices stay in step.
    void copiedHomeFolderTakesANewId() {
        const QString shared = path("shared");
        Device a = device("a", shared);
        const vault::Key key = join(shared, kPassword, kOps, kMem);
        a.list = {record("one", "I")};
        a.pass(key, tick());
        Device copy = device("copy", shared);
        QVERIFY(QFile::copy(statePath(a.accounts), statePath(copy.accounts)));
        copy.list = a.list;
        a.list.append(record("from a", "I"));
        a.pass(key, tick());

        const QString original = a.state().own.device;
        copy.list.append(record("from the copy", "I"));
        copy.pass(key, tick());
        QVERIFY(copy.state().own.device != original);
        a.pass(key, tick());
        QCOMPARE(a.state().own.device, original);
        copy.pass(key, tick());
        QStringList names = namesOf(a.list);
        names.sort();
        QCOMPARE(names, (QStringList{"from a", "from the copy", "one"}));
        QCOMPARE(copy.list, a.list);
        QCOMPARE(statusLine(a.state()).left(27), QStringLiteral("In step with 1 other device"));
    }

    // Two devices turned sync on at once: the one whose header lost must join again, and then
    // writes its own files again under the winner.
    void theLosingHeaderJoinsAgain() {
        Device a = device("a", path("fa")), b = device("b", path("fb"));
        const vault::Key ka = join(a.folder, kPassword, kOps, kMem);
        const vault::Key kb = join(b.folder, kPassword, kOps, kMem);
        a.list = {record("from a", "I")};
        b.list = {record("from b", "I")};
        a.pass(ka, tick());
        b.pass(kb, tick());
        // The sync tool brings the two folders together, keeping one header as a conflict copy.
        const bool aWins = ka.params().salt < kb.params().salt;
        Device& loser = aWins ? b : a;
        Device& winner = aWins ? a : b;
        const QDir into(syncFolder(winner.folder));
        const QDir from(syncFolder(loser.folder));
        for (const QString& name : from.entryList(QDir::Files))
            QVERIFY(QFile::copy(from.filePath(name),
                                into.filePath(name == "header.json"
                                                  ? "header (conflicted copy 2027-01-03).json"
                                                  : name)));
        loser.folder = winner.folder;

        QVERIFY_THROWS_EXCEPTION(NeedsPasswordAgain, loser.pass(aWins ? kb : ka, tick()));
        winner.pass(aWins ? ka : kb, tick()); // the loser's files: another password, for now
        QCOMPARE(winner.state().unreadable.size(), 2); // its log and its snapshot
        const vault::Key again = join(winner.folder, kPassword, kOps, kMem);
        QCOMPARE(again.params(), (aWins ? ka : kb).params());
        loser.pass(again, tick());
        winner.pass(again, tick());
        QStringList names = namesOf(winner.list);
        names.sort();
        QCOMPARE(names, (QStringList{"from a", "from b"}));
        QCOMPARE(loser.list, winner.list);
        QVERIFY(winner.state().unreadable.isEmpty());
        QVERIFY(!into.exists("header (conflicted copy 2027-01-03).json"));
    }

    // The sync state is owner-only; sealed under the accounts key while the accounts file is
    // protected, it holds nothing readable and opens only with that key.
    void stateIsKeptLikeTheAccounts() {
        const QString shared = path("shared");
        Device a = device("a", shared);
        const vault::Key key = join(shared, kPassword, kOps, kMem);
        a.list = {record("hidden name", "hidden issuer")};
        Pass pass = run(shared, key, newLocalState(), a.list, lockPath(a.accounts), tick());
        const vault::Key accountsKey = vault::deriveKey("pw", vault::newKdfParams(kOps, kMem));
        storeState(a.accounts, pass.state, &accountsKey);
        const QByteArray sealed = bytesOf(statePath(a.accounts));
        QCOMPARE(fileMode(statePath(a.accounts)), 0600);
        for (const char* clear : {"hidden name", "hidden issuer", "JBSWY3DPEHPK3PXP"})
            QVERIFY(!sealed.contains(clear));
        QVERIFY_THROWS_EXCEPTION(VorlixError, loadState(a.accounts, nullptr));
        const std::optional<LocalState> back = loadState(a.accounts, &accountsKey);
        QVERIFY(back.has_value());
        QCOMPARE(back->merged, pass.state.merged);
        QCOMPARE(back->own.device, pass.state.own.device);
        QCOMPARE(back->own.name, QSysInfo::machineHostName());
        QCOMPARE(back->clock, pass.state.clock);
        QCOMPARE(back->signatures, pass.state.signatures);

        QVERIFY(forgetState(a.accounts));
        QVERIFY(!loadState(a.accounts, nullptr).has_value());
    }

    void statusLines_data() {
        QTest::addColumn<int>("peers");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("line");
        const QDateTime at = QDateTime(QDate(2027, 1, 3), QTime(9, 30));
        const QString time = QLocale::system().toString(at, QLocale::ShortFormat);
        QTest::newRow("alone") << 0 << false << "Waiting for another device";
        QTest::newRow("one, nothing changed") << 1 << false << "In step with 1 other device";
        QTest::newRow("one") << 1 << true
                             << "In step with 1 other device · last change from desk-1 at " + time;
        QTest::newRow("three") << 3 << true
                               << "In step with 3 other devices · last change from desk-3 at " +
                                      time;
    }
    void statusLines() {
        QFETCH(int, peers);
        QFETCH(bool, changed);
        QFETCH(QString, line);
        LocalState state = newLocalState();
        const qint64 at = QDateTime(QDate(2027, 1, 3), QTime(9, 30)).toMSecsSinceEpoch();
        for (int i = 1; i <= peers; ++i)
            state.peers.append({newId(), QStringLiteral("desk-%1").arg(i),
                                changed ? Stamp{at - (peers - i) * 60000, 0, "x"} : Stamp()});
        QCOMPARE(statusLine(state), line);
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
