// Group names gathered from the records on every change of the list; renames and removals are
// one change of the owner each.
#include "account_groups.h"

#include "accounts_repository.h"

#include <QSet>

// Keeps a sorted list of distinct group names, rebuilt from the records when the repository
// reports a changed or reset list, and announces it only when it differs. rename() and remove()
// check the name against that cached list, emit renaming() first, then hand the work to the
// repository, whose own signals lead back into refresh().
AccountGroups::AccountGroups(AccountsRepository* repository, QObject* parent)
    : QObject(parent), m_repo(repository) {
    connect(m_repo, &AccountsRepository::accountsChanged, this, &AccountGroups::refresh);
    connect(m_repo, &AccountsRepository::modelReset, this, &AccountGroups::refresh);
    refresh();
}

void AccountGroups::refresh() {
    QSet<QString> seen;
    for (const Account& record : m_repo->accounts())
        if (record.has("groups"))
            for (const QString& name : record.groups())
                seen.insert(name);
    QStringList names(seen.begin(), seen.end());
    // A set gives its names in no fixed order, so "Work" and "work" need the second comparison:
    // without it the same names could come out differently and pass for a change.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    if (names == m_names)
        return;
    m_names = names;
    emit namesChanged();
}

bool AccountGroups::rename(const QString& from, const QString& to) {
    const QString name = to.trimmed();
    if (name.isEmpty() || !m_names.contains(from))
        return false;
    if (name == from)
        return true;
    emit renaming(from, name);
    return m_repo->renameGroup(from, name) > 0;
}

bool AccountGroups::remove(const QString& name) {
    if (!m_names.contains(name))
        return false;
    emit renaming(name, QString());
    return m_repo->removeGroup(name) > 0;
}
