// The rows of the account list: a list model that follows the accounts' owner row by row, and
// the search, a filter over it that the view shows.
#pragma once

#include "core/account.h"
#include "fixed_texts.h"

#include <QAbstractListModel>
#include <QColor>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class AccountsRepository;

// What one row shows, and the record its controls act on.
struct AccountRow {
    QString name;
    QString issuer;
    QColor background_color = QColor::fromRgbF(1, 1, 1, 1);
    bool selected = false;
    Account record;
};

// One row per record of the owner's list, in its order. A row is selected when its record is
// the selected one or equal to it in every key (two such records are one account to the user).
class AccountListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        IssuerRole,
        BackgroundColorRole,
        SelectedRole,
        // The folded name and issuer the search looks in.
        SearchKeyRole,
        IdRole,
        // The slug of the brand icon the row shows; empty for the issuer's initial.
        IconRole,
    };

    static inline const QString NO_NAME = fixed_text::NO_NAME;
    static inline const QColor WHITE = QColor::fromRgbF(1, 1, 1, 1);
    static inline const QColor LIGHT_GREY = QColor::fromRgbF(0.95, 0.95, 0.95, 1);

    explicit AccountListModel(AccountsRepository* repository, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const Account& record(int row) const;
    // The selected record's identity (0: none); its rows are marked.
    quint64 selectedId() const { return m_selectedId; }
    void setSelectedId(quint64 id);
    bool isSelected(int row) const;
    // The row of the selected record itself, or -1.
    int selectedSourceRow() const;
    // The search key of a row, made the first time it is needed after the record changed.
    const QString& searchKey(int row) const;

    // The name a row shows for a record (records from a hand-edited file may lack one).
    static QString displayName(const Account& record);

private:
    void markSelectionChanged();

    AccountsRepository* m_repo;
    quint64 m_selectedId = 0;
    // The selected record's value, for its equal twins (kept while its row is in the list).
    std::optional<Account> m_selectedValue;
    // One per row; a null string is a key not made yet.
    mutable std::vector<QString> m_keys;
};

// The rows the view shows: those whose record matches every word of the search, in list order.
// Rows alternate their shade by their place on screen, so a narrowed list keeps its stripes.
class AccountFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the main screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int total READ total NOTIFY totalChanged)
    Q_PROPERTY(bool filtered READ filtered NOTIFY filteredChanged)
    // The visible row of the selected record, or -1 (the keyboard scrolls it into view).
    Q_PROPERTY(int selected_row READ selectedRow NOTIFY selected_rowChanged)
public:
    explicit AccountFilterModel(AccountListModel* rows, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;

    // Visible rows.
    int count() const { return rowCount(); }
    // Every record, visible or not.
    int total() const { return m_rows->rowCount(); }
    bool filtered() const { return !m_terms.isEmpty(); }
    bool isValidRow(int row) const { return row >= 0 && row < count(); }
    AccountRow row(int row) const;
    const Account& record(int row) const;
    // The visible row of the selected record, or -1 (none, or hidden by the search).
    int selectedRow() const;

    // Shows only the records whose name or issuer holds every word of `query`, case and
    // accents aside; an empty query shows them all.
    void setFilter(const QString& query);

signals:
    void countChanged();
    void totalChanged();
    void filteredChanged();
    void selected_rowChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    // The shade of every row from `first` on follows its new place.
    void restripe(int first);

    AccountListModel* m_rows;
    QStringList m_terms;
    bool m_refiltering = false;
};
