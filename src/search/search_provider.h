// The desktop's search over D-Bus: the Shell's org.gnome.Shell.SearchProvider2 and KRunner's
// org.kde.krunner1 on one object, answered from whatever list of accounts a backend holds.
#pragma once

#include "core/account.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace desktop_search {

// The name both desktops call (the .ini, the KRunner .desktop and the activation .service say
// so), and the path of the object that answers.
QString busName();
QString objectPath();

// The one result shown while the accounts are locked; account results are their identities.
inline const QString kUnlockId = QStringLiteral("unlock");

// What a result shows: the account's name and issuer, never its code or secret.
QString titleOf(const Account& account);

// Where the answers come from: the window's list, or the file read by the activated process.
class Backend {
public:
    virtual ~Backend() = default;
    // True while no account may be listed (a protected file not unlocked here).
    virtual bool locked() = 0;
    // The accounts, each with an identity that stays with it while this backend runs.
    virtual AccountList accounts() = 0;
    // A result was chosen: its code is copied, or the window opens on it.
    virtual void activate(quint64 id) = 0;
    // The window is wanted (to unlock, or the search to go on there).
    virtual void openWindow() = 0;
    // What activating an account does, said under its title ("Copy the current code" or
    // "Open in Vorlix").
    virtual QString activationText() = 0;
};

// One KRunner match: a(sssida{sv}).
struct RemoteMatch {
    QString id;
    QString text;
    QString iconName;
    int type = 0;
    double relevance = 0;
    QVariantMap properties;
};
using RemoteMatches = QList<RemoteMatch>;
// One KRunner action: a(sss).
struct RemoteAction {
    QString id;
    QString text;
    QString iconName;
};
using RemoteActions = QList<RemoteAction>;
// The Shell's result metas: aa{sv}.
using ResultMetas = QList<QVariantMap>;

// The D-Bus types above, registered once per process (the service does so itself).
void registerTypes();

// The object both desktops call. Any call (`called`) counts as use for whoever ends the process
// when idle.
class Service : public QObject {
    Q_OBJECT
public:
    explicit Service(Backend* backend, QObject* parent = nullptr);

    // Puts the object on `bus` and asks for busName(). The window takes the name over from an
    // activated process (`takeOver`); the activated process lets a window take it. False when
    // the name is not ours.
    bool publish(QDBusConnection bus, bool takeOver);

    // The identities matching every word of `terms` (folded as the window's search folds), or
    // the unlock result while locked; nothing for no words.
    QStringList find(const QStringList& terms);
    ResultMetas metas(const QStringList& ids);
    RemoteMatches match(const QString& query);
    void activate(const QString& id);
    void launch();

signals:
    void called();
    // Another process (a window) took busName(): this one answers no more.
    void nameLost();

private:
    Backend* m_backend;
};

} // namespace desktop_search

Q_DECLARE_METATYPE(desktop_search::RemoteMatch)
Q_DECLARE_METATYPE(desktop_search::RemoteAction)

QDBusArgument& operator<<(QDBusArgument& arg, const desktop_search::RemoteMatch& match);
const QDBusArgument& operator>>(const QDBusArgument& arg, desktop_search::RemoteMatch& match);
QDBusArgument& operator<<(QDBusArgument& arg, const desktop_search::RemoteAction& action);
const QDBusArgument& operator>>(const QDBusArgument& arg, desktop_search::RemoteAction& action);
