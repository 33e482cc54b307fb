// Merging imports into a list: statuses, ticks, order, and the backup round trip byte for byte.
#include "core/account_form.h"
#include "core/accounts_store.h"
#include "core/backup_formats.h"
#include "import/account_merge.h"
#include "import_test_support.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

using namespace account_import;

namespace {
// Builds stored lists and import entries, lets planMerge give each entry a status and a tick, and
// checks what applyMerge makes of them. The plan carries the ticks between the two calls:
// setChecked changes them, and applyMerge then adds the ticked entries to the list it is given.
// The round trip runs the full chain from exported text through readData, planMerge and applyMerge
// to a saved file. Accounts made here go through the form's own builder, and std::get throws if
// the builder refuses the values.
Account saved(const QString& name, const QString& issuer, const QString& secret,
              const QString& digits = QString(), const QString& period = QString()) {
    return std::get<Account>(account_form::build_account(name, issuer, secret, digits, period));
}

// Copies the name and issuer beside the account, since an entry carries them separately: a refused
// one can have them without an account.
Entry entryOf(const Account& account) {
    Entry e;
    e.name = account.name();
    e.issuer = account.issuer();
    e.account = account;
    return e;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestMerge : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("vorlix.*=false")); }

    // One import against a stored list that was written by hand and by older versions.
    void statuses() {
        // Raw keys instead of saved(), so that a record can lack issuer, digits or period, or hold
        // a secret in spaced lower case or one that is not base32. Two records share bob's secret,
        // to show which of them gets named.
        const AccountList existing{
            // Stored without the keys that have defaults, and in another key order.
            makeAccount({{"secret", "jbsw y3dp ehpk 3pxp"}, {"name", "alice"}}),
            makeAccount({{"name", "bob"},
                         {"secret", "GEZDGNBVGY3TQOJQ"},
                         {"issuer", "B"},
                         {"digits", 8},
                         {"period", 60}}),
            makeAccount({{"name", "bob again"}, {"secret", "GEZDGNBVGY3TQOJQ"}}),
            makeAccount({{"name", "broken"}, {"secret", "not base32!"}}),
            Account::fromJson(nlohmann::ordered_json(42)), // not a record: ignored
        };
        // Carries a reason and no account, so planning has to cope with an entry that has nothing
        // to compare.
        Entry refused;
        refused.reason = QStringLiteral("Unsupported type: hotp");
        // Secrets are compared in normalised form: "gezd gnbv gy3t qojq" matches bob's. A match in
        // all details is present, while a match in the secret alone is same-secret. Entries are
        // also held against earlier ones of the same import: the second carol repeats the first
        // and is present, and carol 2 shares only the secret and points to carol.
        const Entries entries{
            entryOf(saved("alice", "", "JBSWY3DPEHPK3PXP")),           // defaults count
            entryOf(saved("alice", "", "JBSWY3DPEHPK3PXP", "8")),      // other digits
            entryOf(saved("bob", "B", "GEZDGNBVGY3TQOJQ", "8", "60")), // present
            entryOf(saved("robert", "B", "gezd gnbv gy3t qojq")),      // first holder named
            entryOf(saved("carol", "C", "MFRGGZDFMZTWQ===")),          // new
            entryOf(saved("carol", "C", "MFRGGZDFMZTWQ===")),          // repeated in the import
            entryOf(saved("carol 2", "C", "MFRGGZDFMZTWQ===")),        // an earlier entry's secret
            refused,
            entryOf(saved("dave", "", "KRSXG5CTMVRXEZLU")),
        };
        const MergePlan plan = planMerge(existing, entries);
        // In the first row the stored alice has no digits or period, yet equals an entry with 6
        // and 30. The second row differs only in its 8 digits, which is enough to make it
        // same-secret.
        QCOMPARE(describeAll(plan), (QStringList{
                                        "present|alice||6|30",
                                        "same-secret as alice|alice||8|30",
                                        "present|bob|B|8|60",
                                        "same-secret as bob|robert|B|6|30",
                                        "new|carol|C|6|30",
                                        "present|carol|C|6|30",
                                        "same-secret as carol|carol 2|C|6|30",
                                        "refused: Unsupported type: hotp||",
                                        "new|dave||6|30",
                                    }));
        // statusText() gives the words for display; for a refused entry it is the reason itself,
        // with no prefix.
        QCOMPARE(plan.at(3).statusText(), QStringLiteral("same secret as bob"));
        QCOMPARE(plan.at(5).statusText(), QStringLiteral("already present"));
        QCOMPARE(plan.at(4).statusText(), QStringLiteral("new"));
        QCOMPARE(plan.at(7).statusText(), QStringLiteral("Unsupported type: hotp"));

        // The nine entries split as 4 and 8 added, 0, 2 and 5 present, 1, 3 and 6 same-secret, and
        // 7 refused.
        const MergeCounts counts = plan.counts();
        QCOMPARE(counts.added, 2);
        QCOMPARE(counts.present, 3);
        QCOMPARE(counts.sameSecret, 3);
        QCOMPARE(counts.refused, 1);
    }

    // Only new and same-secret entries take a tick; accepted records follow the input order.
    void ticksAndOrder() {
        // By index: zed is new, alice is present, al has alice's secret, and amy is new.
        const AccountList existing{saved("alice", "", "JBSWY3DPEHPK3PXP")};
        MergePlan plan = planMerge(existing, {entryOf(saved("zed", "", "KRSXG5CTMVRXEZLU")),
                                              entryOf(saved("alice", "", "JBSWY3DPEHPK3PXP")),
                                              entryOf(saved("al", "", "JBSWY3DPEHPK3PXP")),
                                              entryOf(saved("amy", "", "GEZDGNBVGY3TQOJQ"))});
        QVERIFY(plan.at(0).checked);
        QVERIFY(!plan.at(2).checked);       // same secret starts unticked
        QVERIFY(!plan.setChecked(1, true)); // present: cannot be ticked
        QVERIFY(!plan.at(1).checked);
        // The plan has indexes 0 to 3; one beyond them is turned down with false.
        QVERIFY(!plan.setChecked(9, true));

        QVERIFY(plan.setChecked(2, true));
        QVERIFY(plan.setChecked(3, false));
        // The count follows the ticks, not the statuses: al is now in and amy out, which leaves
        // zed and al.
        QCOMPARE(plan.counts().added, 2);
        const MergeResult result = applyMerge(existing, plan);
        QCOMPARE(result.accounts.size(), 3);
        // Existing records stay in front and the added ones keep the import's order: zed comes
        // before al, so nothing is sorted by name.
        QCOMPARE(result.accounts[1].name(), QStringLiteral("zed"));
        QCOMPARE(result.accounts[2].name(), QStringLiteral("al"));
        // An index into the merged list: one record was there before, so the first added one sits
        // at 1.
        QCOMPARE(result.firstAdded, 1);
        QCOMPARE(result.added, 2);

        // With amy already unticked, this leaves no tick at all. The list must then come back
        // unchanged, with -1 because there is no first added record.
        plan.setChecked(0, false);
        plan.setChecked(2, false);
        const MergeResult none = applyMerge(existing, plan);
        QCOMPARE(none.firstAdded, -1);
        QCOMPARE(none.accounts, existing);
    }

    // Export (either backup) then import into an empty store gives the same accounts file.
    void backupRoundTrip_data() {
        QTest::addColumn<bool>("html");
        QTest::newRow("txt backup") << false;
        QTest::newRow("html backup") << true;
    }
    void backupRoundTrip() {
        QFETCH(bool, html);
        // Names and issuers hold characters that mean something in a link or in HTML, such as : &
        // # % + and quotes, besides outer spaces, an emoji outside the 16-bit range and empty
        // strings. "%41" would turn into "A" if decoded once too often. The digits and periods set
        // here differ from 6 and 30, so losing one would show. All six secrets differ, if only in
        // the last letter, because a repeated one would not count as new.
        const AccountList list{
            saved(QStringLiteral("Café & Co: #1 100%"), QStringLiteral("Ünïcödé: ß & ü"),
                  QStringLiteral("JBSWY3DPEHPK3PXP")),
            saved(QStringLiteral("a+b %41 #x"), QStringLiteral("x+y=z&w"),
                  QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"), "8", "60"),
            saved(QStringLiteral("\U0001F600 日本:語"), QString(),
                  QStringLiteral("MFRGGZDFMZTWQ==="), "16", "5"),
            saved(QStringLiteral("Vorlix:named like the prefix"), QStringLiteral("#"),
                  QStringLiteral("KRSXG5CTMVRXEZLU"), "2", "120"),
            saved(QStringLiteral(" spaced  "), QStringLiteral(" ' \" < > "),
                  QStringLiteral("JBSWY3DPEHPK3PXQ")),
            saved(QString(), QStringLiteral("untitled"), QStringLiteral("ONSWG4TFOQ======")),
        };
        QTemporaryDir dir;
        const QString original = dir.filePath("original.json");
        const QString imported = dir.filePath("imported.json");
        // Both files are written by AccountsStore under the same key, so a difference between them
        // can only come from the records.
        AccountsStore(original).put("accounts", AccountsStore::toJsonArray(list));

        const QString backup =
            html ? export_utils::generate_html_content(list, QStringLiteral("Vorlix-BAK-x"))
                 : export_utils::generate_txt_content(list);
        // readData gets bytes and no file name, so the format has to be recognised from the
        // content.
        const Input input = readData(backup.toUtf8());
        QCOMPARE(input.format, html ? Format::VorlixHtml : Format::VorlixTxt);
        const MergePlan plan = planMerge({}, input.entries);
        // Every record must arrive as new and ticked, since applyMerge would silently leave out
        // the others.
        QCOMPARE(plan.counts().added, list.size());
        AccountsStore(imported).put("accounts",
                                    AccountsStore::toJsonArray(applyMerge({}, plan).accounts));
        // Comparing bytes also catches changes in key order or number type that a comparison of
        // values could let pass.
        QCOMPARE(fileBytes(imported), fileBytes(original));
    }
};

QTEST_GUILESS_MAIN(TestMerge)
#include "tst_merge.moc"
