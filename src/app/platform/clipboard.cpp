// System clipboard through QGuiApplication; secrets carry each platform's "do not keep" marks.
#include "platform/clipboard.h"

#include "core/errors.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace {
QClipboard* systemClipboard() {
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb)
        throw VorlixError(QStringLiteral("No clipboard available"));
    return cb;
}

class SystemClipboard : public ClipboardService {
public:
    void setText(const QString& text) override { systemClipboard()->setText(text); }
    QString text() override { return systemClipboard()->text(); }
    void setSecretText(const QString& text) override {
        systemClipboard()->setMimeData(clipboard::secretMimeData(text));
    }
    void clearIfStill(const QString& text) override {
        QClipboard* cb = systemClipboard();
        if (cb->text() == text)
            cb->clear();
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

QMimeData* secretMimeData(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
#if defined(Q_OS_WIN)
    // Registered clipboard formats that the clipboard history, cloud sync and monitoring tools
    // read: their presence (or a zero DWORD) keeps the clip out.
    const QByteArray zero(4, '\0');
    data->setData(
        QStringLiteral(
            "application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\""),
        zero);
    data->setData(
        QStringLiteral("application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\""),
        zero);
    data->setData(
        QStringLiteral("application/x-qt-windows-mime;value=\"CanUploadToCloudClipboard\""), zero);
#elif defined(Q_OS_MACOS)
    // The pasteboard type that clipboard managers on macOS agree to skip.
    data->setData(QStringLiteral("org.nspasteboard.ConcealedType"), QByteArray());
#else
    // Clipboard managers of the Linux desktops keep no history of a clip with this hint.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
#endif
    return data;
}
} // namespace clipboard
