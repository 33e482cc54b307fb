// What the desktop hands to the window (arguments, hand-overs, drops, pastes, image files, screen
// captures) taken one item at a time into the editor's link mode, or refused with a popup.
#pragma once

#include "app_services.h"
#include "core/account.h"
#include "desktop/intake.h"
#include "desktop/intake_queue.h"
#include "desktop/screen_capture.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QMimeData;

class IntakeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    // A scan or a screen capture is under way.
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    // The file dialog's filters: the image formats this build reads, then every file.
    Q_PROPERTY(QStringList image_name_filters READ imageNameFilters CONSTANT)
public:
    explicit IntakeController(const AppServices& services, QObject* parent = nullptr);

    // Arguments of this process (relative paths taken from `baseDir`), or handed over by another
    // one (absolute already: `baseDir` empty).
    void take_arguments(const QStringList& arguments, const QString& baseDir = QString());
    // A drop on the window: its data by MIME type (bytes).
    Q_INVOKABLE void take_drop(const QVariantMap& data);
    void take_mime_data(const QMimeData* mime, intake::Source source);
    Q_INVOKABLE void paste_from_clipboard();
    Q_INVOKABLE void open_image_file(const QUrl& file);
    Q_INVOKABLE void scan_screen();

    // The app can show link data (after the ready mark, not while paused).
    void setReady(bool ready);
    // The editor holds a link or input not saved yet; the next item comes once it lets go.
    void setEditorBusy(bool busy);
    // Run right before a screen capture and once it is over (hide and show the window).
    void setCaptureHooks(std::function<void()> before, std::function<void()> after);

    bool scanning() const { return m_queue.isScanning() || m_capture.isRunning(); }
    QStringList imageNameFilters() const;
    intake::IntakeQueue* queue() { return &m_queue; }
    capture::ScreenCapture* screenCapture() { return &m_capture; }

signals:
    // A link parsed for the editor's link mode (the same path as a link from Android).
    void linkParsed(const Account& account_data);
    // A link that does not parse: the link error popup (title and message).
    void errorPopupRequested(const QString& title, const QString& message);
    // Any other refusal: a plain sentence and, when there is one, what was found.
    void failurePopupRequested(const QString& sentence, const QString& detail);
    // A transfer code (otpauth-migration://) for whoever reads them.
    void migrationReceived(const QString& link);
    // A file given on the command line that is not a picture (a backup or another app's
    // export), for whoever reads them; without a listener it goes to the scan and is refused.
    void fileReceived(const QString& path);
    void scanningChanged();

private:
    void onLink(const QString& link);
    void onMigration(const QString& link);
    void onFailure(const QString& sentence, const QString& detail);
    // The queue goes on once the editor is free, from the event loop: the editor's save or
    // cancel that freed it must finish before the next link fills it.
    void releaseWhenFree();

    AppServices m_services;
    intake::IntakeQueue m_queue;
    capture::ScreenCapture m_capture;
    bool m_editorBusy = false;
    bool m_releasePosted = false;
};
