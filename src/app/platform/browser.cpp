// Browser launch through QDesktopServices.
#include "platform/browser.h"

#include <QDesktopServices>

namespace browser {
void openUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}
} // namespace browser
