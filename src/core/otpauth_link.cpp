// Parser of otpauth:// links: hand-made URL splitting and form-data decoding, checks, log lines.
#include "core/otpauth_link.h"

#include "core/account_rules.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/otp.h"
#include "core/text_rules.h"

#include <QVarLengthArray>
#include <algorithm>

namespace {
// Fixed texts of the link parser.
const QString kMissingSecret = QStringLiteral("El enlace no contiene un secret válido");
const QString kDigitsRange = QStringLiteral("Digits must be between 2 and 16");
const QString kPeriodRange = QStringLiteral("The period must be between 5 and 120 seconds");
const QString kUnsupportedType = QStringLiteral("Unsupported link type: ");
const QString kUnsupportedAlgorithm = QStringLiteral("Unsupported algorithm: ");
const QString kOnlyKnownTypes = QStringLiteral("only totp, hotp and steam links are read");
const QString kOnlyKnownAlgorithms = QStringLiteral("only SHA1, SHA256 and SHA512 are supported");
const QString kCounterInvalid = QStringLiteral("The counter must be a whole number of 0 or more");
const QString kUnmatchedBracket = QStringLiteral("Unmatched square bracket in the link authority");
const QString kFormatError = QStringLiteral("Error in the link format: ");
const QString kLogRawUrl = QStringLiteral("INTENTS: Raw URL: ");
const QString kLogParams = QStringLiteral("INTENTS: Parsed query params: ");
const QString kLogName = QStringLiteral("INTENTS: Account name extracted: ");
const QString kLogResult = QStringLiteral("INTENTS: Final parsed data: ");
const QString kLogError = QStringLiteral("INTENTS: Error parsing URL: ");

constexpr char16_t kReplacement = 0xFFFD;

// Byte of a "%XX" escape at `i`, or -1 when `i` does not start one.
int escapeAt(QStringView s, qsizetype i) {
    if (i + 2 >= s.size() || s[i] != u'%')
        return -1;
    const int hi = text_rules::hexDigitValue(s[i + 1]);
    const int lo = text_rules::hexDigitValue(s[i + 2]);
    return (hi < 0 || lo < 0) ? -1 : hi * 16 + lo;
}

void appendCodePoint(QString& out, char32_t cp) {
    if (cp >= 0x10000) {
        out += QChar(QChar::highSurrogate(cp));
        out += QChar(QChar::lowSurrogate(cp));
    } else {
        out += QChar(char16_t(cp));
    }
}

// UTF-8 to UTF-16 with one U+FFFD for every maximal ill-formed subsequence (the Unicode
// recommendation). QString::fromUtf8 gives one per byte of a truncated sequence instead.
void appendUtf8(QString& out, const unsigned char* p, qsizetype n) {
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i++];
        if (b < 0x80) {
            out += QChar(char16_t(b));
            continue;
        }
        int need;
        char32_t cp;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0; // overlong
            if (b == 0xED)
                hi = 0x9F; // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90; // overlong
            if (b == 0xF4)
                hi = 0x8F; // above U+10FFFF
        } else {
            out += QChar(kReplacement);
            continue;
        }
        int got = 0;
        while (got < need && i < n && p[i] >= lo && p[i] <= hi) {
            cp = (cp << 6) | (p[i++] & 0x3F);
            lo = 0x80;
            hi = 0xBF;
            ++got;
        }
        // An incomplete sequence is replaced as a whole; the byte that broke it is read anew.
        if (got < need)
            out += QChar(kReplacement);
        else
            appendCodePoint(out, cp);
    }
}

// Percent-decoding of form data: "+" becomes a blank when asked, each run of "%XX" escapes is
// read as UTF-8, and a "%" without two hexadecimal digits after it stays as written.
QString percentDecode(QStringView s, bool plusAsBlank) {
    bool plain = true;
    for (QChar c : s) {
        if (c == u'%' || (plusAsBlank && c == u'+')) {
            plain = false;
            break;
        }
    }
    if (plain)
        return s.toString();

    QString out;
    out.reserve(s.size());
    QVarLengthArray<unsigned char, 64> bytes;
    qsizetype i = 0;
    while (i < s.size()) {
        int byte = escapeAt(s, i);
        if (byte >= 0) {
            bytes.clear();
            do {
                bytes.append(static_cast<unsigned char>(byte));
                i += 3;
            } while ((byte = escapeAt(s, i)) >= 0);
            appendUtf8(out, bytes.constData(), bytes.size());
            continue;
        }
        const QChar c = s[i++];
        out += (plusAsBlank && c == u'+') ? QChar(u' ') : c;
    }
    return out;
}

// The parts of a link that the parser reads, split as RFC 3986 (appendix B) does.
struct LinkParts {
    QStringView authority;
    QStringView path;
    QStringView query;
};

qsizetype findAny(QStringView s, qsizetype from, QStringView chars) {
    for (qsizetype i = from; i < s.size(); ++i)
        if (chars.contains(s[i]))
            return i;
    return s.size();
}

LinkParts splitLink(QStringView url) {
    LinkParts parts;
    qsizetype i = 0;
    const qsizetype schemeEnd = findAny(url, 0, u":/?#");
    if (schemeEnd > 0 && schemeEnd < url.size() && url[schemeEnd] == u':')
        i = schemeEnd + 1;
    if (url.sliced(i).startsWith(u"//")) {
        const qsizetype end = findAny(url, i + 2, u"/?#");
        parts.authority = url.sliced(i + 2, end - i - 2);
        i = end;
        const bool open = parts.authority.contains(u'[');
        if (open != parts.authority.contains(u']'))
            throw VorlixError(kUnmatchedBracket);
    }
    const qsizetype pathEnd = findAny(url, i, u"?#");
    parts.path = url.sliced(i, pathEnd - i);
    if (pathEnd < url.size() && url[pathEnd] == u'?') {
        const qsizetype queryEnd = findAny(url, pathEnd + 1, u"#");
        parts.query = url.sliced(pathEnd + 1, queryEnd - pathEnd - 1);
    }
    return parts;
}

struct Param {
    QString name;
    QStringList values;
};
using Params = QVarLengthArray<Param, 8>;

Params decodeQuery(QStringView query) {
    Params params;
    qsizetype start = 0;
    while (start <= query.size()) {
        qsizetype end = query.indexOf(u'&', start);
        if (end < 0)
            end = query.size();
        const QStringView piece = query.sliced(start, end - start);
        start = end + 1;
        const qsizetype eq = piece.indexOf(u'=');
        if (eq < 0 || eq + 1 == piece.size())
            continue; // no "=", or an empty value (an empty piece lands here too)
        QString name = percentDecode(piece.first(eq), true);
        QString value = percentDecode(piece.sliced(eq + 1), true);
        auto it = std::find_if(params.begin(), params.end(),
                               [&](const Param& p) { return p.name == name; });
        if (it == params.end())
            params.append(Param{std::move(name), {std::move(value)}});
        else
            it->values.append(std::move(value));
    }
    return params;
}

const QString* firstValue(const Params& params, QStringView name) {
    for (const Param& p : params)
        if (p.name == name)
            return &p.values.first();
    return nullptr;
}

// {'issuer': ['ACME'], 'digits': ['8']}, without the secret (under any case of its name: only
// the lower-case one is read, but the others carry a secret just the same).
QString paramsForLog(const Params& params) {
    QString out(u'{');
    bool firstParam = true;
    for (const Param& p : params) {
        if (p.name.compare(u"secret", Qt::CaseInsensitive) == 0)
            continue;
        if (!firstParam)
            out += u", ";
        firstParam = false;
        appendQuoted(out, p.name);
        out += u": [";
        for (qsizetype i = 0; i < p.values.size(); ++i) {
            if (i)
                out += u", ";
            appendQuoted(out, p.values[i]);
        }
        out += u']';
    }
    out += u'}';
    return out;
}

// The account name: the last piece of the path after its first ":", then percent-decoded.
QString accountName(QStringView path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    QStringView label = path.sliced(slash + 1);
    const qsizetype colon = label.indexOf(u':');
    if (colon >= 0)
        label = label.sliced(colon + 1);
    return percentDecode(label, false);
}

// A value made only of ASCII digits, read as a number (any length); anything else leaves the
// default.
qint64 wholeNumber(const QString* value, int fallback) {
    if (!value)
        return fallback;
    return text_rules::parseWhole(*value).value_or(fallback);
}

Account parse(const QString& url) {
    qCInfo(lcIntents).noquote() << kLogRawUrl + logging::redactLink(url);

    const LinkParts parts = splitLink(url);
    const Params params = decodeQuery(parts.query);
    qCInfo(lcIntents).noquote() << kLogParams + paramsForLog(params);

    const QString* secret = firstValue(params, u"secret");
    if (!secret)
        throw VorlixError(kMissingSecret);
    if (const QString tooLong = account_rules::secretTooLong(*secret); !tooLong.isEmpty())
        throw VorlixError(tooLong);
    // Kinds whose codes we cannot make are refused by name; any other value stays out of the
    // message.
    QString type = QStringLiteral("totp");
    if (!parts.authority.isEmpty()) {
        type = text_rules::knownName(parts.authority, {"totp", "hotp", "steam", "motp", "yandex"},
                                     QString());
        if (type.isEmpty() || type == u"motp" || type == u"yandex")
            throw VorlixError(kUnsupportedType + (type.isEmpty() ? kOnlyKnownTypes : type));
    }
    if (const QString* encoder = firstValue(params, u"encoder");
        type == u"totp" && encoder && encoder->compare(u"steam", Qt::CaseInsensitive) == 0)
        type = QStringLiteral("steam");
    const bool steam = type == u"steam";

    // A Steam link's algorithm, digits and period are those of every Steam code.
    QString algorithm = QStringLiteral("SHA1");
    if (const QString* given = firstValue(params, u"algorithm"); given && !steam) {
        algorithm = text_rules::knownName(*given, {"SHA1", "SHA256", "SHA512", "MD5"}, QString());
        if (algorithm.isEmpty() || algorithm == u"MD5")
            throw VorlixError(kUnsupportedAlgorithm +
                              (algorithm.isEmpty() ? kOnlyKnownAlgorithms : algorithm));
    }

    qint64 counter = 0;
    if (type == u"hotp") {
        const QString* given = firstValue(params, u"counter");
        const std::optional<qint64> n =
            given ? text_rules::parseWholeUncapped(*given) : std::nullopt;
        if (!n)
            throw VorlixError(kCounterInvalid);
        counter = *n;
    }

    const QString name = accountName(parts.path);
    qCInfo(lcIntents).noquote() << kLogName + name;

    qint64 digits = otp::kSteamDigits;
    qint64 period = otp::kSteamPeriod;
    if (!steam) {
        digits = wholeNumber(firstValue(params, u"digits"), account_rules::kDefaultDigits);
        if (!account_rules::digitsInRange(digits))
            throw VorlixError(kDigitsRange);
        period = wholeNumber(firstValue(params, u"period"), account_rules::kDefaultPeriod);
        if (!account_rules::periodInRange(period))
            throw VorlixError(kPeriodRange);
    }
    const QString* issuer = firstValue(params, u"issuer");
    if (const QString tooLong =
            account_rules::nameOrIssuerTooLong(name, issuer ? QStringView(*issuer) : QStringView());
        !tooLong.isEmpty())
        throw VorlixError(tooLong);

    Account result = makeAccount({{"name", name.toStdString()},
                                  {"secret", secret->toStdString()},
                                  {"issuer", issuer ? issuer->toStdString() : std::string()},
                                  {"digits", int(digits)},
                                  {"period", int(period)}});
    result.setOptionalKey("type", type.toStdString());
    result.setOptionalKey("algorithm", algorithm.toStdString());
    result.setOptionalKey("counter", counter);
    qCInfo(lcIntents).noquote() << kLogResult + result.redacted();
    return result;
}
} // namespace

namespace otpauth_link {
Account parse_otpauth_url(const QString& url) {
    QString inner;
    try {
        return parse(url);
    } catch (const std::exception& e) {
        inner = errorText(e);
    }
    qCCritical(lcIntents).noquote() << kLogError + inner;
    throw VorlixError(kFormatError + inner);
}
} // namespace otpauth_link
