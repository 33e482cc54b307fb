// Saves survive a crash: a writer process saving a growing list is killed with SIGKILL at random
// moments, and after every kill the accounts file is valid JSON holding a list written whole; a
// protected file always opens with its password. Where the app is built, the same holds for the
// app's own saves, made on their writer thread, and a program that quits right after a change
// leaves that change on disk.
#include "core/accounts_store.h"
#include "core/errors.h"
#include "support/temp_env.h"
#include "vault/file_protection.h"

#if __has_include("accounts_repository.h")
#include "accounts_repository.h"
#define WITH_APP_SAVES 1
#endif

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>

namespace {
// The list of n accounts the writer saves; the same n always gives the same list.
AccountList listOf(int n) {
    AccountList list;
    for (int i = 0; i < n; ++i)
        list.append(makeAccount({{"name", QStringLiteral("Account %1").arg(i).toStdString()},
                                 {"issuer", "Issuer"},
                                 {"secret", "JBSWY3DPEHPK3PXP"},
                                 {"digits", 6},
                                 {"period", 30}}));
    return list;
}

const QByteArray kPassword("kill -9");

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The protection of the file at `path`: its own key when it exists, else a new one (with the
// smallest limits, so a writer starts at once).
AccountsStore::Protection protectionOf(const QString& path) {
    const QByteArray bytes = bytesOf(path);
    return std::make_shared<vault::CipherProtection>(
        bytes.isEmpty() ? vault::deriveKey(kPassword, vault::newKdfParams(1, 8192))
                        : vault::unlockKey(kPassword, bytes));
}

int runWriter(const QString& path, bool protectedFile) {
    const AccountsStore::Protection protection = protectedFile ? protectionOf(path) : nullptr;
    int n = 0;
    try {
        AccountsStore store(path, protection);
        if (store.exists("accounts"))
            n = int(store.get("accounts")["list"].size());
    } catch (const VorlixError&) {
    }
    // Tells the test that the saving starts now: on a busy machine the process start alone can
    // outlast the longest wait before a kill.
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    for (;;) {
        ++n;
        AccountsStore(path, protection)
            .put("accounts", AccountsStore::toJsonArray(listOf(n % 400)));
    }
}
#ifdef WITH_APP_SAVES
// The app's way: changes made one after another from the event loop, each handed to the writer
// thread; the list on disk is always some listOf(n).
int runAppWriter(const QString& path) {
    AccountsRepository repo(path);
    try {
        repo.open();
        AccountList list;
        if (repo.store().exists("accounts")) {
            const nlohmann::ordered_json member = repo.store().get("accounts");
            for (const auto& record : member["list"])
                list.append(Account::fromJson(record));
        }
        repo.setLoaded(list);
    } catch (const VorlixError&) {
        repo.setLoaded({});
    }
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&repo] {
        const qsizetype n = repo.accounts().size();
        if (n >= 400) {
            repo.setLoaded({});
            repo.save();
        } else {
            repo.append(listOf(int(n) + 1).last());
        }
    });
    tick.start(0);
    return QCoreApplication::exec();
}

// A long list handed to the writer, one more change, and the program quits at once.
int runQuitter(const QString& path) {
    AccountsRepository repo(path);
    repo.open();
    repo.setLoaded(listOf(20000));
    repo.save();
    repo.append(makeAccount({{"name", "last"}, {"secret", "JBSWY3DPEHPK3PXP"}}));
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    return QCoreApplication::exec();
}
#endif
} // namespace

class TestCrashSafeSave : public QObject {
    Q_OBJECT
private slots:
    void killedWriterNeverLeavesADamagedFile_data() {
        QTest::addColumn<bool>("protectedFile");
        QTest::newRow("plain") << false;
        QTest::newRow("protected") << true;
#ifdef WITH_APP_SAVES
        QTest::newRow("app") << false;
#endif
    }
    void killedWriterNeverLeavesADamagedFile() {
        QFETCH(bool, protectedFile);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("accounts.json"));
        int kills = 0;
        for (int round = 0; round < 200; ++round) {
            QProcess writer;
            const QString mode = QString::fromLatin1(QTest::currentDataTag()) == "app"
                                     ? QStringLiteral("--app-writer")
                                 : protectedFile ? QStringLiteral("--protected-writer")
                                                 : QStringLiteral("--writer");
            writer.start(QCoreApplication::applicationFilePath(), {mode, path});
            QVERIFY(writer.waitForStarted());
            QVERIFY(writer.waitForReadyRead(30000));
            QTest::qWait(5 + int(QRandomGenerator::global()->bounded(40)));
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(5000));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            ++kills;

            if (!QFile::exists(path))
                continue; // killed before its first save finished
            QCOMPARE(fileMode(path), 0600);
            // No other name of the file: the last good copy, and a copy the kill left pending,
            // are files of their own.
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            QCOMPARE(st.st_nlink, nlink_t(1));
            // Throws on a damaged file, and a protected one must open with its password.
            const QByteArray bytes = bytesOf(path);
            QCOMPARE(accounts_file::isProtected(bytes), protectedFile);
            AccountsStore store(path, protectedFile ? protectionOf(path) : nullptr);
            const auto list = store.get("accounts")["list"];
            QVERIFY(list.is_array());
            const AccountList expected = listOf(int(list.size()));
            for (size_t i = 0; i < list.size(); ++i)
                QVERIFY2(Account::fromJson(list[i]) == expected[qsizetype(i)],
                         "a list that was never written");
        }
        QCOMPARE(kills, 200);
        QVERIFY(QFile::exists(path));
    }

    void quittingWaitsForTheLastSave() {
#ifndef WITH_APP_SAVES
        QSKIP("the app is not built");
#else
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("accounts.json"));
        QProcess quitter;
        quitter.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--quitter"), path});
        QVERIFY(quitter.waitForFinished(60000));
        QCOMPARE(quitter.exitStatus(), QProcess::NormalExit);
        QCOMPARE(quitter.exitCode(), 0);
        const auto list = AccountsStore(path).get("accounts")["list"];
        QCOMPARE(list.size(), size_t(20001));
        QCOMPARE(list.back()["name"], "last");
#endif
    }
};

int main(int argc, char** argv) {
#ifdef WITH_APP_SAVES
    if (argc == 3 && QByteArray(argv[1]) == "--app-writer") {
        QCoreApplication app(argc, argv);
        return runAppWriter(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && QByteArray(argv[1]) == "--quitter") {
        QCoreApplication app(argc, argv);
        return runQuitter(QString::fromLocal8Bit(argv[2]));
    }
#endif
    if (argc == 3 &&
        (QByteArray(argv[1]) == "--writer" || QByteArray(argv[1]) == "--protected-writer")) {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]),
                         QByteArray(argv[1]) == "--protected-writer");
    }
    QCoreApplication app(argc, argv);
    TestCrashSafeSave test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_crash_safe_save.moc"
