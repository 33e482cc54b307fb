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
class UsageLog;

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
        // The folded name, issuer and note the search looks in.
        SearchKeyRole,
        IdRole,
        FavoriteRole,
        NoteRole,
        // Changes whenever what a row is sorted by changes (its value is of no use).
        SortKeyRole,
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
    // The folded issuer of a row (a part of its search key).
    QStringView issuerKey(int row) const;
    bool favorite(int row) const { return m_keys[size_t(row)].favorite; }
    // How many records are favourites.
    int favoriteCount() const { return m_favorites; }
    bool inGroup(int row, const std::string& group) const;
    // Where the use of each record is read (none: no record was ever used).
    void setUsage(UsageLog* usage);
    // How often and when the record of a row was used.
    qint64 useCount(int row) const;
    qint64 lastUse(int row) const;

    // The name a row shows for a record (records from a hand-edited file may lack one).
    static QString displayName(const Account& record);

signals:
    // A record became or stopped being a favourite (or the list changed whole).
    void favoriteCountChanged();
    // The usage of every row can be read now (its keys were made on another thread).
    void usageReady();

private:
    // What a row is searched, filtered and sorted by, made when first needed after the record
    // changed (the favourite flag at once: the list's order depends on it).
    struct Keys {
        QString search; // null: not made yet
        qsizetype issuerAt = 0;
        bool favorite = false;
        QByteArray usageKey; // empty: not made yet
        qint64 uses = -1;    // -1: not read yet
        qint64 last = 0;
    };
    void markSelectionChanged();
    Keys keysOf(const Account& record) const;
    void setFavorites(int count);
    const Keys& usageOf(int row) const;
    // Makes the usage keys of every row on another thread, once at a time.
    void makeUsageKeys() const;

    AccountsRepository* m_repo;
    UsageLog* m_usage = nullptr;
    quint64 m_selectedId = 0;
    // The selected record's value, for its equal twins (kept while its row is in the list).
    std::optional<Account> m_selectedValue;
    // One per row.
    mutable std::vector<Keys> m_keys;
    int m_favorites = 0;
    // Counts the changes of the rows' places: keys made for an older list are not taken.
    quint64 m_generation = 0;
    mutable bool m_makingKeys = false;
};

// The rows the view shows: those whose record matches every word of the search and is in the
// chosen group, favourites first, then in the chosen order. Rows alternate their shade by their
// place on screen, so a narrowed list keeps its stripes.
class AccountFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the main screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int total READ total NOTIFY totalChanged)
    Q_PROPERTY(bool filtered READ filtered NOTIFY filteredChanged)
    // A search or a group narrows the rows.
    // The visible row of the selected record, or -1 (the keyboard scrolls it into view).
    Q_PROPERTY(int selected_row READ selectedRow NOTIFY selected_rowChanged)
public:
    // The orders the view offers; the file keeps its own order whatever is chosen.
    enum Order { YourOrder, ByName, ByIssuer, MostUsed, RecentlyUsed };
    Q_ENUM(Order)

    explicit AccountFilterModel(AccountListModel* rows, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;

    // Visible rows.
    int count() const { return rowCount(); }
    // Every record, visible or not.
    int total() const { return m_rows->rowCount(); }
    bool filtered() const { return !m_terms.isEmpty() || !m_group.isEmpty(); }
    bool isValidRow(int row) const { return row >= 0 && row < count(); }
    AccountRow row(int row) const;
    const Account& record(int row) const;
    // The visible row of the selected record, or -1 (none, or hidden by the search).
    int selectedRow() const;

    // Shows only the records whose name or issuer holds every word of `query`, case and
    // accents aside; an empty query shows them all.
    void setFilter(const QString& query);
    // Shows only the records in group `group`; empty: every record.
    void setGroup(const QString& group);
    QString group() const { return m_group; }
    void setOrder(Order order);
    Order order() const { return m_order; }
    // The source row of a visible row.
    int sourceRow(int row) const { return mapToSource(index(row, 0)).row(); }

signals:
    void countChanged();
    void totalChanged();
    void filteredChanged();
    void selected_rowChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // The shade of every row from `first` on follows its new place.
    void restripe(int first);
    // Refilters (a new search or group), announcing the outcome once.
    void refilter();
    // Sorts when the order asks for it (not the list's own order with no favourite: then the
    // rows are the list's, unsorted, as cheap as without a proxy).
    void resort();

    AccountListModel* m_rows;
    QStringList m_terms;
    QString m_group;
    std::string m_groupUtf8;
    Order m_order = YourOrder;
    bool m_refiltering = false;
};
