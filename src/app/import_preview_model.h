// The rows of the import preview: one per entry of the inputs, with its status and tick.
#pragma once

#include "import/account_merge.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

class ImportPreviewModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the import screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int checked_count READ checkedCount NOTIFY checked_countChanged)
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        IssuerRole,
        StatusRole,     // "new", "already present", "same secret as NAME", "refused: REASON"
        StatusKindRole, // "new", "present", "same_secret", "refused": for the row's colours
        CheckedRole,
        CheckableRole,
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_plan.size()); }
    int checkedCount() const { return int(m_checked); }
    const account_import::MergePlan& plan() const { return m_plan; }
    // Replaces every row.
    void setPlan(account_import::MergePlan plan);
    // Empties the rows and hands back the plan they showed, for the caller to drop where it
    // likes (a long plan takes a while to free).
    account_import::MergePlan take();
    void clear() { setPlan({}); }
    // Ticks or unticks a row; false (and nothing changes) when the row cannot be ticked.
    Q_INVOKABLE bool set_checked(int row, bool checked);

    // What a row shows as its name: an entry without one (a refusal) is named by its place.
    static QString displayName(const account_import::Candidate& candidate);
    static QString statusText(const account_import::Candidate& candidate);

signals:
    void countChanged();
    void checked_countChanged();

private:
    void recount();

    account_import::MergePlan m_plan;
    qsizetype m_checked = 0;
};
