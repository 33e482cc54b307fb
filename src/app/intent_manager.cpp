// Link intake manager (inactive mode only so far).
#include "intent_manager.h"

#include "core/logging.h"

#include <memory>

IntentManager::IntentManager(AndroidBridge* bridge, QObject* parent)
    : QObject(parent), android_available(bridge != nullptr), m_bridge(bridge) {
    if (android_available)
        setup_intent_listener();
    else
        qCInfo(lcIntents).noquote()
            << "INTENTS: Intent manager running in dummy mode (not on Android)";
}

void IntentManager::setup_intent_listener() {}
void IntentManager::set_app_instance(OTPApp* application) {
    app = application;
}
void IntentManager::check_intent_on_start() {}

void IntentManager::set_app_ready(bool ready) {
    qCInfo(lcIntents).noquote()
        << QStringLiteral("INTENTS: App ready state: %1").arg(ready ? "True" : "False");
    QMutexLocker lock(&m_mutex);
    m_appReady = ready;
}

void IntentManager::on_new_intent(const AndroidIntent&) {}
void IntentManager::handle_intent(std::optional<AndroidIntent>) {}
void IntentManager::show_add_account_screen(const Account&) {}
void IntentManager::_show_add_account_screen(const Account&) {}
void IntentManager::show_error_popup(const QString&) {}
void IntentManager::_show_error_popup(const QString&) {}

bool IntentManager::appReady() const {
    QMutexLocker lock(&m_mutex);
    return m_appReady;
}
std::optional<AndroidIntent> IntentManager::pendingIntent() const {
    QMutexLocker lock(&m_mutex);
    return m_pendingIntent;
}

namespace {
std::unique_ptr<IntentManager>& instance() {
    static std::unique_ptr<IntentManager> m;
    return m;
}
} // namespace

namespace totp_android_intents {
IntentManager* intent_manager() {
    if (!instance())
        instance() = std::make_unique<IntentManager>(android::bridge());
    return instance().get();
}
void resetIntentManager() {
    instance().reset();
}
} // namespace totp_android_intents

DummyIntentManager::DummyIntentManager(OTPApp* application) : app(application) {
    qCWarning(lcIntents).noquote() << "Using dummy intent manager for non-Android platform";
}
