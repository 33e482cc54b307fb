// Transfer codes (otpauth-migration://offline?data=...): the payload decoded by protobuf, each
// account's raw key turned into Base32 and passed through the editor's validation.
#include "import/account_import.h"
#include "import/import_entry.h"
#include "transfer_payload.pb.h"

#include <climits>
#include <string>

namespace account_import {
namespace {

using Payload = vorlix::transfer::MigrationPayload;

// Decodes a transfer link in stages: the `data` parameter is cut out and percent-decoded, then
// read as Base64, then parsed as a protobuf message. A failure in one of these stages gives a
// single refused entry for the whole link. Once the message is parsed, each account stands alone:
// accountEntry either refuses it or translates its enum numbers and key into the text fields that
// kindEntry takes, so one unsupported account does not cost the others.
const QString kUnreadableCode = QStringLiteral("The transfer code cannot be decoded");
const QString kAccountWhere = QStringLiteral("account %1");

// Raw key bytes as upper-case RFC 4648 Base32 without padding, the form the accounts file keeps.
QString base32Encode(const std::string& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString out;
    out.reserve(qsizetype((bytes.size() * 8 + 4) / 5));
    quint32 buffer = 0;
    int bits = 0;
    for (const char c : bytes) {
        // The cast to quint8 keeps a byte above 0x7F from being sign-extended over the bits still
        // waiting. At most 4 bits wait here, so 12 matter after the shift, and older ones may fall
        // off the top of the buffer.
        buffer = (buffer << 8) | quint8(c);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += QLatin1Char(alphabet[(buffer >> bits) & 0x1F]);
        }
    }
    // The remaining 1 to 4 bits are filled with zeros on the right. For the single byte 0x66 the
    // loop writes 01100 as "M", and the rest, 110, becomes 11000, which is "Y": the result is
    // "MY".
    if (bits > 0)
        out += QLatin1Char(alphabet[(buffer << (5 - bits)) & 0x1F]);
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of the `data` parameter, percent-decoded. A "+" stays a "+": it belongs to Base64,
// and codes copied by hand often leave it unencoded.
std::optional<QByteArray> dataParameter(const QString& link) {
    const qsizetype query = link.indexOf(u'?');
    if (query < 0)
        return std::nullopt;
    // The fragment is searched for after the "?", so a "#" earlier in the link does not end the
    // query too soon.
    qsizetype end = link.indexOf(u'#', query);
    if (end < 0)
        end = link.size();
    const QStringList pieces = link.sliced(query + 1, end - query - 1).split(u'&');
    for (const QString& piece : pieces) {
        if (!piece.startsWith(QLatin1String("data=")))
            continue;
        // Strict: a "%" without two hexadecimal digits stays, and then fails as Base64.
        const QByteArray text = piece.sliced(5).toLatin1();
        QByteArray out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Both digits must lie inside the text, so a cut-off "%2" at the end is copied as it
            // stands. For "%2B" the values are 2 and 11, which give 43, a "+"; the loop then skips
            // the two digits.
            const int hi = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
            if (text[i] == '%' && hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
            } else {
                out += text[i];
            }
        }
        // The first `data` parameter wins. An empty one returns an empty array, not nullopt, and
        // readTransferLink refuses both.
        return out;
    }
    return std::nullopt;
}

std::optional<QByteArray> decodeBase64(const QByteArray& text) {
    // Tries the standard alphabet first and then the URL one, with "-" and "_" for "+" and "/".
    // The abort flag is what makes the second try happen: without it the decoder would skip
    // foreign characters and return wrong bytes as a success.
    for (const auto encoding : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
        auto result = QByteArray::fromBase64Encoding(
            text, encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (result)
            return *result;
    }
    return std::nullopt;
}

QString typeName(int type) {
    switch (type) {
    case Payload::OTP_TYPE_TOTP:
        return QStringLiteral("totp");
    default:
        return QString::number(type);
    }
}

QString algorithmName(int algorithm) {
    switch (algorithm) {
    case Payload::ALGORITHM_SHA1:
        return QStringLiteral("SHA1");
    case Payload::ALGORITHM_SHA256:
        return QStringLiteral("SHA256");
    case Payload::ALGORITHM_SHA512:
        return QStringLiteral("SHA512");
    case Payload::ALGORITHM_MD5:
        return QStringLiteral("MD5");
    default:
        // An unknown algorithm goes on as its number, so it is not mistaken for the SHA1 default,
        // which accountEntry passes as an empty string.
        return QString::number(algorithm);
    }
}

Entry accountEntry(const Payload::OtpParameters& otp, const QString& where) {
    using namespace detail;
    const QString name = QString::fromStdString(otp.name());
    const QString issuer = QString::fromStdString(otp.issuer());
    // An unset type or algorithm is the format's default: a time-based SHA1 code.
    const int type = int(otp.type());
    const int algorithm = int(otp.algorithm());
    // The enums are handled as plain int so that a number outside the known values can be compared
    // and shown in the refusal.
    const int digitCount = int(otp.digits());
    if (type != Payload::OTP_TYPE_UNSPECIFIED && type != Payload::OTP_TYPE_TOTP &&
        type != Payload::OTP_TYPE_HOTP)
        return refusedEntry(where, name, issuer, kUnsupportedType.arg(typeName(type)));
    QString digits;
    switch (digitCount) {
    case Payload::DIGIT_COUNT_UNSPECIFIED:
        break; // the editor's default, 6
    case Payload::DIGIT_COUNT_SIX:
        digits = QStringLiteral("6");
        break;
    case Payload::DIGIT_COUNT_EIGHT:
        digits = QStringLiteral("8");
        break;
    default:
        return refusedEntry(where, name, issuer,
                            QStringLiteral("Unsupported digit count: %1").arg(digitCount));
    }
    // The format has no period: every code it carries has the standard 30 seconds.
    return kindEntry(
        where, {.name = name,
                .issuer = issuer,
                .secret = base32Encode(otp.secret()),
                .digits = digits,
                .type = type == Payload::OTP_TYPE_HOTP ? QStringLiteral("hotp") : QString(),
                .algorithm = algorithm == Payload::ALGORITHM_UNSPECIFIED ? QString()
                                                                         : algorithmName(algorithm),
                .counter = QString::number(otp.counter())});
}
} // namespace

Entries readTransferLink(const QString& link, const QString& where) {
    using namespace detail;
    const std::optional<QByteArray> data = dataParameter(link);
    const std::optional<QByteArray> bytes = data ? decodeBase64(*data) : std::nullopt;
    // Empty bytes have to be refused here: protobuf accepts them as a valid message without
    // accounts, and the link would then vanish from the result without an entry.
    if (!bytes || bytes->isEmpty())
        return {refusedEntry(where, QString(), QString(), kUnreadableCode)};
    Payload payload;
    // ParseFromArray takes its length as an int, so the size is checked before the cast.
    if (bytes->size() > INT_MAX || !payload.ParseFromArray(bytes->constData(), int(bytes->size())))
        return {refusedEntry(where, QString(), QString(), kUnreadableCode)};
    Entries entries;
    entries.reserve(payload.otp_parameters_size());
    // Accounts are numbered from 1 within their code, and joinWhere adds that number to the place
    // of the link itself. Refused accounts stay in the list at their position.
    for (int i = 0; i < payload.otp_parameters_size(); ++i)
        entries.append(
            accountEntry(payload.otp_parameters(i), joinWhere(where, kAccountWhere.arg(i + 1))));
    return entries;
}

} // namespace account_import
