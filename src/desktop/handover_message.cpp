// Framing of the hand-over message; the reader trusts nothing it is given.
#include "desktop/handover_message.h"

#include <QStringDecoder>
#include <cstring>

namespace instance {
namespace {

// Packs an argument list into one length-prefixed frame and unpacks it again. A frame is the
// magic, the body length, then a body with the argument count and, for each argument, its UTF-8
// length and bytes; numbers are stored highest byte first. The parser keeps nothing between calls:
// it is given everything received so far and returns a default result while the frame is still
// short.
constexpr qsizetype kMagicBytes = 4;

void appendU32(QByteArray& out, quint32 v) {
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// Reads through uchar because plain char may be signed, and a byte such as 0x80 would then spread
// its sign over the higher bits.
quint32 readU32(const char* p) {
    const auto* u = reinterpret_cast<const uchar*>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

ParseResult invalid(const QString& why) {
    ParseResult r;
    r.status = ParseResult::Status::Invalid;
    r.error = why;
    return r;
}

} // namespace

std::optional<QByteArray> encodeMessage(const QStringList& arguments) {
    QByteArray body;
    appendU32(body, quint32(arguments.size()));
    for (const QString& arg : arguments) {
        if (arg.contains(QChar(u'\0')))
            return std::nullopt;
        const QByteArray utf8 = arg.toUtf8();
        // Counts the header and this argument's 4 length bytes too, so a finished frame never
        // exceeds the limit that the parser enforces.
        if (kHeaderBytes + body.size() + 4 + utf8.size() > kMaxMessageBytes)
            return std::nullopt;
        appendU32(body, quint32(utf8.size()));
        body.append(utf8);
    }
    QByteArray frame(kMagic, kMagicBytes);
    appendU32(frame, quint32(body.size()));
    frame.append(body);
    return frame;
}

ParseResult parseMessage(const QByteArray& bytes) {
    const qsizetype have = bytes.size();
    // The magic first, so that a stranger speaking another protocol is sent away at once.
    if (std::memcmp(bytes.constData(), kMagic, size_t(qMin(have, kMagicBytes))) != 0)
        return invalid(QStringLiteral("not a hand-over message"));
    if (have < kHeaderBytes)
        return {};
    const quint32 bodyBytes = readU32(bytes.constData() + kMagicBytes);
    // Judged from the header alone, so an oversized length is refused at once instead of waiting
    // for bytes that may never come.
    if (bodyBytes > quint32(kMaxMessageBytes - kHeaderBytes))
        return invalid(QStringLiteral("message larger than %1 bytes").arg(kMaxMessageBytes));
    const qsizetype frameBytes = kHeaderBytes + qsizetype(bodyBytes);
    if (have < frameBytes)
        return {};
    if (have > frameBytes)
        return invalid(QStringLiteral("bytes after the message"));

    const char* p = bytes.constData() + kHeaderBytes;
    const char* const end = bytes.constData() + frameBytes;
    if (end - p < 4)
        return invalid(QStringLiteral("malformed message"));
    const quint32 count = readU32(p);
    p += 4;
    // Every argument takes at least its 4 length bytes: a larger count cannot be honest.
    if (count > quint32((end - p) / 4))
        return invalid(QStringLiteral("malformed message"));

    ParseResult result;
    // The count check above limits this reservation by the bytes really received: 10 bytes left
    // allow at most 2 arguments.
    result.arguments.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        if (end - p < 4)
            return invalid(QStringLiteral("malformed message"));
        const quint32 len = readU32(p);
        p += 4;
        // Compares with the bytes left before moving `p`, so the pointer never passes `end`.
        if (len > quint32(end - p))
            return invalid(QStringLiteral("malformed message"));
        const QByteArrayView utf8(p, qsizetype(len));
        p += len;
        if (utf8.contains('\0'))
            return invalid(QStringLiteral("argument with a NUL character"));
        // Stateless makes a sequence cut off at the argument's end an error, and ConvertInitialBom
        // keeps a leading U+FEFF as part of the text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                         QStringConverter::Flag::ConvertInitialBom);
        QString arg = decoder(utf8);
        if (decoder.hasError())
            return invalid(QStringLiteral("argument that is not UTF-8"));
        result.arguments.append(std::move(arg));
    }
    // Bytes left inside the body after the last argument mean that count and length disagree.
    if (p != end)
        return invalid(QStringLiteral("malformed message"));
    result.status = ParseResult::Status::Complete;
    return result;
}

} // namespace instance
