// The export driver: names, folders per platform, owner-only files, messages and log lines,
// and the Android path through a simulated shared storage.
#include "core/account.h"
#include "core/backup_formats.h"
#include "core/errors.h"
#include "core/export_utils.h"
#include "core/logging.h"
#include "support/simulated_android_storage.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace export_utils;
using Sim = SimulatedAndroidStorage;
using Setup = std::function<void(Sim&)>;
// Makes the function type known to Qt's meta-type system, so that QTest::addColumn<Setup> and
// QFETCH can carry a lambda inside a data row. A row describes a fault as a change to the
// simulated storage, and the test applies that change after startAndroid() has reset the storage.
Q_DECLARE_METATYPE(Setup)

namespace {
// Matches the fixed time that init() puts into the environment, 5 March 2024 at 07:08:09. Change
// the two together, or the file names expected below stop matching.
const QString kBase = QStringLiteral("Vorlix-BAK-2024-03-05-07-08-09");
// The same text is expected whatever folder was used: a backup in Descargas or in a registry
// folder is still reported as saved in Downloads. The TXT name comes before the HTML name.
const QString kSaved = QStringLiteral("Backups Saved in Downloads:\n") + kBase +
                       QStringLiteral(".txt\n") + kBase + QStringLiteral(".html");
// Names the TXT file alone, even in the tests where the HTML file also stays in the data folder.
const QString kInAppDir = QStringLiteral("Backups in app dir:\n") + kBase + QStringLiteral(".txt");

// A file that cannot be opened gives "<missing>" and not an empty array, so a comparison can tell
// an absent file from an empty one. plantedLinkIsNotFollowed() relies on that text for the target
// that must not come into being.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The mode is set with chmod after the file exists, because the mode of a newly created file is
// cut by the process umask: 0666 would often arrive as 0644. A QVERIFY failing in here returns
// from this helper only, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes, int mode = 0600) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
}

// The first record holds a non-ASCII letter and an ampersand, which make UTF-8 encoding and HTML's
// reserved characters part of every byte comparison. The second has no issuer and uses 8 digits
// and 60 seconds, so the two records differ in each field they share.
AccountList twoAccounts() {
    return {makeAccount({{"name", "Café"},
                         {"issuer", "A&B"},
                         {"secret", "JBFHX9CSUMMI2IFV"},
                         {"digits", 6},
                         {"period", 30}}),
            makeAccount({{"name", "n"}, {"secret", "GEZDGNBV"}, {"digits", 8}, {"period", 60}})};
}

// The expected bytes come from the program's own generators. The tests here therefore check where,
// how and with what rights the text is delivered; a mistake in the text itself would appear on
// both sides and go unnoticed.
QByteArray expectedTxt(const AccountList& a) {
    return generate_txt_content(a).toUtf8();
}
// The second argument goes into the page, so the expected HTML depends on the file's base name.
// singleFileWriters() passes "a" to the generator directly because its file is not called kBase.
QByteArray expectedHtml(const AccountList& a) {
    return generate_html_content(a, kBase).toUtf8();
}

// Log lines; an expected line ending in "*" matches any line that starts with the rest.
void compareLog(const QStringList& actual, const QStringList& expected) {
    // Lists of different length are unequal from the start and the loop never runs, so expected[i]
    // cannot go out of range. The loop also stops at the first differing line.
    bool same = actual.size() == expected.size();
    for (int i = 0; same && i < actual.size(); ++i) {
        const QString& e = expected[i];
        same = e.endsWith(QLatin1Char('*')) ? actual[i].startsWith(e.chopped(1)) : actual[i] == e;
    }
    // Printed before the QVERIFY below, which returns from the function on failure and would by
    // itself say no more than that a flag was false.
    if (!same) // the message handler keeps qWarning for itself
        fprintf(stderr, "actual log:\n%s\nexpected:\n%s\n",
                qPrintable(actual.join(QLatin1Char('\n'))),
                qPrintable(expected.join(QLatin1Char('\n'))));
    QVERIFY(same);
}

// Four history entries, not four lines of text: the last entry holds both file names with a line
// break between them. Because compareLog() also checks the count, using this list proves that no
// warning or error was logged on the way.
QStringList desktopLog(const QString& platform, const QString& folder) {
    return {QStringLiteral("INFO: export_utils: Plataforma detectada para exportar: ") + platform,
            QStringLiteral("INFO: Archivo TXT guardado exitosamente: ") + folder +
                QLatin1Char('/') + kBase + QStringLiteral(".txt"),
            QStringLiteral("INFO: Archivo HTML guardado exitosamente: ") + folder +
                QLatin1Char('/') + kBase + QStringLiteral(".html"),
            QStringLiteral("INFO: Backups guardados: ") + kBase + QStringLiteral(".txt\n") + kBase +
                QStringLiteral(".html")};
}
} // namespace

// Each test runs the exporter against a world built by init(): a new temporary folder, a home path
// inside it, a fixed time, no registry value and no Android storage. It then compares what came
// out in three places: the messages gathered in m_shown, the files with their bytes and modes, and
// the logging history. The environment, the installed Android storage and the log are shared by
// the whole process, so a test that changes them depends on init() and cleanup() to undo it.
class TestExport : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_tmp;
    // Read by the environment's homeDir function at the time of the call, not copied when the
    // environment is set.
    QString m_home;
    // Messages in the order they were reported. Tests compare the whole list, so a second message
    // is caught as well as a wrong one.
    QStringList m_shown;
    // Captures this, so it writes into the m_shown of the same object and must not be used after
    // that object is gone.
    FeedbackFunc m_feedback = [this](const QString& m) { m_shown << m; };
    // probeAndroid() is given the address of this member, which is why startAndroid() resets it by
    // assignment: the address stays the same and the previous row's entries and faults go away.
    Sim m_sim;

    QString home(const QString& sub) const { return m_home + QLatin1Char('/') + sub; }
    QString tmp(const QString& sub) const { return m_tmp->filePath(sub); }

    // The Android fixture: data folder, an existing public Downloads folder, the storage installed.
    QString startAndroid() {
        // Resetting comes first, since it also wipes publicDownloadsDir and any fault set by an
        // earlier data row. A test must therefore apply its own faults after this function, not
        // before.
        m_sim = Sim();
        m_sim.publicDownloadsDir = tmp(QStringLiteral("public"));
        QDir().mkpath(m_sim.publicDownloadsDir);
        QDir().mkpath(tmp(QStringLiteral("data")));
        probeAndroid(&m_sim);
        // probeAndroid() writes a log line of its own, as androidProbe() shows. Clearing the
        // history after it lets the expected logs begin with the export itself.
        logging::clearHistory();
        return tmp(QStringLiteral("data"));
    }
    // The three entries an Android export logs before it touches a file. The path in the last one
    // is the data folder plus the base name, with no extension.
    QStringList androidHead(const QString& data) const {
        return {QStringLiteral("INFO: export_utils: Plataforma detectada para exportar: android"),
                QStringLiteral("INFO: Iniciando exportación en Android"),
                QStringLiteral("INFO: Guardando archivos temporales en: ") + data +
                    QLatin1Char('/') + kBase};
    }

private slots:
    // Runs once, before the first init(). From then on logging::history() is emptied between tests
    // but the handler is not installed again.
    void initTestCase() { logging::install(); }

    void init() {
        // Assigning the new folder destroys the previous QTemporaryDir, which deletes its
        // contents, so no backup of an earlier row can be mistaken for a new one. m_home has to be
        // worked out again afterwards because the path has changed.
        m_tmp = std::make_unique<QTemporaryDir>();
        m_home = tmp(QStringLiteral("home")); // not created: folders are made with their parents
        Environment env = defaultEnvironment();
        env.homeDir = [this] { return m_home; };
        env.localNow = [] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); };
        // With no registry value, the "win" platform falls back to Downloads under the home
        // folder. The Windows tests replace this function with one that returns a folder or
        // throws.
        env.readRegistryDownloads = []() -> std::optional<QString> { return std::nullopt; };
        // Fixed to false so that files can be compared byte for byte with the generators' "\n"
        // text. windowsRegistryFolderUsedAsGiven() turns it on and expects "\r\n".
        env.crlfLineEnds = false;
        setEnvironment(env);
        // Must come before the history is cleared, as the probe logs that Android is not
        // available.
        probeAndroid(nullptr);
        m_shown.clear();
        logging::clearHistory();
    }
    // Runs after a failed test too. That matters for the tests that install a storage living on
    // their own stack: a QVERIFY that returns early skips their last probeAndroid(nullptr), and
    // the process would otherwise keep a pointer to a destroyed object.
    void cleanup() {
        probeAndroid(nullptr);
        resetEnvironment();
    }

    // ---- desktop ----

    void desktopFolder_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("folder");
        const QString dl = QStringLiteral("Downloads"), de = QStringLiteral("Descargas"),
                      te = QStringLiteral("Téléchargements"), d = QStringLiteral("Download");
        // The folders are listed here in the reverse of the wanted preference, so the result
        // cannot come from the order in which they were made.
        QTest::newRow("linux: Downloads first") << "linux" << QStringList{d, de, dl} << dl;
        QTest::newRow("linux: only Descargas") << "linux" << QStringList{de} << de;
        // These rows fix Downloads ahead of Descargas and Download, and Téléchargements ahead of
        // Download. None of them sets Descargas against Téléchargements.
        QTest::newRow("linux: Téléchargements before Download")
            << "linux" << QStringList{d, te} << te;
        QTest::newRow("linux: only Download") << "linux" << QStringList{d} << d;
        QTest::newRow("linux: none, Downloads created") << "linux" << QStringList{} << dl;
        QTest::newRow("macosx: only Descargas") << "macosx" << QStringList{de} << de;
        // From here on an existing Descargas folder is ignored and Downloads is created beside it:
        // the search through translated names applies to linux and macosx.
        QTest::newRow("other platform: Downloads created") << "ios" << QStringList{de} << dl;
        // init() leaves no storage installed, so the name "android" alone is not enough to take
        // the Android path, and the export behaves like any desktop one.
        QTest::newRow("android without the platform layer") << "android" << QStringList{de} << dl;
        QTest::newRow("win without registry value") << "win" << QStringList{de} << dl;
    }
    void desktopFolder() {
        QFETCH(QString, platform);
        QFETCH(QStringList, existing);
        QFETCH(QString, folder);
        for (const QString& f : existing)
            QVERIFY(QDir().mkpath(home(f)));
        logging::clearHistory();
        const AccountList accounts = twoAccounts();

        // A data folder is passed although a desktop export has no use for it; the last check of
        // this test depends on it not being created.
        QVERIFY(export_accounts_to_files(accounts, m_feedback, platform, tmp("data")));

        QCOMPARE(m_shown, QStringList{kSaved});
        const QString base = home(folder) + QLatin1Char('/') + kBase;
        QCOMPARE(readAll(base + ".txt"), expectedTxt(accounts));
        QCOMPARE(readAll(base + ".html"), expectedHtml(accounts));
        QCOMPARE(fileMode(base + ".txt"), 0600);
        QCOMPARE(fileMode(base + ".html"), 0600);
        compareLog(logging::history(), desktopLog(platform, home(folder)));
        QVERIFY(!QFileInfo::exists(tmp("data"))); // only Android uses the data folder
    }

    // Two exports in one second write the same names: the second replaces both files, and a
    // replaced file ends up owner-only whatever it was before.
    void overwriteRestrictsExistingFiles() {
        QVERIFY(QDir().mkpath(home("Downloads")));
        const QString base = home("Downloads/") + kBase;
        // The old file is made long on purpose: if the writer did not cut it, a tail of x
        // characters would remain after the new text. Its mode matters as well, because the mode
        // given when opening a file takes effect only if the file is created, so an existing 0644
        // has to be narrowed explicitly.
        writeFile(base + ".txt", QByteArray(100000, 'x'), 0644);
        writeFile(base + ".html", "old", 0666);
        const AccountList accounts = twoAccounts();
        QVERIFY(export_accounts_to_files(accounts, m_feedback, "linux", QString()));
        QCOMPARE(readAll(base + ".txt"), expectedTxt(accounts));
        QCOMPARE(readAll(base + ".html"), expectedHtml(accounts));
        QCOMPARE(fileMode(base + ".txt"), 0600);
        QCOMPARE(fileMode(base + ".html"), 0600);
    }

    // The base name comes from the wall clock in local time, seconds cut, zero-padded.
    void baseNameFromWallClock() {
        // Starts from the environment init() installed and puts back only the real localNow, so
        // the home folder still lies inside the temporary one.
        Environment env = environment();
        env.localNow = defaultEnvironment().localNow;
        setEnvironment(env);
        // The moment is built from local date parts, so the expected name is the same in whatever
        // time zone the test runs.
        const qint64 t = QDateTime(QDate(2031, 1, 2), QTime(3, 4, 5)).toSecsSinceEpoch();
        // With 0.999 added, rounding would give a name ending in 06, while cutting the fraction
        // gives 05. The one-digit month, day, hour, minute and second each show the zero padding.
        FixedClock clock(double(t) + 0.999);
        QVERIFY(export_accounts_to_files(twoAccounts(), m_feedback, "linux", QString()));
        QCOMPARE(m_shown,
                 QStringList{"Backups Saved in Downloads:\nVorlix-BAK-2031-01-02-03-04-05.txt\n"
                             "Vorlix-BAK-2031-01-02-03-04-05.html"});
        QVERIFY(QFileInfo::exists(home("Downloads/Vorlix-BAK-2031-01-02-03-04-05.html")));
    }

    // An empty list is refused before anything else happens: not even the line naming the platform
    // is logged, and no folder is made. The user still gets one message.
    void emptyListWritesNothing() {
        QVERIFY(!export_accounts_to_files({}, m_feedback, "linux", tmp("data")));
        QCOMPARE(m_shown, QStringList{"There are no accounts to export"});
        QCOMPARE(logging::history(), QStringList());
        QVERIFY(!QFileInfo::exists(m_home));
    }

    // A folder that already has the backup's name makes the write fail whatever rights the test
    // process has; removing write permission would not stop a process running as root.
    void desktopWriteFailure_data() {
        QTest::addColumn<QString>("blocker"); // a folder in the way of this file name
        QTest::addColumn<bool>("badRecord");
        QTest::addColumn<bool>("txtLeft");
        QTest::newRow("TXT cannot be written") << kBase + ".txt" << false << false;
        QTest::newRow("HTML cannot be written, TXT stays") << kBase + ".html" << false << true;
        // The extra record is the bare number 5. The TXT text can still be made from it but the
        // HTML cannot, so the export fails with the TXT file already on disk.
        QTest::newRow("HTML cannot be built, TXT stays") << QString() << true << true;
    }
    void desktopWriteFailure() {
        QFETCH(QString, blocker);
        QFETCH(bool, badRecord);
        QFETCH(bool, txtLeft);
        // mkpath also creates Downloads on the way to the blocking folder. In the row without a
        // blocker the exporter has to create Downloads itself.
        if (!blocker.isEmpty())
            QVERIFY(QDir().mkpath(home("Downloads/") + blocker));
        AccountList accounts = twoAccounts();
        if (badRecord)
            accounts.append(Account::fromJson(nlohmann::ordered_json(5)));

        QVERIFY(!export_accounts_to_files(accounts, m_feedback, "linux", QString()));

        QCOMPARE(m_shown, QStringList{"Error al crear backups"});
        const QString txt = home("Downloads/") + kBase + ".txt";
        QCOMPARE(QFileInfo(txt).isFile(), txtLeft);
        // The expected text is built from the same list, including the bad record when there is
        // one, so the file that stays must be complete and not cut off at the failure.
        if (txtLeft)
            QCOMPARE(readAll(txt), expectedTxt(accounts));
        QStringList log = logging::history();
        // Three entries are the platform, the error and the traceback. When the TXT file was
        // written, its success line stands between the first two, which makes four; the error is
        // therefore looked up from the end.
        QCOMPARE(log.size(), txtLeft ? 4 : 3);
        QCOMPARE(log.first(), "INFO: export_utils: Plataforma detectada para exportar: linux");
        QVERIFY(log.at(log.size() - 2)
                    .startsWith(
                        "ERROR: Error al guardar archivos de exportación en otras plataformas: "));
        QVERIFY(log.last().startsWith("ERROR: Traceback: VorlixError: "));
    }

    // A link planted at a backup's predictable name is not written through, whether its target
    // exists or not (following it would create the target); the message names it.
    void plantedLinkIsNotFollowed_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("TXT name, existing target") << ".txt" << true;
        QTest::newRow("TXT name, target yet to be made") << ".txt" << false;
        QTest::newRow("HTML name, existing target") << ".html" << true;
    }
    void plantedLinkIsNotFollowed() {
        QFETCH(QString, suffix);
        QFETCH(bool, targetExists);
        QVERIFY(QDir().mkpath(home("Downloads")));
        // The target lies outside Downloads, so a write through the link would show up in a file
        // the export has no business with.
        const QString target = tmp("theirs");
        if (targetExists)
            writeFile(target, "theirs", 0666);
        const QString planted = home("Downloads/") + kBase + suffix;
        // A symbolic link can be made to a path that does not exist, which gives the row where
        // following the link would create the target.
        QVERIFY(QFile::link(target, planted));

        QVERIFY(!export_accounts_to_files(twoAccounts(), m_feedback, "linux", QString()));

        QCOMPARE(m_shown,
                 QStringList{"Error al crear backups\n" + planted +
                             " is a symbolic link: a backup is never written through one"});
        QCOMPARE(readAll(target), targetExists ? QByteArray("theirs") : QByteArray("<missing>"));
        // The link must also still be there: the export neither follows it nor replaces it with a
        // regular file.
        QVERIFY(QFileInfo(planted).isSymLink());
        // The TXT file before a link at the HTML name is written as always.
        const QFileInfo txt(home("Downloads/") + kBase + ".txt");
        // isFile() looks through a link, so with a link at the TXT name and an existing target it
        // is true. The isSymLink() check is what tells a real backup from that case.
        QCOMPARE(txt.isFile() && !txt.isSymLink(), suffix == ".html");
    }

    // A Downloads folder that cannot be created fails before any writing.
    void folderCannotBeCreated() {
        // With a regular file at the home path, no folder can be created beneath it. The message
        // differs from the one for a failed write, "Error al crear backups", because the failure
        // comes while choosing the folder.
        writeFile(tmp("home"), "a file where the home should be");
        QVERIFY(!export_accounts_to_files(twoAccounts(), m_feedback, "linux", QString()));
        QCOMPARE(m_shown, QStringList{"Error creating backups."});
        compareLog(logging::history(),
                   {"INFO: export_utils: Plataforma detectada para exportar: linux",
                    "ERROR: Error al exportar cuentas en export_utils: Cannot create directory " +
                        home("Downloads"),
                    "ERROR: Traceback: VorlixError: Cannot create directory " + home("Downloads")});
    }

    // ---- Windows, simulated ----

    void windowsRegistryFolderUsedAsGiven() {
        // This folder exists before the export, unlike the one in windowsRegistryFolderMissing();
        // a registry folder is used but not created.
        const QString folder = tmp("Mis descargas");
        QVERIFY(QDir().mkpath(folder));
        Environment env = environment();
        env.crlfLineEnds = true;
        env.readRegistryDownloads = [folder]() -> std::optional<QString> { return folder; };
        setEnvironment(env);
        const AccountList accounts = twoAccounts();

        QVERIFY(export_accounts_to_files(accounts, m_feedback, "win", QString()));

        QCOMPARE(m_shown, QStringList{kSaved});
        const QString base = folder + QLatin1Char('/') + kBase;
        QCOMPARE(readAll(base + ".txt"), expectedTxt(accounts).replace("\n", "\r\n"));
        QCOMPARE(readAll(base + ".html"), expectedHtml(accounts).replace("\n", "\r\n"));
        // The registry folder wins outright: nothing is created under the home folder beside it.
        QVERIFY(!QFileInfo::exists(m_home));
        compareLog(logging::history(), desktopLog("win", folder));
    }

    void windowsRegistryFolderMissing() {
        // The parent is missing too, so a mkpath by the exporter would leave "gone" behind and be
        // seen below. The export fails rather than creating the folder or falling back to the home
        // folder.
        const QString folder = tmp("gone/Downloads");
        Environment env = environment();
        env.readRegistryDownloads = [folder]() -> std::optional<QString> { return folder; };
        setEnvironment(env);
        QVERIFY(!export_accounts_to_files(twoAccounts(), m_feedback, "win", QString()));
        QCOMPARE(m_shown, QStringList{"Error al crear backups"});
        QVERIFY(!QFileInfo::exists(tmp("gone")));
        QVERIFY(!QFileInfo::exists(m_home));
    }

    void windowsRegistryFailureIsSilent() {
        Environment env = environment();
        env.readRegistryDownloads = []() -> std::optional<QString> {
            // A registry read that throws has the same effect as one that finds no value. The
            // exact log comparison below shows that the error leaves no trace there.
            throw VorlixError(QStringLiteral("FileNotFoundError"));
        };
        setEnvironment(env);
        QVERIFY(export_accounts_to_files(twoAccounts(), m_feedback, "win", QString()));
        QCOMPARE(m_shown, QStringList{kSaved});
        compareLog(logging::history(), desktopLog("win", home("Downloads")));
    }

    // ---- single-file writers ----

    void singleFileWriters() {
        // The writers for a single file need an existing folder. The second half of the test
        // passes a path in a folder that was never made, and both calls fail.
        QVERIFY(QDir().mkpath(tmp("out")));
        const AccountList accounts = twoAccounts();
        const QString txt = tmp("out/my backup.txt");
        // Two extensions in a row: the title expected below is "a", so both ".txt" and ".html" are
        // dropped from the name. The message to the user keeps the full file name, "a.txt.html",
        // without its folder, while the log has the whole path.
        const QString html = tmp("out/a.txt.html");

        QVERIFY(save_txt_file(txt, accounts, m_feedback));
        QVERIFY(save_html_file(html, accounts, m_feedback));
        QCOMPARE(m_shown, (QStringList{"Backup TXT saved:\nmy backup.txt",
                                       "Backup HTML saved:\na.txt.html"}));
        QCOMPARE(readAll(txt), expectedTxt(accounts));
        QCOMPARE(readAll(html), generate_html_content(accounts, "a").toUtf8());
        QCOMPARE(fileMode(txt), 0600);
        compareLog(logging::history(), {"INFO: Backup TXT guardado exitosamente: " + txt,
                                        "INFO: Backup HTML guardado exitosamente: " + html});

        m_shown.clear();
        logging::clearHistory();
        QVERIFY(!save_txt_file(tmp("missing/x.txt"), accounts, m_feedback));
        QVERIFY(!save_html_file(tmp("missing/x.html"), accounts, m_feedback));
        QCOMPARE(m_shown, (QStringList{"Error creating TXT backup", "Error creating HTML backup"}));
        // The reason after the colon comes from the failed operation, so a trailing "*" accepts
        // whatever it says.
        compareLog(logging::history(), {"ERROR: Error al guardar archivo TXT: *",
                                        "ERROR: Error al guardar archivo HTML: *"});
    }

    // ---- Android ----

    void androidProbe() {
        probeAndroid(nullptr);
        QVERIFY(!androidAvailable());
        // A storage on the stack must be taken out again with probeAndroid(nullptr) before this
        // function returns. init() has already cleared its own probe's line, so the three entries
        // below belong to the three calls made here.
        Sim sim;
        probeAndroid(&sim);
        QVERIFY(androidAvailable());
        QCOMPARE(androidStorage(), &sim);
        probeAndroid(nullptr);
        QCOMPARE(logging::history(),
                 (QStringList{"INFO: export_utils: Android imports not available",
                              "INFO: export_utils: Android imports successful",
                              "INFO: export_utils: Android imports not available"}));
    }

    void androidBothCopiesIntoDownloads() {
        const QString data = startAndroid();
        const AccountList accounts = twoAccounts();

        QVERIFY(export_accounts_to_files(accounts, m_feedback, "android", data));

        QCOMPARE(m_shown, QStringList{kSaved});
        const Sim::Entry* txt = m_sim.entryNamed(kBase + ".txt");
        const Sim::Entry* html = m_sim.entryNamed(kBase + ".html");
        // Checked before the pointers are used below, since entryNamed() gives null when the
        // storage has no such entry.
        QVERIFY(txt && html);
        QCOMPARE(m_sim.entries.size(), 2);
        QCOMPARE(txt->mimeType, "text/plain");
        QCOMPARE(html->mimeType, "text/html");
        QCOMPARE(txt->bytes, expectedTxt(accounts));
        QCOMPARE(html->bytes, expectedHtml(accounts));
        QVERIFY(txt->closed && html->closed);
        QCOMPARE(QDir(data).entryList(QDir::Files), QStringList()); // temporary files removed
        // The public folder is the second choice. Once both MediaStore copies have succeeded, its
        // path must not even be asked for.
        QVERIFY(!m_sim.calls.contains("publicDownloadsPath"));
        compareLog(
            logging::history(),
            androidHead(data) +
                QStringList{
                    "INFO: Archivos temporales guardados en user_data_dir",
                    "INFO: Usando MediaStore.Downloads.EXTERNAL_CONTENT_URI (método preferido)",
                    "INFO: Archivo " + kBase + ".txt escrito exitosamente usando MediaStore.",
                    "INFO: Usando MediaStore.Downloads.EXTERNAL_CONTENT_URI (método preferido)",
                    "INFO: Archivo " + kBase + ".html escrito exitosamente usando MediaStore.",
                    "INFO: Ambos archivos movidos exitosamente a Downloads usando MediaStore.",
                    "INFO: Archivos temporales eliminados."});
    }

    // The TXT copy fails, the HTML copy is still made, then both go to the public folder with
    // their content, permission bits and time stamps, replacing what is there.
    void androidFallbackToPublicFolder() {
        // The exporter asks for the public folder after the temporary files are written and just
        // before copying them. The override uses that moment to give them an old time stamp and
        // the mode 0640, values that a freshly written file would not have, so the copies can have
        // them only by inheriting them.
        struct AgingStorage : Sim {
            QString tempBase;
            QDateTime stamp = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
            QString publicDownloadsPath() override {
                for (const char* ext : {".txt", ".html"}) {
                    QFile f(tempBase + QLatin1String(ext));
                    // setFileTime() needs an open file, and ReadWrite opens it without cutting the
                    // content that is about to be copied.
                    f.open(QIODevice::ReadWrite);
                    f.setFileTime(stamp, QFileDevice::FileModificationTime);
                    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ReadGroup);
                }
                return Sim::publicDownloadsPath();
            }
        } sim;
        const QString data = tmp("data");
        QVERIFY(QDir().mkpath(data));
        // The same path the exporter uses for its temporary files, the data folder plus the base
        // name; otherwise the override would create and alter files that nobody copies.
        sim.tempBase = data + QLatin1Char('/') + kBase;
        sim.publicDownloadsDir = tmp("public");
        QVERIFY(QDir().mkpath(sim.publicDownloadsDir));
        writeFile(sim.publicDownloadsDir + QLatin1Char('/') + kBase + ".html", "stale", 0644);
        // The null result is limited to the ".txt" name, so the HTML copy goes through. One failed
        // copy is enough to send both files to the public folder.
        sim.insertCall = {Sim::Outcome::Null, ".txt"};
        probeAndroid(&sim);
        logging::clearHistory();
        const AccountList accounts = twoAccounts();

        QVERIFY(export_accounts_to_files(accounts, m_feedback, "android", data));

        QCOMPARE(m_shown, QStringList{kSaved});
        QVERIFY(!sim.entryNamed(kBase + ".txt"));
        // The HTML entry is not withdrawn when the fallback starts, so that backup ends up both in
        // MediaStore and in the public folder.
        QVERIFY(sim.entryNamed(kBase + ".html")); // still attempted, and completed
        const QString pub = sim.publicDownloadsDir + QLatin1Char('/') + kBase;
        QCOMPARE(readAll(pub + ".txt"), expectedTxt(accounts));
        QCOMPARE(readAll(pub + ".html"), expectedHtml(accounts));
        for (const char* ext : {".txt", ".html"}) {
            // 0640 comes from the temporary file. The stale HTML had 0644, so this also shows that
            // a replaced file does not keep its old mode.
            QCOMPARE(fileMode(pub + ext), 0640);
            QCOMPARE(QFileInfo(pub + ext).lastModified().toUTC(), sim.stamp);
        }
        QCOMPARE(QDir(data).entryList(QDir::Files), QStringList());
        QStringList log = logging::history();
        QVERIFY(
            log.contains("ERROR: MediaStore insert devolvió un URI nulo para " + kBase + ".txt"));
        // What precedes the warning is covered by other tests. Should the warning be absent, the
        // remaining list cannot match and the comparison fails.
        log = log.mid(log.indexOf(
            "WARNING: MediaStore falló, intentando guardar directamente en DownloadDir"));
        compareLog(log,
                   {"WARNING: MediaStore falló, intentando guardar directamente en DownloadDir",
                    "INFO: Directorio de Downloads encontrado: " + sim.publicDownloadsDir,
                    "INFO: Backups guardados: " + kBase + ".txt",
                    "INFO: Backups guardados: " + kBase + ".html",
                    "INFO: Archivos copiados exitosamente a DownloadDir.",
                    "INFO: Archivos temporales eliminados."});
        // The installed storage is a local variable, so it has to be detached while it still
        // exists.
        probeAndroid(nullptr);
    }

    void androidLeavesBackupsInDataFolder_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("logTail");
        // Each row breaks both routes. MediaStore fails at insert, open or write; the public
        // folder is then absent, cannot be looked up, or has a folder sitting where the TXT copy
        // should go.
        QTest::newRow("no public folder") << Setup([](Sim& s) {
            s.insertCall = {Sim::Outcome::Throw, {}};
            s.publicDownloadsDir += "-missing";
        }) << QStringList{"ERROR: Directorio de Downloads no existe: *"};
        QTest::newRow("public folder look-up fails")
            << Setup([](Sim& s) {
                   // Here the TXT copy into MediaStore succeeds and the HTML copy alone fails, yet
                   // the outcome is the same as if both had failed.
                   s.openCall = {Sim::Outcome::Null, ".html"};
                   s.publicDirCall = {Sim::Outcome::Throw, {}};
               })
            << QStringList{"ERROR: Error guardando directamente en DownloadDir: simulated "
                           "getExternalStoragePublicDirectory failure"};
        QTest::newRow("copy into public folder fails")
            << Setup([](Sim& s) {
                   s.writeCall = {Sim::Outcome::Throw, {}};
                   QDir().mkpath(s.publicDownloadsDir + "/" + kBase + ".txt");
               })
            << QStringList{"INFO: Directorio de Downloads encontrado: *",
                           "ERROR: Error guardando directamente en DownloadDir: *"};
    }
    void androidLeavesBackupsInDataFolder() {
        QFETCH(Setup, setup);
        QFETCH(QStringList, logTail);
        const QString data = startAndroid();
        // Has to follow startAndroid(), which resets the storage and sets the public path that two
        // of the rows extend.
        setup(m_sim);
        const AccountList accounts = twoAccounts();

        // The result is true although nothing reached the public folder: both backups exist in the
        // data folder, and the message tells the user so.
        QVERIFY(export_accounts_to_files(accounts, m_feedback, "android", data));

        QCOMPARE(m_shown, QStringList{kInAppDir});
        QCOMPARE(readAll(data + "/" + kBase + ".txt"), expectedTxt(accounts));
        QCOMPARE(readAll(data + "/" + kBase + ".html"), expectedHtml(accounts));
        const QStringList log = logging::history();
        // The lines before the warning depend on which MediaStore step failed, so the comparison
        // starts at the warning, and each row supplies what follows it.
        compareLog(
            log.mid(log.indexOf(
                "WARNING: MediaStore falló, intentando guardar directamente en DownloadDir")),
            QStringList{
                "WARNING: MediaStore falló, intentando guardar directamente en DownloadDir"} +
                logTail +
                QStringList{"INFO: Archivos dejados en user_data_dir como fallback final."});
    }

    // No TXT backup anywhere is a failure; a TXT in the data folder is the last-resort backup.
    void androidTemporaryFilesFail_data() {
        QTest::addColumn<QString>("blocker"); // "data": the data folder is a file
        QTest::addColumn<bool>("badRecord");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("TXT cannot be written")
            << "data" << false << false << "Error creating backups.";
        QTest::newRow("HTML cannot be built")
            << QString() << true << false << "Error creating backups.";
        // HTML that cannot be built and HTML that cannot be written end differently: the first is
        // reported as a failure, the second as a success, with the TXT file as the backup.
        QTest::newRow("only HTML cannot be written")
            << "data/" + kBase + ".html" << false << true << kInAppDir;
    }
    void androidTemporaryFilesFail() {
        QFETCH(QString, blocker);
        QFETCH(bool, badRecord);
        QFETCH(bool, result);
        QFETCH(QString, message);
        startAndroid();
        const QString data = tmp("data");
        if (blocker == "data") {
            // startAndroid() has just made this folder, so it must be removed before a regular
            // file can take its name.
            QVERIFY(QDir(data).removeRecursively());
            writeFile(data, "not a folder");
        } else if (!blocker.isEmpty()) {
            QVERIFY(QDir().mkpath(tmp(blocker)));
        }
        AccountList accounts = twoAccounts();
        if (badRecord)
            accounts.append(Account::fromJson(nlohmann::ordered_json::array()));

        QCOMPARE(export_accounts_to_files(accounts, m_feedback, "android", data), result);

        QCOMPARE(m_shown, QStringList{message});
        // A failure while making the temporary files ends the export before the storage is used at
        // all; neither MediaStore nor the public folder is tried.
        QVERIFY(m_sim.calls.isEmpty());
        // The log is the same in the three rows, even where the export returns true, so the result
        // cannot be read from the log.
        compareLog(logging::history(),
                   androidHead(data) + QStringList{"ERROR: Error interno en exportación Android: *",
                                                   "ERROR: Traceback: VorlixError: *"});
    }

    void copyIntoDownloads_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("result");
        // "none"; "complete" (all bytes, closed); "open" (nothing written, never closed);
        // "closed" (nothing kept, closed after the failure)
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("log");
        const Setup none = [](Sim&) {};
        const QString preferred =
            "INFO: Usando MediaStore.Downloads.EXTERNAL_CONTENT_URI (método preferido)";

        QTest::newRow("preferred collection, text/plain")
            << none << "f.txt" << true << "complete"
            << QStringList{preferred,
                           "INFO: Archivo f.txt escrito exitosamente usando MediaStore."};
        // The generic collection is used when the preferred one is null. The MIME type follows the
        // name's extension, as the ".html" row shows.
        QTest::newRow("generic collection, text/html")
            << Setup([](Sim& s) { s.downloadsCollection.outcome = Sim::Outcome::Null; }) << "f.html"
            << true << "complete"
            << QStringList{"INFO: Usando MediaStore.EXTERNAL_CONTENT_URI (fallback genérico)",
                           "INFO: Archivo f.html escrito exitosamente usando MediaStore."};
        QTest::newRow("no collection")
            << Setup([](Sim& s) {
                   s.downloadsCollection.outcome = Sim::Outcome::Null;
                   s.genericCollection.outcome = Sim::Outcome::Null;
               })
            << "f.txt" << false << "none"
            << QStringList{"ERROR: No se pudo obtener un URI válido de MediaStore para f.txt"};
        // Unlike a null result, an exception from the first look-up does not lead to the generic
        // collection: no fallback line appears, and the copy is given up with two errors.
        QTest::newRow("collection look-up throws")
            << Setup([](Sim& s) { s.downloadsCollection.outcome = Sim::Outcome::Throw; }) << "f.txt"
            << false << "none"
            << QStringList{
                   "ERROR: Error al obtener URI de MediaStore: simulated MediaStore.Downloads "
                   "lookup failure",
                   "ERROR: No se pudo obtener un URI válido de MediaStore para f.txt"};
        QTest::newRow("null entry")
            << Setup([](Sim& s) { s.insertCall.outcome = Sim::Outcome::Null; }) << "f.txt" << false
            << "none"
            << QStringList{preferred, "ERROR: MediaStore insert devolvió un URI nulo para f.txt"};
        QTest::newRow("insert throws")
            << Setup([](Sim& s) { s.insertCall.outcome = Sim::Outcome::Throw; }) << "f.txt" << false
            << "none"
            << QStringList{preferred,
                           "ERROR: Error durante insert o escritura con MediaStore para f.txt: "
                           "simulated insert failure",
                           "ERROR: Traceback: VorlixError: simulated insert failure"};
        // When no stream could be opened, the entry already inserted is left behind, empty and
        // never closed. Deleting an incomplete entry belongs to the write step, as the later rows
        // show.
        QTest::newRow("null stream leaves the entry")
            << Setup([](Sim& s) { s.openCall.outcome = Sim::Outcome::Null; }) << "f.txt" << false
            << "open" << QStringList{preferred, "ERROR: No se pudo abrir OutputStream para f.txt"};
        QTest::newRow("open throws, the entry stays")
            << Setup([](Sim& s) { s.openCall.outcome = Sim::Outcome::Throw; }) << "f.txt" << false
            << "open"
            << QStringList{preferred,
                           "ERROR: Error durante insert o escritura con MediaStore para f.txt: "
                           "simulated openOutputStream failure",
                           "ERROR: Traceback: VorlixError: simulated openOutputStream failure"};
        QTest::newRow("write fails, the entry is deleted")
            << Setup([](Sim& s) { s.writeCall.outcome = Sim::Outcome::Throw; }) << "f.txt" << false
            << "none"
            << QStringList{
                   preferred,
                   "ERROR: Error escribiendo datos al OutputStream: simulated write failure",
                   "INFO: Entrada MediaStore eliminada debido a error de escritura."};
        // The success line is logged before the stream is closed, so the log can hold both a
        // success and an error for one file. The return value is what tells whether the copy was
        // kept.
        QTest::newRow("close fails after the success line")
            << Setup([](Sim& s) { s.closeCall.outcome = Sim::Outcome::Throw; }) << "f.txt" << false
            << "none"
            << QStringList{
                   preferred, "INFO: Archivo f.txt escrito exitosamente usando MediaStore.",
                   "ERROR: Error escribiendo datos al OutputStream: simulated close failure",
                   "INFO: Entrada MediaStore eliminada debido a error de escritura."};
        // If the deletion fails as well, an empty entry stays in the storage. It is closed, so the
        // stream is released even after a failed write.
        QTest::newRow("write and delete fail")
            << Setup([](Sim& s) {
                   s.writeCall.outcome = Sim::Outcome::Throw;
                   s.removeCall.outcome = Sim::Outcome::Throw;
               })
            << "f.txt" << false << "closed"
            << QStringList{
                   preferred,
                   "ERROR: Error escribiendo datos al OutputStream: simulated write failure",
                   "ERROR: Error eliminando entrada MediaStore incompleta: simulated delete "
                   "failure"};
        // The source is opened after the entry has been inserted. A missing file therefore counts
        // as a write failure, and the entry is deleted again.
        QTest::newRow("source missing")
            << Setup([](Sim&) {}) << "missing.txt" << false << "none"
            << QStringList{preferred, "ERROR: Error escribiendo datos al OutputStream: *",
                           "INFO: Entrada MediaStore eliminada debido a error de escritura."};
    }
    void copyIntoDownloads() {
        QFETCH(Setup, setup);
        QFETCH(QString, name);
        QFETCH(bool, result);
        QFETCH(QString, entry);
        QFETCH(QStringList, log);
        startAndroid();
        const QString source = tmp(name);
        const QByteArray bytes = "line 1\nline 2\n";
        // The name alone decides whether a source exists: the row called "missing.txt" must not
        // get one.
        if (!name.startsWith("missing"))
            writeFile(source, bytes);
        setup(m_sim);

        QCOMPARE(_save_single_file_to_downloads_media_store_android(source, name), result);

        compareLog(logging::history(), log);
        const Sim::Entry* e = m_sim.entryNamed(name);
        if (entry == "none") {
            QVERIFY(!e);
        } else {
            QVERIFY(e);
            QCOMPARE(e->mimeType, name.endsWith(".html") ? "text/html" : "text/plain");
            // Nothing but a "complete" entry may hold bytes; the two other kinds that remain must
            // be empty. They differ in the closed flag tested next, which is false for "open"
            // alone.
            QCOMPARE(e->bytes, entry == "complete" ? bytes : QByteArray());
            QCOMPARE(e->closed, entry != "open");
        }
    }

    void copyInBlocks_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<qsizetype>>("blocks");
        // An empty file still gives a finished entry, but no block is written for it. In the same
        // way, a file of exactly 8192 bytes gives one block and no empty one after it.
        QTest::newRow("empty file, empty entry") << 0 << QList<qsizetype>{};
        QTest::newRow("one whole block") << 8192 << QList<qsizetype>{8192};
        // 2 * 8192 + 100 is 16484 bytes: two full blocks, then the 100 that remain.
        QTest::newRow("several blocks") << 2 * 8192 + 100 << QList<qsizetype>{8192, 8192, 100};
    }
    void copyInBlocks() {
        QFETCH(int, size);
        QFETCH(QList<qsizetype>, blocks);
        startAndroid();
        QByteArray bytes(size, Qt::Uninitialized);
        // Adding i / 8192 shifts the pattern from block to block. The three blocks start with 'a',
        // 'p' and 'e' (for i = 8192: 57344 + 1 gives 15 modulo 26), so a block that is repeated or
        // out of order changes the bytes.
        for (int i = 0; i < size; ++i)
            bytes[i] = char('a' + (i * 7 + i / 8192) % 26);
        writeFile(tmp("big.txt"), bytes);
        QVERIFY(_save_single_file_to_downloads_media_store_android(tmp("big.txt"), "big.txt"));
        const Sim::Entry* e = m_sim.entryNamed("big.txt");
        QVERIFY(e && e->closed);
        QCOMPARE(e->blockSizes, blocks);
        QVERIFY(e->bytes == bytes);
    }

    void copyRefusedWithoutAndroid() {
        // init() left no storage installed. The copy is refused with one warning, although the
        // source file is there to be read.
        writeFile(tmp("f.txt"), "x");
        QVERIFY(!_save_single_file_to_downloads_media_store_android(tmp("f.txt"), "f.txt"));
        QCOMPARE(
            logging::history(),
            QStringList{"WARNING: _save_single_file_to_downloads_media_store_android called on "
                        "non-Android platform"});
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
