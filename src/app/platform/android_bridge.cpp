// Holder of the process's Android bridge.
#include "platform/android_bridge.h"

#include <atomic>

namespace {
std::atomic<AndroidBridge*> g_bridge{nullptr};
}

namespace android {
AndroidBridge* bridge() {
    return g_bridge.load();
}
void setBridge(AndroidBridge* b) {
    g_bridge.store(b);
}
} // namespace android
