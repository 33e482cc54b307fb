// The merged state: the rules of each register and set, the diff of a local list, the JSON form,
// and replicas that end equal whatever order, repetition and gaps their changes arrive with.
#include "core/errors.h"
#include "support/same_json.h"
#include "sync/state.h"

#include <QtTest>
#include <functional>
#include <random>

using syncing::Clock;
using syncing::State;
using Json = nlohmann::ordered_json;

namespace {
constexpr qint64 kDay = 24 * 60 * 60 * 1000;

// One device: its merged state, its clock and its accounts list as the file holds it.
struct Device {
    State merged;
    Clock clock;
    AccountList list;
    explicit Device(const char* name) : clock(QString::fromLatin1(name)) {}
    // One pass: the list's changes are stamped and taken in; the list becomes the view.
    State pass(qint64 nowMs) {
        State changes = merged.changesFrom(list, clock, nowMs);
        merged.join(changes);
        list = merged.view();
        return changes;
    }
    void receive(const State& changes) {
        merged.join(changes);
        clock.observe(changes.latest());
        list = merged.view();
    }
    Account& byId(const char* id) {
        for (Account& a : list)
            if (syncing::idOf(a) == QLatin1String(id))
                return a;
        qFatal("no record %s", id);
    }
    bool holds(const char* id) const {
        return std::any_of(list.begin(), list.end(),
                           [&](const Account& a) { return syncing::idOf(a) == QLatin1String(id); });
    }
    QStringList ids() const {
        QStringList out;
        for (const Account& a : list)
            out << syncing::idOf(a);
        return out;
    }
};

Account record(const char* id, const char* name) {
    return makeAccount({{"name", name}, {"issuer", "Issuer"}, {"secret", "JBSWY3DP"}, {"id", id}});
}

// Two devices that hold the same records, made on `a` at 1000.
void startTogether(Device& a, Device& b, std::initializer_list<const char*> ids) {
    for (const char* id : ids)
        a.list << record(id, id);
    b.receive(a.pass(1000));
}

// The records of a change set that carry a new position.
QStringList moved(const State& changes) {
    QStringList out;
    const Json json = changes.toJson();
    for (const Json& r : json["records"])
        if (r.contains("position"))
            out << QString::fromStdString(r["id"].get<std::string>());
    return out;
}

size_t longestPositionKey(const State& state) {
    size_t longest = 0;
    const Json json = state.toJson();
    for (const auto& r : json["records"])
        if (r.contains("position"))
            longest = std::max(longest, r["position"][0].get<std::string>().size());
    return longest;
}

QString dump(const Account& a) {
    return QString::fromStdString(a.json().dump());
}
} // namespace

class TestState : public QObject {
    Q_OBJECT
private slots:
    void stampsAndClock() {
        using syncing::Stamp;
        const Stamp s = Stamp::fromString("1700000000000.3.dev-1");
        QCOMPARE(s.wall, 1700000000000);
        QCOMPARE(s.count, 3u);
        QCOMPARE(s.device, QStringLiteral("dev-1"));
        QCOMPARE(s.toString(), "1700000000000.3.dev-1");
        QVERIFY(Stamp() < s);
        QVERIFY(Stamp::fromString("1700000000000.3.a") < s);
        QVERIFY(s < Stamp::fromString("1700000000000.4.a"));
        for (const char* bad : {"", "1.2", "1.2.", ".2.a", "1..a", "01.2.a", "-1.2.a", "1.2.a b",
                                "1.4294967296.a", "99999999999999999999.0.a", "1.2.a\n"})
            QVERIFY_THROWS_EXCEPTION(VorlixError, Stamp::fromString(bad));

        // The clock follows the wall clock when it is ahead, and the latest stamp seen when not.
        Clock clock(QStringLiteral("me"));
        QCOMPARE(clock.next(5000).toString(), "5000.0.me");
        QCOMPARE(clock.next(5000).toString(), "5000.1.me");
        QCOMPARE(clock.next(4000).toString(), "5000.2.me");
        clock.observe(Stamp::fromString("9000.7.other"));
        QCOMPARE(clock.next(6000).toString(), "9000.8.me");
        QCOMPARE(clock.next(9001).toString(), "9001.0.me");
    }

    void ids() {
        AccountList list{makeAccount({{"name", "A"}}), makeAccount({{"id", "x"}, {"name", "B"}}),
                         makeAccount({{"name", "C"}, {"id", "x"}}),
                         makeAccount({{"name", "D"}, {"id", "y"}})};
        QVERIFY(syncing::giveIds(list));
        QSet<QString> seen;
        for (const Account& a : list) {
            const QString id = syncing::idOf(a);
            QVERIFY(!seen.contains(id));
            seen.insert(id);
            QCOMPARE(std::prev(a.json().end()).key(), "id");
        }
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$"))
                    .match(syncing::idOf(list[0]))
                    .hasMatch());
        QCOMPARE(syncing::idOf(list[1]), QStringLiteral("x"));  // moved last, kept
        QVERIFY(syncing::idOf(list[2]) != QStringLiteral("x")); // the second holder gets a new one
        QCOMPARE(dump(list[3]), QStringLiteral("{\"name\":\"D\",\"id\":\"y\"}"));
        QVERIFY(!syncing::giveIds(list));
    }

    // Per field, the latest stamp wins, whatever order the changes meet in.
    void latestWriteWinsPerField_data() {
        QTest::addColumn<qint64>("aAt");
        QTest::addColumn<QString>("aKey");
        QTest::addColumn<qint64>("bAt");
        QTest::addColumn<QString>("bKey");
        QTest::addColumn<bool>("bSawA");
        QTest::addColumn<QString>("expected"); // name/issuer
        QTest::newRow("later edit wins")
            << 2000ll << "name" << 3000ll << "name" << false << "B/Issuer";
        QTest::newRow("same time: device breaks the tie")
            << 2000ll << "name" << 2000ll << "name" << false << "B/Issuer";
        QTest::newRow("edits of two fields both stay")
            << 2000ll << "name" << 3000ll << "issuer" << false << "A/B";
        QTest::newRow("concurrent: the clock ahead wins")
            << 9000ll << "name" << 3000ll << "name" << false << "A/Issuer";
        QTest::newRow("clock behind after seeing the edit still wins")
            << 9000ll << "name" << 3000ll << "name" << true << "B/Issuer";
    }
    void latestWriteWinsPerField() {
        QFETCH(qint64, aAt);
        QFETCH(QString, aKey);
        QFETCH(qint64, bAt);
        QFETCH(QString, bKey);
        QFETCH(bool, bSawA);
        QFETCH(QString, expected);
        Device a("a"), b("b");
        startTogether(a, b, {"r"});
        a.byId("r").json()[aKey.toStdString()] = "A";
        const State fromA = a.pass(aAt);
        if (bSawA)
            b.receive(fromA);
        b.byId("r").json()[bKey.toStdString()] = "B";
        const State fromB = b.pass(bAt);
        a.receive(fromB);
        b.receive(fromA);
        QCOMPARE(a.list, b.list);
        QCOMPARE(a.list[0].name() + u'/' + a.list[0].issuer(), expected);
    }

    // A delete is a mark: an edit stamped after it brings the record back on every device.
    void editAfterDeleteRevives_data() {
        QTest::addColumn<qint64>("deleteAt");
        QTest::addColumn<qint64>("editAt");
        QTest::addColumn<bool>("shown");
        QTest::newRow("edit after the delete") << 2000ll << 3000ll << true;
        QTest::newRow("edit before the delete") << 3000ll << 2000ll << false;
    }
    void editAfterDeleteRevives() {
        QFETCH(qint64, deleteAt);
        QFETCH(qint64, editAt);
        QFETCH(bool, shown);
        Device a("a"), b("b");
        startTogether(a, b, {"r", "s"});
        a.list.removeFirst();
        const State fromA = a.pass(deleteAt);
        b.byId("r").json()["note"] = "edited";
        const State fromB = b.pass(editAt);
        a.receive(fromB);
        b.receive(fromA);
        QCOMPARE(a.list, b.list);
        QCOMPARE(a.holds("r"), shown);
        QCOMPARE(a.merged.recentlyDeleted(4000).size(), shown ? 0 : 1);
        if (shown)
            QCOMPARE(a.byId("r").note(), QStringLiteral("edited"));
    }

    // Restore brings a record back everywhere, with its last values and place; only recent
    // deletes are offered, the latest first.
    void restoreAndRecentlyDeleted() {
        Device a("a"), b("b");
        startTogether(a, b, {"r", "s", "t"});
        a.list.removeAt(1); // s
        b.receive(a.pass(2 * kDay));
        a.list.removeFirst(); // r
        b.receive(a.pass(40 * kDay));
        const auto deleted = b.merged.recentlyDeleted(41 * kDay);
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted[0].id, QStringLiteral("r"));
        QCOMPARE(deleted[0].name, QStringLiteral("r"));
        QCOMPARE(deleted[0].issuer, QStringLiteral("Issuer"));
        QCOMPARE(deleted[0].when.toMSecsSinceEpoch(), 40 * kDay);
        QCOMPARE(b.merged.recentlyDeleted(3 * kDay).size(), 2);
        QCOMPARE(b.merged.recentlyDeleted(3 * kDay)[0].id, QStringLiteral("r"));

        const State back = b.merged.restore(QStringLiteral("r"), b.clock, 41 * kDay);
        QVERIFY(!back.isEmpty());
        b.receive(back);
        a.receive(back);
        QCOMPARE(a.ids(), (QStringList{"r", "t"}));
        QCOMPARE(a.list, b.list);
        QVERIFY(a.merged.recentlyDeleted(41 * kDay).isEmpty());
        QVERIFY(b.merged.restore(QStringLiteral("t"), b.clock, 42 * kDay).isEmpty()); // shown
        QVERIFY(b.merged.restore(QStringLiteral("nope"), b.clock, 42 * kDay).isEmpty());
    }

    // Groups: an addition wins over a removal that did not see it; a removal that saw it wins.
    void groupsAddWinsOverConcurrentRemove() {
        Device a("a"), b("b");
        a.list << makeAccount(
            {{"name", "r"}, {"secret", "S"}, {"groups", {"W", "H"}}, {"id", "r"}});
        b.receive(a.pass(1000));
        QCOMPARE(b.byId("r").groups(), (QStringList{"W", "H"})); // the record's own order

        // b takes W out and puts it back; a takes W out, having seen only the first addition.
        b.byId("r").setOptionalKey("groups", {"H"});
        const State out = b.pass(2000);
        b.byId("r").setOptionalKey("groups", {"H", "W"});
        const State in = b.pass(3000);
        a.byId("r").setOptionalKey("groups", {"H", "X"});
        const State fromA = a.pass(4000);
        for (const State* s : {&out, &in})
            a.receive(*s);
        b.receive(fromA);
        QCOMPARE(a.list, b.list);
        QCOMPARE(a.byId("r").groups(), (QStringList{"H", "W", "X"}));

        // Once seen, a removal takes it out.
        a.byId("r").setOptionalKey("groups", {"H", "X"});
        b.receive(a.pass(5000));
        QCOMPARE(b.byId("r").groups(), (QStringList{"H", "X"}));
        a.byId("r").setOptionalKey("groups", nlohmann::ordered_json::array());
        b.receive(a.pass(6000));
        QVERIFY(!b.byId("r").has("groups"));
    }

    // A counter takes the largest value seen, even from an earlier stamp.
    void counterTakesTheLargest() {
        Device a("a"), b("b");
        a.list << makeAccount({{"name", "r"}, {"secret", "S"}, {"type", "hotp"}, {"id", "r"}});
        b.receive(a.pass(1000));
        a.byId("r").setOptionalKey("counter", 5);
        const State fromA = a.pass(2000);
        b.byId("r").setOptionalKey("counter", 3);
        const State fromB = b.pass(3000);
        a.receive(fromB);
        b.receive(fromA);
        QCOMPARE(a.list, b.list);
        QCOMPARE(b.byId("r").counter(), 5);
        // Going back is no change: the view keeps the largest.
        b.byId("r").setOptionalKey("counter", 1);
        QVERIFY(b.merged.changesFrom(b.list, b.clock, 4000).isEmpty());
        QCOMPARE(b.merged.view()[0].counter(), 5);
    }

    // A diff holds only what changed; a list equal to the view, shared or read again, none.
    void changesHoldOnlyWhatDiffers() {
        Device a("a");
        a.list << makeAccount(
                      {{"name", "r"}, {"issuer", "I"}, {"secret", "S"}, {"note", "n"}, {"id", "r"}})
               << record("s", "s");
        a.pass(1000);
        QVERIFY(a.merged.changesFrom(a.list, a.clock, 2000).isEmpty());
        AccountList reread;
        for (const Account& x : a.list)
            reread << Account::fromJson(Json::parse(x.json().dump()));
        std::swap(reread[0].json()["name"], reread[0].json()["issuer"]); // same values, new order
        std::swap(reread[0].json()["name"], reread[0].json()["issuer"]);
        QVERIFY(a.merged.changesFrom(reread, a.clock, 2000).isEmpty());

        a.byId("r").json()["name"] = "renamed";
        a.byId("r").json().erase("note");
        const Json changes = a.merged.changesFrom(a.list, a.clock, 3000).toJson();
        QCOMPARE(changes["records"].size(), 1u);
        const Json& values = changes["records"][0]["values"];
        QCOMPARE(values.size(), 2u);
        QCOMPARE(values["name"][0], "renamed");
        QVERIFY(values["note"][0].is_null());

        AccountList withoutId{makeAccount({{"name", "x"}})};
        QVERIFY_THROWS_EXCEPTION(VorlixError, a.merged.changesFrom(withoutId, a.clock, 4000));
        AccountList twice{record("s", "s"), record("s", "t")};
        QVERIFY_THROWS_EXCEPTION(VorlixError, a.merged.changesFrom(twice, a.clock, 4000));
    }

    // The view: a record's own key order, later keys where an edit puts them, "id" last;
    // counter and groups only when not at their defaults.
    void viewKeepsTheRecordsKeyOrder() {
        Device a("a"), b("b");
        a.list << makeAccount({{"secret", "S"}, {"name", "r"}, {"icon", "none"}, {"id", "r"}});
        b.receive(a.pass(1000));
        QCOMPARE(
            dump(b.list[0]),
            QStringLiteral("{\"secret\":\"S\",\"name\":\"r\",\"icon\":\"none\",\"id\":\"r\"}"));
        a.byId("r").setOptionalKey("favorite", true);
        a.byId("r").json()["zzz"] = 1;
        a.byId("r").setOptionalKey("counter", 2);
        b.receive(a.pass(2000));
        QCOMPARE(dump(b.list[0]), QStringLiteral("{\"secret\":\"S\",\"name\":\"r\",\"counter\":2,"
                                                 "\"favorite\":true,\"icon\":\"none\","
                                                 "\"zzz\":1,\"id\":\"r\"}"));
        QCOMPARE(dump(a.list[0]), dump(b.list[0]));
    }

    // Moves: only the fewest records get new positions, and every device shows the new order.
    void reorderMovesTheFewest_data() {
        QTest::addColumn<QString>("order"); // of the records 0..7; letters are new records
        QTest::addColumn<int>("positions");
        QTest::newRow("unchanged") << "01234567" << 0;
        QTest::newRow("last to first") << "70123456" << 1;
        QTest::newRow("first to last") << "12345670" << 1;
        QTest::newRow("two swapped") << "01243567" << 1;
        QTest::newRow("reversed") << "76543210" << 7;
        QTest::newRow("two blocks swapped") << "45670123" << 4;
        QTest::newRow("new ones between") << "0a1b2345cd67" << 4;
        QTest::newRow("new ones at both ends") << "ab01234567cd" << 4;
        QTest::newRow("one moved, one new beside it") << "0127a3456" << 2;
        QTest::newRow("some deleted, one moved") << "0625" << 1;
    }
    void reorderMovesTheFewest() {
        QFETCH(QString, order);
        QFETCH(int, positions);
        Device a("a"), b("b");
        startTogether(a, b, {"0", "1", "2", "3", "4", "5", "6", "7"});
        AccountList next;
        for (QChar c : order) {
            const std::string id(1, char(c.unicode()));
            next << (c.isDigit() ? a.byId(id.c_str()) : record(id.c_str(), id.c_str()));
        }
        a.list = next;
        const State changes = a.pass(2000);
        QCOMPARE(moved(changes).size(), positions);
        b.receive(changes);
        QCOMPARE(b.ids().join(QString()), order);
        QCOMPARE(a.list, b.list);
    }

    // Moves of two devices at once both hold; inserts at one spot on both stand in id order.
    void concurrentMovesAndInserts() {
        Device a("a"), b("b");
        startTogether(a, b, {"0", "1", "2", "3"});
        a.list.move(3, 0);
        b.list.move(0, 3);
        State fromA = a.pass(2000);
        State fromB = b.pass(2000);
        a.receive(fromB);
        b.receive(fromA);
        QCOMPARE(a.ids(), (QStringList{"3", "1", "2", "0"}));
        QCOMPARE(a.list, b.list);

        // Both put a new record between 1 and 2: the same key, so their ids decide.
        a.list.insert(2, record("x", "x"));
        b.list.insert(2, record("y", "y"));
        fromA = a.pass(3000);
        fromB = b.pass(3000);
        a.receive(fromB);
        b.receive(fromA);
        QCOMPARE(a.ids(), (QStringList{"3", "1", "x", "y", "2", "0"}));
        QCOMPARE(a.list, b.list);
        QVERIFY(a.merged.changesFrom(a.list, a.clock, 4000).isEmpty());
        // A record put between those two moves one of them as well.
        a.list.insert(3, record("z", "z"));
        const State more = a.pass(4000);
        QCOMPARE(moved(more).size(), 2);
        b.receive(more);
        QCOMPARE(b.ids(), (QStringList{"3", "1", "x", "z", "y", "2", "0"}));
    }

    // Keys stay short: one at a time at either end, a large batch anywhere, and a while at one
    // spot in the middle.
    void positionKeysStayShort_data() {
        QTest::addColumn<int>("spot"); // 0: first, 1: after the first, -1: last
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("longest");
        QTest::newRow("first, one at a time") << 0 << 500 << 3;
        QTest::newRow("last, one at a time") << -1 << 500 << 3;
        QTest::newRow("after the first, one at a time") << 1 << 120 << 26;
    }
    void positionKeysStayShort() {
        QFETCH(int, spot);
        QFETCH(int, times);
        QFETCH(int, longest);
        Device a("a");
        a.list << record("p", "p") << record("q", "q");
        a.pass(1000);
        for (int i = 0; i < times; ++i) {
            const QByteArray id = QByteArray::number(i);
            a.list.insert(spot < 0 ? a.list.size() : spot, record(id.constData(), "n"));
            a.pass(2000 + i);
        }
        QVERIFY2(longestPositionKey(a.merged) <= size_t(longest),
                 QByteArray::number(qulonglong(longestPositionKey(a.merged))));
        // A batch of ten thousand between two records.
        Device big("b");
        big.list << record("p", "p") << record("q", "q");
        big.pass(1000);
        for (int i = 0; i < 10000; ++i)
            big.list.insert(1, record(QByteArray::number(i).constData(), "n"));
        big.pass(2000);
        QCOMPARE(big.list.size(), 10002);
        QVERIFY(longestPositionKey(big.merged) <= 5);
    }

    void jsonRoundTrip() {
        Device a("a"), b("b");
        startTogether(a, b, {"r", "s", "t"});
        a.byId("r").setOptionalKey("groups", {"W", "H"});
        a.byId("r").setOptionalKey("counter", 7);
        a.byId("s").json()["note"] = "x";
        a.list.move(2, 0);
        b.receive(a.pass(2000));
        a.byId("r").setOptionalKey("groups", {"W"});
        a.list.removeAt(2); // s
        b.receive(a.pass(3000));
        b.byId("r").json()["name"] = Json{{"nested", {1, 2.5, nullptr, "é"}}};
        a.receive(b.pass(4000));
        const Json json = a.merged.toJson();
        const State back = State::fromJson(json);
        QVERIFY(back == a.merged);
        QVERIFY(back == b.merged);
        QVERIFY(sameJson(back.toJson(), json));
        QCOMPARE(back.view(), a.list);
        QCOMPARE(back.size(), a.merged.size());
        QCOMPARE(back.latest(), a.merged.latest());
        QVERIFY(State::fromJson(State().toJson()).isEmpty());
    }

    // Anything but what toJson() writes is refused, without a crash.
    void fromJsonRefusesTheMalformed() {
        Device a("a");
        a.list << makeAccount(
            {{"name", "r"}, {"secret", "S"}, {"groups", {"W"}}, {"counter", 2}, {"id", "r"}});
        a.pass(1000);
        a.byId("r").json()["name"] = "later";
        a.pass(2000);
        const Json good = a.merged.toJson();
        QVERIFY(State::fromJson(good) == a.merged);
        const std::vector<std::pair<const char*, std::function<void(Json&)>>> cases = {
            {"not an object", [](Json& j) { j = Json::array(); }},
            {"no records", [](Json& j) { j = Json::object(); }},
            {"another member", [](Json& j) { j["more"] = 1; }},
            {"records an object", [](Json& j) { j["records"] = Json::object(); }},
            {"record not an object", [](Json& j) { j["records"][0] = 1; }},
            {"no id", [](Json& j) { j["records"][0].erase("id"); }},
            {"empty id", [](Json& j) { j["records"][0]["id"] = ""; }},
            {"id a number", [](Json& j) { j["records"][0]["id"] = 1; }},
            {"a record twice", [](Json& j) { j["records"].push_back(j["records"][0]); }},
            {"unknown member", [](Json& j) { j["records"][0]["x"] = 1; }},
            {"no stamps", [](Json& j) { j.erase("stamps"); }},
            {"stamps out of order",
             [](Json& j) {
                 auto& s = j["stamps"];
                 std::swap(s[0], s[1]);
             }},
            {"a stamp twice",
             [](Json& j) {
                 auto& s = j["stamps"];
                 s[1] = s[0];
             }},
            {"bad stamp", [](Json& j) { j["stamps"][0] = "1.x.a"; }},
            {"stamp not text", [](Json& j) { j["stamps"][0] = 5; }},
            {"unused stamp", [](Json& j) { j["stamps"].push_back("99999999.0.z"); }},
            {"index out of range", [](Json& j) { j["records"][0]["touched"] = 99; }},
            {"negative index", [](Json& j) { j["records"][0]["touched"] = -1; }},
            {"index as text", [](Json& j) { j["records"][0]["touched"] = "0"; }},
            {"keys without made", [](Json& j) { j["records"][0].erase("made"); }},
            {"keys not a list", [](Json& j) { j["records"][0]["keys"] = "name"; }},
            {"id among the keys", [](Json& j) { j["records"][0]["keys"].push_back("id"); }},
            {"a key twice", [](Json& j) { j["records"][0]["keys"].push_back("name"); }},
            {"values a list", [](Json& j) { j["records"][0]["values"] = Json::array(); }},
            {"id as a value",
             [](Json& j) {
                 j["records"][0]["values"]["id"] = {"x", 0};
             }},
            {"counter as a value",
             [](Json& j) {
                 j["records"][0]["values"]["counter"] = {1, 0};
             }},
            {"value without stamp", [](Json& j) { j["records"][0]["values"]["name"] = {"x"}; }},
            {"value too deep",
             [](Json& j) {
                 Json deep = 1;
                 for (int i = 0; i < 40; ++i)
                     deep = Json::array({deep});
                 j["records"][0]["values"]["name"][0] = deep;
             }},
            {"position not a key", [](Json& j) { j["records"][0]["position"][0] = "b0"; }},
            {"position ends in 0", [](Json& j) { j["records"][0]["position"][0] = "a0V0"; }},
            {"position odd digit", [](Json& j) { j["records"][0]["position"][0] = "a0-"; }},
            {"position empty", [](Json& j) { j["records"][0]["position"][0] = ""; }},
            {"position a number", [](Json& j) { j["records"][0]["position"][0] = 1; }},
            {"group not two lists", [](Json& j) { j["records"][0]["groups"]["W"] = {0}; }},
            {"group tag twice",
             [](Json& j) {
                 j["records"][0]["groups"]["W"][0] = Json::array({0, 0});
             }},
            {"counter zero", [](Json& j) { j["records"][0]["counter"] = 0; }},
            {"counter negative", [](Json& j) { j["records"][0]["counter"] = -3; }},
            {"counter text", [](Json& j) { j["records"][0]["counter"] = "2"; }},
            {"counter huge", [](Json& j) { j["records"][0]["counter"] = std::uint64_t(1) << 63; }},
            {"counter fraction", [](Json& j) { j["records"][0]["counter"] = 2.5; }},
        };
        for (const auto& [name, change] : cases) {
            Json bad = good;
            change(bad);
            bool refused = false;
            try {
                State::fromJson(bad);
            } catch (const VorlixError&) {
                refused = true;
            }
            QVERIFY2(refused, name);
        }
    }
};

QTEST_GUILESS_MAIN(TestState)
#include "tst_state.moc"
