// Every screen and popup beside the main screen, drawn with the same data each run: a screenshot
// of each for a person to compare (build/screenshots/look-*.png), the controls a screen reader
// finds there by role and name, no QML warning on the way, and no style of the toolkit's controls
// loaded for any of them: they are all our own templates.
#include "app/main_screen_fixture.h"
#include "app_import/import_fixture.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>

using fixture::Main;

namespace {
// Role and name of a control that must be on the screen, for a screen reader.
struct Named {
    QAccessible::Role role;
    QString name;
};

// Walks the accessible tree depth first and returns parents before their children. An object
// without an accessible interface gives an empty list, so a caller looking for controls finds them
// missing rather than crashing.
QList<QAccessibleInterface*> visibleTree(QObject* root) {
    QList<QAccessibleInterface*> all;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* i) {
        // Returning here drops the whole subtree: a control under an invisible parent is left out
        // even if its own state does not say invisible.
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

// The "role name" pairs of `wanted` that no visible interface of the window answers to.
QStringList missing(QQuickWindow* window, const QList<Named>& wanted) {
    // The tree is collected once and every wanted entry is compared with that same snapshot, so
    // the window has to be settled before the call.
    const auto all = visibleTree(window);
    QStringList out;
    for (const Named& w : wanted) {
        // Role and name must both match exactly on the same interface. A button named "Back" does
        // not satisfy a wanted static text "Back", and a name that merely contains the wanted text
        // does not count.
        const bool found = std::any_of(all.begin(), all.end(), [&](QAccessibleInterface* i) {
            return i->role() == w.role && i->text(QAccessible::Name) == w.name;
        });
        // The role goes out as its number, followed by the name. Callers compare the result with
        // an empty list, so a failure prints which controls were not found instead of a bare
        // false.
        if (!found)
            out << QStringLiteral("%1 %2").arg(int(w.role)).arg(w.name);
    }
    return out;
}

// The QVERIFYs here return from this helper only. After a failed one the calling test is marked
// failed but runs on, so its later checks still report. An earlier picture of the same name is
// overwritten.
void shoot(QQuickWindow* window, const char* name) {
    const QString dir = QStringLiteral(VORLIX_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QImage shot = window->grabWindow();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(dir + QStringLiteral("/look-%1.png").arg(QLatin1String(name))));
}

// The main screen's view (it opens the popups of the window).
QQuickItem* mainView(const Main& m) {
    // The view is found by what it can do, not by an object name: a QML function with two untyped
    // parameters shows up in the meta-object with this exact signature. Changing the number or
    // types of the parameters of openPopup in QML makes this return null.
    for (QQuickItem* it : m.window()->findChildren<QQuickItem*>())
        if (it->metaObject()->indexOfMethod("openPopup(QVariant,QVariant)") >= 0)
            return it;
    return nullptr;
}

// Opens a popup directly, without the event that would normally ask for it. It settles before
// returning so that the caller can take its picture straight away.
void openPopup(const Main& m, const QString& file, const QVariantMap& properties) {
    QQuickItem* view = mainView(m);
    QVERIFY(view);
    // Both arguments are passed as QVariant because invokeMethod matches the declared parameter
    // types. A plain QString or QVariantMap argument would not fit the signature searched for in
    // mainView().
    QVERIFY(QMetaObject::invokeMethod(view, "openPopup", Q_ARG(QVariant, file),
                                      Q_ARG(QVariant, properties)));
    m.settle();
}

// Wrapped as a plain QObject pointer, the form a QML property can take. The harness keeps the
// ownership.
QVariant app(const Main& m) {
    return QVariant::fromValue<QObject*>(m.h.app.get());
}
} // namespace

class TestScreensLook : public QObject {
    Q_OBJECT

    // The same code and countdown in every picture.
    struct App : Main {
        // 30 * 56666667 + 11 is 1700000021, which is 11 s into a 30 s period, so 19 s are left. As
        // a member it is set up after the Main base but before the constructor body, so the time
        // is already fixed when start() runs.
        FixedClock clock{30.0 * 56666667 + 11};
        App() {
            // The accounts have to be on disk before start(), and the size is set before settle()
            // so that the layout in each picture is done at 420 by 640.
            h.writeAccountsFile(fixture::accountsFile(fixture::numbered(3)));
            start();
            window()->resize(420, 640);
            settle();
        }
    };

private slots:
    void initTestCase() { logging::install(); }
    void init() { logging::clearHistory(); }
    // Runs after each test function and each data row, so a warning is reported against the case
    // that was running.
    void cleanup() { QCOMPARE(fixture::qmlWarnings(), QStringList()); }

    void settings() {
        App m;
        m.click(m.item(QStringLiteral("settings_button")));
        QTRY_VERIFY(m.item(QStringLiteral("protect_button")));
        m.settle();
        shoot(m.window(), "settings");
        QCOMPARE(missing(m.window(),
                         {{QAccessible::Button, QStringLiteral("Back")},
                          {QAccessible::EditableText, QStringLiteral("New password")},
                          {QAccessible::EditableText, QStringLiteral("Repeat the new password")},
                          {QAccessible::Button, QStringLiteral("Turn protection on")},
                          {QAccessible::SpinBox, QStringLiteral("Lock after this many "
                                                                "minutes without input "
                                                                "(0: never)")}}),
                 QStringList());
    }

    void lockScreen() {
        App m;
        // The screen itself, over the window as the window's loader places it.
        QQmlComponent c(m.h.engine.get(), QUrl(QStringLiteral("qrc:/Vorlix/qml/LockScreen.qml")));
        // The app is given as an initial property, so it is there before the first bindings are
        // evaluated; setting it afterwards would let them run against null and warn. The pointer
        // is declared after m, so the screen is destroyed before the engine it was created in.
        QScopedPointer<QObject> o(c.createWithInitialProperties({{QStringLiteral("app"), app(m)}}));
        QVERIFY2(o, qPrintable(c.errorString()));
        auto* screen = qobject_cast<QQuickItem*>(o.get());
        // This sets the visual parent only, which is what gets the item drawn in the window. The
        // scoped pointer still owns it. With no loader around it, the size has to be given by hand
        // too.
        screen->setParentItem(m.window()->contentItem());
        screen->setSize(m.window()->size());
        screen->setVisible(true);
        m.settle();
        shoot(m.window(), "lock");
        // The ring that turns while the key is derived.
        QQuickItem* busy = m.item(QStringLiteral("unlock_busy"));
        QVERIFY(busy && !busy->isVisible());
        // Switched on directly, so the ring can be checked without entering a password or waiting
        // for a real derivation.
        busy->setProperty("running", true);
        m.settle();
        QVERIFY(busy->isVisible());
        QVERIFY(busy->width() > 0 && busy->height() > 0);
        // It fades in.
        auto* ring = busy->property("contentItem").value<QQuickItem*>();
        QVERIFY(ring);
        // Waits for full opacity; a picture taken earlier would catch the ring at a different
        // strength from run to run.
        QTRY_COMPARE(ring->opacity(), 1.0);
        shoot(m.window(), "lock-busy");
        QCOMPARE(missing(m.window(), {{QAccessible::EditableText, QStringLiteral("Password")},
                                      {QAccessible::Button, QStringLiteral("Unlock")}}),
                 QStringList());
    }

    // Uses Main rather than App, because App writes a valid accounts file and starts in its
    // constructor.
    void loadErrorBanner() {
        FixedClock clock(30.0 * 56666667 + 11);
        Main m;
        // The JSON stops inside the list, so it cannot be parsed and the start has to deal with an
        // unreadable file.
        m.h.writeAccountsFile("{\"accounts\": {\"list\": [");
        m.start();
        m.window()->resize(420, 640);
        m.settle();
        QQuickItem* banner = m.item(QStringLiteral("load_error_banner"));
        QVERIFY(banner && banner->isVisible());
        shoot(m.window(), "load-error");
    }

    void scanMenu() {
        App m;
        m.click(m.item(QStringLiteral("scan_button")));
        QTRY_COMPARE(m.popups(QStringLiteral("scan_menu")).size(), 1);
        m.settle();
        shoot(m.window(), "scan-menu");
        QCOMPARE(
            missing(m.window(), {{QAccessible::MenuItem, QStringLiteral("From the screen")},
                                 {QAccessible::MenuItem, QStringLiteral("From an image file…")},
                                 {QAccessible::MenuItem, QStringLiteral("Paste from clipboard")}}),
            QStringList());
    }

    void shortcutsPopup() {
        App m;
        QTest::keyClick(m.window(), Qt::Key_F1);
        QObject* popup = nullptr;
        // The assignment is evaluated again at each poll until the lookup gives a non-null item.
        // It looks for the list inside the popup, so success means the content has been created.
        QTRY_VERIFY((popup = m.h.item<QQuickItem>(QStringLiteral("shortcuts_list"))));
        m.settle();
        shoot(m.window(), "shortcuts");
        QCOMPARE(missing(m.window(), {{QAccessible::Button, QStringLiteral("OK")}}), QStringList());
    }

    void supportPopup() {
        App m;
        m.click(m.item(QStringLiteral("support_button")));
        QTRY_COMPARE(m.popups(QStringLiteral("support_popup")).size(), 1);
        m.settle();
        shoot(m.window(), "support");
    }

    // The message popups, each with the texts a request gives it.
    void messagePopups_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QVariantMap>("properties");
        // An empty button means that the row has no button to look for, and messagePopups() then
        // only takes the picture.
        QTest::addColumn<QString>("button");
        // closeAfter is far longer than the test takes, so the popup is still open when it is
        // drawn.
        QTest::newRow("feedback") << QStringLiteral("FeedbackPopup.qml")
                                  << QVariantMap{{QStringLiteral("title"),
                                                  QStringLiteral("Export")},
                                                 {QStringLiteral("message"),
                                                  QStringLiteral("Backups saved in the folder.")},
                                                 {QStringLiteral("width"), 300},
                                                 {QStringLiteral("height"), 160},
                                                 {QStringLiteral("wrapWidth"), 260},
                                                 {QStringLiteral("closeAfter"), 600000}}
                                  << QString();
        QTest::newRow("import-message")
            << QStringLiteral("ImportMessagePopup.qml")
            << QVariantMap{{QStringLiteral("title"), QStringLiteral("Import accounts")},
                           {QStringLiteral("message"), QStringLiteral("2 accounts imported.")},
                           {QStringLiteral("okText"), QStringLiteral("OK")}}
            << QStringLiteral("OK");
        // The button text is deliberately not the English one: finding "Aceptar" shows that the
        // label comes from the property passed in.
        QTest::newRow("intent-error")
            << QStringLiteral("IntentErrorPopup.qml")
            << QVariantMap{{QStringLiteral("title"), QStringLiteral("Error")},
                           {QStringLiteral("message"), QStringLiteral("The link is not valid.")},
                           {QStringLiteral("acceptText"), QStringLiteral("Aceptar")}}
            << QStringLiteral("Aceptar");
        QTest::newRow("intake")
            << QStringLiteral("IntakePopup.qml")
            << QVariantMap{{QStringLiteral("sentence"), QStringLiteral("No QR code in the image.")},
                           {QStringLiteral("detail"), QStringLiteral("/home/user/picture.png")}}
            << QStringLiteral("OK");
    }
    void messagePopups() {
        QFETCH(QString, file);
        QFETCH(QVariantMap, properties);
        QFETCH(QString, button);
        App m;
        // The app cannot be part of the data table, since it exists only once this test has built
        // its own App. QFETCH made a local copy, so the insert does not touch the table.
        if (file == QLatin1String("IntakePopup.qml"))
            properties.insert(QStringLiteral("app"), app(m));
        openPopup(m, file, properties);
        // The row's tag becomes the file name, for example look-import-message.png, so tags must
        // stay unique and usable in a path.
        shoot(m.window(), QTest::currentDataTag());
        if (!button.isEmpty())
            QCOMPARE(missing(m.window(), {{QAccessible::Button, button}}), QStringList());
    }

    void importPreview() {
        App m;
        const QString links =
            import_fixture::writeLinks(m.h.dir.filePath(QStringLiteral("links.txt")));
        // The import takes URLs as strings, so the local path is converted first.
        m.h.app->importScreen()->importFiles({QUrl::fromLocalFile(links).toString()});
        QTRY_VERIFY(m.item(QStringLiteral("import_list")));
        m.settle();
        // A list view creates its rows during layout. Forcing it here makes the rows exist before
        // the picture and before the search for the "Chat" check box.
        QMetaObject::invokeMethod(m.item(QStringLiteral("import_list")), "forceLayout");
        m.settle();
        shoot(m.window(), "import-preview");
        QCOMPARE(missing(m.window(), {{QAccessible::List, QStringLiteral("Import preview")},
                                      {QAccessible::CheckBox, QStringLiteral("Chat")},
                                      {QAccessible::Button, QStringLiteral("Cancel")}}),
                 QStringList());
    }

    // Run last: every screen and popup above drew itself, and none loaded a style of the toolkit's
    // controls (their libraries stay mapped once loaded).
    void noStyleWasLoaded() {
        // Linux lists every library mapped into the process here. Qt Test runs the slots in the
        // order they are declared, so this one must stay last: run alone or earlier, it would say
        // nothing about the screens not yet opened.
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        // These are matched as parts of the mapped paths, so directories and version suffixes do
        // not matter.
        for (const char* library :
             {"libQt6QuickControls2Impl", "libqtquickcontrols2basicstyleplugin",
              "libqtquickcontrols2fusionstyleplugin", "libQt6QuickControls2Basic",
              "libQt6QuickControls2Fusion"})
            QVERIFY2(!mapped.contains(library), library);
    }
};

QTEST_MAIN(TestScreensLook)
#include "tst_screens_look.moc"
