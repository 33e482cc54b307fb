// System clipboard through QGuiApplication.
#include "platform/clipboard.h"

#include "core/errors.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
class SystemClipboard : public ClipboardService {
public:
    void setText(const QString& text) override {
        QClipboard* cb = QGuiApplication::clipboard();
        if (!cb)
            throw VorlixError(QStringLiteral("No clipboard available"));
        cb->setText(text);
    }
    QString text() override {
        QClipboard* cb = QGuiApplication::clipboard();
        if (!cb)
            throw VorlixError(QStringLiteral("No clipboard available"));
        return cb->text();
    }
};

std::shared_ptr<ClipboardService>& current() {
    static std::shared_ptr<ClipboardService> s;
    return s;
}
} // namespace

namespace clipboard {
ClipboardService& instance() {
    if (!current())
        current() = std::make_shared<SystemClipboard>();
    return *current();
}
void setInstance(std::shared_ptr<ClipboardService> service) {
    current() = std::move(service);
}
} // namespace clipboard
