// The links are built from the record's keys with the defaults a reader assumes; nothing here
// checks a record beyond what its writer needs (the editor and the readers did).
#include "import/share_formats.h"

#include "core/accounts_store.h"
#include "core/backup_formats.h"
#include "core/base32.h"
#include "transfer_payload.pb.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUuid>
#include <qrencode.h>

namespace share_formats {
namespace {
using Json = nlohmann::ordered_json;

// Turns accounts, secrets included, into text for other apps and for paper. The helpers digitsOf
// and periodOf fill in what a record leaves out, so the formats agree on an account's numbers. The
// link is the common base: linkList strings links together, and printableSheet draws each one as a
// QR code through qrSvg and qrMatrix. In contrast, vaultJson and transferLinks build their own
// structures straight from the records, the latter just for accounts that pass fitsTransfer. On
// top sits writeFile, which picks one of three texts by kind and saves it to a dated file.
qint64 numberOf(const Account& a, const char* key, qint64 fallback) {
    const Json& json = a.json();
    const auto it = json.find(key);
    if (it == json.end())
        return fallback;
    if (it->is_number_integer())
        return it->get<qint64>();
    // A number kept as text counts as well: "8" gives 8. Text that is not a whole number, such as
    // "8 digits" or an empty string, gives the fallback, and so does another kind of JSON value,
    // such as null or 6.0.
    if (it->is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(it->get<std::string>()).toLongLong(&ok);
        return ok ? n : fallback;
    }
    return fallback;
}

// Steam accounts get 5 whatever the record's "digits" says; another type without a usable value
// gets 6.
qint64 digitsOf(const Account& a) {
    return a.type() == QLatin1String("steam") ? 5 : numberOf(a, "digits", 6);
}
// Same scheme as digitsOf. A counter-based account gets a number here too, so a caller that has no
// use for it must look at the type.
qint64 periodOf(const Account& a) {
    return a.type() == QLatin1String("steam") ? 30 : numberOf(a, "period", 30);
}

QString encoded(const QString& text) {
    QString out;
    export_utils::appendPercentEncoded(out, text);
    return out;
}

QString escaped(const QString& text) {
    QString out;
    export_utils::appendHtmlEscaped(out, text);
    return out;
}

} // namespace

// The issuer goes in twice, in the label and as a parameter, or in neither place when it is empty:
// issuer "Mail" and name "bob" give the label Mail:bob, and without an issuer it is bob.
QString link(const Account& account) {
    const QString issuer = account.issuer();
    QString out = QStringLiteral("otpauth://") + account.type() + u'/';
    if (!issuer.isEmpty())
        out += encoded(issuer) + u':';
    out += encoded(account.name()) + QStringLiteral("?secret=") + encoded(account.secret());
    if (!issuer.isEmpty())
        out += QStringLiteral("&issuer=") + encoded(issuer);
    // The arg() calls run on the last literal alone. Run over the whole link they would take
    // percent-encoded bytes such as %20 for place markers and corrupt the text.
    out += QStringLiteral("&algorithm=") + account.algorithm() +
           QStringLiteral("&digits=%1&period=%2").arg(digitsOf(account)).arg(periodOf(account));
    if (account.type() == QLatin1String("hotp"))
        out += QStringLiteral("&counter=%1").arg(account.counter());
    return out;
}

QString linkList(const AccountList& accounts) {
    QString out;
    for (const Account& a : accounts)
        out += link(a) + u'\n';
    return out;
}

std::string vaultJson(const AccountList& accounts) {
    // Groups are listed once and named by identity in each entry.
    Json groups = Json::array();
    // Maps a group's name to the identity made for it. The first account that names a group
    // creates the identity and the list item, and later ones reuse it: accounts in [Work] and
    // [Work, Home] give two groups, with the same uuid for Work in both entries. Identities are
    // drawn anew on each call, so two exports of the same accounts differ.
    QHash<QString, std::string> groupIds;
    Json entries = Json::array();
    for (const Account& a : accounts) {
        // Starts as an explicit array so that an account without groups writes [] and not null.
        Json entryGroups = Json::array();
        for (const QString& g : a.groups()) {
            if (!groupIds.contains(g)) {
                groupIds.insert(g,
                                QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
                groups.push_back(Json{{"uuid", groupIds.value(g)}, {"name", g.toStdString()}});
            }
            entryGroups.push_back(groupIds.value(g));
        }
        Json info = {{"secret", a.secret().toStdString()},
                     {"algo", a.algorithm().toStdString()},
                     {"digits", digitsOf(a)},
                     {"period", periodOf(a)}};
        // A counter-based account has a counter in place of the period, so "info" carries one or
        // the other, not both.
        if (a.type() == QLatin1String("hotp")) {
            info.erase("period");
            info["counter"] = a.counter();
        }
        entries.push_back(
            Json{{"type", a.type().toStdString()},
                 {"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                 {"name", a.name().toStdString()},
                 {"issuer", a.issuer().toStdString()},
                 {"note", a.text("note").toStdString()},
                 {"favorite", a.favorite()},
                 {"icon", nullptr},
                 {"info", info},
                 {"groups", entryGroups}});
    }
    const Json root = {{"version", 1},
                       {"header", {{"slots", nullptr}, {"params", nullptr}}},
                       {"db", {{"version", 3}, {"entries", entries}, {"groups", groups}}}};
    // The last argument of dump escapes everything outside ASCII, so the result reads the same
    // whatever encoding an importer assumes.
    return root.dump(4, ' ', true) + '\n';
}

QrMatrix qrMatrix(const QByteArray& text) {
    QrMatrix matrix;
    // The length is passed explicitly and the bytes go in unchanged, as 8-bit data. Version 0 lets
    // the library take the smallest code that holds them, and level M keeps the code readable with
    // roughly 15% of it damaged.
    QRcode* code = QRcode_encodeData(int(text.size()),
                                     reinterpret_cast<const unsigned char*>(text.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code)
        return matrix;
    matrix.width = code->width;
    matrix.modules.resize(qsizetype(code->width) * code->width);
    // Only the lowest bit of a libqrencode module tells dark from light; the others describe its
    // role in the symbol. Without the mask dark() would be true for light modules that carry such
    // marks.
    for (qsizetype i = 0; i < matrix.modules.size(); ++i)
        matrix.modules[i] = char(code->data[i] & 1);
    QRcode_free(code);
    return matrix;
}

QString qrSvg(const QByteArray& text) {
    const QrMatrix code = qrMatrix(text);
    // Without a code the result is an empty string, which printableSheet inserts as it is: that
    // card then shows the secret but no picture.
    if (code.width == 0)
        return QString();
    const int quiet = 4;
    // The quiet zone lies on both sides, so a code of 21 modules gives a view box of 29, and its
    // top left module is drawn at 4,4.
    const int size = code.width + 2 * quiet;
    QString path;
    for (int y = 0; y < code.width; ++y)
        for (int x = 0; x < code.width; ++x)
            if (code.dark(x, y))
                path += QStringLiteral("M%1,%2h1v1h-1z").arg(x + quiet).arg(y + quiet);
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %1\" "
                          "shape-rendering=\"crispEdges\" role=\"img\">"
                          "<rect width=\"%1\" height=\"%1\" fill=\"#fff\"/>"
                          "<path fill=\"#000\" d=\"%2\"/></svg>")
        .arg(size)
        .arg(path);
}

QString printableSheet(const AccountList& accounts, const QString& title) {
    QString out =
        QStringLiteral(
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n<title>%1</title>\n"
            "<style>\n"
            "@page { size: auto; margin: 12mm; }\n"
            "body { font-family: Arial, sans-serif; color: #000; margin: 0; }\n"
            "h1 { font-size: 16pt; }\n"
            ".cards { display: flex; flex-wrap: wrap; gap: 6mm; }\n"
            ".card { width: 85mm; border: 1px solid #888; border-radius: 3mm; padding: 4mm;"
            " box-sizing: border-box; break-inside: avoid; page-break-inside: avoid; }\n"
            ".card svg { width: 40mm; height: 40mm; display: block; }\n"
            ".issuer { font-weight: bold; font-size: 12pt; }\n"
            ".secret { font-family: monospace; font-size: 11pt; word-spacing: 1mm; }\n"
            ".kind { font-size: 9pt; color: #333; }\n"
            "</style>\n</head>\n<body>\n<h1>%1</h1>\n<div class=\"cards\">\n")
            .arg(escaped(title));
    for (const Account& a : accounts) {
        QString grouped;
        const QString secret = a.secret();
        // Steps through the secret four characters at a time, with a space before each group but
        // the first; mid() cuts the last one short, so "ABCDEFGHIJ" becomes "ABCD EFGH IJ".
        for (qsizetype i = 0; i < secret.size(); i += 4)
            grouped += (i ? QStringLiteral(" ") : QString()) + secret.mid(i, 4);
        // Stays empty for a totp account with SHA1, 6 digits and 30 seconds, and then the card has
        // no such line. A counter-based SHA1 account at counter 3 with 8 digits reads
        // "counter-based, counter 3, 8 digits".
        QStringList kind;
        if (a.type() != QLatin1String("totp"))
            kind << (a.type() == QLatin1String("hotp")
                         ? QStringLiteral("counter-based, counter %1").arg(a.counter())
                         : QStringLiteral("Steam"));
        if (a.algorithm() != QLatin1String("SHA1"))
            kind << a.algorithm();
        // Digits and period of a Steam account are fixed by digitsOf and periodOf, so the word
        // "Steam" already tells them.
        if (a.type() != QLatin1String("steam")) {
            if (digitsOf(a) != 6)
                kind << QStringLiteral("%1 digits").arg(digitsOf(a));
            if (a.type() == QLatin1String("totp") && periodOf(a) != 30)
                kind << QStringLiteral("%1 seconds").arg(periodOf(a));
        }
        // One arg() call with all four strings fills the markers in a single pass, so a "%3"
        // inside an issuer or a name stays text; chained calls would replace it with a later
        // value. The SVG is markup and must go in unescaped, unlike the other three.
        out += QStringLiteral("<div class=\"card\">\n<div class=\"issuer\">%1</div>\n"
                              "<div class=\"name\">%2</div>\n%3\n"
                              "<div class=\"secret\">%4</div>\n")
                   .arg(escaped(a.issuer()), escaped(a.name()), qrSvg(link(a).toUtf8()),
                        escaped(grouped));
        if (!kind.isEmpty())
            out += QStringLiteral("<div class=\"kind\">%1</div>\n").arg(escaped(kind.join(u", ")));
        out += QStringLiteral("</div>\n");
    }
    out += QStringLiteral("</div>\n</body>\n</html>\n");
    return out;
}

// The payload has no period and is written with 6 or 8 digits only, so another account would show
// wrong codes after the transfer. For a counter-based account the period plays no part and is not
// looked at.
bool fitsTransfer(const Account& a) {
    const QString kind = a.type();
    if (kind == QLatin1String("steam"))
        return false;
    const qint64 digits = digitsOf(a);
    if (digits != 6 && digits != 8)
        return false;
    return kind == QLatin1String("hotp") || periodOf(a) == 30;
}

// Accounts that do not fit are left out of the result without a message; a caller that wants to
// name them has to ask fitsTransfer itself. `perCode` must be at least 1, since it is a divisor
// below.
QStringList transferLinks(const AccountList& accounts, int perCode) {
    using Payload = vorlix::transfer::MigrationPayload;
    AccountList fitting;
    for (const Account& a : accounts)
        if (fitsTransfer(a))
            fitting << a;
    // Rounds up: with 8 per code, 17 accounts give (17 + 7) / 8 = 3 codes, 16 give 2, and none
    // give 0 and so an empty list.
    const int batches = int((fitting.size() + perCode - 1) / perCode);
    // Drawn once, before the loop, because the codes of one export must share it to be recognised
    // as one set. The upper bound is exclusive, so the number is positive and fits an int.
    const int batchId = int(QRandomGenerator::system()->bounded(1, 1 << 30));
    QStringList links;
    for (int b = 0; b < batches; ++b) {
        Payload payload;
        payload.set_version(1);
        payload.set_batch_size(batches);
        payload.set_batch_index(b);
        payload.set_batch_id(batchId);
        for (qsizetype i = qsizetype(b) * perCode;
             i < std::min(fitting.size(), qsizetype(b + 1) * perCode); ++i) {
            const Account& a = fitting.at(i);
            auto* otp = payload.add_otp_parameters();
            // The payload carries the raw key, not its Base32 text. The copy into std::string goes
            // by length, so zero bytes inside a key survive.
            const QByteArray key = base32::decode(a.secret());
            otp->set_secret(key.toStdString());
            otp->set_name(a.name().toStdString());
            otp->set_issuer(a.issuer().toStdString());
            const QString algorithm = a.algorithm();
            otp->set_algorithm(algorithm == QLatin1String("SHA256")   ? Payload::ALGORITHM_SHA256
                               : algorithm == QLatin1String("SHA512") ? Payload::ALGORITHM_SHA512
                                                                      : Payload::ALGORITHM_SHA1);
            otp->set_digits(digitsOf(a) == 8 ? Payload::DIGIT_COUNT_EIGHT
                                             : Payload::DIGIT_COUNT_SIX);
            if (a.type() == QLatin1String("hotp")) {
                otp->set_type(Payload::OTP_TYPE_HOTP);
                otp->set_counter(a.counter());
            } else {
                otp->set_type(Payload::OTP_TYPE_TOTP);
            }
        }
        std::string bytes;
        payload.SerializeToString(&bytes);
        // Base64 may contain "+", "/" and "=", which can be misread inside a query, so the text is
        // percent-encoded once more.
        links << QStringLiteral("otpauth-migration://offline?data=") +
                     encoded(QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64()));
    }
    return links;
}

} // namespace share_formats

namespace share_formats {
// Builds the whole text in memory before it touches the disk. A folder or write error comes back
// in `failure`, so test that first: `ownerOnly` still has its default of true then and says
// nothing about a file.
Written writeFile(Kind kind, const QString& folder, const AccountList& accounts,
                  const QDateTime& now) {
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
    QString name;
    QByteArray bytes;
    // A new Kind needs its own case: without one `name` stays empty and the path below would be
    // the folder itself.
    switch (kind) {
    case Kind::VaultJson:
        name = QStringLiteral("Vorlix-AEGIS-%1.json").arg(stamp);
        bytes = QByteArray::fromStdString(vaultJson(accounts));
        break;
    case Kind::Links:
        name = QStringLiteral("Vorlix-LINKS-%1.txt").arg(stamp);
        bytes = linkList(accounts).toUtf8();
        break;
    case Kind::Printable:
        name = QStringLiteral("Vorlix-SHEET-%1.html").arg(stamp);
        bytes = printableSheet(accounts, QStringLiteral("Vorlix accounts, %1")
                                             .arg(now.toString(QStringLiteral("yyyy-MM-dd"))))
                    .toUtf8();
        break;
    }
    Written written;
    if (!QDir().mkpath(folder)) {
        written.failure = QStringLiteral("Cannot create directory %1").arg(folder);
        return written;
    }
    const QString path = QDir(folder).filePath(name);
    // The data goes to a temporary file that takes the final name in commit(). When an earlier
    // step fails, commit() is not reached and a file already at `path` stays as it was.
    QSaveFile file(path);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        // Set before the first byte is written, so the secrets do not lie in the file under wider
        // default permissions.
        file.setPermissions(ownerOnly);
        ok = accounts_file::writeWhole(file, bytes.constData(), bytes.size()) && file.commit();
    }
    if (!ok) {
        written.failure = QStringLiteral("%1: %2").arg(accounts_file::writeFailure(file), path);
        bytes.fill('\0');
        return written;
    }
    bytes.fill('\0');
    written.file = path;
    // Read back from the finished file, because the result of setPermissions is not looked at and
    // some file systems ignore it. One read or write bit for group or others is enough to make
    // this false.
    written.ownerOnly =
        (QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteGroup | QFileDevice::WriteOther)) == 0;
    return written;
}
} // namespace share_formats
