// Syncing in the window: a merged list taken in row by row with the selection kept, and the ids
// records get when they enter the list while sync is on (and only then).
#include "main_screen_fixture.h"
#include "otp_app.h"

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
    j["id"] = QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QChar(u'0')).toStdString();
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
        QTest::newRow("a few changes") << QList<int>{0, 1, 2, 3, 4, 5} << QList<int>{0, 2, 9, 4, 5, 1}
                                       << 0;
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
};

QTEST_MAIN(TestSyncWindow)
#include "tst_sync_window.moc"
