// Account rows model.
#include "account_list_model.h"

int AccountListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AccountListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const AccountRow& r = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return r.name;
    case IssuerRole:
        return r.issuer;
    case BackgroundColorRole:
        return r.background_color;
    case SelectedRole:
        return r.selected;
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

void AccountListModel::reset(QList<AccountRow> rows) {
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countChanges)
        emit countChanged();
}
