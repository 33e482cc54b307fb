// Desktop intake: the queue's links parsed for the editor, its refusals turned into popups,
// drops and pastes sorted, screen captures and image files handed to the scan.
#include "intake_controller.h"

#include "core/errors.h"
#include "core/logging.h"
#include "core/otpauth_link.h"
#include "desktop/desktop_log.h"
#include "desktop/intake_messages.h"
#include "desktop/qr_decoder.h"
#include "fixed_texts.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMetaMethod>
#include <QMimeData>

namespace {
const QString kLogShowing = QStringLiteral("INTENTS: Showing add account screen with data");
const QString kLogPopulate = QStringLiteral("INTENTS: Account data to populate: %1");
const QString kLogError = QStringLiteral("INTENTS: Error in handle_intent: %1");
const QString kLogRefused = QStringLiteral("DESKTOP: Refused: %1");
const QString kLogPasteError = QStringLiteral("DESKTOP: The clipboard could not be read: %1");
} // namespace

IntakeController::IntakeController(const AppServices& services, QObject* parent)
    : QObject(parent), m_services(services.withDefaults()) {
    connect(&m_queue, &intake::IntakeQueue::linkReady, this, &IntakeController::onLink);
    connect(&m_queue, &intake::IntakeQueue::migrationReady, this, &IntakeController::onMigration);
    connect(&m_queue, &intake::IntakeQueue::failed, this, &IntakeController::onFailure);
    connect(&m_queue, &intake::IntakeQueue::scanningChanged, this,
            &IntakeController::scanningChanged);
    // scanning() is true while either the queue scans or the capture runs, so the end of a capture
    // has to be announced here; the queue's own signal covers only its half.
    connect(&m_capture, &capture::ScreenCapture::captured, this, [this](const QImage& image) {
        emit scanningChanged();
        m_queue.enqueue(intake::Item::fromImage(image, true));
    });
    // A failed capture becomes a queue item too, so its sentence takes the same way as a captured
    // picture instead of opening a popup from here.
    connect(&m_capture, &capture::ScreenCapture::failed, this, [this](const QString& sentence) {
        emit scanningChanged();
        m_queue.enqueue(intake::Item::failure(sentence));
    });
}

void IntakeController::take_arguments(const QStringList& arguments, const QString& baseDir) {
    const QList<intake::Item> items = intake::classifyArguments(arguments, baseDir);
    // With nobody connected to fileReceived, all items go to the queue unsorted, so a file is not
    // lost to a signal without a listener.
    if (!isSignalConnected(QMetaMethod::fromSignal(&IntakeController::fileReceived))) {
        m_queue.enqueue(items);
        return;
    }
    // A readable file whose content is no picture format is read by the import instead.
    QList<intake::Item> scans;
    for (const intake::Item& item : items) {
        // A path that is no existing file stays with the scans. Given photo.png, backup.txt and a
        // missing.txt, only backup.txt is emitted, and that happens before the other two are
        // queued, so the order between the two kinds is not kept.
        if (item.kind == intake::Item::Kind::File && QFileInfo(item.text).isFile() &&
            QImageReader::imageFormat(item.text).isEmpty())
            emit fileReceived(item.text);
        else
            scans.append(item);
    }
    m_queue.enqueue(scans);
}

void IntakeController::take_drop(const QVariantMap& data) {
    QMimeData mime;
    // The map runs in key order, so image/jpeg is tried before image/png. A format that does not
    // load leaves the data without an image, and the next one gets its turn.
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        const QByteArray bytes = it.value().toByteArray();
        if (it.key().startsWith(QLatin1String("image/"))) {
            // The first image format that reads; the others are the same picture.
            if (mime.hasImage())
                continue;
            qr::Loaded loaded = qr::loadImageData(bytes);
            if (loaded.status == qr::Status::Read)
                mime.setImageData(loaded.image);
        } else if (it.key() != QLatin1String("application/x-qt-image")) {
            mime.setData(it.key(), bytes);
        }
    }
    // The data lives on this stack frame, so it is turned into items before the method returns.
    take_mime_data(&mime, intake::Source::Drop);
}

void IntakeController::take_mime_data(const QMimeData* mime, intake::Source source) {
    m_queue.enqueue(intake::itemsFromMimeData(mime, source));
}

void IntakeController::paste_from_clipboard() {
    // Stays null when the read throws, and the null pointer is still passed on below:
    // itemsFromMimeData() has to accept it and decides what such a paste yields.
    std::unique_ptr<QMimeData> content;
    try {
        content = m_services.clipboard->content();
    } catch (const std::exception& e) {
        qCWarning(lcDesktop).noquote() << kLogPasteError.arg(errorText(e));
    }
    take_mime_data(content.get(), intake::Source::Paste);
}

void IntakeController::open_image_file(const QUrl& file) {
    if (file.isEmpty())
        return;
    // A local file is queued by its path; another URL is classified as text, like a command-line
    // argument, with no base directory.
    m_queue.enqueue(file.isLocalFile() ? intake::Item::file(file.toLocalFile())
                                       : intake::classifyArgument(file.toString(), QString()));
}

void IntakeController::scan_screen() {
    m_capture.start();
    // Sent after start(), so that whoever reads scanning again sees the state the capture has by
    // then.
    emit scanningChanged();
}

void IntakeController::setReady(bool ready) {
    m_queue.setReady(ready);
}

void IntakeController::setEditorBusy(bool busy) {
    m_editorBusy = busy;
    // Busy takes effect at once, so that no further item reaches an editor in use; becoming free
    // goes through the posted release instead.
    if (busy)
        m_queue.setBusy(true);
    else
        releaseWhenFree();
}

void IntakeController::setCaptureHooks(std::function<void()> before, std::function<void()> after) {
    m_capture.setHooks(std::move(before), std::move(after));
}

QStringList IntakeController::imageNameFilters() const {
    // The patterns end up in one filter: png and jpg give "Images (*.png *.jpg)".
    QStringList patterns;
    for (const QByteArray& suffix : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(suffix);
    return {QStringLiteral("Images (%1)").arg(patterns.join(u' ')),
            QStringLiteral("All files (*)")};
}

void IntakeController::onLink(const QString& link) {
    // A null string means the link parsed; the popup waits until the try block is over.
    QString failure;
    try {
        // The parser logs the link with its secret cut out.
        const Account record = otpauth_link::parse_otpauth_url(link);
        qCInfo(lcIntents).noquote() << kLogShowing;
        // The record carries the secret, so only its redacted form may go into the log.
        qCInfo(lcIntents).noquote() << kLogPopulate.arg(record.redacted());
        emit linkParsed(record);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!failure.isNull()) {
        qCCritical(lcIntents).noquote() << kLogError.arg(failure);
        emit errorPopupRequested(fixed_text::LINK_POPUP_TITLE,
                                 fixed_text::LINK_PROCESSING_ERROR.arg(failure));
    }
    // Needed after success and failure alike. If a linkParsed listener has called
    // setEditorBusy(true) by now, this does nothing and the queue waits for setEditorBusy(false);
    // after a link that failed, the release is posted and the queue can go on.
    releaseWhenFree();
}

void IntakeController::onMigration(const QString& link) {
    // The one place that decides who takes a transfer code: whoever listens for it (the import),
    // or, while nobody does, a popup that says they are not read yet.
    if (isSignalConnected(QMetaMethod::fromSignal(&IntakeController::migrationReceived))) {
        emit migrationReceived(link);
    } else {
        qCInfo(lcDesktop).noquote() << kLogRefused.arg(intake::kTransferCodeNotSupported);
        emit failurePopupRequested(intake::kTransferCodeNotSupported, QString());
    }
    // Taking a code or refusing it does not by itself occupy the editor, so the queue is released
    // unless the editor is busy for another reason.
    releaseWhenFree();
}

void IntakeController::onFailure(const QString& sentence, const QString& detail) {
    emit failurePopupRequested(sentence, detail);
}

void IntakeController::releaseWhenFree() {
    // One posted release is enough: further requests before it runs are folded into it.
    if (m_editorBusy || m_releasePosted)
        return;
    m_releasePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before setBusy(false), which may bring the next link straight into onLink();
            // with the flag still set, the release that link asks for would be dropped and the
            // queue would stay busy.
            m_releasePosted = false;
            // Checked again because the editor may have been taken between the posting and this
            // call; its later setEditorBusy(false) then posts a new release.
            if (!m_editorBusy)
                m_queue.setBusy(false);
        },
        Qt::QueuedConnection);
}
