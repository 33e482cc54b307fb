// Account rows: the owner's list row by row, the selection's marks and the search's filter.
#include "account_list_model.h"

#include "accounts_repository.h"
#include "brand_icons.h"
#include "search/search_text.h"

namespace {
// A key's text read in place from the record.
std::string_view textOf(const Account& record, const char* name) {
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
    : QAbstractListModel(parent), m_repo(repository),
      m_keys(size_t(repository->accounts().size())) {
    connect(
        m_repo, &AccountsRepository::rowsAboutToBeInserted, this,
        [this](qsizetype first, qsizetype last) { beginInsertRows({}, int(first), int(last)); });
    connect(m_repo, &AccountsRepository::rowsInserted, this,
            [this](qsizetype first, qsizetype last) {
                m_keys.insert(m_keys.begin() + first, size_t(last - first + 1), QString());
                endInsertRows();
            });
    connect(
        m_repo, &AccountsRepository::rowsAboutToBeRemoved, this,
        [this](qsizetype first, qsizetype last) { beginRemoveRows({}, int(first), int(last)); });
    connect(m_repo, &AccountsRepository::rowsRemoved, this,
            [this](qsizetype first, qsizetype last) {
                m_keys.erase(m_keys.begin() + first, m_keys.begin() + last + 1);
                endRemoveRows();
            });
    connect(m_repo, &AccountsRepository::rowChanged, this, [this](qsizetype row) {
        m_keys[size_t(row)] = QString();
        const QModelIndex at = index(int(row));
        emit dataChanged(at, at);
        if (record(int(row)).id() == m_selectedId) {
            // The selected account was edited: its twins are those of the new value.
            m_selectedValue = record(int(row));
            markSelectionChanged();
        }
    });
    connect(m_repo, &AccountsRepository::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(m_repo, &AccountsRepository::modelReset, this, [this] {
        m_keys.assign(size_t(m_repo->accounts().size()), QString());
        endResetModel();
    });
}

int AccountListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_repo->accounts().size());
}

const Account& AccountListModel::record(int row) const {
    return m_repo->accounts().at(row);
}

QString AccountListModel::displayName(const Account& record) {
    const QString name = record.text("name");
    return name.isEmpty() ? NO_NAME : name;
}

int AccountListModel::selectedSourceRow() const {
    return int(m_repo->indexOfId(m_selectedId));
}

bool AccountListModel::isSelected(int row) const {
    if (m_selectedId == 0)
        return false;
    const Account& r = record(row);
    return r.id() == m_selectedId || (m_selectedValue && r == *m_selectedValue);
}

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

void AccountListModel::markSelectionChanged() {
    // One signal for every row: the view reads again only the rows it shows.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole, BackgroundColorRole});
}

const QString& AccountListModel::searchKey(int row) const {
    QString& key = m_keys[size_t(row)];
    if (key.isNull()) {
        const Account& r = record(row);
        const std::string_view name = textOf(r, "name");
        // Searched as the row shows it.
        key = name.empty() ? search_text::key(NO_NAME.toStdString(), textOf(r, "issuer"))
                           : search_text::key(name, textOf(r, "issuer"));
    }
    return key;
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
        return isSelected(row) ? WHITE : ((row % 2 == 0) ? WHITE : LIGHT_GREY);
    case SelectedRole:
        return isSelected(row);
    case SearchKeyRole:
        return searchKey(row);
    case IdRole:
        return r.id();
    case IconRole:
        return BrandCatalog::shipped().iconFor(r);
    default:
        return {};
    }
}

QHash<int, QByteArray> AccountListModel::roleNames() const {
    return {{NameRole, "name"},
            {IssuerRole, "issuer"},
            {BackgroundColorRole, "background_color"},
            {SelectedRole, "selected"},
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
    connect(this, &QAbstractItemModel::layoutChanged, this, [this] {
        restripe(0);
        emit countChanged();
        emit selected_rowChanged();
    });
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(rows, signal, this, &AccountFilterModel::totalChanged);
    connect(rows, &QAbstractItemModel::modelReset, this, &AccountFilterModel::totalChanged);
}

void AccountFilterModel::restripe(int first) {
    if (first < count())
        emit dataChanged(index(first, 0), index(count() - 1, 0),
                         {AccountListModel::BackgroundColorRole});
}

QVariant AccountFilterModel::data(const QModelIndex& index, int role) const {
    if (role != AccountListModel::BackgroundColorRole || !index.isValid())
        return QSortFilterProxyModel::data(index, role);
    if (m_rows->isSelected(mapToSource(index).row()))
        return AccountListModel::WHITE; // its look is the row layout's business
    return index.row() % 2 == 0 ? AccountListModel::WHITE : AccountListModel::LIGHT_GREY;
}

bool AccountFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return m_terms.isEmpty() || search_text::matches(m_rows->searchKey(sourceRow), m_terms);
}

void AccountFilterModel::setFilter(const QString& query) {
    const QStringList terms = search_text::terms(query);
    if (terms == m_terms)
        return;
    const bool wasFiltered = filtered();
    m_terms = terms;
    m_refiltering = true; // one restripe for the whole change, not one per range of rows
    invalidateFilter();
    m_refiltering = false;
    restripe(0);
    emit countChanged();
    emit selected_rowChanged();
    if (wasFiltered != filtered())
        emit filteredChanged();
}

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
    r.record = record(row);
    return r;
}

int AccountFilterModel::selectedRow() const {
    const int source = m_rows->selectedSourceRow();
    return source < 0 ? -1 : mapFromSource(m_rows->index(source)).row();
}
