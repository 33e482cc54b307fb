// The account search: case and accents folded away, name and issuer searched, and the list, the
// file and the selection left as they were while the rows narrow and widen again.
#include "main_screen_fixture.h"
#include "search_text.h"

#include <QAbstractItemModelTester>
#include <QFutureWatcher>
#include <QThreadPool>

using fixture::accountsFile;
using fixture::Main;
using fixture::record;
using fixture::rowNames;
using fixture::storedList;

namespace {
QByteArray fileBytes(const Main& m) {
    QFile f(m.h.accountsFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Names and issuers with case and accents to fold.
nlohmann::ordered_json people() {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    list.push_back(record(QStringLiteral("Alice"), 6, 30, QStringLiteral("Google")));
    list.push_back(record(QStringLiteral("bob@example.com"), 6, 30, QStringLiteral("GitHub")));
    list.push_back(record(QStringLiteral("Café"), 6, 30, QStringLiteral("Bänk")));
    list.push_back(record(QStringLiteral("ZOË"), 6, 30, QString()));
    list.push_back(record(QStringLiteral("cafe crème"), 6, 30, QStringLiteral("Mail")));
    return list;
}
} // namespace

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { logging::install(); }
    void cleanup() { QCOMPARE(fixture::qmlWarnings(), QStringList()); }

    void folding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("ascii") << "GitHub Inc."
                               << "github inc.";
        QTest::newRow("acute and grave") << "Éléve À"
                                         << "eleve a";
        QTest::newRow("umlaut, tilde") << "Ärzte Ñandú"
                                       << "arzte nandu";
        QTest::newRow("dotted capital I") << "İstanbul"
                                          << "istanbul";
        QTest::newRow("precomposed and combining")
            << QString::fromUtf8("Caf\u00e9 Cafe\u0301") << "cafe cafe";
    }
    void folding() {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(search_text::fold(text), folded);
    }

    void filter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("rows");
        const QStringList all{"Alice", "bob@example.com", "Café", "ZOË", "cafe crème"};
        QTest::newRow("empty") << "" << all;
        QTest::newRow("blank") << "   " << all;
        QTest::newRow("case") << "aLiCe" << QStringList{"Alice"};
        QTest::newRow("accent in the name") << "cafe" << QStringList{"Café", "cafe crème"};
        QTest::newRow("accent in the query") << "CAFÉ" << QStringList{"Café", "cafe crème"};
        QTest::newRow("issuer") << "github" << QStringList{"bob@example.com"};
        QTest::newRow("issuer with accent") << "bank" << QStringList{"Café"};
        QTest::newRow("middle of a word") << "xamp" << QStringList{"bob@example.com"};
        QTest::newRow("words in name and issuer") << "goo  ali" << QStringList{"Alice"};
        QTest::newRow("every word must match") << "cafe mail" << QStringList{"cafe crème"};
        QTest::newRow("diaeresis") << "zoe" << QStringList{"ZOË"};
        QTest::newRow("no match") << "nothing" << QStringList();
    }
    void filter() {
        QFETCH(QString, query);
        QFETCH(QStringList, rows);
        Main m(false);
        m.h.writeAccountsFile(accountsFile(people()));
        m.start();
        QAbstractItemModelTester tester(m.screen()->accountsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Typed one character at a time, as the field reports it, and then taken back.
        for (qsizetype n = 1; n <= query.size(); ++n)
            m.screen()->setSearchText(query.left(n));
        QCOMPARE(rowNames(m), rows);
        QCOMPARE(m.screen()->accountsModel()->total(), 5);
        for (qsizetype n = query.size() - 1; n >= 0; --n)
            m.screen()->setSearchText(query.left(n));
        QCOMPARE(m.screen()->accountsModel()->count(), 5);
    }

    void theListFileAndSelectionStay() {
        Main m;
        m.h.writeAccountsFile(accountsFile(fixture::numbered(12)));
        m.start();
        MainScreen* s = m.screen();
        s->select_row(3);
        const QByteArray before = fileBytes(m);
        const AccountList list = s->accounts();

        s->setSearchText(QStringLiteral("account 1"));
        m.settle();
        QCOMPARE(rowNames(m), QStringList({"Account 1", "Account 10", "Account 11"}));
        // Stripes follow the rows on screen.
        QCOMPARE(m.row(0)->property("color").value<QColor>(), AccountListModel::WHITE);
        QCOMPARE(m.row(1)->property("color").value<QColor>(), AccountListModel::LIGHT_GREY);
        // The selected account is hidden, not dropped.
        QCOMPARE(s->selected_account->name(), QStringLiteral("Account 3"));
        QCOMPARE(m.text(QStringLiteral("account_name")), QStringLiteral("Account 3"));
        QCOMPARE(s->accountsModel()->selectedRow(), -1);
        QCOMPARE(s->accounts(), list);
        QCOMPARE(fileBytes(m), before);
        QVERIFY(!m.item(QStringLiteral("no_matches_label"))->isVisible());

        s->setSearchText(QStringLiteral("zzz"));
        m.settle();
        QCOMPARE(s->accountsModel()->count(), 0);
        QVERIFY(m.item(QStringLiteral("no_matches_label"))->isVisible());
        QCOMPARE(m.text(QStringLiteral("no_matches_label")),
                 QStringLiteral("No matching accounts"));
        QVERIFY(!m.item(QStringLiteral("empty_state"))->isVisible());

        s->setSearchText(QString());
        m.settle();
        QCOMPARE(s->accountsModel()->count(), 12);
        QCOMPARE(s->accountsModel()->selectedRow(), 3);
        QVERIFY(m.row(3)->property("selected").toBool());
        QVERIFY(!m.item(QStringLiteral("no_matches_label"))->isVisible());
        QCOMPARE(fileBytes(m), before);
    }

    // A search over a list scrolled far down shows its first matches; the rows the view already
    // had show the new records.
    void aSearchStartsAtTheTop() {
        Main m;
        m.h.writeAccountsFile(accountsFile(fixture::numbered(2000)));
        m.start();
        QQuickItem* list = m.item(QStringLiteral("accounts_list_box"));
        list->setProperty("contentY", 64.0 * 1500);
        m.settle();
        for (const QChar c : QStringLiteral("t 19"))
            QTest::sendKeyEvent(QTest::Click, m.window(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        m.settle();
        int matching = 0;
        for (int i = 0; i < 2000; ++i)
            matching += QString::number(i).contains(QLatin1String("19")) ? 1 : 0;
        QCOMPARE(m.screen()->accountsModel()->count(), matching);
        QCOMPARE(list->property("contentY").toReal(), list->property("originY").toReal());
        QCOMPARE(m.row(0)->property("name").toString(), QStringLiteral("Account 19"));
        QCOMPARE(m.row(1)->property("name").toString(), QStringLiteral("Account 119"));
        QCOMPARE(m.row(1)->property("color").value<QColor>(), AccountListModel::LIGHT_GREY);
    }

    // The keyboard's commands act on the selection only while its row shows.
    void commandsOnAHiddenSelection() {
        FixedClock clock(1000);
        Main m(false);
        m.h.writeAccountsFile(accountsFile(people()));
        m.start();
        MainScreen* s = m.screen();
        s->select_row(0); // Alice
        s->setSearchText(QStringLiteral("cafe"));
        QSignalSpy edits(s, &MainScreen::editRequested);
        s->copy_selected();
        s->delete_selected();
        s->edit_selected();
        QCOMPARE(m.h.clipboard_->value, QString());
        QCOMPARE(s->accounts().size(), 5);
        QCOMPARE(edits.size(), 0);

        // Down and Up start from the visible rows and stop at their ends.
        s->select_adjacent(1);
        QCOMPARE(s->selected_account->name(), QStringLiteral("Café"));
        s->select_adjacent(1);
        s->select_adjacent(1);
        QCOMPARE(s->selected_account->name(), QStringLiteral("cafe crème"));
        s->select_adjacent(-1);
        QCOMPARE(s->selected_account->name(), QStringLiteral("Café"));
        s->select_row(1); // hidden again by the next search
        s->setSearchText(QStringLiteral("a"));
        s->setSearchText(QStringLiteral("al"));
        s->select_adjacent(-1);
        QCOMPARE(s->selected_account->name(), QStringLiteral("Alice"));

        // Enter in the search field: the first visible account when the selection is hidden.
        s->select_row(0);
        s->setSearchText(QStringLiteral("bob"));
        s->copy_selected_or_first();
        QCOMPARE(s->selected_account->name(), QStringLiteral("bob@example.com"));
        QCOMPARE(m.h.clipboard_->value, fixture::codeAt(1000));
        s->setSearchText(QStringLiteral("nobody"));
        m.h.clipboard_->value.clear();
        s->copy_selected_or_first();
        QCOMPARE(m.h.clipboard_->value, QString());
    }

    // Deletes, adds and outside changes while a search is on keep the view in step.
    void changesWhileSearching() {
        Main m;
        m.h.writeAccountsFile(accountsFile(fixture::numbered(12)));
        m.start();
        MainScreen* s = m.screen();
        QAbstractItemModelTester tester(s->accountsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        s->setSearchText(QStringLiteral("account 1"));
        s->delete_row(1); // Account 10
        QCOMPARE(rowNames(m), QStringList({"Account 1", "Account 11"}));
        s->delete_account(s->accounts().at(5)); // hidden: the rows stay
        QCOMPARE(rowNames(m), QStringList({"Account 1", "Account 11"}));
        s->undo()->undo(); // Account 5 back, still hidden
        QCOMPARE(rowNames(m), QStringList({"Account 1", "Account 11"}));
        QCOMPARE(s->accounts().at(5).name(), QStringLiteral("Account 5"));
        QCOMPARE(s->selected_account->name(), QStringLiteral("Account 5"));
        QCOMPARE(s->accountsModel()->selectedRow(), -1);

        s->replace_account(s->accounts().at(0),
                           Account::fromJson(record(QStringLiteral("Account 1b"))));
        QCOMPARE(rowNames(m), QStringList({"Account 1b", "Account 1", "Account 11"}));
        QCOMPARE(s->accountsModel()->selectedRow(), 0);

        // Adding clears the search: the new account is to be seen.
        s->add_account_callback(Account::fromJson(record(QStringLiteral("New"))));
        QCOMPARE(s->searchText(), QString());
        QCOMPARE(s->accountsModel()->count(), 12);
        QCOMPARE(s->accountsModel()->selectedRow(), 11);
        QCOMPARE(fixture::storedList(m.h.accountsFile()).size(), size_t(12));
    }

    // An edit changes its row in place unless the search now hides or shows it; records added at
    // the end (an import) add only the rows the search shows.
    void editsAndImportsWhileSearching() {
        Main m;
        m.h.writeAccountsFile(accountsFile(fixture::numbered(12)));
        m.start();
        MainScreen* s = m.screen();
        AccountListModel* rows = s->accountsModel();
        QAbstractItemModelTester tester(rows,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        s->setSearchText(QStringLiteral("account 1"));
        const auto named = [](const char* name) { return Account::fromJson(record(name)); };

        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        s->replace_account(s->accounts().at(11), named("Account 11x"));
        QCOMPARE(rowNames(m), QStringList({"Account 1", "Account 10", "Account 11x"}));
        QCOMPARE(rows->selectedRow(), 2);
        QCOMPARE(resets.count(), 0);
        s->replace_account(s->accounts().at(10), named("Other"));
        QCOMPARE(rowNames(m), QStringList({"Account 1", "Account 11x"}));
        QCOMPARE(rows->selectedRow(), -1); // the selection is hidden now

        m.h.app->accountsRepository()->appendAll(
            {named("Zed"), named("Account 1z"), named("Yan"), named("Account 1y")});
        QCOMPARE(rowNames(m),
                 QStringList({"Account 1", "Account 11x", "Account 1z", "Account 1y"}));
        QCOMPARE(rows->total(), 16);
        s->setSearchText(QString());
        QCOMPARE(rowNames(m).mid(10),
                 QStringList({"Other", "Account 11x", "Zed", "Account 1z", "Yan", "Account 1y"}));
        QCOMPARE(fixture::names(storedList(m.h.accountsFile())), rowNames(m));
    }

    // A long list's keys come from another thread: they are taken for the list they were made
    // from, and dropped when the list changed meanwhile (a record added before they came in).
    void keysMadeElsewhereFollowTheList() {
        AccountList list;
        for (int i = 0; i < 1500; ++i)
            list.append(makeAccount({{"name", QStringLiteral("Cuenta %1").arg(i).toStdString()},
                                     {"issuer", "Société"}}));
        AccountListModel model;
        QAbstractItemModelTester tester(&model);
        const auto show = [&model](const AccountList& records) {
            model.reset(records, std::vector<bool>(size_t(records.size()), false));
        };
        // Until the background work is done and its answer delivered.
        const auto settle = [] {
            QCoreApplication::processEvents(); // the worker starts from the event loop
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        };
        show(list);
        AccountList grown = list;
        grown.append(makeAccount({{"name", "Zoë"}, {"issuer", "Ñandú"}}));
        show(grown);
        settle();
        model.setFilter(QStringLiteral("nandu zoe"));
        QCOMPARE(model.count(), 1);
        QCOMPARE(model.record(0).name(), QStringLiteral("Zoë"));
        model.setFilter(QStringLiteral("societe 1499"));
        QCOMPARE(model.count(), 1);

        // Taken for an unchanged list, they answer like keys made on the spot.
        model.setFilter(QString());
        show(list);
        settle();
        model.setFilter(QStringLiteral("SOCIETE cuenta 1498"));
        QCOMPARE(model.count(), 1);
        QCOMPARE(model.record(0).name(), QStringLiteral("Cuenta 1498"));

        // Many records added at the end with no search on (an import): the keys are made again
        // for the whole list, on the spot by a search that comes first, else by the worker.
        AccountList imported = list;
        for (int i = 0; i < 1200; ++i)
            imported.append(makeAccount(
                {{"name", QStringLiteral("Importada %1").arg(i).toStdString()}, {"issuer", "Ça"}}));
        for (const bool searchFirst : {true, false}) {
            model.setFilter(QString());
            show(list);
            settle();
            show(imported);
            QCOMPARE(model.count(), 2700);
            if (!searchFirst)
                settle();
            model.setFilter(QStringLiteral("ca importada 1199"));
            QCOMPARE(model.count(), 1);
            QCOMPARE(model.record(0).name(), QStringLiteral("Importada 1199"));
            model.setFilter(QStringLiteral("societe 1498"));
            QCOMPARE(model.count(), 1);
            settle();
            model.setFilter(QStringLiteral("importada 1198"));
            QCOMPARE(model.count(), 1);
        }
    }

    // Held (as the start holds it until its first frame is up), the worker does not start; let
    // go, it starts, and the search answers from what it made.
    void heldKeysWaitForTheRelease() {
        AccountList list;
        for (int i = 0; i < 1500; ++i)
            list.append(makeAccount({{"name", QStringLiteral("Cuenta %1").arg(i).toStdString()}}));
        AccountListModel model;
        const auto workers = [&model] { return model.findChildren<QFutureWatcherBase*>().size(); };
        model.holdBackgroundKeys(true);
        model.reset(list, std::vector<bool>(size_t(list.size()), false));
        QCoreApplication::processEvents();
        QCOMPARE(workers(), 0);
        model.holdBackgroundKeys(false);
        QCOMPARE(workers(), 1);
        QThreadPool::globalInstance()->waitForDone();
        QTRY_COMPARE(workers(), 0);
        model.setFilter(QStringLiteral("cuenta 1499"));
        QCOMPARE(model.count(), 1);
    }

    // Rows mark every record equal to the selection, copies made apart included, whether the
    // marks are carried over from the rows before (the same selection), found by the hashes
    // made on the worker (a new one), or made before those came in.
    void selectionMarksFollowTheList() {
        const auto account = [](int i) {
            return makeAccount({{"name", QStringLiteral("Cuenta %1").arg(i).toStdString()},
                                {"issuer", "Société"},
                                {"digits", 6}});
        };
        AccountList list;
        for (int i = 0; i < 1500; ++i)
            list.append(account(i));
        list.insert(900, account(5)); // the same value as row 5, another object
        AccountListModel model;
        QAbstractItemModelTester tester(&model);
        const auto marked = [&model] {
            QList<int> rows;
            for (int i = 0; i < model.count(); ++i)
                if (model.row(i).selected)
                    rows.append(i);
            return rows;
        };
        const auto settle = [] {
            QCoreApplication::processEvents(); // the worker starts from the event loop
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        };
        model.reset(list, std::optional<Account>(list.at(5)));
        QCOMPARE(marked(), QList<int>({5, 900}));
        // A new selection before the worker's hashes came in, then after.
        model.reset(list, std::optional<Account>(account(7)));
        QCOMPARE(marked(), QList<int>({7}));
        settle();
        model.reset(list, std::optional<Account>(account(5)));
        QCOMPARE(marked(), QList<int>({5, 900}));
        // Key order and the kind of number do not make another value.
        Account reordered =
            makeAccount({{"digits", 6.0}, {"issuer", "Société"}, {"name", "Cuenta 5"}});
        model.reset(list, std::optional<Account>(reordered));
        QCOMPARE(marked(), QList<int>({5, 900}));

        // An equal record put in, one taken out, one replaced: same selection, marks carried.
        list.insert(100, account(5));
        model.reset(list, std::optional<Account>(reordered));
        QCOMPARE(marked(), QList<int>({5, 100, 901}));
        list.removeAt(5);
        model.reset(list, std::optional<Account>(reordered));
        QCOMPARE(marked(), QList<int>({99, 900}));
        list[900] = account(8);
        model.reset(list, std::optional<Account>(reordered));
        QCOMPARE(marked(), QList<int>({99}));
        // A new selection after those changes: the hashes kept in step find its copy too.
        list.append(account(8));
        QCOMPARE(list.at(7).name(), QStringLiteral("Cuenta 8"));
        model.reset(list, std::optional<Account>(list.at(7)));
        QCOMPARE(marked(), QList<int>({7, 900, 1501}));
        model.reset(list, std::nullopt);
        QCOMPARE(marked(), QList<int>());
    }
};

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
