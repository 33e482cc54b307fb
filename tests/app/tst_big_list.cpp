// The main screen with 10,000 accounts on the real layout offscreen: every row is there, a
// selection keeps the list where the user scrolled it, deletes rewrite the file. How long these
// take is measured by the benchmarks (./bench), not here.
#include "main_screen_fixture.h"

using fixture::Main;

namespace {
constexpr int kAccounts = 10000;
} // namespace

class TestBigList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { logging::install(); }

    void tenThousandAccounts() {
        Main m;
        m.h.writeAccountsFile(fixture::accountsFile(fixture::numbered(kAccounts)));
        m.start();
        QCOMPARE(m.screen()->accountsModel()->count(), kAccounts);

        // Scroll half-way down, so the rebuilt rows are not simply the first ones.
        QQuickItem* list = m.item(QStringLiteral("accounts_list_box"));
        list->setProperty("contentY", 64.0 * kAccounts / 2);
        m.settle();
        for (int i = 0; i < 3; ++i) {
            m.screen()->select_row(kAccounts / 2 + i);
            m.settle();
        }
        QCOMPARE(m.text(QStringLiteral("account_name")),
                 QStringLiteral("Account %1").arg(kAccounts / 2 + 2));
        QCOMPARE(list->property("contentY").toReal(), 64.0 * kAccounts / 2);

        for (int i = 0; i < 3; ++i) {
            m.screen()->delete_row(i);
            m.settle();
        }
        QCOMPARE(m.screen()->accountsModel()->count(), kAccounts - 3);
        QCOMPARE(fixture::storedList(m.h.accountsFile()).size(), size_t(kAccounts - 3));
        QVERIFY(list->property("contentY").toReal() > 64.0 * kAccounts / 4);
    }
};

QTEST_MAIN(TestBigList)
#include "tst_big_list.moc"
