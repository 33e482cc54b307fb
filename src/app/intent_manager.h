// Link intake: otpauth links that Android hands to the app, kept until the app is ready, parsed,
// and handed on as a record (or an error) by signals; inactive wherever the Android layer is
// absent.
#pragma once

#include "core/account.h"
#include "platform/android_bridge.h"

#include <QMutex>
#include <QObject>
#include <atomic>
#include <memory>
#include <optional>

// Lives in the UI thread. on_new_intent (and so handle_intent and the parse) may run on the
// thread that delivers Android's new intents; the signals are always emitted on the UI thread.
class IntentManager : public QObject {
    Q_OBJECT
public:
    explicit IntentManager(AndroidBridge* bridge, QObject* parent = nullptr);
    ~IntentManager() override;

    const bool android_available;

    void setup_intent_listener();
    // The object that shows what the manager finds; until one is set, parsed links are dropped.
    void set_app_instance(QObject* application);
    void check_intent_on_start();
    void set_app_ready(bool ready = true);
    void on_new_intent(const AndroidIntent& intent);
    void handle_intent(std::optional<AndroidIntent> intent = std::nullopt);
    void show_add_account_screen(const Account& account_data);
    void _show_add_account_screen(const Account& account_data);
    void show_error_popup(const QString& message);
    void _show_error_popup(const QString& message);

    bool appReady() const;
    bool hasApp() const { return m_hasApp.load(); }
    std::optional<AndroidIntent> pendingIntent() const;

signals:
    // On the UI thread: a parsed link record for the editor's link mode.
    void linkParsed(const Account& account_data);
    // On the UI thread: a modal error popup (each request opens its own).
    void errorPopupRequested(const QString& title, const QString& message);

private:
    // The new-intent callback outlives the manager inside the bridge; it reaches the manager
    // only through this, which the destructor clears.
    struct Lifeline {
        QMutex mutex;
        IntentManager* manager = nullptr;
    };

    AndroidBridge* m_bridge;
    std::shared_ptr<Lifeline> m_lifeline;
    std::atomic<bool> m_hasApp{false};
    mutable QMutex m_mutex; // guards app_ready and pending_intent
    bool m_appReady = false;
    std::optional<AndroidIntent> m_pendingIntent;
};

// The main module's stand-in when the Android layer cannot be loaded at start-up.
class DummyIntentManager {
public:
    explicit DummyIntentManager(QObject* app = nullptr);
    void set_app_instance(QObject* application) { app = application; }
    void setup_intent_listener() {}
    void check_intent_on_start() {}
    void on_new_intent(const AndroidIntent&) {}
    QObject* app = nullptr;
};
