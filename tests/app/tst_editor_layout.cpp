// The account editor through its real layout offscreen: typing, clicking, keys, and the form's
// fit and accessible names at both window sizes.
#include "add_account_screen.h"
#include "core/totp_logic.h"
#include "main_screen.h"
#include "support/app_harness.h"
#include "support/temp_env.h"

#include <QAccessible>
#include <QtQuickTest/quicktest.h>

namespace {
using json = nlohmann::ordered_json;

const QString kSecret = QStringLiteral("JBSWY3DPEHPK3PXP");
const QString kInputs[] = {"name_input", "issuer_input", "secret_input", "digits_input",
                           "period_input"};

// Types text into the focused item of the window, one key at a time ("\b" is backspace).
void typeKeys(QWindow* window, const QString& text) {
    // Keys are sent to the window, not to an item, so whatever holds the focus receives them.
    // toLatin1 limits the text to Latin-1 characters.
    for (const QChar c : text) {
        if (c == QLatin1Char('\b'))
            QTest::keyClick(window, Qt::Key_Backspace);
        else
            QTest::keyClick(window, c.toLatin1());
    }
}

// The item's own rectangle in the window (a text input's boundingRect is its text's).
QRectF sceneRect(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// What a screen reader finds: the visible accessible nodes, by name.
void collectNames(QAccessibleInterface* node, QStringList& names) {
    // An invisible node ends the walk for its whole subtree, so controls inside a hidden screen
    // are not collected.
    if (!node || node->state().invisible)
        return;
    // Nodes without a name add an empty string, which does no harm because the caller counts
    // particular names.
    names << node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i)
        collectNames(node->child(i), names);
}
} // namespace

class TestEditorLayout : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> h;
    QQuickWindow* win() { return h->app->window(); }
    AddAccountScreen* editor() { return h->app->addScreen(); }
    QString current() { return h->app->sm()->current(); }

    QQuickItem* item(const QString& name) {
        QQuickItem* found = h->item(name);
        if (!found)
            qWarning("no item %s", qPrintable(name));
        return found;
    }
    void click(const QString& name) {
        QQuickItem* target = item(name);
        QVERIFY(target && target->isVisible());
        const QPointF c = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, c.toPoint());
    }
    void type(const QString& name, const QString& text) {
        QQuickItem* input = item(name);
        QVERIFY(input);
        input->forceActiveFocus();
        QVERIFY(input->hasActiveFocus());
        typeKeys(win(), text);
    }
    // Waits until the screen `name` is current, its item `anchorItem` in the window and no
    // layout of the window waiting to be done (screens switch without their slide here).
    void waitFor(const QString& screen, const QString& anchorItem) {
        QTRY_COMPARE(current(), screen);
        QQuickItem* anchor = item(anchorItem);
        QVERIFY(anchor);
        QTRY_VERIFY(!QQuickTest::qIsPolishScheduled(win()) && [&] {
            const qreal x = anchor->mapToScene(QPointF(0, 0)).x();
            return x >= 0 && x < win()->width();
        }());
    }
    void openEditor() {
        click("add_button");
        waitFor("add_account", "name_input");
    }
    QString inputText(const QString& name) { return item(name)->property("text").toString(); }

private slots:
    void initTestCase() { logging::install(); }
    void init() {
        h = std::make_unique<AppHarness>(true);
        logging::clearHistory();
    }
    // Looks at the history that init cleared, so a QML warning fails the very test that caused it.
    void cleanup() {
        // The layout must load and run without a single QML warning.
        for (const QString& line : logging::history())
            if (line.startsWith("WARNING:") &&
                (line.contains(".qml") || line.contains("qrc:") || line.contains("QML")))
                QFAIL(qPrintable(line));
        // The layout goes before the application object, as at the end of the real program.
        h->engine.reset();
        h.reset();
    }

    void typeAndSaveShowsNewAccount() {
        // Set before start, so the code shown is predictable. 1700000000 = 30 * 56666666 + 20, so
        // the clock stands 20 seconds into a period.
        FixedClock clock(1700000000);
        h->start(true);
        openEditor();
        // A new account shows the check glyph; editing an existing one shows 0xF3EB instead.
        QCOMPARE(item("save_button")->property("text").toString(), QString(QChar(0xF12C)));
        type("name_input", "Work");
        type("secret_input", "jbsw y3dp ehpk 3pxp");
        click("save_button");

        // Retried, because the effect of the click may need a turn of the event loop.
        QTRY_COMPARE(current(), QStringLiteral("main"));
        QCOMPARE(item("account_name")->property("text").toString(), QStringLiteral("Work"));
        const QString code = totp_logic::generate_totp_at(kSecret, 6, 30, 1700000000);
        // The label splits the six digits in the middle, so 123456 would be shown as "123 456".
        QCOMPARE(item("otp_label")->property("text").toString(), code.left(3) + ' ' + code.mid(3));
        QFile f(h->accountsFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const json list = json::parse(f.readAll().toStdString())["accounts"]["list"];
        // New accounts are appended, so the saved one is the last in the file whatever the list
        // held before.
        const json& added = list.back();
        QStringList keys;
        for (auto it = added.begin(); it != added.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, QStringList({"name", "issuer", "secret", "digits", "period"}));
        QCOMPARE(added["secret"].get<std::string>(), kSecret.toStdString());
        QCOMPARE(added["digits"].get<int>(), 6);
    }

    void escapeLeavesEditorOnly() {
        h->start(true);
        openEditor();
        type("name_input", "Draft");
        // The typed text has to reach the controller first; otherwise the empty value after Escape
        // would prove nothing.
        QCOMPARE(editor()->property("name_text").toString(), QStringLiteral("Draft"));
        QTest::keyClick(win(), Qt::Key_Escape);
        // Compared at once, without a retry: the current screen changes during the key press, even
        // if the slide takes longer.
        QCOMPARE(current(), QStringLiteral("main"));
        QCOMPARE(editor()->property("name_text").toString(), QString());
        // The item is checked as well as the property, to show that clearing the controller also
        // empties what is displayed.
        QCOMPARE(inputText("name_input"), QString());
        // Keys typed on the main screen do not reach the hidden form.
        typeKeys(win(), "zz");
        QCOMPARE(editor()->property("name_text").toString(), QString());
        // Escape on the main screen is not the editor's.
        QTest::keyClick(win(), Qt::Key_Escape);
        QCOMPARE(current(), QStringLiteral("main"));
        QVERIFY(!h->app->dispatch_key(27));
    }

    // Paste, Tab order, a failed save that keeps the form, then Enter in the last input saves.
    void keyboardPasteAndFailedSave() {
        h->start(true);
        openEditor();
        h->clipboard_->value = "jbsw y3dp ehpk 3pxp";
        type("name_input", "Home");
        click("secret_paste_button");
        QCOMPARE(inputText("secret_input"), QStringLiteral("jbsw y3dp ehpk 3pxp"));
        // 16 letters and 3 spaces make 19, so the cursor stands at the end of the pasted text.
        QCOMPARE(item("secret_input")->property("cursorPosition").toInt(), 19);

        item("name_input")->forceActiveFocus();
        // Four Tab presses lead from the name to the period through the inputs alone; the copy and
        // paste buttons beside them are not stops.
        for (int i = 1; i < 5; ++i) {
            QTest::keyClick(win(), Qt::Key_Tab);
            QVERIFY2(item(kInputs[i])->hasActiveFocus(), qPrintable(kInputs[i]));
        }

        // One below the lower limit of 2, while name and secret are fine, so the digits alone make
        // the save fail.
        type("digits_input", "1");
        click("save_button");
        QQuickItem* status = item("status_label");
        QCOMPARE(status->property("text").toString(),
                 QStringLiteral("Error: Digits must be between 2 and 16"));
        QVERIFY(status->isVisible());
        QCOMPARE(status->property("color").value<QColor>(), QColor::fromRgbF(1, 0, 0, 1));
        QCOMPARE(current(), QStringLiteral("add_account"));
        QCOMPARE(inputText("name_input"), QStringLiteral("Home"));
        // The failed save must not put the normalised secret into the field; the text stays as it
        // was pasted.
        QCOMPARE(inputText("secret_input"), QStringLiteral("jbsw y3dp ehpk 3pxp"));
        QCOMPARE(inputText("digits_input"), QStringLiteral("1"));

        // The field still holds "1" with the cursor behind it. The backspace removes it, leaving
        // "8" rather than "18".
        type("digits_input", "\b8");
        type("period_input", "60");
        // The focus is still in the period input after typing there, so Return acts as the save
        // from the last field.
        QTest::keyClick(win(), Qt::Key_Return);
        QTRY_COMPARE(current(), QStringLiteral("main"));
        const Account& added = h->app->mainScreen()->accounts().last();
        QCOMPARE(added.name(), QStringLiteral("Home"));
        QCOMPARE(added.json()["digits"].get<int>(), 8);
        QCOMPARE(added.json()["period"].get<int>(), 60);
    }

    // Edit mode from the row's edit control: pencil glyph, values shown, the title follows.
    void editFromRowShowsRecord() {
        h->writeAccountsFile(R"({"accounts": {"list": [
            {"name": "Mail", "secret": "JBSWY3DPEHPK3PXP", "issuer": "Acme", "digits": 8,
             "period": 60}]}})");
        h->start(true);
        h->app->mainScreen()->edit_row(0);
        waitFor("add_account", "name_input");
        QCOMPARE(item("save_button")->property("text").toString(), QString(QChar(0xF3EB)));
        QCOMPARE(item("save_button")->property("font").value<QFont>().family(),
                 h->app->fonts().value("Icons").toString());
        const QStringList shown = {inputText("name_input"), inputText("issuer_input"),
                                   inputText("secret_input"), inputText("digits_input"),
                                   inputText("period_input")};
        QCOMPARE(shown, QStringList({"Mail", "Acme", kSecret, "8", "60"}));
        click("back_button");
        QTRY_COMPARE(current(), QStringLiteral("main"));
        QCOMPARE(h->app->mainScreen()->accounts().size(), 1);
    }

    // The icon follows the issuer until one is chosen from the searchable chooser (by keyboard
    // here) or none is.
    void chooseIconFromTheLayout() {
        h->start(true);
        openEditor();
        type("issuer_input", "GitHub");
        QQuickItem* preview = item("icon_preview");
        QTRY_COMPARE(preview->property("slug").toString(), QStringLiteral("github"));

        // Reached by the keyboard below the fold, the control is scrolled into view.
        item("choose_icon_button")->forceActiveFocus();
        QTRY_VERIFY(sceneRect(item("choose_icon_button")).bottom() <=
                    sceneRect(item("save_button")).top());
        QTest::keyClick(win(), Qt::Key_Space);
        QTRY_VERIFY(item("icon_search_input") && item("icon_search_input")->hasActiveFocus());
        typeKeys(win(), "gitlab");
        QTRY_VERIFY(item("icon_grid") && item("icon_grid")->property("count").toInt() >= 1);
        QTest::keyClick(win(), Qt::Key_Down);
        QVERIFY(item("icon_grid")->hasActiveFocus());
        QTest::keyClick(win(), Qt::Key_Return);
        QTRY_VERIFY(!item("icon_search_input"));
        QCOMPARE(editor()->iconChoice(), QStringLiteral("gitlab"));
        QCOMPARE(preview->property("slug").toString(), QStringLiteral("gitlab"));

        item("no_icon_button")->forceActiveFocus();
        QTest::keyClick(win(), Qt::Key_Space);
        QCOMPARE(editor()->iconChoice(), QStringLiteral("none"));
        QCOMPARE(preview->property("slug").toString(), QString());
        QCOMPARE(preview->property("letter").toString(), QStringLiteral("G"));
    }

    // A Steam record opens with "Advanced" open and its choice shown; Digits and Period are
    // disabled; choosing another type by keyboard enables them and shows the counter for hotp.
    void advancedShowsTheKind() {
        h->writeAccountsFile(R"({"accounts": {"list": [
            {"name": "Gamer", "secret": "JBSWY3DPEHPK3PXP", "issuer": "Steam", "digits": 5,
             "period": 30, "type": "steam"}]}})");
        h->start(true);
        h->app->mainScreen()->edit_row(0);
        waitFor("add_account", "name_input");
        QTRY_VERIFY(item("advanced_fields")->isVisible());
        QVERIFY(item("type_steam")->property("checked").toBool());
        QVERIFY(!item("digits_input")->isEnabled());
        QVERIFY(!item("period_input")->isEnabled());
        QVERIFY(!item("counter_input")->isVisible());
        QStringList names;
        collectNames(QAccessible::queryAccessibleInterface(win()), names);
        for (const char* name : {"Advanced", "Counter-based", "SHA-256", "Groups", "Note"})
            QVERIFY2(names.contains(QLatin1String(name)), name);

        item("type_hotp")->forceActiveFocus();
        QTest::keyClick(win(), Qt::Key_Space);
        QTRY_COMPARE(editor()->property("type_text").toString(), QStringLiteral("hotp"));
        QVERIFY(item("digits_input")->isEnabled());
        QTRY_VERIFY(item("counter_input")->isVisible());

        // "Advanced" closes and opens again.
        click("advanced_button");
        QTRY_VERIFY(!item("advanced_fields")->isVisible());
    }

    // Everything a user needs fits at both sizes, and each control has its own accessible name.
    void formFitsAndIsNamed_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("500x700") << QSize(500, 700);
        QTest::newRow("300x600") << QSize(300, 600);
    }
    void formFitsAndIsNamed() {
        QFETCH(QSize, size);
        h->start(true);
        win()->resize(size);
        QTRY_COMPARE(win()->size(), size);
        openEditor();
        const QString shots = qEnvironmentVariable("VORLIX_SHOT_DIR"); // pictures for a human eye
        const QString shot = QStringLiteral("%1/editor_%2x%3_%4.png")
                                 .arg(shots)
                                 .arg(size.width())
                                 .arg(size.height());
        if (!shots.isEmpty())
            win()->grabWindow().save(shot.arg("new"));
        editor()->populate_from_intent(Account::fromJson(json{{"name", "alice@example.com"},
                                                              {"issuer", "Example"},
                                                              {"secret", "JBSWY3DPEHPK3PXP"},
                                                              {"digits", 8},
                                                              {"period", 60}}));
        QQuickItem* status = item("status_label");
        // Wait for the layout pass: the two-line status shows both lines within the margins.
        QTRY_VERIFY(status->isVisible() &&
                    status->height() > 1.5 * status->property("font").value<QFont>().pixelSize() &&
                    sceneRect(status).right() <= size.width() - 16);

        if (!shots.isEmpty())
            win()->grabWindow().save(shot.arg("link"));

        const QRectF window(QPointF(0, 0), QSizeF(size));
        QStringList controls = {"save_button", "cancel_button", "back_button", "choose_icon_button",
                                "no_icon_button"};
        for (const QString& input : kInputs) {
            controls << input;
            controls << QString(input).replace("_input", "_copy_button");
            controls << QString(input).replace("_input", "_paste_button");
        }
        for (const QString& name : controls) {
            QQuickItem* control = item(name);
            QVERIFY(control);
            const QRectF r = sceneRect(control);
            QVERIFY2(window.left() <= r.left() && r.right() <= window.right() && r.width() >= 32,
                     qPrintable(name));
        }
        for (const QString& name : {"save_button", "cancel_button"}) {
            const QRectF r = sceneRect(item(name));
            QVERIFY2(r.bottom() <= size.height() && r.height() >= 40, qPrintable(name));
        }

        // The last input can be scrolled into view above the buttons.
        QQuickItem* period = item("period_input");
        period->forceActiveFocus();
        const QRectF save = sceneRect(item("save_button"));
        QTRY_VERIFY(sceneRect(period).bottom() <= save.top());

        QStringList names;
        collectNames(QAccessible::queryAccessibleInterface(win()), names);
        const QStringList expected = {"Name",        "Issuer",       "Secret",       "Digits",
                                      "Period",      "Save",         "Cancel",       "Back",
                                      "Copy name",   "Paste name",   "Copy issuer",  "Paste issuer",
                                      "Copy secret", "Paste secret", "Copy digits",  "Paste digits",
                                      "Copy period", "Paste period", "Choose icon…", "No icon"};
        for (const QString& name : expected)
            QVERIFY2(names.count(name) == 1, qPrintable(name + ": " + names.join(" | ")));
    }
};

QTEST_MAIN(TestEditorLayout)
#include "tst_editor_layout.moc"
