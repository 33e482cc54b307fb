// User journeys through the real layout, offscreen, driven by objectName like a user drives it:
// clicks, typed text, key 27. Each starts from a fresh data directory; any QML warning fails it,
// and no secret may appear in the log or on standard output.
#include "add_account_screen.h"
#include "core/accounts_store.h"
#include "core/clock.h"
#include "core/export_utils.h"
#include "core/totp_logic.h"
#include "main_screen.h"
#include "support/app/simulated_android.h"
#include "support/app_harness.h"
#include "support/temp_env.h"

#include <QQuickItem>

namespace {
// The journeys hand these same values to checkClean, which looks for them as plain text in
// everything logged.
const QString kTyped = QStringLiteral("JBFHX9CSUMMI2IFVJBFHX9CSUMMI2IFV");
const QString kLinked = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// Mouse events take window coordinates, so the centre is mapped out of the item's own system. An
// unscaled 40 by 20 item whose corner is at (100, 50) gives (120, 60).
QPoint centerOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}
} // namespace

// Each journey builds an AppHarness around the app, acts through the click and type helpers, waits
// for the screen to change and then compares what is shown with what is in the accounts file. init
// starts log capture from empty and redirects exports to m_home, and cleanup puts the global
// export environment and clock back. Every journey ends with checkClean, which reads all that was
// logged since init. m_home is shared by the whole class, so files exported by one journey are
// still there for those that run later.
class TestJourneys : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    // The event goes to the window at the item's centre and not to the item itself, so a popup
    // lying on top receives the click, as it would from a user.
    void click(AppHarness& h, QQuickItem* item) {
        QVERIFY(item);
        QVERIFY2(item->isVisible(), qPrintable(item->objectName()));
        QTest::mouseClick(h.app->window(), Qt::LeftButton, {}, centerOf(item));
    }
    void click(AppHarness& h, const QString& name) { click(h, h.item(name)); }
    // Existing text is not cleared: the characters go in at the cursor. Each one is sent as a key
    // event without a real key code, and the field takes the text the event carries. Focus must
    // have arrived first, because key events go to whichever item holds it.
    void type(AppHarness& h, const QString& input, const QString& text) {
        QQuickItem* field = h.item(input);
        QVERIFY(field);
        field->forceActiveFocus();
        QTRY_VERIFY(field->hasActiveFocus());
        for (const QChar c : text) // Qt 6.4 types strings only into widgets; windows take keys
            QTest::sendKeyEvent(QTest::Click, h.app->window(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }
    // The comparison keeps polling while the event loop runs, so a delayed switch is fine. The
    // extra round of events lets work queued by the switch finish before the caller goes on.
    void waitForScreen(AppHarness& h, const QString& name) {
        QTRY_COMPARE(h.app->sm()->current(), name);
        QCoreApplication::processEvents();
    }
    // The items of list rows in the order they stand on screen.
    QList<QQuickItem*> rows(AppHarness& h, const QString& name) {
        QList<QQuickItem*> list = h.items(name);
        // Hidden items, and items no longer attached to a window, can still be found by name.
        // Dropping them makes the count and the indexes match the rows a user sees.
        list.removeIf([](QQuickItem* i) { return !i->isVisible() || !i->window(); });
        std::sort(list.begin(), list.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        return list;
    }
    // The named object has to exist, as the pointer is used directly. Reading the property by name
    // lets one helper serve labels and input fields alike.
    QString text(AppHarness& h, const QString& name) {
        return h.item<QObject>(name)->property("text").toString();
    }
    // A new store reads the file from disk, so the result shows what was really saved and not what
    // the app holds in memory. The ordered JSON type keeps the keys as they stand in the file.
    QList<Account> fileAccounts(AppHarness& h) {
        AccountList out;
        const nlohmann::ordered_json member = AccountsStore(h.accountsFile()).get("accounts");
        for (const auto& r : member["list"])
            out.append(Account::fromJson(r));
        return out;
    }
    // QML warnings are recognised by their text, which names a qrc:/ source or QML. The search for
    // secrets is case-sensitive, so a secret entered in another case must be passed in that form
    // too. With an empty list just the warnings are checked.
    void checkClean(const QStringList& secrets) {
        const QStringList lines = logging::history() + logging::stdoutHistory();
        for (const QString& line : lines) {
            QVERIFY2(!line.contains(QLatin1String("qrc:/")) && !line.contains(QLatin1String("QML")),
                     qPrintable(line));
            for (const QString& s : secrets)
                QVERIFY2(!line.contains(s), qPrintable(QStringLiteral("secret in: ") + line));
        }
    }

private slots:
    void init() {
        logging::install();
        // Both histories are cleared before each test, so a line logged by an earlier journey
        // cannot fail this one.
        logging::clearHistory();
        logging::clearStdoutHistory();
        export_utils::Environment env = export_utils::defaultEnvironment();
        const QString home = m_home.path();
        // Exports go to the Downloads folder under this home, so the tester's real one stays
        // untouched. The lambda keeps its own copy of the path.
        env.homeDir = [home] { return home; };
        export_utils::setEnvironment(env);
    }
    // Qt Test calls this after a failed test too, so the replaced home and clock, both global, do
    // not reach the next one.
    void cleanup() {
        export_utils::resetEnvironment();
        vclock::resetClock();
    }

    void firstStartTicks() {
        FixedClock clock(1699999985); // 25 s left in its period
        AppHarness h(true);
        h.start(true);
        QCOMPARE(text(h, "account_name"), QStringLiteral("Test Account [Default]"));
        QVERIFY(QRegularExpression("^\\d{3} \\d{3}$").match(text(h, "otp_label")).hasMatch());
        // The time 1699999985 leaves 5 when divided by 30, so 30 - 5 = 25 seconds remain.
        QCOMPARE(text(h, "time_left_label"), QStringLiteral("25s"));
        clock.advance(1);
        QTimer* tick = h.app->mainScreen()->update_event();
        QVERIFY(tick && tick->isActive() && tick->interval() == 1000);
        // The timeout is emitted by hand through the meta-object, so the test does not wait a real
        // second. The clock was moved first, because the handler works out the remaining time from
        // it.
        QMetaObject::invokeMethod(tick, "timeout");
        QCOMPARE(text(h, "time_left_label"), QStringLiteral("24s"));
        QCOMPARE(rows(h, "select_button").size(), 1);
        checkClean({accounts_file::sampleAccount().secret()});
    }

    // The editor is built on its first showing, or a moment earlier once the pointer rests on a
    // control that opens it; either way it opens filled, with the name ready for typing.
    void editorOpensFilledAndFocused_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("digits");
        const QString sample = accounts_file::sampleAccount().text("name");
        // Two controls, each with and without hovering, make the four rows. Adding expects empty
        // fields, while editing expects the sample account's name and its 6 digits.
        QTest::newRow("add, built when shown") << "add_button" << false << QString() << QString();
        QTest::newRow("add, built ahead") << "add_button" << true << QString() << QString();
        QTest::newRow("edit, built when shown") << "edit_button" << false << sample << "6";
        QTest::newRow("edit, built ahead") << "edit_button" << true << sample << "6";
    }
    void editorOpensFilledAndFocused() {
        QFETCH(QString, control);
        QFETCH(bool, hover);
        QFETCH(QString, name);
        QFETCH(QString, digits);
        AppHarness h(true);
        h.start(true);
        QQuickItem* button = h.item(control);
        QVERIFY(button);
        if (hover) {
            button->setProperty("hoverEnabled", true); // off on the offscreen platform
            // The pointer first rests away from the button, so the second move really enters it
            // and counts as hovering.
            QTest::mouseMove(h.app->window(), QPoint(1, 300));
            QTest::mouseMove(h.app->window(), centerOf(button));
            QTRY_VERIFY(button->property("hovered").toBool());
        }
        // Before the click the name field exists only if hovering has already built the editor, so
        // its presence must equal the flag. This is what tells the two ways of building apart.
        QCOMPARE(h.item("name_input") != nullptr, hover);
        click(h, button);
        waitForScreen(h, "add_account");
        QQuickItem* input = h.item("name_input");
        QVERIFY(input);
        QTRY_VERIFY(input->hasActiveFocus());
        QCOMPARE(input->property("text").toString(), name);
        QCOMPARE(text(h, "digits_input"), digits);
        checkClean({});
    }

    void addCopyEditDeleteExportRestart() {
        // The fixed time keeps the code on screen and the one computed below in the same 30 s
        // period.
        FixedClock clock(1700000000);
        // The directory is declared outside the inner block, so it outlives the first app. The
        // block's end destroys that app before the second one opens the same files.
        QTemporaryDir data;
        QByteArray saved;
        {
            AppHarness h(true, data.path());
            h.start(true);
            // Add through the form.
            click(h, "add_button");
            waitForScreen(h, "add_account");
            type(h, "name_input", "Mail");
            type(h, "issuer_input", "Example");
            type(h, "secret_input", kTyped.toLower());
            click(h, "save_button");
            waitForScreen(h, "main");
            QCOMPARE(text(h, "account_name"), QStringLiteral("Mail"));
            // The expected code comes from the upper-case secret, while the form was given it in
            // lower case, so a match shows that case makes no difference. The values 6 and 30 are
            // what the form uses when those fields are left alone.
            const QString code = totp_logic::generate_totp_at(kTyped, 6, 30, 1700000000);
            // The label splits the code into halves: 123456 would show as "123 456".
            QCOMPARE(text(h, "otp_label"), code.left(3) + ' ' + code.mid(3));
            QList<Account> stored = fileAccounts(h);
            // The sample account is the first entry and the new one follows it, so index 1 is
            // "Mail" here.
            QCOMPARE(stored.size(), 2);
            QStringList keys;
            for (auto it = stored[1].json().begin(); it != stored[1].json().end(); ++it)
                keys << QString::fromStdString(it.key());
            QCOMPARE(keys, QStringList({"name", "issuer", "secret", "digits", "period"}));

            // Select the sample, then the new one again, and copy: the clipboard holds the bare
            // code. The new row comes in once its save is back from the writer.
            QTRY_COMPARE(rows(h, "select_button").size(), 2);
            click(h, rows(h, "select_button").at(0));
            QTRY_COMPARE(text(h, "account_name"), QStringLiteral("Test Account [Default]"));
            click(h, rows(h, "select_button").at(1));
            QTRY_COMPARE(text(h, "account_name"), QStringLiteral("Mail"));
            click(h, "copy_button");
            QCOMPARE(h.clipboard_->value, code);
            // The confirmation closes itself after 1 s.
            QCOMPARE(h.openPopups("copy_feedback_popup").size(), 1);
            QVERIFY(h.fireCloseTimer(h.openPopups("copy_feedback_popup").at(0), 1000));
            QTRY_COMPARE(h.openPopups("copy_feedback_popup").size(), 0);

            // Edit it.
            click(h, rows(h, "edit_button").at(1));
            waitForScreen(h, "add_account");
            QCOMPARE(h.item<QObject>("name_input")->property("text").toString(),
                     QStringLiteral("Mail"));
            // Typing continues after the name already in the field, so "Mail" becomes "Mail 2".
            type(h, "name_input", " 2");
            click(h, "save_button");
            waitForScreen(h, "main");
            QTRY_COMPARE(text(h, "account_name"), QStringLiteral("Mail 2"));
            QCOMPARE(fileAccounts(h).at(1).name(), QStringLiteral("Mail 2"));

            // Escape on the editor goes back without saving.
            click(h, "add_button");
            waitForScreen(h, "add_account");
            type(h, "name_input", "Never saved");
            QTest::keyClick(h.app->window(), Qt::Key_Escape);
            waitForScreen(h, "main");
            QCOMPARE(fileAccounts(h).size(), 2);

            // Export: the plain files only after the question, both in the home's Downloads.
            const QDir downloads(m_home.filePath("Downloads"));
            click(h, "export_button");
            QTRY_VERIFY(h.item("export_plain_item"));
            click(h, "export_plain_item");
            QTRY_COMPARE(h.openPopups("export_confirm_popup").size(), 1);
            QCOMPARE(text(h, "export_confirm_message"),
                     QStringLiteral("These files hold every secret in plain text: anyone who can "
                                    "read them can make your codes."));
            click(h, "export_cancel_button");
            QTRY_COMPARE(h.openPopups("export_confirm_popup").size(), 0);
            // The pattern is wider than the one used after confirming, so a file of any export
            // kind counts against the cancelled attempt.
            QCOMPARE(downloads.entryList({"Vorlix-*"}, QDir::Files).size(), 0);
            click(h, "export_button");
            // The menu item was created by the first opening and still exists, so this time the
            // wait is for it to become visible.
            QTRY_VERIFY(h.item("export_plain_item")->isVisible());
            click(h, "export_plain_item");
            QTRY_COMPARE(h.openPopups("export_confirm_popup").size(), 1);
            click(h, "export_confirm_button");
            QTRY_COMPARE(downloads.entryList({"Vorlix-BAK-*"}, QDir::Files).size(), 2);
            // The export report closes itself after 3 s.
            QCOMPARE(h.openPopups("export_feedback_popup").size(), 1);
            QVERIFY(h.fireCloseTimer(h.openPopups("export_feedback_popup").at(0), 3000));
            QTRY_COMPARE(h.openPopups("export_feedback_popup").size(), 0);

            // Add a third one and delete the second.
            click(h, "add_button");
            waitForScreen(h, "add_account");
            type(h, "name_input", "Bank");
            type(h, "secret_input", kLinked);
            click(h, "save_button");
            waitForScreen(h, "main");
            // The rows are now the sample, "Mail 2" and "Bank". Deleting index 1 removes "Mail 2",
            // which is why "Bank" is at index 1 afterwards.
            click(h, rows(h, "delete_button").at(1));
            QTRY_COMPARE(rows(h, "select_button").size(), 2);
            const QList<Account> left = fileAccounts(h);
            QCOMPARE(left.size(), 2);
            QCOMPARE(left.at(1).name(), QStringLiteral("Bank"));
            QFile f(h.accountsFile());
            QVERIFY(f.open(QIODevice::ReadOnly));
            saved = f.readAll();
        }
        // Quit and start again on the same data directory: the list comes back as left, untouched.
        AppHarness again(true, data.path());
        again.start(true);
        QCOMPARE(rows(again, "select_button").size(), 2);
        // The new start selects the first account, not the one that was last in use.
        QCOMPARE(text(again, "account_name"), QStringLiteral("Test Account [Default]"));
        QFile f(again.accountsFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The comparison is byte for byte, so even a save that only changed the formatting or the
        // key order would fail.
        QCOMPARE(f.readAll(), saved);
        checkClean({kTyped, kTyped.toLower(), kLinked, accounts_file::sampleAccount().secret()});
    }

    // An account keeps its keys in the order in which they were read. The first account here
    // starts with its period, unlike the name-first order the editor writes, so a save that sorted
    // or rebuilt the keys would show.
    void restartKeepsListAndKeyOrder() {
        QByteArray before;
        {
            AppHarness h(true);
            h.writeAccountsFile(
                "{\"accounts\": {\"list\": ["
                "{\"period\": 60, \"secret\": \"JBFHX9CSUMMI2IFV\", \"name\": \"B\"},"
                "{\"name\": \"A\", \"issuer\": \"X\", \"secret\": \"GEZDGNBV\", \"digits\": 8, "
                "\"period\": 30}]}}");
            h.start(true);
            QCOMPARE(rows(h, "select_button").size(), 2);
            // Deleting the second account forces the save and leaves only "B" in the file, so the
            // key positions compared below all belong to "B".
            click(h, rows(h, "delete_button").at(1)); // a save happens
            QTRY_COMPARE(rows(h, "select_button").size(), 1);
            QFile f(h.accountsFile());
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }
        QVERIFY(before.indexOf("\"period\"") < before.indexOf("\"secret\""));
        QVERIFY(before.indexOf("\"secret\"") < before.indexOf("\"name\""));
        AppHarness h(true);
        // This app gets the saved bytes written into its own data directory, so it starts from
        // exactly what the first one left.
        h.writeAccountsFile(before);
        h.start(true);
        QCOMPARE(rows(h, "select_button").size(), 1);
        QCOMPARE(text(h, "account_name"), QStringLiteral("B"));
        checkClean({"JBFHX9CSUMMI2IFV", "GEZDGNBV"});
    }

    void linkOnAndroidFromLaunchToSavedAccount() {
        // The harness keeps a plain pointer to this object, so it is declared first and destroyed
        // last.
        SimulatedAndroid sim;
        // QString::arg replaces the lowest-numbered marker, here %1, with the secret. The %40
        // stays in the link as the escaped @ sign, for the app to decode.
        sim.setLaunchIntent(SimulatedAndroid::viewIntent(
            QStringLiteral(
                "otpauth://totp/Shop:me%40example.com?secret=%1&issuer=Shop&digits=8&period=60")
                .arg(kLinked)));
        AppHarness h(true);
        h.android = &sim;
        h.platformName = QStringLiteral("android");
        h.start(false);
        h.app->window()->resize(360, 740); // a phone: the system sizes the window, not the app
        h.app->on_start();
        QCOMPARE(h.app->sm()->current(), QStringLiteral("main"));
        // Advancing by 999 ms and then by 1 ms tests the exact limit: the link must not open the
        // editor before the full second has passed.
        h.scheduler->advance(999);
        QCoreApplication::processEvents();
        QCOMPARE(h.app->sm()->current(), QStringLiteral("main"));
        h.scheduler->advance(1); // the ready mark, 1 s after start
        waitForScreen(h, "add_account");
        QCOMPARE(h.item<QObject>("name_input")->property("text").toString(),
                 QStringLiteral("me@example.com"));
        QCOMPARE(h.item<QObject>("digits_input")->property("text").toString(), QStringLiteral("8"));
        click(h, "save_button");
        // The wait carries the editor's status text as its message, so if the save is refused the
        // reason appears in the test output.
        QTRY_VERIFY2(h.app->sm()->current() == QStringLiteral("main"),
                     qPrintable(text(h, "status_label")));
        waitForScreen(h, "main");
        QCOMPARE(text(h, "account_name"), QStringLiteral("me@example.com"));
        // Eight digits split into two groups of four, where the default six give two groups of
        // three.
        QVERIFY(QRegularExpression("^\\d{4} \\d{4}$").match(text(h, "otp_label")).hasMatch());
        const QList<Account> stored = fileAccounts(h);
        QCOMPARE(stored.size(), 2);
        // The issuer prefix "Shop:" is gone from the name, %40 has become @, and digits and period
        // are stored as numbers and not as strings.
        QCOMPARE(stored[1], makeAccount({{"name", "me@example.com"},
                                         {"issuer", "Shop"},
                                         {"secret", kLinked.toStdString()},
                                         {"digits", 8},
                                         {"period", 60}}));
        checkClean({kLinked, accounts_file::sampleAccount().secret()});
    }
};

// These journeys open real windows, so the main function has to create a GUI application.
QTEST_MAIN(TestJourneys)
#include "tst_journeys.moc"
