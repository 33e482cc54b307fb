// The hand-over message between two Vorlix processes of one user: framing and a strict reader.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace instance {

// A frame is the magic "VXH1", the body's length (4 bytes, big-endian) and the body: the number
// of arguments (4 bytes) and each argument as its UTF-8 length (4 bytes) and bytes. The whole
// frame is at most kMaxMessageBytes; the reader decides from the first 8 bytes whether to go on.
inline constexpr qsizetype kMaxMessageBytes = 64 * 1024;
inline constexpr qsizetype kHeaderBytes = 8;
inline constexpr char kMagic[] = "VXH1";
// The one byte the running instance answers once it has taken the arguments.
inline constexpr char kAck = 'A';

// The frame for these arguments, or nothing when it would pass the size cap or an argument
// holds a NUL character.
std::optional<QByteArray> encodeMessage(const QStringList& arguments);

struct ParseResult {
    enum class Status {
        Complete,   // `arguments` holds the message
        Incomplete, // a prefix of a valid frame: wait for more bytes
        Invalid,    // refuse the connection; `error` says why (never the content)
    };
    Status status = Status::Incomplete;
    QStringList arguments;
    QString error;
};

// Reads one frame from the bytes received so far. Pure: the same bytes give the same answer,
// whatever they hold. Bytes after a complete frame make it Invalid (one message a connection).
ParseResult parseMessage(const QByteArray& bytes);

} // namespace instance
