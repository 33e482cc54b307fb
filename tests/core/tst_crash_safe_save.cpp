// Saves survive a crash: a writer process saving a growing list is killed with SIGKILL at random
// moments, and after every kill the accounts file is valid JSON holding a list written whole.
#include "core/accounts_store.h"
#include "core/errors.h"
#include "support/temp_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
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

int runWriter(const QString& path) {
    int n = 0;
    try {
        AccountsStore store(path);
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
        AccountsStore(path).put("accounts", AccountsStore::toJsonArray(listOf(n % 400)));
    }
}
} // namespace

class TestCrashSafeSave : public QObject {
    Q_OBJECT
private slots:
    void killedWriterNeverLeavesADamagedFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("accounts.json"));
        int kills = 0;
        for (int round = 0; round < 200; ++round) {
            QProcess writer;
            writer.start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--writer"), path});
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
            AccountsStore store(path); // throws on a damaged file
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
};

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--writer") {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestCrashSafeSave test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_crash_safe_save.moc"
