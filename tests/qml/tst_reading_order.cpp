// The account list as a screen reader reads it: its rows, as accessible children of the list, come
// in the order the screen shows them, also after the list view reused or made rows for a change
// (a search typed and cleared, a delete and its undo, a scroll).
#include "app/main_screen_fixture.h"
#include "delete_undo.h"

#include <QAccessible>
#include <functional>

using fixture::Main;

namespace {
struct Row {
    QString name;
    int index; // the model row the delegate shows
};

QStringList names(const QList<Row>& rows) {
    QStringList out;
    for (const Row& r : rows)
        out << r.name;
    return out;
}

// The same rows as the view places them, from the top down: by model row.
QStringList onScreen(QList<Row> rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.index < b.index; });
    return names(rows);
}

// The list's shown rows (those it made, not those waiting in its pool) in the order of its
// accessible children.
QList<Row> accessibleRows(const Main& m) {
    m.settle();
    QList<Row> rows;
    QAccessibleInterface* list =
        QAccessible::queryAccessibleInterface(m.item(QStringLiteral("accounts_list_box")));
    if (!list)
        return rows;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* child = list->child(i);
        if (child && child->role() == QAccessible::ListItem && !child->state().invisible)
            rows << Row{child->text(QAccessible::Name), child->object()->property("index").toInt()};
    }
    return rows;
}

// The rows as read equal the rows from the top of the screen down.
void checkReadInScreenOrder(const Main& m) {
    const QList<Row> rows = accessibleRows(m);
    QVERIFY(!rows.isEmpty());
    QCOMPARE(names(rows), onScreen(rows));
}
} // namespace

class TestReadingOrder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        logging::install();
        QAccessible::setActive(true);
    }
    void init() { logging::clearHistory(); }
    void cleanup() { QCOMPARE(fixture::qmlWarnings(), QStringList()); }

    void rowsAreReadInScreenOrder_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("search typed and cleared, the list scrolled") << "search";
        QTest::newRow("middle row deleted and put back, the list scrolled") << "undo";
        QTest::newRow("scrolled to the end and back") << "scroll";
    }
    void rowsAreReadInScreenOrder() {
        QFETCH(QString, change);
        Main m;
        m.h.writeAccountsFile(fixture::accountsFile(fixture::numbered(40)));
        m.start();
        m.window()->resize(420, 640);
        m.settle();
        MainScreen* screen = m.screen();
        QQuickItem* list = m.item(QStringLiteral("accounts_list_box"));
        const auto scrollTo = [&](int row) {
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row),
                                      Q_ARG(int, 1 /* ListView.Beginning */));
        };
        // Every step is checked: rows made, pooled and reused in between are read in place.
        const auto step = [&](const std::function<void()>& action) {
            action();
            checkReadInScreenOrder(m);
            return !QTest::currentTestFailed();
        };
        QVERIFY(step([] {}));

        if (change == QLatin1String("search")) {
            // Rows 1 and 10-19 match: most delegates go to the pool and come back for other rows.
            QVERIFY(step([&] { scrollTo(15); }));
            QVERIFY(step([&] { screen->setProperty("search_text", QStringLiteral("1")); }));
            QVERIFY(step([&] { screen->setProperty("search_text", QString()); }));
            QVERIFY(step([&] { scrollTo(0); }));
        } else if (change == QLatin1String("undo")) {
            // A row in the middle of the screen, the list scrolled a little as a person has it.
            QVERIFY(step([&] { scrollTo(3); }));
            QVERIFY(step([&] { screen->delete_row(5); }));
            QVERIFY(step([&] { screen->undo()->undo(); }));
            QVERIFY(step([&] { scrollTo(0); }));
        } else {
            QVERIFY(step([&] { QMetaObject::invokeMethod(list, "positionViewAtEnd"); }));
            QVERIFY(step([&] { QMetaObject::invokeMethod(list, "positionViewAtBeginning"); }));
        }
        // Back at the top, the list reads from its first row.
        const QStringList top = names(accessibleRows(m)).mid(0, 4);
        QCOMPARE(top, QStringList({QStringLiteral("Account 0"), QStringLiteral("Account 1"),
                                   QStringLiteral("Account 2"), QStringLiteral("Account 3")}));
    }
};

QTEST_MAIN(TestReadingOrder)
#include "tst_reading_order.moc"
