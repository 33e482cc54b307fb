// The accounts file written beside the UI thread: changes reach the disk in the order they were
// made, a failed write is reported and does not stop the next, our own writes are never taken for
// another program's, and another program's change is taken in before our next write.
#include "accounts_repository.h"
#include "core/accounts_store.h"
#include "vault/file_protection.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
Account account(const QString& name) {
    return makeAccount({{"name", name.toStdString()},
                        {"issuer", "Issuer"},
                        {"secret", "JBSWY3DPEHPK3PXP"},
                        {"digits", 6},
                        {"period", 30}});
}

AccountList numbered(int n) {
    AccountList list;
    for (int i = 0; i < n; ++i)
        list.append(account(QStringLiteral("Account %1").arg(i)));
    return list;
}

QStringList namesOf(const AccountList& list) {
    QStringList names;
    for (const Account& a : list)
        names << QString::fromStdString(a.json().value("name", std::string()));
    return names;
}

QStringList namesOnDisk(const QString& path, AccountsStore::Protection protection = nullptr) {
    AccountList list;
    const nlohmann::ordered_json member =
        AccountsStore(path, std::move(protection)).get("accounts");
    for (const auto& record : member["list"])
        list.append(Account::fromJson(record));
    return namesOf(list);
}

// Writes `list` as another program would.
void writeAsOtherProgram(const QString& path, const AccountList& list,
                         AccountsStore::Protection protection = nullptr) {
    AccountsStore(path, std::move(protection)).put("accounts", AccountsStore::toJsonArray(list));
}
} // namespace

class TestOrderedSaves : public QObject {
    Q_OBJECT
private slots:
    void changesReachTheDiskInOrder_data() {
        QTest::addColumn<bool>("protectedFile");
        QTest::newRow("plain") << false;
        QTest::newRow("protected") << true;
    }
    void changesReachTheDiskInOrder() {
        QFETCH(bool, protectedFile);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("accounts.json"));
        const AccountsStore::Protection protection =
            protectedFile ? std::make_shared<vault::CipherProtection>(
                                vault::deriveKey("pw", vault::newKdfParams(1, 8192)))
                          : nullptr;
        writeAsOtherProgram(path, numbered(2000), protection);
        AccountsRepository repo(path);
        if (protection) {
            repo.unlock(protection);
        } else {
            repo.open();
            repo.setLoaded(numbered(2000));
        }
        QSignalSpy saved(&repo, &AccountsRepository::saved);
        QSignalSpy failed(&repo, &AccountsRepository::saveFailed);

        // The first change is being written while the others come: they wait for it, and are
        // written together once it is on disk.
        QVERIFY(repo.append(account(QStringLiteral("A"))));
        QVERIFY(repo.replace(account(QStringLiteral("A")), account(QStringLiteral("B"))) != 0);
        QVERIFY(repo.remove(account(QStringLiteral("Account 0"))) >= 0);
        QVERIFY(repo.insertAt(0, account(QStringLiteral("C"))));
        QVERIFY(repo.appendAll({account(QStringLiteral("D")), account(QStringLiteral("E"))}));
        const QStringList expected = namesOf(repo.accounts());
        QCOMPARE(expected.first(), QStringLiteral("C"));
        QCOMPARE(expected.mid(expected.size() - 3), (QStringList{"B", "D", "E"}));
        QVERIFY(repo.isSaving());

        QTRY_VERIFY(!repo.isSaving());
        QCOMPARE(failed.count(), 0);
        QCOMPARE(saved.count(), 2);
        QCOMPARE(saved.at(0).at(0).value<qsizetype>(), 2001);
        QCOMPARE(saved.at(1).at(0).value<qsizetype>(), qsizetype(expected.size()));
        QCOMPARE(namesOnDisk(path, protection), expected);
        QCOMPARE(namesOf(repo.accounts()), expected);
        QCOMPARE(accounts_file::fileIsProtected(path), protectedFile);
        // The file as we wrote it is the one the repository remembers.
        QVERIFY(!repo.takeInOutsideChange());
    }

    void aFailedWriteIsReportedAndTheNextOneStillMade() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data"));
        const QString path = folder + QStringLiteral("/accounts.json");
        AccountsRepository repo(path);
        repo.open(); // no file yet
        QSignalSpy saved(&repo, &AccountsRepository::saved);
        QSignalSpy failed(&repo, &AccountsRepository::saveFailed);

        // Its folder cannot be made (a file stands in its place; root too is stopped by that),
        // which only the writer finds out.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(repo.append(account(QStringLiteral("A"))));
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(),
                 QStringLiteral("Cannot create directory %1").arg(QFileInfo(path).absolutePath()));
        QCOMPARE(saved.count(), 0);
        QCOMPARE(namesOf(repo.accounts()), QStringList{"A"}); // kept in memory

        QVERIFY(QFile::remove(folder));
        QVERIFY(repo.append(account(QStringLiteral("B"))));
        QTRY_COMPARE(saved.count(), 1);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(namesOnDisk(path), (QStringList{"A", "B"}));
    }

    // A counter-based code is given only once its advanced counter is on disk; a failed save
    // gives none and leaves the counter where the file has it.
    void aCounterCodeIsGivenOnlyAfterItsSave() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data"));
        const QString path = folder + QStringLiteral("/accounts.json");
        AccountsRepository repo(path);
        repo.open(); // no file yet
        repo.setLoaded({makeAccount(
            {{"name", "h"}, {"secret", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"}, {"type", "hotp"}})});
        const quint64 id = repo.accounts().at(0).id();

        // A file stands where its folder should be: the save fails.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QSignalSpy changed(&repo, &AccountsRepository::rowChanged);
        QString error;
        QCOMPARE(repo.takeCounterCode(id, &error), std::nullopt);
        QCOMPARE(error,
                 QStringLiteral("Cannot create directory %1").arg(QFileInfo(path).absolutePath()));
        QCOMPARE(repo.accounts().at(0).counter(), 0);
        QCOMPARE(repo.accounts().at(0).id(), id);
        QCOMPARE(changed.count(), 2); // advanced, then put back

        // Once the file can be written the same code is given, and only once.
        QVERIFY(QFile::remove(folder));
        QCOMPARE(repo.takeCounterCode(id), QStringLiteral("755224")); // RFC 4226, counter 0
        QCOMPARE(AccountsStore(path).get("accounts")["list"][0].value("counter", 0), 1);
        QCOMPARE(repo.takeCounterCode(id), QStringLiteral("287082"));
        QCOMPARE(repo.accounts().at(0).counter(), 2);
        QCOMPARE(repo.takeCounterCode(0, &error), std::nullopt);
        QCOMPARE(error, QStringLiteral("The account is no longer in the list"));
    }

    void anotherProgramsChangeIsTakenInBeforeOurNextWrite() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("accounts.json"));
        writeAsOtherProgram(path, numbered(2));
        AccountsRepository repo(path);
        repo.setLoaded(numbered(2));
        repo.open();
        repo.watchFile(true);
        QSignalSpy reloaded(&repo, &AccountsRepository::reloadedFromDisk);

        // While ours is being written the watcher's news is put off: it would be our own write.
        QVERIFY(repo.append(account(QStringLiteral("A"))));
        QVERIFY(repo.append(account(QStringLiteral("B"))));
        QVERIFY(!repo.takeInOutsideChange());
        repo.waitUntilWritten();
        QCOMPARE(namesOnDisk(path), (QStringList{"Account 0", "Account 1", "A"}));

        // Another program adds C once ours is on disk: B is written on top of it.
        writeAsOtherProgram(path, numbered(2) << account(QStringLiteral("A"))
                                              << account(QStringLiteral("C")));
        QTRY_VERIFY(!repo.isSaving());
        const QStringList expected{"Account 0", "Account 1", "A", "C", "B"};
        QCOMPARE(namesOf(repo.accounts()), expected);
        QCOMPARE(namesOnDisk(path), expected);
        QCOMPARE(reloaded.count(), 1);

        // A change by another program after our last write is taken in as soon as it is seen,
        // and our own last write never is.
        writeAsOtherProgram(path, numbered(1));
        QTRY_COMPARE(reloaded.count(), 2);
        QCOMPARE(namesOf(repo.accounts()), QStringList{"Account 0"});
        QVERIFY(!repo.takeInOutsideChange());
    }

    // A move and a group's rename go on top of what another program wrote meanwhile: the move
    // by the records it names, the rename to every record in the group, the new one included.
    void movesAndRenamesGoOnTopOfAnotherProgramsChange() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("accounts.json"));
        const auto inGroup = [](const QString& name) {
            Account a = account(name);
            a.setOptionalKey("groups", nlohmann::ordered_json::array({"G"}));
            return a;
        };
        const AccountList start{account(QStringLiteral("A")), account(QStringLiteral("B")),
                                inGroup(QStringLiteral("C"))};
        writeAsOtherProgram(path, start);
        AccountsRepository repo(path);
        repo.setLoaded(start);
        repo.open();

        writeAsOtherProgram(path, AccountList(start) << inGroup(QStringLiteral("D")));
        QVERIFY(repo.moveNextTo(repo.accounts().at(2), repo.accounts().at(0), false));
        repo.flush();
        QCOMPARE(namesOnDisk(path), (QStringList{"C", "A", "B", "D"}));

        writeAsOtherProgram(path, AccountList{inGroup(QStringLiteral("E"))} << repo.accounts());
        QCOMPARE(repo.renameGroup(QStringLiteral("G"), QStringLiteral("H")), 2);
        repo.flush();
        QStringList renamed;
        for (const Account& a : repo.accounts())
            renamed << a.name() + QLatin1Char('=') + a.groups().join(u',');
        QCOMPARE(renamed, (QStringList{"E=H", "C=H", "A=", "B=", "D=H"}));
        QCOMPARE(namesOnDisk(path), (QStringList{"E", "C", "A", "B", "D"}));
    }
};

QTEST_GUILESS_MAIN(TestOrderedSaves)
#include "tst_ordered_saves.moc"
