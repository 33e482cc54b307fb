// The import screen's controller on a real application object: the preview's statuses and ticks,
// one save for the whole import, cancel and refused inputs, transfer codes joining an open
// preview, and the command line's import reaching the open window.
#include "accounts_repository.h"
#include "cli/cli.h"
#include "import/import_test_support.h"
#include "import_fixture.h"
#include "main_screen.h"
#include "support/app_harness.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace import_fixture;

namespace {
// Counts the saves logged so far by the start of their log line. Tests compare the count before
// and after a step, so saves made while the application starts do not matter.
int saveLines() {
    int n = 0;
    for (const QString& line : logging::history())
        if (line.startsWith(QLatin1String("INFO: OTPApp: Guardadas ")))
            ++n;
    return n;
}

// Reads the accounts file itself rather than asking the application, so it shows what has reached
// the disk. Each record becomes name/issuer/secret in stored order, a missing member reads as
// empty, and a file that cannot be opened gives an empty list.
QStringList storedRecords(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    const auto root = nlohmann::ordered_json::parse(f.readAll().toStdString());
    for (const auto& r : root["accounts"]["list"])
        out << QString::fromStdString(r.value("name", "") + "/" + r.value("issuer", "") + "/" +
                                      r.value("secret", ""));
    return out;
}

// Builds the expected string in the form storedRecords() returns. The three-argument arg() fills
// all places in one pass, so a percent sign in a value is not taken for another place.
QString record(const char* name, const char* issuer, const char* secret) {
    return QStringLiteral("%1/%2/%3")
        .arg(QLatin1String(name), QLatin1String(issuer), QLatin1String(secret));
}
} // namespace

class TestImportScreen : public QObject {
    Q_OBJECT

    // An app on one record, with the links file written beside its data.
    struct App {
        // A test passes its own data folder when something outside the window, such as the command
        // line, must work on the same accounts file. The accounts are written before the start so
        // that the application finds them.
        explicit App(const QString& dataDir = QString()) : h(false, dataDir) {
            h.writeAccountsFile(accountsFile());
            h.start(true);
            linksPath = writeLinks(h.dir.filePath(QStringLiteral("links.txt")));
        }
        ImportController* screen() const { return h.app->importScreen(); }
        ImportPreviewModel* model() const { return screen()->entries(); }
        QString current() const { return h.app->sm()->current(); }
        AppHarness h;
        QString linksPath;
    };

private slots:
    void initTestCase() { logging::install(); }
    void init() { logging::clearHistory(); }

    void previewShowsEveryStatus() {
        App a;
        // Attached before the first import, so that it checks the model's signals and indexes
        // through every change of this test.
        QAbstractItemModelTester tester(a.model());
        a.screen()->importFile(a.linksPath);
        QCOMPARE(a.current(), ImportController::SCREEN_NAME);
        // Each row reads as name|issuer|status|tick|tickable, with a dash for no.
        // "Chat||new|-|tickable" is a new entry without an issuer that is unticked but may be
        // ticked.
        QCOMPARE(rows(a.model()), firstRows());
        QCOMPARE(a.model()->checkedCount(), 2);
        QCOMPARE(a.screen()->summary(),
                 QStringLiteral("5 entries: 2 new, 1 already present, 1 same secret, 1 refused"));
        QCOMPARE(a.screen()->source(), QStringLiteral("links.txt (otpauth links)"));
        // Only addable rows take a tick.
        QVERIFY(!a.model()->set_checked(0, true));
        QVERIFY(!a.model()->set_checked(3, true));
        // Row 2 has the secret of a stored account under another identity. It may be added, but
        // only when the user asks for it, which brings the ticks from 2 to 3.
        QVERIFY(a.model()->set_checked(2, true));
        QCOMPARE(a.model()->checkedCount(), 3);
        // A file:// URL (a drop, the file chooser) is read like a path; it joins the open preview.
        a.screen()->importFile(QUrl::fromLocalFile(a.linksPath).toString());
        // Reading the same file again appends its five entries instead of replacing the first
        // five, so the second batch starts at row 5.
        QCOMPARE(a.model()->count(), 10);
        // Only Mail is stored at this point. Chat counts as present because row 1 of the open
        // preview already holds it, so entries are compared with the preview as well as with the
        // stored accounts.
        QCOMPARE(rows(a.model()).mid(5, 2),
                 (QStringList{QStringLiteral("Mail|Example|already present|-|-"),
                              QStringLiteral("Chat||already present|-|-")}));
        QCOMPARE(a.model()->checkedCount(), 3); // the tick given before is kept
    }

    void importAppendsTickedInOrderWithOneSave() {
        App a;
        a.screen()->importFile(a.linksPath);
        a.model()->set_checked(2, true); // the same-secret entry, ticked by the user
        QSignalSpy reports(a.screen(), &ImportController::reportRequested);
        QSignalSpy finished(a.screen(), &ImportController::finished);
        QSignalSpy shown(a.h.app->mainScreen(), &MainScreen::selectionShowRequested);
        // Taken after the preview has opened, so the difference below belongs to the import alone.
        const int savesBefore = saveLines();

        a.screen()->import_selected();
        a.h.finishSaves(); // written beside the UI

        // Three accounts are added in a single save, not one save for each.
        QCOMPARE(saveLines() - savesBefore, 1);
        // The stored record stays first and the new ones follow in preview order, not in the order
        // of ticking: Mail of Work was ticked last but stands between Chat and Player.
        QCOMPARE(storedRecords(a.h.accountsFile()),
                 (QStringList{record("Mail", "Example", kMailSecret),
                              record("Chat", "", kChatSecret), record("Mail", "Work", kMailSecret),
                              record("Player", "Games", kPlayerSecret)}));
        QCOMPARE(a.current(), QStringLiteral("main"));
        MainScreen* main = a.h.app->mainScreen();
        QVERIFY(main->selected_account());
        // The first account added becomes the selected one.
        QCOMPARE(main->selected_account()->name(), QStringLiteral("Chat"));
        QCOMPARE(main->accountNameText(), QStringLiteral("Chat"));
        QCOMPARE(shown.size(), 1); // its row is scrolled into view
        // One stored account and three added.
        QCOMPARE(main->accountsModel()->count(), 4);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0][0].toString(), QStringLiteral("Import finished"));
        // All three ticked entries count as added, the one with a known secret among them, so the
        // report has no same-secret figure.
        QCOMPARE(reports[0][1].toString(), QStringLiteral("3 added, 1 already present, 1 refused"));
        QCOMPARE(finished.size(), 1);
        // A finished import drops the preview and its rows, so the next file starts a new one.
        QVERIFY(!a.screen()->hasPreview());
        QCOMPARE(a.model()->count(), 0);
    }

    void leavingWritesNothing_data() {
        // Names the way out that the test takes: the controller's own cancel, the Escape key sent
        // through the application, or the opening of another screen.
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("another screen") << "editor";
    }
    void leavingWritesNothing() {
        QFETCH(QString, how);
        App a;
        QFile file(a.h.accountsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The whole file is kept, so that any write that alters its bytes shows, not only a
        // changed list of accounts.
        const QByteArray before = file.readAll();
        a.screen()->importFile(a.linksPath);
        QSignalSpy finished(a.screen(), &ImportController::finished);
        QSignalSpy reports(a.screen(), &ImportController::reportRequested);
        const int savesBefore = saveLines();

        // The first two ways return to the main screen. Opening the editor leaves the preview for
        // a different screen, and the import has to end there just the same.
        if (how == QLatin1String("cancel"))
            a.screen()->cancel();
        else if (how == QLatin1String("escape"))
            QVERIFY(a.h.app->dispatch_key(27));
        else
            a.h.app->mainScreen()->open_add_account();

        QCOMPARE(a.current(), how == QLatin1String("editor") ? QStringLiteral("add_account")
                                                             : QStringLiteral("main"));
        // Leaving ends the import with one finished signal and no report, as nothing was imported.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(reports.size(), 0);
        QVERIFY(!a.screen()->hasPreview());
        QCOMPARE(saveLines(), savesBefore);
        file.seek(0);
        QCOMPARE(file.readAll(), before);
        QCOMPARE(a.h.app->mainScreen()->accountsModel()->count(), 1);
        // Escape on the main screen is not the preview's any more.
        QVERIFY(!a.h.app->importScreen()->on_keyboard(27));
    }

    void refusedInputsAreReported_data() {
        // Each message is compared as a prefix, because the text for a missing file goes on with a
        // reason that is not fixed here.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // null: the file does not exist
        QTest::addColumn<QString>("message");
        QTest::newRow("not a known format")
            << "notes.bin" << QByteArray("just some words\n") << "notes.bin: not a known format";
        QTest::newRow("encrypted")
            << "aegis_encrypted.json" << fixture("aegis_encrypted.json")
            << "aegis_encrypted.json: encrypted exports are not supported yet";
        // An empty array that is not null, so the file is created with no content. The null array
        // of the next row leaves the file out altogether.
        QTest::newRow("no accounts")
            << "empty.txt" << QByteArray("") << "empty.txt: no accounts found";
        QTest::newRow("missing") << "gone.txt" << QByteArray() << "gone.txt: cannot be read: ";
        // 1E400 is beyond the range of a double, which ends near 1.8E308. The number takes columns
        // 41 to 45, and the error gives its last character.
        QTest::newRow("number too large")
            << "big.json" << QByteArray(R"({"db": {"entries": [{"info": {"digits": 1E400}}]}})")
            << "big.json: A number is too large at line 1, column 45";
        // The first bracket stands in column 42, so column 105 holds the 64th. With the object
        // around them that is level 65, the first one past the limit of 64.
        QTest::newRow("nested too deep")
            << "deep.txt"
            << R"({"secret": "JBSWY3DPEHPK3PXP", "digits": )" + QByteArray(100000, '[') +
                   QByteArray(100000, ']') + "}"
            << "deep.txt: Nested deeper than 64 levels at line 1, column 105";
    }
    void refusedInputsAreReported() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        App a;
        const QString path = a.h.dir.filePath(file);
        if (!content.isNull())
            writeFile(path, content);
        QSignalSpy errors(a.screen(), &ImportController::errorPopupRequested);
        a.screen()->importFile(path);
        // One popup for one file, and with no preview open the application stays on the main
        // screen.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0][0].toString(), QStringLiteral("Import failed"));
        QVERIFY2(errors[0][1].toString().startsWith(message), qPrintable(errors[0][1].toString()));
        QCOMPARE(a.current(), QStringLiteral("main"));
        QVERIFY(!a.screen()->hasPreview());

        // An open preview stays as it was.
        a.screen()->importFile(a.linksPath);
        // The same file fails a second time, now over an open preview: another popup appears, and
        // the five rows keep their statuses and ticks.
        a.screen()->importFile(path);
        QCOMPARE(errors.size(), 2);
        QCOMPARE(rows(a.model()), firstRows());
    }

    void transferCodesJoinTheOpenPreview() {
        App a;
        a.screen()->importFile(a.linksPath);
        // Must survive the arrival of the codes: the new rows may not bring the default tick back.
        a.model()->set_checked(1, false); // Chat, unticked by the user
        // The transfer code carries secrets as raw bytes. They are stored in Base32, which is why
        // the 20 digits of Savings appear below as 32 letters and digits.
        const QString code = wire::link({wire::account("12345678901234567890", "Savings", "Bank"),
                                         wire::account("abcdefghij", "Player", "Games")});
        // The second code cannot be decoded. It becomes one refused row and does not hold back the
        // accounts of the first.
        a.screen()->importTransferLinks(
            {code, QStringLiteral("otpauth-migration://offline?data=%%")});
        QCOMPARE(rows(a.model()).mid(1, 1), QStringList{QStringLiteral("Chat||new|-|tickable")});
        // The links fill rows 0 to 4, so the rows from 5 on come from the codes: two accounts and
        // one refusal.
        const QStringList added = rows(a.model()).mid(5);
        QCOMPARE(added.size(), 3);
        QCOMPARE(added[0], QStringLiteral("Savings|Bank|new|ticked|tickable"));
        // Player is not stored yet, but the links file has already put it into the preview.
        QCOMPARE(added[1], QStringLiteral("Player|Games|already present|-|-"));
        // A code that cannot be read has no account name, so the row is named by its place in the
        // list, counted from one.
        QVERIFY2(added[2].startsWith(QStringLiteral("code 2||refused: ")), qPrintable(added[2]));
        QCOMPARE(a.screen()->source(), QStringLiteral("links.txt (otpauth links), transfer code"));

        a.screen()->import_selected();
        // Chat is absent because its tick was taken away, and the same-secret Mail because it
        // never had one. Player comes from the links and Savings from the code, in preview order.
        QCOMPARE(storedRecords(a.h.accountsFile()),
                 (QStringList{record("Mail", "Example", kMailSecret),
                              record("Player", "Games", kPlayerSecret),
                              record("Savings", "Bank", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ")}));
        QCOMPARE(a.h.app->mainScreen()->selected_account()->name(), QStringLiteral("Player"));

        // A transfer code opens the preview by itself; an otpauth link among the codes is read
        // as a link.
        a.screen()->importTransferLinks(
            {code, QStringLiteral("otpauth://totp/Chat?secret=%1").arg(kChatSecret)});
        // The import before has closed its preview, so this one starts afresh. Savings and Player
        // are stored by now, while Chat was left out and is therefore still new.
        QCOMPARE(a.current(), ImportController::SCREEN_NAME);
        QCOMPARE(rows(a.model()).last(), QStringLiteral("Chat||new|ticked|tickable"));
        QCOMPARE(a.screen()->summary(),
                 QStringLiteral("3 entries: 1 new, 2 already present, 0 same secret, 0 refused"));
        // No secret reaches the log.
        for (const QString& line : logging::history())
            for (const char* secret :
                 {kChatSecret, kPlayerSecret, "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"})
                QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
    }

    // `vorlix import` while the window is open: the file watch brings its records into the list,
    // and an open preview follows, so nothing is added twice.
    // The command line imports the same file while the preview is open: the window takes the
    // change in, whether its file watcher has told it yet or the import button comes first.
    void commandLineImportReachesTheWindow_data() {
        // Chooses which comes first after the command line's write: the window noticing the change
        // by itself, or the user pressing import on a preview that may be out of date.
        QTest::addColumn<bool>("watcherFirst");
        QTest::newRow("watcher first") << true;
        QTest::newRow("import first") << false;
    }
    void commandLineImportReachesTheWindow() {
        QFETCH(bool, watcherFirst);
        QTemporaryDir xdg;
        // Null when the variable was not set, which differs from set but empty. The end of the
        // test needs this to restore the one or the other.
        const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(xdg.path()));
        const QString appName = QCoreApplication::applicationName();
        // The standard data path contains the application name, so it must be in place before the
        // path is asked for. The window is then given the folder that the command line works out
        // for itself.
        QCoreApplication::setApplicationName(QStringLiteral("vorlix"));
        const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        {
            // The application lives in this inner block, so it is gone before the name and the
            // environment are put back.
            App a(dataDir);
            a.screen()->importFile(a.linksPath);
            const int savesBefore = saveLines();

            QString outText, errText;
            QTextStream out(&outText), err(&errText);
            // Runs inside this process on the links file that the preview has open. Chat and
            // Player are added; the same-secret entry is left out.
            const int code = cli::run(
                {QStringLiteral("vorlix"), QStringLiteral("import"), a.linksPath}, out, err);
            QCOMPARE(code, int(cli::kDone)); // beside a refused and a same-secret entry
            QVERIFY2(outText.contains(QLatin1String("2 added")), qPrintable(outText));

            MainScreen* main = a.h.app->mainScreen();
            if (watcherFirst) {
                // Polls until the window has taken in the two new records beside its own.
                QTRY_COMPARE(main->accountsModel()->count(), 3);
                QCOMPARE(main->accountsModel()->row(1).name, QStringLiteral("Chat"));
                QCOMPARE(main->accountsModel()->row(2).name, QStringLiteral("Player"));
                // Both entries change to present in the open preview and lose their ticks, as they
                // can no longer be added.
                QCOMPARE(rows(a.model()).at(1), QStringLiteral("Chat||already present|-|-"));
                QCOMPARE(rows(a.model()).at(4), QStringLiteral("Player|Games|already present|-|-"));
                QCOMPARE(a.model()->checkedCount(), 0);
            }

            QSignalSpy reports(a.screen(), &ImportController::reportRequested);
            // With the watcher first nothing is ticked any more. Otherwise Chat and Player may
            // still be ticked, and the import must take in the changed file before it decides what
            // to add.
            a.screen()->import_selected();
            // Nothing was left to add, so the window does not save.
            QCOMPARE(saveLines(), savesBefore);
            QCOMPARE(storedRecords(a.h.accountsFile()).size(), 3);
            // Mail, Chat and Player are present. The unticked same-secret entry appears in neither
            // count, so the figures add up to 4 of the 5 entries.
            QCOMPARE(reports[0][1].toString(),
                     QStringLiteral("0 added, 3 already present, 1 refused"));
            QCOMPARE(main->accountsModel()->count(), 3);
        }
        QCoreApplication::setApplicationName(appName);
        if (oldXdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldXdg);
    }
};

QTEST_MAIN(TestImportScreen)
#include "tst_import_screen.moc"
