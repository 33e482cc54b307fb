// `vorlix --search-provider`: the desktop's search answered without a window, started by D-Bus
// activation when no window runs.
#pragma once

#include "app_services.h"
#include "search/search_provider.h"

#include <QDateTime>
#include <QObject>
#include <functional>

class AppSettings;
class ClipboardCleaner;

class SearchProcess : public QObject, public desktop_search::Backend {
    Q_OBJECT
public:
    // How long the process waits for the next call before it ends, when no copied code keeps it.
    static constexpr int kIdleMs = 20000;

    struct Options {
        // The per-user data folder that holds accounts.json.
        QString dataDir;
        AppServices services;
        // The settings file; empty: the user's.
        QString settingsPath;
        // The toolkit's platform plugin (QGuiApplication::platformName() when empty).
        QString qpaPlatformName;
        // Starts the window with these arguments (the program itself, detached, when unset).
        std::function<void(const QStringList&)> startWindow;
    };
    explicit SearchProcess(Options options, QObject* parent = nullptr);
    ~SearchProcess() override;

    desktop_search::Service* service() { return &m_service; }
    // Counts the idle time from now.
    void start();
    // The copied code is no longer on the clipboard (another program copied since).
    void clipboardChanged();

    bool locked() override;
    AccountList accounts() override;
    void activate(quint64 id) override;
    void openWindow() override;
    QString activationText() override;

signals:
    // Nothing keeps the process any more: idle, no code of ours on the clipboard.
    void finished();

private:
    // Reads accounts.json again when it changed since the last read.
    void refresh();
    void touch();
    void checkDone();

    Options m_options;
    AppSettings* m_settings;
    ClipboardCleaner* m_cleaner;
    desktop_search::Service m_service;
    AccountList m_accounts;
    bool m_protected = false;
    quint64 m_lastId = 0;
    QDateTime m_readModified;
    qint64 m_readSize = -1;
    bool m_read = false;
    QString m_copied;
    bool m_answering = true;
    qint64 m_lastCallMs = 0;
    // finished() was emitted and no call came since.
    bool m_finished = false;
};

namespace search_process {
// Whether these arguments ask for the search process.
bool wanted(int argc, char** argv);
// The whole process: a QGuiApplication (for the clipboard) with no window, on the session bus.
int run(int argc, char** argv);
} // namespace search_process
