// Link intake manager: receives Android view intents, keeps one until the app is ready, parses
// the link and hands the record (or an error popup) to the UI thread.
#include "intent_manager.h"

#include "add_account_screen.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/otpauth_link.h"
#include "otp_app.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <memory>

namespace {
const QString kAddAccountScreen = QStringLiteral("add_account");
const QString kProcessingError = QStringLiteral("Error processing the link:\n%1");
const QString kEditorError = QStringLiteral("Error al abrir el formulario de cuenta");

QString trueFalse(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}
} // namespace

IntentManager::IntentManager(AndroidBridge* bridge, QObject* parent)
    : QObject(parent), android_available(bridge != nullptr), m_bridge(bridge),
      m_lifeline(std::make_shared<Lifeline>()) {
    m_lifeline->manager = this;
    if (android_available)
        setup_intent_listener();
    else
        qCInfo(lcIntents).noquote()
            << "INTENTS: Intent manager running in dummy mode (not on Android)";
}

IntentManager::~IntentManager() {
    // Waits for a callback that is running on Android's thread, and stops later ones.
    QMutexLocker lock(&m_lifeline->mutex);
    m_lifeline->manager = nullptr;
}

void IntentManager::setup_intent_listener() {
    if (!android_available)
        return;
    try {
        m_bridge->registerNewIntentCallback([life = m_lifeline](const AndroidIntent& intent) {
            QMutexLocker lock(&life->mutex);
            if (life->manager)
                life->manager->on_new_intent(intent);
        });
        qCInfo(lcIntents).noquote() << "INTENTS: Intent listener setup successfully";
    } catch (const std::exception& e) {
        qCCritical(lcIntents).noquote()
            << QStringLiteral("INTENTS: Error setting up intent listener: %1").arg(errorText(e));
    }
}

void IntentManager::set_app_instance(OTPApp* application) {
    QMutexLocker lock(&m_mutex);
    app = application;
}

OTPApp* IntentManager::application() const {
    QMutexLocker lock(&m_mutex);
    return app.data();
}

void IntentManager::check_intent_on_start() {
    if (android_available)
        handle_intent();
}

void IntentManager::set_app_ready(bool ready) {
    qCInfo(lcIntents).noquote()
        << QStringLiteral("INTENTS: App ready state: %1").arg(trueFalse(ready));
    std::optional<AndroidIntent> pending;
    {
        QMutexLocker lock(&m_mutex);
        m_appReady = ready;
        if (ready && m_pendingIntent) {
            pending = std::move(m_pendingIntent);
            m_pendingIntent.reset();
        }
    }
    // Handled outside the lock: the handling may take its time (the parse) and logs.
    if (pending) {
        qCInfo(lcIntents).noquote() << "INTENTS: Processing pending intent";
        handle_intent(std::move(pending));
    }
}

void IntentManager::on_new_intent(const AndroidIntent& intent) {
    if (!android_available)
        return;
    try {
        handle_intent(intent);
    } catch (const std::exception& e) {
        qCCritical(lcIntents).noquote()
            << QStringLiteral("INTENTS: Error in on_new_intent: %1").arg(errorText(e));
    }
}

void IntentManager::handle_intent(std::optional<AndroidIntent> intent) {
    if (!android_available)
        return;
    QString failure;
    try {
        qCInfo(lcIntents).noquote()
            << QStringLiteral("INTENTS: Handling intent, app_ready: %1").arg(trueFalse(appReady()));
        if (!intent)
            intent = m_bridge->launchIntent();

        bool stored = false;
        {
            // Testing the flag and storing must be one step, or an intent could be kept just
            // after the app became ready and wait for the next resume.
            QMutexLocker lock(&m_mutex);
            if (!m_appReady) {
                m_pendingIntent = intent;
                stored = true;
            }
        }
        if (stored) {
            qCInfo(lcIntents).noquote() << "INTENTS: App not ready, storing intent for later";
            return;
        }

        if (!intent || intent->action != AndroidBridge::ACTION_VIEW)
            return;
        const std::optional<AndroidUri>& uri = intent->data;
        qCInfo(lcIntents).noquote()
            << QStringLiteral("INTENTS: URI received: %1")
                   .arg(uri ? logging::redactLink(uri->text) : QStringLiteral("None"));
        if (!uri || uri->scheme != OTPAUTH_SCHEME)
            return;
        qCInfo(lcIntents).noquote() << "INTENTS: otpauth scheme detected!";
        const Account url_data = otpauth_link::parse_otpauth_url(uri->text);
        if (!application()) {
            qCWarning(lcIntents).noquote() << "INTENTS: No url_data or app instance";
            return;
        }
        qCInfo(lcIntents).noquote() << "INTENTS: Showing add account screen with data";
        show_add_account_screen(url_data);
        return;
    } catch (const std::exception& e) {
        failure = errorText(e);
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }
    qCCritical(lcIntents).noquote()
        << QStringLiteral("INTENTS: Error in handle_intent: %1").arg(failure);
    show_error_popup(kProcessingError.arg(failure));
}

void IntentManager::show_add_account_screen(const Account& account_data) {
    if (!application())
        return;
    // A zero-delay one-shot with a context in the UI thread is posted to the UI thread,
    // whichever thread calls it.
    QTimer::singleShot(0, this, [this, account_data] { _show_add_account_screen(account_data); });
}

void IntentManager::_show_add_account_screen(const Account& account_data) {
    Q_ASSERT(QThread::currentThread() == thread());
    try {
        qCInfo(lcIntents).noquote()
            << QStringLiteral("INTENTS: Account data to populate: %1").arg(account_data.redacted());
        OTPApp* a = application();
        if (!a)
            return;
        Screen* screen = a->sm()->get_screen(kAddAccountScreen);
        qCInfo(lcIntents).noquote()
            << QStringLiteral("INTENTS: Add screen found: %1").arg(trueFalse(screen != nullptr));
        if (!screen)
            throw VorlixError(QStringLiteral("No screen with name \"%1\"").arg(kAddAccountScreen));
        auto* editor = qobject_cast<AddAccountScreen*>(screen);
        if (!editor) {
            qCCritical(lcIntents).noquote() << "INTENTS: Add screen or populate method not found";
            return;
        }
        qCInfo(lcIntents).noquote() << "INTENTS: Calling populate_from_intent";
        editor->populate_from_intent(account_data);
        qCInfo(lcIntents).noquote() << "INTENTS: Setting current screen to add_account";
        // No direction: the slide keeps whatever direction the last switch had.
        a->sm()->setCurrent(kAddAccountScreen);
    } catch (const std::exception& e) {
        qCCritical(lcIntents).noquote()
            << QStringLiteral("INTENTS: Error showing add account screen: %1").arg(errorText(e));
        show_error_popup(kEditorError);
    }
}

void IntentManager::show_error_popup(const QString& message) {
    QTimer::singleShot(0, this, [this, message] { _show_error_popup(message); });
}

void IntentManager::_show_error_popup(const QString& message) {
    Q_ASSERT(QThread::currentThread() == thread());
    try {
        OTPApp* a = application();
        if (!a)
            throw VorlixError(QStringLiteral("no application instance"));
        // The layout opens one modal popup per request.
        emit a->errorPopupRequested(POPUP_TITLE, message);
    } catch (const std::exception& e) {
        qCCritical(lcIntents).noquote()
            << QStringLiteral("INTENTS: Error showing popup: %1").arg(errorText(e));
    }
}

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
    if (!instance()) {
        AndroidBridge* bridge = android::bridge();
        if (!bridge && platform::name() == QLatin1String("android"))
            qCWarning(lcIntents).noquote()
                << "INTENTS: Android modules not available: no Android bridge installed";
        instance() = std::make_unique<IntentManager>(bridge);
        // The manager posts interface work to its own thread: that must be the UI thread.
        if (QCoreApplication* core = QCoreApplication::instance();
            core && instance()->thread() != core->thread())
            instance()->moveToThread(core->thread());
    }
    return instance().get();
}

void resetIntentManager() {
    instance().reset();
}
} // namespace totp_android_intents

DummyIntentManager::DummyIntentManager(OTPApp* application) : app(application) {
    qCWarning(lcIntents).noquote() << "Using dummy intent manager for non-Android platform";
}
