// Opening an address in the default web browser, watchable by tests.
#pragma once

#include <QUrl>
#include <functional>

namespace browser {
void openUrl(const QUrl& url);
// Replaces the opener (tests record the calls); null: back to QDesktopServices.
void setOpener(std::function<void(const QUrl&)> opener);
} // namespace browser
