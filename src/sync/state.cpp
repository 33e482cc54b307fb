// The merged state: stamps, the clock, and the join of per-record registers and sets.
#include "sync/state.h"

#include "core/errors.h"

#include <QSet>
#include <QUuid>
#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

namespace syncing {

namespace {
using Json = nlohmann::ordered_json;
using namespace std::string_view_literals;

// The last millisecond of the year 9999: later walls are refused, so a stamp never overflows.
constexpr qint64 kMaxWall = 253402300799999;
constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;

[[noreturn]] void damaged(const std::string& what) {
    throw VorlixError("The sync state is damaged: " + what);
}

// ---- Position keys ----------------------------------------------------------------------------
// A key is an integer part (a head letter that tells how many base-62 digits follow: "a0".."az"
// then "b00".., and "Zz" downwards from "a0") and a fraction of base-62 digits that never ends in
// "0". Keys compare as plain text. Appending or prepending one at a time grows keys by one digit
// per 62^n steps; a run of new records between two neighbours is spread evenly between them.
constexpr std::string_view kDigits =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kBase = 62;
const std::string kSmallestInteger = "A" + std::string(26, '0');

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 36;
    return -1;
}

int integerLength(char head) {
    if (head >= 'a' && head <= 'z')
        return head - 'a' + 2;
    if (head >= 'A' && head <= 'Z')
        return 'Z' - head + 2;
    return 0;
}

bool isPositionKey(const std::string& key) {
    if (key.empty())
        return false;
    const size_t n = size_t(integerLength(key[0]));
    if (n == 0 || key.size() < n)
        return false;
    for (size_t i = 1; i < key.size(); ++i)
        if (digitValue(key[i]) < 0)
            return false;
    // Nothing sorts before the smallest integer alone; a fraction never ends in 0.
    return key != kSmallestInteger && (key.size() == n || key.back() != '0');
}

// A fraction strictly between `a` and `b` (b empty: no upper bound); a < b, neither ends in 0.
std::string midpoint(const std::string& a, const std::string& b) {
    if (!b.empty()) {
        size_t n = 0;
        while (n < b.size() && (n < a.size() ? a[n] : '0') == b[n])
            ++n;
        if (n > 0)
            return b.substr(0, n) +
                   midpoint(n < a.size() ? a.substr(n) : std::string(), b.substr(n));
    }
    const int da = a.empty() ? 0 : digitValue(a[0]);
    const int db = b.empty() ? kBase : digitValue(b[0]);
    if (db - da > 1)
        return std::string(1, kDigits[size_t((da + db + 1) / 2)]);
    if (b.size() > 1)
        return b.substr(0, 1);
    return std::string(1, kDigits[size_t(da)]) + midpoint(a.empty() ? a : a.substr(1), {});
}

std::optional<std::string> incrementInteger(const std::string& x) {
    std::string digits = x.substr(1);
    for (size_t i = digits.size(); i-- > 0;) {
        const int d = digitValue(digits[i]) + 1;
        if (d < kBase) {
            digits[i] = kDigits[size_t(d)];
            return x[0] + digits;
        }
        digits[i] = '0';
    }
    if (x[0] == 'Z')
        return std::string("a0");
    if (x[0] == 'z')
        return std::nullopt;
    const char head = char(x[0] + 1);
    if (head > 'a')
        digits.push_back('0');
    else
        digits.pop_back();
    return head + digits;
}

std::optional<std::string> decrementInteger(const std::string& x) {
    std::string digits = x.substr(1);
    for (size_t i = digits.size(); i-- > 0;) {
        const int d = digitValue(digits[i]) - 1;
        if (d >= 0) {
            digits[i] = kDigits[size_t(d)];
            return x[0] + digits;
        }
        digits[i] = 'z';
    }
    if (x[0] == 'a')
        return std::string("Zz");
    if (x[0] == 'A')
        return std::nullopt;
    const char head = char(x[0] - 1);
    if (head < 'Z')
        digits.push_back('z');
    else
        digits.pop_back();
    return head + digits;
}

// A key strictly between `a` and `b`, either of them empty for no bound; a < b.
std::string keyBetween(const std::string& a, const std::string& b) {
    if (a.empty() && b.empty())
        return "a0";
    if (a.empty()) {
        const std::string ib = b.substr(0, size_t(integerLength(b[0])));
        if (ib == kSmallestInteger)
            return ib + midpoint({}, b.substr(ib.size()));
        if (ib < b)
            return ib;
        if (auto lower = decrementInteger(ib))
            return *lower;
        damaged("no position before " + b);
    }
    const std::string ia = a.substr(0, size_t(integerLength(a[0])));
    const std::string fa = a.substr(ia.size());
    if (b.empty()) {
        if (auto higher = incrementInteger(ia))
            return *higher;
        return ia + midpoint(fa, {});
    }
    const std::string ib = b.substr(0, size_t(integerLength(b[0])));
    if (ia == ib)
        return ia + midpoint(fa, b.substr(ib.size()));
    auto higher = incrementInteger(ia);
    if (higher && *higher < b)
        return *higher;
    return ia + midpoint(fa, {});
}

// One key between two bounds: next to the longer one (most often the key put there last), by one
// step of its last digit, which leaves the room towards the other for the next records put at the
// same spot; otherwise halfway. 1,000 records put one by one, each before the one put last, take
// keys of 35 characters, where halving every time took 169 (2,000 put at random places: 11
// instead of 6).
std::string oneBetween(const std::string& a, const std::string& b) {
    const auto lastIsFraction = [](const std::string& key) {
        return key.size() > size_t(integerLength(key[0]));
    };
    if (a.size() > b.size()) {
        const int d = digitValue(a.back());
        if (d + 1 < kBase) {
            std::string key = a;
            key.back() = kDigits[size_t(d + 1)];
            if (key < b)
                return key;
        }
    } else if (b.size() > a.size()) {
        const int d = digitValue(b.back());
        if (d > (lastIsFraction(b) ? 1 : 0)) {
            std::string key = b;
            key.back() = kDigits[size_t(d - 1)];
            if (a < key)
                return key;
        }
    }
    return keyBetween(a, b);
}

// `n` increasing keys strictly between `a` and `b`: spread by halving when both are bounds.
void keysBetween(const std::string& a, const std::string& b, size_t n,
                 std::vector<std::string>& out) {
    if (n == 0)
        return;
    if (n == 1 && !a.empty() && !b.empty()) {
        out.push_back(oneBetween(a, b));
        return;
    }
    if (a.empty() != b.empty() || n == 1) {
        // Towards an open end, one after the other: keys grow by a digit per 62^k steps.
        std::vector<std::string> run;
        std::string edge = a.empty() ? b : a;
        for (size_t i = 0; i < n; ++i) {
            edge = a.empty() ? keyBetween({}, edge) : keyBetween(edge, b);
            run.push_back(edge);
        }
        if (a.empty() && !b.empty())
            std::reverse(run.begin(), run.end());
        out.insert(out.end(), run.begin(), run.end());
        return;
    }
    if (a.empty() && b.empty()) {
        const std::string first = keyBetween({}, {});
        out.push_back(first);
        keysBetween(first, {}, n - 1, out);
        return;
    }
    const size_t left = n / 2;
    const std::string middle = keyBetween(a, b);
    keysBetween(a, middle, left, out);
    out.push_back(middle);
    keysBetween(middle, b, n - left - 1, out);
}

// ---- Records ----------------------------------------------------------------------------------

bool isSpecialKey(std::string_view key) {
    return key == "id" || key == "counter" || key == "groups";
}

int optionalRank(std::string_view key) {
    for (int i = 0; i < int(std::size(kOptionalKeys)); ++i)
        if (key == kOptionalKeys[i])
            return i;
    return -1;
}

// A value that takes the place of another with the same stamp: only damaged or hand-made
// states hold two, and the larger text wins so that every device picks the same.
bool wins(const Json& value, const Stamp& stamp, const Json& oldValue, const Stamp& oldStamp) {
    const int c = stamp.compare(oldStamp);
    if (c != 0)
        return c > 0;
    return value != oldValue && value.dump() > oldValue.dump();
}

void raise(Stamp& into, const Stamp& stamp) {
    if (into < stamp)
        into = stamp;
}

// The groups a record is in: by their latest live addition, then by name. A group added on this
// device goes last, where the person put it, and groups added together keep their order.
template <typename Groups> QStringList liveGroups(const Groups& groups) {
    std::vector<std::pair<const Stamp*, const QString*>> live;
    for (const auto& [name, tags] : groups)
        for (auto tag = tags.added.rbegin(); tag != tags.added.rend(); ++tag)
            if (!tags.removed.count(*tag)) {
                live.emplace_back(&*tag, &name);
                break;
            }
    std::sort(live.begin(), live.end(), [](const auto& x, const auto& y) {
        const int c = x.first->compare(*y.first);
        return c != 0 ? c < 0 : *x.second < *y.second;
    });
    QStringList out;
    for (const auto& entry : live)
        out << *entry.second;
    return out;
}

// The record's groups as the file holds them, each once.
QStringList groupsOf(const Account& record) {
    QStringList out;
    for (const QString& g : record.groups())
        if (!out.contains(g))
            out << g;
    return out;
}

} // namespace

// ---- Stamps and the clock ---------------------------------------------------------------------

int Stamp::compare(const Stamp& other) const {
    if (wall != other.wall)
        return wall < other.wall ? -1 : 1;
    if (count != other.count)
        return count < other.count ? -1 : 1;
    if (device.constData() == other.device.constData() && device.size() == other.device.size())
        return 0;
    const int c = device.compare(other.device);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string Stamp::toString() const {
    return std::to_string(wall) + '.' + std::to_string(count) + '.' + device.toStdString();
}

Stamp Stamp::fromString(const std::string& text) {
    const auto refuse = [&]() -> Stamp { damaged("\"" + text.substr(0, 80) + "\" is no stamp"); };
    const size_t first = text.find('.');
    const size_t second = first == std::string::npos ? first : text.find('.', first + 1);
    if (second == std::string::npos || first == 0 || second == first + 1)
        return refuse();
    const auto number = [&](size_t from, size_t to, auto& value) {
        for (size_t i = from; i < to; ++i)
            if (text[i] < '0' || text[i] > '9')
                return false;
        if (to - from > 1 && text[from] == '0')
            return false;
        const auto [end, error] = std::from_chars(text.data() + from, text.data() + to, value);
        return error == std::errc() && end == text.data() + to;
    };
    Stamp stamp;
    if (!number(0, first, stamp.wall) || stamp.wall > kMaxWall ||
        !number(first + 1, second, stamp.count))
        return refuse();
    const std::string device = text.substr(second + 1);
    if (device.empty() || device.size() > 64)
        return refuse();
    for (char c : device)
        if (!(digitValue(c) >= 0 || c == '-' || c == '_'))
            return refuse();
    stamp.device = QString::fromLatin1(device);
    return stamp;
}

Clock::Clock(QString device, Stamp last) : m_device(std::move(device)), m_last(std::move(last)) {}

Stamp Clock::next(qint64 nowMs) {
    Stamp stamp;
    stamp.device = m_device;
    if (nowMs > m_last.wall && nowMs <= kMaxWall) {
        stamp.wall = nowMs;
    } else if (m_last.count < std::numeric_limits<quint32>::max()) {
        stamp.wall = m_last.wall;
        stamp.count = m_last.count + 1;
    } else {
        stamp.wall = m_last.wall + 1;
    }
    m_last = stamp;
    return stamp;
}

void Clock::observe(const Stamp& stamp) {
    raise(m_last, stamp);
}

// ---- Ids --------------------------------------------------------------------------------------

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString idOf(const Account& record) {
    return record.text("id");
}

bool giveIds(AccountList& list) {
    QSet<QString> seen;
    bool changed = false;
    for (Account& record : list) {
        if (!record.isObject())
            continue;
        QString id = idOf(record);
        const bool fresh = id.isEmpty() || seen.contains(id);
        if (fresh)
            id = newId();
        seen.insert(id);
        const Json& current = std::as_const(record).json();
        if (!fresh && std::prev(current.end()).key() == "id")
            continue;
        Json& json = record.json();
        json.erase("id");
        json["id"] = id.toStdString();
        changed = true;
    }
    return changed;
}

// ---- The state --------------------------------------------------------------------------------

bool State::Record::operator==(const Record& other) const {
    const auto sameValue = [](const Value& x, const Value& y) {
        return x.stamp == y.stamp && x.value == y.value;
    };
    const auto sameTags = [](const Tags& x, const Tags& y) {
        return x.added == y.added && x.removed == y.removed;
    };
    return made == other.made && keyOrder == other.keyOrder && counter == other.counter &&
           touched == other.touched && deleted == other.deleted &&
           sameValue(position, other.position) &&
           std::equal(fields.begin(), fields.end(), other.fields.begin(), other.fields.end(),
                      [&](const auto& x, const auto& y) {
                          return x.first == y.first && sameValue(x.second, y.second);
                      }) &&
           std::equal(groups.begin(), groups.end(), other.groups.begin(), other.groups.end(),
                      [&](const auto& x, const auto& y) {
                          return x.first == y.first && sameTags(x.second, y.second);
                      });
}

bool State::operator==(const State& other) const {
    return std::equal(m_records.begin(), m_records.end(), other.m_records.begin(),
                      other.m_records.end(), [](const Entry& x, const Entry& y) {
                          return x.first == y.first && (x.second.record == y.second.record ||
                                                        x.second.get() == y.second.get());
                      });
}

State::Record& State::Slot::edit() {
    if (!record)
        record = std::make_shared<Record>();
    else if (record.use_count() != 1)
        record = std::make_shared<Record>(*record);
    return *record;
}

State::Record& State::edit(const QString& id) {
    return m_records[id].edit();
}

bool State::joinRecord(Record& into, const Record& from) {
    bool changed = false;
    for (const auto& [key, value] : from.fields) {
        auto [it, added] = into.fields.try_emplace(key, value);
        if (!added && wins(value.value, value.stamp, it->second.value, it->second.stamp)) {
            it->second = value;
            added = true;
        }
        changed |= added;
    }
    if (into.made < from.made || (into.made == from.made && into.keyOrder < from.keyOrder)) {
        into.made = from.made;
        into.keyOrder = from.keyOrder;
        changed = true;
    }
    for (const auto& [name, tags] : from.groups) {
        auto [it, added] = into.groups.try_emplace(name);
        Tags& mine = it->second;
        const size_t before = mine.added.size() + mine.removed.size();
        mine.added.insert(tags.added.begin(), tags.added.end());
        mine.removed.insert(tags.removed.begin(), tags.removed.end());
        changed |= added || mine.added.size() + mine.removed.size() != before;
    }
    if (from.counter > into.counter) {
        into.counter = from.counter;
        changed = true;
    }
    if (wins(from.position.value, from.position.stamp, into.position.value, into.position.stamp)) {
        into.position = from.position;
        changed = true;
    }
    if (into.touched < from.touched) {
        into.touched = from.touched;
        changed = true;
    }
    if (into.deleted < from.deleted) {
        into.deleted = from.deleted;
        changed = true;
    }
    return changed;
}

// Whether `from` holds anything that `into` does not: whether joining it changes `into`.
bool State::adds(const Record& into, const Record& from) {
    for (const auto& [key, value] : from.fields) {
        const auto it = into.fields.find(key);
        if (it == into.fields.end() ||
            wins(value.value, value.stamp, it->second.value, it->second.stamp))
            return true;
    }
    if (into.made < from.made || (into.made == from.made && into.keyOrder < from.keyOrder))
        return true;
    for (const auto& [name, tags] : from.groups) {
        const auto it = into.groups.find(name);
        if (it == into.groups.end() ||
            !std::includes(it->second.added.begin(), it->second.added.end(), tags.added.begin(),
                           tags.added.end()) ||
            !std::includes(it->second.removed.begin(), it->second.removed.end(),
                           tags.removed.begin(), tags.removed.end()))
            return true;
    }
    return from.counter > into.counter ||
           wins(from.position.value, from.position.stamp, into.position.value,
                into.position.stamp) ||
           into.touched < from.touched || into.deleted < from.deleted;
}

void State::refresh(const QString& id, Record& record) {
    record.shown = record.isShown() ? render(id, record) : Account();
    record.viewed = true;
}

Account State::render(const QString& id, const Record& record) {
    const QStringList groups = liveGroups(record.groups);
    static const std::string counterKey = "counter", groupsKey = "groups";
    // Each key shown with its value (null for the counter and the groups, made here).
    std::vector<std::pair<const std::string*, const Json*>> keys;
    keys.reserve(record.fields.size() + 3);
    const auto present = [&](const std::string& key) {
        if (key == counterKey)
            return record.counter > 0;
        if (key == groupsKey)
            return !groups.isEmpty();
        return false;
    };
    const auto inOrder = [&](const std::string& key) {
        return std::find(record.keyOrder.begin(), record.keyOrder.end(), key) !=
               record.keyOrder.end();
    };
    for (const std::string& key : record.keyOrder) {
        if (const auto it = record.fields.find(key); it != record.fields.end()) {
            if (!it->second.value.is_null())
                keys.emplace_back(&key, &it->second.value);
        } else if (present(key)) {
            keys.emplace_back(&key, nullptr);
        }
    }
    // Keys added after the record was made go where an edit of the record puts them: optional
    // keys in their own order among the optional ones there, other keys after them all.
    std::vector<std::pair<const std::string*, const Json*>> later;
    for (const auto& [key, value] : record.fields)
        if (!value.value.is_null() && !inOrder(key))
            later.emplace_back(&key, &value.value);
    for (const std::string* key : {&counterKey, &groupsKey})
        if (present(*key) && !inOrder(*key))
            later.emplace_back(key, nullptr);
    std::stable_sort(later.begin(), later.end(), [](const auto& x, const auto& y) {
        return optionalRank(*x.first) < optionalRank(*y.first);
    });
    for (const auto& entry : later) {
        const int rank = optionalRank(*entry.first);
        auto at =
            rank < 0 ? keys.end() : std::find_if(keys.begin(), keys.end(), [&](const auto& k) {
                return optionalRank(*k.first) > rank;
            });
        keys.insert(at, entry);
    }
    Json json = Json::object();
    auto& members = json.get_ref<Json::object_t&>();
    members.reserve(keys.size() + 1);
    for (const auto& [key, value] : keys) {
        if (value) {
            members.emplace_back(*key, *value);
        } else if (*key == counterKey) {
            members.emplace_back(*key, record.counter);
        } else {
            Json list = Json::array();
            for (const QString& g : groups)
                list.push_back(g.toStdString());
            members.emplace_back(*key, std::move(list));
        }
    }
    members.emplace_back("id", id.toStdString());
    return Account::fromShared(std::make_shared<const Json>(std::move(json)));
}

void State::join(const State& other) {
    join(other, false);
}

void State::join(State&& other) {
    join(other, true);
}

// Takes in `other`; when `owned`, it is going, and what it holds is made ready to be shown
// before it is taken over: the records read from a file are viewed once, when first taken in,
// not when read (reading a state of 10,000 records: 52 to 26 ms).
void State::join(const State& other, bool owned) {
    if (&other == this)
        return;
    raise(m_latest, other.m_latest);
    bool reorder = false;
    auto hint = m_records.begin();
    for (const auto& [id, slot] : other.m_records) {
        hint = m_records.lower_bound(id);
        if (hint == m_records.end() || hint->first != id) {
            if (owned && !slot.get().viewed)
                refresh(id, const_cast<Slot&>(slot).edit());
            hint = m_records.emplace_hint(hint, id, Slot{slot.record});
            reorder |= slot.get().isShown();
            continue;
        }
        if (hint->second.record == slot.record || !adds(hint->second.get(), slot.get()))
            continue;
        Record& mine = hint->second.edit();
        const bool wasShown = mine.isShown();
        const Stamp placed = mine.position.stamp;
        joinRecord(mine, slot.get());
        refresh(id, mine);
        reorder |= wasShown != mine.isShown() || placed != mine.position.stamp;
    }
    if (reorder)
        rank();
}

// Gives each shown record its place in view(): by position key, then by id.
void State::rank() {
    // Sorted on the keys' first eight bytes, read once, then on the rest; the records come in id
    // order, which a stable sort keeps among equal keys (the merge of three states of 10,000
    // records: 16 to 9.7 ms).
    struct Item {
        quint64 prefix;
        const std::string* key;
        Entry* entry;
    };
    static const std::string none;
    std::vector<Item> order;
    order.reserve(m_records.size());
    for (Entry& entry : m_records) {
        entry.second.rank = -1;
        const Record& r = entry.second.get();
        if (!r.isShown())
            continue;
        const std::string& key =
            r.position.value.is_string() ? r.position.value.get_ref<const std::string&>() : none;
        quint64 prefix = 0;
        for (size_t i = 0; i < 8; ++i)
            prefix = prefix << 8 | (i < key.size() ? quint8(key[i]) : 0);
        order.push_back(Item{prefix, &key, &entry});
    }
    std::stable_sort(order.begin(), order.end(), [](const Item& x, const Item& y) {
        if (x.prefix != y.prefix)
            return x.prefix < y.prefix;
        return x.key->size() > 8 && *x.key < *y.key;
    });
    for (size_t i = 0; i < order.size(); ++i)
        order[i].entry->second.rank = qsizetype(i);
    m_shown = qsizetype(order.size());
}

std::vector<const State::Entry*> State::shownInOrder() const {
    std::vector<const Entry*> out(size_t(m_shown), nullptr);
    for (const Entry& entry : m_records)
        if (entry.second.rank >= 0)
            out[size_t(entry.second.rank)] = &entry;
    return out;
}

AccountList State::view() const {
    AccountList out;
    const auto order = shownInOrder();
    out.reserve(qsizetype(order.size()));
    for (const Entry* entry : order) {
        const Record& r = entry->second.get();
        out.append(r.viewed ? r.shown : render(entry->first, r));
    }
    return out;
}

namespace {
// The one stamp of a pass's changes, given when the first change is found: values, positions
// and deletes of one pass share it (each is a register of its own), which keeps a state's list of
// stamps short.
const Stamp& passStamp(Stamp& pass, Clock& clock, qint64 nowMs) {
    if (pass.isNull())
        pass = clock.next(nowMs);
    return pass;
}
} // namespace

void State::diffRecord(const Account& local, const Record* known, Record& change, Stamp& pass,
                       Clock& clock, qint64 nowMs) {
    const auto stamp = [&] {
        raise(change.touched, passStamp(pass, clock, nowMs));
        return pass;
    };
    const bool shown = known && known->isShown();
    const Json& json = local.json();
    if (!shown) {
        // New, or back after a delete: the whole record, as it is now.
        change.made = stamp();
        for (auto it = json.begin(); it != json.end(); ++it)
            if (it.key() != "id")
                change.keyOrder.push_back(it.key());
    }
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (isSpecialKey(it.key()) || it.value().is_null())
            continue;
        const Value* old = nullptr;
        if (known)
            if (auto f = known->fields.find(it.key()); f != known->fields.end())
                old = &f->second;
        if (!shown || !old || old->value != it.value())
            change.fields[it.key()] = Value{it.value(), stamp()};
    }
    if (known)
        for (const auto& [key, value] : known->fields)
            if (!value.value.is_null() && !json.contains(key))
                change.fields[key] = Value{nullptr, stamp()};
    if (const qint64 counter = local.counter(); counter > (known ? known->counter : 0)) {
        change.counter = counter;
        stamp();
    }
    const QStringList groups = groupsOf(local);
    const QStringList was = known ? liveGroups(known->groups) : QStringList();
    bool first = true;
    for (const QString& g : groups)
        if (!shown || !was.contains(g)) {
            // Tags later than the pass's stamp, one after the other: groups added together keep
            // the record's order.
            const Stamp tag = first ? stamp() : clock.next(nowMs);
            raise(change.touched, tag);
            change.groups[g].added.insert(tag);
            first = false;
        }
    for (const QString& g : was)
        if (!groups.contains(g)) {
            const Tags& tags = known->groups.at(g);
            Tags& removal = change.groups[g];
            for (const Stamp& tag : tags.added)
                if (!tags.removed.count(tag))
                    removal.removed.insert(tag);
            stamp();
        }
}

State State::changesFrom(const AccountList& local, Clock& clock, qint64 nowMs) const {
    State out;
    clock.observe(m_latest);
    Stamp pass;
    const auto order = shownInOrder();
    const auto keyOf = [](const Record& r) -> const std::string& {
        static const std::string none;
        return r.position.value.is_string() ? r.position.value.get_ref<const std::string&>() : none;
    };
    // Each record of `local` with its place in view() (-1: not shown there). A list read back
    // from view() holds its very records in view()'s order: each is found by the next place and
    // known unchanged without reading its id or values (10,000 records: 16 to 1 ms); a record
    // not viewed yet (a state just read) is found there by its id (16 to 11 ms).
    struct Item {
        QString id;
        const Record* known = nullptr;
        qsizetype rank = -1;
    };
    std::vector<Item> items;
    items.reserve(size_t(local.size()));
    std::vector<bool> seen(order.size(), false);
    QSet<QString> newIds;
    size_t next = 0;
    for (const Account& record : local) {
        Item item;
        if (next < order.size() && order[next]->second.get().viewed &&
            record.sharesValueWith(order[next]->second.get().shown)) {
            item = Item{order[next]->first, &order[next]->second.get(), qsizetype(next)};
        } else {
            item.id = idOf(record);
            if (item.id.isEmpty())
                throw VorlixError(QStringLiteral("A record to sync has no id"));
            if (next < order.size() && order[next]->first == item.id) {
                item.known = &order[next]->second.get();
                item.rank = qsizetype(next);
            } else if (const auto it = m_records.find(item.id); it != m_records.end()) {
                item.known = &it->second.get();
                item.rank = it->second.rank;
            }
            if (item.rank < 0) {
                if (newIds.contains(item.id))
                    throw VorlixError(
                        QStringLiteral("Two records to sync have the id %1").arg(item.id));
                newIds.insert(item.id);
            }
        }
        if (item.rank >= 0) {
            if (seen[size_t(item.rank)])
                throw VorlixError(
                    QStringLiteral("Two records to sync have the id %1").arg(item.id));
            seen[size_t(item.rank)] = true;
            next = size_t(item.rank) + 1;
            if (item.known->viewed && record.sharesValueWith(item.known->shown)) {
                items.push_back(std::move(item));
                continue;
            }
        }
        Record change;
        diffRecord(record, item.known, change, pass, clock, nowMs);
        if (!change.touched.isNull())
            out.m_records.emplace(item.id, Slot{std::make_shared<Record>(std::move(change))});
        items.push_back(std::move(item));
    }
    for (size_t i = 0; i < order.size(); ++i)
        if (!seen[i])
            out.edit(order[i]->first).deleted = passStamp(pass, clock, nowMs);

    // The fewest moves that give local's order: the records whose places in view() increase
    // along the longest run keep their keys; the others get new keys between their neighbours.
    std::vector<size_t> tails, previous(items.size(), size_t(-1));
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].rank < 0)
            continue;
        auto at = std::lower_bound(tails.begin(), tails.end(), items[i].rank,
                                   [&](size_t t, qsizetype r) { return items[t].rank < r; });
        if (at != tails.begin())
            previous[i] = *std::prev(at);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(items.size(), false);
    for (size_t i = tails.empty() ? size_t(-1) : tails.back(); i != size_t(-1); i = previous[i])
        kept[i] = true;
    std::string before;
    std::vector<size_t> run;
    std::vector<std::string> keys;
    const auto place = [&](const std::string& after) {
        keys.clear();
        keysBetween(before, after, run.size(), keys);
        for (size_t k = 0; k < run.size(); ++k) {
            const Item& item = items[run[k]];
            Record& change = out.edit(item.id);
            change.position = Value{keys[k], passStamp(pass, clock, nowMs)};
            raise(change.touched, pass);
        }
        run.clear();
    };
    for (size_t i = 0; i < items.size(); ++i) {
        if (!kept[i]) {
            run.push_back(i);
            continue;
        }
        const std::string& key = keyOf(*items[i].known);
        if (!run.empty() && (key.empty() || (!before.empty() && key <= before))) {
            // Kept records of equal keys stand in id order; one after new ones between them
            // moves too (as does one without a key, which sorts first).
            run.push_back(i);
            continue;
        }
        place(key);
        before = key;
    }
    place({});
    for (auto& [id, slot] : out.m_records)
        refresh(id, slot.edit());
    out.rank();
    if (!out.m_records.empty())
        out.m_latest = clock.last();
    return out;
}

State State::restore(const QString& id, Clock& clock, qint64 nowMs) const {
    State out;
    const auto it = m_records.find(id);
    if (it == m_records.end() || it->second.get().made.isNull() || it->second.get().isShown() ||
        it->second.get().deleted.wall < nowMs - kRestoreDays * kDayMs)
        return out;
    clock.observe(m_latest);
    out.edit(id).touched = out.m_latest = clock.next(nowMs);
    return out;
}

QList<Deleted> State::recentlyDeleted(qint64 nowMs) const {
    std::vector<std::pair<const Stamp*, const Entry*>> found;
    for (const Entry& entry : m_records) {
        const Record& r = entry.second.get();
        if (!r.made.isNull() && !r.isShown() && !r.deleted.isNull() &&
            r.deleted.wall >= nowMs - kRestoreDays * kDayMs)
            found.emplace_back(&r.deleted, &entry);
    }
    std::sort(found.begin(), found.end(),
              [](const auto& x, const auto& y) { return *y.first < *x.first; });
    QList<Deleted> out;
    for (const auto& item : found) {
        const Entry* entry = item.second;
        const Record& r = entry->second.get();
        const auto text = [&](const char* key) {
            auto it = r.fields.find(key);
            return it != r.fields.end() && it->second.value.is_string()
                       ? QString::fromStdString(it->second.value.get<std::string>())
                       : QString();
        };
        out.append(Deleted{entry->first, text("name"), text("issuer"),
                           QDateTime::fromMSecsSinceEpoch(item.first->wall)});
    }
    return out;
}

namespace {
// Calls `visit` with every stamp of a record.
template <typename Record, typename Visit> void eachStamp(const Record& r, Visit&& visit) {
    for (const auto& [key, value] : r.fields)
        visit(value.stamp);
    for (const auto& [name, tags] : r.groups) {
        for (const Stamp& s : tags.added)
            visit(s);
        for (const Stamp& s : tags.removed)
            visit(s);
    }
    for (const Stamp* s : {&r.made, &r.position.stamp, &r.touched, &r.deleted})
        if (!s->isNull())
            visit(*s);
}
} // namespace

std::map<QString, Stamp> State::latestByDevice() const {
    std::map<QString, Stamp> out;
    for (const auto& [id, slot] : m_records)
        eachStamp(slot.get(), [&](const Stamp& s) { raise(out[s.device], s); });
    return out;
}

qsizetype State::size() const {
    qsizetype n = 0;
    for (const auto& [id, slot] : m_records) {
        const Record& r = slot.get();
        n += qsizetype(r.fields.size()) + (r.made.isNull() ? 0 : 1) + (r.counter > 0 ? 1 : 0) +
             (r.position.stamp.isNull() ? 0 : 1) + (r.deleted.isNull() ? 0 : 1);
        for (const auto& [name, tags] : r.groups)
            n += qsizetype(tags.added.size() + tags.removed.size());
    }
    return n;
}

// ---- JSON -------------------------------------------------------------------------------------
// {"stamps": [STAMP, ...], "records": [{"id": ID, "made": I, "keys": [KEY, ...],
//   "values": [I, {KEY: VALUE, ...}, I, {...}, ...], "position": [POSITION, I],
//   "groups": {NAME: [[I, ...], [I, ...]], ...}, "counter": N, "touched": I, "deleted": I}, ...]}
// Records in id order; I is an index into the sorted list of stamps, where each appears once (the
// changes of one pass share one stamp, so ten thousand records mostly share a handful). The
// values come in runs that share a stamp. "keys", the record's key order when made, is left out
// when it is the order of the values (the common case: they are written in that order, later
// keys after them by name). The records are a list, not an object keyed by id: an ordered
// object looks each new key up among the others, which made reading 10,000 records take 520 ms.
// What a pass reads is kept small: 10,000 records take 2.35 MB instead of 5.3, parsed in 42
// instead of 97 ms.

namespace {
// The order "values" are written in: the record's key order, then later keys by name.
template <typename Record> std::vector<const std::string*> valueOrder(const Record& r) {
    std::vector<const std::string*> out;
    out.reserve(r.fields.size());
    for (const std::string& key : r.keyOrder)
        if (auto it = r.fields.find(key); it != r.fields.end())
            out.push_back(&it->first);
    if (out.size() != r.fields.size())
        for (const auto& [key, value] : r.fields)
            if (std::find(r.keyOrder.begin(), r.keyOrder.end(), key) == r.keyOrder.end())
                out.push_back(&key);
    return out;
}
} // namespace

Json State::toJson() const {
    std::vector<Stamp> table;
    for (const auto& [id, slot] : m_records)
        eachStamp(slot.get(), [&](const Stamp& s) { table.push_back(s); });
    std::sort(table.begin(), table.end());
    table.erase(std::unique(table.begin(), table.end()), table.end());
    const auto index = [&](const Stamp& s) {
        return size_t(std::lower_bound(table.begin(), table.end(), s) - table.begin());
    };
    Json records = Json::array();
    for (const auto& [id, slot] : m_records) {
        const Record& r = slot.get();
        Json out = Json::object();
        out["id"] = id.toStdString();
        const auto order = valueOrder(r);
        if (!r.made.isNull()) {
            out["made"] = index(r.made);
            const bool implied =
                order.size() == r.keyOrder.size() &&
                std::equal(order.begin(), order.end(), r.keyOrder.begin(),
                           [](const std::string* x, const std::string& y) { return *x == y; });
            if (!implied)
                out["keys"] = r.keyOrder;
        }
        if (!r.fields.empty()) {
            Json values = Json::array();
            const Stamp* runStamp = nullptr;
            for (const std::string* key : order) {
                const Value& value = r.fields.at(*key);
                if (!runStamp || *runStamp != value.stamp) {
                    runStamp = &value.stamp;
                    values.push_back(index(value.stamp));
                    values.push_back(Json::object());
                }
                values.back()[*key] = value.value;
            }
            out["values"] = std::move(values);
        }
        if (!r.position.stamp.isNull())
            out["position"] = Json::array({r.position.value, index(r.position.stamp)});
        if (!r.groups.empty()) {
            Json groups = Json::object();
            for (const auto& [name, tags] : r.groups) {
                Json added = Json::array(), removed = Json::array();
                for (const Stamp& s : tags.added)
                    added.push_back(index(s));
                for (const Stamp& s : tags.removed)
                    removed.push_back(index(s));
                groups[name.toStdString()] = Json::array({std::move(added), std::move(removed)});
            }
            out["groups"] = std::move(groups);
        }
        if (r.counter > 0)
            out["counter"] = r.counter;
        if (!r.touched.isNull())
            out["touched"] = index(r.touched);
        if (!r.deleted.isNull())
            out["deleted"] = index(r.deleted);
        records.push_back(std::move(out));
    }
    Json stamps = Json::array();
    for (const Stamp& s : table)
        stamps.push_back(s.toString());
    Json json = Json::object();
    json["stamps"] = std::move(stamps);
    json["records"] = std::move(records);
    return json;
}

namespace {
// A record's value: a file's value that nests no deeper than any account value needs.
bool shallow(const Json& value, int depth = 0) {
    if (depth > 16)
        return false;
    if (value.is_structured())
        for (const Json& inner : value)
            if (!shallow(inner, depth + 1))
                return false;
    return true;
}
} // namespace

State State::fromJson(const Json& json) {
    return read(const_cast<Json&>(json), false);
}

State State::fromJson(Json&& json) {
    return read(json, true);
}

// Reads `json`, taking its values over when `take` (the caller's own value, about to go).
State State::read(Json& json, bool take) {
    if (!json.is_object() || json.size() != 2 || !json.contains("stamps") ||
        !json["stamps"].is_array() || !json.contains("records") || !json["records"].is_array())
        damaged("it is not a list of stamps and a list of records");
    std::vector<Stamp> table;
    table.reserve(json["stamps"].size());
    for (const Json& s : json["stamps"]) {
        if (!s.is_string())
            damaged("a stamp is not text");
        table.push_back(Stamp::fromString(s.get_ref<const std::string&>()));
        if (table.size() > 1 && !(table[table.size() - 2] < table.back()))
            damaged("the stamps are not in order, or one is there twice");
    }
    std::vector<bool> used(table.size(), false);
    const auto stampAt = [&](const Json& index) -> const Stamp& {
        if (!index.is_number_unsigned() || index.get<std::uint64_t>() >= table.size())
            damaged("a stamp's index is out of range");
        const auto i = size_t(index.get<std::uint64_t>());
        used[i] = true;
        return table[i];
    };
    State state;
    const QString* previousId = nullptr;
    for (Json& in : json["records"]) {
        // The id comes first, as toJson() writes it.
        if (!in.is_object() || in.empty() || in.begin().key() != "id" ||
            !in.begin().value().is_string())
            damaged("a record is not an object that starts with its id");
        const std::string& id = in.begin().value().get_ref<const std::string&>();
        if (id.empty() || id.size() > 100)
            damaged("a record's id is empty or too long");
        const auto refuse = [&](const std::string& why) {
            damaged("record \"" + id.substr(0, 80) + "\": " + why);
        };
        Record r;
        bool hasKeys = false;
        for (auto it = std::next(in.begin()); it != in.end(); ++it) {
            const std::string& name = it.key();
            Json& v = it.value();
            if (name == "made"sv) {
                r.made = stampAt(v);
            } else if (name == "keys"sv) {
                if (!v.is_array())
                    refuse("its keys are not a list");
                hasKeys = true;
                std::set<std::string_view> once;
                for (const Json& k : v) {
                    if (!k.is_string() || k.get_ref<const std::string&>() == "id" ||
                        !once.insert(k.get_ref<const std::string&>()).second)
                        refuse("a key of its order is not a key, or twice there");
                    r.keyOrder.push_back(k.get<std::string>());
                }
            } else if (name == "values"sv) {
                if (!v.is_array() || v.size() % 2 != 0)
                    refuse("its values are not runs of a stamp and values");
                for (size_t i = 0; i < v.size(); i += 2) {
                    const Stamp& stamp = stampAt(v[i]);
                    Json& run = v[i + 1];
                    if (!run.is_object() || run.empty())
                        refuse("its values are not runs of a stamp and values");
                    for (auto f = run.begin(); f != run.end(); ++f) {
                        if (isSpecialKey(f.key()) || !shallow(f.value()))
                            refuse("\"" + f.key().substr(0, 40) + "\" is no plain value");
                        Value value{take ? std::move(f.value()) : f.value(), stamp};
                        if (!r.fields.emplace(f.key(), std::move(value)).second)
                            refuse("\"" + f.key().substr(0, 40) + "\" is there twice");
                    }
                }
            } else if (name == "position"sv) {
                if (!v.is_array() || v.size() != 2 || !v[0].is_string() ||
                    !isPositionKey(v[0].get_ref<const std::string&>()))
                    refuse("its position is not a position key and a stamp");
                r.position = Value{v[0], stampAt(v[1])};
            } else if (name == "groups"sv) {
                if (!v.is_object())
                    refuse("its groups are not an object");
                for (auto g = v.begin(); g != v.end(); ++g) {
                    const Json& pair = g.value();
                    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_array() ||
                        !pair[1].is_array())
                        refuse("a group is not two lists of stamps");
                    Tags& tags = r.groups[QString::fromStdString(g.key())];
                    for (const Json& i : pair[0])
                        tags.added.insert(stampAt(i));
                    for (const Json& i : pair[1])
                        tags.removed.insert(stampAt(i));
                    if (tags.added.size() != pair[0].size() ||
                        tags.removed.size() != pair[1].size())
                        refuse("a group holds a stamp twice");
                }
            } else if (name == "counter"sv) {
                if (!v.is_number_integer() || v.get<std::int64_t>() <= 0 ||
                    (v.is_number_unsigned() &&
                     v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())))
                    refuse("its counter is not a positive whole number");
                r.counter = v.get<std::int64_t>();
            } else if (name == "touched"sv) {
                r.touched = stampAt(v);
            } else if (name == "deleted"sv) {
                r.deleted = stampAt(v);
            } else {
                refuse("it holds the unknown \"" + name.substr(0, 40) + "\"");
            }
        }
        if (hasKeys && r.made.isNull())
            refuse("a key order without \"made\"");
        if (!hasKeys && !r.made.isNull()) {
            // The values' own order; they were read as runs in that order.
            r.keyOrder.reserve(r.fields.size());
            if (const auto values = in.find("values"); values != in.end())
                for (size_t i = 1; i < values->size(); i += 2)
                    for (auto f = (*values)[i].begin(); f != (*values)[i].end(); ++f)
                        r.keyOrder.push_back(f.key());
        }
        QString qid = QString::fromStdString(id);
        if (previousId && !(*previousId < qid))
            refuse("it is out of order or there twice");
        const auto it = state.m_records.emplace_hint(state.m_records.end(), std::move(qid),
                                                     Slot{std::make_shared<Record>(std::move(r))});
        previousId = &it->first;
    }
    state.rank();
    // Every stamp of the list is used: what toJson() writes, and nothing else.
    if (std::find(used.begin(), used.end(), false) != used.end())
        damaged("a stamp is listed that nothing uses");
    if (!table.empty())
        state.m_latest = table.back();
    return state;
}

} // namespace syncing
