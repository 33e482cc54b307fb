// Account rows: the owner's list row by row, the selection's marks and the search's filter.
#include "account_list_model.h"

#include "accounts_repository.h"
#include "brand_icons.h"
#include "search/search_text.h"
#include "usage_log.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// A key's text read in place from the record.
std::string_view textOf(const Account& record, const char* name) {
    // The returned view points into the string held by the record's JSON and must not outlive it.
    // A missing key or a value that is not text reads as empty.
    const nlohmann::ordered_json& j = record.json();
    if (!j.is_object())
        return {};
    const auto it = j.find(name);
    return it != j.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>())
                                            : std::string_view();
}
} // namespace

// ---- the rows --------------------------------------------------------------------------------

AccountListModel::AccountListModel(AccountsRepository* repository, QObject* parent)
    : QAbstractListModel(parent), m_repo(repository) {
    // Makes m_keys as long as the list again, with only the favourite flags filled in. The raised
    // generation makes a key pass still running for the old list drop its result.
    const auto resetKeys = [this] {
        ++m_generation;
        m_keys.clear();
        m_keys.reserve(size_t(m_repo->accounts().size()));
        int favorites = 0;
        for (const Account& record : m_repo->accounts()) {
            m_keys.push_back(Keys{});
            m_keys.back().favorite = record.favorite();
            favorites += m_keys.back().favorite;
        }
        setFavorites(favorites);
    };
    resetKeys();
    connect(
        m_repo, &AccountsRepository::rowsAboutToBeInserted, this,
        [this](qsizetype first, qsizetype last) { beginInsertRows({}, int(first), int(last)); });
    connect(m_repo, &AccountsRepository::rowsInserted, this,
            [this](qsizetype first, qsizetype last) {
                // The new slots must exist before endInsertRows(), since the proxy then filters
                // and sorts these rows through m_keys. Rows 3 to 5 need 5 - 3 + 1 = 3 slots.
                m_keys.insert(m_keys.begin() + first, size_t(last - first + 1), Keys{});
                ++m_generation;
                int favorites = m_favorites;
                for (qsizetype i = first; i <= last; ++i) {
                    m_keys[size_t(i)].favorite = record(int(i)).favorite();
                    favorites += m_keys[size_t(i)].favorite;
                }
                endInsertRows();
                // Announced once the insertion is complete, because the signal can make the filter
                // model sort, and that needs a model that is not halfway through a change.
                setFavorites(favorites);
            });
    connect(
        m_repo, &AccountsRepository::rowsAboutToBeRemoved, this,
        [this](qsizetype first, qsizetype last) { beginRemoveRows({}, int(first), int(last)); });
    connect(m_repo, &AccountsRepository::rowsRemoved, this,
            [this](qsizetype first, qsizetype last) {
                int favorites = m_favorites;
                for (qsizetype i = first; i <= last; ++i)
                    favorites -= m_keys[size_t(i)].favorite;
                // The flags were counted above while the slots still belonged to the removed rows.
                // The end of the range is exclusive: rows 2 to 4 are erased as 2 up to 5.
                m_keys.erase(m_keys.begin() + first, m_keys.begin() + last + 1);
                ++m_generation;
                endRemoveRows();
                setFavorites(favorites);
            });
    connect(m_repo, &AccountsRepository::rowAboutToBeMoved, this,
            [this](qsizetype from, qsizetype to) {
                // The repository gives the place the row ends at; Qt wants the row it goes in
                // front of, counted before the move. From 1 to 3 passes 4, from 3 to 1 passes 1.
                beginMoveRows({}, int(from), int(from), {}, int(to > from ? to + 1 : to));
            });
    connect(m_repo, &AccountsRepository::rowMoved, this, [this](qsizetype from, qsizetype to) {
        // The slot is taken out first and then put in at `to`, which counts places without the
        // moved row. What was cached for the record travels with it.
        Keys moved = std::move(m_keys[size_t(from)]);
        m_keys.erase(m_keys.begin() + from);
        ++m_generation;
        m_keys.insert(m_keys.begin() + to, std::move(moved));
        endMoveRows();
    });
    connect(m_repo, &AccountsRepository::rowChanged, this, [this](qsizetype row) {
        Keys& keys = m_keys[size_t(row)];
        const bool wasFavorite = keys.favorite;
        keys = Keys{};
        keys.favorite = record(int(row)).favorite();
        // Making this one key here keeps an edited row from counting as unused until a pass over
        // the whole list is done.
        if (m_usage && !m_usage->isEmpty())
            keys.usageKey = m_usage->keyOf(record(int(row)));
        const QModelIndex at = index(int(row));
        // With no roles named the change counts for all of them, so the proxy both filters and
        // sorts this row again.
        emit dataChanged(at, at);
        setFavorites(m_favorites - wasFavorite + keys.favorite);
        if (record(int(row)).id() == m_selectedId) {
            // The selected account was edited: its twins are those of the new value.
            m_selectedValue = record(int(row));
            markSelectionChanged();
        }
    });
    connect(m_repo, &AccountsRepository::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(m_repo, &AccountsRepository::modelReset, this, [this, resetKeys] {
        // The keys must match the new list before endResetModel(), after which the proxy and the
        // views read rows through them.
        resetKeys();
        endResetModel();
    });
}

// The signal leads to AccountFilterModel::resort(), which in the list's own order starts sorting
// when the count leaves 0 and stops when it is back at 0.
void AccountListModel::setFavorites(int count) {
    if (count == m_favorites)
        return;
    m_favorites = count;
    emit favoriteCountChanged();
}

void AccountListModel::setUsage(UsageLog* usage) {
    m_usage = usage;
    // A key pass still running for the previous log finds another generation when it ends and is
    // not taken.
    ++m_generation;
    for (Keys& keys : m_keys) {
        keys.usageKey.clear();
        keys.uses = -1;
    }
    if (!usage)
        return;
    connect(usage, &UsageLog::changed, this, [this](const QByteArray& key) {
        // The record used and its equal twins.
        for (size_t row = 0; row < m_keys.size(); ++row) {
            if (m_keys[row].usageKey != key)
                continue;
            m_keys[row].uses = -1;
            const QModelIndex at = index(int(row));
            // Only the sort role is named: the proxy may move the row, but does not match it
            // against the search again.
            emit dataChanged(at, at, {SortKeyRole});
        }
    });
}

// Goes from no key, to a key with uses at -1, to a count read from the log and kept, so that a
// sort does not ask the log at every comparison. Until then it returns the shared `unused` entry,
// with 0 uses, and leaves the row's own entry unread so that a later call tries again.
const AccountListModel::Keys& AccountListModel::usageOf(int row) const {
    Keys& keys = m_keys[size_t(row)];
    static const Keys unused = [] {
        Keys k;
        k.uses = 0;
        return k;
    }();
    // Nothing used yet: no record's key needs making (read again once something is).
    if (keys.uses < 0 && (!m_usage || m_usage->isEmpty()))
        return unused;
    if (keys.uses < 0 && keys.usageKey.isEmpty()) {
        // Made on another thread (10,000 keys take about 20 ms): unused until they are there.
        makeUsageKeys();
        return unused;
    }
    if (keys.uses < 0) {
        const UsageLog::Use use = m_usage->use(keys.usageKey);
        keys.uses = use.count;
        keys.last = use.last;
    }
    return keys;
}

// Hashes the whole list on a pool thread and stores the keys by row back on this object's thread.
// A sort may call this for every row it compares; m_makingKeys lets only the first call start a
// pass.
void AccountListModel::makeUsageKeys() const {
    if (m_makingKeys || !m_usage)
        return;
    m_makingKeys = true;
    auto* watcher =
        new QFutureWatcher<std::vector<QByteArray>>(const_cast<AccountListModel*>(this));
    const quint64 generation = m_generation;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // Cleared before the check below, or the repeated makeUsageKeys() would return at once and
        // no keys would be made.
        m_makingKeys = false;
        // Results are matched to rows by position alone. If a pass began at generation 7 and an
        // insertion made it 8, key 4 may now belong to row 5, so the whole result is dropped.
        if (generation != m_generation || !m_usage) {
            makeUsageKeys(); // the rows moved meanwhile: made again for the list as it is
            return;
        }
        const std::vector<QByteArray> made = watcher->result();
        for (size_t row = 0; row < m_keys.size() && row < made.size(); ++row) {
            m_keys[row].usageKey = made[row];
            m_keys[row].uses = -1;
        }
        // Rows were compared as unused until now, so the filter model has to sort again if its
        // order is by use.
        emit const_cast<AccountListModel*>(this)->usageReady();
    });
    // The future is set after the connection is made, so that a quick pass cannot finish unheard.
    // The list and the hasher are captured by value: the worker touches neither m_repo nor m_usage
    // while the list goes on changing.
    watcher->setFuture(
        QtConcurrent::run([list = m_repo->accounts(), hash = m_usage->hasher()]() mutable {
            std::vector<QByteArray> keys;
            keys.reserve(size_t(list.size()));
            for (const Account& record : list)
                keys.push_back(hash(record));
            return keys;
        }));
}

// Gives 0 while the row's key is still being made, so until usageReady() an order by use leaves
// such rows as they stand in the list.
qint64 AccountListModel::useCount(int row) const {
    return usageOf(row).uses;
}

qint64 AccountListModel::lastUse(int row) const {
    return usageOf(row).last;
}

int AccountListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_repo->accounts().size());
}

// The reference points into the repository's list and holds only until that list changes; copy the
// record before changing anything. The row must be in range.
const Account& AccountListModel::record(int row) const {
    return m_repo->accounts().at(row);
}

QString AccountListModel::displayName(const Account& record) {
    const QString name = record.text("name");
    return name.isEmpty() ? NO_NAME : name;
}

// With nothing selected the id is 0, for which the repository answers -1.
int AccountListModel::selectedSourceRow() const {
    return int(m_repo->indexOfId(m_selectedId));
}

bool AccountListModel::isSelected(int row) const {
    if (m_selectedId == 0)
        return false;
    const Account& r = record(row);
    // The identity settles it for the selected record itself; only other rows need the comparison
    // by value that finds its twins.
    return r.id() == m_selectedId || (m_selectedValue && r == *m_selectedValue);
}

// An id the list does not hold clears the selection: with ids 1 to 3 in the list, 9 is stored as
// 0. The record is copied so that isSelected() can compare twins without looking the selected row
// up each time.
void AccountListModel::setSelectedId(quint64 id) {
    const qsizetype at = m_repo->indexOfId(id);
    if (at < 0)
        id = 0;
    m_selectedValue.reset();
    if (id != 0)
        m_selectedValue = record(int(at));
    m_selectedId = id;
    markSelectionChanged();
}

// Twins may be anywhere, so the range is the whole list. Naming just these two roles keeps the
// proxy from filtering and sorting every row again, and SelectedRole is what its handler looks for
// to announce selected_row.
void AccountListModel::markSelectionChanged() {
    // One signal for every row: the view reads again only the rows it shows.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole, BackgroundColorRole});
}

const QString& AccountListModel::searchKey(int row) const {
    Keys& keys = m_keys[size_t(row)];
    if (keys.search.isNull()) {
        const Account& r = record(row);
        std::string_view name = textOf(r, "name");
        // Declared outside the `if` because `name` may point into it until the key is made; a
        // temporary string would be gone by then.
        const std::string noName = NO_NAME.toStdString();
        if (name.empty())
            name = noName; // searched as the row shows it
        keys.search = search_text::key(name, textOf(r, "issuer"), textOf(r, "note"));
        // In a key that reads mail|acme|home, with | for the separator, the first separator is at
        // 4 and the issuer starts at 5.
        keys.issuerAt = keys.search.indexOf(search_text::kSeparator) + 1;
    }
    return keys.search;
}

QStringView AccountListModel::issuerKey(int row) const {
    // This call has to come before issuerAt is read, since it fills in both. In mail|acme|home the
    // next separator is at 9, so 9 - 5 = 4 characters are returned, as a view into the cached key.
    const QString& key = searchKey(row);
    const qsizetype at = m_keys[size_t(row)].issuerAt;
    const qsizetype end = key.indexOf(search_text::kSeparator, at);
    return QStringView(key).sliced(at, (end < 0 ? key.size() : end) - at);
}

// The match is exact, case included, unlike the search. Entries that are not text are passed over,
// as get_ref() would throw on them.
bool AccountListModel::inGroup(int row, const std::string& group) const {
    // Read in place: filtering 10,000 records by a group makes no list for each.
    const nlohmann::ordered_json& j = record(row).json();
    if (!j.is_object())
        return false;
    const auto it = j.find("groups");
    if (it == j.end() || !it->is_array())
        return false;
    for (const auto& name : *it)
        if (name.is_string() && name.get_ref<const std::string&>() == group)
            return true;
    return false;
}

QVariant AccountListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int row = index.row();
    const Account& r = record(row);
    switch (role) {
    case NameRole:
        return displayName(r);
    case IssuerRole:
        return r.issuer();
    case BackgroundColorRole:
        // These stripes follow the row's place in the full list; AccountFilterModel::data()
        // answers this role itself, by the place on screen.
        return isSelected(row) ? WHITE : ((row % 2 == 0) ? WHITE : LIGHT_GREY);
    case SelectedRole:
        return isSelected(row);
    case SearchKeyRole:
        return searchKey(row);
    case IdRole:
        return r.id();
    case FavoriteRole:
        return r.favorite();
    case NoteRole:
        return r.note();
    case IconRole:
        return BrandCatalog::shipped().iconFor(r);
    default:
        return {};
    }
}

// The search key, id, note and sort key have no name here, so QML cannot bind to them; C++ code
// reads them by role number.
QHash<int, QByteArray> AccountListModel::roleNames() const {
    return {{NameRole, "name"},
            {IssuerRole, "issuer"},
            {BackgroundColorRole, "background_color"},
            {SelectedRole, "selected"},
            {FavoriteRole, "favorite"},
            {IconRole, "icon"}};
}

// ---- the search ------------------------------------------------------------------------------

AccountFilterModel::AccountFilterModel(AccountListModel* rows, QObject* parent)
    : QSortFilterProxyModel(parent), m_rows(rows) {
    // Only a change of the search key makes a row be filtered again (not a selection).
    setFilterRole(AccountListModel::SearchKeyRole);
    setSourceModel(rows);
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, [this](const QModelIndex&, int first) {
            if (m_refiltering)
                return; // a new search: announced once when it is done
            // Rows after the change shift and swap shades: when visible row 2 goes, the grey row 3
            // becomes row 2 and must turn white.
            restripe(first);
            emit countChanged();
            emit selected_rowChanged();
        });
    connect(this, &QAbstractItemModel::modelReset, this, &AccountFilterModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &AccountFilterModel::selected_rowChanged);
    connect(rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (roles.contains(AccountListModel::SelectedRole))
                    emit selected_rowChanged();
            });
    // Both sort() and invalidate() report through this signal. Any row may have moved, and
    // invalidate() may also have changed how many are shown.
    connect(this, &QAbstractItemModel::layoutChanged, this, [this] {
        restripe(0);
        emit countChanged();
        emit selected_rowChanged();
    });
    // Connected to the source and not to this model: a record hidden by the search still counts in
    // the total.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(rows, signal, this, &AccountFilterModel::totalChanged);
    connect(rows, &QAbstractItemModel::modelReset, this, &AccountFilterModel::totalChanged);
    // A favourite changes where a row stands; what it is sorted by, not its shade or selection.
    setSortRole(AccountListModel::SortKeyRole);
    connect(rows, &AccountListModel::favoriteCountChanged, this, &AccountFilterModel::resort);
    connect(rows, &AccountListModel::usageReady, this, [this] {
        if (m_order == MostUsed || m_order == RecentlyUsed)
            invalidate();
    });
    // The list may hold favourites already, and their signal came before this model was connected.
    resort();
}

// Column 0 sorts through lessThan(), and -1 gives the source order back. Going from 3 favourites
// to 4 keeps column 0 and returns early; the changed row is put in place by its own dataChanged.
void AccountFilterModel::resort() {
    const int column = m_order == YourOrder && m_rows->favoriteCount() == 0 ? -1 : 0;
    if (column == sortColumn())
        return;
    sort(column);
}

void AccountFilterModel::setOrder(Order order) {
    if (order == m_order)
        return;
    m_order = order;
    // Read before resort(), which acts only when the column changes. ByName to MostUsed stays at
    // column 0, so the new sort must be forced; YourOrder without favourites goes from -1 to 0 and
    // is sorted by resort() already.
    const bool sorted = sortColumn() == 0;
    resort();
    if (sorted && sortColumn() == 0)
        invalidate(); // sorted again, by the new order
}

bool AccountFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const int l = left.row();
    const int r = right.row();
    // Both indexes are the source's, so their rows go to m_rows unmapped. If only one record is a
    // favourite it comes first, whatever the order.
    if (const bool lf = m_rows->favorite(l); lf != m_rows->favorite(r))
        return lf;
    int by = 0;
    switch (m_order) {
    case YourOrder:
        break;
    case ByName:
        by = m_rows->searchKey(l).compare(m_rows->searchKey(r));
        break;
    case ByIssuer:
        by = m_rows->issuerKey(l).compare(m_rows->issuerKey(r));
        // Records of one issuer are ordered by the whole search key, which begins with the name.
        if (by == 0)
            by = m_rows->searchKey(l).compare(m_rows->searchKey(r));
        break;
    // More uses come first, so the signs are turned round: 5 on the left against 2 on the right
    // gives -1.
    case MostUsed:
        by = m_rows->useCount(r) < m_rows->useCount(l)   ? -1
             : m_rows->useCount(l) < m_rows->useCount(r) ? 1
                                                         : 0;
        break;
    case RecentlyUsed:
        by = m_rows->lastUse(r) < m_rows->lastUse(l)   ? -1
             : m_rows->lastUse(l) < m_rows->lastUse(r) ? 1
                                                       : 0;
        break;
    }
    // Alike by the order: as in the list.
    return by != 0 ? by < 0 : l < r;
}

void AccountFilterModel::restripe(int first) {
    // After the last row is removed `first` equals the count and there is nothing left to shade.
    if (first < count())
        emit dataChanged(index(first, 0), index(count() - 1, 0),
                         {AccountListModel::BackgroundColorRole});
}

QVariant AccountFilterModel::data(const QModelIndex& index, int role) const {
    if (role != AccountListModel::BackgroundColorRole || !index.isValid())
        return QSortFilterProxyModel::data(index, role);
    if (m_rows->isSelected(mapToSource(index).row()))
        return AccountListModel::WHITE; // its look is the row layout's business
    // Uses the visible row: if source rows 0, 2 and 4 are shown they become white, grey, white,
    // where their source rows would make them all white.
    return index.row() % 2 == 0 ? AccountListModel::WHITE : AccountListModel::LIGHT_GREY;
}

// The group is tested first, so rows outside it never need their search key made.
bool AccountFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return (m_group.isEmpty() || m_rows->inGroup(sourceRow, m_groupUtf8)) &&
           (m_terms.isEmpty() || search_text::matches(m_rows->searchKey(sourceRow), m_terms));
}

void AccountFilterModel::setFilter(const QString& query) {
    const QStringList terms = search_text::terms(query);
    if (terms == m_terms)
        return;
    // Read before the words change: going from one search to another stays filtered and sends no
    // filteredChanged.
    const bool wasFiltered = filtered();
    m_terms = terms;
    refilter();
    if (wasFiltered != filtered())
        emit filteredChanged();
}

void AccountFilterModel::setGroup(const QString& group) {
    if (group == m_group)
        return;
    const bool wasFiltered = filtered();
    m_group = group;
    // Kept in step with m_group and set before invalidate(), because filterAcceptsRow() compares
    // this form and so converts nothing per row.
    m_groupUtf8 = group.toStdString();
    // Every other row comes or goes: one new layout rather than a change per run of rows
    // (10,000 accounts, half in the group: 37 -> 9 ms).
    invalidate();
    emit countChanged();
    emit selected_rowChanged();
    if (wasFiltered != filtered())
        emit filteredChanged();
}

void AccountFilterModel::refilter() {
    m_refiltering = true; // one restripe for the whole change, not one per range of rows
    invalidateFilter();
    // invalidateFilter() sends its row signals before it returns, so the flag covers just those
    // and later insertions are announced as usual.
    m_refiltering = false;
    restripe(0);
    emit countChanged();
    emit selected_rowChanged();
}

// The row must be a visible one, see isValidRow(): any other maps to source row -1, which the list
// does not accept.
const Account& AccountFilterModel::record(int row) const {
    return m_rows->record(mapToSource(index(row, 0)).row());
}

AccountRow AccountFilterModel::row(int row) const {
    const QModelIndex at = index(row, 0);
    AccountRow r;
    r.name = at.data(AccountListModel::NameRole).toString();
    r.issuer = at.data(AccountListModel::IssuerRole).toString();
    r.background_color = at.data(AccountListModel::BackgroundColorRole).value<QColor>();
    r.selected = at.data(AccountListModel::SelectedRole).toBool();
    // A copy, so the returned row stays usable after the list changes.
    r.record = record(row);
    return r;
}

int AccountFilterModel::selectedRow() const {
    const int source = m_rows->selectedSourceRow();
    // A selected record hidden by the search or the group maps to an invalid index, whose row is
    // -1 as well.
    return source < 0 ? -1 : mapFromSource(m_rows->index(source)).row();
}
