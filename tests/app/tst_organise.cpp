// Organising the list: favourites first in every order, the orders themselves, moves in the
// file, groups as filters (renamed and removed across records), notes searched, and the usage
// file that the usage orders read.
#include "account_groups.h"
#include "main_screen_fixture.h"
#include "otp_app.h"
#include "usage_log.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>

using fixture::accountsFile;
using fixture::Main;
using fixture::rowNames;
using fixture::storedList;
using Json = nlohmann::ordered_json;

namespace {
Json rec(const char* name, const char* issuer, Json extra = Json::object()) {
    Json j = fixture::record(QString::fromUtf8(name), 6, 30, QString::fromUtf8(issuer));
    for (auto it = extra.begin(); it != extra.end(); ++it)
        j[it.key()] = it.value();
    return j;
}

// Five accounts: two favourites (Delta, Bravo), groups Work and Home, one note.
Json fiveAccounts() {
    return Json::array({
        rec("delta", "Zeta", {{"groups", {"Work"}}, {"favorite", true}}),
        rec("Alpha", "Mail", {{"groups", {"Work", "Home"}}}),
        rec("echo", "Bank", {{"note", "recovery codes in the drawer"}}),
        rec("Bravo", "Bank", {{"favorite", true}}),
        rec("charlie", "Alps", {{"groups", {"Home"}}}),
    });
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList fileNames(const Main& m) {
    return fixture::names(storedList(m.h.accountsFile()));
}
} // namespace

class TestOrganise : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { logging::install(); }
    void cleanup() { QCOMPARE(fixture::qmlWarnings(), QStringList()); }

    void favouritesComeFirstInEveryOrder_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("your order") << int(AccountFilterModel::YourOrder)
                                    << QStringList{"delta", "Bravo", "Alpha", "echo", "charlie"};
        QTest::newRow("name") << int(AccountFilterModel::ByName)
                              << QStringList{"Bravo", "delta", "Alpha", "charlie", "echo"};
        // Issuer, then name.
        QTest::newRow("issuer") << int(AccountFilterModel::ByIssuer)
                                << QStringList{"Bravo", "delta", "charlie", "echo", "Alpha"};
        QTest::newRow("most used") << int(AccountFilterModel::MostUsed)
                                   << QStringList{"Bravo", "delta", "charlie", "echo", "Alpha"};
        QTest::newRow("recently used") << int(AccountFilterModel::RecentlyUsed)
                                       << QStringList{"Bravo", "delta", "echo", "charlie", "Alpha"};
    }
    void favouritesComeFirstInEveryOrder() {
        QFETCH(int, order);
        QFETCH(QStringList, rows);
        Main m(false);
        m.h.writeAccountsFile(accountsFile(fiveAccounts()));
        m.start();
        MainScreen* s = m.screen();
        QAbstractItemModelTester tester(s->accountsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Uses: charlie 3 times (last at 300), echo twice (last at 400), Bravo once at 500.
        const AccountList& list = s->accounts();
        const auto use = [&](int at, qint64 when) { s->usage()->record(list.at(at), when); };
        use(4, 100), use(4, 200), use(4, 300), use(2, 350), use(2, 400), use(3, 500);
        const QByteArray before = bytesOf(m.h.accountsFile());

        s->setSortOrder(order);
        // The usage orders sort again once the usage keys are made (on another thread).
        QTRY_COMPARE(rowNames(m), rows);
        // The order is the view's: the file is as it was.
        QCOMPARE(bytesOf(m.h.accountsFile()), before);
        // A new favourite moves up at once, into its place among the favourites.
        s->toggle_favorite(int(rows.indexOf(QStringLiteral("charlie"))));
        m.finishSaves();
        QCOMPARE(rowNames(m).indexOf(QStringLiteral("charlie")) < 3, true);
        QVERIFY(rowNames(m).indexOf(QStringLiteral("Alpha")) >= 3);
    }

    // The star writes `favorite` after the record's keys, and takes it out again.
    void theStarTogglesTheKey() {
        Main m(false);
        m.h.writeAccountsFile(accountsFile(Json::array({rec("one", "A", {{"custom", 1}})})));
        m.start();
        m.screen()->toggle_favorite(0);
        const Json starred = storedList(m.h.accountsFile())[0];
        QCOMPARE(QString::fromStdString(starred.dump()),
                 QStringLiteral("{\"name\":\"one\",\"issuer\":\"A\",\"secret\":\"%1\",\"digits\":6,"
                                "\"period\":30,\"custom\":1,\"favorite\":true}")
                     .arg(QLatin1String(fixture::kSecret)));
        m.screen()->toggle_favorite(0);
        QVERIFY(!storedList(m.h.accountsFile())[0].contains("favorite"));
    }

    // Setting an optional key keeps the canonical order among those already there.
    void optionalKeysKeepTheirOrder() {
        Account a = Account::fromJson(rec("n", "i", {{"x", 1}, {"favorite", true}}));
        a.setOptionalKey("note", "a note");
        a.setOptionalKey("groups", Json::array({"G"}));
        a.setOptionalKey("icon", "");
        QStringList keys;
        for (auto it = a.json().begin(); it != a.json().end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, QStringList({"name", "issuer", "secret", "digits", "period", "x", "groups",
                                    "favorite", "note"}));
        a.setOptionalKey("favorite", false);
        a.setOptionalKey("groups", Json::array());
        QVERIFY(!a.has("favorite") && !a.has("groups"));
        QCOMPARE(a.note(), QStringLiteral("a note"));
    }

    // A move places the record next to the neighbour it passes, in the file, and is saved.
    void movesChangeTheFile() {
        Main m(false);
        m.h.writeAccountsFile(accountsFile(fiveAccounts()));
        m.start();
        MainScreen* s = m.screen();
        // Rows: delta Bravo | Alpha echo charlie (file: delta Alpha echo Bravo charlie).
        QVERIFY(s->canMove());
        // Dragging charlie onto Alpha puts it before Alpha.
        QVERIFY(s->move_row(4, 2));
        QCOMPARE(fileNames(m), QStringList({"delta", "charlie", "Alpha", "echo", "Bravo"}));
        QCOMPARE(rowNames(m), QStringList({"delta", "Bravo", "charlie", "Alpha", "echo"}));
        // Alt+Down on delta passes Bravo: after Bravo in the file.
        s->select_row(0);
        QVERIFY(s->move_selected(1));
        QCOMPARE(fileNames(m), QStringList({"charlie", "Alpha", "echo", "Bravo", "delta"}));
        QCOMPARE(rowNames(m), QStringList({"Bravo", "delta", "charlie", "Alpha", "echo"}));
        QCOMPARE(s->selected_account()->name(), QStringLiteral("delta"));
        QCOMPARE(s->accountsModel()->selectedRow(), 1);

        // Refused: across the favourites' edge, at an end, and whenever the view is not the
        // list's own order.
        const QByteArray before = bytesOf(m.h.accountsFile());
        QVERIFY(!s->move_selected(1));
        QVERIFY(!s->move_row(2, 1));
        s->select_row(0);
        QVERIFY(!s->move_selected(-1));
        s->setSearchText(QStringLiteral("a"));
        QVERIFY(!s->canMove());
        QVERIFY(!s->move_row(0, 1));
        s->setSearchText(QString());
        s->setGroupFilter(QStringLiteral("Home"));
        QVERIFY(!s->canMove());
        QVERIFY(!s->move_row(0, 1));
        s->setGroupFilter(QString());
        s->setSortOrder(AccountFilterModel::ByName);
        QVERIFY(!s->canMove());
        QVERIFY(!s->move_row(2, 3));
        m.finishSaves();
        QCOMPARE(bytesOf(m.h.accountsFile()), before);
    }

    void groupsFilterRenameAndRemove() {
        Main m(false);
        m.h.writeAccountsFile(accountsFile(fiveAccounts()));
        m.start();
        MainScreen* s = m.screen();
        AccountGroups* groups = m.h.app->groups();
        QCOMPARE(groups->names(), QStringList({"Home", "Work"}));

        s->setGroupFilter(QStringLiteral("Home"));
        QCOMPARE(rowNames(m), QStringList({"Alpha", "charlie"}));
        QVERIFY(s->accountsModel()->filtered());

        // Renamed onto a group a record is in already: that record keeps it once. The filter
        // follows the new name.
        QVERIFY(groups->rename(QStringLiteral("Home"), QStringLiteral(" Work ")));
        m.finishSaves();
        const Json list = storedList(m.h.accountsFile());
        QCOMPARE(list[1]["groups"], Json::array({"Work"}));
        QCOMPARE(list[4]["groups"], Json::array({"Work"}));
        QCOMPARE(groups->names(), QStringList({"Work"}));
        QCOMPARE(s->groupFilter(), QStringLiteral("Work"));
        QCOMPARE(rowNames(m), QStringList({"delta", "Alpha", "charlie"}));

        // Removed: the key goes from every record, and the list shows all.
        QVERIFY(groups->remove(QStringLiteral("Work")));
        m.finishSaves();
        for (const auto& r : storedList(m.h.accountsFile()))
            QVERIFY(!r.contains("groups"));
        QCOMPARE(s->groupFilter(), QString());
        QCOMPARE(s->accountsModel()->count(), 5);
        QVERIFY(groups->names().isEmpty());
        QVERIFY(!groups->rename(QStringLiteral("Work"), QStringLiteral("Job")));
        QVERIFY(!groups->rename(QStringLiteral("Home"), QStringLiteral("  ")));
    }

    // On screen: the star, the group chips ("All" first), the note under the card, Alt+Down, a
    // drag and the orders' menu.
    void theControlsOnScreen() {
        Main m;
        m.h.writeAccountsFile(accountsFile(fiveAccounts()));
        m.start();
        MainScreen* s = m.screen();
        m.click(m.rowControl(2, QStringLiteral("favorite_button"))); // Alpha
        QVERIFY(storedList(m.h.accountsFile())[1].value("favorite", false));
        QCOMPARE(rowNames(m).mid(0, 3), QStringList({"delta", "Alpha", "Bravo"}));
        QVERIFY(m.rowControl(1, QStringLiteral("favorite_button"))->property("glyph").toString() ==
                QStringLiteral("\uF4CE"));

        QQuickItem* all = m.item(QStringLiteral("group_chip_all"));
        QQuickItem* home = m.item(QStringLiteral("group_chip_Home"));
        QVERIFY(all && home && m.item(QStringLiteral("group_chip_Work")));
        QVERIFY(all->x() < home->x());
        m.click(home);
        QCOMPARE(s->groupFilter(), QStringLiteral("Home"));
        QCOMPARE(rowNames(m), QStringList({"Alpha", "charlie"}));
        m.click(all);
        QCOMPARE(s->accountsModel()->count(), 5);

        s->select_row(3); // echo
        m.settle();
        QQuickItem* note = m.item(QStringLiteral("note_label"));
        QVERIFY(note->isVisible());
        QCOMPARE(note->property("text").toString(), QStringLiteral("recovery codes in the drawer"));

        QTest::keyClick(m.window(), Qt::Key_Down, Qt::AltModifier);
        m.settle();
        QCOMPARE(fileNames(m), QStringList({"delta", "Alpha", "Bravo", "charlie", "echo"}));

        // A drag of charlie's handle let go on a favourite's row moves nothing; let go on echo's
        // row, it goes after echo.
        const auto drag = [&](int from, int onto) {
            QQuickItem* handle = m.rowControl(from, QStringLiteral("drag_handle"));
            QVERIFY(handle && handle->isVisible());
            const QPoint start =
                handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
            QQuickItem* target = m.row(onto);
            const QPoint end =
                target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
            QTest::mousePress(m.window(), Qt::LeftButton, Qt::NoModifier, start);
            QTest::mouseMove(m.window(), end);
            QTest::mouseRelease(m.window(), Qt::LeftButton, Qt::NoModifier, end);
            m.settle();
        };
        // Rows now: delta Alpha Bravo | charlie echo.
        drag(3, 1);
        QCOMPARE(fileNames(m), QStringList({"delta", "Alpha", "Bravo", "charlie", "echo"}));
        drag(3, 4);
        QCOMPARE(fileNames(m), QStringList({"delta", "Alpha", "Bravo", "echo", "charlie"}));

        m.click(m.item(QStringLiteral("sort_button")));
        QObject* byName = m.window()->findChild<QObject*>(QStringLiteral("sort_item_1"));
        QVERIFY(byName);
        QMetaObject::invokeMethod(byName, "chosen");
        m.settle();
        QCOMPARE(s->sortOrder(), int(AccountFilterModel::ByName));
        QCOMPARE(rowNames(m).mid(3), QStringList({"charlie", "echo"}));
    }

    // The group and the order chosen are there again after a restart.
    void choicesOutlastARestart() {
        Main m(false);
        m.h.writeAccountsFile(accountsFile(fiveAccounts()));
        m.start();
        m.screen()->setGroupFilter(QStringLiteral("Work"));
        m.screen()->setSortOrder(AccountFilterModel::ByIssuer);
        m.h.app.reset();
        m.start();
        QCOMPARE(m.screen()->groupFilter(), QStringLiteral("Work"));
        QCOMPARE(m.screen()->sortOrder(), int(AccountFilterModel::ByIssuer));
        QCOMPARE(rowNames(m), QStringList({"delta", "Alpha"}));
    }

    void notesAreShownAndSearched() {
        Main m(false);
        m.h.writeAccountsFile(accountsFile(fiveAccounts()));
        m.start();
        MainScreen* s = m.screen();
        s->setSearchText(QStringLiteral("DRAWER"));
        QCOMPARE(rowNames(m), QStringList({"echo"}));
        s->select_row(0);
        QCOMPARE(s->noteText(), QStringLiteral("recovery codes in the drawer"));
        s->setSearchText(QString());
        s->select_row(0);
        QCOMPARE(s->noteText(), QString());
    }

    // A copy is counted in the usage file, which names no account, is the owner's alone and is
    // read again by the next run; the accounts file is not written.
    void usageFile() {
        Main m(false);
        m.h.writeAccountsFile(accountsFile(fiveAccounts()));
        m.start();
        MainScreen* s = m.screen();
        const QByteArray before = bytesOf(m.h.accountsFile());
        const QDateTime modified = QFileInfo(m.h.accountsFile()).lastModified();
        s->select_row(2); // Alpha
        s->copy_selected();
        s->copy_selected();
        // A copy from elsewhere (the tray's) counts the account whose code it is.
        s->copy_code_of(s->accounts().at(3));
        s->usage()->flush();
        QCOMPARE(bytesOf(m.h.accountsFile()), before);
        QCOMPARE(QFileInfo(m.h.accountsFile()).lastModified(), modified);

        const QString path = QDir(m.h.dataDir()).filePath(QStringLiteral("usage.json"));
        const QByteArray text = bytesOf(path);
        QVERIFY(!text.isEmpty());
        QCOMPARE(QFileInfo(path).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadUser | QFileDevice::WriteUser);
        for (const char* clear : {"Alpha", "Mail", fixture::kSecret, "alpha"})
            QVERIFY2(!text.contains(clear), clear);

        UsageLog again(path);
        const Account alpha = s->accounts().at(1);
        QCOMPARE(again.use(again.keyOf(alpha)).count, 2);
        QCOMPARE(again.use(again.keyOf(s->accounts().at(3))).count, 1);
        QCOMPARE(again.use(again.keyOf(s->accounts().at(0))).count, 0);
        // Another key: the same account is known by another hash in another file.
        UsageLog other(QDir(m.h.dataDir()).filePath(QStringLiteral("other.json")));
        QVERIFY(other.keyOf(alpha) != again.keyOf(alpha));
    }
};

QTEST_MAIN(TestOrganise)
#include "tst_organise.moc"
