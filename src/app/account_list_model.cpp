// Account rows model: rows are computed from a shared snapshot of the list when asked for; a
// search keeps the positions of the records it lets through.
#include "account_list_model.h"

#include "search_text.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace {
// From this many records on, the search keys are made on another thread after a rebuild; below,
// the first search makes them in well under a millisecond.
constexpr qsizetype kBackgroundKeys = 1000;
// Records changed while the worker made the keys that are made on this thread when they come.
constexpr qsizetype kMadeHere = 64;
} // namespace

int AccountListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QString AccountListModel::displayName(const Account& record) {
    const QString name = record.text("name");
    return name.isEmpty() ? NO_NAME : name;
}

// Rows alternate by their place on screen, so a narrowed list keeps its stripes.
AccountRow AccountListModel::row(int i) const {
    AccountRow r;
    const Account& record = m_records.at(sourceRow(i));
    r.name = displayName(record);
    r.issuer = record.issuer();
    r.selected = m_selected[size_t(sourceRow(i))];
    // The selected row keeps the default: its look is the row layout's business.
    if (!r.selected)
        r.background_color = (i % 2 == 0) ? WHITE : LIGHT_GREY;
    r.record = record;
    return r;
}

QVariant AccountListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const int i = index.row();
    const int source = sourceRow(i);
    const Account& record = m_records.at(source);
    const bool selected = m_selected[size_t(source)];
    switch (role) {
    case NameRole:
        return displayName(record);
    case IssuerRole:
        return record.issuer();
    case BackgroundColorRole:
        return selected ? WHITE : ((i % 2 == 0) ? WHITE : LIGHT_GREY);
    case SelectedRole:
        return selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> AccountListModel::roleNames() const {
    return {{NameRole, "name"},
            {IssuerRole, "issuer"},
            {BackgroundColorRole, "background_color"},
            {SelectedRole, "selected"}};
}

// ---- search ---------------------------------------------------------------------------------

QString AccountListModel::keyOf(const Account& record) {
    // Read in place from the record: copying each text out first doubles a search's start.
    const auto textOf = [&record](const char* name) -> std::string_view {
        const nlohmann::ordered_json& j = record.json();
        if (!j.is_object())
            return {};
        const auto it = j.find(name);
        return it != j.end() && it->is_string()
                   ? std::string_view(it->get_ref<const std::string&>())
                   : std::string_view();
    };
    const std::string_view name = textOf("name");
    if (name.empty()) // searched as the row shows it
        return search_text::key(NO_NAME.toStdString(), textOf("issuer"));
    return search_text::key(name, textOf("issuer"));
}

namespace {
size_t mix(size_t h) {
    // The finaliser of splitmix64: spreads every bit, so that a sum of mixed parts stays apart.
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
}

size_t hashJson(const nlohmann::ordered_json& v) {
    switch (v.type()) {
    case nlohmann::ordered_json::value_t::object: {
        // A sum, so that the order of the keys does not count (as in the records' equality).
        size_t h = mix(v.size() + 0x51);
        for (auto it = v.begin(); it != v.end(); ++it)
            h += mix(std::hash<std::string>{}(it.key()) * 31 + hashJson(it.value()));
        return h;
    }
    case nlohmann::ordered_json::value_t::array: {
        size_t h = mix(v.size() + 0xa7);
        for (const auto& item : v)
            h = mix(h * 31 + hashJson(item));
        return h;
    }
    case nlohmann::ordered_json::value_t::string:
        return std::hash<std::string>{}(v.get_ref<const std::string&>());
    case nlohmann::ordered_json::value_t::boolean:
        return v.get<bool>() ? 0x17 : 0x29;
    default:
        // Numbers of different kinds can be equal (6 and 6.0): they all hash alike, and the
        // texts tell records apart.
        return 0x3b;
    }
}
} // namespace

size_t AccountListModel::hashOf(const Account& record) {
    return hashJson(record.json());
}

AccountListModel::Keys AccountListModel::keysOf(const AccountList& records, bool withHashes) {
    Keys made;
    made.keys.reserve(size_t(records.size()));
    if (withHashes)
        made.hashes.reserve(size_t(records.size()));
    for (const Account& record : records) {
        made.keys.push_back(keyOf(record));
        if (withHashes)
            made.hashes.push_back(hashOf(record));
    }
    return made;
}

void AccountListModel::buildKeys() {
    m_keys = keysOf(m_records, false).keys;
    m_keysBuilt = true;
}

void AccountListModel::buildKeysInBackground() {
    // Started from the event loop: whoever made the model may hold the worker back first.
    if (std::exchange(m_keysWanted, true))
        return;
    QMetaObject::invokeMethod(
        this, [this] { startKeysWorker(); }, Qt::QueuedConnection);
}

void AccountListModel::holdBackgroundKeys(bool held) {
    m_keysHeld = held;
    if (!held)
        startKeysWorker();
}

void AccountListModel::startKeysWorker() {
    if (!m_keysWanted || m_keysHeld)
        return;
    m_keysWanted = false;
    // One build at a time: the one under way takes in what changed when it comes back.
    if (m_keysInFlight)
        return;
    m_keysInFlight = true;
    // The worker reads its own copy of the list: records are never changed in place, a change
    // makes a new list here and leaves that copy as it was. The watcher is this model's child,
    // so keys that come in after the model is gone reach nobody. The copy is handed back to a
    // worker with the answer: records an import or a reload let go of meanwhile are freed there.
    const auto shot = std::make_shared<AccountList>(m_records);
    auto* watcher = new QFutureWatcher<Keys>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, shot] {
        watcher->deleteLater();
        m_keysInFlight = false;
        Keys made = watcher->future().takeResult();
        AccountList snapshot;
        std::swap(snapshot, *shot);
        // Only what a search has not made meanwhile.
        if (!m_keysBuilt || !m_hashesBuilt)
            takeKeys(snapshot, made);
        QThreadPool::globalInstance()->start(
            [doomed = std::move(snapshot), left = std::move(made)]() mutable {
                doomed = AccountList();
                left = Keys();
            });
    });
    watcher->setFuture(QtConcurrent::run([shot] { return keysOf(*shot, true); }));
}

void AccountListModel::takeKeys(const AccountList& snapshot, Keys& made) {
    // The list may have changed meanwhile by a record or a few (a delete, an add): what
    // was made for the records still there is kept, and the new ones are made here.
    const qsizetype n = m_records.size();
    const qsizetype old = snapshot.size();
    const qsizetype common = std::min(n, old);
    qsizetype head = 0;
    while (head < common && m_records.at(head).sharesValueWith(snapshot.at(head)))
        ++head;
    qsizetype tail = 0;
    while (tail < common - head &&
           m_records.at(n - 1 - tail).sharesValueWith(snapshot.at(old - 1 - tail)))
        ++tail;
    if (n - head - tail > kMadeHere) {
        if (n >= kBackgroundKeys)
            buildKeysInBackground(); // changed too much: made again for the new list
        return;
    }
    Keys aligned;
    if (!m_keysBuilt)
        aligned.keys.reserve(size_t(n));
    aligned.hashes.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype from = i < head ? i : i >= n - tail ? old - (n - i) : -1;
        if (!m_keysBuilt)
            aligned.keys.push_back(from >= 0 ? std::move(made.keys[size_t(from)])
                                             : keyOf(m_records.at(i)));
        aligned.hashes.push_back(from >= 0 ? made.hashes[size_t(from)] : hashOf(m_records.at(i)));
    }
    if (!m_keysBuilt) {
        m_keys = std::move(aligned.keys);
        m_keysBuilt = true;
    }
    m_hashes = std::move(aligned.hashes);
    m_hashesBuilt = true;
}

void AccountListModel::ensureKeys() {
    if (!m_keysBuilt)
        buildKeys();
}

bool AccountListModel::visibleUnder(const QString& key) const {
    return search_text::matches(key, m_terms);
}

int AccountListModel::viewRowOf(int source) const {
    if (!filtered())
        return source;
    const auto it = std::lower_bound(m_visible.begin(), m_visible.end(), source);
    return it != m_visible.end() && *it == source ? int(it - m_visible.begin()) : -1;
}

void AccountListModel::setFilter(const QString& query) {
    QStringList terms = search_text::terms(query);
    if (terms == m_terms)
        return;
    const bool wasFiltered = filtered();
    const int oldCount = count();
    std::vector<int> visible;
    if (!terms.isEmpty()) {
        ensureKeys();
        // A query that only grows its words can only drop rows: look at the visible ones.
        bool narrowing = wasFiltered && terms.size() >= m_terms.size();
        for (qsizetype t = 0; narrowing && t < m_terms.size(); ++t)
            narrowing = terms.at(t).contains(m_terms.at(t));
        const auto keep = [&](int i) { return search_text::matches(m_keys[size_t(i)], terms); };
        if (narrowing) {
            for (int i : m_visible)
                if (keep(i))
                    visible.push_back(i);
        } else {
            for (int i = 0; i < int(m_records.size()); ++i)
                if (keep(i))
                    visible.push_back(i);
        }
    }
    // The view is told that rows were cut off or added at the end and that the rows before
    // show new records: it keeps the delegates it has and only fills them again, where a
    // reset would destroy and create every one of them (the bulk of a keystroke's time).
    const int newCount = terms.isEmpty() ? int(m_records.size()) : int(visible.size());
    const auto apply = [&] {
        m_terms = std::move(terms);
        m_visible = std::move(visible);
    };
    if (newCount < oldCount) {
        beginRemoveRows({}, newCount, oldCount - 1);
        apply();
        endRemoveRows();
    } else if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        apply();
        endInsertRows();
    } else {
        apply();
    }
    const int kept = std::min(oldCount, newCount);
    if (kept > 0)
        emit dataChanged(index(0), index(kept - 1));
    if (count() != oldCount)
        emit countChanged();
    if (filtered() != wasFiltered || filtered())
        emit filteredChanged();
    updateSelectedRow();
}

// ---- rebuilding -----------------------------------------------------------------------------

void AccountListModel::updateSelectedRow() {
    int found = -1;
    for (int i = 0; i < count(); ++i) {
        if (m_selected[size_t(sourceRow(i))]) {
            found = i;
            break;
        }
    }
    if (found != m_selectedRow) {
        m_selectedRow = found;
        emit selected_rowChanged();
    }
}

void AccountListModel::emitChanged(const std::vector<bool>& changedSource) {
    // One signal per run of changed rows: a selection usually touches two rows.
    const int n = count();
    for (int i = 0; i < n;) {
        if (!changedSource[size_t(sourceRow(i))]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < n && changedSource[size_t(sourceRow(j + 1))])
            ++j;
        emit dataChanged(index(i), index(j));
        i = j + 1;
    }
}

void AccountListModel::removeOne(qsizetype at, const AccountList& records,
                                 std::vector<bool> selected) {
    const int row = viewRowOf(int(at));
    std::vector<int> visible;
    if (filtered()) {
        visible.reserve(m_visible.size());
        for (int i : m_visible)
            if (i != at)
                visible.push_back(i > at ? i - 1 : i);
    }
    if (row >= 0)
        beginRemoveRows({}, row, row);
    m_records = records;
    m_selected = std::move(selected);
    m_visible = std::move(visible);
    if (m_keysBuilt)
        m_keys.erase(m_keys.begin() + at);
    if (m_hashesBuilt)
        m_hashes.erase(m_hashes.begin() + at);
    if (row >= 0)
        endRemoveRows();
    // Rows below it change stripes, and the selection may have moved.
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1));
    if (row >= 0)
        emit countChanged();
    emit totalChanged();
    updateSelectedRow();
}

void AccountListModel::insertOne(qsizetype at, const AccountList& records,
                                 std::vector<bool> selected) {
    const QString key = m_keysBuilt || filtered() ? keyOf(records.at(at)) : QString();
    const bool shown = !filtered() || visibleUnder(key);
    int row = int(at);
    std::vector<int> visible;
    if (filtered()) {
        visible.reserve(m_visible.size() + 1);
        row = -1;
        for (int i : m_visible) {
            if (i >= at && row < 0 && shown) {
                row = int(visible.size());
                visible.push_back(int(at));
            }
            visible.push_back(i >= at ? i + 1 : i);
        }
        if (row < 0 && shown) {
            row = int(visible.size());
            visible.push_back(int(at));
        }
    }
    // Marks that changed on the rows that were there before, by their old positions.
    std::vector<bool> changed(size_t(m_records.size()), false);
    for (size_t i = 0; i < changed.size(); ++i)
        changed[i] = selected[i < size_t(at) ? i : i + 1] != m_selected[i];
    if (row >= 0) {
        // Marks first, against the rows as they stand, then the new row.
        emitChanged(changed);
        beginInsertRows({}, row, row);
    }
    m_records = records;
    m_selected = std::move(selected);
    m_visible = std::move(visible);
    if (m_keysBuilt)
        m_keys.insert(m_keys.begin() + at, key);
    if (m_hashesBuilt)
        m_hashes.insert(m_hashes.begin() + at, hashOf(m_records.at(at)));
    if (row >= 0) {
        endInsertRows();
        // Rows below the new one change stripes.
        if (row + 1 < count())
            emit dataChanged(index(row + 1), index(count() - 1));
        emit countChanged();
    } else if (count() > 0) {
        // A hidden record came in: the visible rows stay, their marks may not.
        emit dataChanged(index(0), index(count() - 1));
    }
    emit totalChanged();
    updateSelectedRow();
}

void AccountListModel::appendMany(const AccountList& records, std::vector<bool> selected) {
    const qsizetype from = m_records.size();
    std::vector<QString> keys;
    std::vector<int> shown;
    // Keys only when the search has made them (it has whenever it filters): otherwise the
    // first search or the background build makes them for the whole list. Many new records
    // with no search on (an import) are not keyed here either: the keys the list had are let
    // go and the background build makes them again with the hashes.
    const bool keysLater = !filtered() && records.size() - from >= kBackgroundKeys;
    if (m_keysBuilt && !keysLater) {
        keys.reserve(size_t(records.size() - from));
        for (qsizetype i = from; i < records.size(); ++i) {
            keys.push_back(keyOf(records.at(i)));
            if (filtered() && visibleUnder(keys.back()))
                shown.push_back(int(i));
        }
    }
    const int first = count();
    const int added = filtered() ? int(shown.size()) : int(records.size() - from);
    // Marks first, against the rows as they stand, then the new rows.
    std::vector<bool> changed(size_t(from), false);
    for (size_t i = 0; i < changed.size(); ++i)
        changed[i] = selected[i] != m_selected[i];
    emitChanged(changed);
    if (added > 0)
        beginInsertRows({}, first, first + added - 1);
    m_records = records;
    m_selected = std::move(selected);
    if (keysLater) {
        QThreadPool::globalInstance()->start(
            [doomed = std::move(m_keys)]() mutable { doomed = std::vector<QString>(); });
        m_keys = std::vector<QString>();
        m_keysBuilt = false;
    } else if (m_keysBuilt) {
        m_keys.insert(m_keys.end(), std::make_move_iterator(keys.begin()),
                      std::make_move_iterator(keys.end()));
    }
    if (m_hashesBuilt && m_records.size() - from < kBackgroundKeys) {
        for (qsizetype i = from; i < m_records.size(); ++i)
            m_hashes.push_back(hashOf(m_records.at(i)));
    } else if (m_records.size() >= kBackgroundKeys) {
        // Many new records (an import, the list read at start) are hashed on another thread
        // rather than here.
        m_hashes.clear();
        m_hashesBuilt = false;
        buildKeysInBackground();
    }
    m_visible.insert(m_visible.end(), shown.begin(), shown.end());
    if (added > 0) {
        endInsertRows();
        emit countChanged();
    }
    emit totalChanged();
    updateSelectedRow();
}

bool AccountListModel::replaceOne(qsizetype at, const AccountList& records,
                                  std::vector<bool>& selected) {
    QString key = keyOf(records.at(at));
    if (filtered() && visibleUnder(key) != (viewRowOf(int(at)) >= 0))
        return false;
    std::vector<bool> changed(static_cast<size_t>(records.size()), false);
    for (size_t i = 0; i < changed.size(); ++i)
        changed[i] = selected[i] != m_selected[i];
    changed[size_t(at)] = true;
    m_records = records;
    m_selected = std::move(selected);
    if (m_keysBuilt)
        m_keys[size_t(at)] = std::move(key);
    if (m_hashesBuilt)
        m_hashes[size_t(at)] = hashOf(m_records.at(at));
    emitChanged(changed);
    updateSelectedRow();
    return true;
}

std::vector<bool> AccountListModel::marksFor(const AccountList& records,
                                             const std::optional<Account>& selected) const {
    const qsizetype n = records.size();
    std::vector<bool> marks(size_t(n), false);
    if (!selected)
        return marks;
    qsizetype from = 0;
    qsizetype to = n;
    const bool sameSelection =
        m_marksKnown && m_markedFor &&
        (m_markedFor->sharesValueWith(*selected) || *m_markedFor == *selected);
    if (sameSelection || m_hashesBuilt) {
        // The records at both ends that are still the very values the rows hold keep their
        // marks (the same selection) or are looked for by their hashes (a new one); only the
        // records between are read. Comparing every record would read ten thousand of them.
        const size_t wanted = sameSelection ? 0 : hashOf(*selected);
        const auto markAs = [&](qsizetype i, qsizetype old) {
            if (sameSelection)
                marks[size_t(i)] = m_selected[size_t(old)];
            else
                marks[size_t(i)] = m_hashes[size_t(old)] == wanted && records.at(i) == *selected;
        };
        const qsizetype oldCount = m_records.size();
        const qsizetype common = std::min(n, oldCount);
        while (from < common && records.at(from).sharesValueWith(m_records.at(from))) {
            markAs(from, from);
            ++from;
        }
        qsizetype tail = 0;
        while (tail < common - from &&
               records.at(n - 1 - tail).sharesValueWith(m_records.at(oldCount - 1 - tail))) {
            markAs(n - 1 - tail, oldCount - 1 - tail);
            ++tail;
        }
        to = n - tail;
    }
    for (qsizetype i = from; i < to; ++i)
        marks[size_t(i)] = records.at(i) == *selected;
    return marks;
}

void AccountListModel::reset(const AccountList& records, const std::optional<Account>& selected) {
    std::vector<bool> marks = marksFor(records, selected);
    reset(records, std::move(marks));
    m_markedFor = selected;
    m_marksKnown = true;
}

void AccountListModel::reset(const AccountList& records, std::vector<bool> selected) {
    // Marks made elsewhere: the next reset from a selection compares every record again.
    m_marksKnown = false;
    Q_ASSERT(size_t(records.size()) == selected.size());
    const qsizetype oldCount = m_records.size();
    const qsizetype newCount = records.size();
    // The list the rows already show (shared, untouched since): only the marks can differ.
    const bool sameList =
        newCount == oldCount && (records.constData() == m_records.constData() ||
                                 std::equal(records.begin(), records.end(), m_records.begin()));
    if (sameList) {
        std::vector<bool> changed(static_cast<size_t>(newCount), false);
        for (size_t i = 0; i < changed.size(); ++i)
            changed[i] = selected[i] != m_selected[i];
        m_records = records;
        m_selected = std::move(selected);
        emitChanged(changed);
        updateSelectedRow();
        return;
    }

    // Rebuilding is one row fewer (a delete) or one more (an add, an undone delete) in most
    // cases: telling the view only that keeps its scroll position and its other rows.
    if (newCount == oldCount - 1) {
        qsizetype k = 0;
        while (k < newCount && records.at(k) == m_records.at(k))
            ++k;
        if (std::equal(records.begin() + k, records.end(), m_records.begin() + k + 1)) {
            removeOne(k, records, std::move(selected));
            return;
        }
    } else if (newCount == oldCount + 1) {
        qsizetype k = 0;
        while (k < oldCount && records.at(k) == m_records.at(k))
            ++k;
        if (std::equal(m_records.begin() + k, m_records.end(), records.begin() + k + 1)) {
            insertOne(k, records, std::move(selected));
            return;
        }
    } else if (newCount > oldCount + 1 &&
               std::equal(m_records.begin(), m_records.end(), records.begin())) {
        appendMany(records, std::move(selected));
        return;
    } else if (newCount == oldCount && newCount > 0) {
        qsizetype k = 0;
        while (k < newCount && records.at(k) == m_records.at(k))
            ++k;
        if (k < newCount &&
            std::equal(records.begin() + k + 1, records.end(), m_records.begin() + k + 1) &&
            replaceOne(k, records, selected))
            return;
    }

    const int oldRows = count();
    beginResetModel();
    m_records = records;
    m_selected = std::move(selected);
    m_keys.clear();
    m_keysBuilt = false;
    m_hashes.clear();
    m_hashesBuilt = false;
    m_visible.clear();
    if (!filtered() && m_records.size() >= kBackgroundKeys)
        buildKeysInBackground();
    if (filtered()) {
        buildKeys();
        for (int i = 0; i < int(m_records.size()); ++i)
            if (visibleUnder(m_keys[size_t(i)]))
                m_visible.push_back(i);
    }
    endResetModel();
    if (count() != oldRows)
        emit countChanged();
    if (newCount != oldCount)
        emit totalChanged();
    updateSelectedRow();
}
