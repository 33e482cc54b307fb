// Account rows model: rows are computed from a shared snapshot of the list when asked for.
#include "account_list_model.h"

int AccountListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_records.size());
}

QString AccountListModel::displayName(const Account& record) {
    const QString name = record.text("name");
    return name.isEmpty() ? NO_NAME : name;
}

AccountRow AccountListModel::row(int i) const {
    AccountRow r;
    const Account& record = m_records.at(i);
    r.name = displayName(record);
    r.issuer = record.issuer();
    r.selected = m_selected[size_t(i)];
    // The selected row keeps the default: its look is the row layout's business.
    if (!r.selected)
        r.background_color = (i % 2 == 0) ? WHITE : LIGHT_GREY;
    r.record = record;
    return r;
}

QVariant AccountListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const int i = index.row();
    const Account& record = m_records.at(i);
    const bool selected = m_selected[size_t(i)];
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

void AccountListModel::emitChanged(const std::vector<bool>& changed) {
    // One signal per run of changed rows: a selection usually touches two rows.
    const int n = int(changed.size());
    for (int i = 0; i < n;) {
        if (!changed[size_t(i)]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < n && changed[size_t(j + 1)])
            ++j;
        emit dataChanged(index(i), index(j));
        i = j + 1;
    }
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
        return;
    }

    // Rebuilding is one row fewer (a delete) or one more at the end (an add) in most cases:
    // telling the view only that keeps its scroll position and its other rows.
    if (newCount == oldCount - 1) {
        qsizetype k = 0;
        while (k < newCount && records.at(k) == m_records.at(k))
            ++k;
        if (std::equal(records.begin() + k, records.end(), m_records.begin() + k + 1)) {
            beginRemoveRows({}, int(k), int(k));
            m_records = records;
            m_selected = std::move(selected);
            endRemoveRows();
            // Rows below it change parity, and the selection may have moved.
            if (newCount > 0)
                emit dataChanged(index(0), index(int(newCount) - 1));
            emit countChanged();
            return;
        }
    } else if (newCount == oldCount + 1 &&
               std::equal(m_records.begin(), m_records.end(), records.begin())) {
        std::vector<bool> changed(static_cast<size_t>(oldCount), false);
        for (size_t i = 0; i < changed.size(); ++i)
            changed[i] = selected[i] != m_selected[i];
        beginInsertRows({}, int(oldCount), int(oldCount));
        m_records = records;
        m_selected = std::move(selected);
        endInsertRows();
        emitChanged(changed);
        emit countChanged();
        return;
    }

    beginResetModel();
    m_records = records;
    m_selected = std::move(selected);
    endResetModel();
    if (newCount != oldCount)
        emit countChanged();
}
