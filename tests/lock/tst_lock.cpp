// The app with a protected accounts file: it opens on the lock screen, a wrong password changes
// nothing, the right one shows the list with live codes; locking (on demand, Ctrl+L, after the
// time without input, because another program changed the protection) drops every account.
#include "accounts_repository.h"
#include "add_account_screen.h"
#include "app_settings.h"
#include "core/totp_logic.h"
#include "lock_controller.h"
#include "lock_fixture.h"
#include "main_screen.h"
#include "support/temp_env.h"

#include <QAccessible>

using namespace lock_fixture;

namespace {
// What a screen reader finds: the visible accessible nodes, by name.
void collectNames(QAccessibleInterface* node, QStringList& names) {
    if (!node || node->state().invisible)
        return;
    names << node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i)
        collectNames(node->child(i), names);
}

QStringList accessibleNames(AppHarness& h) {
    QStringList names;
    collectNames(QAccessible::queryAccessibleInterface(h.app->window()), names);
    return names;
}

// Nothing of the accounts is left in the app's objects.
void checkNothingHeld(AppHarness& h) {
    QVERIFY(h.app->accountsRepository()->accounts().isEmpty());
    QVERIFY(!h.app->accountsRepository()->isOpen());
    QCOMPARE(h.app->mainScreen()->accountsModel()->rowCount(), 0);
    QVERIFY(!h.app->mainScreen()->selected_account());
    QCOMPARE(h.app->mainScreen()->otpText(), MainScreen::NO_SELECTION_CODE);
    QCOMPARE(h.app->addScreen()->inputText("secret_input"), QString());
    QCOMPARE(h.app->addScreen()->inputText("name_input"), QString());
}

// Whether a screen reader finds a visible control of that role and name.
bool findsControl(QAccessibleInterface* node, QAccessible::Role role, const QString& name) {
    if (!node || node->state().invisible)
        return false;
    if (node->role() == role && node->text(QAccessible::Name) == name)
        return true;
    for (int i = 0; i < node->childCount(); ++i)
        if (findsControl(node->child(i), role, name))
            return true;
    return false;
}

// A protected file that no password can open: its envelope lacks a part. A save before the
// damage kept a good copy beside it.
QByteArray writeBrokenEnvelope(AppHarness& h) {
    QDir().mkpath(h.dataDir());
    AccountsStore store(h.accountsFile(),
                        std::make_shared<vault::CipherProtection>(
                            vault::deriveKey(kPassword, vault::newKdfParams(1, 8192))));
    store.put("accounts", AccountsStore::toJsonArray(twoAccounts()));
    store.put("accounts", AccountsStore::toJsonArray(twoAccounts()));
    auto envelope = nlohmann::ordered_json::parse(fileBytes(h.accountsFile()).toStdString());
    envelope.erase("cipher");
    QFile file(h.accountsFile());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::fromStdString(envelope.dump()));
    file.close();
    return fileBytes(h.accountsFile());
}

int damagedCopies(AppHarness& h) {
    return int(QDir(h.dataDir())
                   .entryList({QStringLiteral("accounts.json.damaged-*")}, QDir::Files)
                   .size());
}

void unlock(AppHarness& h, const QString& password = QString::fromUtf8(kPassword)) {
    h.app->lockController()->unlock(password);
    QTRY_VERIFY(!h.app->lockController()->isBusy());
}
} // namespace

class TestLock : public QObject {
    Q_OBJECT
private slots:
    void init() {
        logging::install();
        logging::clearHistory();
    }
    void cleanup() { vclock::resetClock(); }

    void opensLockedThenUnlocksWithTheRightPassword() {
        FixedClock clock(1700000000);
        AppHarness h(true);
        writeProtected(h);
        const QByteArray sealed = fileBytes(h.accountsFile());
        h.start(true);
        LockController* lock = h.app->lockController();
        QVERIFY(lock->isLocked());
        QVERIFY(h.item("lock_screen")->isVisible());
        checkNothingHeld(h);
        QStringList names = accessibleNames(h);
        for (const char* name : {"Password", "Unlock"})
            QVERIFY2(names.contains(name), qPrintable(names.join(" | ")));
        QVERIFY2(!names.contains("Accounts"), qPrintable(names.join(" | ")));

        type(h, "password_input", "wrong");
        const QString wrong = typedCopy(h, "password_input");
        click(h, "unlock_button");
        checkForgotten(h, "password_input", wrong); // not kept while the key is derived
        QTRY_COMPARE(text(h, "lock_error"), QStringLiteral("Wrong password"));
        QTRY_VERIFY(!lock->isBusy());
        QVERIFY(lock->isLocked());
        checkNothingHeld(h);
        QCOMPARE(fileBytes(h.accountsFile()), sealed);

        // New passwords get more than the file was written with (by another tool).
        lock->setNewKeyLimits(2, 16384);
        type(h, "password_input", QString::fromUtf8(kPassword));
        const QString right = typedCopy(h, "password_input");
        QTest::keyClick(h.app->window(), Qt::Key_Return);
        checkForgotten(h, "password_input", right);
        QTRY_VERIFY(!lock->isLocked());
        QVERIFY(!h.item("lock_screen")->isVisible());
        QCOMPARE(h.app->mainScreen()->accountsModel()->rowCount(), 2);
        const QString code = totp_logic::generate_totp_at("JBSWY3DPEHPK3PXP", 6, 30, 1700000000);
        QTRY_COMPARE(text(h, "otp_label"), code.left(3) + ' ' + code.mid(3));
        QCOMPARE(text(h, "account_name"), QStringLiteral("Mail"));
        QCOMPARE(text(h, "lock_error"), QString());
        // Unlocking writes nothing.
        QCOMPARE(fileBytes(h.accountsFile()), sealed);
        names = accessibleNames(h);
        for (const char* name : {"Lock", "Settings", "Accounts"})
            QVERIFY2(names.contains(name), qPrintable(names.join(" | ")));

        // A save goes on under the same password, never in the clear, with the limits of a new
        // password and a new salt.
        h.app->mainScreen()->delete_row(1);
        const QByteArray saved = fileBytes(h.accountsFile());
        QVERIFY(accounts_file::isProtected(saved));
        QVERIFY(!saved.contains("Mail"));
        const vault::KdfParams renewed = vault::readHeader(saved);
        QCOMPARE(renewed.opslimit, quint64(2));
        QCOMPARE(renewed.memlimit, size_t(16384));
        QVERIFY(renewed.salt != vault::readHeader(sealed).salt);
        h.app->mainScreen()->delete_row(0);
        QCOMPARE(vault::readHeader(fileBytes(h.accountsFile())), renewed);
        lock->lock();
        unlock(h);
        QVERIFY(!lock->isLocked());

        for (const QString& line : logging::history())
            QVERIFY2(!line.contains(QString::fromUtf8(kPassword)) &&
                         !line.contains(QLatin1String("JBSWY3DP")),
                     qPrintable(line));
    }

    // Every way to lock drops the list, the selection and what the editor holds.
    void lockingDropsEverything_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Lock button") << "button";
        QTest::newRow("Ctrl+L") << "shortcut";
        QTest::newRow("time without input") << "idle";
        QTest::newRow("another program set a new password") << "rekeyed";
    }
    void lockingDropsEverything() {
        QFETCH(QString, how);
        AppHarness h(true);
        writeProtected(h);
        h.start(true);
        unlock(h);
        LockController* lock = h.app->lockController();
        QVERIFY(!lock->isLocked());
        // The editor open on a record, its secret on screen.
        h.app->mainScreen()->edit_row(0);
        QTRY_COMPARE(h.app->sm()->current(), QStringLiteral("add_account"));
        QCOMPARE(h.app->addScreen()->inputText("secret_input"), QStringLiteral("JBSWY3DPEHPK3PXP"));

        if (how == "button") {
            h.app->sm()->switchTo("main", "right");
            click(h, "lock_button");
        } else if (how == "shortcut") {
            QTest::keyClick(h.app->window(), Qt::Key_L, Qt::ControlModifier);
        } else if (how == "idle") {
            h.scheduler->advance(5 * 60 * 1000);
        } else {
            // Another program sets a new password; the next save finds out and locks.
            AccountsStore other(h.accountsFile(),
                                std::make_shared<vault::CipherProtection>(
                                    vault::unlockKey(kPassword, fileBytes(h.accountsFile()))));
            other.setProtection(std::make_shared<vault::CipherProtection>(
                vault::deriveKey("new", vault::newKdfParams(1, 8192))));
            other.rewrite();
            const QByteArray rekeyed = fileBytes(h.accountsFile());
            QVERIFY(!h.app->accountsRepository()->append(accounts_file::sampleAccount()));
            QCOMPARE(fileBytes(h.accountsFile()), rekeyed);
            QVERIFY(!lock->noticeText().isEmpty());
        }
        QTRY_VERIFY(lock->isLocked());
        QCOMPARE(h.app->sm()->current(), QStringLiteral("main"));
        QVERIFY(h.item("lock_screen")->isVisible());
        checkNothingHeld(h);
    }

    // Paused with an account selected, locked meanwhile: the resume brings nothing back.
    void resumeAfterLockingShowsNothing() {
        AppHarness h(true);
        writeProtected(h);
        h.start(true);
        unlock(h);
        QVERIFY(h.app->mainScreen()->selected_account());
        QVERIFY(h.app->on_pause());
        h.app->lockController()->lock();
        h.app->on_resume();
        checkNothingHeld(h);
        QVERIFY(!h.app->saved_selected_account());
    }

    // The time without input counts from the last key or click; 0 minutes never locks.
    void autoLockFollowsInputAndTheSetting() {
        AppHarness h(true);
        writeProtected(h);
        h.start(true);
        unlock(h);
        LockController* lock = h.app->lockController();
        h.app->settings()->setAutoLockMinutes(1);

        h.scheduler->advance(50 * 1000);
        QTest::mouseMove(h.app->window(), QPoint(10, 10));
        QTest::mouseMove(h.app->window(), QPoint(20, 20));
        h.scheduler->advance(59 * 1000);
        QVERIFY(!lock->isLocked());
        QTest::keyClick(h.app->window(), Qt::Key_Down);
        h.scheduler->advance(59 * 1000);
        QVERIFY(!lock->isLocked());
        h.scheduler->advance(1000);
        QVERIFY(lock->isLocked());

        unlock(h);
        h.app->settings()->setAutoLockMinutes(0);
        h.scheduler->advance(24 * 3600 * 1000);
        QVERIFY(!lock->isLocked());
        // Turned on again, it counts from the last input: a day ago.
        h.app->settings()->setAutoLockMinutes(2);
        h.scheduler->runDue();
        QVERIFY(lock->isLocked());
    }

    // A protected file that no password can open (its envelope lacks a part) is a damaged file:
    // the banner explains it instead of a lock screen that cannot be passed. Its last good copy
    // is protected, so putting it back asks for the password, which then shows the list.
    void brokenEnvelopeIsADamagedFile() {
        AppHarness h(true);
        const QByteArray damaged = writeBrokenEnvelope(h);

        h.start(true);
        LockController* lock = h.app->lockController();
        MainScreen* main = h.app->mainScreen();
        QVERIFY(!lock->isLocked());
        QVERIFY(!h.item("lock_screen")->isVisible());
        QVERIFY2(main->loadError().contains(QLatin1String("\"cipher\" is missing")),
                 qPrintable(main->loadError()));
        QVERIFY(main->canRestoreBackup());
        QCOMPARE(fileBytes(h.accountsFile()), damaged);

        main->restore_last_good_copy();
        QVERIFY(lock->isLocked());
        QVERIFY(main->loadError().isEmpty());
        QCOMPARE(damagedCopies(h), 1);
        unlock(h);
        QVERIFY(!lock->isLocked());
        QCOMPARE(main->accountsModel()->rowCount(), 2);
    }

    // The program reads the file on another thread while the window is built: the window still
    // opens on the right screen with the whole list, whatever the file holds.
    void startWithTheFileReadMeanwhile_data() {
        QTest::addColumn<QByteArray>("file"); // "protected": written by writeProtected
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("none") << QByteArray() << false << 1
                              << QStringLiteral("Test Account [Default]") << false;
        QTest::newRow("plain")
            << QByteArray(
                   R"({"accounts": {"list": [{"name": "Mail", "secret": "JBSWY3DPEHPK3PXP"}, {"name": "Bank", "secret": "KRSXG5CTMVRXEZLU"}, {"name": "Shop", "secret": "GEZDGNBVGY3TQOJQ"}]}})")
            << false << 3 << QStringLiteral("Mail") << false;
        QTest::newRow("protected") << QByteArray("protected") << true << 0 << QString() << false;
        QTest::newRow("damaged") << QByteArray("{\"accounts\": {\"list\": [{\"name\": \"Ma")
                                 << false << 0 << QString() << true;
    }
    void startWithTheFileReadMeanwhile() {
        QFETCH(QByteArray, file);
        QFETCH(bool, locked);
        QFETCH(int, rows);
        QFETCH(QString, card);
        QFETCH(bool, damaged);
        AppHarness h(true);
        if (file == "protected")
            writeProtected(h);
        else if (!file.isEmpty())
            h.writeAccountsFile(file);
        h.readAhead = true;
        h.start(true);
        MainScreen* main = h.app->mainScreen();
        QCOMPARE(h.app->lockController()->isLocked(), locked);
        QCOMPARE(h.item("lock_screen")->isVisible(), locked);
        QCOMPARE(main->accountsModel()->rowCount(), rows);
        QCOMPARE(!main->loadError().isEmpty(), damaged);
        if (!card.isEmpty()) {
            QCOMPARE(text(h, QStringLiteral("account_name")), card);
            QTRY_VERIFY(h.item(QStringLiteral("accounts_list_box"))->property("count").toInt() ==
                        rows);
        }
        if (locked) {
            unlock(h);
            QCOMPARE(main->accountsModel()->rowCount(), 2);
        }
    }

    // A new list in place of a damaged protected file keeps the protection: "Start a new list"
    // asks for the new list's password, checked as the settings check a new one, and the list is
    // written under it; "Without a password" is the explicit way to a plain list. A screen
    // reader finds the fields and the buttons by role and name.
    void newListInPlaceOfADamagedProtectedFile_data() {
        QTest::addColumn<bool>("withPassword");
        QTest::newRow("with a password") << true;
        QTest::newRow("without a password") << false;
    }
    void newListInPlaceOfADamagedProtectedFile() {
        QFETCH(bool, withPassword);
        AppHarness h(true);
        const QByteArray damaged = writeBrokenEnvelope(h);
        h.start(true);
        LockController* lock = h.app->lockController();
        lock->setNewKeyLimits(1, 8192);
        MainScreen* main = h.app->mainScreen();
        QVERIFY(main->damagedFileProtected());

        click(h, "new_list_button");
        QTRY_COMPARE(h.openPopups("new_list_password_popup").size(), 1);
        QCOMPARE(fileBytes(h.accountsFile()), damaged);
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(h.app->window());
        QVERIFY(findsControl(window, QAccessible::EditableText, "New password"));
        QVERIFY(findsControl(window, QAccessible::EditableText, "Repeat the new password"));
        QVERIFY(findsControl(window, QAccessible::Button, "Start it with this password"));
        QVERIFY(findsControl(window, QAccessible::Button, "Without a password"));

        if (withPassword) {
            type(h, "new_list_password_input", "new one");
            type(h, "new_list_repeat_input", "new two");
            click(h, "new_list_protect_button");
            QCOMPARE(text(h, "new_list_status"), QStringLiteral("The two new passwords differ"));
            QCOMPARE(fileBytes(h.accountsFile()), damaged);
            type(h, "new_list_password_input", "new one");
            type(h, "new_list_repeat_input", "new one");
            const QString typedNew = typedCopy(h, "new_list_password_input");
            const QString typedRepeat = typedCopy(h, "new_list_repeat_input");
            QTest::keyClick(h.app->window(), Qt::Key_Return);
            // A weak password is asked about once more before its key is derived.
            QTRY_COMPARE(h.openPopups("weak_password_popup").size(), 1);
            QTRY_VERIFY(h.item("weak_password_use_button")->y() > 0); // laid out: clicks land
            QVERIFY(findsControl(window, QAccessible::Button, "Use it anyway"));
            QCOMPARE(fileBytes(h.accountsFile()), damaged);
            click(h, "weak_password_use_button");
            // Not kept on screen, nor in the undo history, nor anywhere it was copied.
            checkForgotten(h, "new_list_password_input", typedNew);
            checkForgotten(h, "new_list_repeat_input", typedRepeat);
            QTRY_VERIFY(main->loadError().isEmpty());
        } else {
            click(h, "new_list_plain_button");
            QVERIFY2(main->loadError().isEmpty(), qPrintable(main->loadError()));
        }
        QVERIFY(!lock->isLocked());
        QVERIFY(!h.item("load_error_banner")->isVisible());
        QTRY_COMPARE(h.openPopups("new_list_password_popup").size(), 0);
        QCOMPARE(damagedCopies(h), 1);
        QCOMPARE(main->accountsModel()->rowCount(), 0);
        QCOMPARE(accounts_file::isProtected(fileBytes(h.accountsFile())), withPassword);
        QCOMPARE(lock->isProtected(), withPassword);
        QCOMPARE(h.app->settingsScreen()->isProtected(), withPassword);
        if (!withPassword)
            return;
        // Saves go on under the new password, which is the one that unlocks the list.
        h.app->accountsRepository()->append(accounts_file::sampleAccount());
        QVERIFY(accounts_file::isProtected(fileBytes(h.accountsFile())));
        lock->lock();
        unlock(h, "new one");
        QVERIFY(!lock->isLocked());
        QCOMPARE(main->accountsModel()->rowCount(), 1);
    }

    // A plain accounts file has nothing to unlock with: no lock screen, no Lock control, and
    // locking does nothing.
    void plainFileIsNeverLocked() {
        AppHarness h(true);
        h.start(true);
        LockController* lock = h.app->lockController();
        QVERIFY(!lock->isLocked());
        QVERIFY(!lock->isProtected());
        QVERIFY(!h.item("lock_screen")->isVisible());
        QVERIFY(!h.item("lock_button")->isVisible());
        lock->lock();
        QTest::keyClick(h.app->window(), Qt::Key_L, Qt::ControlModifier);
        h.scheduler->advance(60 * 60 * 1000);
        QVERIFY(!lock->isLocked());
        QCOMPARE(h.app->mainScreen()->accountsModel()->rowCount(), 1);
    }

    // Another program protects the file the window holds in the clear: the window locks at
    // once (the file watch), and the password given there opens it.
    void protectedByAnotherProgramWhileOpen() {
        AppHarness h(true);
        h.start(true);
        QCOMPARE(h.app->accountsRepository()->accounts().size(), 1);
        {
            AccountsStore other(h.accountsFile());
            other.setProtection(std::make_shared<vault::CipherProtection>(
                vault::deriveKey(kPassword, vault::newKdfParams(1, 8192))));
            other.rewrite();
        }
        const QByteArray sealed = fileBytes(h.accountsFile());
        QTRY_VERIFY(h.app->lockController()->isLocked());
        checkNothingHeld(h);
        QVERIFY(h.app->lockController()->isProtected());
        unlock(h);
        QVERIFY(!h.app->lockController()->isLocked());
        QCOMPARE(h.app->accountsRepository()->accounts(),
                 AccountList{accounts_file::sampleAccount()});
        QCOMPARE(fileBytes(h.accountsFile()), sealed);
    }

    // A link that arrives while locked waits, and opens in the editor after the unlock.
    void linkWaitsForTheUnlock() {
        AppHarness h(true);
        writeProtected(h);
        h.start(true);
        const Account link = makeAccount({{"name", "From link"}, {"secret", "GEZDGNBVGY3TQOJQ"}});
        h.app->showLinkInEditor(link);
        QCOMPARE(h.app->sm()->current(), QStringLiteral("main"));
        QCOMPARE(h.app->addScreen()->inputText("name_input"), QString());
        unlock(h);
        QTRY_COMPARE(h.app->sm()->current(), QStringLiteral("add_account"));
        QCOMPARE(h.app->addScreen()->inputText("name_input"), QStringLiteral("From link"));
    }
};

QTEST_MAIN(TestLock)
#include "tst_lock.moc"
