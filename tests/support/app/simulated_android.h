// A simulated Android device for tests: records what the app asks of it, and each call can fail.
#pragma once

#include "platform/android_bridge.h"

#include <QMutex>
#include <QStringList>

class SimulatedAndroid : public AndroidBridge {
public:
    bool hasActivity() const override;
    void setRequestedOrientation(int orientation) override;
    void setPrimaryClip(const QString& label, const QString& text) override;
    void registerNewIntentCallback(std::function<void(const AndroidIntent&)> callback) override;
    std::optional<AndroidIntent> launchIntent() override;
    export_utils::AndroidStorage* storage() override { return m_storage; }

    // Test controls.
    void setStorage(export_utils::AndroidStorage* storage) { m_storage = storage; }
    void setLaunchIntent(std::optional<AndroidIntent> intent);
    // Delivers a new intent the way Android does, on the calling thread.
    void deliverNewIntent(const AndroidIntent& intent);
    static AndroidIntent viewIntent(const QString& uri); // ACTION_VIEW with a data URI
    static AndroidIntent launcherIntent();               // ACTION_MAIN without data

    bool failActivity = false;
    bool failOrientation = false;
    bool failClipboard = false;
    bool failRegister = false;

    QList<int> orientationRequests;
    QList<QPair<QString, QString>> clips; // (label, text)
    bool callbackRegistered() const;

private:
    mutable QMutex m_mutex;
    std::function<void(const AndroidIntent&)> m_callback;
    std::optional<AndroidIntent> m_launchIntent;
    export_utils::AndroidStorage* m_storage = nullptr;
};
