// The tray menu's accounts, their labels and the choice made when the window is closed.
#include "tray_menu.h"

#include "account_list_model.h"
#include "accounts_repository.h"
#include "app_settings.h"
#include "core/logging.h"
#include "platform/bus_presence.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <algorithm>

namespace {
// Asks the desktop for a tray, keeps the menu's labels in step with the accounts, and turns a
// picked entry into a request to copy. The list's signals and setAvailable both lead to refresh,
// which picks the accounts with menuAccounts, words them with menuLabel and keeps their ids in the
// same order as the labels. copy_account goes from an index through those ids back to the current
// record. No labels are built until setAvailable(true); lookForTray sets just the separate flag
// for the desktop's tray.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
constexpr int kTimeoutMs = 10000;
} // namespace

namespace tray_menu {

AccountList menuAccounts(const AccountList& accounts) {
    AccountList favourites;
    std::copy_if(accounts.cbegin(), accounts.cend(), std::back_inserter(favourites),
                 [](const Account& a) { return a.favorite(); });
    // QList::first(n) needs n to be within the list, hence the minimum: 3 accounts give 3, 25 give
    // 10, none gives an empty menu.
    return favourites.isEmpty() ? accounts.first(std::min(accounts.size(), kFirstAccounts))
                                : favourites;
}

QString menuLabel(const QString& text) {
    QString label = text;
    label.replace(QLatin1Char('_'), QLatin1String("__"));
    // The toolkit's "&" -> "_" on the first ampersand leaves "_&", which shows as "&".
    const qsizetype ampersand = label.indexOf(QLatin1Char('&'));
    // "a_b & c" is "a__b & c" by now and leaves as "a__b && c". An ampersand that ends the text
    // stays single, and so do those after the first.
    if (ampersand >= 0 && ampersand < label.size() - 1)
        label.insert(ampersand, QLatin1Char('&'));
    return label;
}

} // namespace tray_menu

TrayMenu::TrayMenu(AccountsRepository* repository, AppSettings* settings, QObject* parent)
    : QObject(parent), m_repo(repository), m_settings(settings) {
    connect(m_repo, &AccountsRepository::accountsChanged, this, &TrayMenu::refresh);
    connect(m_repo, &AccountsRepository::modelReset, this, &TrayMenu::refresh);
}

void TrayMenu::lookForTray() {
    if (!bus_presence::sessionBusExpected()) {
        qCInfo(lcMain).noquote() << "Tray: no session bus";
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << kWatcherService;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<bool> reply = *w;
        // A bus error or no answer within the timeout counts as no tray.
        const bool found = !reply.isError() && reply.value();
        qCInfo(lcMain).noquote() << (found ? QStringLiteral("Tray: the desktop has one")
                                           : QStringLiteral("Tray: the desktop has none"));
        if (found && !m_desktopHasTray) {
            m_desktopHasTray = true;
            emit desktop_has_trayChanged();
        }
    });
}

void TrayMenu::setAvailable(bool available) {
    if (available == m_available)
        return;
    m_available = available;
    emit availableChanged();
    // When the tray has gone, refresh returns at once, so the last labels and ids stay until one
    // is shown again.
    refresh();
}

void TrayMenu::refresh() {
    // Without a tray nothing reads the labels: a long list is not walked for them.
    if (!m_available)
        return;
    QList<quint64> ids;
    QStringList labels;
    for (const Account& account : tray_menu::menuAccounts(m_repo->accounts())) {
        const QString name = AccountListModel::displayName(account);
        const QString issuer = account.issuer();
        ids << account.id();
        labels << tray_menu::menuLabel(
            issuer.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, issuer));
    }
    // The ids are replaced even when the labels read the same, since two accounts can share a
    // label, and before the signal, so that an index its receivers use fits the new list.
    m_ids = ids;
    if (labels != m_labels) {
        m_labels = labels;
        emit account_labelsChanged();
    }
}

void TrayMenu::copy_account(int index) {
    if (index < 0 || index >= m_ids.size())
        return;
    const AccountList& accounts = m_repo->accounts();
    // Looked up by id, because a position in the menu is not one in the list: favourites may be
    // scattered. An account no longer there copies nothing.
    const auto it = std::find_if(accounts.cbegin(), accounts.cend(),
                                 [id = m_ids.at(index)](const Account& a) { return a.id() == id; });
    if (it != accounts.cend())
        emit copyRequested(*it);
}

bool TrayMenu::hides_on_close() const {
    return m_available && m_settings->keepInTray();
}
