// Undo after a delete (order, file and selection restored; one offer, withdrawn after 8 s) and
// the next code shown in the last seconds of a period.
#include "accounts_repository.h"
#include "main_screen_fixture.h"

using fixture::accountsFile;
using fixture::codeAt;
using fixture::Main;
using fixture::names;
using fixture::record;
using fixture::storedList;

namespace {
// Splits at the half: "123456" becomes "123 456", and eight digits become four and four.
QString grouped(const QString& code) {
    const qsizetype half = code.size() / 2;
    return code.left(half) + QLatin1Char(' ') + code.mid(half);
}
} // namespace

class TestUndoNextCode : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { logging::install(); }

    void undoRestoresOrderFileAndSelection_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("deleted");
        QTest::newRow("another account") << 0 << 2;
        QTest::newRow("the selected one") << 2 << 2;
        QTest::newRow("the first") << 3 << 0;
        QTest::newRow("the last") << 1 << 3;
    }
    void undoRestoresOrderFileAndSelection() {
        QFETCH(int, selected);
        QFETCH(int, deleted);
        Main m(false);
        m.h.writeAccountsFile(accountsFile(fixture::numbered(4)));
        m.start();
        MainScreen* s = m.screen();
        DeleteUndo* undo = s->undo();
        const nlohmann::ordered_json before = storedList(m.h.accountsFile());
        QVERIFY(!undo->active());
        s->select_row(selected);
        s->delete_row(deleted);
        QCOMPARE(storedList(m.h.accountsFile()).size(), size_t(3));
        QVERIFY(undo->active());
        QCOMPARE(undo->message(), QStringLiteral("Deleted Account %1").arg(deleted));

        undo->undo();
        QCOMPARE(storedList(m.h.accountsFile()), before);
        QCOMPARE(s->selected_account()->name(), QStringLiteral("Account %1").arg(deleted));
        QVERIFY(s->accountsModel()->row(deleted).selected);
        QVERIFY(!undo->active());
        QCOMPARE(m.runningTicks(), 1);
    }

    void onlyTheLastDeleteAndOnlyForEightSeconds() {
        Main m(false);
        m.h.writeAccountsFile(accountsFile(fixture::numbered(5)));
        m.start();
        MainScreen* s = m.screen();
        DeleteUndo* undo = s->undo();
        s->delete_row(1);
        m.finishSaves(); // the rows follow the saved list
        m.h.scheduler->advance(5000);
        s->delete_row(2); // Account 3: replaces the offer, and its 8 s start now
        QCOMPARE(undo->message(), QStringLiteral("Deleted Account 3"));
        // The first offer would have ended 8000 ms after its delete, which is 3000 ms into this
        // wait. The second must outlive that and end exactly at its own 8000.
        m.h.scheduler->advance(7999);
        QVERIFY(undo->active());
        m.h.scheduler->advance(1);
        QVERIFY(!undo->active());
        QCOMPARE(undo->message(), QString());
        undo->undo(); // withdrawn: nothing comes back
        QCOMPARE(names(storedList(m.h.accountsFile())),
                 QStringList({"Account 0", "Account 2", "Account 4"}));

        // The list is now 0, 2, 4. The two deletes take Account 0 and Account 2; the first undo
        // brings back Account 2 and the second finds no offer, so Account 0 stays deleted.
        s->delete_row(0);
        m.finishSaves(); // the rows follow the saved list
        s->delete_row(0);
        undo->undo();
        undo->undo();
        QCOMPARE(names(storedList(m.h.accountsFile())), QStringList({"Account 2", "Account 4"}));
    }

    // A list that became shorter meanwhile takes the record back at its end.
    void undoAfterTheListShrank() {
        Main m(false);
        m.h.writeAccountsFile(accountsFile(fixture::numbered(3)));
        m.start();
        MainScreen* s = m.screen();
        s->delete_row(2);
        // Removes Account 1 without going through delete_row, so the offer for Account 2 stands.
        // Its old index 2 is now past the end of a list holding just Account 0.
        m.h.app->accountsRepository()->remove(s->accounts().at(1));
        s->undo()->undo();
        QCOMPARE(names(storedList(m.h.accountsFile())), QStringList({"Account 0", "Account 2"}));
    }

    void nextCode_data() {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("period");
        QTest::addColumn<bool>("shown");
        QTest::newRow("11 s left") << qint64(1009) << 6 << 30 << false;
        QTest::newRow("10 s left") << qint64(1010) << 6 << 30 << true;
        QTest::newRow("1 s left") << qint64(1019) << 6 << 30 << true;
        QTest::newRow("new period") << qint64(1020) << 6 << 30 << false;
        QTest::newRow("8 digits, 60 s, 5 s left") << qint64(1015) << 8 << 60 << true;
        QTest::newRow("60 s, 30 s left") << qint64(990) << 8 << 60 << false;
    }
    void nextCode() {
        QFETCH(qint64, now);
        QFETCH(int, digits);
        QFETCH(int, period);
        QFETCH(bool, shown);
        FixedClock clock(double(now) + 0.5);
        Main m(false);
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        list.push_back(record(QStringLiteral("A"), digits, period));
        m.h.writeAccountsFile(accountsFile(list));
        m.start();
        MainScreen* s = m.screen();
        const qint64 next = (now / period + 1) * period;
        const QString nextCode = codeAt(next, digits, period);
        QCOMPARE(s->nextCodeText(),
                 shown ? QStringLiteral("Next: ") + grouped(nextCode) : QString());
        // The current code and the copy command are those of now.
        QCOMPARE(s->otpText(), grouped(codeAt(now, digits, period)));
        s->copy_token_to_clipboard();
        QCOMPARE(m.h.clipboard_->value, codeAt(now, digits, period));
        m.h.clipboard_->value.clear();
        // Copying the next code does not wait for it to show.
        s->copy_next_code();
        QCOMPARE(m.h.clipboard_->value, nextCode);
    }

    // The tick brings the next code in at 10 s left and takes it away with the new period.
    void nextCodeFollowsTheTick() {
        FixedClock clock(1008);
        Main m(false);
        m.h.writeAccountsFile(accountsFile(fixture::numbered(2)));
        m.start();
        MainScreen* s = m.screen();
        QSignalSpy changes(s, &MainScreen::next_code_textChanged);
        clock.set(1009);
        QVERIFY(m.fireTick());
        QCOMPARE(s->nextCodeText(), QString());
        clock.set(1010);
        QVERIFY(m.fireTick());
        QCOMPARE(s->nextCodeText(), QStringLiteral("Next: ") + grouped(codeAt(1020)));
        for (int t = 1011; t < 1020; ++t) {
            clock.set(t);
            QVERIFY(m.fireTick());
        }
        // The text changed once, at 1010; the ticks from 1011 to 1019 must not signal again.
        QCOMPARE(changes.size(), 1);
        clock.set(1020);
        QVERIFY(m.fireTick());
        QCOMPARE(s->nextCodeText(), QString());
        QCOMPARE(s->otpText(), grouped(codeAt(1020)));

        // Clearing the selection takes it away too.
        clock.set(1045);
        // At 1045 the period ending at 1050 has 5 s left, so selecting a row shows its next code
        // without a tick.
        s->select_row(1);
        QVERIFY(!s->nextCodeText().isEmpty());
        // Account 1 is selected, so this delete only moves it up to row 0; the next one removes
        // the selected account itself.
        s->delete_row(0);
        m.finishSaves(); // the rows follow the saved list
        s->delete_row(0);
        QCOMPARE(s->nextCodeText(), QString());
    }
};

QTEST_MAIN(TestUndoNextCode)
#include "tst_undo_next_code.moc"
