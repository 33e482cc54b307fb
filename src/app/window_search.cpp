// The window's side of the desktop's search.
#include "window_search.h"

#include "accounts_repository.h"
#include "core/logging.h"
#include "core/translations.h"
#include "lock_controller.h"
#include "main_screen.h"
#include "otp_app.h"

#include <QGuiApplication>

namespace window_search {
namespace {
// Lets a desktop search act on the running window. WindowSearch answers the search service from
// the app's list and locks, and activate either copies the code or, on Wayland, shows the account.
// The free functions also carry a choice between processes as an argument: selectionArgument
// writes it, takeSelection reads and removes it, and showAccountAt acts on it.
const QString kSelectOption = QStringLiteral("--select-account=");
}

bool clipboardNeedsFocus(const QString& qpaPlatformName) {
    return qpaPlatformName.startsWith(QLatin1String("wayland"));
}

QString activationText(const QString& qpaPlatformName) {
    return clipboardNeedsFocus(qpaPlatformName)
               ? translations::lookup(QStringLiteral("search.open"))
               : translations::lookup(QStringLiteral("search.copy"));
}

QString selectionArgument(qsizetype position) {
    return kSelectOption + QString::number(position);
}

std::optional<qsizetype> takeSelection(QStringList& arguments) {
    std::optional<qsizetype> position;
    // Every argument with the prefix is removed, even a malformed one. "--select-account=3" gives
    // 3, while "=x" or "=-1" gives nothing and leaves an earlier position standing; of several
    // valid ones the last wins.
    for (auto it = arguments.begin(); it != arguments.end();) {
        if (!it->startsWith(kSelectOption)) {
            ++it;
            continue;
        }
        bool ok = false;
        const qsizetype at = it->mid(kSelectOption.size()).toLongLong(&ok);
        if (ok && at >= 0)
            position = at;
        it = arguments.erase(it);
    }
    return position;
}

void showAccountAt(OTPApp& app, qsizetype position) {
    const AccountList& list = app.accountsRepository()->accounts();
    // A position past the end or a locked window selects nothing, but the window still comes
    // forward. Callers pass a position of zero or more.
    if (position < list.size() && !app.lockController()->isLocked()) {
        qCInfo(lcMain).noquote()
            << QStringLiteral("SEARCH: Showing the account at position %1").arg(position);
        app.mainScreen()->select_account(list.at(position));
    }
    app.activateWindow();
}
} // namespace window_search

WindowSearch::WindowSearch(OTPApp* app, const QString& qpaPlatformName)
    : QObject(app), m_app(app),
      m_platform(qpaPlatformName.isEmpty() ? QGuiApplication::platformName() : qpaPlatformName),
      m_service(this) {}

bool WindowSearch::locked() {
    // Either lock is enough to count as locked.
    return m_app->lockController()->isLocked() || m_app->accountsRepository()->isLocked();
}

AccountList WindowSearch::accounts() {
    return m_app->accountsRepository()->accounts();
}

void WindowSearch::activate(quint64 id) {
    // The id is turned into a position only now, as the list may have changed since the search; an
    // account that is gone does nothing.
    const qsizetype at = m_app->accountsRepository()->indexOfId(id);
    if (at < 0)
        return;
    if (window_search::clipboardNeedsFocus(m_platform))
        window_search::showAccountAt(*m_app, at);
    else
        m_app->mainScreen()->copy_code_of(m_app->accountsRepository()->accounts().at(at));
}

void WindowSearch::openWindow() {
    m_app->activateWindow();
}

QString WindowSearch::activationText() {
    // Qualified because the member's own name hides the free function here.
    return window_search::activationText(m_platform);
}
