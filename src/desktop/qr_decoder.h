// Reading QR codes from images (ZXing-C++ inside, never in this header).
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

namespace qr {

// The text of every QR code in the image, in reading order (rows top to bottom, left to right
// within a row). Finds codes at any angle, small or low in contrast, inverted ones too.
// Thread-safe: runs on any thread. Throws VorlixError when the reader fails.
QStringList decodeImage(const QImage& image);

enum class Status { Read, Unreadable, NotAnImage };

// An image file in any format Qt reads (PNG, JPEG, BMP, GIF, WebP, …), turned as its EXIF
// orientation says; or image file bytes already in memory.
struct Loaded {
    Status status = Status::Unreadable;
    QImage image; // when Read
};
Loaded loadImageFile(const QString& path);
Loaded loadImageData(const QByteArray& data);

// The codes of an image file.
struct FileResult {
    Status status = Status::Unreadable;
    QStringList codes; // when Read
};
FileResult decodeFile(const QString& path);

} // namespace qr
