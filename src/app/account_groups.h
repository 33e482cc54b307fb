// The groups the accounts are in: their names for the filters and Settings, and the renaming and
// removal of a group across every record (through the list's owner).
#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class AccountsRepository;

class AccountGroups : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    // Every group some record is in, sorted case aside.
    Q_PROPERTY(QStringList names READ names NOTIFY namesChanged)
public:
    explicit AccountGroups(AccountsRepository* repository, QObject* parent = nullptr);

    QStringList names() const { return m_names; }
    // Puts every record of group `from` in `to` instead (trimmed; a record already in `to` keeps
    // it once). False when `to` is blank or no record is in `from`.
    Q_INVOKABLE bool rename(const QString& from, const QString& to);
    // Takes every record out of group `name`; false when none was in it.
    Q_INVOKABLE bool remove(const QString& name);

signals:
    void namesChanged();
    // Before the records change: the group `from` is about to become `to` (empty: removed).
    void renaming(const QString& from, const QString& to);

private:
    void refresh();

    AccountsRepository* m_repo;
    QStringList m_names;
};
