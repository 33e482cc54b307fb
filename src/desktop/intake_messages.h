// The sentences the desktop intake shows to the user, in one place.
#pragma once

#include <QString>

namespace intake {

// Popup sentences (the first line of a failure).
inline const QString kNoCodeInImage = QStringLiteral("No QR code found in the image");
inline const QString kNoCodeOnScreen = QStringLiteral("No QR code found on the screen");
inline const QString kNotAuthenticatorCode =
    QStringLiteral("This QR code is not an authenticator link");
inline const QString kNotAuthenticatorLink =
    QStringLiteral("This link is not an authenticator link");
inline const QString kNotTimeBased =
    QStringLiteral("This authenticator link is not for time-based codes");
inline const QString kTransferCode =
    QStringLiteral("This is a transfer code from another app: use Import accounts… to read it");
// The same while the app has nothing that reads transfer codes.
inline const QString kTransferCodeNotSupported = QStringLiteral(
    "This is a transfer code from another app: transfer codes are not supported yet");
inline const QString kFileUnreadable = QStringLiteral("The file could not be read");
inline const QString kNotAnImage = QStringLiteral("The file is not an image Vorlix can read");
inline const QString kNotLocalFile = QStringLiteral("Only files on this computer can be opened");
inline const QString kNothingUsableDropped =
    QStringLiteral("Only images and otpauth:// links can be dropped here");
inline const QString kNothingUsablePasted =
    QStringLiteral("The clipboard holds no image and no otpauth:// link");

// "The screen could not be captured: " followed by one of the reasons below.
inline const QString kCaptureFailed = QStringLiteral("The screen could not be captured: ");
inline const QString kNoScreenshotService = QStringLiteral("no screenshot service is available");
inline const QString kScreenshotCancelled = QStringLiteral("the screenshot was cancelled");
inline const QString kScreenshotFailed =
    QStringLiteral("the screenshot service reported a failure");
inline const QString kScreenshotNoAnswer = QStringLiteral("the screenshot service did not answer");
inline const QString kScreenshotUnreadable = QStringLiteral("the screenshot could not be read");
inline const QString kNoScreen = QStringLiteral("no screen was found");
inline const QString kCaptureBusy = QStringLiteral("a capture is already running");

// Second lines: what was found, never the content itself (it may hold a secret).
inline const QString kFoundPlainText = QStringLiteral("It holds plain text.");
inline const QString kFoundNothing = QStringLiteral("It is empty.");
inline const QString kFoundLink = QStringLiteral("It holds a “%1” link.");
inline const QString kFoundOtherOtpType = QStringLiteral(
    "It holds an account of type “%1”: only time-based (totp) accounts can be added.");
inline const QString kNotAbsolute = QStringLiteral("The path is not absolute: %1");

} // namespace intake
