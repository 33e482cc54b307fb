// Accounts owner: changes applied in memory, then saved; another writer's change is read and our
// change applied on top of it, so nothing either side wrote is lost.
#include "accounts_repository.h"

#include "core/accounts_shape.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/otp.h"
#include "sync/state.h"
#include "vault/envelope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#ifdef Q_OS_UNIX
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#endif

namespace {
const QString kKeptAsItIs = QStringLiteral("%1; the file is kept as it is");

// More rows than this moved, added, removed or changed at once (the whole order changed on another
// device, or many records edited there) are shown as a new list rather than row by row, which
// keeps the take-in short on the UI thread (10,000 accounts: 25 moves row by row 14 ms; 1,000
// moves 291 ms row by row, 6 ms as one reset; 1,000 edits, 20 moves, 10 adds and 10 deletes in
// your order: 138 ms row by row, 13.6 ms as one reset).
constexpr qsizetype kMostRowsTouched = 25;

// Whether `a` and `b` are the same record but for the id one of them lacks.
bool sameBesidesId(const Account& a, const Account& b) {
    Account x(a);
    Account y(b);
    x.json().erase("id");
    y.json().erase("id");
    return x == y;
}

// Which of `seq` form a longest increasing run (kept in place; the others move).
QList<bool> longestIncreasing(const QList<qsizetype>& seq) {
    QList<qsizetype> tails; // index into seq of the smallest tail of each length
    QList<qsizetype> before(seq.size(), -1);
    for (qsizetype i = 0; i < seq.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), seq[i],
                                         [&seq](qsizetype t, qsizetype v) { return seq[t] < v; });
        if (at != tails.begin())
            before[i] = *(at - 1);
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QList<bool> kept(seq.size(), false);
    for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = before[i])
        kept[i] = true;
    return kept;
}
} // namespace

AccountsRepository::AccountsRepository(const QString& path, QObject* parent)
    : QObject(parent), m_path(path) {}

AccountsRepository::~AccountsRepository() {
    // The last change reaches the disk before the program goes.
    m_closing = true;
    flush();
}

void AccountsRepository::flush() {
    // Each outcome may start the write of the changes that waited for it.
    while (!m_writer.idle())
        m_writer.finish();
}

AccountsStore& AccountsRepository::open(AccountsStore::Protection protection) {
    flush();
    setLoadError(QString());
    m_store.reset();
    try {
        m_store = openStore(protection);
    } catch (const accounts_file::NeedsPassword&) {
        // Protected since the start (a last good copy put back): the password is asked for.
        m_locked = true;
        emit passwordNeeded(QString());
        throw;
    }
    return *m_store;
}

AccountsStore& AccountsRepository::store() {
    if (!m_store)
        throw VorlixError(QStringLiteral("The accounts file is not open"));
    return *m_store;
}

void AccountsRepository::setLoaded(const AccountList& accounts) {
    resetTo(accounts);
}

qsizetype AccountsRepository::indexOfId(quint64 id) const {
    if (id == 0)
        return -1;
    for (qsizetype i = 0; i < m_accounts.size(); ++i)
        if (m_accounts[i].id() == id)
            return i;
    return -1;
}

qsizetype AccountsRepository::indexOfRecord(const AccountList& list, const Account& record) {
    const auto find = [&list](auto&& same) {
        const auto it = std::find_if(list.cbegin(), list.cend(), same);
        return it == list.cend() ? qsizetype(-1) : qsizetype(it - list.cbegin());
    };
    if (record.id() != 0)
        if (const qsizetype at = find([&](const Account& r) { return r.id() == record.id(); });
            at >= 0)
            return at;
    if (const QString id = syncing::idOf(record); !id.isEmpty())
        return find([&id](const Account& r) { return syncing::idOf(r) == id; });
    return list.indexOf(record);
}

void AccountsRepository::resetTo(AccountList list) {
    ++m_revision;
    for (Account& record : list)
        if (record.id() == 0)
            record = entering(record);
    emit modelAboutToBeReset();
    m_accounts = std::move(list);
    emit modelReset();
}

qsizetype AccountsRepository::change(Change& c) {
    if (refusedWhileLocked())
        return -1;
    const qsizetype at = applyHere(c);
    if (c.kind != Change::None && at < 0)
        return -1; // nothing to change: nothing to save either
    if (c.kind != Change::None) {
        ++m_revision;
        emit accountsChanged();
    }
    commit(c);
    // Locked by the save (another program protected the file meanwhile): the list is gone.
    return m_locked ? -1 : at;
}

qsizetype AccountsRepository::applyHere(Change& c) {
    switch (c.kind) {
    case Change::None:
        return 0;
    case Change::Append:
    case Change::Insert: {
        const qsizetype at = c.kind == Change::Append
                                 ? m_accounts.size()
                                 : std::clamp<qsizetype>(c.index, 0, m_accounts.size());
        c.after = entering(withIds({c.after}).constFirst());
        c.index = at;
        emit rowsAboutToBeInserted(at, at);
        m_accounts.insert(at, c.after);
        emit rowsInserted(at, at);
        return at;
    }
    case Change::AppendAll: {
        if (c.many.isEmpty())
            return -1;
        c.many = withIds(std::move(c.many));
        for (Account& record : c.many)
            record = entering(record);
        const qsizetype first = m_accounts.size();
        emit rowsAboutToBeInserted(first, first + c.many.size() - 1);
        m_accounts.append(c.many);
        emit rowsInserted(first, first + c.many.size() - 1);
        return first;
    }
    case Change::Replace: {
        // The record with the identity of `before`, while it is still that record; else the
        // first equal one.
        qsizetype at = indexOfId(c.before.id());
        if (at < 0 || m_accounts[at] != c.before)
            at = m_accounts.indexOf(c.before);
        if (at < 0)
            return -1;
        // The same account, edited: its place and its identity stay.
        c.after = c.after.withId(m_accounts[at].id());
        m_accounts[at] = c.after;
        emit rowChanged(at);
        return at;
    }
    case Change::Remove: {
        const qsizetype at = m_accounts.indexOf(c.before);
        if (at < 0)
            return -1;
        emit rowsAboutToBeRemoved(at, at);
        m_accounts.removeAt(at);
        emit rowsRemoved(at, at);
        return at;
    }
    case Change::Move: {
        qsizetype from = indexOfId(c.before.id());
        if (from < 0)
            from = m_accounts.indexOf(c.before);
        qsizetype next = indexOfId(c.after.id());
        if (next < 0)
            next = m_accounts.indexOf(c.after);
        if (from < 0 || next < 0 || from == next)
            return -1;
        c.before = m_accounts[from];
        c.after = m_accounts[next];
        const qsizetype to = moveTarget(from, next, c.index == 1);
        if (to == from)
            return from; // already there: saved all the same, as asked
        emit rowAboutToBeMoved(from, to);
        m_accounts.move(from, to);
        emit rowMoved(from, to);
        return to;
    }
    case Change::Regroup: {
        // Many rows change at once: one reset rather than a signal per row. The records keep
        // their identities.
        AccountList list = m_accounts;
        qsizetype changed = 0;
        for (Account& record : list)
            if (std::optional<Account> after = regrouped(record, c.from, c.to)) {
                record = after->withId(record.id());
                ++changed;
            }
        if (changed == 0)
            return -1;
        resetTo(std::move(list));
        return changed;
    }
    case Change::Adopt:
        return -1; // applied by adoptMerged() itself
    }
    return -1;
}

AccountList AccountsRepository::withIds(AccountList records) const {
    if (!m_givesIds || records.isEmpty())
        return records;
    // After the list's own records, so that a record whose id is in use already gets a new one.
    AccountList probe = m_accounts;
    probe.append(records);
    syncing::giveIds(probe);
    return probe.mid(m_accounts.size());
}

bool AccountsRepository::giveIds() {
    if (refusedWhileLocked())
        return false;
    AccountList list = m_accounts;
    if (!syncing::giveIds(list))
        return false;
    // Every record may change: one reset, each record keeping its identity (and the selection).
    resetTo(list);
    emit accountsChanged();
    Change c;
    c.kind = Change::Adopt;
    c.many = std::move(list);
    commit(c);
    return true;
}

namespace {
// The record's "id" where the record holds it; empty when it has none (or it is not text).
std::string_view idText(const Account& record) {
    const nlohmann::ordered_json& json = record.json();
    if (!json.is_object())
        return {};
    const auto it = json.find("id");
    return it != json.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>())
                                               : std::string_view();
}
} // namespace

bool AccountsRepository::adoptMerged(const AccountList& merged) {
    if (refusedWhileLocked() || !m_loadError.isEmpty() || !m_store)
        return false;
    // The merge was made from our list: another writer's list is taken in first, and merged anew.
    if (m_writer.idle() && m_store->changedOnDisk()) {
        takeInOutsideChange();
        return false;
    }
    // By the id's text where the records hold it (no copy of 10,000 ids into new strings).
    std::unordered_map<std::string_view, qsizetype> byId;
    byId.reserve(size_t(m_accounts.size()));
    for (qsizetype i = 0; i < m_accounts.size(); ++i)
        if (const std::string_view id = idText(m_accounts[i]); !id.empty())
            byId.emplace(id, i);
    QList<bool> taken(m_accounts.size(), false);
    AccountList target;
    target.reserve(merged.size());
    QList<qsizetype> fresh; // positions in target of records the list does not hold
    for (const Account& record : merged) {
        const auto it = byId.find(idText(record));
        if (it != byId.end() && !taken[it->second]) {
            taken[it->second] = true;
            target.append(record.withId(m_accounts[it->second].id()));
        } else {
            fresh.append(target.size());
            target.append(record);
        }
    }
    // A record the list held without an id is the merged one that got it.
    for (const qsizetype t : std::as_const(fresh)) {
        qsizetype same = -1;
        for (qsizetype i = 0; i < m_accounts.size() && same < 0; ++i)
            if (!taken[i] && idText(m_accounts[i]).empty() &&
                sameBesidesId(m_accounts[i], target[t]))
                same = i;
        if (same >= 0)
            taken[same] = true;
        target[t] = same >= 0 ? target[t].withId(m_accounts[same].id()) : entering(target[t]);
    }
    const bool unchanged =
        target.size() == m_accounts.size() &&
        std::equal(target.cbegin(), target.cend(), m_accounts.cbegin(),
                   [](const Account& a, const Account& b) {
                       return a.id() == b.id() && (a.sharesValueWith(b) || a.json() == b.json());
                   });
    if (unchanged)
        return true;
    announceAdopted(std::move(target));
    ++m_revision;
    emit accountsChanged();
    emit reloadedFromDisk();
    Change c;
    c.kind = Change::Adopt;
    c.many = m_accounts;
    commit(c);
    return true;
}

void AccountsRepository::announceAdopted(AccountList target) {
    QHash<quint64, qsizetype> now; // identity -> position in the list as it is
    for (qsizetype i = 0; i < m_accounts.size(); ++i)
        now.insert(m_accounts[i].id(), i);
    // The records that stay, in their new order, by their place in the list: the longest
    // increasing run of them stays where it is, the others move.
    QList<qsizetype> places;
    QList<quint64> staying;
    for (const Account& record : std::as_const(target))
        if (const auto it = now.constFind(record.id()); it != now.cend()) {
            places.append(*it);
            staying.append(record.id());
        }
    const QList<bool> inPlace = longestIncreasing(places);
    qsizetype touched = std::count(inPlace.cbegin(), inPlace.cend(), false) +
                        (m_accounts.size() - staying.size()) + (target.size() - staying.size());
    for (const Account& record : std::as_const(target))
        if (const auto it = now.constFind(record.id()); it != now.cend()) {
            const Account& was = m_accounts[*it];
            touched += !was.sharesValueWith(record) && was.json() != record.json();
        }
    if (touched > kMostRowsTouched) {
        resetTo(std::move(target));
        return;
    }
    QSet<quint64> placed;
    for (qsizetype i = 0; i < staying.size(); ++i)
        if (inPlace[i])
            placed.insert(staying[i]);
    QSet<quint64> kept(staying.cbegin(), staying.cend());
    for (qsizetype i = m_accounts.size() - 1; i >= 0; --i)
        if (!kept.contains(m_accounts[i].id())) {
            emit rowsAboutToBeRemoved(i, i);
            m_accounts.removeAt(i);
            emit rowsRemoved(i, i);
        }
    // In the new order, each record not in place goes right after the one before it, which is.
    for (qsizetype t = 0; t < target.size(); ++t) {
        const quint64 id = target[t].id();
        if (placed.contains(id))
            continue;
        qsizetype to = t == 0 ? 0 : indexOfId(target[t - 1].id()) + 1;
        const qsizetype from = indexOfId(id);
        if (from < 0) {
            emit rowsAboutToBeInserted(to, to);
            m_accounts.insert(to, target[t]);
            emit rowsInserted(to, to);
        } else {
            if (from < to)
                --to;
            if (from != to) {
                emit rowAboutToBeMoved(from, to);
                m_accounts.move(from, to);
                emit rowMoved(from, to);
            }
        }
        placed.insert(id);
    }
    for (qsizetype i = 0; i < m_accounts.size(); ++i)
        if (!m_accounts[i].sharesValueWith(target[i]) && m_accounts[i].json() != target[i].json()) {
            m_accounts[i] = target[i];
            emit rowChanged(i);
        }
}

qsizetype AccountsRepository::moveTarget(qsizetype from, qsizetype neighbour, bool after) {
    // Positions once `from` is out of the list.
    const qsizetype at = neighbour > from ? neighbour - 1 : neighbour;
    return after ? at + 1 : at;
}

std::optional<Account> AccountsRepository::regrouped(const Account& record, const QString& from,
                                                     const QString& to) {
    const QStringList groups = record.groups();
    if (!groups.contains(from))
        return std::nullopt;
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    QStringList kept;
    for (const QString& name : groups) {
        const QString now = name == from ? to : name;
        if (now.isEmpty() || kept.contains(now))
            continue;
        kept.append(now);
        names.push_back(now.toStdString());
    }
    Account after(record);
    after.setOptionalKey("groups", names);
    return after;
}

bool AccountsRepository::moveNextTo(const Account& record, const Account& neighbour, bool after) {
    Change c;
    c.kind = Change::Move;
    c.before = record;
    c.after = neighbour;
    c.index = after ? 1 : 0;
    return change(c) >= 0;
}

qsizetype AccountsRepository::renameGroup(const QString& from, const QString& to) {
    if (from.isEmpty() || from == to)
        return 0;
    Change c;
    c.kind = Change::Regroup;
    c.from = from;
    c.to = to;
    return std::max<qsizetype>(change(c), 0);
}

quint64 AccountsRepository::append(const Account& account) {
    Change c;
    c.kind = Change::Append;
    c.after = account;
    return change(c) >= 0 ? c.after.id() : 0;
}

bool AccountsRepository::appendAll(const AccountList& accounts) {
    Change c;
    c.kind = Change::AppendAll;
    c.many = accounts;
    return change(c) >= 0;
}

quint64 AccountsRepository::insertAt(qsizetype index, const Account& account) {
    Change c;
    c.kind = Change::Insert;
    c.index = index;
    c.after = account;
    return change(c) >= 0 ? c.after.id() : 0;
}

quint64 AccountsRepository::replace(const Account& before, const Account& after) {
    Change c;
    c.kind = Change::Replace;
    c.before = before;
    c.after = after;
    return change(c) >= 0 ? c.after.id() : 0;
}

qsizetype AccountsRepository::remove(const Account& account) {
    Change c;
    c.kind = Change::Remove;
    c.before = account;
    return change(c);
}

bool AccountsRepository::save() {
    Change c;
    return change(c) >= 0;
}

std::optional<QString> AccountsRepository::takeCounterCode(quint64 id, QString* error) {
    const auto fail = [error](const QString& why) -> std::optional<QString> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (m_locked || !m_store)
        return fail(QStringLiteral("The accounts are locked"));
    // Our own earlier changes first, then another writer's (another window or the command line
    // may have taken a code meanwhile): the counter advanced is the one in the file.
    flush();
    takeInOutsideChange();
    const qsizetype at = indexOfId(id);
    if (at < 0)
        return fail(QStringLiteral("The account is no longer in the list"));
    const Account before = m_accounts[at];
    if (!otp::isCounterBased(before))
        return fail(QStringLiteral("The account's codes are not counter-based"));
    QString code;
    try {
        code = otp::code_at(before, 0);
    } catch (const std::exception& e) {
        return fail(errorText(e));
    }
    if (before.counter() == otp::kMaxCounter)
        return fail(QStringLiteral("The counter is at its largest value"));
    Account after = before;
    after.setOptionalKey("counter", before.counter() + 1);

    QString saveError;
    bool written = false;
    const QMetaObject::Connection ok =
        connect(this, &AccountsRepository::saved, this, [&written] { written = true; });
    const QMetaObject::Connection failed =
        connect(this, &AccountsRepository::saveFailed, this,
                [&saveError](const QString& why) { saveError = why; });
    const bool applied = replace(before, after) != 0;
    flush();
    disconnect(ok);
    disconnect(failed);
    if (applied && written && saveError.isEmpty())
        return code;
    // Not on disk: the record in the list keeps the counter the file still holds.
    if (const qsizetype now = indexOfId(id); now >= 0 && m_accounts[now] == after) {
        ++m_revision;
        m_accounts[now] = before.withId(id);
        emit rowChanged(now);
        emit accountsChanged();
    }
    return fail(saveError.isEmpty() ? QStringLiteral("The accounts file was not written")
                                    : saveError);
}

// Another writer's list with our changes on top (the records of our changes keep the identity
// they were given here).
void AccountsRepository::apply(AccountList& list, const Change& change) {
    switch (change.kind) {
    case Change::None:
        break;
    case Change::Append:
        list.append(change.after);
        break;
    case Change::AppendAll:
        list.append(change.many);
        break;
    case Change::Insert:
        list.insert(std::clamp<qsizetype>(change.index, 0, list.size()), change.after);
        break;
    case Change::Replace: {
        // Another writer may have changed or removed the record meanwhile: then ours is added.
        const qsizetype i = list.indexOf(change.before);
        if (i >= 0)
            list[i] = change.after;
        else if (!list.contains(change.after))
            list.append(change.after);
        break;
    }
    case Change::Remove: {
        const qsizetype i = list.indexOf(change.before);
        if (i >= 0)
            list.removeAt(i);
        break;
    }
    case Change::Move: {
        // Only while both records are still there as they were.
        const qsizetype from = list.indexOf(change.before);
        const qsizetype next = list.indexOf(change.after);
        if (from >= 0 && next >= 0 && from != next)
            list.move(from, moveTarget(from, next, change.index == 1));
        break;
    }
    case Change::Regroup:
        for (Account& record : list)
            if (std::optional<Account> after = regrouped(record, change.from, change.to))
                record = after->withId(record.id());
        break;
    case Change::Adopt:
        // The merged list stands for the whole list.
        list = change.many;
        break;
    }
}

AccountList AccountsRepository::listOf(const AccountsStore& store) {
    if (!store.exists("accounts"))
        return {};
    std::optional<AccountList> list = store.records("accounts");
    if (!list)
        throw VorlixError(QStringLiteral("The accounts file has an unexpected shape"));
    return std::move(*list);
}

QFuture<std::shared_ptr<AccountsStore>> AccountsRepository::readAhead(const QString& path) {
    return QtConcurrent::run(
        [path] { return std::make_shared<AccountsStore>(AccountsStore::open(path)); });
}

bool AccountsRepository::opensWithPassword() {
    // Without the marker no password opens the file, and the answer needs no wait for the read
    // ahead (a file that turns out protected all the same is found so on opening it, and locked
    // then). 10,000 accounts: the first paint about 10 ms sooner, measured with gui-metrics.
    if (!accounts_file::mayBeProtected(m_path))
        return false;
    return fileIsProtected() && envelopeProblem(m_path).isEmpty();
}

bool AccountsRepository::fileIsProtected() {
    if (m_readAhead.isValid()) {
        const std::shared_ptr<AccountsStore> ahead = m_readAhead.result();
        if (ahead && !ahead->changedOnDisk()) {
            if (!ahead->readFailed())
                return false; // read whole as a plain file
            if (ahead->readNeedsPassword())
                return true;
        }
    }
    return accounts_file::fileIsProtected(m_path);
}

std::unique_ptr<AccountsStore>
AccountsRepository::openStore(const AccountsStore::Protection& protection) {
    if (m_readAhead.isValid()) {
        const std::shared_ptr<AccountsStore> ahead = m_readAhead.result();
        m_readAhead = {};
        if (ahead && ahead->protection() == protection && !ahead->readFailed() &&
            !ahead->changedOnDisk())
            return std::make_unique<AccountsStore>(std::move(*ahead));
    }
    try {
        return std::make_unique<AccountsStore>(m_path, protection);
    } catch (const accounts_file::NeedsPassword&) {
        // A protected file whose envelope cannot be read needs no password: no password opens
        // it. It is a damaged file, explained and kept like any other.
        if (const QString problem = envelopeProblem(m_path); !problem.isEmpty())
            throw VorlixError(problem);
        throw;
    }
}

QString AccountsRepository::envelopeProblem(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    if (!accounts_file::isProtected(bytes))
        return QString();
    try {
        (void)vault::readHeader(bytes);
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QString();
}

bool AccountsRepository::takeOutsideChange() {
    if (!m_loadError.isEmpty()) {
        retakeDamaged();
        return true;
    }
    if (!m_store) {
        // The file could not be read at start: it is read again, and written only if it can be.
        m_store = openStore();
        return true;
    }
    if (!m_store->changedOnDisk())
        return false;
    m_store->reload();
    return true;
}

bool AccountsRepository::commit(const Change& change) {
    if (!m_writer.idle()) {
        // Written as soon as the write under way is done, with whatever else comes meanwhile.
        m_unsaved.push_back(change);
        return true;
    }
    return startSave({change});
}

bool AccountsRepository::startSave(const std::vector<Change>& changes) {
    bool reloaded = false;
    AccountsStore::Save save;
    try {
        if (takeOutsideChange()) {
            AccountList fresh = listOf(*m_store);
            for (const Change& change : changes)
                apply(fresh, change);
            resetTo(std::move(fresh));
            reloaded = true;
        }
        save = m_store->prepareSave("accounts", m_accounts);
    } catch (const accounts_file::NeedsPassword& e) {
        lockOut(e.message());
        return false;
    } catch (const std::exception& e) {
        rewatch();
        if (reloaded) {
            emit reloadedFromDisk();
            emit accountsChanged();
        }
        emit saveFailed(errorText(e));
        return false;
    }
    if (reloaded) {
        emit reloadedFromDisk();
        emit accountsChanged();
    }
    m_writer.start(std::move(save), this, [this, count = m_accounts.size()](auto outcome) {
        saveWritten(std::move(outcome), count);
    });
    return true;
}

void AccountsRepository::saveWritten(AccountsWriter::Outcome outcome, qsizetype count) {
    if (outcome.needsPassword) {
        m_unsaved.clear();
        lockOut(outcome.error);
        return;
    }
    if (outcome.ok() && m_store)
        m_writer.release(m_store->finishSave(std::move(outcome.written)));
    rewatch();
    if (outcome.ok())
        emit saved(count);
    else
        emit saveFailed(outcome.error);
    if (!m_unsaved.empty()) {
        const std::vector<Change> changes = std::move(m_unsaved);
        m_unsaved.clear();
        startSave(changes);
    } else if (!m_closing && m_writer.idle()) {
        // The watcher's news of another writer was put off while ours was under way.
        takeInOutsideChange();
    }
}

bool AccountsRepository::takeInOutsideChange() {
    // Our own write under way changes the file too: looked at again once it is done.
    if (!m_writer.idle())
        return false;
    rewatch();
    try {
        if (!m_loadError.isEmpty()) {
            // Mended by hand or by another program: taken in, and the banner goes.
            retakeDamaged();
            resetTo(listOf(*m_store));
            emit reloadedFromDisk();
            emit accountsChanged();
            return true;
        }
        if (!m_store || !m_store->changedOnDisk())
            return false;
        m_store->reload();
        resetTo(listOf(*m_store));
    } catch (const accounts_file::NeedsPassword& e) {
        lockOut(e.message());
        return false;
    } catch (const std::exception& e) {
        // What the file holds is never logged: only that it could not be taken in.
        qCWarning(lcStore).noquote()
            << QStringLiteral("OTPApp: accounts file changed by another program and could "
                              "not be read: %1")
                   .arg(errorText(e));
        return false;
    }
    emit reloadedFromDisk();
    emit accountsChanged();
    return true;
}

void AccountsRepository::watchFile(bool on) {
    if (!on) {
        delete m_watcher;
        m_watcher = nullptr;
        return;
    }
    if (m_watcher)
        return;
    m_watcher = new QFileSystemWatcher(this);
    const auto onChange = [this] { takeInOutsideChange(); };
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, onChange);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, onChange);
    rewatch();
}

void AccountsRepository::rewatch() {
    if (!m_watcher)
        return;
    // An atomic replace gives the file a new inode: the watch is set again after each change.
    const QString dir = QFileInfo(m_path).absolutePath();
    if (!m_watcher->directories().contains(dir) && QFileInfo::exists(dir))
        m_watcher->addPath(dir);
    if (QFileInfo::exists(m_path)) {
        m_watcher->removePath(m_path);
        m_watcher->addPath(m_path);
    }
}

bool AccountsRepository::refusedWhileLocked() {
    if (!m_locked)
        return false;
    emit saveFailed(QStringLiteral("The accounts are locked"));
    return true;
}

void AccountsRepository::lock() {
    flush(); // under the key it was made with
    m_locked = true;
    m_store.reset(); // with it the decrypted content and the key
    resetTo({});     // the records go, not only their rows
}

void AccountsRepository::lockOut(const QString& reason) {
    qCWarning(lcStore).noquote() << QStringLiteral("OTPApp: accounts locked: %1").arg(reason);
    lock();
    rewatch();
    emit passwordNeeded(reason);
    emit accountsChanged();
}

void AccountsRepository::unlock(AccountsStore::Protection protection,
                                std::shared_ptr<AccountsStore> opened) {
    flush();
    std::unique_ptr<AccountsStore> store;
    if (opened && opened->protection() == protection && !opened->changedOnDisk())
        store = std::make_unique<AccountsStore>(std::move(*opened));
    else
        store = std::make_unique<AccountsStore>(m_path, std::move(protection));
    AccountList list = listOf(*store);
    m_store = std::move(store);
    resetTo(std::move(list));
    m_locked = false;
    rewatch();
    emit reloadedFromDisk();
    emit accountsChanged();
}

void AccountsRepository::changeProtection(AccountsStore::Protection protection) {
    flush();
    if (m_locked || !m_store)
        throw VorlixError(QStringLiteral("The accounts are locked"));
    try {
        if (takeOutsideChange()) {
            resetTo(listOf(*m_store));
            emit reloadedFromDisk();
            emit accountsChanged();
        }
    } catch (const accounts_file::NeedsPassword& e) {
        lockOut(e.message());
        throw;
    }
    AccountsStore::Protection old = m_store->protection();
    m_store->setProtection(std::move(protection));
    try {
        m_store->rewrite();
    } catch (...) {
        m_store->setProtection(std::move(old));
        throw;
    }
    rewatch();
}

void AccountsRepository::setLoadError(const QString& reason) {
    if (reason == m_loadError)
        return;
    m_loadError = reason;
    emit loadErrorChanged();
}

QString AccountsRepository::readFailure(const std::exception& error, const QString& path) {
    QString text = errorText(error);
    // The store names the file in its messages; the banner names it already.
    const QString parsePrefix = QStringLiteral("Invalid JSON in %1: ").arg(path);
    if (text.startsWith(parsePrefix))
        return text.mid(parsePrefix.size());
    text.replace(QStringLiteral(": ") + path, QString());
    return text.replace(path, QStringLiteral("the file"));
}

QString AccountsRepository::shapeProblem() const {
    if (!m_store)
        return QString();
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    if (m_store->exists("accounts"))
        data["accounts"] = m_store->get("accounts");
    if (accounts_shape::problem(data).isEmpty())
        return QString();
    // Read again only now, for the place of the fault; a text that is not the value just read
    // (changed since, or not plain JSON) gives the fault without a place.
    QFile file(m_path);
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return accounts_shape::problem(data, text);
}

void AccountsRepository::retakeDamaged() {
    m_store = openStore();
    if (QFileInfo::exists(m_path)) {
        const QString problem = shapeProblem();
        if (!problem.isEmpty())
            throw VorlixError(kKeptAsItIs.arg(problem));
    }
    setLoadError(QString());
}

QString AccountsRepository::backupPath() const {
    return m_path + QLatin1String(accounts_file::kBackupSuffix);
}

bool AccountsRepository::hasBackup() const {
    return QFileInfo(backupPath()).isFile();
}

void AccountsRepository::restoreBackup(const QDateTime& now) {
    QFile backup(backupPath());
    if (!backup.open(QIODevice::ReadOnly))
        throw VorlixError(QStringLiteral("%1: %2").arg(backup.errorString(), backupPath()));
    const QByteArray text = backup.readAll();
    if (backup.error() != QFileDevice::NoError)
        throw VorlixError(QStringLiteral("%1: %2").arg(backup.errorString(), backupPath()));
    replaceDamaged(text, now);
}

void AccountsRepository::startNewList(const QDateTime& now,
                                      const AccountsStore::Protection& protection) {
    nlohmann::ordered_json empty = nlohmann::ordered_json::object();
    empty["accounts"]["list"] = nlohmann::ordered_json::array();
    replaceDamaged(protection ? protection->write(empty)
                              : QByteArray::fromStdString(AccountsStore::toText(empty)),
                   now);
}

void AccountsRepository::replaceDamaged(const QByteArray& text, const QDateTime& now) {
    flush();
    if (QFileInfo::exists(m_path)) {
        const QString stem =
            m_path + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString kept = stem;
        for (int n = 2; QFileInfo::exists(kept); ++n)
            kept = stem + QLatin1Char('-') + QString::number(n);
        // A second name for the damaged file (a copy where links are not possible), so that the
        // accounts file is never missing: the new content then replaces it in one step.
        bool made = false;
#ifdef Q_OS_UNIX
        made =
            ::link(QFile::encodeName(m_path).constData(), QFile::encodeName(kept).constData()) == 0;
#endif
        if (!made && !QFile::copy(m_path, kept))
            throw VorlixError(QStringLiteral("Cannot keep the damaged file as %1").arg(kept));
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), m_path));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!accounts_file::writeWhole(file, text.constData(), text.size()) || !file.commit())
        throw VorlixError(QStringLiteral("%1: %2").arg(accounts_file::writeFailure(file), m_path));
}
