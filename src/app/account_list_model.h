// The rows of the account list: one AccountRow per record, rebuilt whole on every change.
#pragma once

#include "core/account.h"
#include "fixed_texts.h"

#include <QAbstractListModel>
#include <QColor>
#include <QtQml/qqmlregistration.h>
#include <algorithm>
#include <vector>

// What one row shows, and the record its controls act on.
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

    static inline const QString NO_NAME = fixed_text::NO_NAME;
    static inline const QColor WHITE = QColor::fromRgbF(1, 1, 1, 1);
    static inline const QColor LIGHT_GREY = QColor::fromRgbF(0.95, 0.95, 0.95, 1);

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_records.size()); }
    bool isValidRow(int i) const { return i >= 0 && i < m_records.size(); }
    AccountRow row(int i) const;
    const Account& record(int i) const { return m_records.at(i); }

    // Replaces every row. The list is shared, not copied, so it stays as it was when the rows
    // were built even if the caller's list changes later; `selected` marks rows by position.
    // The view hears of the smallest change that explains the new rows (marks, one row
    // removed, one appended), or of a reset.
    void reset(const AccountList& records, std::vector<bool> selected);

    // The name a row shows for a record (records from a hand-edited file may lack one).
    static QString displayName(const Account& record);

signals:
    void countChanged();

private:
    void emitChanged(const std::vector<bool>& changed);

    AccountList m_records;
    std::vector<bool> m_selected;
};
