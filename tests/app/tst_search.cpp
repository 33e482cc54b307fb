// The account search: case and accents folded away, name and issuer searched, and the list, the
// file and the selection left as they were while the rows narrow and widen again.
#include "main_screen_fixture.h"
#include "search/search_text.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>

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
        QCOMPARE(s->selected_account()->name(), QStringLiteral("Account 3"));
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
        QCOMPARE(s->selected_account()->name(), QStringLiteral("Café"));
        s->select_adjacent(1);
        s->select_adjacent(1);
        QCOMPARE(s->selected_account()->name(), QStringLiteral("cafe crème"));
        s->select_adjacent(-1);
        QCOMPARE(s->selected_account()->name(), QStringLiteral("Café"));
        s->select_row(1); // hidden again by the next search
        s->setSearchText(QStringLiteral("a"));
        s->setSearchText(QStringLiteral("al"));
        s->select_adjacent(-1);
        QCOMPARE(s->selected_account()->name(), QStringLiteral("Alice"));

        // Enter in the search field: the first visible account when the selection is hidden.
        s->select_row(0);
        s->setSearchText(QStringLiteral("bob"));
        s->copy_selected_or_first();
        QCOMPARE(s->selected_account()->name(), QStringLiteral("bob@example.com"));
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
        QCOMPARE(s->selected_account()->name(), QStringLiteral("Account 5"));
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
        AccountFilterModel* rows = s->accountsModel();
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

    // The rows follow the owner's list change by change (never a reset for one record), the
    // search follows edits of the records it looks in, and the stripes follow the rows on screen.
    void rowsFollowTheOwner() {
        QTemporaryDir dir;
        AccountsRepository repo(dir.filePath(QStringLiteral("accounts.json")));
        const auto named = [](const QString& name, const char* issuer = "Société") {
            return makeAccount({{"name", name.toStdString()}, {"issuer", issuer}});
        };
        AccountList list;
        for (int i = 0; i < 30; ++i)
            list.append(named(QStringLiteral("Cuenta %1").arg(i)));
        repo.open(); // no file yet: what the list holds is written at the first change
        repo.setLoaded(list);
        AccountListModel rows(&repo);
        AccountFilterModel shown(&rows);
        QAbstractItemModelTester t1(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester t2(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
        const auto names = [&shown] {
            QStringList out;
            for (int i = 0; i < shown.count(); ++i)
                out << shown.row(i).name;
            return out;
        };

        shown.setFilter(QStringLiteral("SOCIETE cuenta 2"));
        QCOMPARE(shown.count(), 12); // 2, 12, 20..29
        repo.replace(list.at(20), named(QStringLiteral("Zoë"), "Ñandú"));
        QCOMPARE(shown.count(), 11);
        shown.setFilter(QStringLiteral("nandu zoe"));
        QCOMPARE(names(), QStringList({"Zoë"}));
        repo.insertAt(0, named(QStringLiteral("Zoë bis"), "Ñandú"));
        repo.append(named(QStringLiteral("zoe ter"), "nandu"));
        QCOMPARE(names(), QStringList({"Zoë bis", "Zoë", "zoe ter"}));
        repo.remove(repo.accounts().at(0));
        QCOMPARE(names(), QStringList({"Zoë", "zoe ter"}));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(removed.size(), 1);

        // Stripes by the place on screen, narrowed or not.
        QCOMPARE(shown.row(0).background_color, AccountListModel::WHITE);
        QCOMPARE(shown.row(1).background_color, AccountListModel::LIGHT_GREY);
        shown.setFilter(QString());
        QCOMPARE(shown.count(), 31);
        QCOMPARE(shown.row(20).name, QStringLiteral("Zoë"));
        QCOMPARE(shown.row(20).background_color, AccountListModel::WHITE);
        QCOMPARE(shown.row(21).background_color, AccountListModel::LIGHT_GREY);
        repo.remove(repo.accounts().at(0));
        QCOMPARE(shown.row(20).name, QStringLiteral("Cuenta 21"));
        QCOMPARE(shown.row(20).background_color, AccountListModel::WHITE);
        repo.flush();
    }

    // One account is highlighted, the card's: the selection is the record's identity, so rows
    // added or clicked before keep no mark, whatever changes come. Only a record equal in every
    // key (key order and the kind of number aside) shares the mark: to the user it is the same.
    void oneHighlightedRowTheCards() {
        Main m;
        m.h.writeAccountsFile(accountsFile(fixture::numbered(5)));
        m.start();
        MainScreen* s = m.screen();
        AccountFilterModel* rows = s->accountsModel();
        const auto marked = [rows] {
            QList<int> out;
            for (int i = 0; i < rows->count(); ++i)
                if (rows->row(i).selected)
                    out.append(i);
            return out;
        };
        s->select_row(2);
        s->add_account_callback(Account::fromJson(record(QStringLiteral("First added"))));
        s->add_account_callback(Account::fromJson(record(QStringLiteral("Second added"))));
        QCOMPARE(marked(), QList<int>({6}));
        QCOMPARE(s->selected_account()->name(), QStringLiteral("Second added"));
        QCOMPARE(m.text(QStringLiteral("account_name")), QStringLiteral("Second added"));
        s->select_row(1);
        QCOMPARE(marked(), QList<int>({1}));
        s->delete_row(3);
        s->undo()->undo();
        QCOMPARE(marked(), QList<int>({3}));
        s->replace_account(s->accounts().at(3),
                           Account::fromJson(record(QStringLiteral("Edited"))));
        QCOMPARE(marked(), QList<int>({3}));
        QCOMPARE(s->selected_account()->name(), QStringLiteral("Edited"));
        // What Delete acts on is what shows as selected.
        s->delete_selected();
        QCOMPARE(fixture::names(storedList(m.h.accountsFile())).contains(QStringLiteral("Edited")),
                 false);

        // A twin in every key, written another way, shares the mark; nothing else does.
        nlohmann::ordered_json twin = record(QStringLiteral("Account 1"));
        nlohmann::ordered_json reordered = nlohmann::ordered_json::object();
        for (auto it = twin.items().begin(); it != twin.items().end(); ++it)
            reordered[it.key()] = it.value();
        reordered.erase("digits");
        reordered["digits"] = 6.0;
        s->add_account_callback(Account::fromJson(reordered));
        s->select_row(1);
        QCOMPARE(marked(), QList<int>({1, rows->count() - 1}));
        s->select_row(0);
        QCOMPARE(marked(), QList<int>({0}));
    }
};

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
