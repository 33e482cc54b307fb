// Opening an address in the desktop's default web browser.
#pragma once

#include <QUrl>

namespace browser {
void openUrl(const QUrl& url);
} // namespace browser
