// Simulated Android device.
#include "support/app/simulated_android.h"

#include "core/errors.h"

// Stands in for an Android device by recording what is asked of it and handing out intents a test
// supplies. The fail flags are checked before anything changes, so a call that throws records
// nothing and keeps earlier state. One mutex guards the callback and launch intent, but not the
// flags or recorded lists.
bool SimulatedAndroid::hasActivity() const {
    return !failActivity;
}

void SimulatedAndroid::setRequestedOrientation(int orientation) {
    if (failActivity || failOrientation)
        throw VorlixError(QStringLiteral("setRequestedOrientation failed"));
    orientationRequests.append(orientation);
}

void SimulatedAndroid::setPrimaryClip(const QString& label, const QString& text) {
    if (failActivity || failClipboard)
        throw VorlixError(QStringLiteral("ClipboardManager unavailable"));
    clips.append({label, text});
}

void SimulatedAndroid::registerNewIntentCallback(
    std::function<void(const AndroidIntent&)> callback) {
    if (failRegister)
        throw VorlixError(QStringLiteral("activity.bind failed"));
    QMutexLocker lock(&m_mutex);
    m_callback = std::move(callback);
}

bool SimulatedAndroid::callbackRegistered() const {
    QMutexLocker lock(&m_mutex);
    return bool(m_callback);
}

std::optional<AndroidIntent> SimulatedAndroid::launchIntent() {
    if (failActivity)
        throw VorlixError(QStringLiteral("no current activity"));
    QMutexLocker lock(&m_mutex);
    // Returns a copy and keeps the stored intent, so repeated calls see the same one.
    return m_launchIntent;
}

void SimulatedAndroid::setLaunchIntent(std::optional<AndroidIntent> intent) {
    QMutexLocker lock(&m_mutex);
    m_launchIntent = std::move(intent);
}

void SimulatedAndroid::deliverNewIntent(const AndroidIntent& intent) {
    // Copied under the lock but called after its release: the mutex is not recursive, so a
    // callback that calls launchIntent() would otherwise deadlock. With no callback registered,
    // the intent is dropped.
    std::function<void(const AndroidIntent&)> cb;
    {
        QMutexLocker lock(&m_mutex);
        cb = m_callback;
    }
    if (cb)
        cb(intent);
}

AndroidIntent SimulatedAndroid::viewIntent(const QString& uri) {
    AndroidIntent intent;
    intent.action = ACTION_VIEW;
    const int colon = uri.indexOf(QLatin1Char(':'));
    intent.data = AndroidUri{colon > 0 ? uri.left(colon) : QString(), uri};
    intent.text = QStringLiteral("Intent { act=%1 dat=%2 }").arg(ACTION_VIEW, uri);
    return intent;
}

AndroidIntent SimulatedAndroid::launcherIntent() {
    AndroidIntent intent;
    intent.action = ACTION_MAIN;
    intent.text =
        QStringLiteral("Intent { act=%1 cat=[android.intent.category.LAUNCHER] }").arg(ACTION_MAIN);
    return intent;
}
