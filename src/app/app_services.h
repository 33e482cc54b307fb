// What the application's objects take from the outside world (time, timers, clipboard, browser,
// platform), handed to them so that tests can put their own in place.
#pragma once

#include "platform/clipboard.h"
#include "scheduler.h"

#include <QString>
#include <QUrl>
#include <cmath>
#include <functional>
#include <memory>

class AndroidBridge;

struct AppServices {
    // Unix time in seconds, with fraction.
    std::function<double()> clock;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<ClipboardService> clipboard;
    std::function<void(const QUrl&)> openUrl;
    // "linux", "win", "macosx", "android", ...
    QString platformName;
    // The Android platform layer, or null where it is absent.
    AndroidBridge* android = nullptr;
    // The settings file; empty: the user's (`$XDG_CONFIG_HOME/vorlix/vorlix.conf`).
    QString settingsPath;

    // Every unset member filled with the real one: the wall clock, the toolkit's timers, the
    // system clipboard, the desktop's browser, the detected platform and the installed bridge.
    AppServices withDefaults() const;

    double now() const { return clock(); }
    qint64 nowWhole() const { return qint64(std::floor(clock())); }
    bool isAndroid() const { return platformName == QLatin1String("android"); }
};
