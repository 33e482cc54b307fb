// System clipboard through QGuiApplication.
#include "platform/clipboard.h"

#include "core/errors.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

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
    std::unique_ptr<QMimeData> content() override {
        QClipboard* cb = QGuiApplication::clipboard();
        if (!cb)
            throw VorlixError(QStringLiteral("No clipboard available"));
        // The clipboard's own object changes under us when another program copies: take a copy.
        auto copy = std::make_unique<QMimeData>();
        const QMimeData* mime = cb->mimeData();
        if (!mime)
            return copy;
        if (mime->hasImage())
            copy->setImageData(mime->imageData());
        if (mime->hasUrls()) {
            // The list as the other program wrote it, when there is one: links stay unchanged.
            const QByteArray raw = mime->data(QStringLiteral("text/uri-list"));
            if (raw.isEmpty())
                copy->setUrls(mime->urls());
            else
                copy->setData(QStringLiteral("text/uri-list"), raw);
        }
        if (mime->hasText())
            copy->setText(mime->text());
        return copy;
    }
};
} // namespace

std::unique_ptr<QMimeData> ClipboardService::content() {
    auto mime = std::make_unique<QMimeData>();
    mime->setText(text());
    return mime;
}

namespace clipboard {
std::shared_ptr<ClipboardService> system() {
    return std::make_shared<SystemClipboard>();
}
} // namespace clipboard
