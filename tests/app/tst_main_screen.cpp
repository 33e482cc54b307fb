// The main screen driven like a user drives it, on its real layout: selection, code and
// countdown, the list and its file, copying, the feedback and support popups.
#include "add_account_screen.h"
#include "core/otp.h"
#include "main_screen_fixture.h"
#include "platform/browser.h"
#include "platform/platform.h"
#include "support/app/simulated_android.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QSignalSpy>
#include <unistd.h>

using fixture::accountsFile;
using fixture::codeAt;
using fixture::Main;
using fixture::names;
using fixture::record;
using fixture::rowNames;
using fixture::storedList;

namespace {
// Puts one space after the first split characters, the shape the code label uses: "123456" with 3
// gives "123 456". The tests build the expected label with it from the plain code.
QString grouped(const QString& code, int split) {
    return code.left(split) + QLatin1Char(' ') + code.mid(split);
}

// Starts from an explicit array and pushes each record, so an empty list stays an array instead of
// null and a single record stays a list of one.
nlohmann::ordered_json listOf(std::initializer_list<nlohmann::ordered_json> records) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& r : records)
        list.push_back(r);
    return list;
}

// Reads the colour through the property system, since the item is only known as a QQuickItem here.
// An item without a "color" property gives an invalid QColor, which equals none of the expected
// ones.
QColor colorOf(QQuickItem* item) {
    return item->property("color").value<QColor>();
}

// Counts log lines by their start, so a line may end in a varying part such as a count or an error
// text. init() clears the history, so the result covers the running test, or the running data row,
// alone.
int linesStartingWith(const QString& prefix) {
    int n = 0;
    for (const QString& line : logging::history())
        if (line.startsWith(prefix))
            ++n;
    return n;
}

// The host macro has to expand to a string literal, because the three pieces are joined at compile
// time.
const QString kSupportUrl = QStringLiteral("https://" VORLIX_SUPPORT_HOST "/support-this-project");
} // namespace

// Each test builds its own Main, writes an accounts file where it needs one, and only then calls
// start(), which loads that file. A FixedClock, where used, is declared before Main, so it is in
// force when the first code is computed and is destroyed after the screen. The tests share no
// state but the log history, which init() clears.
class TestMainScreen : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests. The log counts and stdout checks below read what this hook
    // collects.
    void initTestCase() { logging::install(); }
    // Runs before each test and before each data row, so the exact line counts in the tests do not
    // depend on the order in which they run.
    void init() {
        logging::clearHistory();
        logging::clearStdoutHistory();
    }
    // Runs after each test and data row: a QML warning raised along the way fails a test whose own
    // checks all passed.
    void cleanup() { QCOMPARE(fixture::qmlWarnings(), QStringList()); }

    // ---- selection, code and countdown ----------------------------------------------------

    void firstRunShowsTheSampleAccountTicking() {
        // At 1000 a 30 second period is 10 seconds old (1000 mod 30), which leaves 20.
        FixedClock clock(1000);
        Main m;
        m.start();
        // No accounts file is written in this test, so the single record read back from disk has
        // to be the sample account that the start stored.
        const auto stored = storedList(m.h.accountsFile());
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(Account::fromJson(stored[0]), accounts_file::sampleAccount());

        QCOMPARE(m.screen()->accountsModel()->count(), 1);
        QVERIFY(m.row(0)->property("selected").toBool());
        // Only the shape is checked, three digits, a space and three digits; the exact codes are
        // compared in the tests that write their own record.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{3} \\d{3}$"))
                    .match(m.text(QStringLiteral("otp_label")))
                    .hasMatch());
        // Exactly one tick may run: with none the countdown would stand still, and a second one
        // would do the same work twice.
        QCOMPARE(m.runningTicks(), 1);
        const int left = m.screen()->timeLeft();
        // The clock moves before the tick is fired, because the tick takes the remaining time from
        // the clock: 20 seconds left at 1000 become 19 at 1001.
        clock.advance(1);
        QVERIFY(m.fireTick());
        QCOMPARE(m.screen()->timeLeft(), left - 1);
        QCOMPARE(m.text(QStringLiteral("time_left_label")),
                 QString::number(m.screen()->timeLeft()) + QLatin1Char('s'));
        QCOMPARE(linesStartingWith(QStringLiteral("INFO: Widgets hijos iniciales: ")), 1);
    }

    // Walks one account with six digits and a 30 second period over the end of a period. At 54 the
    // period is 24 seconds old, so 6 are left and the normal colour still applies; the accent
    // colour begins at 5.
    void countdownAtTheEndOfAPeriod() {
        FixedClock clock(54);
        Main m;
        m.h.writeAccountsFile(accountsFile(listOf({record(QStringLiteral("A"))})));
        m.start();
        QQuickItem* label = m.item(QStringLiteral("time_left_label"));
        QQuickItem* bar = m.item(QStringLiteral("progress_bar"));
        // codeTime is separate from the clock because the label may rightly show a code computed
        // earlier. A failing QCOMPARE in here returns from the lambda only, so the steps after it
        // still run.
        const auto expect = [&](const char* text, const QColor& color, qint64 codeTime) {
            QCOMPARE(label->property("text").toString(), QString::fromLatin1(text));
            QCOMPARE(colorOf(label), color);
            QCOMPARE(m.text(QStringLiteral("otp_label")), grouped(codeAt(codeTime), 3));
            QCOMPARE(bar->property("value").toInt(), m.screen()->timeLeft());
            QCOMPARE(bar->property("to").toInt(), 30);
        };
        expect("6s", MainScreen::TEXT, 54);
        // One second on, 5 seconds are left and the colour changes, while the code stays that of
        // 54: both times lie in the period from 30 to 59.
        clock.set(55);
        m.screen()->update_otp_timer(1);
        expect("5s", MainScreen::ACCENT, 54);
        clock.set(59);
        m.screen()->update_otp_timer(1);
        expect("1s", MainScreen::ACCENT, 54);
        // Makes sure the two periods give different codes; if they were equal, the next step could
        // not show that the label was refreshed.
        QVERIFY(codeAt(59) != codeAt(60));
        // 60 is a multiple of 30, so a new period starts: the full 30 seconds are back, the colour
        // returns to normal and the code is computed anew.
        clock.set(60);
        m.screen()->update_otp_timer(1);
        expect("30s", MainScreen::TEXT, 60);

        // Later in a period a tick counts down only; the next code waits for the period's start.
        QVERIFY(codeAt(95) != codeAt(60));
        // The jump from 60 to 95 skips the period start at 90. 95 mod 30 is 5, so 25 seconds are
        // left, yet the label keeps the code of 60 because this tick does not fall on a start.
        clock.set(95);
        m.screen()->update_otp_timer(1);
        expect("25s", MainScreen::TEXT, 60);
        // 120 mod 30 is 0, so this tick is on a period start and the label catches up with the
        // clock.
        clock.set(120);
        m.screen()->update_otp_timer(1);
        expect("30s", MainScreen::TEXT, 120);
    }

    // The space goes after half of the digits, rounded down: 7 digits split after 3, 5 after 2.
    // The last row splits after 3 because a record without digits counts as one of six.
    void grouping_data() {
        QTest::addColumn<int>("digits"); // 0: a record without digits and period
        QTest::addColumn<int>("split");
        QTest::newRow("6 digits") << 6 << 3;
        QTest::newRow("8 digits") << 8 << 4;
        QTest::newRow("7 digits") << 7 << 3;
        QTest::newRow("5 digits") << 5 << 2;
        QTest::newRow("2 digits") << 2 << 1;
        QTest::newRow("16 digits") << 16 << 8;
        QTest::newRow("no digits or period") << 0 << 3;
    }
    // Checks the texts on the screen object itself, with Main built without the layout, so no
    // label takes part in the result.
    void grouping() {
        QFETCH(int, digits);
        QFETCH(int, split);
        FixedClock clock(1000);
        auto rec = record(QStringLiteral("A"), digits == 0 ? 6 : digits);
        // Erasing both fields makes the screen fall back on six digits and a 30 second period, the
        // values the checks below expect for this row.
        if (digits == 0) {
            rec.erase("digits");
            rec.erase("period");
        }
        Main m(false);
        m.h.writeAccountsFile(accountsFile(listOf({rec})));
        m.start();
        QCOMPARE(m.screen()->otpText(), grouped(codeAt(1000, digits == 0 ? 6 : digits), split));
        // 1000 mod 30 is 10, hence 20 seconds left, whatever the number of digits.
        QCOMPARE(m.screen()->timeLeftText(), QStringLiteral("20s"));
        QCOMPARE(m.screen()->timeMax(), 30);
    }

    // Moves the selection between records that differ in digits and period, and checks that code,
    // bar and countdown all change to the new record's values.
    void selectingFromTheList() {
        FixedClock clock(100);
        Main m;
        // This record is chosen straight after one with 8 digits and 60 seconds, so values carried
        // over from the earlier selection would show up in its label or bar.
        auto noDefaults = record(QStringLiteral("C"));
        noDefaults.erase("digits");
        noDefaults.erase("period");
        m.h.writeAccountsFile(accountsFile(
            listOf({record(QStringLiteral("A")), record(QStringLiteral("B"), 8, 60), noDefaults})));
        m.start();
        QCOMPARE(m.text(QStringLiteral("account_name")), QStringLiteral("A"));

        m.click(m.rowControl(1, QStringLiteral("select_button")));
        QCOMPARE(m.text(QStringLiteral("account_name")), QStringLiteral("B"));
        // Both digits and period come from the record: 8 digits split after 4, and the code is
        // that of the 60 second period.
        QCOMPARE(m.text(QStringLiteral("otp_label")), grouped(codeAt(100, 8, 60), 4));
        QCOMPARE(m.screen()->timeMax(), 60);
        QCOMPARE(m.item(QStringLiteral("progress_bar"))->property("to").toInt(), 60);
        // 100 mod 60 is 40 and 100 mod 30 is 10, so 20 seconds are left with either period. The
        // bar's maximum, checked just before, is what tells the two apart.
        QCOMPARE(m.text(QStringLiteral("time_left_label")), QStringLiteral("20s"));
        QVERIFY(m.row(1)->property("selected").toBool());
        // Selecting a row has to clear the mark on the row that had it.
        QVERIFY(!m.row(0)->property("selected").toBool());

        m.click(m.rowControl(2, QStringLiteral("select_button")));
        QCOMPARE(m.text(QStringLiteral("otp_label")), grouped(codeAt(100), 3));
        QCOMPARE(m.item(QStringLiteral("progress_bar"))->property("to").toInt(), 30);

        // However quickly the user selects, one tick runs.
        for (int i = 0; i < 20; ++i)
            m.screen()->select_row(i % 3);
        // Each selection has to replace the running tick instead of adding one; otherwise the 20
        // calls above would leave several running.
        QCOMPARE(m.runningTicks(), 1);
        QVERIFY(m.screen()->update_event() && m.screen()->update_event()->isActive());
    }

    // Row shading goes by position: even rows are white and odd ones grey, starting with white at
    // row 0.
    void rowShading() {
        Main m;
        m.h.writeAccountsFile(accountsFile(fixture::numbered(5)));
        m.start();
        // The tester listens to the model's signals and checks its answers as the test goes on; in
        // this mode a broken model rule counts as a test failure.
        QAbstractItemModelTester tester(m.screen()->accountsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.click(m.rowControl(2, QStringLiteral("select_button")));
        const QColor white = QColor::fromRgbF(1, 1, 1, 1);
        const QColor grey = QColor::fromRgbF(0.95, 0.95, 0.95, 1);
        const QList<QColor> expected = {white, grey, white, grey, white};
        for (int i = 0; i < 5; ++i) {
            QQuickItem* row = m.row(i);
            QCOMPARE(row->property("selected").toBool(), i == 2);
            // The shade is kept on the selected row too, though that row does not paint it. That
            // is why background_color is compared for each row and the painted colour only for the
            // others.
            QCOMPARE(row->property("background_color").value<QColor>(), expected[i]);
            if (i != 2)
                QCOMPARE(colorOf(row), expected[i]);
        }
        // The selected row shows its own look rather than a shade.
        QVERIFY(colorOf(m.row(2)) != white && colorOf(m.row(2)) != grey);
    }

    // Five records, each broken in its own way, followed by a good one. They must stay in the
    // list, show "Invalid secret" when chosen, run no tick and refuse to copy, without spoiling
    // the good record after them.
    void recordsThatCannotProduceACode() {
        FixedClock clock(100);
        const std::string secret = fixture::kSecret;
        // The characters 0, 1 and ! are not in the Base32 alphabet, so this secret cannot be
        // decoded.
        nlohmann::ordered_json badSecret = {{"name", "Bad secret"}, {"secret", "01!"}};
        // Two things at once: the missing name tests the placeholder in the row, and the digits
        // given as text prevent a code although the secret is good.
        nlohmann::ordered_json noName = {{"secret", secret}, {"digits", "x"}};
        nlohmann::ordered_json noSecret = {{"name", "No secret"}, {"issuer", "Example"}};
        nlohmann::ordered_json badDigits = {
            {"name", "Bad digits"}, {"secret", secret}, {"digits", "six"}};
        // A period of 0 has to be caught before the time is divided by it.
        nlohmann::ordered_json badPeriod = {
            {"name", "Bad period"}, {"secret", secret}, {"period", 0}};
        Main m;
        m.h.writeAccountsFile(accountsFile(listOf(
            {badSecret, noName, noSecret, badDigits, badPeriod, record(QStringLiteral("Good"))})));
        m.start();
        // Broken records are listed in file order like the others, and the nameless one gets the
        // placeholder "Sin nombre". The loop below relies on this order: rows 0 to 4 are broken,
        // row 5 is good.
        QCOMPARE(rowNames(m), QStringList({"Bad secret", "Sin nombre", "No secret", "Bad digits",
                                           "Bad period", "Good"}));
        QSignalSpy feedback(m.screen(), &MainScreen::copyFeedbackRequested);
        for (int i = 0; i < 5; ++i) {
            m.click(m.rowControl(i, QStringLiteral("select_button")));
            QCOMPARE(m.text(QStringLiteral("otp_label")), QStringLiteral("Invalid secret"));
            // With no code there is nothing to count down, so the tick of an earlier selection
            // must not survive either.
            QCOMPARE(m.runningTicks(), 0);
            m.screen()->update_otp_timer(1); // a stray tick is harmless
            m.click(m.item(QStringLiteral("copy_button")));
            // takeLast() also removes the entry, so each round judges the signal of its own click
            // and fails if none came.
            QCOMPARE(feedback.takeLast().at(0).toString(), QStringLiteral("Error al copiar"));
            // Waits until the popup has closed by itself, so the next round starts with a clear
            // screen.
            QTRY_COMPARE(m.popups(QStringLiteral("copy_feedback_popup")).size(), 0);
        }
        // The name follows the selection even when the record gives no code; this is the last row
        // the loop chose.
        QCOMPARE(m.text(QStringLiteral("account_name")), QStringLiteral("Bad period"));
        // Moving on to a good record has to bring back both the code and the tick that the broken
        // ones stopped.
        m.click(m.rowControl(5, QStringLiteral("select_button")));
        QCOMPARE(m.text(QStringLiteral("otp_label")), grouped(codeAt(100), 3));
        QCOMPARE(m.runningTicks(), 1);
    }

    // ---- the list and its file ------------------------------------------------------------

    void deletingAccounts_data() {
        // The rows cover the three outcomes of a delete: the selection stays, it moves to the
        // first account, or nothing is left to select.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("selectRow"); // selected before the delete
        QTest::addColumn<int>("deleteRow");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QString>("selectedAfter"); // empty: nothing selected
        QTest::newRow("not the selected") << 3 << 0 << 2 << QStringList({"Account 0", "Account 1"})
                                          << QStringLiteral("Account 0");
        QTest::newRow("the selected") << 3 << 1 << 1 << QStringList({"Account 0", "Account 2"})
                                      << QStringLiteral("Account 0");
        QTest::newRow("the last one") << 1 << 0 << 0 << QStringList() << QString();
    }
    // Selects one row, deletes one, then compares the file, the visible rows and the selection
    // with the expected result.
    void deletingAccounts() {
        QFETCH(int, count);
        QFETCH(int, selectRow);
        QFETCH(int, deleteRow);
        QFETCH(QStringList, remaining);
        QFETCH(QString, selectedAfter);
        FixedClock clock(200);
        Main m;
        m.h.writeAccountsFile(accountsFile(fixture::numbered(count)));
        m.start();
        QAbstractItemModelTester tester(m.screen()->accountsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.click(m.rowControl(selectRow, QStringLiteral("select_button")));
        // Taken before the delete. The numbered accounts share one secret and the clock stands
        // still, so the code must read the same even when the selection moves to another account.
        const QString codeBefore = m.text(QStringLiteral("otp_label"));

        m.click(m.rowControl(deleteRow, QStringLiteral("delete_button")));
        // The file and the rows are compared with the same list, so a change that reached only one
        // of them fails here.
        QCOMPARE(names(storedList(m.h.accountsFile())), remaining);
        QCOMPARE(rowNames(m), remaining);
        // With the last account gone the screen returns to its placeholders: no selected account,
        // dashes for the code, a still "30s", no tick, and the empty state in view.
        if (selectedAfter.isEmpty()) {
            QVERIFY(!m.screen()->selected_account());
            QCOMPARE(m.text(QStringLiteral("account_name")),
                     QStringLiteral("Selecciona una cuenta"));
            QCOMPARE(m.text(QStringLiteral("otp_label")), QStringLiteral("--- ---"));
            QCOMPARE(m.text(QStringLiteral("time_left_label")), QStringLiteral("30s"));
            QCOMPARE(m.runningTicks(), 0);
            QVERIFY(m.item(QStringLiteral("empty_state"))->isVisible());
        } else {
            QCOMPARE(m.text(QStringLiteral("account_name")), selectedAfter);
            QCOMPARE(m.text(QStringLiteral("otp_label")), codeBefore); // equal secrets
            // The row number is looked up in the remaining names, because rows below the deleted
            // one have moved up by one.
            QVERIFY(m.row(int(remaining.indexOf(selectedAfter)))->property("selected").toBool());
            QCOMPARE(m.runningTicks(), 1);
        }
    }

    // The first account added to an empty list must be saved, shown as a row, selected and
    // ticking, and the app must return to the main screen.
    void addingToAnEmptyList() {
        FixedClock clock(300);
        Main m;
        m.h.writeAccountsFile(accountsFile(nlohmann::ordered_json::array()));
        m.start();
        QAbstractItemModelTester tester(m.screen()->accountsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(m.screen()->accountsModel()->count(), 0);
        QCOMPARE(m.runningTicks(), 0);
        m.click(m.item(QStringLiteral("add_button")));
        QCOMPARE(m.h.app->sm()->current(), QStringLiteral("add_account"));

        // Calls the callback directly with a finished account, so the form of the add screen is
        // not part of this test. The record has 8 digits, hence the split after 4 below.
        m.screen()->add_account_callback(Account::fromJson(record(QStringLiteral("New"), 8)));
        QCOMPARE(names(storedList(m.h.accountsFile())), QStringList({"New"}));
        QCOMPARE(rowNames(m), QStringList({"New"}));
        QVERIFY(m.row(0)->property("selected").toBool());
        QCOMPARE(m.text(QStringLiteral("otp_label")), grouped(codeAt(300, 8), 4));
        QCOMPARE(m.h.app->sm()->current(), QStringLiteral("main"));
        // Coming back slides right; going to the add screen slides left, as the editing test
        // checks.
        QCOMPARE(m.h.app->sm()->transitionDirection(), QStringLiteral("right"));
        QCOMPARE(m.runningTicks(), 1);
    }

    // Covers records that compare equal, and a delete request for an account that the list does
    // not hold.
    void equalRecordsAndStaleRequests() {
        Main m;
        const auto a = record(QStringLiteral("Same"));
        m.h.writeAccountsFile(accountsFile(listOf({a, record(QStringLiteral("Other")), a})));
        m.start();
        QAbstractItemModelTester tester(m.screen()->accountsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Equal records are one account as far as selection goes.
        QVERIFY(m.row(0)->property("selected").toBool());
        QVERIFY(m.row(2)->property("selected").toBool());
        // The click is on row 2, yet "Other", "Same" remains: with equal records the first match,
        // row 0, is the one removed. Removing row 2 would have left "Same", "Other".
        m.click(m.rowControl(2, QStringLiteral("delete_button")));
        QCOMPARE(names(storedList(m.h.accountsFile())), QStringList({"Other", "Same"}));

        // A record no longer in the list: nothing changes, nothing is raised or written.
        QSignalSpy saveErrors(m.screen(), &MainScreen::saveErrorRequested);
        // The delete above has already logged a save, so the count is taken as a baseline here and
        // must not grow.
        const int saves = linesStartingWith(QStringLiteral("INFO: OTPApp: Guardadas "));
        m.screen()->delete_account(Account::fromJson(record(QStringLiteral("Gone"))));
        QCOMPARE(rowNames(m), QStringList({"Other", "Same"}));
        QCOMPARE(linesStartingWith(QStringLiteral("INFO: OTPApp: Guardadas ")), saves);
        QCOMPARE(saveErrors.size(), 0);
    }

    void editingHandsTheRowToTheEditor() {
        Main m;
        m.h.writeAccountsFile(accountsFile(fixture::numbered(2)));
        m.start();
        m.click(m.rowControl(1, QStringLiteral("edit_button")));
        QCOMPARE(m.h.app->sm()->current(), QStringLiteral("add_account"));
        QCOMPARE(m.h.app->sm()->transitionDirection(), QStringLiteral("left"));
        // Compared by value with the record of row 1, which shows that the editor got the clicked
        // row and not the selected one, row 0.
        QCOMPARE(*m.h.app->addScreen()->editing_account_data(),
                 Account::fromJson(record(QStringLiteral("Account 1"))));
    }

    // Makes the save after a delete fail, then checks the error popup, the list in memory and the
    // untouched file.
    void aSaveThatFails() {
        Main m;
        m.h.writeAccountsFile(accountsFile(fixture::numbered(3)));
        m.start();
        // Keeps the exact bytes, so that even a partial write or a change of format would be
        // noticed later.
        const QByteArray before = [&] {
            QFile f(m.h.accountsFile());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Without write permission on the folder, no file can be created, renamed or replaced
        // inside it, while the existing one stays readable.
        QFile::setPermissions(m.h.dataDir(), QFile::ReadOwner | QFile::ExeOwner);
        // A failing QCOMPARE leaves the function early, so the clean-up hangs on a scope guard.
        // The permissions come first, as nothing can be removed from a read-only folder. The guard
        // is declared after Main and so runs before Main is destroyed.
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(m.h.dataDir(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QDir(m.h.accountsFile()).removeRecursively();
        });
        // Root needs write permission back in effect for both accounts: the file is removed first,
        // then a folder takes its name.
        if (geteuid() == 0) {
            // Permissions do not stop root: an accounts path that is a folder fails the same way.
            QFile::setPermissions(m.h.dataDir(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::remove(m.h.accountsFile());
            QDir().mkpath(m.h.accountsFile());
        }

        m.click(m.rowControl(2, QStringLiteral("delete_button")));
        // The file is written beside the UI: the failure comes when the writer is done.
        QTRY_COMPARE(linesStartingWith(QStringLiteral("ERROR: OTPApp: Error al guardar cuentas: ")),
                     1);
        // A single failed save must give a single popup.
        const QList<QObject*> shown = m.popups(QStringLiteral("save_error_popup"));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0]->property("title").toString(), QStringLiteral("Accounts not saved"));
        QCOMPARE(
            shown[0]->property("message").toString(),
            QStringLiteral("Error saving accounts: changes are kept only until the app closes"));
        // Memory keeps the change, and the rows show the list as memory holds it.
        QCOMPARE(m.screen()->accounts().size(), 2);
        QCOMPARE(rowNames(m), QStringList({"Account 0", "Account 1"}));
        // Left out for root, where the accounts path is now a folder and has no bytes to compare.
        if (geteuid() != 0) {
            QFile f(m.h.accountsFile());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }

        // A record no longer in the list (a request left over from before): nothing changes.
        m.clickAt(m.window(), QPointF(2, m.window()->height() - 2)); // closes the popup
        QTRY_COMPARE(m.popups(QStringLiteral("save_error_popup")).size(), 0);
        // This account was removed from memory by the click above, so the request finds no match:
        // no second save is tried, and the error count stays at 1.
        m.screen()->delete_account(Account::fromJson(record(QStringLiteral("Account 2"))));
        QCOMPARE(linesStartingWith(QStringLiteral("ERROR: OTPApp: Error al guardar cuentas: ")), 1);
        QCOMPARE(m.popups(QStringLiteral("save_error_popup")).size(), 0);
        QCOMPARE(m.screen()->accounts().size(), 2);
    }

    // A counter-based account shows no code until one is asked for; each request advances and
    // saves the counter before the code shows; copy takes the code on show; a failed save shows
    // nothing and leaves the counter.
    void counterBasedCodes() {
        // The time plays no part in the counter-based codes here; codeOf below passes 0 for it.
        FixedClock clock(59);
        Main m;
        nlohmann::ordered_json hotp = record(QStringLiteral("Bank"));
        hotp["type"] = "hotp";
        hotp["counter"] = 5;
        m.h.writeAccountsFile(accountsFile(listOf({hotp, record(QStringLiteral("Other"))})));
        m.start();
        // Gives the code expected for a certain counter by copying the record and changing only
        // that field.
        const auto codeOf = [&](qint64 counter) {
            nlohmann::ordered_json r = hotp;
            r["counter"] = counter;
            return otp::code_at(Account::fromJson(r), 0);
        };
        // Reads the file anew on each call and looks at the first record. A missing counter reads
        // as 0, which matches none of the values expected below.
        const auto counterOnDisk = [&] {
            return storedList(m.h.accountsFile())[0].value("counter", 0);
        };
        // The time-based parts give way to the generate button: this kind of account has no
        // countdown to show.
        QCOMPARE(m.text(QStringLiteral("otp_label")), QStringLiteral("--- ---"));
        QVERIFY(m.item(QStringLiteral("generate_button"))->isVisible());
        QVERIFY(!m.item(QStringLiteral("time_left_label"))->isVisible());

        // The code shown belongs to the counter before the step: 5 gives the code, and 6 is stored
        // as the next one to use.
        m.click(m.item(QStringLiteral("generate_button")));
        QCOMPARE(m.text(QStringLiteral("otp_label")), grouped(codeOf(5), 3));
        QCOMPARE(counterOnDisk(), 6);
        // A code is already on show, so copying takes that one and the stored counter stays at 6.
        m.click(m.item(QStringLiteral("copy_button")));
        QCOMPARE(m.h.clipboard_->value, codeOf(5));
        QCOMPARE(counterOnDisk(), 6);
        m.screen()->copy_next_code(); // none for counter-based codes
        QCOMPARE(m.h.clipboard_->value, codeOf(5));

        // Chosen again, it shows no code; Copy then asks for the next one.
        m.click(m.rowControl(1, QStringLiteral("select_button")));
        QVERIFY(!m.item(QStringLiteral("generate_button"))->isVisible());
        m.click(m.rowControl(0, QStringLiteral("select_button")));
        QCOMPARE(m.text(QStringLiteral("otp_label")), QStringLiteral("--- ---"));
        // No code is on show after the new selection, so copying first generates one: it uses 6,
        // stores 7, and puts the same code on the label and the clipboard.
        m.screen()->copy_token_to_clipboard();
        QCOMPARE(m.h.clipboard_->value, codeOf(6));
        QCOMPARE(m.text(QStringLiteral("otp_label")), grouped(codeOf(6), 3));
        QCOMPARE(counterOnDisk(), 7);

        // An accounts path that is a folder fails every save.
        QFile::remove(m.h.accountsFile());
        QDir().mkpath(m.h.accountsFile());
        const auto restore = qScopeGuard([&] { QDir(m.h.accountsFile()).removeRecursively(); });
        // Emptied first, so that a code copied in spite of the failed save would be seen.
        m.h.clipboard_->value.clear();
        QVERIFY(!m.screen()->generate_code());
        m.settle();
        // The refused request leaves all as it was: the label keeps the code of counter 6 and the
        // counter in memory stays at 7, so the code of 7 is neither shown nor used up.
        QCOMPARE(m.text(QStringLiteral("otp_label")), grouped(codeOf(6), 3));
        QCOMPARE(m.screen()->accounts().at(0).counter(), 7);
        QCOMPARE(m.h.clipboard_->value, QString());
        QTRY_COMPARE(m.popups(QStringLiteral("save_error_popup")).size(), 1);
    }

    // ---- copying and the feedback popups --------------------------------------------------

    void copyingTheCode() {
        // 59 is the last second of a period, so one step of the clock is enough to make the
        // display older than the time.
        FixedClock clock(59);
        Main m;
        m.h.writeAccountsFile(accountsFile(
            listOf({record(QStringLiteral("Eight"), 8), record(QStringLiteral("Other"))})));
        m.start();
        m.click(m.item(QStringLiteral("copy_button")));
        QCOMPARE(m.h.clipboard_->value, codeAt(59, 8));
        // The clipboard gets the bare digits, without the space that the label shows in the
        // middle.
        QVERIFY(
            QRegularExpression(QStringLiteral("^\\d{8}$")).match(m.h.clipboard_->value).hasMatch());

        // In the second after a period's start the copy is fresher than the display.
        clock.set(60);
        // Copying computes the code from the clock, now at 60, while the label waits for the next
        // tick and still shows the code of 59.
        m.screen()->copy_token_to_clipboard();
        QCOMPARE(m.h.clipboard_->value, codeAt(60, 8));
        QCOMPARE(m.text(QStringLiteral("otp_label")), grouped(codeAt(59, 8), 4));

        // Each copy shows its own popup; they hold nothing: a touch outside closes them and
        // reaches what it touched.
        QList<QObject*> shown = m.popups(QStringLiteral("copy_feedback_popup"));
        QCOMPARE(shown.size(), 2);
        for (QObject* p : shown)
            QCOMPARE(p->property("message").toString(), QStringLiteral("¡Copiado!"));
        // One click does two things: it closes both popups and also selects the row beneath the
        // pointer.
        m.click(m.rowControl(1, QStringLiteral("select_button")));
        QCOMPARE(m.popups(QStringLiteral("copy_feedback_popup")).size(), 0);
        QCOMPARE(m.text(QStringLiteral("account_name")), QStringLiteral("Other"));
    }

    // The two platforms differ in what happens once the normal clipboard has failed.
    void copyFailures_data() {
        QTest::addColumn<bool>("android");
        QTest::newRow("desktop") << false;
        QTest::newRow("android") << true;
    }
    void copyFailures() {
        QFETCH(bool, android);
        FixedClock clock(400);
        // Declared before Main, which keeps a pointer to it, so it is destroyed after Main.
        SimulatedAndroid sim;
        Main m;
        m.h.writeAccountsFile(accountsFile(listOf({record(QStringLiteral("A"))})));
        if (android) {
            // Platform and name are set before start(), so the whole run of the app sees them.
            m.h.android = &sim;
            m.h.platformName = QStringLiteral("android");
        }
        m.start();
        m.h.clipboard_->failSet = true;
        QSignalSpy feedback(m.screen(), &MainScreen::copyFeedbackRequested);
        m.click(m.item(QStringLiteral("copy_button")));

        const QStringList out = logging::stdoutHistory();
        // The first line is the same on both platforms, since the normal clipboard is tried first.
        QCOMPARE(out.value(0),
                 QStringLiteral("Error al copiar al portapapeles: clipboard is not available"));
        // On Android the code then goes out through the system's own clip service, with a label.
        // That is neither reported as an error nor announced with a popup.
        if (android) {
            QCOMPARE(out.size(), 1);
            QCOMPARE(sim.clips.size(), 1);
            QCOMPARE(sim.clips[0].first, QStringLiteral("OTP Token"));
            QCOMPARE(sim.clips[0].second, codeAt(400));
            QCOMPARE(feedback.size(), 0);
            QCOMPARE(m.popups(QStringLiteral("copy_feedback_popup")).size(), 0);
        } else {
            // On the desktop the second attempt meets the same failing clipboard, so there are two
            // lines of output and the user sees the error popup.
            QCOMPARE(out.size(), 2);
            QVERIFY(out[1].startsWith(QStringLiteral("Error alternativo al copiar: ")));
            const QList<QObject*> shown = m.popups(QStringLiteral("copy_feedback_popup"));
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0]->property("message").toString(), QStringLiteral("Error al copiar"));
        }
    }

    // The button is disabled without a selection, so the method is called directly: it must leave
    // the clipboard alone and show no popup.
    void copyWithNothingSelected() {
        Main m;
        m.h.writeAccountsFile(accountsFile(nlohmann::ordered_json::array()));
        m.start();
        m.h.clipboard_->value = QStringLiteral("before");
        m.screen()->copy_token_to_clipboard();
        QCOMPARE(m.h.clipboard_->value, QStringLiteral("before"));
        QCOMPARE(m.popups(QStringLiteral("copy_feedback_popup")).size(), 0);
        QVERIFY(!m.item(QStringLiteral("copy_button"))->isEnabled());
    }

    // One row for each kind of popup. wrap is the width of the message label, and closeAfter is
    // the lifetime in milliseconds: 1, 3 and 5 seconds.
    void feedbackPopups_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<bool>("roboto");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("wrap");
        QTest::addColumn<int>("closeAfter");
        QTest::newRow("copy") << "copy_feedback_popup" << QString() << 16 << true
                              << QSizeF(200, 100) << 200.0 << 1000;
        QTest::newRow("export") << "export_feedback_popup"
                                << "Account Backup" << 12 << false << QSizeF(380, 160) << 280.0
                                << 3000;
        QTest::newRow("save error")
            << "save_error_popup"
            << "Accounts not saved" << 14 << false << QSizeF(320, 150) << 280.0 << 5000;
    }
    // Opens the popup of the given kind, checks its look, then lets its lifetime end. The copy and
    // export popups have a method that shows them; the save error is raised through its signal, so
    // no save has to fail.
    void feedbackPopups() {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(int, fontSize);
        QFETCH(bool, roboto);
        QFETCH(QSizeF, size);
        QFETCH(qreal, wrap);
        QFETCH(int, closeAfter);
        Main m;
        m.start();
        // Two lines, to show that a line break in the message reaches the label unchanged.
        const QString message = QStringLiteral("first line\nsecond line");
        if (kind == QLatin1String("copy_feedback_popup"))
            m.screen()->show_copy_feedback(message);
        else if (kind == QLatin1String("export_feedback_popup"))
            m.screen()->show_export_feedback(message);
        else
            emit m.screen()->saveErrorRequested(fixed_text::SAVE_ERROR_TITLE, message);

        const QList<QObject*> shown = m.popups(kind);
        QCOMPARE(shown.size(), 1);
        QObject* popup = shown[0];
        QCOMPARE(popup->property("title").toString(), title);
        QCOMPARE(QSizeF(popup->property("width").toReal(), popup->property("height").toReal()),
                 size);
        auto* label = popup->findChild<QQuickItem*>(QStringLiteral("feedback_message"));
        QVERIFY(label);
        QCOMPARE(label->property("text").toString(), message);
        QCOMPARE(label->width(), wrap);
        QCOMPARE(label->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
        const QFont font = label->property("font").value<QFont>();
        QCOMPARE(font.pixelSize(), fontSize);
        if (roboto)
            QCOMPARE(font.family(), m.h.app->fonts().value(QStringLiteral("Roboto")).toString());

        // It closes itself after its lifetime (the timer is fired here instead of waited for).
        QCOMPARE(m.popups(kind).size(), 1);
        // The expected lifetime is passed along with the popup, so the row's closeAfter takes part
        // in the check.
        QVERIFY(m.fireCloseTimer(popup, closeAfter));
        // Closing and destroying are waited for separately: a closed popup could still exist as a
        // child of the window, and such leftovers would pile up with each message.
        QTRY_COMPARE(m.popups(kind).size(), 0);
        QTRY_VERIFY(m.window()->findChildren<QObject*>(kind).isEmpty()); // destroyed too
    }

    // ---- support popup --------------------------------------------------------------------

    void supportPopup() {
        // Follows the support popup from opening, through a double press of its button, to the
        // delayed closing and browsing, then opens it again and dismisses it.
        Main m;
        m.start();
        // A reference, not a copy, so the later checks see the addresses opened in the meantime.
        const QList<QUrl>& opened = m.h.openedUrls;
        ManualScheduler& timers = *m.h.scheduler;

        m.click(m.item(QStringLiteral("support_button")));
        QCOMPARE(linesStartingWith(QStringLiteral("INFO: Abriendo popup de invitar a donaciones")),
                 1);
        QObject* popup = m.popups(QStringLiteral("support_popup")).value(0);
        QVERIFY(popup);
        QCOMPARE(popup->property("title").toString(), QStringLiteral("Why support this project?"));
        // 500 * 0.7 and 700 * 0.5 both come to 350, so the popup is square at this window size.
        QCOMPARE(popup->property("width").toReal(), 500 * 0.7);
        QCOMPARE(popup->property("height").toReal(), 700 * 0.5);
        auto* icon = popup->findChild<QQuickItem*>(QStringLiteral("support_icon"));
        QCOMPARE(icon->property("text").toString(), QString(QChar(0xF176)));
        QCOMPARE(icon->property("font").value<QFont>().pixelSize(), 48);
        // Compared through rgba(), which rounds to 8 bits a channel; QColor's own comparison uses
        // 16 bits and could differ by a rounding step.
        QCOMPARE(colorOf(icon).rgba(), QColor::fromRgbF(0.95, 0.61, 0.07, 1).rgba());
        QCOMPARE(popup->findChild<QQuickItem*>(QStringLiteral("support_text"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("Support Development\nVisit us and review the details:\n\n") +
                     kSupportUrl);
        auto* button = popup->findChild<QQuickItem*>(QStringLiteral("support_copy_button"));
        QCOMPARE(button->property("text").toString(), QStringLiteral("Copy URL to Clipboard"));

        // Pressed twice before it closes: everything runs twice.
        QCoreApplication::processEvents();
        timers.advance(1000); // nothing left over from the start
        const qint64 pressed = timers.now();
        // The point is worked out once, before the first press, so both presses land on the same
        // spot even though the first one changes the button's text.
        const QPointF centre =
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        m.clickAt(m.window(), centre);
        m.clickAt(m.window(), centre);
        QCOMPARE(m.h.clipboard_->value, kSupportUrl);
        QCOMPARE(button->property("text").toString(), QStringLiteral("URL Copied to Clipboard!"));
        QCOMPARE(linesStartingWith(QStringLiteral("INFO: Copiando URL al Clipboard")), 2);
        QCOMPARE(linesStartingWith(QStringLiteral(
                     "INFO: Intentando abrir la URL en backgroud, no funciona bien en todas las "
                     "plataformas")),
                 2);
        // 0.2 s after the press the popup closes, 0.5 s after it the browser opens.
        QCOMPARE(timers.nextDue(), pressed + 200 - timers.now());
        // The steps stop just short of each deadline and then reach it: 199 and 200 for closing,
        // 499 and 500 for the browser. A delay off by one millisecond would fail.
        timers.advance(199);
        QCOMPARE(m.popups(QStringLiteral("support_popup")).size(), 1);
        timers.advance(1);
        QTRY_COMPARE(m.popups(QStringLiteral("support_popup")).size(), 0);
        timers.advance(299);
        QVERIFY(opened.isEmpty());
        timers.advance(1);
        // Two presses schedule two openings, and closing the popup at 200 has not cancelled them.
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0], QUrl(kSupportUrl));

        // A fresh popup each time; a touch outside closes it without copying or browsing.
        m.h.clipboard_->value.clear();
        // The button's text must be back to its first wording, which shows that the popup's
        // earlier state is not reused.
        m.screen()->open_donations();
        popup = m.popups(QStringLiteral("support_popup")).value(0);
        QVERIFY(popup);
        QCOMPARE(popup->findChild<QQuickItem*>(QStringLiteral("support_copy_button"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("Copy URL to Clipboard"));
        // A point near the window's top left corner, outside the popup.
        m.clickAt(m.window(), QPointF(3, 3));
        QTRY_COMPARE(m.popups(QStringLiteral("support_popup")).size(), 0);
        // Goes well past the 200 and 500 millisecond delays, so an action still scheduled would
        // have run by now. The two openings are those from before.
        timers.advance(1000);
        QVERIFY(m.h.clipboard_->value.isEmpty());
        QCOMPARE(opened.size(), 2);
    }

    // ---- layout upkeep and accessibility --------------------------------------------------

    void scrollAreaFollowsTheWindow() {
        Main m;
        m.start();
        // The height of 640 is the number the checks below build on: the scroll area gets what the
        // top bar leaves.
        m.window()->resize(420, 640);
        QQuickItem* scroll = m.item(QStringLiteral("main_scroll"));
        const qreal bar = m.item(QStringLiteral("top_bar"))->height();
        m.settle();
        QCOMPARE(m.screen()->scrollHeight(), 640 - bar);
        QCOMPARE(scroll->height(), 640 - bar);
        // Checks the position as well as the size: the lower edge has to meet the bottom of the
        // window.
        QCOMPARE(scroll->mapToScene(QPointF(0, scroll->height())).y(), 640.0);

        // Without the layout's metrics the upkeep has nothing to size.
        Main bare(false);
        bare.start();
        // Called directly, since nothing in this screen without a layout need trigger it. The
        // height stays 0 and no error is logged.
        bare.screen()->_adjust_layout_positions();
        QCOMPARE(bare.screen()->scrollHeight(), 0.0);
        QCOMPARE(linesStartingWith(QStringLiteral("ERROR: Error ajustando layout")), 0);
    }

    // Walks the whole accessibility tree of the window, then looks up the controls by role and
    // name as a screen reader would present them.
    void everyControlIsNamedForScreenReaders() {
        FixedClock clock(1000);
        Main m;
        m.h.writeAccountsFile(accountsFile(fixture::numbered(2)));
        m.start();
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(m.window());
        QVERIFY(root);
        QList<QAccessibleInterface*> all;
        // Held in a std::function because the lambda calls itself. It collects parents before
        // their children and skips children that come back as null.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* i) {
            all << i;
            for (int c = 0; c < i->childCount(); ++c)
                if (QAccessibleInterface* child = i->child(c))
                    walk(child);
        };
        walk(root);
        // Gives the first element with this role and exactly this name, or null. The cast on the
        // last line is needed because both returns must have the same type for the lambda.
        const auto find = [&](QAccessible::Role role, const QString& name) {
            for (QAccessibleInterface* i : all)
                if (i->role() == role && i->text(QAccessible::Name) == name)
                    return i;
            return static_cast<QAccessibleInterface*>(nullptr);
        };
        QStringList barButtons;
        for (QAccessibleInterface* i : all) {
            // Hidden buttons are passed over, as they are not offered to the user at this moment.
            if (i->role() != QAccessible::Button || i->state().invisible)
                continue;
            const QString name = i->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty(), "a button without a name");
            // 0xE000 to 0xF8FF is Unicode's private use area, where icon fonts keep their glyphs;
            // the support icon 0xF176 lies in it. Such a character in a name would mean nothing
            // when read aloud.
            for (QChar c : name)
                QVERIFY2(c.unicode() < 0xE000 || c.unicode() > 0xF8FF, qPrintable(name));
        }
        for (const char* name : {"Add account", "Export backups", "Support", "Copy code"})
            QVERIFY2(find(QAccessible::Button, QString::fromLatin1(name)), name);
        QVERIFY(find(QAccessible::List, QStringLiteral("Accounts")));
        QAccessibleInterface* item = find(QAccessible::ListItem, QStringLiteral("Account 1"));
        QVERIFY(item);
        // The issuer serves as the description of the row, beside the account's name.
        QCOMPARE(item->text(QAccessible::Description), QStringLiteral("Example"));
        QVERIFY(find(QAccessible::Button, QStringLiteral("Edit")));
        QVERIFY(find(QAccessible::Button, QStringLiteral("Delete")));

        const QString code = codeAt(1000);
        // The spoken form puts a space after each character so that digits are read one by one.
        // "123 456" becomes "1 2 3   4 5 6", with three spaces in the middle, and chopped(1) drops
        // the one at the end.
        QString spoken;
        for (QChar c : grouped(code, 3))
            spoken += QString(c) + QLatin1Char(' ');
        QAccessibleInterface* codeLabel = find(QAccessible::StaticText, spoken.chopped(1));
        QVERIFY(codeLabel);
        QCOMPARE(codeLabel->text(QAccessible::Description), QStringLiteral("Current code"));
        // 1000 mod 30 is 10, so 20 seconds are left.
        QAccessibleInterface* seconds = find(QAccessible::StaticText, QStringLiteral("20s"));
        QVERIFY(seconds);
        QCOMPARE(seconds->text(QAccessible::Description), QStringLiteral("Seconds left"));
        // The bar carries "Seconds left" as its name, while the label carries it as its
        // description, because the label's name is the time itself.
        QVERIFY(find(QAccessible::ProgressBar, QStringLiteral("Seconds left")));
        QAccessibleInterface* name = find(QAccessible::StaticText, QStringLiteral("Account 0"));
        QVERIFY(name);
        QCOMPARE(name->text(QAccessible::Description), QStringLiteral("Selected account"));
    }
};

// Supplies main() with an application object and runs the private slots. The class is declared in
// a .cpp file, so moc's output has to be included after it.
QTEST_MAIN(TestMainScreen)
#include "tst_main_screen.moc"
