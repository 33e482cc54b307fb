// The rows of the account list: one AccountRow per record, rebuilt whole on every change.
#pragma once

#include "core/account.h"

#include <QAbstractListModel>
#include <QColor>
#include <QtQml/qqmlregistration.h>

struct AccountRow {
    QString name;
    QString issuer;
    QColor background_color = QColor::fromRgbF(1, 1, 1, 1);
    bool selected = false;
    Account record; // the record as it stood when the row was built
};

class AccountListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the main screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, IssuerRole, BackgroundColorRole, SelectedRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const AccountRow& row(int i) const { return m_rows.at(i); }
    bool isValidRow(int i) const { return i >= 0 && i < m_rows.size(); }
    // Replaces every row.
    void reset(QList<AccountRow> rows);

signals:
    void countChanged();

private:
    QList<AccountRow> m_rows;
};
