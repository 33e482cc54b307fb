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
} // namespace

namespace clipboard {
std::shared_ptr<ClipboardService> system() {
    return std::make_shared<SystemClipboard>();
}
} // namespace clipboard
