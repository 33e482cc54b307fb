// Recognising an input's format and reading it with the matching reader.
#include "import/account_import.h"
#include "import/import_entry.h"

#include <QFile>
#include <algorithm>

namespace account_import {
namespace {
using namespace detail;

// Far beyond any export of a few thousand accounts; keeps a wrong file from filling the memory.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

const QString kUnreadable = QStringLiteral("cannot be read: %1");
const QString kTooLarge = QStringLiteral("too large for an export");

// The whole content of a file, a pipe or a device, read up to the cap and refused past it: a
// device such as /dev/zero has no size to check first, and never ends.
QByteArray readAtMostCap(QFile& file) {
    if (file.size() > kMaxFileSize)
        throw ImportError(kTooLarge);
    constexpr qint64 kBlock = 1024 * 1024;
    QByteArray data;
    for (;;) {
        const qsizetype had = data.size();
        const qint64 want = std::min(kBlock, kMaxFileSize + 1 - had);
        data.resize(had + want);
        const qint64 got = file.read(data.data() + had, want);
        if (got < 0)
            throw ImportError(kUnreadable.arg(file.errorString()));
        data.resize(had + got);
        if (data.size() > kMaxFileSize)
            throw ImportError(kTooLarge);
        if (got == 0)
            return data;
    }
}

qsizetype firstNonBlank(const QByteArray& data) {
    qsizetype i = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < data.size() && QByteArrayView(" \t\r\n").contains(data[i]))
        ++i;
    return i;
}

// Whether a line that is not blank or a comment starts with a link; nullopt when there is no
// such line at all (an empty list of links).
std::optional<bool> hasLinkLine(const QByteArray& data) {
    std::optional<bool> found;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        const QByteArray line = data.sliced(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QByteArray lower = line.first(std::min<qsizetype>(line.size(), 20)).toLower();
        if (lower.startsWith("otpauth://") || lower.startsWith("otpauth-migration://"))
            return true;
        found = false;
    }
    return found;
}

// A JSON object's format by the members that only it has.
Format objectFormat(const Json& json) {
    if (const auto format = json.find("format");
        format != json.end() && *format == kBackupFormatName)
        return Format::VorlixBackup;
    if (json.contains("db") && json.contains("header"))
        return Format::Aegis;
    if (json.contains("services") || json.contains("servicesEncrypted"))
        return Format::TwoFas;
    if (json.contains("accounts"))
        return Format::VorlixAccounts;
    return Format::VorlixTxt;
}

// Detection and, where it parsed the whole input already, that JSON value.
std::optional<Format> detect(const QByteArray& data, Json* parsed) {
    const qsizetype at = firstNonBlank(data);
    if (at == data.size())
        return Format::VorlixTxt; // the backup of an empty list is the empty text
    const QByteArrayView rest = QByteArrayView(data).sliced(at);
    if (rest.startsWith("-----BEGIN PGP MESSAGE-----"))
        return Format::AndOtp; // its encrypted backup
    if (rest[0] == '{' || rest[0] == '[') {
        json_input::Problem refused;
        std::optional<Json> json = json_input::read(rest, refused);
        if (!json && rest[0] == '{')
            // Several records one after the other (or a damaged one): the TXT backup's shape.
            return Format::VorlixTxt;
        if (!json)
            // An array that is JSON but is refused (a number too large, nested too deep) has the
            // andOTP export's shape: its reader says why.
            return refused.kind == json_input::Problem::Kind::Syntax
                       ? std::nullopt
                       : std::optional(Format::AndOtp);
        const Format format = json->is_object() ? objectFormat(*json) : Format::AndOtp;
        if (parsed)
            *parsed = std::move(*json);
        return format;
    }
    if (rest[0] == '<')
        return Format::VorlixHtml;
    if (hasLinkLine(data).value_or(true))
        return Format::OtpauthLinks;
    return std::nullopt;
}
} // namespace

QString formatName(Format format) {
    switch (format) {
    case Format::VorlixTxt:
        return QStringLiteral("Vorlix TXT backup");
    case Format::VorlixHtml:
        return QStringLiteral("Vorlix HTML backup");
    case Format::VorlixAccounts:
        return QStringLiteral("Vorlix accounts file");
    case Format::OtpauthLinks:
        return QStringLiteral("otpauth links");
    case Format::Aegis:
        return QStringLiteral("Aegis export");
    case Format::TwoFas:
        return QStringLiteral("2FAS export");
    case Format::AndOtp:
        return QStringLiteral("andOTP export");
    case Format::VorlixBackup:
        return QStringLiteral("Vorlix encrypted backup");
    }
    return QString();
}

std::optional<Format> detectFormat(const QByteArray& data) {
    return detect(data, nullptr);
}

namespace {
Input readDetected(const QByteArray& data, const OpenBackup& openBackup) {
    Json json;
    const std::optional<Format> format = detect(data, &json);
    if (!format)
        throw ImportError(kUnknownFormat);
    const bool haveJson = !json.is_null();
    Input input{*format, {}};
    switch (*format) {
    case Format::VorlixTxt:
        input.entries = readVorlixTxt(data);
        break;
    case Format::VorlixHtml:
        input.entries = readVorlixHtml(data);
        break;
    case Format::VorlixAccounts:
        input.entries = haveJson ? accountsFileEntries(json) : readVorlixAccounts(data);
        break;
    case Format::OtpauthLinks:
        input.entries = readOtpauthLinks(data);
        break;
    case Format::Aegis:
        input.entries = haveJson ? aegisEntries(json) : readAegis(data);
        break;
    case Format::TwoFas:
        input.entries = haveJson ? twoFasEntries(json) : readTwoFas(data);
        break;
    case Format::AndOtp:
        input.entries = haveJson ? andOtpEntries(json) : readAndOtp(data);
        break;
    case Format::VorlixBackup: {
        if (!openBackup)
            throw ImportError(kBackupPassword);
        // What a backup holds is the accounts file's plain text.
        QByteArray plain = openBackup(data);
        try {
            input.entries = readVorlixAccounts(plain);
        } catch (...) {
            plain.fill('\0');
            throw;
        }
        plain.fill('\0');
        break;
    }
    }
    return input;
}
} // namespace

Input readData(const QByteArray& data, const OpenBackup& openBackup) {
    try {
        return readDetected(data, openBackup);
    } catch (const nlohmann::json::exception& e) {
        // A value used as a type it is not: the input is refused, in our words.
        throw ImportError(jsonReason(json_input::describe(e), QString()));
    }
}

Input readFile(const QString& path, const OpenBackup& openBackup) {
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw ImportError(kUnreadable.arg(file.errorString()));
        const QByteArray data = readAtMostCap(file);
        Input input = readData(data, openBackup);
        const qsizetype refused = std::count_if(input.entries.cbegin(), input.entries.cend(),
                                                [](const Entry& e) { return e.refused(); });
        qCInfo(lcImport).noquote()
            << QStringLiteral("IMPORT: %1 entries (%2 refused) read as %3 from %4")
                   .arg(input.entries.size())
                   .arg(refused)
                   .arg(formatName(input.format), path);
        return input;
    } catch (const ImportError& e) {
        qCWarning(lcImport).noquote() << QStringLiteral("IMPORT: %1: %2").arg(path, e.message());
        throw;
    }
}

} // namespace account_import
