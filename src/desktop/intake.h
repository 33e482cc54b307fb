// What arrives from the desktop (arguments, drops, pastes, QR codes) sorted into queue items.
#pragma once

#include "desktop/intake_messages.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QMimeData;

namespace intake {

// The kind of a link or of a QR code's text. The scheme is compared without regard to case
// (QR codes in alphanumeric mode carry "OTPAUTH://"); blanks around the text do not count.
enum class TextKind {
    OtpauthTotp,  // otpauth://totp/…: goes to the editor
    Migration,    // otpauth-migration://…: a transfer code, for the import
    OtpauthOther, // otpauth:// of another type (hotp, …): refused
    Other,        // anything else: refused
};
TextKind classify(const QString& text);

// What a refused text holds, for the second line of a popup; never the text itself (of an
// otpauth link's type, only a name we know).
QString describe(const QString& text);

// One thing to hand to the user, in the order it arrived.
struct Item {
    enum class Kind {
        Link,    // a link given as text (argument, drop, paste)
        Code,    // the text of a QR code
        File,    // an image file to scan (absolute local path)
        Image,   // an image to scan (pasted, dropped, captured)
        Failure, // a refusal to show in its turn: sentence and detail
    };
    Kind kind = Kind::Failure;
    QString text;            // Link, Code: the text; File: the path; Failure: the sentence
    QString detail;          // Failure: the second line (may be empty)
    QImage image;            // Image
    bool fromScreen = false; // Image: a screen capture (changes the "no code" sentence)

    static Item link(const QString& text) { return {Kind::Link, text, {}, {}, false}; }
    static Item code(const QString& text) { return {Kind::Code, text, {}, {}, false}; }
    static Item file(const QString& path) { return {Kind::File, path, {}, {}, false}; }
    static Item fromImage(const QImage& image, bool fromScreen = false) {
        return {Kind::Image, {}, {}, image, fromScreen};
    }
    static Item failure(const QString& sentence, const QString& detail = {}) {
        return {Kind::Failure, sentence, detail, {}, false};
    }
};

// A command-line argument (of this process, or handed over by another): an otpauth or
// otpauth-migration link, a file:// URL of this computer, or a path. A relative path is taken
// from `baseDir`; with an empty `baseDir` it is refused (handed-over paths are absolute).
// Any other scheme becomes a Failure item that says what was refused; a Failure shows of the
// argument only logging::shownText. Empty arguments are skipped.
QList<Item> classifyArguments(const QStringList& arguments, const QString& baseDir);
Item classifyArgument(const QString& argument, const QString& baseDir);

// What the sender does before handing over: relative paths become absolute (from `baseDir`),
// links and absolute paths stay as they are.
QStringList absoluteArguments(const QStringList& arguments, const QString& baseDir);

// A drop on the window or the clipboard's content: an image is scanned; file URLs name images to
// scan; otpauth links (one a line) are taken as links; anything else gives one Failure item.
enum class Source { Drop, Paste };
QList<Item> itemsFromMimeData(const QMimeData* mime, Source source);

} // namespace intake
