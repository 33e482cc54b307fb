// The shared folder's files: the header made once and checked at join, every entry sealed, each
// device reading the others' files (and the copies a sync tool leaves), never removing a file it
// cannot read, and a copied home folder found out.
#include "core/account.h"
#include "support/folder_files.h"
#include "support/temp_env.h"
#include "sync/folder.h"
#include "sync/state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace syncing;

namespace {
// The smallest limits the reader accepts: each derivation well under a millisecond.
constexpr quint64 kOps = 1;
constexpr size_t kMem = 8192;
const QByteArray kPassword("sync words");
constexpr qint64 kNow = 1798970000000; // 2027-01-03

Account record(const std::string& name, const std::string& secret, const std::string& issuer) {
    return makeAccount({{"name", name}, {"secret", secret}, {"issuer", issuer}});
}

// One device: its own files' state and clock, and the list it holds.
struct Device {
    OwnFiles own;
    Clock clock;
    State merged;
    QString lock;

    Device(const QString& name, const QString& lockPath)
        : own{newId(), name, {}}, clock(own.device), lock(lockPath) {}

    // Logs the changes that bring the merged state to `list`.
    void save(const QString& folder, const vault::Key& key, AccountList list) {
        giveIds(list);
        const State changes = merged.changesFrom(list, clock, kNow);
        merged.join(changes);
        append(folder, key, own, changes, merged, lock);
    }
};
} // namespace

class TestFolder : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString shared() const { return m_dir->filePath("shared"); }
    QString path(const QString& name) const { return m_dir->filePath(name); }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(shared()));
    }

    // The first join makes the plain header; the next ones derive the same key from it, and a
    // wrong password is told at once and changes nothing.
    void joinMakesTheHeaderOnce() {
        const vault::Key first = join(shared(), kPassword, kOps, kMem);
        const QString header = QDir(syncFolder(shared())).filePath("header.json");
        const QByteArray headerBytes = bytesOf(header);
        const auto json = nlohmann::json::parse(headerBytes.toStdString());
        QCOMPARE(json["format"], "vorlix-sync");
        QCOMPARE(json["kdf"], "argon2id13");
        QCOMPARE(json["opslimit"], kOps);
        QCOMPARE(json["salt"], first.params().salt.toBase64().toStdString());
        QVERIFY(!headerBytes.contains(kPassword));

        const vault::Key second = join(shared(), kPassword, 3, 1 << 20);
        QCOMPARE(second.params(), first.params()); // the header's limits, not the asked ones
        const auto before = filesOf(shared());
        QVERIFY_THROWS_EXCEPTION(vault::WrongPassword, join(shared(), "other words", kOps, kMem));
        QCOMPARE(filesOf(shared()), before);
    }

    void joinRefusesAFolderItCannotUse() {
        const QString missing = path("missing");
        try {
            join(missing, kPassword, kOps, kMem);
            QFAIL("joined a missing folder");
        } catch (const VorlixError& e) {
            QCOMPARE(e.message(), QStringLiteral("The folder %1 does not exist").arg(missing));
        }
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY(writeBytes(syncFolder(shared()), "a file where the folder goes"));
        QVERIFY_THROWS_EXCEPTION(VorlixError, join(shared(), kPassword, kOps, kMem));
        const vault::Key key = vault::deriveKey(kPassword, vault::newKdfParams(kOps, kMem));
        OwnFiles own{newId(), "host", {}};
        QVERIFY_THROWS_EXCEPTION(VorlixError, read(path("gone"), key, own, {}));
    }

    // Devices that turned sync on at once each made a header; the sync tool kept one as a
    // conflict copy. The smaller salt wins on every device: joining again takes it, and a key
    // of the other one is told to join again.
    void smallerSaltWins() {
        const QString other = path("other");
        QVERIFY(QDir().mkpath(other));
        const vault::Key a = join(shared(), kPassword, kOps, kMem);
        const vault::Key b = join(other, kPassword, kOps, kMem);
        const bool aWins = a.params().salt < b.params().salt;
        const vault::Key& winner = aWins ? a : b;
        const vault::Key& loser = aWins ? b : a;
        const QString dir = syncFolder(shared());
        QVERIFY(
            QFile::copy(QDir(syncFolder(other)).filePath("header.json"),
                        QDir(dir).filePath("header.sync-conflict-20270103-101010-ABCDEFG.json")));

        const OwnFiles own{newId(), "host", {}};
        QVERIFY(read(shared(), loser, own, {}).needsPasswordAgain);
        const vault::Key again = join(shared(), kPassword, kOps, kMem);
        QCOMPARE(again.params(), winner.params());
        const auto header =
            nlohmann::json::parse(bytesOf(QDir(dir).filePath("header.json")).toStdString());
        QCOMPARE(header["salt"], winner.params().salt.toBase64().toStdString());
        const Reading reading = read(shared(), again, own, {});
        QVERIFY(!reading.needsPasswordAgain);
        QCOMPARE(reading.conflictCopies,
                 QStringList{"header.sync-conflict-20270103-101010-ABCDEFG.json"});
    }

    // What one device logs, another reads, with its name; a file read before and unchanged is
    // skipped; nothing in the folder is readable without the password.
    void logsCarryTheChanges() {
        const vault::Key key = join(shared(), kPassword, kOps, kMem);
        Device a(QStringLiteral("laptop-of-someone"), path("a.lock"));
        Device b(QStringLiteral("desk-at-home"), path("b.lock"));
        const AccountList list{record("alice@example.com", "JBSWY3DPEHPK3PXP", "Example Mail"),
                               record("bob.smith", "KRSXG5CTMVRXEZLU", "Bank of Nowhere")};
        a.save(shared(), key, list);
        QCOMPARE(fileMode(QDir(syncFolder(shared())).filePath(a.own.device + ".log")), 0600);

        const Reading first = read(shared(), key, b.own, {});
        QVERIFY(first.unreadable.isEmpty());
        QCOMPARE(first.state.view(), a.merged.view());
        QCOMPARE(first.peers.size(), 1);
        QCOMPARE(first.peers.first().device, a.own.device);
        QCOMPARE(first.peers.first().name, a.own.name);
        QCOMPARE(first.peers.first().latest, a.merged.latestByDevice().at(a.own.device));
        // Unchanged: skipped; changed: read again.
        const Reading second = read(shared(), key, b.own, first.signatures);
        QVERIFY(second.state.isEmpty());
        QCOMPARE(second.signatures, first.signatures);
        AccountList edited = a.merged.view();
        edited[0].json()["issuer"] = "Renamed Issuer";
        a.save(shared(), key, edited);
        // What is read is what changed; joined to what was read before, the whole list.
        State merged = first.state;
        merged.join(read(shared(), key, b.own, first.signatures).state);
        QCOMPARE(merged.view(), edited);

        b.save(shared(), key, first.state.view());
        for (const auto& [name, bytes] : filesOf(shared()))
            for (const QByteArray& clear :
                 {QByteArray("JBSWY3DPEHPK3PXP"), QByteArray("KRSXG5CTMVRXEZLU"),
                  QByteArray("alice@example.com"), QByteArray("bob.smith"),
                  QByteArray("Example Mail"), QByteArray("Bank of Nowhere"),
                  QByteArray("Renamed Issuer"), a.own.name.toUtf8(), b.own.name.toUtf8(),
                  kPassword})
                QVERIFY2(!bytes.contains(clear), qPrintable(name + " holds " + clear));
    }

    // Files that cannot be read are named with the reason, skipped, tried again next time, and
    // never removed; conflict copies of logs are merged and listed for removal.
    void unreadableFilesAreToldAndKept() {
        const vault::Key key = join(shared(), kPassword, kOps, kMem);
        const QString dir = syncFolder(shared());
        Device a(QStringLiteral("a"), path("a.lock"));
        a.save(shared(), key, {record("kept", "JBSWY3DPEHPK3PXP", "I")});
        const QString snapshot = QDir(dir).filePath(a.own.device + ".snapshot");

        // Another folder's log, under another password, delivered here.
        const QString other = path("other");
        QVERIFY(QDir().mkpath(other));
        const vault::Key otherKey = join(other, "other words", kOps, kMem);
        Device stranger(QStringLiteral("s"), path("s.lock"));
        stranger.save(other, otherKey, {record("foreign", "GEZDGNBVGY3TQOJQ", "F")});
        const QString strangerLog = stranger.own.device + ".log";
        QVERIFY(QFile::copy(QDir(syncFolder(other)).filePath(strangerLog),
                            QDir(dir).filePath(strangerLog)));

        // A damaged copy of a's log, a newer version's, and a sync tool's conflict copy.
        QByteArray damaged = bytesOf(snapshot);
        const qsizetype at = damaged.indexOf('\n') + 20;
        damaged[at] = damaged[at] == 'A' ? 'B' : 'A';
        const QString damagedName =
            a.own.device + ".sync-conflict-20270103-101010-ABCDEFG.snapshot";
        QVERIFY(writeBytes(QDir(dir).filePath(damagedName), damaged));
        const QString newerName = newId() + ".snapshot";
        QVERIFY(writeBytes(QDir(dir).filePath(newerName),
                           "{\"format\":\"vorlix-sync-log\",\"version\":2}\nAAAA\n"));
        const QString conflictName = a.own.device + " (conflicted copy 2027-01-03 101010).snapshot";
        QVERIFY(QFile::copy(snapshot, QDir(dir).filePath(conflictName)));
        a.save(shared(), key,
               {record("kept", "JBSWY3DPEHPK3PXP", "I"), record("later", "MFRGGZDF", "L")});

        Device b(QStringLiteral("b"), path("b.lock"));
        const auto before = filesOf(shared());
        Reading reading = read(shared(), key, b.own, {});
        std::map<QString, QString> reasons;
        for (const Unreadable& u : reading.unreadable)
            reasons[u.file] = u.reason;
        const std::map<QString, QString> expected{{strangerLog, "another sync password"},
                                                  {damagedName, "damaged"},
                                                  {newerName, "written by a newer version"}};
        QCOMPARE(reasons, expected);
        QCOMPARE(reading.conflictCopies, QStringList{conflictName});
        QCOMPARE(reading.state.view().size(), 2);
        for (const auto& [name, reason] : expected)
            QVERIFY(reading.signatures.find(name) == reading.signatures.end());
        QCOMPARE(filesOf(shared()), before); // reading changes nothing

        removeConflictCopies(shared(), reading.conflictCopies);
        QVERIFY(!QFileInfo::exists(QDir(dir).filePath(conflictName)));
        for (const auto& [name, reason] : expected)
            QVERIFY(QFileInfo::exists(QDir(dir).filePath(name)));
        // Still unreadable, still told, with the signatures of the others known.
        reading = read(shared(), key, b.own, reading.signatures);
        QCOMPARE(reading.unreadable.size(), 3);
        QVERIFY(reading.state.isEmpty());
    }

    // A long log is replaced by a snapshot of everything, written first; readers get the same.
    void snapshotReplacesALongLog() {
        const vault::Key key = join(shared(), kPassword, kOps, kMem);
        const QString dir = syncFolder(shared());
        Device a(QStringLiteral("a"), path("a.lock"));
        a.save(shared(), key, {});   // a first, empty entry: the device is known
        constexpr int kRounds = 200; // a few values each: well over a log's worth
        for (int round = 0; round < kRounds; ++round)
            a.save(shared(), key,
                   a.merged.view() +
                       AccountList{record("n" + std::to_string(round), "JBSWY3DPEHPK3PXP", "I")});
        const QString log = QDir(dir).filePath(a.own.device + ".log");
        const QString snapshot = QDir(dir).filePath(a.own.device + ".snapshot");
        QVERIFY(QFileInfo::exists(snapshot));
        QVERIFY(bytesOf(log).count('\n') < kRounds);
        Device b(QStringLiteral("b"), path("b.lock"));
        QCOMPARE(read(shared(), key, b.own, {}).state.view(), a.merged.view());
        QCOMPARE(a.merged.view().size(), kRounds);
    }

    // A device that finds its log written by someone else (a copied home folder) is told, and
    // reads that log as the other device's; its own append refuses to overwrite it.
    void copiedHomeFolderIsFound() {
        const vault::Key key = join(shared(), kPassword, kOps, kMem);
        Device a(QStringLiteral("a"), path("a.lock"));
        a.save(shared(), key, {record("first", "JBSWY3DPEHPK3PXP", "I")});
        Device copy = a;
        copy.lock = path("copy.lock");
        a.save(shared(), key,
               {record("first", "JBSWY3DPEHPK3PXP", "I"), record("second", "MFRGGZDF", "I")});

        QVERIFY(!ownsLog(shared(), copy.own, copy.lock));
        QVERIFY(ownsLog(shared(), a.own, a.lock));
        const Reading reading = read(shared(), key, copy.own, {});
        QVERIFY(reading.ownIdTaken);
        QCOMPARE(reading.state.view().size(), 2);
        const QByteArray log = bytesOf(QDir(syncFolder(shared())).filePath(a.own.device + ".log"));
        QVERIFY_THROWS_EXCEPTION(VorlixError, copy.save(shared(), key, {}));
        QCOMPARE(bytesOf(QDir(syncFolder(shared())).filePath(a.own.device + ".log")), log);
        // Another process of the same device (same lock) that wrote meanwhile is no stranger.
        OwnFiles stale = a.own;
        stale.logDigest = "an older digest";
        QVERIFY(ownsLog(shared(), stale, a.lock));
        QCOMPARE(stale.logDigest, a.own.logDigest);
    }
};

QTEST_GUILESS_MAIN(TestFolder)
#include "tst_folder.moc"
