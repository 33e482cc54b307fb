// The application object: start-up order, screens, lifecycle, fonts, resources.
#pragma once

#include "core/account.h"
#include "core/accounts_store.h"
#include "screen_manager.h"

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <thread>

class QQmlApplicationEngine;
class QQuickWindow;
class MainScreen;
class AddAccountScreen;

class OTPApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created at process start")
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(ScreenManager* sm READ sm CONSTANT)
    Q_PROPERTY(MainScreen* main_screen READ mainScreen CONSTANT)
    Q_PROPERTY(AddAccountScreen* add_screen READ addScreen CONSTANT)
    Q_PROPERTY(int language_revision READ languageRevision NOTIFY languageChanged)
    Q_PROPERTY(QVariantMap fonts READ fonts NOTIFY fontsChanged)
    Q_PROPERTY(bool is_android READ isAndroid CONSTANT)
public:
    static inline const QString VERSION = QStringLiteral("v4.4.30-LX");

    // `dataDir` is the per-user data directory (created when missing).
    explicit OTPApp(const QString& dataDir, QObject* parent = nullptr);
    ~OTPApp() override;

    // The running application object, or null.
    static OTPApp* running();

    // Builds the screens; with an engine, also loads the layout and sizes the window.
    ScreenManager* build(QQmlApplicationEngine* engine = nullptr);
    void on_start();
    bool on_pause();
    void on_resume();
    void _mark_app_ready();
    void initialize_app_features();

    QString get_resource_path(const QString& relative) const;
    Q_INVOKABLE QString get_image_path(const QString& image_name) const;
    AccountsStore get_accounts_store() const;
    Q_INVOKABLE QString _(const QString& key) const;
    // Key events of the window (27: escape / back); true when a screen consumed it.
    Q_INVOKABLE bool dispatch_key(int key);
    void bindKeyboard(std::function<bool(int)> handler);

    QString version() const { return VERSION; }
    ScreenManager* sm() { return &m_sm; }
    MainScreen* mainScreen() const { return m_main; }
    AddAccountScreen* addScreen() const { return m_add; }
    int languageRevision() const { return m_languageRevision; }
    QVariantMap fonts() const { return m_fonts; }
    bool isAndroid() const;
    QQuickWindow* window() const { return m_window; }

    QString user_data_dir;
    std::optional<Account> saved_selected_account;
    std::optional<double> saved_pause_timestamp;

signals:
    void languageChanged();
    void fontsChanged();
    // A modal error popup for a link (each call opens its own).
    void errorPopupRequested(const QString& title, const QString& message);

private:
    void loadFontsInBackground();
    void registerFonts();
    void watchLifecycle();

    ScreenManager m_sm;
    MainScreen* m_main = nullptr;
    AddAccountScreen* m_add = nullptr;
    QQuickWindow* m_window = nullptr;
    QList<std::function<bool(int)>> m_keyHandlers;
    QVariantMap m_fonts;
    std::thread m_fontLoader;
    QList<int> m_fontIds;
    int m_languageRevision = 0;
    bool m_suspended = false;
};
