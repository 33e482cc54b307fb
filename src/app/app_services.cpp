// The real services, used wherever a test has not put its own.
#include "app_services.h"

#include "core/clock.h"
#include "platform/android_bridge.h"
#include "platform/browser.h"
#include "platform/platform.h"

AppServices AppServices::withDefaults() const {
    // Works on a copy, so the caller's struct keeps its gaps. Members already set are kept, which
    // makes a second call harmless.
    AppServices s = *this;
    if (!s.clock)
        s.clock = [] { return vclock::now(); };
    if (!s.scheduler)
        s.scheduler = std::make_shared<RealScheduler>();
    if (!s.clipboard)
        s.clipboard = clipboard::system();
    if (!s.openUrl)
        s.openUrl = [](const QUrl& url) { browser::openUrl(url); };
    if (s.platformName.isEmpty())
        s.platformName = platform::name();
    // May still be null afterwards, where no bridge is installed. settingsPath is not filled
    // either: empty already means the user's file.
    if (!s.android)
        s.android = android::bridge();
    return s;
}
