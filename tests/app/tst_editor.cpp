// The account editor's controller driven as the layout drives it: save in each mode, link data,
// cancel and escape, copy and paste per field.
#include "accounts_repository.h"
#include "add_account_screen.h"
#include "core/translations.h"
#include "main_screen.h"
#include "support/app_harness.h"

#include <QSignalSpy>

// Builds a fresh application harness for each test run, seeds an accounts file, then drives the
// editor through its slots and properties. Outcomes are read back from four places: the list in
// memory, the JSON on disk, the current screen and the captured log, so a save that reaches only
// one of them fails. Small helpers turn records into a file and the form into a list of strings,
// always in the order name, issuer, secret, digits, period. Tests call startWith before they touch
// a screen. The metatype declaration lets JSON values serve as a data column in
// populateFromIntent.
Q_DECLARE_METATYPE(nlohmann::ordered_json)

namespace {
using json = nlohmann::ordered_json;

// Sixteen Base32 characters, also the default secret of rec(). Two records made with the defaults
// therefore count as duplicates, and a save involving both raises the question.
const QString kSecret = QStringLiteral("JBFHX9CSUMMI2IFV");

// Fixes issuer, digits and period so that tests differ only in name and secret. Pass another
// secret wherever the duplicate question must not appear.
Account rec(const char* name, const char* secret = "JBFHX9CSUMMI2IFV") {
    return makeAccount(
        {{"name", name}, {"issuer", "Acme"}, {"secret", secret}, {"digits", 6}, {"period", 30}});
}

// Wraps the records in the nesting readList() takes apart again: an "accounts" object holding a
// "list" array.
QByteArray fileOf(const AccountList& list) {
    json doc = {{"accounts", {{"list", AccountsStore::toJsonArray(list)}}}};
    return QByteArray::fromStdString(doc.dump(2));
}

// Reads the file afresh on each call, so it shows what was really written and not what the
// application holds. A file that cannot be opened gives a null value, whose size is 0; text that
// is not JSON throws.
json readList(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return json();
    return json::parse(f.readAll().toStdString())["accounts"]["list"];
}

// ordered_json iterates in insertion order, so comparing this list checks the order of the keys in
// the file as well as which keys exist.
QStringList keysOf(const json& record) {
    QStringList keys;
    for (auto it = record.begin(); it != record.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// Reads the five basic fields in the order fill() writes them, so the same list can be typed in
// and compared later. Type, counter, groups, note and icon are not covered and need their own
// checks.
QStringList form(AddAccountScreen* e) {
    return {e->property("name_text").toString(), e->property("issuer_text").toString(),
            e->property("secret_text").toString(), e->property("digits_text").toString(),
            e->property("period_text").toString()};
}

// Goes through the properties, as the layout would. QStringList::value() gives an empty string
// past the end, so a short list blanks the remaining fields instead of failing.
void fill(AddAccountScreen* e, const QStringList& values) {
    const char* props[] = {"name_text", "issuer_text", "secret_text", "digits_text", "period_text"};
    for (int i = 0; i < 5; ++i)
        e->setProperty(props[i], values.value(i));
}

// Matches a whole line, level and prefix included; part of a message is not found. Lines with a
// variable ending need startsWith, as in populateFailureReportsInRed.
bool logged(const QString& line) {
    return logging::history().contains(line);
}
} // namespace

// Each private slot is a test, and a slot with a matching _data function runs once per row. No
// state passes from one run to the next, because init() replaces the harness every time.
class TestEditor : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> h;
    // This accessor and the two below ask the harness anew at each call. A pointer kept across
    // tests would dangle once cleanup() has destroyed the harness.
    MainScreen* main() { return h->app->mainScreen(); }
    AddAccountScreen* editor() { return h->app->addScreen(); }
    ScreenManager* sm() { return h->app->sm(); }

    // Starts on a list of accounts (no layout).
    void startWith(const AccountList& list) {
        // The file has to be in place before start(), because the application takes its first list
        // from it.
        h->writeAccountsFile(fileOf(list));
        h->start();
        // Done after start(), so the question compared word for word in the tests is the English
        // one whatever language was active before.
        translations::load_translations(QStringLiteral("en")); // the duplicate question's texts
    }

private slots:
    // Runs once for the whole class, before the first init(). The history that logged() searches
    // depends on it.
    void initTestCase() { logging::install(); }
    // Qt Test calls this before each test and before each data row. Emptying both histories lets
    // tests count lines exactly, such as the 0 or 1 stdout lines in copyField.
    void init() {
        h = std::make_unique<AppHarness>(false);
        logging::clearHistory();
        logging::clearStdoutHistory();
    }
    // Also runs after a failed check, since QCOMPARE and QVERIFY merely return from the test
    // function.
    void cleanup() { h.reset(); }

    // The plain path of a new record: the typed secret is normalised to upper case without spaces,
    // and the blank digits and period become 6 and 30.
    void saveNewAccount() {
        // The existing record has a different secret; with the default one the save would stop at
        // the duplicate question.
        startWith({rec("First", "GEZDGNBVGY3TQOJQ")});
        main()->open_add_account();
        QCOMPARE(sm()->current(), QStringLiteral("add_account"));
        fill(editor(), {"Work", "", "jbsw y3dp ehpk 3pxp", "", ""});
        editor()->on_save_account();

        const Account expected = makeAccount({{"name", "Work"},
                                              {"issuer", ""},
                                              {"secret", kSecret.toStdString()},
                                              {"digits", 6},
                                              {"period", 30}});
        QCOMPARE(main()->accounts().size(), 2);
        QVERIFY(main()->accounts().last() == expected);
        // The pointer is tested first because there may be no selected account; the new record
        // must have become the selected one.
        QVERIFY(main()->selected_account() && *main()->selected_account() == expected);
        QCOMPARE(sm()->current(), QStringLiteral("main"));
        QCOMPARE(sm()->transitionDirection(), QStringLiteral("right"));
        const json list = readList(h->accountsFile());
        QCOMPARE(list.size(), size_t(2));
        // Exactly these keys, in this order: a plain record gets no icon, type, groups or note
        // key.
        QCOMPARE(keysOf(list[1]), QStringList({"name", "issuer", "secret", "digits", "period"}));
        // The file holds the normalised secret, not the lower-case groups typed above.
        QCOMPARE(QString::fromStdString(list[1]["secret"].get<std::string>()), kSecret);
    }

    // A failed save leaves everything as it was, in every mode.
    void failedSaveKeepsEverything_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("message");
        const QString empty = "Error: The secret key cannot be empty.";
        const QString period = "Error: The period must be between 5 and 120 seconds.";
        QTest::newRow("new, empty secret") << "new" << QStringList{"A", "", "", "", ""} << empty;
        // Both the secret and the period are wrong here, 121 being one above the limit. The period
        // message wins, which fixes the order of the checks.
        QTest::newRow("new, period before secret")
            << "new" << QStringList{"A", "", "", "6", "121"} << period;
        // "8.0" is refused although its value is whole: the digits text must be written as an
        // integer.
        QTest::newRow("edit, invalid digits")
            << "edit" << QStringList{"A", "", kSecret, "8.0", ""} << "Error: Invalid digits.";
        // The last character is 1, which the Base32 alphabet (A to Z, 2 to 7) does not contain;
        // the length is unchanged, so the character alone causes the refusal.
        QTest::newRow("link, bad base32")
            << "link" << QStringList{"A", "", "JBSWY3DPEHPK3PX1", "", ""}
            << "Error: The key is not a valid Base32 key.";
    }
    // Puts the editor in the requested mode, types bad values, and compares everything around the
    // save before and after it.
    void failedSaveKeepsEverything() {
        QFETCH(QString, mode);
        QFETCH(QStringList, values);
        QFETCH(QString, message);
        startWith({rec("First")});
        if (mode == "edit")
            main()->edit_account(main()->accounts().first());
        else if (mode == "link")
            editor()->populate_from_intent(rec("Linked"));
        // Filling the form from a link does not change the screen, and "new" has opened nothing
        // yet, so the switch is made here for all modes. It comes after the mode is set, as
        // entering the editor must keep that mode.
        sm()->switchTo("add_account", "left");
        // Guards the setup: without it a row could pass while testing the wrong mode.
        QCOMPARE(editor()->mode(), mode);
        fill(editor(), values);
        // Takes the raw bytes, so even a rewrite with the same records in another format would be
        // noticed. An unreadable file gives an empty array here, and the QVERIFY on open() further
        // down then fails.
        const QByteArray fileBefore = [&] {
            QFile f(h->accountsFile());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Counted after the setup, whose own log lines must not matter. A refused save adds no
        // line at all.
        const qsizetype linesBefore = logging::history().size();

        editor()->on_save_account();

        QCOMPARE(editor()->statusText(), message);
        QCOMPARE(editor()->statusColor(), QColor::fromRgbF(1, 0, 0, 1));
        // The text stays exactly as typed, so the user can correct it; nothing is normalised or
        // filled in by a refused save.
        QCOMPARE(form(editor()), values);
        QCOMPARE(editor()->mode(), mode);
        QCOMPARE(sm()->current(), QStringLiteral("add_account"));
        QCOMPARE(main()->accounts().size(), 1);
        QFile f(h->accountsFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), fileBefore);
        QCOMPARE(logging::history().size(), linesBefore);
    }

    // Another device (or program) changed the record being edited: the editor says so, and its
    // save changes only the fields changed here, on the record as it is now, found again by its
    // identity after a merge and by its id after the file was read again. A record deleted
    // meanwhile is saved again.
    void editKeepsWhatChangedElsewhere_data() {
        QTest::addColumn<bool>("merged");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("merged") << true << false;
        QTest::newRow("file read again") << false << false;
        QTest::newRow("deleted") << true << true;
    }
    // Three versions of one record meet: the one the editor loaded, the one typed, and the one
    // that arrived meanwhile. The save has to combine them field by field.
    void editKeepsWhatChangedElsewhere() {
        QFETCH(bool, merged);
        QFETCH(bool, deleted);
        Account mail = rec("Mail");
        mail.setOptionalKey("groups", json::array({"Work"}));
        // The id goes in after the groups and is thus the last key; the check on the file's last
        // key below relies on this order.
        mail.json()["id"] = "7e0f5b6a-8d4c-4c1e-9f55-0f3b7e2a9c11";
        // A second record with its own secret and id shows that the right one is found, and keeps
        // the list from being empty in the "deleted" row.
        Account bank = rec("Bank", "GEZDGNBVGY3TQOJQ");
        bank.json()["id"] = "1a2b3c4d-0000-4000-8000-000000000002";
        startWith({mail, bank});
        AccountsRepository* repo = h->app->accountsRepository();
        // Opens the record before the outside change, so the editor holds the old issuer and the
        // single group "Work" to compare against.
        main()->edit_row(0);
        editor()->setProperty("name_text", "Mail (work)");
        editor()->setProperty("groups_text", "Work, Home");

        // Copied from the repository's own record, so only the issuer and the groups differ from
        // what the editor loaded.
        Account there = repo->accounts()[0];
        there.json()["issuer"] = "Acme Corp";
        there.setOptionalKey("groups", json::array({"Work", "Shared"}));
        // "Deleted" means the incoming list simply lacks the record, leaving only the bank.
        const AccountList now = deleted ? AccountList{bank} : AccountList{there, bank};
        if (merged) {
            QVERIFY(repo->adoptMerged(now));
        } else {
            // The order matters: pending saves finish first, then the file is replaced by hand,
            // then the repository is told to look. A save still running could otherwise overwrite
            // the new content.
            h->finishSaves();
            h->writeAccountsFile(fileOf(now));
            QVERIFY(repo->takeInOutsideChange());
        }
        h->finishSaves();
        // The editor learns of the change before its own save, while the typed text is still in
        // the form.
        QCOMPARE(editor()->changedElsewhere(), deleted ? "deleted" : "changed");
        editor()->on_save_account();

        // Two records in every row: a changed one is replaced in place, a deleted one is added
        // again behind the bank. That is why the index is 0 or 1 below.
        QCOMPARE(main()->accounts().size(), 2);
        const Account saved = main()->accounts()[deleted ? 1 : 0];
        QCOMPARE(saved.name(), "Mail (work)");
        // The issuer was not touched in the form, so the incoming "Acme Corp" survives. With the
        // record deleted there is nothing newer, and the loaded "Acme" is used.
        QCOMPARE(saved.issuer(), deleted ? "Acme" : "Acme Corp");
        // Groups combine by what was added on each side. The form went from Work to Work, Home and
        // the other side from Work to Work, Shared, giving Work, Shared, Home. In the deleted case
        // the form's own list stands.
        QCOMPARE(saved.groups(),
                 deleted ? QStringList({"Work", "Home"}) : QStringList({"Work", "Shared", "Home"}));
        QCOMPARE(keysOf(readList(h->accountsFile())[deleted ? 1 : 0]).constLast(), "id");
        // The id must outlive both the merge and the second adding, since it is how the record is
        // recognised after a reload.
        QCOMPARE(saved.text("id"), mail.text("id"));
        // The save also ends the notice; a leftover one would refer to a record no longer being
        // edited.
        QCOMPARE(editor()->changedElsewhere(), QString());
    }

    // Two equal records: the row that was opened is the one replaced.
    void editReplacesTheRecordOpened() {
        // Rows 0 and 2 are equal, so a search by content would hit row 0. Opening row 2 shows that
        // the position decides.
        startWith({rec("Twin"), rec("Other", "GEZDGNBVGY3TQOJQ"), rec("Twin")});
        main()->edit_row(2);
        QCOMPARE(sm()->current(), QStringLiteral("add_account"));
        QCOMPARE(editor()->saveGlyph(), AddAccountScreen::GLYPH_PENCIL);
        QCOMPARE(form(editor()), QStringList({"Twin", "Acme", kSecret, "6", "30"}));

        editor()->setProperty("name_text", "Renamed");
        // The spaces around 8 are dropped by the save: the record below holds the number 8.
        editor()->setProperty("digits_text", " 8 ");
        // The other twin holds the same secret: the save asks first.
        QSignalSpy asked(editor(), &AddAccountScreen::duplicateQuestionRequested);
        editor()->on_save_account();
        // The edit is now held back until add_anyway() or keep_editing() answers the question.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).at(0).toString(),
                 QStringLiteral("Already in your list as Twin (Acme). Add anyway?"));
        // Despite the name, in edit mode this completes the replacement: the list stays at three
        // records and row 2 changes.
        editor()->add_anyway();

        const Account renamed = makeAccount({{"name", "Renamed"},
                                             {"issuer", "Acme"},
                                             {"secret", kSecret.toStdString()},
                                             {"digits", 8},
                                             {"period", 30}});
        QCOMPARE(main()->accounts().size(), 3);
        QVERIFY(main()->accounts()[2] == renamed);
        QVERIFY(main()->accounts()[0] == rec("Twin"));
        QVERIFY(main()->selected_account() && *main()->selected_account() == renamed);
        const json list = readList(h->accountsFile());
        QCOMPARE(QString::fromStdString(list[2]["name"].get<std::string>()), "Renamed");
        QCOMPARE(keysOf(list[2]), QStringList({"name", "issuer", "secret", "digits", "period"}));
        QCOMPARE(QString::fromStdString(list[0]["name"].get<std::string>()), "Twin");
        // Back on the main screen with the form in new mode.
        QCOMPARE(sm()->current(), QStringLiteral("main"));
        // A finished edit must clear its mode and its fields, or the next save would replace a
        // record again instead of adding one.
        QCOMPARE(editor()->mode(), QStringLiteral("new"));
        QCOMPARE(editor()->saveGlyph(), AddAccountScreen::GLYPH_CHECK);
        QCOMPARE(form(editor()), QStringList({"", "", "", "", ""}));
    }

    // The icon the form holds reaches the file as the record's last key: a slug, "none", or no
    // key at all for the icon found for the issuer; an edit starts from the record's own.
    void iconKeyRoundTrip_data() {
        QTest::addColumn<QString>("stored");  // the edited record's `icon`; empty: none
        QTest::addColumn<QString>("chosen");  // set in the form; "-": left as loaded
        QTest::addColumn<QString>("written"); // empty: no `icon` key
        QTest::newRow("slug kept") << "github"
                                   << "-"
                                   << "github";
        QTest::newRow("none kept") << "none"
                                   << "-"
                                   << "none";
        QTest::newRow("automatic stays absent") << ""
                                                << "-"
                                                << "";
        QTest::newRow("slug chosen") << ""
                                     << "gitlab"
                                     << "gitlab";
        QTest::newRow("none chosen") << "github"
                                     << "none"
                                     << "none";
        QTest::newRow("back to automatic") << "github"
                                           << ""
                                           << "";
    }
    // Stores a record with the given icon, opens it, perhaps changes the choice, saves, and looks
    // at the keys on disk.
    void iconKeyRoundTrip() {
        QFETCH(QString, stored);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        Account first = rec("First");
        first.setOptionalKey("icon", stored.toStdString());
        startWith({first});
        main()->edit_row(0);
        QCOMPARE(editor()->iconChoice(), stored);
        // "-" is needed as a marker because the empty string is itself a choice: it asks for the
        // automatic icon and removes the key, as in "back to automatic".
        if (chosen != "-")
            editor()->setProperty("icon_choice", chosen);
        editor()->on_save_account();

        const json list = readList(h->accountsFile());
        // The whole key list is compared, so an `icon` key that should be absent, or one standing
        // anywhere but last, fails.
        QStringList keys = {"name", "issuer", "secret", "digits", "period"};
        if (!written.isEmpty())
            keys << "icon";
        QCOMPARE(keysOf(list[0]), keys);
        if (!written.isEmpty())
            QCOMPARE(QString::fromStdString(list[0]["icon"].get<std::string>()), written);
        // The next form starts on the automatic icon again.
        QCOMPARE(editor()->iconChoice(), QString());
    }

    // The editor shows a record's kind, groups and note; its save replaces the keys the form
    // shows and keeps the others where they stand; a cancel leaves the form as a new one.
    void editKeepsOtherKeysAndShowsTheKinds() {
        Account hotp = rec("Bank");
        // A key the form has no field for. It is placed before "type" to show that a save neither
        // drops nor moves it.
        hotp.json()["x-kept"] = "yes";
        hotp.setOptionalKey("type", "hotp");
        hotp.setOptionalKey("counter", 9);
        hotp.setOptionalKey("groups", {"Money"});
        hotp.setOptionalKey("favorite", true);
        startWith({hotp});
        main()->edit_row(0);
        QCOMPARE(editor()->property("type_text").toString(), QStringLiteral("hotp"));
        QCOMPARE(editor()->property("counter_text").toString(), QStringLiteral("9"));
        QCOMPARE(editor()->property("groups_text").toString(), QStringLiteral("Money"));

        // The counter is typed as text but must reach the file as a number: 12 without quotes in
        // the dump below.
        editor()->setProperty("counter_text", "12");
        editor()->setProperty("groups_text", "Money, Work");
        editor()->setProperty("note_text", "the old card");
        editor()->on_save_account();
        const json list = readList(h->accountsFile());
        // Comparing the full text checks values, types and key order at once. Changed keys keep
        // their place, the favorite flag stays between groups and note, and the new note goes to
        // the end.
        QCOMPARE(
            QString::fromStdString(list[0].dump()),
            QStringLiteral("{\"name\":\"Bank\",\"issuer\":\"Acme\",\"secret\":\"%1\",\"digits\":6,"
                           "\"period\":30,\"x-kept\":\"yes\",\"type\":\"hotp\",\"counter\":12,"
                           "\"groups\":[\"Money\",\"Work\"],\"favorite\":true,\"note\":\"the old "
                           "card\"}")
                .arg(kSecret));

        // A bad counter is said in the editor's words, and nothing is saved.
        main()->edit_row(0);
        // The smallest step below the permitted 0, on the hotp record just saved.
        editor()->setProperty("counter_text", "-1");
        editor()->on_save_account();
        QCOMPARE(editor()->statusText(),
                 QStringLiteral("Error: The counter must be a whole number of 0 or more."));
        editor()->on_cancel();
        // The record was hotp and had a note. After the cancel the form is back to a new record's
        // "totp" and an empty note, so nothing leaks into the next account.
        QCOMPARE(editor()->property("type_text").toString(), QStringLiteral("totp"));
        QCOMPARE(editor()->property("note_text").toString(), QString());
    }

    // A secret that decodes to the key bytes of a record asks before it is saved; the record
    // being edited is not compared with itself.
    void sameSecretAsks_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("question"); // empty: saved without a question
        const QString acme = "Already in your list as First (Acme). Add anyway?";
        QTest::newRow("new, same text") << "new" << kSecret << acme;
        // Lower case and spaces decode to the same key bytes as kSecret, so comparing the text
        // alone would miss this duplicate.
        QTest::newRow("new, lower case in groups") << "new"
                                                   << "jbsw y3dp ehpk 3pxp" << acme;
        // The duplicate has no issuer, so the question names it without the brackets.
        QTest::newRow("new, no issuer") << "new"
                                        << "GEZDGNBVGY3TQOJQ"
                                        << "Already in your list as Plain. Add anyway?";
        QTest::newRow("new, another secret") << "new"
                                             << "MFRGGZDFMZTWQ2LK" << QString();
        QTest::newRow("link, same secret") << "link" << kSecret << acme;
        // The edited record already holds this secret; were it compared with itself, every edit
        // would ask.
        QTest::newRow("edit, itself") << "edit" << kSecret << QString();
        QTest::newRow("edit, another's secret") << "edit"
                                                << "GEZDGNBVGY3TQOJQ"
                                                << "Already in your list as Plain. Add anyway?";
    }
    // Walks through both answers on one form: first back to editing, then a second save that is
    // confirmed.
    void sameSecretAsks() {
        QFETCH(QString, mode);
        QFETCH(QString, secret);
        QFETCH(QString, question);
        const Account plain = makeAccount({{"name", "Plain"},
                                           {"issuer", ""},
                                           {"secret", "GEZDGNBVGY3TQOJQ"},
                                           {"digits", 6},
                                           {"period", 30}});
        startWith({rec("First"), plain});
        if (mode == "edit")
            main()->edit_account(main()->accounts().first());
        else if (mode == "link")
            editor()->populate_from_intent(rec("Linked"));
        sm()->switchTo("add_account", "left");
        fill(editor(), {"New", "", secret, "", ""});
        QSignalSpy asked(editor(), &AddAccountScreen::duplicateQuestionRequested);
        const qsizetype before = main()->accounts().size();
        // An edit replaces its record and leaves the count alone; new and link modes add one.
        const qsizetype after = mode == "edit" ? before : before + 1;

        editor()->on_save_account();
        // An empty question marks a row where the save must go through at once, so the answers
        // below do not apply.
        if (question.isEmpty()) {
            QCOMPARE(asked.size(), 0);
            QCOMPARE(main()->accounts().size(), after);
            return;
        }
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).at(0).toString(), question);
        // Nothing is saved until the answer; "Cancel" goes back to the form as typed.
        QCOMPARE(main()->accounts().size(), before);
        // The file is checked besides the list, as a record held back must not be written early.
        QCOMPARE(readList(h->accountsFile()).size(), size_t(before));
        QCOMPARE(sm()->current(), QStringLiteral("add_account"));
        editor()->keep_editing();
        // keep_editing() discards the held record. If it did not, this late answer would save
        // something the user had turned down.
        editor()->add_anyway(); // nothing is held back any more
        QCOMPARE(main()->accounts().size(), before);
        // The secret is shown as typed, with its spaces and lower case, although the comparison
        // used the decoded form.
        QCOMPARE(form(editor()), QStringList({"New", "", secret, "", ""}));

        editor()->on_save_account();
        // The earlier answer is not remembered: saving the same form again asks again, bringing
        // the count to 2.
        QCOMPARE(asked.size(), 2);
        editor()->add_anyway();
        QCOMPARE(main()->accounts().size(), after);
        QCOMPARE(readList(h->accountsFile()).size(), size_t(after));
        QCOMPARE(main()->selected_account()->name(), QStringLiteral("New"));
        QCOMPARE(sm()->current(), QStringLiteral("main"));
        QCOMPARE(editor()->mode(), QStringLiteral("new"));
    }

    // The edited record vanished from the list meanwhile: the typed record is added, not lost.
    void editOfVanishedRecordAdds() {
        startWith({rec("Kept")});
        // Loads a record that is not in the list, which stands for one removed after the editor
        // opened it.
        editor()->load_account_data(rec("Gone", "GEZDGNBVGY3TQOJQ"));
        sm()->switchTo("add_account", "left");
        editor()->on_save_account();
        QCOMPARE(main()->accounts().size(), 2);
        // With nothing to replace, the record goes to the end with its values unchanged.
        QVERIFY(main()->accounts()[1] == rec("Gone", "GEZDGNBVGY3TQOJQ"));
        QCOMPARE(readList(h->accountsFile()).size(), size_t(2));
        QCOMPARE(sm()->current(), QStringLiteral("main"));
        QVERIFY(!editor()->editing_account_data());
        // The next add starts from an empty form.
        main()->open_add_account();
        QCOMPARE(editor()->mode(), QStringLiteral("new"));
        QCOMPARE(form(editor()), QStringList({"", "", "", "", ""}));
    }

    // Each row gives the link's keys, the resulting form, the status text and the exact log line.
    // The log lists the link's keys in their own order with the secret left out.
    void populateFromIntent_data() {
        QTest::addColumn<json>("link");
        QTest::addColumn<QStringList>("expectedForm");
        QTest::addColumn<QString>("expectedStatus");
        QTest::addColumn<QString>("expectedLog");
        const QString loaded = "Account loaded from link";
        QTest::newRow("defaults named")
            << json{{"secret", "JBFHX9CSUMMI2IFV"},
                    {"name", "bob"},
                    {"issuer", "Acme"},
                    {"digits", 6},
                    {"period", 30}}
            << QStringList{"bob", "Acme", kSecret, "6", "30"}
            << loaded + "\nDefault values used (6 digits, 30 seconds)"
            << "INFO: ADDSCREEN: populate_from_intent called with: {'name': 'bob', 'issuer': "
               "'Acme', 'digits': 6, 'period': 30}";
        // Missing digits and period lead to the same status as 6 and 30 given outright. The empty
        // name is logged, while the absent issuer is not.
        QTest::newRow("defaults missing, empty name")
            << json{{"name", ""}, {"secret", "JBFHX9CSUMMI2IFV"}}
            << QStringList{"", "", kSecret, "6", "30"}
            << loaded + "\nDefault values used (6 digits, 30 seconds)"
            << "INFO: ADDSCREEN: populate_from_intent called with: {'name': ''}";
        QTest::newRow("configured")
            << json{{"name", "x"}, {"secret", "JBFHX9CSUMMI2IFV"}, {"digits", 8}, {"period", 60}}
            << QStringList{"x", "", kSecret, "8", "60"}
            << loaded + "\nConfigured: 8 digits, 60 seconds"
            << "INFO: ADDSCREEN: populate_from_intent called with: {'name': 'x', 'digits': 8, "
               "'period': 60}";
        // One value off the defaults is enough for the "Configured" text; the missing digits are
        // reported as 6 beside the 15 seconds from the link.
        QTest::newRow("one configured, one missing")
            << json{{"secret", "JBFHX9CSUMMI2IFV"}, {"period", 15}}
            << QStringList{"", "", kSecret, "6", "15"}
            << loaded + "\nConfigured: 6 digits, 15 seconds"
            << "INFO: ADDSCREEN: populate_from_intent called with: {'period': 15}";
        // The form field stays at 6, while the status line names the 0 that came with the link.
        QTest::newRow("zero digits keeps the default input")
            << json{{"secret", "JBFHX9CSUMMI2IFV"}, {"digits", 0}}
            << QStringList{"", "", kSecret, "6", "30"}
            << loaded + "\nConfigured: 0 digits, 30 seconds"
            << "INFO: ADDSCREEN: populate_from_intent called with: {'digits': 0}";
    }
    void populateFromIntent() {
        QFETCH(json, link);
        QFETCH(QStringList, expectedForm);
        QFETCH(QString, expectedStatus);
        QFETCH(QString, expectedLog);
        startWith({rec("First")});
        // Old text in every field shows that the link replaces the whole form; a field the link
        // lacks must not keep "old".
        fill(editor(), {"old", "old", "old", "old", "old"});
        editor()->populate_from_intent(Account::fromJson(link));
        QCOMPARE(form(editor()), expectedForm);
        QCOMPARE(editor()->statusText(), expectedStatus);
        QCOMPARE(editor()->statusColor(), QColor::fromRgbF(0, 0.5, 0, 1));
        QCOMPARE(editor()->mode(), QStringLiteral("link"));
        // The stored link data equals what came in, without the defaults filled into the form.
        QVERIFY(editor()->intent_data() && editor()->intent_data()->json() == link);
        QVERIFY2(logged(expectedLog), qPrintable(logging::history().join('\n')));
        // Checks each captured line, not just the expected one, so the secret cannot slip into the
        // log by another message.
        for (const QString& line : logging::history())
            QVERIFY2(!line.contains(kSecret), qPrintable(line));
    }

    void populateFailureReportsInRed() {
        startWith({rec("First")});
        // An array has no named fields, so reading the link fails. The error has to end in the
        // status text and the log and not leave the call.
        editor()->populate_from_intent(Account::fromJson(json::array({1, 2})));
        QCOMPARE(editor()->statusText(), QStringLiteral("Error loading link data"));
        QCOMPARE(editor()->statusColor(), QColor::fromRgbF(1, 0, 0, 1));
        // Link mode is on even though loading failed.
        QVERIFY(editor()->from_intent());
        bool found = false;
        // Only the start is compared, because the rest of the line carries the error's own text.
        for (const QString& line : logging::history())
            found |= line.startsWith("ERROR: ADDSCREEN: Error populating from intent: ");
        QVERIFY(found);
    }

    // A link arriving mid-edit ends the edit: the save appends, the edited record stays.
    void linkDuringEditAppends() {
        startWith({rec("Edited"), rec("Other", "GEZDGNBVGY3TQOJQ")});
        main()->edit_row(0);
        // The link has its own secret, so no question interrupts the save. It lacks digits and
        // period and lists the secret first, which the key check below uses.
        editor()->populate_from_intent(Account::fromJson(
            json{{"secret", "MFRGGZDFMZTWQ2LK"}, {"name", "FromLink"}, {"issuer", "L"}}));
        // The edit must be forgotten here; otherwise the save would overwrite row 0 with the
        // link's data.
        QVERIFY(!editor()->editing_account_data());
        QCOMPARE(editor()->saveGlyph(), AddAccountScreen::GLYPH_PENCIL); // no on_enter ran
        editor()->on_save_account();
        QCOMPARE(main()->accounts().size(), 3);
        QVERIFY(main()->accounts()[0] == rec("Edited"));
        QCOMPARE(main()->accounts()[2].name(), QStringLiteral("FromLink"));
        // The saved record is built in the standard key order with the defaults added, not copied
        // from the link.
        QCOMPARE(keysOf(main()->accounts()[2].json()),
                 QStringList({"name", "issuer", "secret", "digits", "period"}));
        QCOMPARE(sm()->current(), QStringLiteral("main"));
        QVERIFY(!editor()->from_intent());
        QVERIFY(!editor()->intent_data());
    }

    // A save in link mode while the editor is not current still ends link mode.
    void linkSaveEndsLinkModeOffScreen() {
        // The main screen stays current throughout, so leaving the editor cannot be what resets
        // link mode; the save has to do it itself.
        startWith({});
        editor()->populate_from_intent(Account::fromJson(json{{"secret", "JBFHX9CSUMMI2IFV"}}));
        QCOMPARE(sm()->current(), QStringLiteral("main"));
        editor()->on_save_account();
        QCOMPARE(main()->accounts().size(), 1);
        // The link gave no name, and a blank one is replaced at saving.
        QCOMPARE(main()->accounts()[0].name(), QStringLiteral("Untitled Account"));
        QVERIFY(!editor()->from_intent());
    }

    void enterLeaveAndCancel() {
        startWith({rec("First")});
        // Link mode entered: the form stays as filled, the glyph is the check.
        main()->edit_row(0);
        // Leaves the edit first, so that entering again below happens with link data and not with
        // an edit.
        sm()->switchTo("main", "right");
        editor()->populate_from_intent(Account::fromJson(json{{"name", "L"}, {"secret", "AB"}}));
        // Entering the screen after the link was loaded must find the data and keep it, instead of
        // clearing the form as for a new account.
        sm()->setCurrent("add_account");
        QVERIFY(logged("INFO: ADDSCREEN: on_enter - Manteniendo datos del intent"));
        // Entering chose the glyph anew. In linkDuringEditAppends the pencil stays, as the editor
        // is already current there.
        QCOMPARE(editor()->saveGlyph(), AddAccountScreen::GLYPH_CHECK);
        QCOMPARE(form(editor()).first(), QStringLiteral("L"));
        // Cancel in link mode clears everything.
        editor()->on_cancel();
        // Cancel does two things: it clears the fields and then leaves the screen, and each step
        // writes its own line.
        QVERIFY(logged("INFO: ADDSCREEN: clear_fields - Todos los campos reseteados"));
        QVERIFY(logged("INFO: ADDSCREEN: on_leave - Reset flags"));
        QCOMPARE(sm()->current(), QStringLiteral("main"));
        QCOMPARE(editor()->mode(), QStringLiteral("new"));
        QCOMPARE(form(editor()), QStringList({"", "", "", "", ""}));
        QCOMPARE(editor()->statusText(), QString());
        // The add control afterwards shows an empty form even after typing elsewhere.
        fill(editor(), {"stale", "", "", "9", "9"});
        main()->open_add_account();
        // The text was put in while the main screen was current, so it is opening through the add
        // control that has to clear it.
        QCOMPARE(form(editor()), QStringList({"", "", "", "", ""}));
        // Leaving empties the status of a failed save.
        editor()->on_save_account();
        // The form was just emptied, so the save was refused and the editor is still the current
        // screen with a message showing.
        QVERIFY(!editor()->statusText().isEmpty());
        sm()->switchTo("main", "right");
        QCOMPARE(editor()->statusText(), QString());
    }

    void escapeOnlyOnTheEditor() {
        startWith({rec("First")});
        // The return value tells whether the key was used. A key left unused on the main screen
        // stays available to others.
        QVERIFY(!h->app->dispatch_key(27)); // main screen: not consumed
        QCOMPARE(sm()->current(), QStringLiteral("main"));

        main()->edit_row(0);
        QVERIFY(!h->app->dispatch_key(13)); // another key on the editor: not consumed
        QCOMPARE(sm()->current(), QStringLiteral("add_account"));
        // Here the key acts as cancel: back to the main screen with the transition to the right,
        // the edit dropped and the form emptied.
        QVERIFY(h->app->dispatch_key(27));
        QCOMPARE(sm()->current(), QStringLiteral("main"));
        QCOMPARE(sm()->transitionDirection(), QStringLiteral("right"));
        QVERIFY(!editor()->editing_account_data());
        QCOMPARE(editor()->saveGlyph(), AddAccountScreen::GLYPH_CHECK);
        QCOMPARE(form(editor()), QStringList({"", "", "", "", ""}));
        QCOMPARE(main()->accounts().size(), 1); // nothing saved
    }

    // An empty popup means no signal is sent, and an empty stdoutPrefix means nothing is printed.
    // "before" as the expected clipboard means it was left alone.
    void copyField_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("failClipboard");
        QTest::addColumn<QString>("popup");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("stdoutPrefix");
        QTest::newRow("name") << "name_input" << false << "¡Copiado!"
                              << "My name"
                              << "";
        QTest::newRow("period") << "period_input" << false << "¡Copiado!"
                                << "45"
                                << "";
        // Copying an empty field does nothing, so it does not wipe what the clipboard held.
        QTest::newRow("empty field") << "issuer_input" << false << ""
                                     << "before"
                                     << "";
        QTest::newRow("unknown id") << "nope_input" << false << "Error while copying"
                                    << "before"
                                    << "Error al copiar texto: ";
        QTest::newRow("clipboard fails") << "name_input" << true << "Error while copying"
                                         << "before"
                                         << "Error al copiar texto: ";
    }
    void copyField() {
        QFETCH(QString, id);
        QFETCH(bool, failClipboard);
        QFETCH(QString, popup);
        QFETCH(QString, clipboard);
        QFETCH(QString, stdoutPrefix);
        startWith({rec("First")});
        fill(editor(), {"My name", "", kSecret, "", "45"});
        // A known value set directly on the test clipboard, so an unwanted write shows.
        h->clipboard_->value = "before";
        h->clipboard_->failSet = failClipboard;
        // The popup is requested by the main screen's signal, not the editor's, so the spy watches
        // that one.
        QSignalSpy popups(main(), &MainScreen::copyFeedbackRequested);
        editor()->copy_text_to_clipboard(id);
        QCOMPARE(h->clipboard_->value, clipboard);
        QCOMPARE(popups.size(), popup.isEmpty() ? 0 : 1);
        if (!popup.isEmpty())
            QCOMPARE(popups[0][0].toString(), popup);
        const QStringList out = logging::stdoutHistory();
        // A mismatch ends the test here, so out[0] is read only when a line exists.
        QCOMPARE(out.size(), stdoutPrefix.isEmpty() ? 0 : 1);
        if (!stdoutPrefix.isEmpty())
            QVERIFY2(out[0].startsWith(stdoutPrefix) && out[0].size() > stdoutPrefix.size(),
                     qPrintable(out[0]));
    }

    // The secret starts as "OLD" in each row; a row expecting "OLD" afterwards expects no paste.
    void pasteField_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("clip");
        QTest::addColumn<bool>("failClipboard");
        QTest::addColumn<QString>("popup");
        QTest::addColumn<QString>("secretAfter");
        QTest::addColumn<QString>("stdoutPrefix");
        // Nothing is trimmed when pasting: leading, double and trailing spaces reach the field.
        // They are dealt with only at saving.
        QTest::newRow("replaces whole text") << "secret_input"
                                             << " ab  cd " << false << ""
                                             << " ab  cd "
                                             << "";
        // The empty clipboard is noticed before the id is looked up, so even an unknown id raises
        // no error. With text present the same id is reported, as two rows further on.
        QTest::newRow("empty clipboard, unknown id: nothing") << "nope_input"
                                                              << "" << false << ""
                                                              << "OLD"
                                                              << "";
        QTest::newRow("empty clipboard") << "secret_input"
                                         << "" << false << ""
                                         << "OLD"
                                         << "";
        QTest::newRow("unknown id") << "nope_input"
                                    << "text" << false << "Error pasting"
                                    << "OLD"
                                    << "Error al pegar texto: ";
        QTest::newRow("clipboard fails") << "secret_input"
                                         << "text" << true << "Error pasting"
                                         << "OLD"
                                         << "Error al pegar texto: ";
    }
    void pasteField() {
        QFETCH(QString, id);
        QFETCH(QString, clip);
        QFETCH(bool, failClipboard);
        QFETCH(QString, popup);
        QFETCH(QString, secretAfter);
        QFETCH(QString, stdoutPrefix);
        startWith({rec("First")});
        fill(editor(), {"", "", "OLD", "", ""});
        h->clipboard_->value = clip;
        // The failure is set for reading here, where copyField sets it for writing.
        h->clipboard_->failGet = failClipboard;
        QSignalSpy popups(main(), &MainScreen::copyFeedbackRequested);
        QSignalSpy cursor(editor(), &AddAccountScreen::cursorRequested);
        editor()->paste_text_from_clipboard(id);
        QCOMPARE(editor()->property("secret_text").toString(), secretAfter);
        QCOMPARE(popups.size(), popup.isEmpty() ? 0 : 1);
        if (!popup.isEmpty())
            QCOMPARE(popups[0][0].toString(), popup);
        // Derived from the expected text, so the rows need no column of their own for the cursor
        // request.
        const bool pasted = secretAfter != "OLD";
        QCOMPARE(cursor.size(), pasted ? 1 : 0);
        // The cursor goes behind the pasted text in the same field: " ab  cd " has 8 characters,
        // so position 8 is requested.
        if (pasted)
            QCOMPARE(cursor[0], QVariantList({id, int(clip.size())}));
        const QStringList out = logging::stdoutHistory();
        QCOMPARE(out.size(), stdoutPrefix.isEmpty() ? 0 : 1);
        if (!stdoutPrefix.isEmpty())
            QVERIFY2(out[0].startsWith(stdoutPrefix), qPrintable(out[0]));
    }
};

// Supplies main() for this test program. The .moc file has to be included after the class because
// a Q_OBJECT class defined in a .cpp file has its generated code compiled there.
QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
