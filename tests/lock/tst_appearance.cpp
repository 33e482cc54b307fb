// The colour scheme in the running app: the theme setting's three values, the scheme the desktop
// had last used for the first frame, and the desktop's preference read from a fake settings
// portal on a private bus that the app takes for the session bus (ReadOne, the older Read, and
// SettingChanged). Screenshots of the main screen, a popup and the lock screen in both palettes
// (build/screenshots/theme-*.png).
#include "app_settings.h"
#include "appearance.h"
#include "lock_fixture.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusVariant>
#include <QDir>

using namespace lock_fixture;

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The settings portal's one setting the app reads. Without `withReadOne`, a portal of version 1:
// ReadOne is not there, and Read wraps the value in one more variant.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    FakePortal(uint scheme, bool withReadOne) : m_scheme(scheme), m_withReadOne(withReadOne) {}
    int calls = 0;

    // Changes the preference as a desktop does, telling who listens.
    void change(uint scheme) {
        m_scheme = scheme;
        emit SettingChanged(kGroup, kKey, QDBusVariant(m_scheme));
    }

public slots:
    QDBusVariant ReadOne(const QString& group, const QString& key) {
        if (!m_withReadOne) {
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method"));
            return {};
        }
        ++calls;
        return QDBusVariant(answer(group, key));
    }
    QDBusVariant Read(const QString& group, const QString& key) {
        ++calls;
        return QDBusVariant(QVariant::fromValue(QDBusVariant(answer(group, key))));
    }

signals:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    QVariant answer(const QString& group, const QString& key) const {
        return group == kGroup && key == kKey ? QVariant(m_scheme) : QVariant(QString());
    }
    uint m_scheme;
    bool m_withReadOne;
};

void keepInSettings(AppHarness& h, const QString& theme, bool systemDark) {
    AppSettings settings(h.services().settingsPath);
    settings.setTheme(theme);
    settings.setSystemDark(systemDark);
}

QString shotPath(const QString& name) {
    const QString dir = QStringLiteral(VORLIX_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir + QStringLiteral("/theme-%1.png").arg(name);
}

// The window's background where nothing is drawn over it is dark.
bool looksDark(const QImage& shot) {
    return qGray(shot.pixel(shot.width() / 2, shot.height() - 2)) < 80;
}
} // namespace

class TestAppearance : public QObject {
    Q_OBJECT

    PrivateBus m_bus;
    QString m_address;

    // Puts `portal` on the bus as the desktop's portal; returns its connection's name.
    QString offer(FakePortal* portal) {
        const QString name = QStringLiteral("fake-portal");
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, name);
        [&] {
            QVERIFY(bus.isConnected());
            QVERIFY(bus.registerObject(kPortalPath, portal,
                                       QDBusConnection::ExportAllSlots |
                                           QDBusConnection::ExportAllSignals));
            QVERIFY(bus.interface()->registerService(kPortalService).isValid());
        }();
        return name;
    }
    void withdraw(const QString& name) {
        QDBusConnection bus(name);
        bus.interface()->unregisterService(kPortalService);
        bus.unregisterObject(kPortalPath);
        QDBusConnection::disconnectFromBus(name);
    }

private slots:
    void initTestCase() {
        logging::install();
        if (PrivateBus::daemon().isEmpty())
            QSKIP("dbus-daemon is not installed");
        m_bus.startAs("DBUS_SESSION_BUS_ADDRESS");
        m_address = m_bus.address();
    }

    // What is drawn for each theme, with the desktop's last scheme; and the choice kept.
    void themes_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("dark");
        QTest::newRow("system, desktop light") << "system" << false << false;
        QTest::newRow("system, desktop dark") << "system" << true << true;
        QTest::newRow("light, desktop dark") << "light" << true << false;
        QTest::newRow("dark, desktop light") << "dark" << false << true;
        QTest::newRow("unknown value") << "sepia" << true << true;
    }
    void themes() {
        QFETCH(QString, theme);
        QFETCH(bool, systemDark);
        QFETCH(bool, dark);
        QTemporaryDir dir;
        const QString path = dir.filePath("vorlix.conf");
        {
            AppSettings settings(path);
            Appearance appearance(&settings);
            QVERIFY(!appearance.isDark());
            appearance.setSystemDark(systemDark);
            appearance.setTheme(theme);
            QCOMPARE(appearance.isDark(), dark);
        }
        AppSettings settings(path);
        Appearance again(&settings);
        QCOMPARE(again.theme(), theme == "sepia" ? QStringLiteral("system") : theme);
        QCOMPARE(again.isDark(), dark);
    }

    // The first frame is drawn in the kept scheme: no portal answers here, and none is waited for.
    void firstFrameInKeptScheme() {
        AppHarness h(true);
        keepInSettings(h, "system", true);
        h.start(true);
        QVERIFY(h.app->appearance()->isDark());
        QTRY_VERIFY(h.app->firstFrameWasShown());
        QVERIFY(looksDark(h.app->window()->grabWindow()));
        QTRY_VERIFY_WITH_TIMEOUT(
            logging::history().contains(
                "INFO: Colour scheme: no answer (org.freedesktop.DBus.Error.ServiceUnknown)"),
            10000);
        QVERIFY(h.app->appearance()->isDark());
    }

    // The desktop's preference is read after the first frame, followed as it changes while the
    // theme is "system", and kept for the next start.
    void followsTheDesktop_data() {
        QTest::addColumn<bool>("withReadOne");
        QTest::newRow("ReadOne") << true;
        QTest::newRow("Read only (version 1)") << false;
    }
    void followsTheDesktop() {
        QFETCH(bool, withReadOne);
        auto portal = std::make_unique<FakePortal>(1, withReadOne);
        const QString connection = offer(portal.get());
        AppHarness h(true);
        h.start(true);
        QTRY_VERIFY_WITH_TIMEOUT(h.app->appearance()->isDark(), 10000);
        QCOMPARE(portal->calls, 1);
        QVERIFY(AppSettings(h.services().settingsPath).systemDark());

        portal->change(2); // prefers light
        QTRY_VERIFY(!h.app->appearance()->isDark());
        QVERIFY(!AppSettings(h.services().settingsPath).systemDark());
        portal->change(1);
        QTRY_VERIFY(h.app->appearance()->isDark());

        // A chosen theme stands whatever the desktop says; the desktop's scheme is still kept.
        h.app->appearance()->setTheme("light");
        QVERIFY(!h.app->appearance()->isDark());
        portal->change(0);
        QTRY_VERIFY(!AppSettings(h.services().settingsPath).systemDark());
        h.app->appearance()->setTheme("system");
        QVERIFY(!h.app->appearance()->isDark());
        withdraw(connection);
    }

    // Settings -> Appearance: three choices a screen reader finds by name; choosing one switches
    // the palette at once and keeps it.
    void settingsChoices() {
        AppHarness h(true);
        h.start(true);
        click(h, "settings_button");
        QTRY_COMPARE(h.app->sm()->current(), QStringLiteral("settings"));
        QTRY_VERIFY(h.item("theme_dark"));
        const QList<std::pair<const char*, QString>> choices = {
            {"theme_system", "System"}, {"theme_light", "Light"}, {"theme_dark", "Dark"}};
        for (const auto& [name, label] : choices) {
            QAccessibleInterface* choice = QAccessible::queryAccessibleInterface(h.item(name));
            QVERIFY2(choice, name);
            QCOMPARE(choice->role(), QAccessible::RadioButton);
            QCOMPARE(choice->text(QAccessible::Name), label);
        }
        QVERIFY(h.item("theme_system")->property("checked").toBool());
        // The toolkit's file chooser draws with the window's palette: the style's own in the light
        // look, before and after the dark one.
        auto* palette = h.app->window()->property("palette").value<QObject*>();
        QVERIFY(palette);
        const QColor styleWindow = palette->property("window").value<QColor>();
        QAccessibleInterface* dark = QAccessible::queryAccessibleInterface(h.item("theme_dark"));
        dark->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(h.app->appearance()->isDark());
        QVERIFY(h.item("theme_dark")->property("checked").toBool());
        QVERIFY(!h.item("theme_system")->property("checked").toBool());
        QCOMPARE(AppSettings(h.services().settingsPath).theme(), QStringLiteral("dark"));
        QCOMPARE(palette->property("window").value<QColor>(), QColor("#1C2220"));
        // By keyboard: the focus moves to Light, Space picks it.
        h.item("theme_light")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(h.app->window(), Qt::Key_Space);
        QTRY_VERIFY(!h.app->appearance()->isDark());
        QCOMPARE(h.app->appearance()->theme(), QStringLiteral("light"));
        QCOMPARE(palette->property("window").value<QColor>(), styleWindow);
    }

    void screenshots_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void screenshots() {
        QFETCH(QString, theme);
        {
            AppHarness h(true);
            keepInSettings(h, theme, false);
            h.start(true);
            h.app->window()->resize(500, 700);
            QTRY_VERIFY(h.app->firstFrameWasShown());
            QImage shot = h.app->window()->grabWindow();
            QCOMPARE(looksDark(shot), theme == "dark");
            QVERIFY(shot.save(shotPath("main-" + theme)));
            click(h, "copy_button");
            QTRY_VERIFY(!h.openPopups("copy_feedback_popup").isEmpty());
            QVERIFY(h.app->window()->grabWindow().save(shotPath("popup-" + theme)));
            QMetaObject::invokeMethod(h.openPopups("copy_feedback_popup").constFirst(), "close");
            click(h, "add_button");
            QTRY_COMPARE(h.app->sm()->current(), QStringLiteral("add_account"));
            QCoreApplication::processEvents();
            QVERIFY(h.app->window()->grabWindow().save(shotPath("editor-" + theme)));
        }
        AppHarness h(true);
        keepInSettings(h, theme, false);
        writeProtected(h);
        h.start(true);
        h.app->window()->resize(500, 700);
        QTRY_VERIFY(h.item("unlock_button"));
        QTRY_VERIFY(h.app->firstFrameWasShown());
        QImage shot = h.app->window()->grabWindow();
        QCOMPARE(looksDark(shot), theme == "dark");
        QVERIFY(shot.save(shotPath("lock-" + theme)));
    }
};

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
