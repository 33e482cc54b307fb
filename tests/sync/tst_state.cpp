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
// In milliseconds, the unit of a stamp's wall time; 86,400,000 still fits an int, and products
// such as 40 * kDay are then worked out in 64 bits.
constexpr qint64 kDay = 24 * 60 * 60 * 1000;

// One device: its merged state, its clock and its accounts list as the file holds it.
struct Device {
    // What pass() compares the list with; it takes in changes by join() and is not edited
    // directly.
    State merged;
    Clock clock;
    // Tests edit this copy directly; an edit counts once pass() has turned it into stamped
    // changes.
    AccountList list;
    explicit Device(const char* name) : clock(QString::fromLatin1(name)) {}
    // One pass: the list's changes are stamped and taken in; the list becomes the view.
    State pass(qint64 nowMs) {
        // The diff must come before the join: it compares the list with the merged state as it
        // stood, and the changes returned are what a test hands to the other devices.
        State changes = merged.changesFrom(list, clock, nowMs);
        merged.join(changes);
        list = merged.view();
        return changes;
    }
    // Takes in another device's changes. The list is replaced by the view, so edits not yet passed
    // are dropped: call pass() first to keep them.
    void receive(const State& changes) {
        merged.join(changes);
        // Without this, a device whose wall clock is behind would stamp its next edit lower than a
        // change it has already seen, and the edit would lose.
        clock.observe(changes.latest());
        list = merged.view();
    }
    // The reference points into the list, which pass() and receive() replace, so fetch it again
    // after either of them.
    Account& byId(const char* id) {
        for (Account& a : list)
            if (syncing::idOf(a) == QLatin1String(id))
                return a;
        // Ends the process, so a mistyped id stops the test here and no return value is needed
        // after the loop.
        qFatal("no record %s", id);
    }
    // For ids that may be absent, where byId() would abort.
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

// Issuer and secret are fixed, so tests can tell records apart by id and name and expect "Issuer"
// wherever it was not edited. The id goes last, where the view puts it too.
Account record(const char* id, const char* name) {
    return makeAccount({{"name", name}, {"issuer", "Issuer"}, {"secret", "JBSWY3DP"}, {"id", id}});
}

// Two devices that hold the same records, made on `a` at 1000.
void startTogether(Device& a, Device& b, std::initializer_list<const char*> ids) {
    // One pass stamps the whole set, and b gets its records from a's changes instead of making its
    // own. Both then start from one making per record, and later edits at 2000 and up sort after
    // it.
    for (const char* id : ids)
        a.list << record(id, id);
    b.receive(a.pass(1000));
}

// The records of a change set that carry a new position.
QStringList moved(const State& changes) {
    // A change set carries a position just for records that were placed anew, so the size of this
    // list is the number of records a reorder had to touch.
    QStringList out;
    const Json json = changes.toJson();
    for (const Json& r : json["records"])
        if (r.contains("position"))
            out << QString::fromStdString(r["id"].get<std::string>());
    return out;
}

// A position is written as a pair, the key text and the index of its stamp; the key's length is
// what grows when records keep being put at one spot.
size_t longestPositionKey(const State& state) {
    size_t longest = 0;
    const Json json = state.toJson();
    for (const auto& r : json["records"])
        if (r.contains("position"))
            longest = std::max(longest, r["position"][0].get<std::string>().size());
    return longest;
}

// Compares as text where the order of the keys matters, since the dump writes them in the order
// the record holds them.
QString dump(const Account& a) {
    return QString::fromStdString(a.json().dump());
}

// The rules replayed on their own, from every change ever made: per record each key takes the
// value of its latest stamp, groups hold the additions no removal saw, the counter the largest
// value, the place the latest position; shown when made and changed after its latest delete.
struct Model {
    using Key = std::tuple<qint64, quint32, QString>;
    // The tuple compares wall time first, then count, then device, so {5000, 2, "a"} is later than
    // {5000, 1, "b"}.
    static Key key(const std::string& stamp) {
        const syncing::Stamp s = syncing::Stamp::fromString(stamp);
        return {s.wall, s.count, s.device};
    }
    // A register that keeps the value with the latest stamp. The zero stamp means nothing was
    // offered yet and is below any stamp with a positive wall time.
    struct Latest {
        Key stamp{0, 0, QString()};
        Json value;
        // Strictly later wins, so the same change offered twice alters nothing. Offers at 2000,
        // 3000 and 2500 leave the value of 3000, in whatever order they come.
        void offer(const Key& k, const Json& v) {
            if (stamp < k)
                stamp = k, value = v;
        }
    };
    struct Record {
        std::map<std::string, Latest> fields;
        Latest made, position; // made's value: the key order
        // Per group, the stamps of its additions, and the stamps of those additions that some
        // removal had seen. A removal names additions, not the group as a whole.
        std::map<std::string, std::set<Key>> added, removed;
        qint64 counter = 0;
        // A record is shown while touched is later than deleted; both start below real stamps.
        Key touched{0, 0, QString()}, deleted{0, 0, QString()};
    };
    // Keyed by id. An entry may exist before its making has arrived; list() then leaves it out.
    std::map<std::string, Record> records;

    // Folds one change set in. Each step is a maximum, a later-stamp-wins offer or a set
    // insertion, so neither the order of the sets nor a repeated one changes the outcome.
    void take(const State& changes) {
        const Json json = changes.toJson();
        // Stamps are written once in a table and referred to by index elsewhere in the JSON, so
        // the table has to be read before the records.
        std::vector<Key> stamps;
        for (const Json& s : json["stamps"])
            stamps.push_back(key(s.get<std::string>()));
        const auto at = [&](const Json& i) { return stamps[i.get<size_t>()]; };
        for (const Json& in : json["records"]) {
            // Creates the record if this is its first mention, even when the change is an edit
            // that arrived ahead of the making.
            Record& r = records[in["id"].get<std::string>()];
            Json order = Json::array();
            // Values are a flat list of pairs: a stamp's index, then an object of the keys written
            // at that stamp. [0, {"name": "r"}, 1, {"note": "x"}] is two runs, hence the step of
            // two.
            if (in.contains("values"))
                for (size_t i = 0; i < in["values"].size(); i += 2)
                    for (const auto& [k, v] : in["values"][i + 1].items()) {
                        r.fields[k].offer(at(in["values"][i]), v);
                        order.push_back(k);
                    }
            // A change set without "keys" means the key order is the one in which the values were
            // listed, gathered above.
            if (in.contains("made"))
                r.made.offer(at(in["made"]), in.contains("keys") ? in["keys"] : order);
            // The pair is key first, stamp index second, the reverse of the order used in values.
            if (in.contains("position"))
                r.position.offer(at(in["position"][1]), in["position"][0]);
            if (in.contains("groups"))
                for (const auto& [g, tags] : in["groups"].items()) {
                    // The first list holds additions, the second the additions taken out. They are
                    // kept apart because a removal may arrive before the addition it names.
                    for (const Json& i : tags[0])
                        r.added[g].insert(at(i));
                    for (const Json& i : tags[1])
                        r.removed[g].insert(at(i));
                }
            // The counter has no stamp: the largest number wins whenever it was written.
            if (in.contains("counter"))
                r.counter = std::max(r.counter, in["counter"].get<qint64>());
            if (in.contains("touched"))
                r.touched = std::max(r.touched, at(in["touched"]));
            if (in.contains("deleted"))
                r.deleted = std::max(r.deleted, at(in["deleted"]));
        }
    }

    // The list as the rules give it: ids in order, and each record's values.
    std::pair<QStringList, AccountList> list() const {
        // Position, id and finished record, so that sorting gives the display order.
        std::vector<std::tuple<std::string, std::string, Account>> shown;
        for (const auto& [id, r] : records) {
            // Left out if the making has not arrived (its wall time is still 0) or the latest
            // delete is not before the latest touch. Deleted at 3000 and edited at 2000 stays
            // hidden; edited at 4000 it shows again.
            if (std::get<0>(r.made.stamp) == 0 || !(r.deleted < r.touched))
                continue;
            Json json = Json::object();
            // A null marks a key that was erased. The null keeps its stamp so that an older value
            // arriving later cannot bring the key back, but it is not shown.
            for (const auto& [k, latest] : r.fields)
                if (!latest.value.is_null())
                    json[k] = latest.value;
            if (r.counter > 0)
                json["counter"] = r.counter;
            // Each group that still has an addition left, paired with the latest of them; that
            // stamp gives the group its place among the record's groups.
            std::vector<std::pair<Key, std::string>> live;
            for (const auto& [g, tags] : r.added) {
                // With W added at 1000 and 3000 and a removal naming only the first, the addition
                // of 3000 is left and W stays.
                std::set<Key> left = tags;
                if (auto gone = r.removed.find(g); gone != r.removed.end())
                    for (const Key& k : gone->second)
                        left.erase(k);
                if (!left.empty())
                    live.emplace_back(*left.rbegin(), g);
            }
            // Orders groups by their latest surviving addition: H from 1000, W put back at 3000
            // and X from 4000 give H, W, X.
            std::sort(live.begin(), live.end());
            if (!live.empty()) {
                json["groups"] = Json::array();
                for (const auto& [k, g] : live)
                    json["groups"].push_back(g);
            }
            json["id"] = id;
            // A made record whose position has not arrived gets the empty key, which sorts ahead
            // of the others.
            const std::string position =
                r.position.value.is_string() ? r.position.value.get<std::string>() : "";
            shown.emplace_back(position, id, Account::fromJson(json));
        }
        // Two devices can pick the same key for one spot, so the id breaks the tie. Ids are unique
        // here, being the map's keys, so the record itself need not be compared.
        std::sort(shown.begin(), shown.end(), [](const auto& x, const auto& y) {
            return std::tie(std::get<0>(x), std::get<1>(x)) <
                   std::tie(std::get<0>(y), std::get<1>(y));
        });
        QStringList ids;
        AccountList accounts;
        for (const auto& [position, id, account] : shown) {
            ids << QString::fromStdString(id);
            accounts << account;
        }
        return {ids, accounts};
    }
};

// Three replicas through random edits, deletes, restores, moves, group and counter changes and
// deliveries of each other's changes: some, in any order, some twice.
struct Run {
    // Drives every choice of the run, shuffles included, so a failing seed can be replayed with
    // the same standard library.
    std::mt19937 random;
    std::vector<Device> devices;
    // Indexed by device, then by the order of making. A pair {device, index} names one change set
    // in the members below, so sets are appended and not removed or reordered.
    std::vector<std::vector<State>> made;                 // each device's own change sets
    std::vector<std::set<std::pair<int, size_t>>> joined; // which sets each device took in
    std::map<QString, std::pair<int, size_t>> addedBy;    // a record's first set
    // Ids that some pass took out of its list. They stay here even after a restore, so
    // checkNothingLost() makes no claim about them.
    QSet<QString> everDeleted;
    qint64 now[3] = {1000000, 995000, 1003000}; // one clock behind, one ahead
    int nextId = 0;
    // The first thing that went wrong, empty while the run is good; replicasEndEqual() reports it
    // with the seed.
    QString failure;

    // The names follow the indexes: 0 is a, 1 is b, 2 is c. The loops below count on exactly
    // three.
    explicit Run(unsigned seed) : random(seed) {
        devices.emplace_back("a");
        devices.emplace_back("b");
        devices.emplace_back("c");
        made.resize(3);
        joined.resize(3);
    }
    // Gives 0 to n - 1. n must be above zero because of the remainder, so callers make sure a list
    // is not empty before picking from it.
    int pick(int n) { return int(random() % unsigned(n)); }

    // Keeps the first failure, as later ones may just follow from it. It records instead of
    // asserting because a QVERIFY here would return from this helper and not from the test.
    bool check(bool ok, const QString& what) {
        if (!ok && failure.isEmpty())
            failure = what;
        return ok;
    }

    // Passes one device and books the result: the change set for later delivery, the ids it
    // deleted, and the set that first carried each record.
    void pass(int d) {
        Device& dev = devices[size_t(d)];
        // Copied before the pass, which replaces the list with the view; the two are compared
        // below.
        const AccountList intended = dev.list;
        QSet<QString> before;
        for (const Account& a : dev.merged.view())
            before.insert(syncing::idOf(a));
        // The ids shown before this point are needed below to tell which records the pass deleted.
        const State changes = dev.pass(now[d]);
        // The diff holds the whole of the list: the view is the list as it was meant.
        // Groups are a set: a group taken out and put back within one pass keeps its place.
        const auto sorted = [](AccountList list) {
            // Sorts the groups on both sides of the comparison, so a mere difference in their
            // order does not count. A record without groups ends without the key, because an empty
            // array clears it.
            for (Account& a : list) {
                QStringList groups = a.groups();
                groups.sort();
                Json array = Json::array();
                for (const QString& g : groups)
                    array.push_back(g.toStdString());
                a.setOptionalKey("groups", array);
            }
            return list;
        };
        check(sorted(dev.list) == sorted(intended),
              QStringLiteral("the view of %1 is not its list").arg(d));
        // An empty change set is not kept: it would give the other devices nothing to take in.
        if (changes.isEmpty())
            return;
        // In the view before the pass and gone after it: this device deleted it.
        for (const QString& id : before)
            if (!dev.holds(id.toLatin1().constData()))
                everDeleted.insert(id);
        made[size_t(d)].push_back(changes);
        // The device's own pass already joined the set, so it counts as taken in here without a
        // delivery.
        joined[size_t(d)].insert({d, made[size_t(d)].size() - 1});
        // try_emplace keeps an existing entry, so a record received from another device stays
        // booked under the set that made it.
        for (const Account& a : dev.list)
            addedBy.try_emplace(syncing::idOf(a), d, made[size_t(d)].size() - 1);
    }

    // Hands device d one set of another or of its own. A second delivery leaves joined as it is,
    // since that is a set.
    void deliver(int d, int from, size_t i) {
        devices[size_t(d)].receive(made[size_t(from)][i]);
        joined[size_t(d)].insert({from, i});
    }

    // No record that was added, taken in and never deleted is missing.
    void checkNothingLost() {
        // Just records whose making the device has taken in are expected. An edit that came ahead
        // of the making proves nothing, and a record once deleted may rightly be hidden.
        for (int d = 0; d < 3; ++d) {
            QSet<QString> shown;
            for (const Account& a : devices[size_t(d)].merged.view())
                shown.insert(syncing::idOf(a));
            for (const auto& [id, set] : addedBy)
                if (!everDeleted.contains(id) && joined[size_t(d)].count(set))
                    check(shown.contains(id), QStringLiteral("%1 lost %2").arg(d).arg(id));
        }
    }

    // One random action on one device. Of ten values, 0 to 2 deliver and perhaps add a record, 3
    // to 8 edit the list, and 9 restores a deleted record. An empty list goes to the first branch,
    // as there is nothing to edit.
    void step() {
        const int d = pick(3);
        Device& dev = devices[size_t(d)];
        // Advances this device's time alone, by 1 to 40 ms, so the clocks stay apart and stamps of
        // different devices interleave.
        now[d] += 1 + pick(40);
        AccountList& list = dev.list;
        const int op = pick(10);
        if (op <= 2 || list.isEmpty()) {
            // Deliver some of the others' sets, in any order, some twice.
            std::vector<std::pair<int, size_t>> sets;
            // Each set of the others has one chance in three, whether delivered before or not.
            // That leaves gaps, and makes old sets arrive again long after newer ones.
            for (int from = 0; from < 3; ++from)
                if (from != d)
                    for (size_t i = 0; i < made[size_t(from)].size(); ++i)
                        if (pick(3) == 0)
                            sets.emplace_back(from, i);
            std::shuffle(sets.begin(), sets.end(), random);
            for (const auto& [from, i] : sets) {
                deliver(d, from, i);
                // One in five is repeated at once, to show that a join taken twice changes
                // nothing.
                if (pick(5) == 0)
                    deliver(d, from, i);
            }
            // The list is the one after the deliveries. If it is still empty a record is added
            // without a draw, so later steps have something to edit.
            if (list.isEmpty() || pick(2) == 0) {
                // The number is shared by the three devices, so no two of them make the same id.
                const QByteArray id = "n" + QByteArray::number(nextId++);
                Account a = record(id.constData(), id.constData());
                // G2 before G1, out of alphabetical order, so that a record's own group order is
                // put to the test.
                if (pick(3) == 0)
                    a.setOptionalKey("groups", {"G2", "G1"});
                // The extra one lets the place be the end of the list as well.
                list.insert(pick(int(list.size()) + 1), a);
                pass(d);
            }
            return;
        }
        // Picked once for the field, group and counter cases; delete and move draw their own
        // indexes and must not use this reference after changing the list.
        Account& a = list[pick(int(list.size()))];
        switch (op) {
        case 3:
            // The name is there from the start; the note may be a new key, which tests adding one
            // to an existing record.
            a.json()[pick(2) ? "name" : "note"] = "v" + std::to_string(random() % 1000);
            break;
        case 4:
            a.json()["issuer"] = "i" + std::to_string(random() % 1000);
            break;
        case 5:
            list.removeAt(pick(int(list.size())));
            break;
        case 6:
            // Both places may come out equal, which leaves the list as it was and can give an
            // empty pass.
            list.move(pick(int(list.size())), pick(int(list.size())));
            break;
        // Takes the group out if the record has it and adds it if not, so additions and removals
        // of G0 to G2 from different devices meet.
        case 7: {
            QStringList groups = a.groups();
            const QString g = QStringLiteral("G%1").arg(pick(3));
            if (groups.contains(g))
                groups.removeAll(g);
            else
                groups << g;
            Json array = Json::array();
            for (const QString& x : groups)
                array.push_back(x.toStdString());
            a.setOptionalKey("groups", array);
            break;
        }
        case 8:
            // Goes up by 1 to 3 and not down: a lower counter is no change, so the view would keep
            // the larger one and the check in pass() would fail.
            a.setOptionalKey("counter", a.counter() + 1 + pick(3));
            break;
        default: {
            // Stamped by the device's own time, so what counts as recent follows its clock.
            const auto deleted = dev.merged.recentlyDeleted(now[d]);
            if (deleted.isEmpty())
                break;
            // restore() returns the changes without applying them, so they are joined here and
            // booked as a set of this device, as pass() does for a diff.
            const State back =
                dev.merged.restore(deleted[pick(int(deleted.size()))].id, dev.clock, now[d]);
            dev.merged.join(back);
            // Brings the restored record into the list; left out of it, the record would look
            // deleted to the next pass. Edits still waiting in the list are dropped.
            dev.list = dev.merged.view();
            made[size_t(d)].push_back(back);
            joined[size_t(d)].insert({d, made[size_t(d)].size() - 1});
            return;
        }
        }
        // In one case of four the edit waits in the list. The next edit then shares its pass,
        // unless a delivery comes first and replaces the list with the view.
        if (pick(4) != 0) // sometimes two changes in one pass
            pass(d);
    }

    // Brings the devices to the same knowledge.
    void finish() {
        // Waiting edits become sets first, for the three devices, before the loop below gathers
        // the sets; otherwise the first device would miss what the last one makes.
        for (int d = 0; d < 3; ++d)
            pass(d);
        for (int d = 0; d < 3; ++d) {
            std::vector<std::pair<int, size_t>> sets;
            // Takes in the device's own sets and those already delivered too: repeats must do no
            // harm, and each device gets its own shuffled order.
            for (int from = 0; from < 3; ++from)
                for (size_t i = 0; i < made[size_t(from)].size(); ++i)
                    sets.emplace_back(from, i);
            std::shuffle(sets.begin(), sets.end(), random);
            for (const auto& [from, i] : sets)
                deliver(d, from, i);
        }
    }
};
} // namespace

// The slots share no members, so each builds its own devices and can run alone. A slot whose name
// ends in _data supplies the rows for the slot of the same name.
class TestState : public QObject {
    Q_OBJECT
private slots:
    void stampsAndClock() {
        using syncing::Stamp;
        // The text is wall time, count and device, joined by dots.
        const Stamp s = Stamp::fromString("1700000000000.3.dev-1");
        QCOMPARE(s.wall, 1700000000000);
        QCOMPARE(s.count, 3u);
        QCOMPARE(s.device, QStringLiteral("dev-1"));
        QCOMPARE(s.toString(), "1700000000000.3.dev-1");
        // A default stamp comes before a real one, so it can stand for "nothing yet".
        QVERIFY(Stamp() < s);
        QVERIFY(Stamp::fromString("1700000000000.3.a") < s);
        // The count decides before the device does: 4 with device a is later than 3 with dev-1,
        // though "a" sorts first.
        QVERIFY(s < Stamp::fromString("1700000000000.4.a"));
        // Missing parts, signs, leading zeros, blanks and line ends are refused. 4294967296 is one
        // more than a 32-bit count holds, and the twenty nines do not fit a 64-bit time.
        for (const char* bad : {"", "1.2", "1.2.", ".2.a", "1..a", "01.2.a", "-1.2.a", "1.2.a b",
                                "1.4294967296.a", "99999999999999999999.0.a", "1.2.a\n"})
            QVERIFY_THROWS_EXCEPTION(VorlixError, Stamp::fromString(bad));

        // The clock follows the wall clock when it is ahead, and the latest stamp seen when not.
        Clock clock(QStringLiteral("me"));
        QCOMPARE(clock.next(5000).toString(), "5000.0.me");
        QCOMPARE(clock.next(5000).toString(), "5000.1.me");
        // The wall clock went back to 4000, but the stamp stays at 5000 and counts on, so stamps
        // of one device keep rising.
        QCOMPARE(clock.next(4000).toString(), "5000.2.me");
        clock.observe(Stamp::fromString("9000.7.other"));
        // The stamp seen, 9000.7, is ahead of the wall clock at 6000, so the next one is 9000.8,
        // just after it.
        QCOMPARE(clock.next(6000).toString(), "9000.8.me");
        // Once the wall clock passes the last stamp it takes over again and the count returns to
        // 0.
        QCOMPARE(clock.next(9001).toString(), "9001.0.me");
    }

    void ids() {
        // One record without an id, two that share x, and one with its id already last: the cases
        // giveIds() has to tell apart.
        AccountList list{makeAccount({{"name", "A"}}), makeAccount({{"id", "x"}, {"name", "B"}}),
                         makeAccount({{"name", "C"}, {"id", "x"}}),
                         makeAccount({{"name", "D"}, {"id", "y"}})};
        // True says that the list was changed.
        QVERIFY(syncing::giveIds(list));
        QSet<QString> seen;
        for (const Account& a : list) {
            const QString id = syncing::idOf(a);
            QVERIFY(!seen.contains(id));
            seen.insert(id);
            // The id must end up as the record's last key, also where it stood first, as in the
            // second record.
            QCOMPARE(std::prev(a.json().end()).key(), "id");
        }
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$"))
                    .match(syncing::idOf(list[0]))
                    .hasMatch());
        QCOMPARE(syncing::idOf(list[1]), QStringLiteral("x"));  // moved last, kept
        QVERIFY(syncing::idOf(list[2]) != QStringLiteral("x")); // the second holder gets a new one
        QCOMPARE(dump(list[3]), QStringLiteral("{\"name\":\"D\",\"id\":\"y\"}"));
        // A second call finds nothing to do and says so, so passing a list through again does not
        // alter it.
        QVERIFY(!syncing::giveIds(list));
    }

    // Per field, the latest stamp wins, whatever order the changes meet in.
    void latestWriteWinsPerField_data() {
        QTest::addColumn<qint64>("aAt");
        QTest::addColumn<QString>("aKey");
        QTest::addColumn<qint64>("bAt");
        QTest::addColumn<QString>("bKey");
        // Whether b took in a's edit before making its own, which is what separates the last two
        // rows.
        QTest::addColumn<bool>("bSawA");
        QTest::addColumn<QString>("expected"); // name/issuer
        QTest::newRow("later edit wins")
            << 2000ll << "name" << 3000ll << "name" << false << "B/Issuer";
        // Both stamps are 2000 with count 0, so the device decides, and b sorts after a.
        QTest::newRow("same time: device breaks the tie")
            << 2000ll << "name" << 2000ll << "name" << false << "B/Issuer";
        QTest::newRow("edits of two fields both stay")
            << 2000ll << "name" << 3000ll << "issuer" << false << "A/B";
        // b has not seen the stamp of 9000, so its own is 3000 and loses, even if its user edited
        // later.
        QTest::newRow("concurrent: the clock ahead wins")
            << 9000ll << "name" << 3000ll << "name" << false << "A/Issuer";
        // b has observed 9000, so its edit at wall time 3000 is stamped 9000 with a higher count
        // and wins.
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
        // Each device writes its own letter, so the expected text shows whose edit won in each
        // field.
        a.byId("r").json()[aKey.toStdString()] = "A";
        const State fromA = a.pass(aAt);
        if (bSawA)
            b.receive(fromA);
        b.byId("r").json()[bKey.toStdString()] = "B";
        const State fromB = b.pass(bAt);
        a.receive(fromB);
        // Where b saw the edit already this is a second delivery, which must change nothing.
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
        // Takes out r, the first record; s stays untouched on both devices.
        a.list.removeFirst();
        const State fromA = a.pass(deleteAt);
        b.byId("r").json()["note"] = "edited";
        // The edit is made without knowledge of the delete, so the stamps alone decide whether r
        // is shown.
        const State fromB = b.pass(editAt);
        a.receive(fromB);
        b.receive(fromA);
        QCOMPARE(a.list, b.list);
        QCOMPARE(a.holds("r"), shown);
        // A revived record is no longer offered for restoring, though its delete mark is still in
        // the state.
        QCOMPARE(a.merged.recentlyDeleted(4000).size(), shown ? 0 : 1);
        if (shown)
            QCOMPARE(a.byId("r").note(), QStringLiteral("edited"));
    }

    // A change of a record that arrives before the record was made shows nothing until then.
    void nothingShownBeforeItsMaking() {
        Device a("a"), b("b"), c("c");
        a.list << record("r", "r");
        const State made = a.pass(1000);
        b.receive(made);
        b.byId("r").json()["name"] = "renamed";
        const State edit = b.pass(2000);
        // c gets the edit of r without the set that made it.
        c.receive(edit);
        QVERIFY(c.list.isEmpty());
        // r is in c's state but not in its view, so its absence from the list must not be read as
        // a delete; otherwise a late delivery would erase records everywhere.
        QVERIFY(c.merged.changesFrom(c.list, c.clock, 3000).isEmpty()); // and deletes nothing
        c.receive(made);
        QCOMPARE(c.ids(), (QStringList{"r"}));
        // The making arrives last but its name is stamped 1000, so the rename of 2000 holds.
        QCOMPARE(c.list[0].name(), QStringLiteral("renamed"));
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
        // At day 41 the delete of r is one day old and listed, while that of s, from day 2, is 39
        // days old and left out.
        const auto deleted = b.merged.recentlyDeleted(41 * kDay);
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted[0].id, QStringLiteral("r"));
        QCOMPARE(deleted[0].name, QStringLiteral("r"));
        QCOMPARE(deleted[0].issuer, QStringLiteral("Issuer"));
        QCOMPARE(deleted[0].when.toMSecsSinceEpoch(), 40 * kDay);
        // Asked as of day 3, both are listed: the delete of r, at day 40, lies ahead of that time
        // and still counts as recent.
        QCOMPARE(b.merged.recentlyDeleted(3 * kDay).size(), 2);
        QCOMPARE(b.merged.recentlyDeleted(3 * kDay)[0].id, QStringLiteral("r"));

        const State back = b.merged.restore(QStringLiteral("r"), b.clock, 41 * kDay);
        QVERIFY(!back.isEmpty());
        // restore() only returns the changes, so b has to take them in as a does.
        b.receive(back);
        a.receive(back);
        QCOMPARE(a.ids(), (QStringList{"r", "t"}));
        QCOMPARE(a.list, b.list);
        QVERIFY(a.merged.recentlyDeleted(41 * kDay).isEmpty());
        QVERIFY(b.merged.restore(QStringLiteral("t"), b.clock, 42 * kDay).isEmpty()); // shown
        QVERIFY(b.merged.restore(QStringLiteral("s"), b.clock, 42 * kDay).isEmpty()); // too old
        // At day 32 the delete of s is exactly 30 days old and can still be undone; at day 42 it
        // is 40 days old and the result is empty.
        QVERIFY(!b.merged.restore(QStringLiteral("s"), b.clock, 32 * kDay).isEmpty());
        // An unknown id gives an empty change set, not an exception.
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
        // Taking W out names the addition of 1000, the one b has seen.
        const State out = b.pass(2000);
        b.byId("r").setOptionalKey("groups", {"H", "W"});
        // Putting W back makes a new addition, stamped 3000, that a does not know of yet.
        const State in = b.pass(3000);
        a.byId("r").setOptionalKey("groups", {"H", "X"});
        // The removal is stamped 4000 but names the addition of 1000 alone, so that of 3000
        // outlives it despite the later stamp.
        const State fromA = a.pass(4000);
        for (const State* s : {&out, &in})
            a.receive(*s);
        b.receive(fromA);
        QCOMPARE(a.list, b.list);
        // In the order of the surviving additions: H from 1000, W from 3000, X from 4000.
        QCOMPARE(a.byId("r").groups(), (QStringList{"H", "W", "X"}));

        // Once seen, a removal takes it out.
        a.byId("r").setOptionalKey("groups", {"H", "X"});
        // By now a has seen the addition of 3000, so this removal covers it and W goes on both
        // devices.
        b.receive(a.pass(5000));
        QCOMPARE(b.byId("r").groups(), (QStringList{"H", "X"}));
        a.byId("r").setOptionalKey("groups", nlohmann::ordered_json::array());
        b.receive(a.pass(6000));
        // With no group left the key itself disappears; no empty list is shown.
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
        // b writes 3 at 3000, later than the 5 written at 2000. By stamps 3 would win, but the
        // larger number does, so a counter does not fall back to codes already used.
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
        // Rebuilt through text, so the records share nothing with the state and the diff has to
        // compare the values themselves.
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
        // The first entry is the stamp's index, so the object of changed keys is the second. Both
        // edits of the pass stand in one run; issuer and secret are left out.
        const Json& values = changes["records"][0]["values"][1];
        QCOMPARE(values.size(), 2u);
        QCOMPARE(values["name"], "renamed");
        // An erased key travels as null: leaving it out would read as unchanged.
        QVERIFY(values["note"].is_null());

        AccountList withoutId{makeAccount({{"name", "x"}})};
        // The id ties a list entry to its record, so a missing or repeated one is refused rather
        // than guessed; callers run giveIds() first.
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
        // Written straight into the JSON this key lands after the id; the view moves the id back
        // to the end.
        a.byId("r").json()["zzz"] = 1;
        a.byId("r").setOptionalKey("counter", 2);
        b.receive(a.pass(2000));
        QCOMPARE(dump(b.list[0]), QStringLiteral("{\"secret\":\"S\",\"name\":\"r\",\"counter\":2,"
                                                 "\"favorite\":true,\"icon\":\"none\","
                                                 "\"zzz\":1,\"id\":\"r\"}"));
        // a's list comes from its own view and b's from the changes received; the texts must match
        // to the letter.
        QCOMPARE(dump(a.list[0]), dump(b.list[0]));
    }

    // Moves: only the fewest records get new positions, and every device shows the new order.
    void reorderMovesTheFewest_data() {
        QTest::addColumn<QString>("order"); // of the records 0..7; letters are new records
        // How many records must carry a new position. The longest run already in order keeps its
        // keys; the other records get new ones.
        QTest::addColumn<int>("positions");
        QTest::newRow("unchanged") << "01234567" << 0;
        QTest::newRow("last to first") << "70123456" << 1;
        QTest::newRow("first to last") << "12345670" << 1;
        QTest::newRow("two swapped") << "01243567" << 1;
        // No two records are in the old order, so one can stay and seven move.
        QTest::newRow("reversed") << "76543210" << 7;
        // Either block can stay as it is, and the four of the other one move.
        QTest::newRow("two blocks swapped") << "45670123" << 4;
        QTest::newRow("new ones between") << "0a1b2345cd67" << 4;
        QTest::newRow("new ones at both ends") << "ab01234567cd" << 4;
        // 0 to 6 are still in order, so one position goes to 7 and one to the new a.
        QTest::newRow("one moved, one new beside it") << "0127a3456" << 2;
        // 0, 2 and 5 keep their order and 6 moves. The deleted records need no position.
        QTest::newRow("some deleted, one moved") << "0625" << 1;
    }
    void reorderMovesTheFewest() {
        QFETCH(QString, order);
        QFETCH(int, positions);
        Device a("a"), b("b");
        startTogether(a, b, {"0", "1", "2", "3", "4", "5", "6", "7"});
        AccountList next;
        // The new order is built aside because byId() reads the old list until it is replaced.
        for (QChar c : order) {
            const std::string id(1, char(c.unicode()));
            next << (c.isDigit() ? a.byId(id.c_str()) : record(id.c_str(), id.c_str()));
        }
        a.list = next;
        const State changes = a.pass(2000);
        QCOMPARE(moved(changes).size(), positions);
        b.receive(changes);
        // b had the old order and gets just the changed positions, so these must fit among the
        // keys it already holds.
        QCOMPARE(b.ids().join(QString()), order);
        QCOMPARE(a.list, b.list);
    }

    // Moves of two devices at once both hold; inserts at one spot on both stand in id order.
    void concurrentMovesAndInserts() {
        Device a("a"), b("b");
        startTogether(a, b, {"0", "1", "2", "3"});
        // Each device moves one record and leaves the keys of the others alone, so both moves can
        // hold at once: 3 goes first and 0 last.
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
        // Equal keys settled by id are a stable order, so showing them must not lead to new
        // changes.
        QVERIFY(a.merged.changesFrom(a.list, a.clock, 4000).isEmpty());
        // A record put between those two moves one of them as well.
        a.list.insert(3, record("z", "z"));
        const State more = a.pass(4000);
        // x and y have the same key and nothing fits between equal keys, so one of them gets a new
        // position along with z.
        QCOMPARE(moved(more).size(), 2);
        b.receive(more);
        QCOMPARE(b.ids(), (QStringList{"3", "1", "x", "z", "y", "2", "0"}));
    }

    // Keys stay short one at a time at either end, and grow slowly at one spot in the middle,
    // each new record before the one put there last, or after it.
    void positionKeysStayShort_data() {
        QTest::addColumn<int>(
            "spot"); // 0: first, -1: last, 1: after the first, 2: after the last new
        // The most characters a key may have after 300 insertions, each in a pass of its own.
        QTest::addColumn<int>("longest");
        QTest::newRow("first") << 0 << 3;
        QTest::newRow("last") << -1 << 3;
        QTest::newRow("before the last one put") << 1 << 12;
        QTest::newRow("after the last one put") << 2 << 12;
    }
    void positionKeysStayShort() {
        QFETCH(int, spot);
        QFETCH(int, longest);
        Device a("a");
        a.list << record("p", "p") << record("q", "q");
        a.pass(1000);
        for (int i = 0; i < 300; ++i) {
            const QByteArray id = QByteArray::number(i);
            // For spot 2 the place moves along: 1, then 2, then 3, right behind the record put
            // there last. Spot 1 stays right after p, in front of the last one.
            const qsizetype at = spot < 0 ? a.list.size() : spot == 2 ? 1 + i : spot;
            a.list.insert(at, record(id.constData(), "n"));
            a.pass(2000 + i);
        }
        // Insertions at the front push p to index 300; in the other rows it is still first.
        QCOMPARE(syncing::idOf(a.list[spot == 0 ? 300 : 0]), QStringLiteral("p"));
        QVERIFY2(longestPositionKey(a.merged) <= size_t(longest),
                 QByteArray::number(qulonglong(longestPositionKey(a.merged))));
    }
    // Ten thousand new records between two: keys spread evenly.
    void aBatchGetsShortKeys() {
        Device a("a");
        a.list << record("p", "p") << record("q", "q");
        a.pass(1000);
        AccountList batch;
        for (int i = 0; i < 10000; ++i)
            batch << record(QByteArray::number(i).constData(), "n");
        // One pass places the whole batch, so the keys can be chosen together instead of halving
        // the same gap again and again.
        a.list = AccountList{a.list[0]} + batch + AccountList{a.list[1]};
        a.pass(2000);
        QCOMPARE(a.list.size(), 10002);
        QCOMPARE(syncing::idOf(a.list.last()), QStringLiteral("q"));
        QVERIFY(longestPositionKey(a.merged) <= 5);
    }

    void replicasEndEqual() {
        // SEED=N runs from seed N on.
        const unsigned first = std::max(1, qEnvironmentVariableIntValue("SEED"));
        for (unsigned seed = first; seed <= 200; ++seed) {
            Run run(seed);
            // Stops at the first failure; the steps after it would only add noise.
            for (int i = 0; i < 80 && run.failure.isEmpty(); ++i) {
                run.step();
                // Checked after each step, since a record lost for a while might be back once the
                // run has finished.
                run.checkNothingLost();
            }
            run.finish();
            run.checkNothingLost();
            const QByteArray where = "seed " + QByteArray::number(seed) + ": ";
            QVERIFY2(run.failure.isEmpty(), where + run.failure.toUtf8());
            // Order and records first, for the clearer failure. Comparing the merged states goes
            // further, as it also covers what the view does not show, such as deleted records.
            for (int d : {1, 2}) {
                QVERIFY2(run.devices[size_t(d)].ids() == run.devices[0].ids(), where);
                QVERIFY2(run.devices[size_t(d)].list == run.devices[0].list, where);
                QVERIFY2(run.devices[size_t(d)].merged == run.devices[0].merged, where);
            }
            // Equal replicas could still be equally wrong, so the result is also compared with the
            // rules worked out separately from the change sets.
            Model model;
            for (const auto& sets : run.made)
                for (const State& changes : sets)
                    model.take(changes);
            // The ids are compared before the records, so a wrong order is reported with both
            // orders written out.
            const auto [ids, accounts] = model.list();
            QVERIFY2(ids == run.devices[0].ids(), where + ids.join(u' ').toUtf8() + " / " +
                                                      run.devices[0].ids().join(u' ').toUtf8());
            QVERIFY2(accounts == run.devices[0].list, where);
        }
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
        // After the move the order is t, r, s, so index 2 is s.
        a.list.removeAt(2); // s
        b.receive(a.pass(3000));
        // A value may be a whole structure, with a fraction, text beyond ASCII and a null inside
        // it; that inner null is data, not an erased key.
        b.byId("r").json()["name"] = Json{{"nested", {1, 2.5, nullptr, "é"}}};
        a.receive(b.pass(4000));
        const Json json = a.merged.toJson();
        const State back = State::fromJson(json);
        QVERIFY(back == a.merged);
        // b has taken in the same changes, so the state read back equals its state as well.
        QVERIFY(back == b.merged);
        QVERIFY(sameJson(back.toJson(), json));
        QVERIFY(State::fromJson(Json(json)) == back);
        // A state read holds no views yet: its diff reads the values.
        QVERIFY(back.changesFrom(a.list, a.clock, 5000).isEmpty());
        AccountList edited = a.list;
        edited[0].json()["note"] = "changed";
        // One record differs, and the size counts records.
        QCOMPARE(back.changesFrom(edited, a.clock, 5000).size(), 1);
        QCOMPARE(back.view(), a.list);
        QCOMPARE(back.size(), a.merged.size());
        QCOMPARE(back.latest(), a.merged.latest());
        QVERIFY(State::fromJson(State().toJson()).isEmpty());
    }

    // Anything but what toJson() writes is refused, without a crash.
    void fromJsonRefusesTheMalformed() {
        Device a("a");
        // Groups and a counter are included so that the cases below have these members to damage.
        a.list << makeAccount(
            {{"name", "r"}, {"secret", "S"}, {"groups", {"W"}}, {"counter", 2}, {"id", "r"}});
        a.pass(1000);
        a.byId("r").json()["name"] = "later";
        // The second pass adds a later stamp, needed by the cases that swap or repeat stamps.
        a.pass(2000);
        const Json good = a.merged.toJson();
        // The undamaged form must be read first; otherwise each refusal below could have some
        // other cause.
        QVERIFY(State::fromJson(good) == a.merged);
        const std::vector<std::pair<const char*, std::function<void(Json&)>>> cases = {
            {"not an object", [](Json& j) { j = Json::array(); }},
            {"no records", [](Json& j) { j = Json::object(); }},
            {"another member", [](Json& j) { j["more"] = 1; }},
            {"records an object", [](Json& j) { j["records"] = Json::object(); }},
            {"record not an object", [](Json& j) { j["records"][0] = 1; }},
            {"no id", [](Json& j) { j["records"][0].erase("id"); }},
            {"id not first",
             [](Json& j) {
                 // Copied before the erase. Set again, the id becomes the last member of the
                 // ordered object, which is the only difference.
                 const Json id = j["records"][0]["id"];
                 j["records"][0].erase("id");
                 j["records"][0]["id"] = id;
             }},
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
            {"values an object", [](Json& j) { j["records"][0]["values"] = Json::object(); }},
            {"values without a stamp", [](Json& j) { j["records"][0]["values"].erase(0); }},
            {"an empty run", [](Json& j) { j["records"][0]["values"][1] = Json::object(); }},
            {"a value twice",
             [](Json& j) {
                 // Repeats the first run under the same stamp, so its keys have two values.
                 auto& v = j["records"][0]["values"];
                 v.push_back(v[0]);
                 v.push_back(v[1]);
             }},
            {"id as a value", [](Json& j) { j["records"][0]["values"][1]["id"] = "x"; }},
            {"counter as a value", [](Json& j) { j["records"][0]["values"][1]["counter"] = 1; }},
            {"value too deep",
             [](Json& j) {
                 // Forty lists inside one another, to see that depth is limited before it can use
                 // up the stack.
                 Json deep = 1;
                 for (int i = 0; i < 40; ++i)
                     deep = Json::array({deep});
                 j["records"][0]["values"][1]["name"] = deep;
             }},
            {"position not a key", [](Json& j) { j["records"][0]["position"][0] = "b0"; }},
            {"position ends in 0", [](Json& j) { j["records"][0]["position"][0] = "a0V0"; }},
            {"position odd digit", [](Json& j) { j["records"][0]["position"][0] = "a0-"; }},
            {"position empty", [](Json& j) { j["records"][0]["position"][0] = ""; }},
            {"position a number", [](Json& j) { j["records"][0]["position"][0] = 1; }},
            {"group not two lists", [](Json& j) { j["records"][0]["groups"]["W"] = {0}; }},
            {"group tag twice",
             [](Json& j) {
                 // The same stamp index twice among the additions of one group.
                 j["records"][0]["groups"]["W"][0] = Json::array({0, 0});
             }},
            {"counter zero", [](Json& j) { j["records"][0]["counter"] = 0; }},
            {"counter negative", [](Json& j) { j["records"][0]["counter"] = -3; }},
            {"counter text", [](Json& j) { j["records"][0]["counter"] = "2"; }},
            {"counter huge", [](Json& j) { j["records"][0]["counter"] = std::uint64_t(1) << 63; }},
            {"counter fraction", [](Json& j) { j["records"][0]["counter"] = 2.5; }},
        };
        for (const auto& [name, change] : cases) {
            // A fresh copy for each case, so damage does not pile up.
            Json bad = good;
            change(bad);
            bool refused = false;
            try {
                // Only VorlixError counts as a refusal. An exception of another type, such as one
                // from the JSON library, is not caught here and fails the test.
                State::fromJson(bad);
            } catch (const VorlixError&) {
                refused = true;
            }
            QVERIFY2(refused, name);
        }
    }
};

// Runs with a core application and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestState)
#include "tst_state.moc"
