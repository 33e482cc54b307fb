// The command line as a library: arguments in, exit code and output out, on a temporary data
// directory.
#include "cli/cli.h"
#include "core/account_form.h"
#include "core/accounts_store.h"
#include "core/backup_formats.h"
#include "support/temp_env.h"

#include <QDir>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// What one run leaves behind. The two outputs are kept apart because several tests need one of
// them to be empty.
struct Result {
    int code;
    QString out;
    QString err;
};

// Runs the command line inside the test process. The program name is put in front, as cli::run()
// expects the full argument list, so tests give only what a user types after it.
Result runCli(const QStringList& arguments) {
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int code =
        cli::run(QStringList{QStringLiteral("vorlix")} + arguments, outStream, errStream);
    // A text stream buffers its output, so the strings are complete only after the flush.
    outStream.flush();
    errStream.flush();
    return {code, out, err};
}

// Gives the absolute path of an import sample in the source tree. It does not depend on the
// current folder, which firstArgument() changes.
QString fixture(const QString& name) {
    return QStringLiteral(VORLIX_SOURCE_DIR "/tests/import/data/") + name;
}

// Gives an empty array for a file that cannot be opened, so a comparison of contents does not tell
// a missing file from an empty one. Where that matters, the tests ask QFile::exists() as well.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the content of the file, creating its folder first, since the data folder of a new test
// does not exist yet.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class TestCli : public QObject {
    Q_OBJECT
private:
    // Replaced before each test and each data row. The folder is deleted with its object, so no
    // files pass from one run to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Must name the file that the program works out from the XDG_DATA_HOME set in init(); the two
    // have to change together.
    QString accountsPath() const { return m_dir->filePath("data/vorlix/accounts.json"); }
    QString file(const QString& name) const { return m_dir->filePath(name); }
    // Puts the accounts in place through the store the program uses. Some tests pass an empty list
    // to start from a file without accounts, which is a different case from no file at all.
    void store(const AccountList& list) {
        AccountsStore(accountsPath()).put("accounts", AccountsStore::toJsonArray(list));
    }
    // Opens the store anew on each call, so it sees what the last run wrote. The file must already
    // have a list, because the lookup on a constant value does not add a missing one.
    QStringList storedNames() const {
        QStringList names;
        const auto accounts = AccountsStore(accountsPath()).get("accounts");
        for (const auto& record : accounts["list"])
            names << QString::fromStdString(record.value("name", ""));
        return names;
    }

private slots:
    // Switches the program's log categories off for the whole run.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("vorlix.*=false")); }
    // Points both the data folder and the home folder into the temporary one. The second is needed
    // because an export without --dir picks a folder below home.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", m_dir->filePath("data").toUtf8());
        qputenv("HOME", m_dir->filePath("home").toUtf8());
    }

    // Covers each status on a first import. An output line is status, name and issuer separated by
    // tabs, and the last line sums up: 4 added, 1 present, 3 same secret and 2 refused make the 10
    // entries of the file.
    void importIntoMissingFile() {
        const Result r = runCli({"import", fixture("links.txt")});
        // Nothing is stored at the start, yet one entry is present and three share a secret:
        // entries are compared with those taken earlier in the same run too. A missing issuer
        // leaves an empty last field, so the tab stays.
        QCOMPARE(r.out,
                 QStringLiteral(
                     "added\talice@example.com\tExample\n"
                     "added\tTeam: ops+alerts\tAcme Co\n"
                     "added\tpadded\t\n"
                     "added\tcounter\tBank\n"
                     "same-secret\tstrong\tVault\n"
                     "present\talice@example.com\tExample\n"
                     "same-secret\talice (work)\tExample\n"
                     "refused: Error in the link format: Digits must be between 2 and 16\ttoo "
                     "long\tExample\n"
                     "refused: Not an otpauth link\t\t\n"
                     "same-secret\tcrlf\tWindows\n"
                     "4 added, 1 already present, 3 same secret, 2 refused\n"));
        // Two refusals do not turn a run that added something into a failure.
        QCOMPARE(r.code, 0);
        // A refusal is also written to the error output, with the file and the line it stands on,
        // which the line on standard output does not give.
        QVERIFY2(r.err.contains(fixture("links.txt") + ", line 12: Not an otpauth link"),
                 qPrintable(r.err));
        // Created with the imported records only: no sample account, owner-only.
        QCOMPARE(storedNames(),
                 (QStringList{"alice@example.com", "Team: ops+alerts", "padded", "counter"}));
        QCOMPARE(fileMode(accountsPath()), 0600);
        // Results name accounts but do not print this secret from the sample.
        QVERIFY(!r.out.contains(QLatin1String("JBFHX9CSUMMI2IFV")));
    }

    void importTwiceIsPresent() {
        const QString links = file("two.txt");
        // The first link gives its issuer both as a prefix of the label and as a parameter. The
        // second has none, so its output line ends in a tab.
        writeFile(links, "otpauth://totp/I:a?secret=JBFHX9CSUMMI2IFV&issuer=I\n"
                         "otpauth://totp/b?secret=KRSXG5CTMVRXEZLU&digits=8\n");
        store({makeAccount({{"name", "kept"}, {"secret", "GEZDGNBVGY3TQOJQ"}})});
        Result r = runCli({"import", links});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("added\ta\tI\nadded\tb\t\n2 added, 0 already present, 0 "
                                       "same secret, 0 refused\n"));
        QCOMPARE(r.err, QString());
        // Imported accounts go after the stored ones, in file order.
        QCOMPARE(storedNames(), (QStringList{"kept", "a", "b"}));
        // Taken after the first import, so it is the state that the repeat has to leave alone.
        const QByteArray before = bytesOf(accountsPath());
        // The file is given twice, so its two links are read as four entries, each of them already
        // stored. With nothing to add, the exit code is 1.
        r = runCli({"import", links, links});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.endsWith(
            QLatin1String("0 added, 4 already present, 0 same secret, 0 refused\n")));
        // Compares bytes rather than names, so a rewrite that changed only the formatting would
        // fail as well.
        QCOMPARE(bytesOf(accountsPath()), before);
    }

    void dryRunWritesNothing() {
        const Result r = runCli({"import", "--dry-run", fixture("aegis.json")});
        // A dry run uses its own words, "would-add" for an entry and "would add" in the sum, so
        // its output cannot be taken for that of a real import.
        QVERIFY(r.out.startsWith(QLatin1String("would-add\talice@example.com\tExample\n")));
        QVERIFY(r.out.endsWith(
            QLatin1String("4 would add, 1 already present, 2 same secret, 1 refused\n")));
        QCOMPARE(r.code, 0);
        // The accounts file did not exist before, and a dry run does not create it.
        QVERIFY(!QFile::exists(accountsPath()));
    }

    // 0 when something was added (or would be), 1 when nothing was, 2 when a file could not be
    // read; refused entries beside added ones do not change it.
    void importExitCodes_data() {
        // Placed between the command and the readable file. One row uses this column to slip in a
        // second file, which does not exist.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("alreadyThere");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("code");
        QTest::newRow("added beside a refusal") << QStringList{} << false
                                                << "1 added, 0 already present, 0 same secret, 1 "
                                                   "refused\n"
                                                << 0;
        QTest::newRow("nothing new")
            << QStringList{} << true << "0 added, 1 already present, 0 same secret, 1 refused\n"
            << 1;
        QTest::newRow("dry run, one to add")
            << QStringList{"--dry-run"} << false
            << "1 would add, 0 already present, 0 same secret, 1 refused\n"
            << 0;
        QTest::newRow("dry run, nothing new")
            << QStringList{"--dry-run"} << true
            << "0 would add, 1 already present, 0 same secret, 1 refused\n"
            << 1;
        // Although --dry-run is not given, the good file is only reported as "would add", because
        // one unreadable file keeps the whole run from writing.
        QTest::newRow("a file that cannot be read")
            << QStringList{file("missing.txt")} << false
            << "1 would add, 0 already present, 0 same secret, 1 refused\n"
            << 2;
    }
    void importExitCodes() {
        QFETCH(QStringList, options);
        QFETCH(bool, alreadyThere);
        QFETCH(QString, summary);
        QFETCH(int, code);
        // One usable link and one line that is refused, so each row's summary shows 1 refused
        // whatever the exit code is.
        writeFile(file("one.txt"), "otpauth://totp/a?secret=JBFHX9CSUMMI2IFV\nnot a link\n");
        // Both cases start from an existing file, so the bytes can be compared afterwards. With
        // the account already stored, the link is present instead of new.
        store(alreadyThere
                  ? AccountList{makeAccount({{"name", "a"}, {"secret", "JBFHX9CSUMMI2IFV"}})}
                  : AccountList{});
        const QByteArray before = bytesOf(accountsPath());
        const Result r = runCli(QStringList{"import"} + options + QStringList{file("one.txt")});
        QVERIFY2(r.out.endsWith(summary), qPrintable(r.out));
        QCOMPARE(r.code, code);
        // The file may change only when the code is 0 and it was no dry run. Of the five rows that
        // is the first alone; in the others the bytes must be the same.
        QCOMPARE(bytesOf(accountsPath()) == before, code != 0 || options.contains("--dry-run"));
    }

    // A file that cannot be read at all stops every file: nothing is added.
    void unreadableFileAddsNothing_data() {
        // Three reasons why a whole file fails: it is missing, it is encrypted, or its format is
        // not recognised.
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "no-such-file.txt"
                                 << "cannot be read: ";
        QTest::newRow("encrypted")
            << fixture("twofas_encrypted.2fas") << "encrypted exports are not supported yet";
        QTest::newRow("unknown") << fixture("make_transfer_codes.py") << "not a known format";
    }
    void unreadableFileAddsNothing() {
        QFETCH(QString, bad);
        QFETCH(QString, message);
        store({});
        const QByteArray before = bytesOf(accountsPath());
        // The good file comes first, so its entries have been read by the time the bad one fails.
        // They must still not be stored.
        const Result r = runCli({"import", fixture("andotp.json"), bad});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(bad + ": " + message), qPrintable(r.err));
        // The entries of the good file are listed all the same, worded as in a dry run because
        // nothing is written.
        QVERIFY(r.out.startsWith(QLatin1String("would-add\t")));
        QCOMPARE(bytesOf(accountsPath()), before);
    }

    // A number too large or nesting too deep in an import file is refused in our words, with or
    // without --dry-run; the other records of a TXT backup still come in.
    void hostileImportFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("added"); // without --dry-run
        QTest::addColumn<QString>("err");       // FILE for the file's path
        // Each line is a record of its own, so the refusal of A leaves B to be added and the code
        // stays 0. The number 1E400 takes columns 55 to 59 of the first line, and the error gives
        // its last character.
        QTest::newRow("txt backup, number too large")
            << QByteArray(R"({"name": "A", "secret": "JBSWY3DPEHPK3PXP", "digits": 1E400})"
                          "\n"
                          R"({"name": "B", "secret": "JBSWY3DPEHPK3PXQ"})")
            << 0 << QStringList{"B"}
            << "vorlix import: FILE, line 1: A number is too large at line 1, column 59\n";
        // Four levels are open when the brackets begin in column 64, so the 61st bracket, in
        // column 124, opens level 65 and passes the limit. The export is one document, so the
        // whole file fails with code 2.
        QTest::newRow("2fas export nested too deep")
            << R"({"services": [{"secret": "JBSWY3DPEHPK3PXP", "otp": {"digits": )" +
                   QByteArray(100000, '[') + QByteArray(100000, ']') + "}}]}"
            << 2 << QStringList{}
            << "vorlix import: FILE: Nested deeper than 64 levels at line 1, column 124\n"
               "vorlix import: nothing was added, as some files could not be read\n";
    }
    void hostileImportFile() {
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        QFETCH(QStringList, added);
        QFETCH(QString, err);
        store({});
        writeFile(file("hostile.txt"), content);
        // The dry run goes first and writes nothing, so the real run starts from the same empty
        // list and has to give the same code and messages.
        for (const bool dryRun : {true, false}) {
            const Result r = runCli(dryRun ? QStringList{"import", "--dry-run", file("hostile.txt")}
                                           : QStringList{"import", file("hostile.txt")});
            QCOMPARE(r.code, code);
            // Works on a copy, because replace() changes the string in place and the second round
            // needs the FILE mark again.
            QCOMPARE(r.err, QString(err).replace("FILE", file("hostile.txt")));
        }
        // Only the second round can have added these names.
        QCOMPARE(storedNames(), added);
    }

    void unreadableAccountsFile_data() {
        // Four ways in which the accounts file itself is unusable: broken JSON, a list of the
        // wrong type, a top level that is no object, and nesting that is too deep.
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{\"accounts\": ");
        QTest::newRow("list not an array") << QByteArray("{\"accounts\": {\"list\": 3}}");
        QTest::newRow("top level array") << QByteArray("[]");
        QTest::newRow("nested too deep")
            << R"({"accounts": {"list": [{"name": "A", "secret": "JBSWY3DP", "x": )" +
                   QByteArray(100000, '[') + QByteArray(100000, ']') + "}]}}";
    }
    void unreadableAccountsFile() {
        QFETCH(QByteArray, content);
        writeFile(accountsPath(), content);
        // Every command that needs the accounts must stop in the same way: code 2, a message, and
        // nothing on the standard output that a script could take for a result.
        for (const QStringList& args :
             {QStringList{"import", fixture("andotp.json")}, QStringList{"list"},
              QStringList{"code", "x"}, QStringList{"export", "--dir", file("out")}}) {
            const Result r = runCli(args);
            QCOMPARE(r.code, 2);
            QVERIFY(!r.err.isEmpty());
            QCOMPARE(r.out, QString());
        }
        // The file is left as found, so whatever it holds is not lost to a fresh, empty list.
        QCOMPARE(bytesOf(accountsPath()), content);
        // The export gives up before it creates its target folder.
        QVERIFY(!QFile::exists(file("out")));
    }

    // The window leaves other members of the file alone, and so does the command line; a file
    // without a list yet gets one.
    void accountsFileWithoutList() {
        // A valid file with a foreign member and no accounts. This is not an error, unlike the
        // files of the test before.
        writeFile(accountsPath(), "{\"other\": 1}");
        const Result r = runCli({"import", fixture("transfer_codes.txt")});
        QCOMPARE(r.code, 0);
        const auto data = AccountsStore(accountsPath());
        // The import has written the file by now, and the foreign member is still in it.
        QVERIFY(data.exists("other"));
        QCOMPARE(storedNames(), (QStringList{"alice@example.com", "Team: ops+alerts",
                                             "eight digits", "defaults"}));
    }

    void sameSecretIsNeverAdded() {
        store({makeAccount({{"name", "mine"}, {"secret", "JBFHX9CSUMMI2IFV"}})});
        // The stored secret written in lower case under another name. It counts as the same
        // secret, so the comparison does not depend on the case of the letters.
        writeFile(file("other.txt"), "otpauth://totp/theirs?secret=jbakq3syrdoz7pza\n");
        const Result r = runCli({"import", file("other.txt")});
        // The entry is reported but not added, since the command line has no tick by which a user
        // could ask for it as in the window. Nothing else was in the file, so the code is 1.
        QCOMPARE(r.out, QStringLiteral("same-secret\ttheirs\t\n0 added, 0 already present, 1 same "
                                       "secret, 0 refused\n"));
        QCOMPARE(r.code, 1);
        QCOMPARE(storedNames(), QStringList{"mine"});
    }

    void oneLinePerEntry() {
        // The doubled backslashes reach the file as JSON escapes, so the name really contains a
        // tab and a line break, and the issuer is the line separator U+2028.
        writeFile(file("odd.txt"), "{\"name\": \"a\\tb\\nc\", \"issuer\": \"\\u2028\", \"secret\": "
                                   "\"JBFHX9CSUMMI2IFV\"}");
        const Result r = runCli({"import", file("odd.txt")});
        // Control characters are printed as escapes. A raw tab would look like a new field and a
        // raw line break like a new entry.
        QCOMPARE(r.out.section(u'\n', 0, 0), QStringLiteral("added\ta\\tb\\nc\t\\u2028"));
        // Only the printed form is escaped; the stored name keeps its tab and line break.
        QCOMPARE(storedNames(), QStringList{"a\tb\nc"});
    }

    void usage_data() {
        // The expected output is a prefix and the expected error a part of the text. An empty
        // string is stricter: that output must then be empty.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("version") << QStringList{"--version"} << 0 << "vorlix v4.4.30-LX\n"
                                 << "";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << "vorlix v4.4.30-LX\n"
                            << "";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: vorlix [options] COMMAND"
                              << "";
        QTest::newRow("unknown option") << QStringList{"--frob"} << 2 << ""
                                        << "Unknown option 'frob'";
        QTest::newRow("import without files") << QStringList{"import"} << 2 << ""
                                              << "vorlix import: no file given";
        QTest::newRow("import bad option") << QStringList{"import", "--force", "x"} << 2 << ""
                                           << "vorlix import: Unknown option 'force'";
        QTest::newRow("import help")
            << QStringList{"import", "--help"} << 0 << "Usage: vorlix import [options] FILE..."
            << "";
        QTest::newRow("code without name") << QStringList{"code"} << 2 << ""
                                           << "vorlix code: give one account name";
    }
    void usage() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Result r = runCli(args);
        QCOMPARE(r.code, code);
        // An empty expectation is checked on its own, as every string starts with the empty string
        // and the check would pass on any output.
        QVERIFY2(out.isEmpty() ? r.out.isEmpty() : r.out.startsWith(out), qPrintable(r.out));
        QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.contains(err), qPrintable(r.err));
        // Neither help nor a usage error may create the accounts file.
        QVERIFY(!QFile::exists(accountsPath()));
    }

    // Looks for each command at the start of a line indented by two spaces, so a mention in
    // running text does not count.
    void helpListsTheCommands() {
        const QString out = runCli({"--help"}).out;
        for (const char* command : {"import", "list", "code", "export"})
            QVERIFY2(out.contains(QStringLiteral("\n  ") + QLatin1String(command)),
                     qPrintable(out));
    }

    // The first word: a command (known or not) for the command line, a link, a file or a toolkit
    // option for the window. An unknown command is refused with the nearest name when it is within
    // two edits, and nothing is written.
    void firstArgument_data() {
        // The second column says whether the command line handles the arguments at all. The code
        // and the error are compared only when it does.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("cli");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        const QString unknown = QStringLiteral("vorlix: unknown command '%1'\n");
        const QString hint = QStringLiteral("vorlix: unknown command '%1' (did you mean '%2'?)\n");
        // Swapping two neighbouring letters counts as two edits here, which is just near enough
        // for a suggestion.
        QTest::newRow("typo") << QStringList{"lsit"} << true << 2 << hint.arg("lsit", "list");
        QTest::newRow("two edits")
            << QStringList{"exprot", "--dir", "x"} << true << 2 << hint.arg("exprot", "export");
        QTest::newRow("case") << QStringList{"Code", "x"} << true << 2 << hint.arg("Code", "code");
        // From "lisxyz" to "list" one letter is replaced and two are removed. These three edits
        // are one too many for a hint.
        QTest::newRow("three edits") << QStringList{"lisxyz"} << true << 2 << unknown.arg("lisxyz");
        QTest::newRow("far") << QStringList{"frobnicate"} << true << 2 << unknown.arg("frobnicate");
        QTest::newRow("a file that is not there")
            << QStringList{"accounts.txt"} << true << 2 << unknown.arg("accounts.txt");
        // The word is repeated in the message only up to the secret's value, so a link typed
        // without its scheme does not put the secret on the terminal.
        QTest::newRow("a mistyped link keeps its secret")
            << QStringList{"totp/a?secret=JBFHX9CSUMMI2IFV"} << true << 2
            << unknown.arg("totp/a?secret=");
        QTest::newRow("command") << QStringList{"list"} << true << 0 << "";
        QTest::newRow("help") << QStringList{"-h"} << true << 0 << "";
        QTest::newRow("version") << QStringList{"--version"} << true << 0 << "";
        QTest::newRow("nothing") << QStringList{} << false << 0 << "";
        QTest::newRow("existing file") << QStringList{fixture("links.txt")} << false << 0 << "";
        // The same word as in the first row, but here a file of that name exists, and a file wins
        // over the guess at a command.
        QTest::newRow("existing file named like a typo") << QStringList{"lsit"} << false << 0 << "";
        QTest::newRow("link") << QStringList{"otpauth://totp/a?secret=A"} << false << 0 << "";
        QTest::newRow("other link") << QStringList{"https://example.com/"} << false << 0 << "";
        QTest::newRow("toolkit option") << QStringList{"--style", "x"} << false << 0 << "";
    }
    void firstArgument() {
        QFETCH(QStringList, args);
        QFETCH(bool, cli);
        QFETCH(int, code);
        QFETCH(QString, err);
        const QString cwd = QDir::currentPath();
        // Restores the current folder on every way out, including the early return below and a
        // failed check.
        const auto back = qScopeGuard([&] { QDir::setCurrent(cwd); });
        // Relative names such as "lsit" are looked up in the current folder, so it must be one
        // whose content the test controls.
        QDir::setCurrent(m_dir->path());
        // Picks its row by the tag, so this text and the row's name must stay the same. In the
        // other rows the file must be absent.
        if (QByteArray(QTest::currentDataTag()) == "existing file named like a typo")
            writeFile(file("lsit"), "otpauth://totp/a?secret=JBFHX9CSUMMI2IFV\n");
        QCOMPARE(cli::handles(QStringList{"vorlix"} + args), cli);
        // The remaining arguments belong to the window, which this test does not start.
        if (!cli)
            return;
        const Result r = runCli(args);
        QCOMPARE(r.code, code);
        QCOMPARE(r.err, err);
        // Neither a refused word nor a plain list leaves a data folder behind.
        QVERIFY(!QFile::exists(m_dir->filePath("data")));
    }

    // The completions of each shell and the manual page name every command, every option its
    // help lists and the password's actions, so they cannot fall behind the command table.
    void shellFilesNameEveryCommand_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("bash") << "data/completions/vorlix.bash";
        QTest::newRow("zsh") << "data/completions/_vorlix";
        QTest::newRow("fish") << "data/completions/vorlix.fish";
        QTest::newRow("manual page") << "data/vorlix.1.in";
    }
    // Collects the words from the program itself, the command names and the options of each help
    // text, and looks for each in the given file. A new option thus fails here until the
    // completions and the manual page have it.
    void shellFilesNameEveryCommand() {
        QFETCH(QString, path);
        QString text = QString::fromUtf8(bytesOf(QStringLiteral(VORLIX_SOURCE_DIR "/") + path));
        QVERIFY(!text.isEmpty());
        text.replace(QLatin1String("\\-"), QLatin1String("-")); // roff's hyphens
        // fish names an option by its name after -s (short) or -l (long)
        text.replace(QRegularExpression(QStringLiteral("(^|\\s)-s (\\w)\\b")),
                     QStringLiteral("\\1-\\2"));
        text.replace(QRegularExpression(QStringLiteral("(^|\\s)-l ([\\w-]+)")),
                     QStringLiteral("\\1--\\2"));
        // Finds whole words only. A letter, digit, underscore or hyphen on either side rules a
        // match out, so "--help" is not found inside "--help-all".
        const auto named = [&](const QString& word) {
            return QRegularExpression(QStringLiteral("(^|[^\\w-])%1($|[^\\w-])")
                                          .arg(QRegularExpression::escape(word)))
                .match(text)
                .hasMatch();
        };
        // Takes one or two hyphens after white space, so "-h, --help" yields both forms, while a
        // hyphen inside a word is left alone.
        const QRegularExpression option(QStringLiteral("(?<=\\s)--?[\\w-]+"));
        QStringList words = cli::commandNames();
        QVERIFY(words.contains(QLatin1String("password")));
        // The empty string stands for the program's own help, whose options belong to no command.
        for (const QString& command : QStringList{QString()} + cli::commandNames()) {
            const QString help =
                runCli(command.isEmpty() ? QStringList{"--help"} : QStringList{command, "--help"})
                    .out;
            // Only the text after "Options:" is searched, which leaves out the usage line above
            // it.
            for (auto it = option.globalMatch(help.section(QLatin1String("Options:"), 1));
                 it.hasNext();)
                words << it.next().captured();
        }
        // The password's actions are arguments and not options, so the search above cannot collect
        // them.
        words << QStringList{"set", "change", "remove"};
        // Makes sure that the help texts were really searched; with no options found, the loop
        // below would pass without testing them.
        QVERIFY(words.contains(QLatin1String("--dry-run")));
        for (const QString& word : words)
            QVERIFY2(named(word), qPrintable(word));
    }

    // The bash completion as bash runs it.
    void bashCompletes_data() {
        // The end of the line matters: after a space a new, empty word is completed, otherwise the
        // last word is.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("offered");
        QTest::newRow("commands") << "vorlix "
                                  << "import list code export password backup sync";
        QTest::newRow("a prefix") << "vorlix ex"
                                  << "export";
        QTest::newRow("global options") << "vorlix --v"
                                        << "--version";
        QTest::newRow("a command's options") << "vorlix import --"
                                             << "--help --help-all --dry-run "
                                                "--password-file --backup-password-file";
        // The word "pw" is the value of the option before it. The completion has to step over it
        // and still offer the options of list.
        QTest::newRow("after an option's value") << "vorlix list --password-file pw --j"
                                                 << "--json";
        QTest::newRow("actions") << "vorlix password "
                                 << "set change remove";
        QTest::newRow("sync's actions") << "vorlix sync "
                                        << "join status now leave";
        // Once the action is given there is nothing more to choose, and an unknown command gets no
        // offers either.
        QTest::newRow("after the action") << "vorlix password set "
                                          << "";
        QTest::newRow("an unknown command") << "vorlix lsit "
                                            << "";
    }
    void bashCompletes() {
        QFETCH(QString, line);
        QFETCH(QString, offered);
        QProcess bash;
        bash.setWorkingDirectory(m_dir->path()); // an empty folder: no file names offered
        // The script receives the completion file as $0 and the typed line as $1, and sets the
        // variables bash would set. Splitting drops a trailing blank, so an empty word is added
        // for it. "vorlix ex" gives two words and COMP_CWORD 1; "vorlix " gives the same count
        // with an empty second word.
        bash.start(QStringLiteral("bash"),
                   {QStringLiteral("-c"),
                    QStringLiteral("source \"$0\"; read -ra COMP_WORDS <<<\"$1\"; "
                                   "[[ $1 == *' ' ]] && COMP_WORDS+=(''); "
                                   "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _vorlix; "
                                   "echo \"${COMPREPLY[*]}\""),
                    QStringLiteral(VORLIX_SOURCE_DIR "/data/completions/vorlix.bash"), line});
        QVERIFY(bash.waitForFinished(30000));
        // Checked before the offers, so that an error in the script shows with its own text.
        QCOMPARE(bash.readAllStandardError(), QByteArray());
        QCOMPARE(QString::fromUtf8(bash.readAllStandardOutput()).trimmed(), offered);
    }

    void listPrintsNamesOnly() {
        QCOMPARE(runCli({"list"}).out, QString()); // no file: nothing, and nothing created
        QVERIFY(!QFile::exists(accountsPath()));
        // The first name has a letter outside ASCII and the second account has no issuer, which
        // has to show as an empty field and not as a missing one.
        store({makeAccount({{"name", "Café"}, {"secret", "JBFHX9CSUMMI2IFV"}, {"issuer", "I"}}),
               makeAccount({{"name", "b"}, {"secret", "KRSXG5CTMVRXEZLU"}})});
        Result r = runCli({"list"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Café\tI\nb\t\n"));
        r = runCli({"list", "--json"});
        QCOMPARE(r.code, 0);
        // Both sides are parsed, so spacing does not matter, but the ordered type still compares
        // the order of the members.
        QCOMPARE(nlohmann::ordered_json::parse(r.out.toStdString()),
                 nlohmann::ordered_json::parse(
                     R"([{"name": "Café", "issuer": "I"}, {"name": "b", "issuer": ""}])"));
        QVERIFY(!r.out.contains(QLatin1String("JBSWY3DP")));
    }

    void codeOfTheFirstMatch() {
        const FixedClock clock(59); // RFC 6238: 94287082 for 8 digits at T = 59
        // Two accounts share the name, and the first of them must be used: only it has 8 digits
        // and the RFC's secret. Another account stands before them, so taking the first record
        // would not pass.
        store(
            {makeAccount({{"name", "other"}, {"secret", "JBFHX9CSUMMI2IFV"}}),
             makeAccount(
                 {{"name", "rfc"}, {"secret", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"}, {"digits", 8}}),
             makeAccount({{"name", "rfc"}, {"secret", "JBFHX9CSUMMI2IFV"}}),
             makeAccount({{"name", "bad"}, {"secret", "!!"}})});
        Result r = runCli({"code", "rfc"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("94287082\n"));
        // Names are matched with their case, so this finds nothing: code 1, with no output that
        // could be read as a code.
        r = runCli({"code", "RFC"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString());
        QVERIFY(r.err.contains(QLatin1String("no account named RFC")));
        // The account exists but its secret cannot be used. The error must not repeat the stored
        // text.
        r = runCli({"code", "bad"});
        QCOMPARE(r.code, 1);
        QVERIFY(!r.err.contains(QLatin1String("!!")));
    }

    // A counter-based account: its counter advanced and saved, then the code printed.
    void codeOfACounterBasedAccount() {
        // No counter is stored, so counting starts at 0.
        store({makeAccount(
            {{"name", "h"}, {"secret", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"}, {"type", "hotp"}})});
        // Reads the file on each call, as the point is what has been saved and not what the run
        // held in memory.
        const auto counterOnDisk = [this] {
            return AccountsStore(accountsPath()).get("accounts")["list"][0].value("counter", 0);
        };
        Result r = runCli({"code", "h"});
        QCOMPARE(r.out, QStringLiteral("755224\n")); // RFC 4226, counter 0
        // The printed code belongs to the counter before the step: 0 gives 755224 and leaves 1 on
        // disk, so the next run gives the code for 1 and leaves 2.
        QCOMPARE(counterOnDisk(), 1);
        r = runCli({"code", "h"});
        QCOMPARE(r.out, QStringLiteral("287082\n"));
        QCOMPARE(counterOnDisk(), 2);
    }

    void codeAndExportWithoutFile() {
        // Without an accounts file there is simply no such account, so the code is 1 and not the 2
        // of a file that cannot be read.
        QCOMPARE(runCli({"code", "x"}).code, 1);
        const Result r = runCli({"export", "--dir", file("out")});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QLatin1String("There are no accounts to export")));
        QVERIFY(!QFile::exists(accountsPath()));
    }

    void exportWritesBothBackups() {
        // One account is built as the entry form does it and the other directly from its fields.
        // std::get throws if the form gives an error instead of an account.
        const AccountList list{
            std::get<Account>(account_form::build_account("Café", "I", "JBFHX9CSUMMI2IFV", "", "")),
            makeAccount({{"name", "b"}, {"secret", "KRSXG5CTMVRXEZLU"}})};
        store(list);
        // Neither folder of this path exists yet; the export has to create both.
        const Result r = runCli({"export", "--dir", file("out/new")});
        QCOMPARE(r.code, 0);
        const QStringList paths = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(paths.size(), 2);
        QVERIFY(paths[0].startsWith(file("out/new/Vorlix-BAK-")));
        QVERIFY(paths[0].endsWith(QLatin1String(".txt")));
        // The two backups share one name apart from the ending. Taking off the four characters of
        // ".txt" leaves the common part.
        QCOMPARE(paths[1], paths[0].chopped(4) + ".html");
        QCOMPARE(bytesOf(paths[0]), export_utils::generate_txt_content(list).toUtf8());
        // The name is chosen during the run, so the expected HTML is generated from the name found
        // in the output.
        const QString base = QFileInfo(paths[0]).completeBaseName();
        QCOMPARE(bytesOf(paths[1]), export_utils::generate_html_content(list, base).toUtf8());
        // The backup contains the secrets, so only its owner may read or write it.
        QCOMPARE(fileMode(paths[0]), 0600);

        // Without --dir: the Downloads folder the window's export picks.
        QDir().mkpath(m_dir->filePath("home/Descargas"));
        const Result d = runCli({"export"});
        QCOMPARE(d.code, 0);
        QVERIFY2(d.out.startsWith(m_dir->filePath("home/Descargas/Vorlix-BAK-")),
                 qPrintable(d.out));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
