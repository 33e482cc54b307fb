// Browser launch through QDesktopServices unless a test replaced it.
#include "platform/browser.h"

#include <QDesktopServices>

namespace {
std::function<void(const QUrl&)>& opener() {
    static std::function<void(const QUrl&)> o;
    return o;
}
} // namespace

namespace browser {
void openUrl(const QUrl& url) {
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url);
}
void setOpener(std::function<void(const QUrl&)> o) {
    opener() = std::move(o);
}
} // namespace browser
