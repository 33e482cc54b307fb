// The settings screen: protection turned on (the new password twice), the password changed and
// protection turned off through the layout; the copies beside the file follow; the delays are
// kept in the settings file; About at the end. The window's size and place kept across starts.
#include "app_settings.h"
#include "core/version.h"
#include "lock_controller.h"
#include "lock_fixture.h"
#include "settings_screen.h"
#include "support/temp_env.h"

#include <QAccessible>
#include <QSettings>

using namespace lock_fixture;

class TestSettings : public QObject {
    Q_OBJECT

    void waitForScreen(AppHarness& h, const QString& name) {
        QTRY_COMPARE(h.app->sm()->current(), name);
        QCoreApplication::processEvents();
    }
    void openSettings(AppHarness& h) {
        click(h, "settings_button");
        waitForScreen(h, "settings");
        QTRY_VERIFY(h.item("new_password_input"));
    }
    // The question is open and its buttons are laid out (each below the question), so a click
    // lands on the button it names.
    void waitForWeakPasswordQuestion(AppHarness& h) {
        QTRY_COMPARE(h.openPopups("weak_password_popup").size(), 1);
        QTRY_VERIFY(h.item("weak_password_use_button")->y() > 0);
    }
    void waitForStatus(AppHarness& h) { QTRY_VERIFY(!h.app->settingsScreen()->isBusy()); }

private slots:
    void init() { logging::install(); }

    void passwordOnChangedOff() {
        AppHarness h(true);
        h.start(true);
        h.app->lockController()->setNewKeyLimits(1, 8192);
        const QByteArray plain = fileBytes(h.accountsFile());
        QFile bak(h.accountsFile() + ".bak");
        QVERIFY(bak.open(QIODevice::WriteOnly));
        bak.write(plain);
        bak.close();
        openSettings(h);
        QVERIFY(!h.item("current_password_input")->isVisible());
        QVERIFY(!h.item("keyring_check")->isVisible());

        // Two different new passwords: refused before anything is derived or written. Each
        // attempt, whatever comes of it, leaves nothing of what was typed in the fields.
        type(h, "new_password_input", "first");
        type(h, "repeat_password_input", "other");
        QString typedNew = typedCopy(h, "new_password_input");
        QString typedRepeat = typedCopy(h, "repeat_password_input");
        click(h, "protect_button");
        QCOMPARE(text(h, "settings_status"), QStringLiteral("The two new passwords differ"));
        QCOMPARE(fileBytes(h.accountsFile()), plain);
        checkForgotten(h, "new_password_input", typedNew);
        checkForgotten(h, "repeat_password_input", typedRepeat);

        // A weak password: the meter says so, and it is asked about once more. "Choose another"
        // goes back to the fields as typed, with nothing written.
        type(h, "new_password_input", "first");
        type(h, "repeat_password_input", "first");
        QCOMPARE(text(h, "strength_label"), QStringLiteral("Weak password: easy to guess"));
        typedNew = typedCopy(h, "new_password_input");
        click(h, "protect_button");
        waitForWeakPasswordQuestion(h);
        QCOMPARE(text(h, "weak_password_question"),
                 QStringLiteral("This password is weak: it could be guessed in fewer than 100 "
                                "million tries. Use it anyway?"));
        click(h, "weak_password_another_button");
        QTRY_COMPARE(h.openPopups("weak_password_popup").size(), 0);
        QCOMPARE(fileBytes(h.accountsFile()), plain);
        QCOMPARE(typedCopy(h, "new_password_input"), QStringLiteral("first"));
        click(h, "protect_button");
        waitForWeakPasswordQuestion(h);
        click(h, "weak_password_use_button");
        checkForgotten(h, "new_password_input", typedNew);
        waitForStatus(h);
        QVERIFY2(text(h, "settings_status").contains("Backups exported earlier are plain files"),
                 qPrintable(text(h, "settings_status")));
        const QByteArray sealed = fileBytes(h.accountsFile());
        QVERIFY(accounts_file::isProtected(sealed));
        QVERIFY(!sealed.contains("VORLIXDEMO"));
        QVERIFY(accounts_file::isProtected(fileBytes(h.accountsFile() + ".bak")));
        QVERIFY(h.app->lockController()->isProtected());
        QTRY_VERIFY(h.item("current_password_input")->isVisible());
        // Only a protected file has a key to keep in the keyring.
        QVERIFY(h.item("keyring_check")->isVisible());
        QAccessibleInterface* keyringCheck =
            QAccessible::queryAccessibleInterface(h.item("keyring_check"));
        QCOMPARE(keyringCheck->role(), QAccessible::CheckBox);
        QCOMPARE(keyringCheck->text(QAccessible::Name),
                 QStringLiteral("Remember in the desktop keyring"));

        // Changing needs the current password.
        type(h, "current_password_input", "wrong");
        type(h, "new_password_input", "second lantern orbit");
        type(h, "repeat_password_input", "second lantern orbit");
        const QString typedCurrent = typedCopy(h, "current_password_input");
        click(h, "change_password_button");
        waitForStatus(h);
        QCOMPARE(text(h, "settings_status"), QStringLiteral("Wrong password"));
        QCOMPARE(fileBytes(h.accountsFile()), sealed);
        checkForgotten(h, "current_password_input", typedCurrent);
        type(h, "current_password_input", "first");
        type(h, "new_password_input", "second lantern orbit");
        type(h, "repeat_password_input", "second lantern orbit");
        click(h, "change_password_button");
        waitForStatus(h);
        QCOMPARE(text(h, "settings_status"), QStringLiteral("The password was changed."));
        QVERIFY(vault::readHeader(fileBytes(h.accountsFile())) != vault::readHeader(sealed));

        // The new password unlocks, the old one no more.
        h.app->lockController()->lock();
        QCOMPARE(h.app->sm()->current(), QStringLiteral("main"));
        h.app->lockController()->unlock("first");
        QTRY_COMPARE(h.app->lockController()->errorText(), QStringLiteral("Wrong password"));
        h.app->lockController()->unlock("second lantern orbit");
        QTRY_VERIFY(!h.app->lockController()->isLocked());

        // Off again: the very plain file it was, and its backup too.
        openSettings(h);
        type(h, "current_password_input", "second lantern orbit");
        click(h, "unprotect_button");
        waitForStatus(h);
        QVERIFY2(text(h, "settings_status").contains("no longer protected"),
                 qPrintable(text(h, "settings_status")));
        QCOMPARE(fileBytes(h.accountsFile()), plain);
        QCOMPARE(fileBytes(h.accountsFile() + ".bak"), plain);
        QVERIFY(!h.app->lockController()->isProtected());
    }

    // Locking with the settings open drops what was typed there.
    void lockingDropsTypedPasswords() {
        AppHarness h(true);
        writeProtected(h);
        h.start(true);
        h.app->lockController()->unlock(QString::fromUtf8(kPassword));
        QTRY_VERIFY(!h.app->lockController()->isLocked());
        openSettings(h);
        type(h, "current_password_input", "half typed");
        QTest::keyClick(h.app->window(), Qt::Key_L, Qt::ControlModifier);
        // Checked without waiting: the shortcut has to lock within the key event itself, even with
        // text in a field.
        QVERIFY(h.app->lockController()->isLocked());
        QCOMPARE(h.app->sm()->current(), QStringLiteral("main"));
        // The field itself must go, and the typed text with it; this may happen after the state
        // change, hence the wait.
        QTRY_VERIFY(!h.item("current_password_input"));
    }

    // The delays are the settings file's, set from the screen.
    void delaysAreKeptInTheSettingsFile() {
        AppHarness h(true);
        h.start(true);
        openSettings(h);
        for (const auto& [input, key, start] :
             {std::tuple{"auto_lock_input", "lock/auto_lock_minutes", 5},
              std::tuple{"clipboard_clear_input", "clipboard/clear_seconds", 30}}) {
            QQuickItem* spin = h.item(input);
            QVERIFY(spin);
            QCOMPARE(spin->property("value").toInt(), start);
            spin->forceActiveFocus();
            // The key click is sent to the window, which passes it to the focused item, so the
            // spin box must have focus first.
            QTRY_VERIFY(spin->hasActiveFocus());
            QTest::keyClick(h.app->window(), Qt::Key_Down);
            // A separate QSettings on the same path looks the value up by its key, without the
            // app's getters: one Down turns 5 into 4, and 30 into 29.
            QSettings file(h.app->settings()->path(), QSettings::IniFormat);
            QCOMPARE(file.value(key).toInt(), start - 1);
        }
        QCOMPARE(h.app->settings()->autoLockMinutes(), 4);
        QCOMPARE(h.app->settings()->clipboardClearSeconds(), 29);
    }

    // Keeping the program in the tray: off until the box is ticked, by keyboard here, then kept
    // in the settings file.
    void keepInTrayIsASetting() {
        AppHarness h(true);
        h.start(true);
        openSettings(h);
        QQuickItem* box = h.item("keep_in_tray_check");
        QVERIFY(box);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
        QCOMPARE(a->role(), QAccessible::CheckBox);
        QCOMPARE(a->text(QAccessible::Name),
                 QStringLiteral("Keep running in the tray when the window is closed"));
        QVERIFY(!a->state().checked);
        QVERIFY(!h.app->settings()->keepInTray());
        box->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(box->hasActiveFocus());
        QTest::keyClick(h.app->window(), Qt::Key_Space);
        QTRY_VERIFY(h.app->settings()->keepInTray());
        QVERIFY(a->state().checked);
        QSettings file(h.app->settings()->path(), QSettings::IniFormat);
        QCOMPARE(file.value("tray/keep_running").toBool(), true);
    }

    // About, read as a screen reader reads it; "Open folder" opens the data folder.
    void aboutTheProgram() {
        AppHarness h(true);
        h.start(true);
        openSettings(h);
        const auto read = [&](const char* name) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h.item(name));
            return a ? a->text(QAccessible::Name) + ": " + a->text(QAccessible::Description)
                     : QString();
        };
        QCOMPARE(read("about_version"), "Version: " + OTPApp::VERSION);
        QCOMPARE(read("about_license"), QStringLiteral("Licence: ") + vorlix::kLicense);
        const QString libraries = read("about_libraries");
        for (const char* library : {"Qt 6.", "libsodium (ISC)", "ZXing-C++ (Apache-2.0)",
                                    "Protocol Buffers (BSD-3-Clause)", "Roboto (Apache-2.0)"})
            QVERIFY2(libraries.contains(QLatin1String(library)), library);
        QCOMPARE(read("about_data_folder"), "Data folder: " + h.dataDir());
        QAccessibleInterface* open =
            QAccessible::queryAccessibleInterface(h.item("open_data_folder_button"));
        QCOMPARE(open->text(QAccessible::Name), QStringLiteral("Open folder"));
        open->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(h.openedUrls, QList<QUrl>{QUrl::fromLocalFile(h.dataDir())});
    }

    // The window opens with the size and place it had when the program last quit; a size below
    // the smallest the window takes grows to it, and a kept place no screen shows is not used.
    void windowKeepsItsSizeAndPlace() {
        AppHarness h(true);
        h.start(true);
        QCOMPARE(h.app->window()->size(), QSize(500, 700)); // the first start
        h.app->window()->setGeometry(QRect(60, 70, 420, 640));
        QTRY_COMPARE(h.app->window()->geometry(), QRect(60, 70, 420, 640));
        h.app->on_stop();
        QSettings file(h.app->settings()->path(), QSettings::IniFormat);
        QCOMPARE(file.value("window/geometry").toRect(), QRect(60, 70, 420, 640));

        h.engine.reset();
        h.app.reset();
        h.start(true);
        QCOMPARE(h.app->window()->geometry(), QRect(60, 70, 420, 640));

        h.app->settings()->setWindowGeometry(QRect(-50000, -50000, 200, 200));
        h.engine.reset();
        h.app.reset();
        h.start(true);
        QCOMPARE(h.app->window()->size(), QSize(300, 600));
        QVERIFY(h.app->window()->x() > -50000);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
