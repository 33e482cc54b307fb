// System clipboard through QGuiApplication; secrets carry each platform's "do not keep" marks.
#include "platform/clipboard.h"

#include "core/errors.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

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
};
} // namespace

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
