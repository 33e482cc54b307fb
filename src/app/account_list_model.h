// The rows of the account list: one AccountRow per record, kept in step with the list by the
// smallest change that explains it, and narrowed by the search to the records that match it.
#pragma once

#include "core/account.h"
#include "fixed_texts.h"

#include <QAbstractListModel>
#include <QColor>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <algorithm>
#include <optional>
#include <vector>

// What one row shows, and the record its controls act on.
struct AccountRow {
    QString name;
    QString issuer;
    QColor background_color = QColor::fromRgbF(1, 1, 1, 1);
    bool selected = false;
    Account record; // the record as it stood when the rows were built
};

// Rows are the records the search leaves visible, in list order; with no search every record
// has its row. Row numbers (`row`, `record`, the view's index) count visible rows only.
class AccountListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the main screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int total READ total NOTIFY totalChanged)
    Q_PROPERTY(bool filtered READ filtered NOTIFY filteredChanged)
    Q_PROPERTY(int selected_row READ selectedRow NOTIFY selected_rowChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, IssuerRole, BackgroundColorRole, SelectedRole };

    static inline const QString NO_NAME = fixed_text::NO_NAME;
    static inline const QColor WHITE = QColor::fromRgbF(1, 1, 1, 1);
    static inline const QColor LIGHT_GREY = QColor::fromRgbF(0.95, 0.95, 0.95, 1);

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Visible rows.
    int count() const { return filtered() ? int(m_visible.size()) : int(m_records.size()); }
    // Every record, visible or not.
    int total() const { return int(m_records.size()); }
    bool filtered() const { return !m_terms.isEmpty(); }
    // The first visible row marked selected, or -1.
    int selectedRow() const { return m_selectedRow; }
    bool isValidRow(int i) const { return i >= 0 && i < count(); }
    AccountRow row(int i) const;
    const Account& record(int i) const { return m_records.at(sourceRow(i)); }
    // The position in the whole list of a visible row.
    int sourceRow(int row) const { return filtered() ? m_visible[size_t(row)] : row; }

    // Replaces every row. The list is shared, not copied, so it stays as it was when the rows
    // were built even if the caller's list changes later; `selected` marks records by position.
    // The view hears of the smallest change that explains the new rows (marks, one row
    // removed, one inserted, one changed in place, several added at the end), or of a reset.
    void reset(const AccountList& records, std::vector<bool> selected);
    // The same, marking the records equal to `selected`. Rows that still hold the value they
    // held before keep their mark while the selection is the same, so that only new records
    // are compared with it: a save or an insert into a long list reads one record, not all.
    void reset(const AccountList& records, const std::optional<Account>& selected);

    // Shows only the records whose name or issuer holds every word of `query`, case and
    // accents aside; an empty query shows them all. The records themselves never change.
    void setFilter(const QString& query);

    // The name a row shows for a record (records from a hand-edited file may lack one).
    static QString displayName(const Account& record);

    // While held, a long list's search keys are not made on another thread; letting go starts
    // what waited. The start holds them until its first frame is up, so that the worker does
    // not take the second core from it.
    void holdBackgroundKeys(bool held);

signals:
    void countChanged();
    void totalChanged();
    void filteredChanged();
    void selected_rowChanged();

private:
    // The folded name and issuer the search looks in.
    static QString keyOf(const Account& record);
    // Made for every record on the first search after the rows are rebuilt whole (a start
    // with ten thousand records does not wait for them), then kept in step by the smaller
    // changes, so that later keystrokes do not make them again.
    void buildKeys();
    void ensureKeys();
    // A long list's keys are made on another thread right after a rebuild, so that neither the
    // first paint nor the first keystroke waits for them (folding accented names is slow).
    void buildKeysInBackground();
    void startKeysWorker();
    // The search keys of `records`, and their value hashes (see hashOf).
    struct Keys {
        std::vector<QString> keys;
        std::vector<size_t> hashes;
    };
    static Keys keysOf(const AccountList& records, bool withHashes);
    // Equal records (key order aside) hash alike: a new selection is looked for among these
    // numbers, and only a record with the same hash is read and compared.
    static size_t hashOf(const Account& record);
    // Takes what the worker made for `snapshot` into the list as it is now.
    void takeKeys(const AccountList& snapshot, Keys& made);
    bool visibleUnder(const QString& key) const;
    // The visible row of a record, or -1 when the search hides it.
    int viewRowOf(int source) const;
    void emitChanged(const std::vector<bool>& changedSource);
    void updateSelectedRow();
    void removeOne(qsizetype at, const AccountList& records, std::vector<bool> selected);
    void insertOne(qsizetype at, const AccountList& records, std::vector<bool> selected);
    // Records added after the last one (an import).
    void appendMany(const AccountList& records, std::vector<bool> selected);
    // One record changed in place (an edit); false when the search would now show or hide it,
    // which is left to a rebuild.
    bool replaceOne(qsizetype at, const AccountList& records, std::vector<bool>& selected);

    std::vector<bool> marksFor(const AccountList& records,
                               const std::optional<Account>& selected) const;

    AccountList m_records;
    std::vector<bool> m_selected;
    // The record m_selected marks, when the marks were made from one (nullopt: none selected).
    std::optional<Account> m_markedFor;
    bool m_marksKnown = false;
    std::vector<QString> m_keys;
    bool m_keysBuilt = false;
    std::vector<size_t> m_hashes; // one per record once made (on the same thread as the keys)
    bool m_hashesBuilt = false;
    bool m_keysInFlight = false; // a worker is making keys and hashes
    bool m_keysWanted = false;   // a worker is to start from the event loop
    bool m_keysHeld = false;
    QStringList m_terms;
    std::vector<int> m_visible; // positions of the visible records, ascending (with a search)
    int m_selectedRow = -1;
};
