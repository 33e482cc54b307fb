// Automatic backups in the window: set up in Settings, written a little after a burst of changes
// (never later than the longest wait), a failure shown until a backup succeeds, the reminder
// after a month without one, and an encrypted backup read back through the import preview.
#include "backup_controller.h"
#include "desktop/qr_decoder.h"
#include "import/account_import.h"
#include "import/share_formats.h"
#include "import_controller.h"
#include "lock_fixture.h"
#include "main_screen.h"
#include "support/temp_env.h"
#include "vault/backups.h"

#include <QSignalSpy>

using namespace lock_fixture;
using account_import::Entries;

namespace {
// Only file names that backups::isBackupName() accepts are counted, so stray files in the folder
// do not disturb the tests' counts. A folder that does not exist gives an empty list, the same as
// an empty one.
QStringList backupsIn(const QString& folder) {
    QStringList ours;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        if (backups::isBackupName(name))
            ours << name;
    return ours;
}
} // namespace

class TestBackupsWindow : public QObject {
    Q_OBJECT

    // Settings → Backups through the layout, with small key limits.
    void setUp(AppHarness& h, const QString& folder) {
        // Set before the click that turns backups on, so that the key made from the typed password
        // already uses the small limits and the test stays quick.
        h.app->backups()->setKdfLimits(1, 8192);
        click(h, "settings_button");
        QTRY_COMPARE(h.app->sm()->current(), QStringLiteral("settings"));
        QTRY_VERIFY(h.item("backup_folder_input"));
        type(h, "backup_folder_input", folder);
        type(h, "backup_password_input", "backup words");
        type(h, "backup_repeat_input", "backup words");
        click(h, "backup_on_button");
        QTRY_VERIFY(h.app->backups()->isOn());
        h.app->backups()->waitForIdle();
        // Turning backups on writes one at once, without any change to the accounts. Tests that
        // count files afterwards have to allow for this first one or clear it away.
        QTRY_COMPARE(backupsIn(folder).size(), 1);
    }
    // The save is finished before returning, so the accounts file already holds the new account
    // when a test advances the scheduler or compares bytes.
    void addAccount(AppHarness& h, const char* name) {
        h.app->accountsRepository()->append(
            makeAccount({{"name", name}, {"secret", "JBFHX9CSUMMI2IFV"}}));
        h.finishSaves();
    }

private slots:
    // Qt Test calls init() before each test function, not once for the class.
    void init() { logging::install(); }

    void burstsThenOneBackup() {
        AppHarness h(true);
        const QString folder = h.dir.filePath("backups");
        QVERIFY(QDir().mkpath(folder));
        h.start(true);
        setUp(h, folder);
        QCOMPARE(text(h, "backup_status"), QStringLiteral("Backups are on."));
        // The password typed in setUp() must not end up readable in the settings file.
        QVERIFY(!fileBytes(h.dir.filePath("config/vorlix.conf")).contains("backup words"));
        // Throws away the backup that setUp() caused, so the counts below start from zero. The
        // folder itself has to be there again, or the next backup would fail.
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));

        // Changes a second apart keep pushing the backup back...
        for (int i = 0; i < 3; ++i) {
            // The temporary QByteArray lives until the end of the whole statement, so the pointer
            // stays valid throughout the call. The names are "Account A" to "Account C".
            addAccount(h, QByteArray("Account ").append(char('A' + i)).constData());
            h.scheduler->advance(1000);
        }
        // Three advances have passed, but the last change came before the third, so only one quiet
        // second has gone by. Waiting for idle first makes sure the empty folder is not just a
        // write still under way.
        h.app->backups()->waitForIdle();
        QVERIFY(backupsIn(folder).isEmpty());
        // ...until two quiet seconds pass: one backup for the whole burst.
        h.scheduler->advance(1000);
        h.app->backups()->waitForIdle();
        QTRY_COMPARE(backupsIn(folder).size(), 1);
        // The backup must open with the password and hold the accounts file byte for byte, which
        // includes the last change of the burst.
        const QByteArray sealed = fileBytes(QDir(folder).filePath(backupsIn(folder).first()));
        QCOMPARE(backups::open(sealed, "backup words").bytes().toByteArray(),
                 fileBytes(h.accountsFile()));

        // A burst that never pauses is still backed up 30 seconds after its first change.
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        // Every pass makes a change and moves one second, so two quiet seconds never come and only
        // the longest wait can end the loop. Reckoned by the advances here, the burst starts at
        // 4000 ms and the backup is due at 34000 ms, after 30 passes. The limit of 40 keeps a
        // missing backup from looping forever; the count below then fails.
        for (int i = 0; i < 40 && backupsIn(folder).isEmpty(); ++i) {
            addAccount(h, "Busy");
            h.scheduler->advance(1000);
            h.app->backups()->waitForIdle();
            QCoreApplication::processEvents();
        }
        QCOMPARE(backupsIn(folder).size(), 1);
        // The bound is 37000 ms, a few seconds above the expected 34000, so the exact step does
        // not matter but a backup that comes much too late is caught.
        QVERIFY(h.scheduler->now() <= 3000 + 3000 + 31000);
    }

    void failureShowsUntilABackupSucceeds() {
        AppHarness h(true);
        const QString folder = h.dir.filePath("backups");
        QVERIFY(QDir().mkpath(folder));
        h.start(true);
        setUp(h, folder);
        click(h, "settings_back_button");
        QTRY_COMPARE(h.app->sm()->current(), QStringLiteral("main"));

        // Backups stay on while their folder disappears, so the next change leads to a write that
        // must fail.
        QDir(folder).removeRecursively();
        addAccount(h, "Lost folder");
        // Exactly the two quiet seconds after the change, enough to set off the backup.
        h.scheduler->advance(2000);
        h.app->backups()->waitForIdle();
        QTRY_VERIFY(h.item("backup_banner_message"));
        QCOMPARE(text(h, "backup_banner_message"),
                 QStringLiteral("The last backup failed: the folder %1 does not exist. It is "
                                "tried again after the next change.")
                     .arg(folder));
        // Nothing else is blocked: the change is saved all the same.
        QVERIFY(fileBytes(h.accountsFile()).contains("Lost folder"));

        QVERIFY(QDir().mkpath(folder));
        // Bringing the folder back is followed by a new change, because that is what sets off the
        // next try, as the banner's message says.
        addAccount(h, "Found folder");
        h.scheduler->advance(2000);
        h.app->backups()->waitForIdle();
        QTRY_VERIFY(h.app->backups()->failure().isEmpty());
        QTRY_VERIFY(!h.item("backup_banner_message"));
        QCOMPARE(backupsIn(folder).size(), 1);
    }

    void reminderAfterAMonth() {
        AppHarness h(true);
        double now = QDateTime(QDate(2027, 1, 3), QTime(12, 0)).toSecsSinceEpoch();
        // The lambda holds a reference to now, so adding seconds to the variable moves the app's
        // date. A day is 86400 seconds.
        h.clock = [&now] { return now; };
        h.start(true);
        BackupController* b = h.app->backups();
        // The first start's sample is not an account of one's own.
        b->checkReminder();
        now += 40 * 86400;
        b->checkReminder();
        QVERIFY(!b->reminder());

        // The month counts from the first account of one's own: 29 days later there is no
        // reminder, although 69 days have passed since the start, and at 31 days there is one.
        addAccount(h, "Mine");
        now += 29 * 86400;
        b->checkReminder();
        QVERIFY(!b->reminder());
        now += 2 * 86400;
        b->checkReminder();
        QVERIFY(b->reminder());
        QTRY_VERIFY(h.item("backup_banner_message"));
        click(h, "backup_banner_secondary"); // Later
        QVERIFY(!b->reminder());
        // "Later" starts the month afresh: nothing at 29 days after the click, the reminder again
        // at 31.
        now += 29 * 86400;
        b->checkReminder();
        QVERIFY(!b->reminder());
        now += 2 * 86400;
        b->checkReminder();
        QVERIFY(b->reminder());
        // An export counts as a backup.
        b->noteExport();
        QVERIFY(!b->reminder());
    }

    void encryptedBackupInThePreview() {
        QTemporaryDir source;
        const QString accounts = source.filePath("accounts.json");
        AccountsStore(accounts).put("accounts", AccountsStore::toJsonArray(twoAccounts()));
        // The key has to be stored for this accounts file before write() runs, since write() is
        // given the path but no password.
        backups::storeKey(accounts, backups::newKey("backup words", 1, 8192), nullptr);
        const backups::Outcome written =
            backups::write({accounts, nullptr, {source.path(), 10}, QDateTime::currentDateTime()});
        QVERIFY(written.ok());

        AppHarness h(true);
        h.start(true);
        ImportController* import = h.app->importScreen();
        import->importFiles({written.file});
        QTRY_VERIFY(!h.openPopups("backup_password_popup").isEmpty());
        // A wrong password leaves the popup open with its error and makes no preview, so the right
        // one can be typed below without picking the file again.
        type(h, "backup_password_field", "not it");
        click(h, "backup_password_open");
        import->waitForBackup();
        QTRY_COMPARE(text(h, "backup_password_error"), QStringLiteral("Wrong password"));
        QVERIFY(!import->hasPreview());

        type(h, "backup_password_field", "backup words");
        click(h, "backup_password_open");
        import->waitForBackup();
        QTRY_VERIFY(import->hasPreview());
        QTRY_VERIFY(h.openPopups("backup_password_popup").isEmpty());
        QCOMPARE(import->entries()->rowCount(), 2);
        QVERIFY(import->source().contains("Vorlix encrypted backup"));
    }

    // The export menu's other ways out, into the home's Downloads: the files another app imports,
    // a sheet to print (opened in the browser) and an encrypted backup that reads back.
    void exportsForOtherAppsAndPrint() {
        QTemporaryDir home;
        // Set before the app is built, so that the exports land in this temporary home's Downloads
        // and not in that of the user running the tests.
        qputenv("HOME", home.path().toUtf8());
        AppHarness h(true);
        h.start(true);
        BackupController* b = h.app->backups();
        b->setKdfLimits(1, 8192);
        // The spy keeps adding up over the whole test: 1 after the files for other apps, 2 after
        // the sheet, 3 after the refused passwords and 4 after the encrypted backup. Argument 0 is
        // the message or file, argument 1 tells whether it worked.
        QSignalSpy finished(b, &BackupController::exportFinished);
        const QDir downloads(home.filePath("Downloads"));

        b->export_for_apps();
        QCOMPARE(finished.size(), 1);
        QVERIFY(finished.last().at(1).toBool());
        // Two files are written, yet the export reports its end just once.
        QCOMPARE(
            downloads.entryList({"Vorlix-AEGIS-*.json", "Vorlix-LINKS-*.txt"}, QDir::Files).size(),
            2);

        b->export_printable();
        QCOMPARE(finished.size(), 2);
        const QStringList sheets = downloads.entryList({"Vorlix-SHEET-*.html"}, QDir::Files);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(h.openedUrls.last(), QUrl::fromLocalFile(downloads.filePath(sheets.first())));

        b->export_encrypted("one", "other");
        QCOMPARE(finished.last().at(0).toString(), QStringLiteral("The two passwords differ."));
        b->export_encrypted("export words", "export words");
        // Unlike the exports above, this one is not expected to be done when the call returns, so
        // the test waits for it before reading the signal.
        b->waitForIdle();
        QTRY_COMPARE(finished.size(), 4);
        const QString backup = finished.last().at(0).toString();
        QVERIFY2(finished.last().at(1).toBool(), qPrintable(backup));
        QCOMPARE(backups::open(fileBytes(backup), "export words").bytes().toByteArray(),
                 fileBytes(h.accountsFile()));
        // Only the owner may read or write the exported file.
        QCOMPARE(fileMode(backup), 0600);
    }

    // "To a phone…": after the question, the transfer codes one by one ("1 of 2"), left-out
    // accounts named first; each drawn code scans back to its batch of accounts.
    void transferCodesToAPhone() {
        AppHarness h(true);
        h.start(true);
        for (int i = 0; i < 9; ++i)
            addAccount(h, QByteArray("Phone ").append(char('A' + i)).constData());
        // Added last and of a type the transfer leaves out, so it must be named in the popup and
        // be absent from the accounts read back.
        h.app->accountsRepository()->append(makeAccount({{"name", "Game"},
                                                         {"secret", "JBFHX9CSUMMI2IFV"},
                                                         {"issuer", "Steam"},
                                                         {"type", "steam"}}));
        h.finishSaves();
        click(h, "export_button");
        QTRY_VERIFY(h.item("export_phone_item"));
        click(h, "export_phone_item");
        QTRY_COMPARE(h.openPopups("export_confirm_popup").size(), 1);
        click(h, "export_confirm_button");
        QTRY_COMPARE(h.openPopups("export_phone_popup").size(), 1);
        QCOMPARE(text(h, "export_phone_position"), QStringLiteral("1 of 2"));
        QVERIFY(text(h, "export_phone_left_out").endsWith(QStringLiteral(": Game (Steam)")));
        Entries read;
        // The batches are read in order, so the last entry is the ninth account, 'A' + 8, "Phone
        // I".
        for (int i = 0; i < 2; ++i) {
            const QStringList codes = qr::decodeImage(h.app->backups()->transferImage(i, 600));
            QCOMPARE(codes.size(), 1);
            read << account_import::readTransferLink(codes.first());
        }
        QCOMPARE(read.size(), 10); // the sample and the nine, not the Steam account
        QCOMPARE(read.last().name, QStringLiteral("Phone I"));
        click(h, "export_phone_next");
        QTRY_COMPARE(text(h, "export_phone_position"), QStringLiteral("2 of 2"));
        click(h, "export_phone_close");
        QTRY_COMPARE(h.openPopups("export_phone_popup").size(), 0);
        // Closing the popup drops the codes: the index that gave an image before now gives a null
        // one.
        QVERIFY(h.app->backups()->transferImage(0, 600).isNull());
    }

    // A row's "More actions" (or the Menu key on the selected row) → "Show QR code", after the
    // same question: the account's own link, scanned back.
    void showQrCodeOfARow() {
        AppHarness h(true);
        h.start(true);
        h.app->accountsRepository()->append(makeAccount({{"name", "Shop"},
                                                         {"secret", "JBFHX9CSUMMI2IFV"},
                                                         {"issuer", "Store"},
                                                         {"type", "hotp"},
                                                         {"counter", 7}}));
        h.finishSaves();
        QTRY_COMPARE(h.items("more_button").size(), 2);
        // The sample account has the first row and Shop the second, so the button at index 1 is
        // the one to click.
        QTest::mouseClick(h.app->window(), Qt::LeftButton, {},
                          centerOf(h.items("more_button").at(1)));
        QTRY_VERIFY(h.item("show_qr_item") && h.item("show_qr_item")->isVisible());
        click(h, "show_qr_item");
        QTRY_COMPARE(h.openPopups("export_confirm_popup").size(), 1);
        click(h, "export_confirm_button");
        QTRY_COMPARE(h.openPopups("export_phone_popup").size(), 1);
        QCOMPARE(h.openPopups("export_phone_popup").first()->property("title").toString(),
                 QStringLiteral("Shop (Store)"));
        const QStringList codes = qr::decodeImage(h.app->backups()->transferImage(0, 600));
        // The code must hold exactly the link made for this account. The check after it pins the
        // link's beginning on its own, so a mistake in share_formats::link() cannot hide by being
        // on both sides.
        QCOMPARE(codes,
                 QStringList{share_formats::link(h.app->accountsRepository()->accounts().at(1))});
        QVERIFY(codes.first().startsWith("otpauth://hotp/Store:Shop?"));
        click(h, "export_phone_close");
        QTRY_COMPARE(h.openPopups("export_phone_popup").size(), 0);

        // The Menu key opens the selected row's actions.
        h.app->mainScreen()->select_row(0);
        QTest::keyClick(h.app->window(), Qt::Key_Menu);
        QTRY_VERIFY(h.item("show_qr_item") && h.item("show_qr_item")->isVisible());
    }
};

// Makes the application object and runs the private slots. The .moc include after it is needed
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestBackupsWindow)
#include "tst_backups.moc"
