// The command line as a library: arguments in, exit code and output out, on a temporary data
// directory.
#include "cli/cli.h"
#include "core/account_form.h"
#include "core/accounts_store.h"
#include "core/backup_formats.h"
#include "support/temp_env.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct Result {
    int code;
    QString out;
    QString err;
};

Result runCli(const QStringList& arguments) {
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int code =
        cli::run(QStringList{QStringLiteral("vorlix")} + arguments, outStream, errStream);
    outStream.flush();
    errStream.flush();
    return {code, out, err};
}

QString fixture(const QString& name) {
    return QStringLiteral(VORLIX_SOURCE_DIR "/tests/import/data/") + name;
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
    std::unique_ptr<QTemporaryDir> m_dir;
    QString accountsPath() const { return m_dir->filePath("data/vorlix/accounts.json"); }
    QString file(const QString& name) const { return m_dir->filePath(name); }
    void store(const AccountList& list) {
        AccountsStore(accountsPath()).put("accounts", AccountsStore::toJsonArray(list));
    }
    QStringList storedNames() const {
        QStringList names;
        const auto accounts = AccountsStore(accountsPath()).get("accounts");
        for (const auto& record : accounts["list"])
            names << QString::fromStdString(record.value("name", ""));
        return names;
    }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("vorlix.*=false")); }
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", m_dir->filePath("data").toUtf8());
        qputenv("HOME", m_dir->filePath("home").toUtf8());
    }

    void importIntoMissingFile() {
        const Result r = runCli({"import", fixture("links.txt")});
        QCOMPARE(
            r.out,
            QStringLiteral(
                "added\talice@example.com\tExample\n"
                "added\tTeam: ops+alerts\tAcme Co\n"
                "added\tpadded\t\n"
                "refused: Error in the link format: Unsupported link type: hotp\tcounter\tBank\n"
                "refused: Error in the link format: Unsupported algorithm: SHA256\tstrong\tVault\n"
                "present\talice@example.com\tExample\n"
                "same-secret\talice (work)\tExample\n"
                "refused: Error in the link format: Digits must be between 2 and 16\ttoo "
                "long\tExample\n"
                "refused: Not an otpauth link\t\t\n"
                "added\tcrlf\tWindows\n"
                "4 added, 1 already present, 1 same secret, 4 refused\n"));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(fixture("links.txt") + ", line 12: Not an otpauth link"),
                 qPrintable(r.err));
        // Created with the imported records only: no sample account, owner-only.
        QCOMPARE(storedNames(),
                 (QStringList{"alice@example.com", "Team: ops+alerts", "padded", "crlf"}));
        QCOMPARE(fileMode(accountsPath()), 0600);
        QVERIFY(!r.out.contains(QLatin1String("JBSWY3DPEHPK3PXP")));
    }

    void importTwiceIsPresent() {
        const QString links = file("two.txt");
        writeFile(links, "otpauth://totp/I:a?secret=JBSWY3DPEHPK3PXP&issuer=I\n"
                         "otpauth://totp/b?secret=KRSXG5CTMVRXEZLU&digits=8\n");
        store({makeAccount({{"name", "kept"}, {"secret", "GEZDGNBVGY3TQOJQ"}})});
        Result r = runCli({"import", links});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("added\ta\tI\nadded\tb\t\n2 added, 0 already present, 0 "
                                       "same secret, 0 refused\n"));
        QCOMPARE(r.err, QString());
        QCOMPARE(storedNames(), (QStringList{"kept", "a", "b"}));
        const QByteArray before = bytesOf(accountsPath());
        r = runCli({"import", links, links});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.endsWith(
            QLatin1String("0 added, 4 already present, 0 same secret, 0 refused\n")));
        QCOMPARE(bytesOf(accountsPath()), before);
    }

    void dryRunWritesNothing() {
        const Result r = runCli({"import", "--dry-run", fixture("aegis.json")});
        QVERIFY(r.out.startsWith(QLatin1String("would-add\talice@example.com\tExample\n")));
        QVERIFY(r.out.endsWith(
            QLatin1String("3 added, 1 already present, 1 same secret, 3 refused\n")));
        QCOMPARE(r.code, 1);
        QVERIFY(!QFile::exists(accountsPath()));
    }

    // A file that cannot be read at all stops every file: nothing is added.
    void unreadableFileAddsNothing_data() {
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
        const Result r = runCli({"import", fixture("andotp.json"), bad});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(bad + ": " + message), qPrintable(r.err));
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
        QTest::newRow("txt backup, number too large")
            << QByteArray(R"({"name": "A", "secret": "JBSWY3DPEHPK3PXP", "digits": 1E400})"
                          "\n"
                          R"({"name": "B", "secret": "JBSWY3DPEHPK3PXQ"})")
            << 1 << QStringList{"B"}
            << "vorlix import: FILE, line 1: A number is too large at line 1, column 59\n";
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
        for (const bool dryRun : {true, false}) {
            const Result r = runCli(dryRun ? QStringList{"import", "--dry-run", file("hostile.txt")}
                                           : QStringList{"import", file("hostile.txt")});
            QCOMPARE(r.code, code);
            QCOMPARE(r.err, QString(err).replace("FILE", file("hostile.txt")));
        }
        QCOMPARE(storedNames(), added);
    }

    void unreadableAccountsFile_data() {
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
        for (const QStringList& args :
             {QStringList{"import", fixture("andotp.json")}, QStringList{"list"},
              QStringList{"code", "x"}, QStringList{"export", "--dir", file("out")}}) {
            const Result r = runCli(args);
            QCOMPARE(r.code, 2);
            QVERIFY(!r.err.isEmpty());
            QCOMPARE(r.out, QString());
        }
        QCOMPARE(bytesOf(accountsPath()), content);
        QVERIFY(!QFile::exists(file("out")));
    }

    // The window leaves other members of the file alone, and so does the command line; a file
    // without a list yet gets one.
    void accountsFileWithoutList() {
        writeFile(accountsPath(), "{\"other\": 1}");
        const Result r = runCli({"import", fixture("transfer_codes.txt")});
        QCOMPARE(r.code, 1);
        const auto data = AccountsStore(accountsPath());
        QVERIFY(data.exists("other"));
        QCOMPARE(storedNames(), (QStringList{"alice@example.com", "Team: ops+alerts",
                                             "eight digits", "defaults"}));
    }

    void sameSecretIsNeverAdded() {
        store({makeAccount({{"name", "mine"}, {"secret", "JBSWY3DPEHPK3PXP"}})});
        writeFile(file("other.txt"), "otpauth://totp/theirs?secret=jbswy3dpehpk3pxp\n");
        const Result r = runCli({"import", file("other.txt")});
        QCOMPARE(r.out, QStringLiteral("same-secret\ttheirs\t\n0 added, 0 already present, 1 same "
                                       "secret, 0 refused\n"));
        QCOMPARE(r.code, 1);
        QCOMPARE(storedNames(), QStringList{"mine"});
    }

    void oneLinePerEntry() {
        writeFile(file("odd.txt"), "{\"name\": \"a\\tb\\nc\", \"issuer\": \"\\u2028\", \"secret\": "
                                   "\"JBSWY3DPEHPK3PXP\"}");
        const Result r = runCli({"import", file("odd.txt")});
        QCOMPARE(r.out.section(u'\n', 0, 0), QStringLiteral("added\ta\\tb\\nc\t\\u2028"));
        QCOMPARE(storedNames(), QStringList{"a\tb\nc"});
    }

    void usage_data() {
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
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << ""
                                         << "vorlix: unknown command 'frobnicate'";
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
        QVERIFY2(out.isEmpty() ? r.out.isEmpty() : r.out.startsWith(out), qPrintable(r.out));
        QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.contains(err), qPrintable(r.err));
        QVERIFY(!QFile::exists(accountsPath()));
    }

    void helpListsTheCommands() {
        const QString out = runCli({"--help"}).out;
        for (const char* command : {"import", "list", "code", "export"})
            QVERIFY2(out.contains(QStringLiteral("\n  ") + QLatin1String(command)),
                     qPrintable(out));
    }

    void handles_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("cli");
        QTest::newRow("nothing") << QStringList{} << false;
        QTest::newRow("import") << QStringList{"import", "x"} << true;
        QTest::newRow("list") << QStringList{"list"} << true;
        QTest::newRow("help") << QStringList{"-h"} << true;
        QTest::newRow("version") << QStringList{"--version"} << true;
        QTest::newRow("a link for the window") << QStringList{"otpauth://totp/a?secret=A"} << false;
        QTest::newRow("a file named like nothing") << QStringList{"accounts.txt"} << false;
        QTest::newRow("window option") << QStringList{"--style", "x"} << false;
    }
    void handles() {
        QFETCH(QStringList, args);
        QFETCH(bool, cli);
        QCOMPARE(cli::handles(QStringList{"vorlix"} + args), cli);
    }

    void listPrintsNamesOnly() {
        QCOMPARE(runCli({"list"}).out, QString()); // no file: nothing, and nothing created
        QVERIFY(!QFile::exists(accountsPath()));
        store({makeAccount({{"name", "Café"}, {"secret", "JBSWY3DPEHPK3PXP"}, {"issuer", "I"}}),
               makeAccount({{"name", "b"}, {"secret", "KRSXG5CTMVRXEZLU"}})});
        Result r = runCli({"list"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Café\tI\nb\t\n"));
        r = runCli({"list", "--json"});
        QCOMPARE(r.code, 0);
        QCOMPARE(nlohmann::ordered_json::parse(r.out.toStdString()),
                 nlohmann::ordered_json::parse(
                     R"([{"name": "Café", "issuer": "I"}, {"name": "b", "issuer": ""}])"));
        QVERIFY(!r.out.contains(QLatin1String("JBSWY3DP")));
    }

    void codeOfTheFirstMatch() {
        const FixedClock clock(59); // RFC 6238: 94287082 for 8 digits at T = 59
        store(
            {makeAccount({{"name", "other"}, {"secret", "JBSWY3DPEHPK3PXP"}}),
             makeAccount(
                 {{"name", "rfc"}, {"secret", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"}, {"digits", 8}}),
             makeAccount({{"name", "rfc"}, {"secret", "JBSWY3DPEHPK3PXP"}}),
             makeAccount({{"name", "bad"}, {"secret", "!!"}})});
        Result r = runCli({"code", "rfc"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("94287082\n"));
        r = runCli({"code", "RFC"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString());
        QVERIFY(r.err.contains(QLatin1String("no account named RFC")));
        r = runCli({"code", "bad"});
        QCOMPARE(r.code, 1);
        QVERIFY(!r.err.contains(QLatin1String("!!")));
    }

    void codeAndExportWithoutFile() {
        QCOMPARE(runCli({"code", "x"}).code, 1);
        const Result r = runCli({"export", "--dir", file("out")});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QLatin1String("There are no accounts to export")));
        QVERIFY(!QFile::exists(accountsPath()));
    }

    void exportWritesBothBackups() {
        const AccountList list{
            std::get<Account>(account_form::build_account("Café", "I", "JBSWY3DPEHPK3PXP", "", "")),
            makeAccount({{"name", "b"}, {"secret", "KRSXG5CTMVRXEZLU"}})};
        store(list);
        const Result r = runCli({"export", "--dir", file("out/new")});
        QCOMPARE(r.code, 0);
        const QStringList paths = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(paths.size(), 2);
        QVERIFY(paths[0].startsWith(file("out/new/Vorlix-BAK-")));
        QVERIFY(paths[0].endsWith(QLatin1String(".txt")));
        QCOMPARE(paths[1], paths[0].chopped(4) + ".html");
        QCOMPARE(bytesOf(paths[0]), export_utils::generate_txt_content(list).toUtf8());
        const QString base = QFileInfo(paths[0]).completeBaseName();
        QCOMPARE(bytesOf(paths[1]), export_utils::generate_html_content(list, base).toUtf8());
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
