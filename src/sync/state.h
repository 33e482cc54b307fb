// The merged account list of every device that syncs through one folder: a value that grows
// only by join(), so that every device that has read the same changes holds the same list,
// whatever order the changes came in, however often, and with some still missing for a while.
#pragma once

#include "core/account.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace syncing {

// A stamp of a hybrid logical clock: the wall time in milliseconds, a counter for stamps given
// within the same millisecond or after a later one was seen, and the device that gave it to break
// ties. Ordered by the three in that order; a null stamp is before every other.
struct Stamp {
    qint64 wall = 0;
    quint32 count = 0;
    QString device;
    bool isNull() const { return wall == 0 && count == 0 && device.isEmpty(); }
    int compare(const Stamp& other) const;
    bool operator<(const Stamp& other) const { return compare(other) < 0; }
    bool operator==(const Stamp& other) const { return compare(other) == 0; }
    bool operator!=(const Stamp& other) const { return compare(other) != 0; }
    // "WALL.COUNT.DEVICE", the way stamps are written in the state's JSON.
    std::string toString() const;
    // Throws VorlixError for text that is not a stamp.
    static Stamp fromString(const std::string& text);
};

// A device's clock: every stamp it gives is later than every stamp it gave or saw, and follows the
// wall clock when that is ahead, so a device whose clock is behind cannot lose a later edit.
class Clock {
public:
    explicit Clock(QString device = QString(), Stamp last = Stamp());
    const QString& device() const { return m_device; }
    Stamp last() const { return m_last; }
    // A stamp later than last() and than the wall time `nowMs`.
    Stamp next(qint64 nowMs);
    // Takes in a stamp read from another device's changes.
    void observe(const Stamp& stamp);

private:
    QString m_device;
    Stamp m_last;
};

// A new record or device id: a random lower-case UUID without braces.
QString newId();
// The record's "id" key; empty when it has none (or it is not text).
QString idOf(const Account& record);
// Gives every record an id, kept as the record's last key: a new one where it has none or where
// an earlier record already has the same one. True when any record changed.
bool giveIds(AccountList& list);

// A record that was deleted and can still be brought back.
struct Deleted {
    QString id;
    QString name;
    QString issuer;
    QDateTime when; // the delete's stamp, as a local time
};
inline constexpr qint64 kRestoreDays = 30;

// What the state keeps of each record: every key but "id" as a last-writer-wins value (a key set
// to null is absent), its groups as a set in which an addition wins over a concurrent removal, a
// counter-based record's counter as the largest value seen, its place in "your order" as a
// position key between its neighbours', and when it was last deleted. A record is shown once
// the change that made it has arrived, while its latest change is later than its latest delete.
// The changes of one pass share one stamp (each value is a register of its own), but for the
// group additions of a record, which follow one another so as to keep their order.
class State {
public:
    // The changes that bring this state to `local` (the accounts file as it is now, every record
    // with an id), stamped by `clock` with the wall time `nowMs`: a field for each value that
    // differs from view(), group additions and removals, a higher counter, a new position for each
    // record that moved (the fewest that keep the order), a delete for each record of view() that
    // `local` no longer holds. A record of `local` without an id, or two with the same, is a
    // fault (VorlixError): give ids first. Empty when `local` equals view(). A counter lower than
    // the state's, and groups in another order, are no change: view() keeps the largest counter
    // and orders groups by their latest addition. Fastest for a list read back from view().
    State changesFrom(const AccountList& local, Clock& clock, qint64 nowMs) const;
    // The change that brings back the deleted record `id`: empty when there is none, or its
    // delete is older than kRestoreDays at `nowMs`.
    State restore(const QString& id, Clock& clock, qint64 nowMs) const;

    // Takes in `other`: commutative, associative and idempotent.
    void join(const State& other);
    // The same, taking over what `other` holds (a state just read from a file).
    void join(State&& other);

    // The records shown, in "your order" (by position key, then by id), each holding its keys in
    // the order the record had when it was made (keys added later where Account::setOptionalKey
    // puts them), "counter" and "groups" only when not at their defaults, "id" last.
    AccountList view() const;
    // The deleted records that can still be brought back at `nowMs`, the latest first.
    QList<Deleted> recentlyDeleted(qint64 nowMs) const;

    bool isEmpty() const { return m_records.empty(); }
    // The latest stamp this state holds (null when empty), and the latest of each device.
    Stamp latest() const { return m_latest; }
    std::map<QString, Stamp> latestByDevice() const;
    // How many values and marks it holds: what decides when a log is long enough to be replaced
    // by a snapshot.
    qsizetype size() const;

    // The state as JSON, and back; fromJson() throws VorlixError for anything else. A state read
    // makes its records ready to be shown when a join takes them over (join(State&&); reading
    // into an empty state that way too): used on its own, its view() and changesFrom() read
    // every value (10,000 records: 15 and 11 ms, instead of 1 ms).
    nlohmann::ordered_json toJson() const;
    static State fromJson(const nlohmann::ordered_json& json);
    // The same, taking the values over from `json` instead of copying them.
    static State fromJson(nlohmann::ordered_json&& json);

    bool operator==(const State& other) const;

private:
    struct Value {
        nlohmann::ordered_json value; // null: the key is absent
        Stamp stamp;
    };
    struct Tags {
        std::set<Stamp> added;   // one tag per addition
        std::set<Stamp> removed; // the additions a removal saw
    };
    struct Record {
        // Every key but "id", "counter" and "groups".
        std::map<std::string, Value> fields;
        Stamp made;                        // when the record was made (null: not yet seen)
        std::vector<std::string> keyOrder; // the keys' order when the record was made
        std::map<QString, Tags> groups;
        qint64 counter = 0;
        Value position; // text: a position key
        Stamp touched;  // the latest change but a delete
        Stamp deleted;
        // The record as view() shows it, kept up to date by every change, so that a list read
        // back from view() is known unchanged without reading its values.
        Account shown;
        bool viewed = false; // whether `shown` is up to date (a record read is not, until joined)
        bool isShown() const { return !made.isNull() && deleted < touched; }
        bool operator==(const Record& other) const;
    };
    // Records are shared between copies of a state until one of them changes (the merge of three
    // states of 10,000 records, which starts from a copy of one: 52 to 20 ms).
    struct Slot {
        std::shared_ptr<Record> record;
        qsizetype rank = -1; // its place in view(); -1: not shown
        const Record& get() const { return *record; }
        Record& edit();
    };
    using Entry = std::pair<const QString, Slot>;
    Record& edit(const QString& id);
    static State read(nlohmann::ordered_json& json, bool take);
    static bool joinRecord(Record& into, const Record& from);
    static bool adds(const Record& into, const Record& from);
    static void refresh(const QString& id, Record& record);
    static Account render(const QString& id, const Record& record);
    void join(const State& other, bool owned);
    static void diffRecord(const Account& local, const Record* known, Record& change, Stamp& pass,
                           Clock& clock, qint64 nowMs);
    std::vector<const Entry*> shownInOrder() const;
    void rank();
    std::map<QString, Slot> m_records;
    Stamp m_latest;
    qsizetype m_shown = 0;
};

} // namespace syncing
