// The import through the real layout offscreen: the top bar's button and its file chooser, the
// preview as a screen reader sees it, ticking with a click, the import button, the report popup,
// and Escape.
#include "app/main_screen_fixture.h"
#include "import_fixture.h"

#include <QAccessible>
#include <QMimeData>

using namespace import_fixture;

namespace {
// Collects the visible accessibility nodes under root, parents before their children. The result
// is a snapshot: the pointers belong to Qt's accessibility cache, so the list must be taken again
// after the interface has changed. A root without an interface gives an empty list.
QList<QAccessibleInterface*> accessibleTree(QObject* root) {
    QList<QAccessibleInterface*> all;
    // Held in a std::function so that the lambda can call itself by name.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* i) {
        // Returning before the append drops the node together with its whole subtree, as a screen
        // reader would not reach the children either.
        if (i->state().invisible)
            return;
        all << i;
        for (int c = 0; c < i->childCount(); ++c)
            if (QAccessibleInterface* child = i->child(c))
                walk(child);
    };
    if (QAccessibleInterface* top = QAccessible::queryAccessibleInterface(root))
        walk(top);
    return all;
}

// Gives the first node in tree order whose role and name both match exactly, or null. The role is
// needed because a preview row and its check box carry the same name.
QAccessibleInterface* findAccessible(const QList<QAccessibleInterface*>& all,
                                     QAccessible::Role role, const QString& name) {
    for (QAccessibleInterface* i : all)
        if (i->role() == role && i->text(QAccessible::Name) == name)
            return i;
    return nullptr;
}
} // namespace

class TestImportLayout : public QObject {
    Q_OBJECT

    struct App : fixture::Main {
        // The accounts file is written before start(), so that it is already there when the
        // application comes up.
        App() {
            h.writeAccountsFile(accountsFile());
            start();
            linksPath = writeLinks(h.dir.filePath(QStringLiteral("links.txt")));
        }
        ImportController* screen() const { return h.app->importScreen(); }
        // Opens the preview from a file URL and waits until its rows can be reached. The tests
        // call this before they use check().
        void openPreview() {
            screen()->importFiles({QUrl::fromLocalFile(linksPath).toString()});
            QTRY_VERIFY(item(QStringLiteral("import_list")));
            settle();
            // A list view makes its row items while it lays itself out, and itemAtIndex() in
            // check() finds only rows that have an item.
            if (auto* list = item(QStringLiteral("import_list")))
                QMetaObject::invokeMethod(list, "forceLayout");
            settle();
        }
        // The check box of a preview row.
        QQuickItem* check(int row) const {
            // Stays null when the list has no item for the row, and the result is then null too.
            // The tests dereference the result directly, so the row must have been laid out.
            QQuickItem* r = nullptr;
            QMetaObject::invokeMethod(item(QStringLiteral("import_list")), "itemAtIndex",
                                      Q_RETURN_ARG(QQuickItem*, r), Q_ARG(int, row));
            return r ? r->findChild<QQuickItem*>(QStringLiteral("import_check")) : nullptr;
        }
        QString linksPath;
    };

private slots:
    void initTestCase() { logging::install(); }
    void init() { logging::clearHistory(); }

    void importButtonOpensTheFileChooser() {
        App a;
        QQuickItem* button = a.item(QStringLiteral("import_button"));
        QVERIFY(button);
        const auto all = accessibleTree(a.window());
        QVERIFY(findAccessible(all, QAccessible::Button, QStringLiteral("Import accounts…")));
        a.click(button);
        auto* loader = a.h.item<QObject>(QStringLiteral("import_dialog_loader"));
        QVERIFY(loader);
        QObject* dialog = nullptr;
        // The assignment is repeated on every poll, as the loader's item stays null until the
        // dialog has been created.
        QTRY_VERIFY((dialog = loader->property("item").value<QObject*>()));
        QTRY_VERIFY(dialog->property("visible").toBool());
        // Rejecting stands for a chooser closed without a file, so the application must still be
        // on the main screen afterwards.
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(a.h.app->sm()->current(), QStringLiteral("main"));
        QVERIFY2(fixture::qmlWarnings().isEmpty(), qPrintable(fixture::qmlWarnings().join('\n')));
    }

    // Takes one import from the preview to the closed report. Five entries come in, two of them
    // ticked from the start; a click adds a third, and the report must count the same five.
    void previewImportAndReport() {
        App a;
        a.openPreview();
        QCOMPARE(a.h.app->sm()->current(), ImportController::SCREEN_NAME);
        QCOMPARE(a.text(QStringLiteral("import_summary")),
                 QStringLiteral("5 entries: 2 new, 1 already present, 1 same secret, 1 refused"));

        // What a screen reader finds: the list by its name, one check box per entry named by the
        // account, usable only where the entry can be added.
        auto all = accessibleTree(a.window());
        QVERIFY(findAccessible(all, QAccessible::List, QStringLiteral("Import preview")));
        // One string per box in tree order, as name:tick:status, for example "Chat:ticked:new" for
        // a new entry and "Mail:-:already present" for a stored one.
        QStringList boxes;
        for (QAccessibleInterface* i : all)
            if (i->role() == QAccessible::CheckBox)
                boxes << QStringLiteral("%1:%2:%3")
                             .arg(i->text(QAccessible::Name))
                             .arg(i->state().checked ? "ticked" : "-")
                             .arg(i->text(QAccessible::Description));
        // Only the new entries start ticked. The same-secret entry is left to the user, and the
        // refused one gives its reason as the description.
        QCOMPARE(boxes, (QStringList{"Mail:-:already present", "Chat:ticked:new",
                                     "Mail:-:same secret as Mail", "counter:-:" + linkRefusal(),
                                     "Player:ticked:new"}));
        // Qt 6.4 does not report a disabled state for Quick items: the box itself is off.
        QStringList enabled;
        for (int row = 0; row < 5; ++row)
            enabled << (a.check(row)->isEnabled() ? "on" : "off");
        // Rows 0 (already present) and 3 (refused) cannot be added. Row 2 shares its secret with a
        // stored account, so its box is unticked but still usable.
        QCOMPARE(enabled, (QStringList{"off", "on", "on", "off", "on"}));
        QAccessibleInterface* chat = findAccessible(all, QAccessible::ListItem, "Chat");
        QVERIFY(chat);
        QCOMPARE(chat->text(QAccessible::Description), QStringLiteral("new"));
        // The button's label carries the number of ticked entries, here Chat and Player.
        QVERIFY(findAccessible(all, QAccessible::Button, QStringLiteral("Import 2 accounts")));
        QVERIFY(findAccessible(all, QAccessible::Button, QStringLiteral("Cancel")));

        // A click ticks the same-secret entry.
        a.click(a.check(2));
        QCOMPARE(a.screen()->entries()->checkedCount(), 3);
        QQuickItem* importButton = a.item(QStringLiteral("import_confirm_button"));
        QCOMPARE(importButton->property("text").toString(), QStringLiteral("Import 3 accounts"));
        a.click(importButton);

        // The import leaves the preview by itself, and the first account added, Chat, becomes the
        // one shown.
        QTRY_COMPARE(a.h.app->sm()->current(), QStringLiteral("main"));
        QCOMPARE(a.text(QStringLiteral("account_name")), QStringLiteral("Chat"));
        QCOMPARE(a.screen()->hasPreview(), false);
        QList<QObject*> reports = a.popups(QStringLiteral("import_report_popup"));
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0]->property("title").toString(), QStringLiteral("Import finished"));
        // The same-secret entry was ticked and therefore counts as added: Chat, Mail and Player
        // make 3, and with 1 present and 1 refused all 5 entries are accounted for.
        const QString message = QStringLiteral("3 added, 1 already present, 1 refused");
        // Read anew, since the earlier snapshot was taken before the report popup opened.
        all = accessibleTree(a.window());
        QAccessibleInterface* alert =
            findAccessible(all, QAccessible::AlertMessage, QStringLiteral("Import finished"));
        QVERIFY(alert);
        // The message is exposed twice: as the description of the alert and as a text of its own
        // that can be read separately.
        QCOMPARE(alert->text(QAccessible::Description), message);
        QVERIFY(findAccessible(all, QAccessible::StaticText, message));
        // The report stays until the user closes it.
        QVERIFY(!fixture::Main::fireCloseTimer(reports[0], 1000));
        a.click(reports[0]->findChild<QQuickItem*>(QStringLiteral("import_popup_ok")));
        QTRY_VERIFY(a.popups(QStringLiteral("import_report_popup")).isEmpty());
        QVERIFY2(fixture::qmlWarnings().isEmpty(), qPrintable(fixture::qmlWarnings().join('\n')));
    }

    // A file dropped on the window: an export opens the preview, an image is left to the QR
    // intake below.
    void droppedFiles_data() {
        // Both rows write the same link text, so the file name alone decides. The upper-case
        // ending shows that an image is recognised whatever the case of its suffix.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("taken");
        QTest::newRow("list of links") << "links.txt" << true;
        QTest::newRow("image") << "code.PNG" << false;
    }
    void droppedFiles() {
        QFETCH(QString, file);
        QFETCH(bool, taken);
        App a;
        const QString path = writeFile(a.h.dir.filePath(file), links().join('\n').toUtf8());
        // The drag events keep only a pointer to the data, so it has to outlive both of them.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at(a.window()->width() / 2, a.window()->height() / 2);
        // The enter event must come first: Qt Quick delivers a drop to the item that accepted the
        // drag before it.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(a.window(), &enter);
        // (An image is the QR intake's to take, below the import's drop area.)
        if (taken)
            QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(a.window(), &drop);
        a.settle();
        QCOMPARE(a.h.app->sm()->current(),
                 taken ? ImportController::SCREEN_NAME : QStringLiteral("main"));
        // All five links arrive in the preview, the refused one included; for an image the preview
        // stays empty.
        QCOMPARE(a.screen()->entries()->count(), taken ? 5 : 0);
    }

    void escapeCancelsAndRefusalsPopUp() {
        App a;
        a.openPreview();
        // The preview is built on its first showing, already current: the keyboard starts on its
        // list all the same.
        QQuickItem* list = a.item(QStringLiteral("import_list"));
        QVERIFY(list);
        QTRY_VERIFY(list->hasActiveFocus());
        // The key goes to the window, which passes it to the item with focus, hence the wait for
        // the list's focus before it.
        QTest::keyClick(a.window(), Qt::Key_Escape);
        QTRY_COMPARE(a.h.app->sm()->current(), QStringLiteral("main"));
        QVERIFY(!a.screen()->hasPreview());
        // Only the record written before the start is stored, so Escape has added nothing.
        QCOMPARE(fixture::storedList(a.h.accountsFile()).size(), size_t(1));

        a.screen()->importFile(writeFile(a.h.dir.filePath(QStringLiteral("notes.bin")), "words"));
        QList<QObject*> errors = a.popups(QStringLiteral("import_error_popup"));
        QCOMPARE(errors.size(), 1);
        auto* label = errors[0]->findChild<QQuickItem*>(QStringLiteral("import_popup_message"));
        QVERIFY(label);
        // The message names the file without its folder.
        QCOMPARE(label->property("text").toString(),
                 QStringLiteral("notes.bin: not a known format"));
        QVERIFY2(fixture::qmlWarnings().isEmpty(), qPrintable(fixture::qmlWarnings().join('\n')));
    }
};

QTEST_MAIN(TestImportLayout)
#include "tst_import_layout.moc"
