// The Android calls the system makes, behind an interface: a real bridge on a device,
// SimulatedAndroid here. Without an installed bridge the Android platform layer is absent.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace export_utils {
class AndroidStorage;
}

struct AndroidUri {
    QString scheme; // getScheme()
    QString text;   // toString()
};

struct AndroidIntent {
    QString action;                 // getAction()
    std::optional<AndroidUri> data; // getData(), null when unset
    QString text;                   // toString()
};

class AndroidBridge {
public:
    static inline const QString ACTION_VIEW = QStringLiteral("android.intent.action.VIEW");
    static inline const QString ACTION_MAIN = QStringLiteral("android.intent.action.MAIN");
    static constexpr int SCREEN_ORIENTATION_PORTRAIT = 1;

    virtual ~AndroidBridge() = default;

    // Host activity. Every call throws VorlixError when the platform refuses.
    virtual bool hasActivity() const = 0;
    virtual void setRequestedOrientation(int orientation) = 0;

    // Clipboard service: getSystemService(CLIPBOARD_SERVICE), ClipData.newPlainText,
    // setPrimaryClip.
    virtual void setPrimaryClip(const QString& label, const QString& text) = 0;

    // Intents: the new-intent event of the host activity (called on Android's own thread)
    // and the intent that started the activity.
    virtual void registerNewIntentCallback(std::function<void(const AndroidIntent&)> callback) = 0;
    virtual std::optional<AndroidIntent> launchIntent() = 0;

    // Shared storage (MediaStore, public Downloads) for the backups.
    virtual export_utils::AndroidStorage* storage() = 0;
};

namespace android {
// The installed bridge, or null where the Android platform layer is absent.
AndroidBridge* bridge();
void setBridge(AndroidBridge* bridge);
} // namespace android
