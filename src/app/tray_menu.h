// The tray's side of the app: whether the desktop has a tray, which accounts its menu copies
// codes of and how they read there, and whether closing the window leaves the program running.
#pragma once

#include "core/account.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class AccountsRepository;
class AppSettings;

namespace tray_menu {
// How many accounts the menu lists while none is a favourite.
inline constexpr qsizetype kFirstAccounts = 10;
// The accounts the menu lists, in the list's order: the favourites, or the first ten accounts
// when none is a favourite.
AccountList menuAccounts(const AccountList& accounts);
// `text` as a menu entry's label that the desktop shows as it is: a D-Bus menu takes a lone
// underscore for the access-key mark, and the toolkit turns the first ampersand into one.
QString menuLabel(const QString& text);
} // namespace tray_menu

class TrayMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    // One label per account of the menu ("Name (Issuer)"), in the menu's order.
    Q_PROPERTY(QStringList account_labels READ accountLabels NOTIFY account_labelsChanged)
    // A StatusNotifierWatcher is on the session bus: the tray icon is worth building.
    Q_PROPERTY(bool desktop_has_tray READ desktopHasTray NOTIFY desktop_has_trayChanged)
    // Whether the desktop shows the tray icon: set by the layout once the icon is made.
    Q_PROPERTY(bool available READ isAvailable WRITE setAvailable NOTIFY availableChanged)
public:
    TrayMenu(AccountsRepository* repository, AppSettings* settings, QObject* parent = nullptr);

    QStringList accountLabels() const { return m_labels; }
    // Asks the session bus, without waiting for the answer, whether the desktop has a tray.
    void lookForTray();
    bool desktopHasTray() const { return m_desktopHasTray; }
    bool isAvailable() const { return m_available; }
    // The labels follow the list from the moment a tray shows them.
    void setAvailable(bool available);

    // The entry at `index` of account_labels: its account's code is to be copied.
    Q_INVOKABLE void copy_account(int index);
    Q_INVOKABLE void show_window() { emit showRequested(); }
    // Closing the window only hides it: a tray shows the program and the user asked for that.
    Q_INVOKABLE bool hides_on_close() const;

signals:
    void account_labelsChanged();
    void desktop_has_trayChanged();
    void availableChanged();
    // The record of the list whose code the user picked.
    void copyRequested(const Account& account);
    void showRequested();

private:
    void refresh();

    AccountsRepository* m_repo;
    AppSettings* m_settings;
    bool m_desktopHasTray = false;
    bool m_available = false;
    // The identities of the listed records, in the labels' order.
    QList<quint64> m_ids;
    QStringList m_labels;
};
