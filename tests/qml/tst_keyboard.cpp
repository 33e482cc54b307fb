// Keyboard journeys through the real layout, keys sent to the window as a user types them:
// search by typing, Enter copies, arrows move the selection, Delete and Undo, the shortcuts that
// open the editor and the help, the next code, and Tab through every control.
#include "add_account_screen.h"
#include "app/main_screen_fixture.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

using fixture::accountsFile;
using fixture::codeAt;
using fixture::Main;
using fixture::names;
using fixture::record;
using fixture::rowNames;
using fixture::storedList;

namespace {
nlohmann::ordered_json people() {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    list.push_back(record(QStringLiteral("Alice"), 6, 30, QStringLiteral("Google")));
    list.push_back(record(QStringLiteral("Bob"), 6, 30, QStringLiteral("GitHub")));
    list.push_back(record(QStringLiteral("Carol"), 8, 30, QStringLiteral("Bänk")));
    list.push_back(record(QStringLiteral("Dave"), 6, 30, QStringLiteral("Example")));
    return list;
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

    // Text typed key by key (Qt 6.4 types whole strings only into widgets).
    static void type(QQuickWindow* w, const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    static void key(QQuickWindow* w, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(w, k, mods);
        QCoreApplication::processEvents();
    }
    // What a screen reader finds: an interface with that role and name in the window.
    static QAccessibleInterface* findAccessible(QQuickWindow* w, QAccessible::Role role,
                                                const QString& name) {
        std::function<QAccessibleInterface*(QAccessibleInterface*)> walk =
            [&](QAccessibleInterface* i) -> QAccessibleInterface* {
            if (i->role() == role && i->text(QAccessible::Name) == name && !i->state().invisible)
                return i;
            for (int c = 0; c < i->childCount(); ++c)
                if (QAccessibleInterface* child = i->child(c))
                    if (QAccessibleInterface* found = walk(child))
                        return found;
            return nullptr;
        };
        return walk(QAccessible::queryAccessibleInterface(w));
    }
    QString selectedName(const Main& m) {
        return m.screen()->selected_account() ? m.screen()->selected_account()->name() : QString();
    }

private slots:
    void initTestCase() { logging::install(); }
    void cleanup() { QCOMPARE(fixture::qmlWarnings(), QStringList()); }

    void searchCopyMoveDeleteUndo() {
        FixedClock clock(1000);
        Main m;
        m.h.writeAccountsFile(accountsFile(people()));
        m.start();
        QQuickWindow* w = m.window();
        QQuickItem* field = m.item(QStringLiteral("search_field"));
        QVERIFY(findAccessible(w, QAccessible::EditableText, QStringLiteral("Search")));

        // Typing on the main screen starts a search; the rows narrow as the letters come.
        type(w, QStringLiteral("gi"));
        QVERIFY(field->hasActiveFocus());
        QCOMPARE(m.screen()->searchText(), QStringLiteral("gi"));
        QCOMPARE(rowNames(m), QStringList({"Bob"}));
        // Enter in the field copies the first visible account, which becomes the selection.
        key(w, Qt::Key_Return);
        QCOMPARE(selectedName(m), QStringLiteral("Bob"));
        QCOMPARE(m.h.clipboard_->value, codeAt(1000));
        QCOMPARE(m.popups(QStringLiteral("copy_feedback_popup")).size(), 1);
        // The confirmation takes no keys: the field keeps the focus and the keys go on.
        QVERIFY(field->hasActiveFocus());

        // In the field, Ctrl+C without selected text copies too.
        m.h.clipboard_->value.clear();
        key(w, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(m.h.clipboard_->value, codeAt(1000));
        QCOMPARE(m.popups(QStringLiteral("copy_feedback_popup")).size(), 2);

        // Escape clears the search and leaves the field; the arrows walk the rows from the
        // selection.
        key(w, Qt::Key_Escape);
        QCOMPARE(m.screen()->searchText(), QString());
        QCOMPARE(field->property("text").toString(), QString());
        QVERIFY(!field->hasActiveFocus());
        QCOMPARE(rowNames(m).size(), 4);
        key(w, Qt::Key_Down);
        QCOMPARE(selectedName(m), QStringLiteral("Carol"));
        QCOMPARE(m.text(QStringLiteral("account_name")), QStringLiteral("Carol"));
        key(w, Qt::Key_Down);
        key(w, Qt::Key_Down);
        QCOMPARE(selectedName(m), QStringLiteral("Dave"));
        key(w, Qt::Key_Up);
        QCOMPARE(selectedName(m), QStringLiteral("Carol"));
        // Ctrl+C outside the field copies the selected code (8 digits, no blank).
        m.h.clipboard_->value.clear();
        key(w, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(m.h.clipboard_->value, codeAt(1000, 8));

        // Delete: gone from the list and the file at once; Undo brings it back in its place.
        key(w, Qt::Key_Delete);
        QCOMPARE(names(storedList(m.h.accountsFile())), QStringList({"Alice", "Bob", "Dave"}));
        QQuickItem* bar = m.item(QStringLiteral("undo_bar"));
        QVERIFY(bar->isVisible());
        QCOMPARE(m.text(QStringLiteral("undo_message")), QStringLiteral("Deleted Carol"));
        QVERIFY(findAccessible(w, QAccessible::StaticText, QStringLiteral("Deleted Carol")));
        QVERIFY(findAccessible(w, QAccessible::Button, QStringLiteral("Undo")));
        m.click(m.item(QStringLiteral("undo_button")));
        QCOMPARE(names(storedList(m.h.accountsFile())), names(people()));
        QCOMPARE(selectedName(m), QStringLiteral("Carol"));
        QVERIFY(!bar->isVisible());

        // The bar goes by itself after 8 s; Ctrl+Z undoes while it shows.
        key(w, Qt::Key_Delete);
        QVERIFY(bar->isVisible());
        key(w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(names(storedList(m.h.accountsFile())), names(people()));
        key(w, Qt::Key_Delete);
        m.h.scheduler->advance(8000);
        QCoreApplication::processEvents();
        QVERIFY(!bar->isVisible());

        // In the search field Delete edits the text, not the list.
        key(w, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(field->hasActiveFocus());
        type(w, QStringLiteral("ab"));
        key(w, Qt::Key_Left);
        key(w, Qt::Key_Delete);
        QCOMPARE(m.screen()->searchText(), QStringLiteral("a"));
        QCOMPARE(m.screen()->accounts().size(), 3);
        type(w, QStringLiteral("zz"));
        QVERIFY(findAccessible(w, QAccessible::StaticText, QStringLiteral("No matching accounts")));
    }

    // The arrows keep the selected row in view: walking up from the top of a long list scrolls
    // to it at the end.
    void arrowsScrollTheSelectionIntoView() {
        Main m;
        m.h.writeAccountsFile(accountsFile(fixture::numbered(200)));
        m.start();
        QQuickWindow* w = m.window();
        QQuickItem* list = m.item(QStringLiteral("accounts_list_box"));
        m.screen()->select_row(199);
        key(w, Qt::Key_Up);
        QCOMPARE(selectedName(m), QStringLiteral("Account 198"));
        m.settle();
        QVERIFY(list->property("contentY").toReal() > 64.0 * 150);
        m.screen()->select_row(0);
        key(w, Qt::Key_Down);
        m.settle();
        QVERIFY(list->property("contentY").toReal() <= 64.0);
    }

    // A secret the list holds asks first (a dialog named by its question; Escape goes back to the
    // form); the account added anyway is selected and scrolled to at the end of a long list.
    void savedAccountAsksAndComesIntoView() {
        Main m;
        m.h.writeAccountsFile(accountsFile(fixture::numbered(200)));
        m.start();
        QQuickWindow* w = m.window();
        QQuickItem* list = m.item(QStringLiteral("accounts_list_box"));
        key(w, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(m.h.app->sm()->current(), QStringLiteral("add_account"));
        type(w, QStringLiteral("Newest"));
        m.h.app->addScreen()->setProperty("secret_text", QString::fromLatin1(fixture::kSecret));
        QQuickItem* save = m.item(QStringLiteral("save_button"));
        m.click(save);
        QTRY_COMPARE(m.popups(QStringLiteral("duplicate_popup")).size(), 1);
        const QString question =
            QStringLiteral("Already in your list as Account 0 (Example). Add anyway?");
        QVERIFY(findAccessible(w, QAccessible::Dialog, question));
        key(w, Qt::Key_Escape);
        QTRY_COMPARE(m.popups(QStringLiteral("duplicate_popup")).size(), 0);
        QCOMPARE(m.h.app->sm()->current(), QStringLiteral("add_account"));
        QCOMPARE(m.screen()->accounts().size(), 200);

        // Answered as a screen reader answers it.
        m.click(save);
        QTRY_COMPARE(m.popups(QStringLiteral("duplicate_popup")).size(), 1);
        QAccessibleInterface* add =
            findAccessible(w, QAccessible::Button, QStringLiteral("Add anyway"));
        QVERIFY(add);
        add->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(m.h.app->sm()->current(), QStringLiteral("main"));
        QCOMPARE(m.screen()->accounts().size(), 201);
        QCOMPARE(selectedName(m), QStringLiteral("Newest"));
        m.settle();
        QVERIFY(list->property("contentY").toReal() > 64.0 * 150);
    }

    // Delete, Enter and copy do nothing while the selected row is filtered out.
    void hiddenSelectionIsLeftAlone() {
        FixedClock clock(1000);
        Main m;
        m.h.writeAccountsFile(accountsFile(people()));
        m.start();
        QQuickWindow* w = m.window();
        type(w, QStringLiteral("dave"));
        QCOMPARE(selectedName(m), QStringLiteral("Alice"));
        m.item(QStringLiteral("copy_button"))->forceActiveFocus(); // off the field
        key(w, Qt::Key_Delete);
        key(w, Qt::Key_Return);
        key(w, Qt::Key_C, Qt::ControlModifier);
        key(w, Qt::Key_F2);
        QCOMPARE(m.screen()->accounts().size(), 4);
        QCOMPARE(m.h.clipboard_->value, QString());
        QCOMPARE(m.popups(QStringLiteral("copy_feedback_popup")).size(), 0);
        QCOMPARE(m.h.app->sm()->current(), QStringLiteral("main"));
    }

    void editorHelpAndQuit() {
        Main m;
        m.h.writeAccountsFile(accountsFile(people()));
        m.start();
        QQuickWindow* w = m.window();
        key(w, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(m.h.app->sm()->current(), QStringLiteral("add_account"));
        QCOMPARE(m.h.item<QObject>(QStringLiteral("name_input"))->property("text").toString(),
                 QString());
        // The main screen's keys rest while the editor shows: typing goes to its field.
        type(w, QStringLiteral("x"));
        key(w, Qt::Key_Down);
        key(w, Qt::Key_Escape);
        QTRY_COMPARE(m.h.app->sm()->current(), QStringLiteral("main"));
        QCOMPARE(selectedName(m), QStringLiteral("Alice"));

        key(w, Qt::Key_Down);
        key(w, Qt::Key_F2);
        QTRY_COMPARE(m.h.app->sm()->current(), QStringLiteral("add_account"));
        QCOMPARE(m.h.item<QObject>(QStringLiteral("name_input"))->property("text").toString(),
                 QStringLiteral("Bob"));
        key(w, Qt::Key_Escape);
        QTRY_COMPARE(m.h.app->sm()->current(), QStringLiteral("main"));

        // F1 and Ctrl+? list the shortcuts, readable as the popup's description.
        for (const auto& [k, mods] :
             {std::pair{Qt::Key_F1, Qt::KeyboardModifiers()},
              std::pair{Qt::Key_Question, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
            key(w, k, mods);
            const QList<QObject*> open = m.popups(QStringLiteral("shortcuts_popup"));
            QCOMPARE(open.size(), 1);
            auto* content = open.at(0)->findChild<QQuickItem*>(QStringLiteral("shortcuts_list"));
            QVERIFY(content);
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(content);
            QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Keyboard shortcuts"));
            const QString text = a->text(QAccessible::Description);
            for (const char* line :
                 {"Ctrl+F: Search the accounts", "Delete: Delete the selected",
                  "Shift+Enter: Copy the next code", "Ctrl+V: Paste a link or a QR code image",
                  "Ctrl+L: Lock the accounts (with a password set)", "Ctrl+Q: Quit"})
                QVERIFY2(text.contains(QLatin1String(line)), line);
            // While it is open, the list's keys wait.
            key(w, Qt::Key_Down);
            QCOMPARE(selectedName(m), QStringLiteral("Bob"));
            key(w, Qt::Key_Escape);
            QTRY_COMPARE(m.popups(QStringLiteral("shortcuts_popup")).size(), 0);
        }

        // Ctrl+Q asks the program to end.
        QObject::disconnect(m.h.engine.get(), &QQmlEngine::quit, nullptr, nullptr);
        QSignalSpy quit(m.h.engine.get(), &QQmlEngine::quit);
        key(w, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quit.size(), 1);
    }

    void pasteOnlyIntoTheSearchField() {
        Main m;
        m.h.writeAccountsFile(accountsFile(people()));
        m.start();
        QQuickWindow* w = m.window();
        QGuiApplication::clipboard()->setText(QStringLiteral("car"));
        key(w, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m.screen()->searchText(), QString());
        key(w, Qt::Key_F, Qt::ControlModifier);
        key(w, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m.screen()->searchText(), QStringLiteral("car"));
        QCOMPARE(rowNames(m), QStringList({"Carol"}));
    }

    void nextCodeLabelAndShiftEnter() {
        FixedClock clock(1011); // 9 s left
        Main m;
        m.h.writeAccountsFile(accountsFile(people()));
        m.start();
        QQuickItem* label = m.item(QStringLiteral("next_code_label"));
        QVERIFY(label->isVisible());
        const QString next = codeAt(1020);
        QCOMPARE(label->property("text").toString(),
                 QStringLiteral("Next: %1 %2").arg(next.left(3), next.mid(3)));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
        QCOMPARE(a->text(QAccessible::Name), label->property("text").toString());
        QCOMPARE(a->text(QAccessible::Description), QStringLiteral("Next code"));
        key(m.window(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(m.h.clipboard_->value, next);
        key(m.window(), Qt::Key_Return); // while the confirmation shows
        QCOMPARE(m.h.clipboard_->value, codeAt(1011));

        clock.set(1020);
        QVERIFY(m.fireTick());
        QCoreApplication::processEvents();
        QVERIFY(!label->isVisible());
        // With 30 s left and no next code shown, Shift+Enter still copies the next one.
        key(m.window(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(m.h.clipboard_->value, codeAt(1050));
    }

    // Tab visits every control of the main screen, each showing that it has the focus.
    void tabReachesEveryControl() {
        Main m;
        m.h.writeAccountsFile(accountsFile(people()));
        m.start();
        QQuickWindow* w = m.window();
        key(w, Qt::Key_Delete); // so that the undo bar shows too
        m.finishSaves();        // then the first account is selected again
        QVERIFY(m.item(QStringLiteral("undo_bar"))->isVisible());
        type(w, QStringLiteral("o")); // and the search's clear button
        QVERIFY(m.item(QStringLiteral("search_clear_button"))->isVisible());
        QSet<QString> reached;
        QQuickItem* first = nullptr;
        for (int i = 0; i < 60; ++i) {
            key(w, Qt::Key_Tab);
            QQuickItem* focused = w->activeFocusItem();
            QVERIFY(focused);
            if (focused == first)
                break;
            if (!first)
                first = focused;
            reached << focused->objectName();
            // A button shows the focus on its background: a ring drawn around it.
            if (focused->inherits("QQuickAbstractButton")) {
                QVERIFY2(focused->property("visualFocus").toBool(),
                         qPrintable(focused->objectName()));
                auto* bg = focused->property("background").value<QQuickItem*>();
                QObject* border = bg ? bg->property("border").value<QObject*>() : nullptr;
                QVERIFY2(border && border->property("width").toReal() > 0,
                         qPrintable(focused->objectName()));
            }
        }
        for (const char* name : {"add_button", "export_button", "support_button", "copy_button",
                                 "search_field", "search_clear_button", "select_button",
                                 "edit_button", "delete_button", "undo_button"})
            QVERIFY2(reached.contains(QLatin1String(name)), name);
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
