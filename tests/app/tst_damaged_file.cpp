// A damaged accounts file at start, as the user meets it on the real layout: the banner in place
// of the empty-list invitation, the file never overwritten, and the ways out (the last good copy,
// a new list, the file's folder).
#include "main_screen_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSignalSpy>

using fixture::accountsFile;
using fixture::Main;
using fixture::names;
using fixture::record;
using fixture::rowNames;
using fixture::storedList;

namespace {
const qint64 kNow = 1700000000;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The name a damaged file is kept under when set aside at kNow.
QString damagedName(const Main& m) {
    return m.h.accountsFile() + QStringLiteral(".damaged-") +
           QDateTime::fromSecsSinceEpoch(kNow).toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// The files of the data directory, by name.
QStringList filesIn(const Main& m) {
    return QDir(m.h.dataDir()).entryList(QDir::Files, QDir::Name);
}

// A file cut off in the middle of a secret, as a crash of another program leaves it.
const QByteArray kCutOff = accountsFile(nlohmann::ordered_json::array({record("Cut")})).left(118);
const QByteArray kGood =
    accountsFile(nlohmann::ordered_json::array({record("One"), record("Two")}));
} // namespace

class TestDamagedFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { logging::install(); }
    void init() { logging::clearHistory(); }
    void cleanup() { QCOMPARE(fixture::qmlWarnings(), QStringList()); }

    void bannerInsteadOfTheEmptyList_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("cut off") << kCutOff << QString()
                                 << QStringLiteral("ERROR: OTPApp: Error al cargar cuentas: ");
        QTest::newRow("valid JSON, wrong shape")
            << QByteArray("{\n  \"accounts\": [\"JBSWY3DPEHPK3PXP\"]\n}")
            << QStringLiteral("line 2, column 15: \"accounts\" is not an object")
            << QStringLiteral("WARNING: OTPApp: El archivo accounts.json existe pero tiene un "
                              "formato inesperado.");
        QTest::newRow("valid JSON, no accounts")
            << QByteArray("{\"list\": []}")
            << QStringLiteral("line 1, column 1: there is no \"accounts\" member")
            << QStringLiteral("WARNING: OTPApp: El archivo existe pero store.exists('accounts') es "
                              "False. No se creará cuenta por defecto.");
    }
    void bannerInsteadOfTheEmptyList() {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        QFETCH(QString, logLine);
        FixedClock clock(kNow);
        Main m;
        m.h.writeAccountsFile(file);
        m.start();

        QVERIFY(m.item("load_error_banner")->isVisible());
        QVERIFY(!m.item("empty_state")->isVisible());
        const QString shown = m.text("load_error_message");
        const QString prefix = QStringLiteral("The accounts file could not be read: ");
        const QString suffix = QStringLiteral(". It has not been changed.");
        QVERIFY2(shown.startsWith(prefix) && shown.endsWith(suffix), qPrintable(shown));
        if (!reason.isEmpty())
            QCOMPARE(shown, prefix + reason + suffix);
        QVERIFY(
            QRegularExpression(QStringLiteral("line \\d+, column \\d+: ")).match(shown).hasMatch());
        // Neither the text nor the log shows what the file holds, nor where it lies.
        QVERIFY(!shown.contains(QStringLiteral("JBSW")));
        QVERIFY(!shown.contains(m.h.dataDir()));
        bool logged = false;
        for (const QString& line : logging::history()) {
            QVERIFY(!line.contains(QStringLiteral("JBSW")));
            logged = logged || line.startsWith(logLine);
        }
        QVERIFY(logged);
        // No copy to go back to: only a new list and the folder.
        QVERIFY(!m.item("restore_backup_button")->isVisible());
        QVERIFY(m.item("new_list_button")->isVisible());
        m.click(m.item("show_file_button"));
        QCOMPARE(m.h.openedUrls, QList<QUrl>({QUrl::fromLocalFile(m.h.dataDir())}));

        // A change made now lives in memory only: the file is not overwritten, nothing is added.
        m.screen()->add_account_callback(Account::fromJson(record("New")));
        QCOMPARE(readAll(m.h.accountsFile()), file);
        QCOMPARE(filesIn(m), QStringList({"accounts.json"}));
        QCOMPARE(m.popups("save_error_popup").size(), 1);
    }

    void restoringTheLastGoodCopy() {
        FixedClock clock(kNow);
        Main m;
        m.h.writeAccountsFile(kGood);
        writeAll(m.h.accountsFile() + ".bak", kGood);
        writeAll(m.h.accountsFile(), kCutOff);
        m.start();
        QVERIFY(m.item("restore_backup_button")->isVisible());

        m.click(m.item("restore_backup_button"));
        QVERIFY(!m.item("load_error_banner")->isVisible());
        QCOMPARE(m.screen()->loadError(), QString());
        QCOMPARE(rowNames(m), QStringList({"One", "Two"}));
        QCOMPARE(m.text("account_name"), QStringLiteral("One"));
        // Nothing is deleted: the damaged file under its damaged- name, the copy still there.
        QCOMPARE(readAll(damagedName(m)), kCutOff);
        QCOMPARE(readAll(m.h.accountsFile() + ".bak"), kGood);
        QCOMPARE(fileMode(m.h.accountsFile()), 0600);

        // Saving works again, and the restored file becomes the copy to go back to.
        m.screen()->add_account_callback(Account::fromJson(record("Three")));
        QCOMPARE(names(storedList(m.h.accountsFile())), QStringList({"One", "Two", "Three"}));
        QCOMPARE(readAll(m.h.accountsFile() + ".bak"), kGood);
        QCOMPARE(m.popups("save_error_popup").size(), 0);
    }

    // Accounts added while the file could not be read are not lost when the copy is put back:
    // they follow its accounts in the order they were added (one the copy holds is not doubled),
    // the list is saved, and the restore says what it brought back.
    void restoringKeepsWhatWasAddedMeanwhile() {
        FixedClock clock(kNow);
        Main m;
        m.h.writeAccountsFile(kGood);
        writeAll(m.h.accountsFile() + ".bak", kGood);
        const QDateTime copyTime = QDateTime::fromSecsSinceEpoch(kNow - 86400);
        {
            QFile bak(m.h.accountsFile() + ".bak");
            QVERIFY(bak.open(QIODevice::ReadWrite));
            QVERIFY(bak.setFileTime(copyTime, QFileDevice::FileModificationTime));
        }
        writeAll(m.h.accountsFile(), kCutOff);
        m.start();
        for (const char* name : {"Added 1", "Two", "Added 2"})
            m.screen()->add_account_callback(Account::fromJson(record(name)));
        QCOMPARE(rowNames(m), QStringList({"Added 1", "Two", "Added 2"}));

        m.screen()->restore_last_good_copy(); // the button, under the save errors' popups
        const QStringList expected{"One", "Two", "Added 1", "Added 2"};
        QCOMPARE(rowNames(m), expected);
        QTRY_COMPARE(names(storedList(m.h.accountsFile())), expected);
        QCOMPARE(readAll(damagedName(m)), kCutOff);
        const QList<QObject*> notices = m.popups("restore_popup");
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first()->property("message").toString(),
                 QStringLiteral("Restored 2 accounts from the copy of %1; kept 2 added since")
                     .arg(QLocale().toString(copyTime, QLocale::ShortFormat)));
        QCOMPARE(notices.first()->property("title").toString(),
                 QStringLiteral("Last good copy restored"));

        // Nothing added meanwhile: the count alone.
        Main again;
        again.h.writeAccountsFile(kGood);
        writeAll(again.h.accountsFile() + ".bak", kGood);
        writeAll(again.h.accountsFile(), kCutOff);
        again.start();
        again.click(again.item("restore_backup_button"));
        QCOMPARE(
            again.popups("restore_popup").first()->property("message").toString(),
            QStringLiteral("Restored 2 accounts from the copy of %1")
                .arg(QLocale().toString(QFileInfo(again.h.accountsFile() + ".bak").lastModified(),
                                        QLocale::ShortFormat)));
    }

    void startingANewList() {
        FixedClock clock(kNow);
        Main m;
        m.h.writeAccountsFile(kCutOff);
        m.start();
        m.click(m.item("new_list_button"));

        QVERIFY(!m.item("load_error_banner")->isVisible());
        QVERIFY(m.item("empty_state")->isVisible());
        QCOMPARE(readAll(damagedName(m)), kCutOff);
        // An empty list, not the sample account of a first start.
        QCOMPARE(storedList(m.h.accountsFile()), nlohmann::ordered_json::array());
        QCOMPARE(m.screen()->accounts().size(), 0);
        m.screen()->add_account_callback(Account::fromJson(record("Fresh")));
        QCOMPARE(names(storedList(m.h.accountsFile())), QStringList({"Fresh"}));

        // A second damaged file in the same second is kept beside the first, not over it.
        m.h.engine.reset();
        m.h.app.reset();
        writeAll(m.h.accountsFile(), "{");
        m.start();
        m.screen()->start_new_list();
        QCOMPARE(readAll(damagedName(m)), kCutOff);
        QCOMPARE(readAll(damagedName(m) + "-2"), QByteArray("{"));
    }

    // The file mended outside (by hand, by the command line) while the banner shows: the next
    // save reads it and adds on top; the banner goes.
    void mendedMeanwhile() {
        FixedClock clock(kNow);
        Main m;
        m.h.writeAccountsFile(kCutOff);
        m.start();
        writeAll(m.h.accountsFile(), kGood);
        m.screen()->add_account_callback(Account::fromJson(record("New")));
        QCOMPARE(names(storedList(m.h.accountsFile())), QStringList({"One", "Two", "New"}));
        QVERIFY(!m.item("load_error_banner")->isVisible());
        QCOMPARE(m.popups("save_error_popup").size(), 0);
    }
};

QTEST_MAIN(TestDamagedFile)
#include "tst_damaged_file.moc"
