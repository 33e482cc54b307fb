// Link intake: otpauth links that Android hands to the app, kept until the app is ready,
// parsed and shown in the editor; inactive wherever the Android layer is absent.
#pragma once

#include "core/account.h"
#include "platform/android_bridge.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class OTPApp;

// Lives in the UI thread. on_new_intent (and so handle_intent and the parse) may run on the
// thread that delivers Android's new intents; everything that touches the interface is posted
// back to the UI thread.
class IntentManager : public QObject {
    Q_OBJECT
public:
    static inline const QString POPUP_TITLE = QStringLiteral("Error en enlace OTP");
    static inline const QString OTPAUTH_SCHEME = QStringLiteral("otpauth");

    explicit IntentManager(AndroidBridge* bridge, QObject* parent = nullptr);
    ~IntentManager() override;

    // Set once by the application's build step; guarded by the same lock as the ready state.
    QPointer<OTPApp> app;
    const bool android_available;

    void setup_intent_listener();
    void set_app_instance(OTPApp* application);
    void check_intent_on_start();
    void set_app_ready(bool ready = true);
    void on_new_intent(const AndroidIntent& intent);
    void handle_intent(std::optional<AndroidIntent> intent = std::nullopt);
    void show_add_account_screen(const Account& account_data);
    void _show_add_account_screen(const Account& account_data);
    void show_error_popup(const QString& message);
    void _show_error_popup(const QString& message);

    bool appReady() const;
    std::optional<AndroidIntent> pendingIntent() const;

private:
    OTPApp* application() const;

    // The new-intent callback outlives the manager inside the bridge; it reaches the manager
    // only through this, which the destructor clears.
    struct Lifeline {
        QMutex mutex;
        IntentManager* manager = nullptr;
    };

    AndroidBridge* m_bridge;
    std::shared_ptr<Lifeline> m_lifeline;
    mutable QMutex m_mutex; // guards app, app_ready and pending_intent
    bool m_appReady = false;
    std::optional<AndroidIntent> m_pendingIntent;
};

// The link intake module's single manager, created at first use with the installed bridge.
namespace totp_android_intents {
IntentManager* intent_manager();
// Drops the module's manager (tests start each case with a fresh one).
void resetIntentManager();
} // namespace totp_android_intents

// The main module's stand-in when the Android layer cannot be loaded at start-up.
class DummyIntentManager {
public:
    explicit DummyIntentManager(OTPApp* app = nullptr);
    void set_app_instance(OTPApp* application) { app = application; }
    void setup_intent_listener() {}
    void check_intent_on_start() {}
    void on_new_intent(const AndroidIntent&) {}
    OTPApp* app = nullptr;
};
