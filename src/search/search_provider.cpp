// The two desktops' search interfaces, as adaptors on the one Service object.
#include "search/search_provider.h"

#include "core/translations.h"
#include "search/search_text.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QLoggingCategory>
#include <algorithm>

// Answers two D-Bus search interfaces from one Service, which asks a Backend for the accounts and
// hands it what the person chose. Two thin adaptors pass the calls on: the Shell goes step by step
// (find identities, describe them, activate one), while match() finds and describes for KRunner in
// one call through find() and metas(). Identities travel as decimal strings, with kUnlockId in
// place of the whole list while the backend is locked, and activate() turns the string back into a
// number. The stream operators at the end give KRunner's structures their form on the bus.
Q_LOGGING_CATEGORY(lcSearch, "vorlix.search", QtDebugMsg)

namespace desktop_search {
namespace {
// KRunner's match kinds: every account found is a possible match, the unlock result only
// informs.
constexpr int kPossibleMatch = 30;
constexpr int kInformationalMatch = 50;

QString appId() {
    return QStringLiteral(VORLIX_APP_ID);
}

QString unlockTitle() {
    return translations::lookup(QStringLiteral("search.unlock"));
}

// The slots are the D-Bus interface itself: QtDBus exports them by name and parameter types under
// the interface named in Q_CLASSINFO, so renaming one or changing a type changes what the Shell
// can call.
class ShellAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")
public:
    explicit ShellAdaptor(Service* service) : QDBusAbstractAdaptor(service), m_service(service) {}

public slots:
    QStringList GetInitialResultSet(const QStringList& terms) { return m_service->find(terms); }
    // The words only grow while the Shell narrows a search; the list is short enough to search
    // again whole.
    QStringList GetSubsearchResultSet(const QStringList&, const QStringList& terms) {
        return m_service->find(terms);
    }
    desktop_search::ResultMetas GetResultMetas(const QStringList& ids) {
        return m_service->metas(ids);
    }
    void ActivateResult(const QString& id, const QStringList&, uint) { m_service->activate(id); }
    void LaunchSearch(const QStringList&, uint) { m_service->launch(); }

private:
    Service* m_service;
};

class KRunnerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.krunner1")
public:
    explicit KRunnerAdaptor(Service* service) : QDBusAbstractAdaptor(service), m_service(service) {}

public slots:
    // One way to run a match (its default): no extra actions.
    desktop_search::RemoteActions Actions() {
        // The other slots emit `called` through the Service method they use; this one uses none,
        // so it emits the signal itself.
        emit m_service->called();
        return {};
    }
    desktop_search::RemoteMatches Match(const QString& query) { return m_service->match(query); }
    void Run(const QString& id, const QString&) { m_service->activate(id); }

private:
    Service* m_service;
};
} // namespace

QString busName() {
    return appId() + QStringLiteral(".SearchProvider");
}

QString objectPath() {
    // An application id of a.b.C gives the path /a/b/C/SearchProvider, beside the bus name
    // a.b.C.SearchProvider.
    return QLatin1Char('/') + QString(appId()).replace(u'.', u'/') +
           QStringLiteral("/SearchProvider");
}

QString titleOf(const Account& account) {
    const QString issuer = account.issuer();
    // Both values go in through one arg() call, so a name that itself contains "%2" is not filled
    // in a second time.
    return issuer.isEmpty() ? account.name()
                            : QStringLiteral("%1 (%2)").arg(account.name(), issuer);
}

void registerTypes() {
    // The initialiser of a local static runs once, even if several Services are made or threads
    // meet here.
    static const bool once = [] {
        qDBusRegisterMetaType<RemoteMatch>();
        qDBusRegisterMetaType<RemoteMatches>();
        qDBusRegisterMetaType<RemoteAction>();
        qDBusRegisterMetaType<RemoteActions>();
        qDBusRegisterMetaType<ResultMetas>();
        return true;
    }();
    (void)once;
}

Service::Service(Backend* backend, QObject* parent) : QObject(parent), m_backend(backend) {
    // The types must be known to QtDBus before it exports slots that use them.
    registerTypes();
    // The pointers need not be kept: the Service is the parent, so it deletes the adaptors, and
    // ExportAdaptors finds them among its children.
    new ShellAdaptor(this);
    new KRunnerAdaptor(this);
}

bool Service::publish(QDBusConnection bus, bool takeOver) {
    // The object is put on the bus before the name is asked for, so that a caller who reaches the
    // name finds the path answered.
    if (!bus.isConnected() ||
        !bus.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors))
        return false;
    QDBusConnectionInterface* daemon = bus.interface();
    // Connected before the name is asked for, so that losing it straight afterwards is not missed.
    // The signal comes for whichever name this connection loses, hence the comparison.
    connect(daemon, &QDBusConnectionInterface::serviceUnregistered, this,
            [this](const QString& name) {
                if (name == busName())
                    emit nameLost();
            });
    // AllowReplacement is given in both cases, so a window that took the name can lose it in turn
    // to a later window. Without `takeOver` a name already held elsewhere stays there, and the
    // answer is false.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        daemon->registerService(busName(),
                                takeOver ? QDBusConnectionInterface::ReplaceExistingService
                                         : QDBusConnectionInterface::DontQueueService,
                                QDBusConnectionInterface::AllowReplacement);
    const bool owned =
        reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    qCInfo(lcSearch).noquote() << (owned ? QStringLiteral("SEARCH: Answering the desktop's search")
                                         : QStringLiteral("SEARCH: The desktop's search is "
                                                          "answered by another process"));
    // After a false answer that comes from here the object is still registered at its path; only
    // the name is missing.
    return owned;
}

QStringList Service::find(const QStringList& terms) {
    emit called();
    // Joined and split again so that both desktops' input is treated alike: {"git", "hub"} from
    // the Shell and {"git hub"} from match() both give two words.
    const QStringList words = search_text::terms(terms.join(u' '));
    if (words.isEmpty())
        return {};
    // Checked after the words, so a blank query does not bring up the unlock result, and before
    // accounts() is asked.
    if (m_backend->locked())
        return {kUnlockId};
    QStringList ids;
    for (const Account& account : m_backend->accounts()) {
        if (!account.isObject())
            continue;
        const std::string name = account.name().toStdString();
        const std::string issuer = account.issuer().toStdString();
        // No note is handed to key(), so words that stand only in an account's note find nothing
        // here.
        if (search_text::matches(search_text::key(name, issuer), words))
            ids << QString::number(account.id());
    }
    return ids;
}

ResultMetas Service::metas(const QStringList& ids) {
    emit called();
    ResultMetas out;
    const bool locked = m_backend->locked();
    // Asked for once, not per id. While locked the list is empty, so every account id falls
    // through below and only the unlock result can be described.
    const AccountList accounts = locked ? AccountList() : m_backend->accounts();
    for (const QString& id : ids) {
        QVariantMap meta{{QStringLiteral("id"), id}, {QStringLiteral("gicon"), appId()}};
        if (id == kUnlockId) {
            meta.insert(QStringLiteral("name"), unlockTitle());
            meta.insert(QStringLiteral("description"), QString());
            out << meta;
            continue;
        }
        // Compared as text, so an id that is no number is simply not found and needs no parsing.
        const auto found = std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) {
            return QString::number(a.id()) == id;
        });
        if (found == accounts.end())
            continue; // gone (or locked) since the search: not shown
        meta.insert(QStringLiteral("name"), titleOf(*found));
        meta.insert(QStringLiteral("description"), m_backend->activationText());
        out << meta;
    }
    return out;
}

// Can give fewer matches than find() gave ids, as metas() drops those it cannot describe. One
// query emits `called` twice, once in each of them, so the signal is a sign of use and not a count
// of calls.
RemoteMatches Service::match(const QString& query) {
    const QStringList ids = find({query});
    RemoteMatches out;
    const ResultMetas described = metas(ids);
    for (const QVariantMap& meta : described) {
        RemoteMatch m;
        m.id = meta.value(QStringLiteral("id")).toString();
        m.text = meta.value(QStringLiteral("name")).toString();
        m.iconName = appId();
        m.type = m.id == kUnlockId ? kInformationalMatch : kPossibleMatch;
        // find() does not rank its results, so every account gets the same 1.0.
        m.relevance = m.id == kUnlockId ? 0.5 : 1.0;
        const QString subtext = meta.value(QStringLiteral("description")).toString();
        // The unlock result has an empty description; the property is then left out instead of
        // being sent empty.
        if (!subtext.isEmpty())
            m.properties.insert(QStringLiteral("subtext"), subtext);
        out << m;
    }
    return out;
}

void Service::activate(const QString& id) {
    emit called();
    // The backend may have been locked since the result was shown; an account's id then opens the
    // window too.
    if (id == kUnlockId || m_backend->locked()) {
        m_backend->openWindow();
        return;
    }
    bool ok = false;
    const quint64 identity = id.toULongLong(&ok);
    // A failed conversion gives 0, which must not pass for an identity; such an id does nothing.
    if (ok)
        m_backend->activate(identity);
}

void Service::launch() {
    emit called();
    m_backend->openWindow();
}

} // namespace desktop_search

QDBusArgument& operator<<(QDBusArgument& arg, const desktop_search::RemoteMatch& match) {
    arg.beginStructure();
    // The order and types of the fields are the signature (sssida{sv}): three strings, an int, a
    // double and a map. Changing either breaks the reply for KRunner.
    arg << match.id << match.text << match.iconName << match.type << match.relevance
        << match.properties;
    arg.endStructure();
    return arg;
}

// qDBusRegisterMetaType() needs a reader as well as a writer; it must take the fields in the order
// they were written.
const QDBusArgument& operator>>(const QDBusArgument& arg, desktop_search::RemoteMatch& match) {
    arg.beginStructure();
    arg >> match.id >> match.text >> match.iconName >> match.type >> match.relevance >>
        match.properties;
    arg.endStructure();
    return arg;
}

// Actions() returns an empty list, but QtDBus still needs this type to form the reply's signature.
QDBusArgument& operator<<(QDBusArgument& arg, const desktop_search::RemoteAction& action) {
    arg.beginStructure();
    arg << action.id << action.text << action.iconName;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, desktop_search::RemoteAction& action) {
    arg.beginStructure();
    arg >> action.id >> action.text >> action.iconName;
    arg.endStructure();
    return arg;
}

#include "search_provider.moc"
