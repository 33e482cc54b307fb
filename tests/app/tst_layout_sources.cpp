// What the layout takes from its single sources, seen as a user or a screen reader sees it: the
// texts of the loaded language (while the system's fixed messages stay as they are), every
// popup's message read out, and the countdown bar following the controller's warning colour.
#include "core/translations.h"
#include "main_screen_fixture.h"

#include <QAccessible>

using fixture::Main;

namespace {
// Every visible accessible node under the window.
QList<QAccessibleInterface*> accessibleNodes(QQuickWindow* window) {
    QList<QAccessibleInterface*> all;
    // A std::function rather than a plain lambda, because the walk has to call itself by name. It
    // takes null nodes, since an interface may have none to give for a child or for the window.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node)
            return;
        // An invisible node is left out, but its children are still visited and judged by their
        // own state.
        if (!node->state().invisible)
            all << node;
        for (int c = 0; c < node->childCount(); ++c)
            walk(node->child(c));
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return all;
}

// Returns the first match, parents before their children, or null when there is none. That lets
// callers repeat it inside a QTRY_ macro until a popup appears.
QAccessibleInterface* findNode(QQuickWindow* window, QAccessible::Role role, const QString& name) {
    for (QAccessibleInterface* node : accessibleNodes(window))
        if (node->role() == role && node->text(QAccessible::Name) == name)
            return node;
    return nullptr;
}

// An item without an accessible interface gives an empty name, so the comparison fails with a
// readable difference instead of a crash.
QString accessibleName(QQuickItem* item) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
    return node ? node->text(QAccessible::Name) : QString();
}
} // namespace

class TestLayoutSources : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { logging::install(); }
    void init() { logging::clearHistory(); }
    void cleanup() {
        // Removes the source set by a language row, even when that row failed, so its locale does
        // not carry over into later tests. The warnings check below then applies to every test and
        // row.
        translations::setLocaleSource(nullptr);
        QCOMPARE(fixture::qmlWarnings(), QStringList());
    }

    // Each row starts from the table the previous row loaded (or from none), so each checks that
    // texts shown before the start step are replaced by the language it loads.
    void textsFollowTheLoadedLanguage_data() {
        // The lists are compared by position: mainNames follows the four ids in the test and then
        // the row's edit and delete buttons, while editorNames follows the six editor ids. A
        // control added in one place needs its text in all three rows.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("mainNames");
        QTest::addColumn<QString>("codeDescription");
        QTest::addColumn<QStringList>("editorNames");
        QTest::newRow("en") << "en_US.UTF-8"
                            << QStringList{"Add account", "Export backups", "Support",
                                           "Copy code",   "Edit",           "Delete"}
                            << "Current code" << QStringList{"Name", "Copy name", "Paste period",
                                                             "Back", "Save",      "Cancel"};
        QTest::newRow("es") << "es_ES.UTF-8"
                            << QStringList{"Añadir cuenta", "Exportar copias de seguridad",
                                           "Apoyar",        "Copiar código",
                                           "Editar",        "Eliminar"}
                            << "Código actual"
                            << QStringList{"Nombre", "Copiar nombre", "Pegar periodo",
                                           "Volver", "Guardar",       "Cancelar"};
        QTest::newRow("pt") << "pt_BR.UTF-8"
                            << QStringList{"Adicionar conta", "Exportar cópias de segurança",
                                           "Apoiar",          "Copiar código",
                                           "Editar",          "Excluir"}
                            << "Código atual"
                            << QStringList{"Nome",   "Copiar nome", "Colar período",
                                           "Voltar", "Salvar",      "Cancelar"};
    }
    void textsFollowTheLoadedLanguage() {
        QFETCH(QString, locale);
        QFETCH(QStringList, mainNames);
        QFETCH(QString, codeDescription);
        QFETCH(QStringList, editorNames);
        // Set before the app starts, because the start step loads the language. The locale is
        // captured by value: the source stays installed until cleanup(), when this function's
        // variables are gone.
        translations::setLocaleSource([locale] { return locale; });
        Main m;
        m.start();

        QStringList shown;
        for (const char* id : {"add_button", "export_button", "support_button", "copy_button"})
            shown << accessibleName(m.item(QString::fromLatin1(id)));
        shown << accessibleName(m.rowControl(0, QStringLiteral("edit_button")))
              << accessibleName(m.rowControl(0, QStringLiteral("delete_button")));
        QCOMPARE(shown, mainNames);
        QAccessibleInterface* code =
            QAccessible::queryAccessibleInterface(m.item(QStringLiteral("otp_label")));
        QCOMPARE(code->text(QAccessible::Description), codeDescription);

        m.screen()->open_add_account();
        // The editor's controls may not exist right after the call, so the test waits for the
        // first one before reading any names.
        QTRY_VERIFY(m.item(QStringLiteral("name_input")));
        shown.clear();
        for (const char* id : {"name_input", "name_copy_button", "period_paste_button",
                               "back_button", "save_button", "cancel_button"})
            shown << accessibleName(m.item(QString::fromLatin1(id)));
        QCOMPARE(shown, editorNames);

        // The system's own messages are the same in every language.
        m.screen()->show_export_feedback(QStringLiteral("Backups Saved"));
        QTRY_VERIFY(findNode(m.window(), QAccessible::AlertMessage, "Account Backup"));
        m.screen()->delete_row(0);
        // Deleting the row leaves no account selected, and the prompt shown in place of the name
        // stays Spanish under the English and Portuguese tables too.
        QTRY_COMPARE(m.text(QStringLiteral("account_name")),
                     QStringLiteral("Selecciona una cuenta"));
    }

    // A titled popup is named by its title and described by its message; an untitled one is
    // named by its message.
    void popupsReadTheirMessage_data() {
        QTest::addColumn<QString>("kind");
        // The role travels as an int and is cast back to QAccessible::Role for the lookup.
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        const QString saved = QStringLiteral("Backups Saved in Downloads: /home/u/Downloads");
        QTest::newRow("export") << "export" << int(QAccessible::AlertMessage) << "Account Backup"
                                << saved;
        // The untitled case: the message stands in the name column and the description is empty,
        // so the test passes name, not description, to the copy feedback.
        QTest::newRow("copy") << "copy" << int(QAccessible::AlertMessage)
                              << QString::fromUtf8("¡Copiado!") << QString();
        QTest::newRow("save error")
            << "save" << int(QAccessible::AlertMessage) << "Accounts not saved"
            << "Error saving accounts: changes are kept only until the app closes";
        QTest::newRow("support") << "support" << int(QAccessible::Dialog)
                                 << "Why support this project?"
                                 << "Support Development\nVisit us and review the "
                                    "details:\n\nhttps://" VORLIX_SUPPORT_HOST
                                    "/support-this-project";
        QTest::newRow("link error") << "link" << int(QAccessible::Dialog) << "Error en enlace OTP"
                                    << "Error processing the link:\nbad link";
    }
    // Each kind opens its popup by its own route. The save and link errors are raised by emitting
    // their signals directly, so no failing save or bad link is needed; the support popup takes no
    // text and must bring its own.
    void popupsReadTheirMessage() {
        QFETCH(QString, kind);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        Main m;
        m.start();
        if (kind == "export")
            m.screen()->show_export_feedback(description);
        else if (kind == "copy")
            m.screen()->show_copy_feedback(name);
        else if (kind == "save")
            emit m.screen()->saveErrorRequested(name, description);
        else if (kind == "support")
            m.screen()->open_donations();
        else
            emit m.h.app->errorPopupRequested(name, description);

        QAccessibleInterface* popup = nullptr;
        // The assignment sits inside the retried condition, so the search repeats until the popup
        // is open and the node found is kept for the description check.
        QTRY_VERIFY((popup = findNode(m.window(), QAccessible::Role(role), name)));
        QCOMPARE(popup->text(QAccessible::Description), description);
    }

    // The bar takes the warning colour from the controller's countdown colour, at the same
    // second as the seconds label.
    void progressFollowsTheCountdownColour_data() {
        // The clock is in seconds and a period ends at 60, so 54 leaves 6 and 55 leaves 5. The
        // warning starts at 5 and ends as soon as the new period begins at 60.
        QTest::addColumn<double>("now");
        QTest::addColumn<bool>("warning");
        QTest::newRow("6 s left") << 54.0 << false;
        QTest::newRow("5 s left") << 55.0 << true;
        QTest::newRow("1 s left") << 59.0 << true;
        QTest::newRow("new period") << 60.0 << false;
    }
    void progressFollowsTheCountdownColour() {
        QFETCH(double, now);
        QFETCH(bool, warning);
        // Created before the app, so the very first countdown is already worked out from the fixed
        // time, and destroyed after it.
        FixedClock clock(now);
        Main m;
        m.start();
        QQuickItem* bar = m.item(QStringLiteral("progress_bar"));
        // The coloured part is reached by position, as the first child of the bar's content item.
        // If the layout puts another item before it, this lookup must change too; the check below
        // stops the test when there is no child at all.
        auto* content = bar->property("contentItem").value<QQuickItem*>();
        QVERIFY(content && !content->childItems().isEmpty());
        const QColor fill = content->childItems().constFirst()->property("color").value<QColor>();
        const QColor label =
            m.item(QStringLiteral("time_left_label"))->property("color").value<QColor>();
        // Bar and label must turn red in the same rows. The last check also asks for the normal
        // green whenever there is no warning, so a bar in some third colour would fail as well.
        QCOMPARE(fill == QColor(QStringLiteral("#F54336")), warning);
        QCOMPARE(label == QColor(QStringLiteral("#F54336")), warning);
        QCOMPARE(fill == QColor(QStringLiteral("#29A670")), !warning);
    }
};

QTEST_MAIN(TestLayoutSources)
#include "tst_layout_sources.moc"
