// The command line and the protected accounts file: password set, change and remove, every
// sub-command reading and writing a protected file, wrong or missing passwords changing nothing.
#include "cli/cli.h"
#include "core/accounts_store.h"
#include "support/temp_env.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Runs the command line in-process through cli::run and checks the exit code, both text streams
// and the bytes of the accounts file. init gives every test and every data row a new temporary
// directory and points XDG_DATA_HOME and HOME into it, so accountsPath has to agree with the path
// the program derives from them. runCli is the way into the code under test and answers password
// prompts from m_typed, which a test therefore fills before the call. Tests that expect no change
// keep the file's bytes and compare them after the command.
struct Result {
    int code;
    QString out;
    QString err;
};

// A file that cannot be opened gives the same empty array as an empty file, so a comparison with
// non-empty bytes fails normally.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// After a password operation the copy beside the file holds the file as written, in a file of
// its own: nothing that writes the file in place can damage both.
void checkOwnCopy(const QString& path) {
    const QString backup = path + QLatin1String(accounts_file::kBackupSuffix);
    QCOMPARE(bytesOf(backup), bytesOf(path));
    for (const QString& name : {path, backup}) {
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(name).constData(), &st), 0);
        QVERIFY2(S_ISREG(st.st_mode) && st.st_nlink == 1, qPrintable(name));
    }
}

// The mode is applied with chmod after writing, so the process umask has no influence on it.
// QVERIFY returns from this helper only: the test is marked as failed but its body runs on.
void writeFile(const QString& path, const QByteArray& bytes, int mode = 0600) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
}
} // namespace

class TestPassword : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // What a person types at the terminal, in order; empty: there is no terminal.
    QStringList m_typed;
    int m_asked = 0;
    // The key derivation limits of a new password.
    quint64 m_newOps = 1;
    size_t m_newMem = 8192;

    // The part after "data" must match what the program appends to XDG_DATA_HOME, which init sets
    // to that directory.
    QString accountsPath() const { return m_dir->filePath("data/vorlix/accounts.json"); }
    QString file(const QString& name) const { return m_dir->filePath(name); }
    QString passwordFile(const QString& name, const QByteArray& content) {
        writeFile(file(name), content);
        return file(name);
    }

    Result runCli(const QStringList& arguments) {
        cli::PasswordSource passwords;
        passwords.interactive = [this] { return !m_typed.isEmpty(); };
        passwords.ask = [this](const QString&) {
            ++m_asked;
            const QByteArray typed = m_typed.takeFirst().toUtf8();
            return vault::SecureBuffer(typed.constData(), size_t(typed.size()));
        };
        // The smallest limits the reader accepts unless a test raises them: each derivation well
        // under a millisecond.
        passwords.newKdfParams = [this] { return vault::newKdfParams(m_newOps, m_newMem); };
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        const int code =
            cli::run(QStringList{"vorlix"} + arguments, outStream, errStream, passwords);
        outStream.flush();
        errStream.flush();
        return {code, out, err};
    }

    void storeTwo() {
        AccountsStore(accountsPath())
            .put("accounts",
                 AccountsStore::toJsonArray(
                     {makeAccount({{"name", "Mail"}, {"secret", "JBSWY3DPEHPK3PXP"}}),
                      makeAccount({{"name", "Bank"}, {"secret", "KRSXG5CTMVRXEZLU"}})}));
    }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("vorlix.*=false")); }
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", m_dir->filePath("data").toUtf8());
        qputenv("HOME", m_dir->filePath("home").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir->filePath("config").toUtf8());
        m_typed.clear();
        m_asked = 0;
        m_newOps = 1;
        m_newMem = 8192;
    }

    // A weak new password is taken (a script has nobody to ask) with a warning on standard error;
    // a strong one without a word.
    void weakPasswordIsTakenWithAWarning() {
        storeTwo();
        const QString weak = passwordFile("weak", "pw\n");
        const QString strong = passwordFile("strong", "correct horse battery staple\n");
        const QString warning = QStringLiteral(
            "vorlix password: warning: this password is weak: it could be guessed in fewer than "
            "100 million tries\n");
        Result r = runCli({"password", "set", "--password-file", weak});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, warning);
        QVERIFY(accounts_file::isProtected(bytesOf(accountsPath())));
        r = runCli({"password", "change", "--password-file", weak, "--new-password-file", strong});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
        m_typed = QStringList{"correct horse battery staple", "123456", "123456"};
        r = runCli({"password", "change"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, warning);
        QCOMPARE(runCli({"list", "--password-file", weak}).code, 2);
    }

    // The whole life of a password through files: set, use, change, remove.
    void setUseChangeRemove() {
        storeTwo();
        const QByteArray plain = bytesOf(accountsPath());
        const QString first = passwordFile("first", "correct horse\n");
        const QString second = passwordFile("second", "battery staple\r\n");

        // On and off again: the very same plain file.
        QCOMPARE(runCli({"password", "set", "--password-file", first}).code, 0);
        QCOMPARE(runCli({"password", "remove", "--password-file", first}).code, 0);
        QCOMPARE(bytesOf(accountsPath()), plain);

        checkOwnCopy(accountsPath());
        Result r = runCli({"password", "set", "--password-file", first});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains("Backups exported earlier are plain files"));
        checkOwnCopy(accountsPath());
        const QByteArray sealed = bytesOf(accountsPath());
        QVERIFY(accounts_file::isProtected(sealed));
        for (const char* clear : {"JBSWY3DP", "KRSXG5CT", "Mail", "Bank"})
            QVERIFY2(!sealed.contains(clear), clear);
        QCOMPARE(fileMode(accountsPath()), 0600);

        r = runCli({"list", "--password-file", first});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Mail\t\nBank\t\n"));
        r = runCli({"code", "Bank", "--password-file", first});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed().size(), 6);

        // Adding to a protected file keeps it protected under the same password.
        writeFile(file("links.txt"), "otpauth://totp/New?secret=GEZDGNBVGY3TQOJQ\n");
        r = runCli({"import", file("links.txt"), "--password-file", first});
        QCOMPARE(r.code, 0);
        QVERIFY(accounts_file::isProtected(bytesOf(accountsPath())));
        QCOMPARE(runCli({"list", "--password-file", first}).out,
                 QStringLiteral("Mail\t\nBank\t\nNew\t\n"));

        r = runCli({"password", "change", "--password-file", first, "--new-password-file", second});
        QCOMPARE(r.code, 0);
        checkOwnCopy(accountsPath());
        QCOMPARE(runCli({"list", "--password-file", first}).code, 2);
        QCOMPARE(runCli({"list", "--password-file", second}).code, 0);

        r = runCli({"password", "remove", "--password-file", second});
        QCOMPARE(r.code, 0);
        QVERIFY(!accounts_file::isProtected(bytesOf(accountsPath())));
        QCOMPARE(runCli({"list"}).out, QStringLiteral("Mail\t\nBank\t\nNew\t\n"));
    }

    // A wrong, unreadable or missing password: exit 2, nothing written, nobody asked when
    // there is no terminal.
    // An import saves: a file whose key derivation limits are below those of a new password
    // (written by another tool) is written with those and a new salt. Reading it, or an import
    // that saves nothing, leaves it as it is.
    void importRaisesLowKeyLimits() {
        storeTwo();
        const QString password = passwordFile("password", "correct horse\n");
        QCOMPARE(runCli({"password", "set", "--password-file", password}).code, 0);
        const QByteArray low = bytesOf(accountsPath());
        m_newOps = 2;
        m_newMem = 16384;
        writeFile(file("links.txt"), "otpauth://totp/New?secret=GEZDGNBVGY3TQOJQ\n");
        QCOMPARE(runCli({"list", "--password-file", password}).code, 0);
        QCOMPARE(
            runCli({"import", file("links.txt"), "--dry-run", "--password-file", password}).code,
            0);
        QCOMPARE(bytesOf(accountsPath()), low);

        QCOMPARE(runCli({"import", file("links.txt"), "--password-file", password}).code, 0);
        const vault::KdfParams raised = vault::readHeader(bytesOf(accountsPath()));
        QCOMPARE(raised.opslimit, quint64(2));
        QCOMPARE(raised.memlimit, size_t(16384));
        QVERIFY(raised.salt != vault::readHeader(low).salt);
        QCOMPARE(runCli({"list", "--password-file", password}).out,
                 QStringLiteral("Mail\t\nBank\t\nNew\t\n"));
    }

    // A wrong, unreadable or missing password: exit 2, nothing written, nobody asked when
    // there is no terminal.
    void refusedPasswordsChangeNothing_data() {
        // The rows hold bare file names because the temporary directory of a row does not exist
        // yet when this table is built. The err column is a fragment that standard error must
        // contain.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err");
        QTest::newRow("list, wrong password")
            << QStringList{"list", "--password-file", "wrong"} << "Wrong password";
        QTest::newRow("list, no password, no terminal")
            << QStringList{"list"} << "give --password-file FILE";
        QTest::newRow("code, no password") << QStringList{"code", "Mail"} << "--password-file";
        QTest::newRow("export, wrong password")
            << QStringList{"export", "--dir", "out", "--password-file", "wrong"}
            << "Wrong password";
        QTest::newRow("import, wrong password")
            << QStringList{"import", "links.txt", "--password-file", "wrong"} << "Wrong password";
        QTest::newRow("change, wrong password")
            << QStringList{"password", "change", "--password-file", "wrong", "--new-password-file",
                           "right"}
            << "Wrong password";
        // The current password is right here, so the missing new one is the only reason to refuse.
        QTest::newRow("change, no new password")
            << QStringList{"password", "change", "--password-file", "right"}
            << "--new-password-file";
        QTest::newRow("remove, wrong password")
            << QStringList{"password", "remove", "--password-file", "wrong"} << "Wrong password";
        // This file holds the right password but has mode 0644, so only its permissions can cause
        // the refusal.
        QTest::newRow("password file readable by others")
            << QStringList{"list", "--password-file", "open"} << "owner-only";
        QTest::newRow("password file missing")
            << QStringList{"list", "--password-file", "missing"} << "Cannot read the password";
    }
    void refusedPasswordsChangeNothing() {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        storeTwo();
        passwordFile("right", "right\n");
        passwordFile("wrong", "wrong\n");
        writeFile(file("open"), "right\n", 0644);
        writeFile(file("links.txt"), "otpauth://totp/New?secret=GEZDGNBVGY3TQOJQ\n");
        QCOMPARE(runCli({"password", "set", "--password-file", file("right")}).code, 0);
        const QByteArray sealed = bytesOf(accountsPath());
        // Turns bare names into full paths. "wrong" exists in the directory and is replaced, while
        // "list" or "--dir" does not and stays. "missing" and "out" are named here because they
        // must not exist beforehand. A test file named like a sub-command would be replaced by
        // mistake.
        for (QString& a : args)
            if (QFileInfo::exists(file(a)) || a == "missing" || a == "out")
                a = file(a);

        const Result r = runCli(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QCOMPARE(r.out, QString());
        QCOMPARE(bytesOf(accountsPath()), sealed);
        // A refused export must not even create its target directory.
        QVERIFY(!QFile::exists(file("out")));
        QCOMPARE(m_asked, 0);
    }

    void actionsThatDoNotApply() {
        const QString pw = passwordFile("pw", "pw\n");
        // Code 1 stands for a valid action that does not fit the state of the file, code 2 for
        // wrong usage, a refused password or unreadable data.
        QCOMPARE(
            runCli({"password", "change", "--password-file", pw, "--new-password-file", pw}).code,
            1); // no file, so nothing protected
        QCOMPARE(runCli({"password", "remove", "--password-file", pw}).code, 1);
        QCOMPARE(runCli({"password", "frob"}).code, 2);
        QCOMPARE(runCli({"password"}).code, 2);
        // A first protection without any file yet: an empty protected list.
        QCOMPARE(runCli({"password", "set", "--password-file", pw}).code, 0);
        // The file is protected by now, so a second set is turned down; replacing a password is
        // the job of change.
        QCOMPARE(runCli({"password", "set", "--password-file", pw}).code, 1);
        // Success with empty output shows that the file just created opens with this password and
        // holds no accounts.
        Result r = runCli({"list", "--password-file", pw});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString());
        // A damaged file is never sealed.
        writeFile(accountsPath(), "{\"accounts\": {\"list\": [");
        QCOMPARE(runCli({"password", "set", "--password-file", pw}).code, 2);
        QCOMPARE(bytesOf(accountsPath()), QByteArray("{\"accounts\": {\"list\": ["));
    }

    // At the terminal: the new password twice, and two that differ change nothing.
    void typedAtTheTerminal() {
        storeTwo();
        const QByteArray plain = bytesOf(accountsPath());
        m_typed = QStringList{"one", "other"};
        Result r = runCli({"password", "set"});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains("differ"));
        QCOMPARE(bytesOf(accountsPath()), plain);

        m_typed = QStringList{"s3cret", "s3cret"};
        QCOMPARE(runCli({"password", "set"}).code, 0);
        // Opening a protected file takes one answer, unlike the two that set needs. The empty list
        // checked at the end proves that the prompt was really used.
        m_typed = QStringList{"s3cret"};
        r = runCli({"list"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Mail\t\nBank\t\n"));
        QVERIFY(m_typed.isEmpty());
    }

    // Protecting the file also protects the copies kept beside it.
    void setProtectsTheCopies() {
        storeTwo();
        const QByteArray plain = bytesOf(accountsPath());
        writeFile(accountsPath() + ".bak", plain);
        // Cut to at most 40 bytes, this copy stands for a broken file, so protecting a copy cannot
        // depend on its content being complete.
        writeFile(accountsPath() + ".damaged-20240101-120000", plain.left(40));
        // This password file has no line ending at all, which is accepted too.
        QCOMPARE(runCli({"password", "set", "--password-file", passwordFile("pw", "pw")}).code, 0);
        for (const char* suffix : {".bak", ".damaged-20240101-120000"}) {
            const QByteArray copy = bytesOf(accountsPath() + suffix);
            QVERIFY2(accounts_file::isProtected(copy), suffix);
            QVERIFY(!copy.contains("JBSWY3DP"));
        }
    }

    // Automatic backups from the command line: set up, written after a change the command line
    // makes, read back by import with their own password (a wrong one changes nothing), off.
    void backupsFromTheCommandLine() {
        storeTwo();
        const QString folder = file("backups");
        QVERIFY(QDir().mkpath(folder));
        const QString backupPw = passwordFile("backup-pw", "backup words\n");
        QCOMPARE(runCli({"backup", "now"}).code, 1); // off
        QCOMPARE(
            runCli({"backup", "setup", file("nowhere"), "--backup-password-file", backupPw}).code,
            2);
        Result r =
            runCli({"backup", "setup", folder, "--backup-password-file", backupPw, "--keep", "2"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Automatic backups are on: " + folder + " (the newest 2 kept)."),
                 qPrintable(r.out));
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
        QVERIFY(!bytesOf(file("config/vorlix/vorlix.conf")).contains("backup words"));

        // An import changes the file: a backup follows before the command exits.
        const QString links = file("links.txt");
        writeFile(links, "otpauth://totp/Shop?secret=MFRGGZDFMZTWQ2LK\n");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(runCli({"import", links}).code, 0);
        const QStringList written = QDir(folder).entryList(QDir::Files);
        QCOMPARE(written.size(), 1);
        const QString backup = QDir(folder).filePath(written.first());
        QVERIFY(!bytesOf(backup).contains("Shop"));
        r = runCli({"backup", "status"});
        QVERIFY2(r.out.contains("Folder: " + folder) && r.out.contains(written.first()),
                 qPrintable(r.out));

        // Read back: the three accounts are all present; a wrong password adds nothing.
        QCOMPARE(runCli({"import", "--dry-run", backup, "--backup-password-file",
                         passwordFile("wrong", "not it\n")})
                     .code,
                 2);
        r = runCli({"import", backup, "--backup-password-file", backupPw});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains("0 added, 3 already present"), qPrintable(r.out));
        r = runCli({"import", backup});
        QCOMPARE(r.code, 2); // no terminal to ask
        QVERIFY(!r.err.contains("Wrong password"));

        // A gone folder is a failure that status shows, and nothing else is blocked.
        QDir(folder).removeRecursively();
        writeFile(links, "otpauth://totp/Games?secret=MFRGGZDFMZTWQ2LL\n");
        QCOMPARE(runCli({"import", links}).code, 0);
        QVERIFY(runCli({"backup", "status"})
                    .out.contains("Last failure: the folder " + folder + " does not exist"));

        r = runCli({"backup", "off"});
        QCOMPARE(r.code, 0);
        QVERIFY(!QFileInfo::exists(accountsPath() + ".keys"));
        QCOMPARE(runCli({"backup", "status"}).out.trimmed(),
                 QStringLiteral("Automatic backups are off."));
    }

    // With a protected accounts file the backup key is sealed under the file's key, and follows
    // its password when that changes; the backup's password stays the backup's own.
    void backupsOfAProtectedFile() {
        storeTwo();
        const QString pw = passwordFile("pw", "file words\n");
        const QString pw2 = passwordFile("pw2", "other file words\n");
        const QString backupPw = passwordFile("backup-pw", "backup words\n");
        const QString folder = file("backups");
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(runCli({"password", "set", "--password-file", pw}).code, 0);
        QCOMPARE(runCli({"backup", "setup", folder, "--backup-password-file", backupPw}).code, 2);
        QCOMPARE(runCli({"backup", "setup", folder, "--backup-password-file", backupPw,
                         "--password-file", pw})
                     .code,
                 0);
        QVERIFY(accounts_file::fileIsProtected(accountsPath() + ".keys"));
        QCOMPARE(
            runCli({"password", "change", "--password-file", pw, "--new-password-file", pw2}).code,
            0);
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const Result r = runCli({"backup", "now", "--password-file", pw2});
        QCOMPARE(r.code, 0);
        const QString backup = QDir(folder).filePath(QDir(folder).entryList(QDir::Files).value(0));
        QVERIFY2(runCli({"import", "--dry-run", backup, "--backup-password-file", backupPw,
                         "--password-file", pw2})
                     .out.contains("0 would add, 2 already present"),
                 qPrintable(backup));
    }

    // Every export format from the command line: owner-only files in the folder given, an
    // encrypted one that vorlix import reads with its password.
    void exportFormats() {
        storeTwo();
        const QString out = file("out");
        for (const QString& format : {"aegis", "links", "printable"}) {
            const Result r = runCli({"export", "--format", format, "--dir", out});
            QCOMPARE(r.code, 0);
            const QString written = r.out.trimmed();
            QVERIFY2(QFileInfo(written).isFile(), qPrintable(written));
            QCOMPARE(fileMode(written), 0600);
            QVERIFY(bytesOf(written).contains("JBSWY3DPEHPK3PXP") ||
                    bytesOf(written).contains("JBSW Y3DP EHPK 3PXP"));
        }
        QCOMPARE(runCli({"export", "--format", "pdf", "--dir", out}).code, 2);
        const QString pw = passwordFile("export-pw", "export words\n");
        Result r =
            runCli({"export", "--format", "encrypted", "--dir", out, "--backup-password-file", pw});
        QCOMPARE(r.code, 0);
        const QString backup = r.out.trimmed();
        QVERIFY(!bytesOf(backup).contains("JBSWY3DPEHPK3PXP"));
        r = runCli({"import", "--dry-run", backup, "--backup-password-file", pw});
        QVERIFY2(r.out.contains("0 would add, 2 already present"), qPrintable(r.out));
    }
};

QTEST_GUILESS_MAIN(TestPassword)
#include "tst_password.moc"
