// The desktop's search answered by the running window: its list, its lock, its copy of a code.
#pragma once

#include "search/search_provider.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class OTPApp;

namespace window_search {
// Whether the clipboard is out of reach of a process without a focused window (Wayland): the
// window is then opened on the account instead of copying its code.
bool clipboardNeedsFocus(const QString& qpaPlatformName);
// What activating an account does there, as its result says.
QString activationText(const QString& qpaPlatformName);

// The window's argument that opens it on the account at that position of the list (what the
// activated search process hands over on Wayland).
QString selectionArgument(qsizetype position);
// Takes that argument out of `arguments`; the position it named, if any.
std::optional<qsizetype> takeSelection(QStringList& arguments);
// Selects the account at `position` (when there is one) and brings the window to the front.
void showAccountAt(OTPApp& app, qsizetype position);
} // namespace window_search

class WindowSearch : public QObject, public desktop_search::Backend {
    Q_OBJECT
public:
    // `qpaPlatformName`: the toolkit's platform plugin (QGuiApplication::platformName() when
    // empty).
    explicit WindowSearch(OTPApp* app, const QString& qpaPlatformName = QString());

    desktop_search::Service* service() { return &m_service; }

    bool locked() override;
    AccountList accounts() override;
    void activate(quint64 id) override;
    void openWindow() override;
    QString activationText() override;

private:
    OTPApp* m_app;
    QString m_platform;
    desktop_search::Service m_service;
};
