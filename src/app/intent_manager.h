// Link intake: otpauth links that Android hands to the app, kept until the app is ready,
// parsed and shown in the editor; inactive wherever the Android layer is absent.
#pragma once

#include "core/account.h"
#include "platform/android_bridge.h"

#include <QMutex>
#include <QObject>
#include <optional>

class OTPApp;

class IntentManager : public QObject {
    Q_OBJECT
public:
    explicit IntentManager(AndroidBridge* bridge, QObject* parent = nullptr);

    OTPApp* app = nullptr;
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
    AndroidBridge* m_bridge;
    mutable QMutex m_mutex; // guards app_ready and pending_intent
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
