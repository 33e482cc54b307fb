// The application object: start-up order, screens, lifecycle, fonts, resources.
#pragma once

#include "account_groups.h"
#include "app_services.h"
#include "backup_controller.h"
#include "core/account.h"
#include "core/accounts_store.h"
#include "core/version.h"
#include "lock_controller.h"
#include "screen_manager.h"
#include "settings_screen.h"
#include "sync_controller.h"
#include "tray_menu.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <optional>

class QQmlApplicationEngine;
class QQuickWindow;
class MainScreen;
class AddAccountScreen;
class ImportController;
class AccountsRepository;
class AppSettings;
class Appearance;
class ClipboardCleaner;
class IntentManager;
class IntakeController;
class BackupController;
class SyncController;

class OTPApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created at process start")
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(ScreenManager* sm READ sm CONSTANT)
    Q_PROPERTY(MainScreen* main_screen READ mainScreen CONSTANT)
    Q_PROPERTY(AddAccountScreen* add_screen READ addScreen CONSTANT)
    Q_PROPERTY(ImportController* import_screen READ importScreen CONSTANT)
    Q_PROPERTY(int language_revision READ languageRevision NOTIFY language_revisionChanged)
    Q_PROPERTY(QVariantMap fonts READ fonts NOTIFY fontsChanged)
    Q_PROPERTY(bool is_android READ isAndroid CONSTANT)
    Q_PROPERTY(AppSettings* settings READ settings CONSTANT)
    Q_PROPERTY(QString error_popup_accept_text READ errorPopupAcceptText CONSTANT)
    Q_PROPERTY(IntakeController* intake READ intake CONSTANT)
    Q_PROPERTY(LockController* lock READ lockController CONSTANT)
    Q_PROPERTY(SettingsScreen* settings_screen READ settingsScreen CONSTANT)
    // The groups of the accounts: the main screen's filters, renamed or removed in Settings.
    Q_PROPERTY(AccountGroups* groups READ groups CONSTANT)
    Q_PROPERTY(BackupController* backups READ backups CONSTANT)
    Q_PROPERTY(SyncController* sync READ sync CONSTANT)
    Q_PROPERTY(TrayMenu* tray READ tray CONSTANT)
    // The window's first frame is on the screen: what it does not show is built from then on.
    Q_PROPERTY(bool first_frame_shown READ firstFrameWasShown NOTIFY firstFrameShown)
public:
    static inline const QString VERSION = vorlix::kVersion;

    // `dataDir` is the per-user data directory (created when missing). `services` are what the
    // objects take from the outside world (real ones where unset). `intents` is the link intake
    // manager created at process start on Android; without one the build step creates it.
    explicit OTPApp(const QString& dataDir, const AppServices& services = {},
                    IntentManager* intents = nullptr, QObject* parent = nullptr);
    ~OTPApp() override;

    // Builds the screens; with an engine, also loads the layout and sizes the window.
    ScreenManager* build(QQmlApplicationEngine* engine = nullptr);
    // The accounts file as read on another thread while the toolkit started (see
    // AccountsRepository::readAhead); taken by build() instead of reading the file again.
    void takeAccountsReadAhead(QFuture<std::shared_ptr<AccountsStore>> opened) {
        m_accountsAhead = std::move(opened);
    }
    void on_start();
    bool on_pause();
    void on_resume();
    // The process is about to end: a secret still on the clipboard is taken off it.
    void on_stop();
    void _mark_app_ready();
    void initialize_app_features();

    QString get_resource_path(const QString& relative) const;
    Q_INVOKABLE QString get_image_path(const QString& image_name) const;
    // The accounts store: one for the whole run, owned by the accounts repository.
    AccountsStore& get_accounts_store() const;
    Q_INVOKABLE QString _(const QString& key) const;
    // Key events of the window (27: escape / back); true when a screen consumed it.
    Q_INVOKABLE bool dispatch_key(int key);
    void bindKeyboard(std::function<bool(int)> handler);
    // A parsed link: the editor is filled in link mode and shown (an error popup on failure).
    void showLinkInEditor(const Account& account_data);
    // Brings the window to the front (another start of the program handed its arguments over).
    void activateWindow();

    QString version() const { return VERSION; }
    ScreenManager* sm() { return &m_sm; }
    MainScreen* mainScreen() const { return m_main; }
    AddAccountScreen* addScreen() const { return m_add; }
    ImportController* importScreen() const { return m_import; }
    int languageRevision() const { return m_languageRevision; }
    QVariantMap fonts() const { return m_fonts; }
    bool isAndroid() const;
    QQuickWindow* window() const { return m_window; }
    AccountsRepository* accountsRepository() const { return m_accounts; }
    AppSettings* settings() const { return m_settings; }
    AccountGroups* groups() const { return m_groups; }
    Appearance* appearance() const { return m_appearance; }
    QString errorPopupAcceptText() const;
    IntentManager* intentManager() const { return m_intents; }
    // Desktop input (arguments, hand-overs, drops, pastes, QR codes); set up by the build step.
    IntakeController* intake() const { return m_intake; }
    // Its lockedChanged(bool) tells when links and images may be handed to the editor.
    LockController* lockController() const { return m_lock; }
    SettingsScreen* settingsScreen() const { return m_settingsScreen; }
    // Automatic backups and the reminder to set them up.
    BackupController* backups() const { return m_backups; }
    // Syncing with other devices through a shared folder.
    SyncController* sync() const { return m_sync; }
    TrayMenu* tray() const { return m_tray; }
    bool firstFrameWasShown() const { return m_firstFrameWasShown; }
    const AppServices& services() const { return m_services; }

    // The per-user data folder, and what a pause keeps for the resume (names as the rest of the
    // system knows them).
    const QString& user_data_dir() const { return m_userDataDir; }
    const std::optional<Account>& saved_selected_account() const { return m_savedSelectedAccount; }
    const std::optional<double>& saved_pause_timestamp() const { return m_savedPauseTimestamp; }

signals:
    void language_revisionChanged();
    void fontsChanged();
    // A modal error popup for a link (each call opens its own).
    void errorPopupRequested(const QString& title, const QString& message);
    // Once, when the window's first frame went to the screen.
    void firstFrameShown();

private:
    // Connects the controllers: the one place where they meet.
    void wire();
    // The desktop intake's part of the wiring.
    void wireIntake();
    // The import preview: its navigation, the selection after an import, Escape.
    void wireImport();
    // The link intake manager; throws VorlixError before the build step has set it up.
    IntentManager* intents() const;
    // Registers the bundled fonts (once) and publishes their families.
    void registerFonts();
    // Sets `fonts` to the registered families (a name stands for a font not registered yet).
    void publishFonts();
    void watchLifecycle();
    // The main screen's search and keys.
    void wireSearch();
    // Runs `work` once the window's first frame is up (at once without a window, or after it).
    void afterFirstFrame(const std::function<void()>& work);
    // Locked: the list, the selection, the editor's and the settings' fields dropped, links held
    // back; unlocked: links let through again.
    void onLockedChanged(bool locked);
    // The lock and the settings screen: their connections to the rest.
    void wireLock();
    // The list's group filter and order: kept in the settings, following renamed groups.
    void wireOrganisation();

    QString m_userDataDir;
    QFuture<std::shared_ptr<AccountsStore>> m_accountsAhead;
    AppServices m_services;
    ScreenManager m_sm;
    std::optional<Account> m_savedSelectedAccount;
    std::optional<double> m_savedPauseTimestamp;
    AccountsRepository* m_accounts = nullptr;
    AppSettings* m_settings = nullptr;
    Appearance* m_appearance = nullptr;
    ClipboardCleaner* m_clipboardCleaner = nullptr;
    IntentManager* m_intents = nullptr;
    IntakeController* m_intake = nullptr;
    MainScreen* m_main = nullptr;
    AddAccountScreen* m_add = nullptr;
    ImportController* m_import = nullptr;
    LockController* m_lock = nullptr;
    SettingsScreen* m_settingsScreen = nullptr;
    AccountGroups* m_groups = nullptr;
    BackupController* m_backups = nullptr;
    SyncController* m_sync = nullptr;
    TrayMenu* m_tray = nullptr;
    // Links that came while the accounts were locked, shown after the unlock.
    QList<Account> m_waitingLinks;
    // Files for the import that came while locked, read after the unlock.
    QStringList m_waitingImports;
    bool m_markedReady = false;
    QQuickWindow* m_window = nullptr;
    QList<std::function<bool(int)>> m_keyHandlers;
    QVariantMap m_fonts;
    QList<int> m_fontIds;
    int m_languageRevision = 0;
    bool m_suspended = false;
    bool m_firstFrameWasShown = false;
};
