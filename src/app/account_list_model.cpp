// Account rows model: rows are computed from a shared snapshot of the list when asked for; a
// search keeps the positions of the records it lets through.
#include "account_list_model.h"

#include "search_text.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// From this many records on, the search keys are made on another thread after a rebuild; below,
// the first search makes them in well under a millisecond.
constexpr qsizetype kBackgroundKeys = 1000;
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

std::vector<QString> AccountListModel::keysOf(const AccountList& records) {
    std::vector<QString> keys;
    keys.reserve(size_t(records.size()));
    for (const Account& record : records)
        keys.push_back(keyOf(record));
    return keys;
}

void AccountListModel::buildKeys() {
    m_keys = keysOf(m_records);
    m_keysBuilt = true;
}

void AccountListModel::buildKeysInBackground() {
    // The worker reads its own copy of the list: records are never changed in place, a change
    // makes a new list here and leaves that copy as it was. The watcher is this model's child,
    // so keys that come in after the model is gone reach nobody.
    const AccountList snapshot = m_records;
    auto* watcher = new QFutureWatcher<std::vector<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, snapshot] {
        watcher->deleteLater();
        // Only for the very list they were made from, and only if a search has not made
        // them meanwhile.
        if (m_keysBuilt)
            return;
        std::vector<QString> keys = watcher->result();
        if (m_records.constData() == snapshot.constData() &&
            keys.size() == size_t(m_records.size())) {
            m_keys = std::move(keys);
            m_keysBuilt = true;
        } else if (m_records.size() >= kBackgroundKeys) {
            buildKeysInBackground(); // the list changed meanwhile: make them for the new one
        }
    });
    watcher->setFuture(QtConcurrent::run([snapshot] { return keysOf(snapshot); }));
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
    keys.reserve(size_t(records.size() - from));
    std::vector<int> shown;
    // Keys only when the search has made them (it has whenever it filters): otherwise the
    // first search or the background build makes them for the whole list.
    if (m_keysBuilt) {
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
    if (m_keysBuilt)
        m_keys.insert(m_keys.end(), std::make_move_iterator(keys.begin()),
                      std::make_move_iterator(keys.end()));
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
    emitChanged(changed);
    updateSelectedRow();
    return true;
}

void AccountListModel::reset(const AccountList& records, std::vector<bool> selected) {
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
