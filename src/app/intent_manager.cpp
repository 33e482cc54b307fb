// Link intake manager: receives Android view intents, keeps one until the app is ready, parses
// the link and hands the record (or an error popup) to the UI thread.
#include "intent_manager.h"

#include "core/errors.h"
#include "core/logging.h"
#include "core/otpauth_link.h"
#include "core/text_rules.h"
#include "fixed_texts.h"

#include <QThread>
#include <QTimer>

namespace {
const QString kOtpauthScheme = QStringLiteral("otpauth");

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

void IntentManager::set_app_instance(QObject* application) {
    m_hasApp.store(application != nullptr);
}

void IntentManager::check_intent_on_start() {
    if (android_available)
        handle_intent();
}

void IntentManager::set_app_ready(bool ready) {
    qCInfo(lcIntents).noquote()
        << QStringLiteral("INTENTS: App ready state: %1").arg(text_rules::trueFalse(ready));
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
        qCInfo(lcIntents).noquote() << QStringLiteral("INTENTS: Handling intent, app_ready: %1")
                                           .arg(text_rules::trueFalse(appReady()));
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
        if (!uri || uri->scheme != kOtpauthScheme)
            return;
        qCInfo(lcIntents).noquote() << "INTENTS: otpauth scheme detected!";
        const Account url_data = otpauth_link::parse_otpauth_url(uri->text);
        if (!hasApp()) {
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
    show_error_popup(fixed_text::LINK_PROCESSING_ERROR.arg(failure));
}

void IntentManager::show_add_account_screen(const Account& account_data) {
    if (!hasApp())
        return;
    // A zero-delay one-shot with a context in the UI thread is posted to the UI thread,
    // whichever thread calls it.
    QTimer::singleShot(0, this, [this, account_data] { _show_add_account_screen(account_data); });
}

void IntentManager::_show_add_account_screen(const Account& account_data) {
    Q_ASSERT(QThread::currentThread() == thread());
    qCInfo(lcIntents).noquote()
        << QStringLiteral("INTENTS: Account data to populate: %1").arg(account_data.redacted());
    if (!hasApp())
        return;
    // The receiver fills the editor and reports its own failures (see the application's wiring).
    emit linkParsed(account_data);
}

void IntentManager::show_error_popup(const QString& message) {
    QTimer::singleShot(0, this, [this, message] { _show_error_popup(message); });
}

void IntentManager::_show_error_popup(const QString& message) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!hasApp()) {
        qCCritical(lcIntents).noquote() << QStringLiteral("INTENTS: Error showing popup: %1")
                                               .arg(QStringLiteral("no application instance"));
        return;
    }
    // The layout opens one modal popup per request.
    emit errorPopupRequested(fixed_text::LINK_POPUP_TITLE, message);
}

bool IntentManager::appReady() const {
    QMutexLocker lock(&m_mutex);
    return m_appReady;
}

std::optional<AndroidIntent> IntentManager::pendingIntent() const {
    QMutexLocker lock(&m_mutex);
    return m_pendingIntent;
}

DummyIntentManager::DummyIntentManager(QObject* application) : app(application) {
    qCWarning(lcIntents).noquote() << "Using dummy intent manager for non-Android platform";
}
