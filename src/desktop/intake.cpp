// Sorting desktop input into queue items; every text here is untrusted.
#include "desktop/intake.h"

#include "core/logging.h"
#include "core/text_rules.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

namespace intake {
namespace {
using text_rules::schemeOf;

// These are compared with == against what schemeOf returns, so a scheme that merely begins with
// one of them does not match: otpauth-migration is never taken for otpauth.
const QString kOtpauth = QStringLiteral("otpauth");
const QString kMigration = QStringLiteral("otpauth-migration");
const QString kFile = QStringLiteral("file");

// The type of an otpauth link ("totp", "hotp") in lower case, when it is a plain word.
QString otpType(const QString& link) {
    const qsizetype start = link.indexOf(u':') + 1;
    if (link.mid(start, 2) != QLatin1String("//"))
        return {};
    qsizetype end = start + 2;
    while (end < link.size() && link[end] != u'/' && link[end] != u'?' && link[end] != u'#')
        ++end;
    const QString type = link.mid(start + 2, end - start - 2).toLower();
    // An empty result covers every malformed type: missing, longer than 16 characters, or holding
    // anything but letters a to z, digits and hyphens, so "totp:80" has no type.
    if (type.isEmpty() || type.size() > 16)
        return {};
    for (QChar c : type)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'))
            return {};
    return type;
}

// The OTP type is not checked here: an hotp link passes too, and classify tells it apart from
// totp.
bool isLinkWeTake(const QString& text) {
    const QString scheme = schemeOf(text);
    return scheme == kOtpauth || scheme == kMigration;
}

QStringList nonEmptyLines(const QString& text) {
    QStringList lines;
    const auto pieces = QStringView(text).split(u'\n');
    for (QStringView piece : pieces) {
        // Trimming also drops the carriage return of a CRLF ending, so "a\r\n\r\nb" gives "a" and
        // "b".
        const QStringView line = piece.trimmed();
        if (!line.isEmpty())
            lines.append(line.toString());
    }
    return lines;
}

} // namespace

TextKind classify(const QString& text) {
    const QString t = text.trimmed();
    const QString scheme = schemeOf(t);
    if (scheme == kMigration)
        return TextKind::Migration;
    // A link whose type cannot be read lands in OtpauthOther together with hotp, not in Other.
    if (scheme == kOtpauth)
        return otpType(t) == QLatin1String("totp") ? TextKind::OtpauthTotp : TextKind::OtpauthOther;
    return TextKind::Other;
}

QString describe(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return kFoundNothing;
    const QString scheme = schemeOf(t);
    if (scheme ==
        kOtpauth) // only a type we know is named: a damaged link may hold its secret there
        return kFoundOtherOtpType.arg(
            text_rules::knownName(otpType(t), {"hotp"}, QStringLiteral("unknown")));
    // Only the scheme is passed on, never the rest of the link, which may be private.
    if (!scheme.isEmpty())
        return kFoundLink.arg(scheme);
    return kFoundPlainText;
}

Item classifyArgument(const QString& argument, const QString& baseDir) {
    const QString scheme = schemeOf(argument);
    if (scheme == kOtpauth || scheme == kMigration)
        return Item::link(argument.trimmed());
    if (scheme == kFile) {
        QUrl url(argument);
        if (!url.isValid() || url.path().isEmpty())
            return Item::failure(kFileUnreadable);
        // With the host left in, toLocalFile would give "//localhost/a.png" instead of "/a.png".
        if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            url.setHost(QString());
        // Any other host means a file on another machine. User name and password are cut from the
        // address before it is shown.
        if (!url.host().isEmpty())
            return Item::failure(kNotLocalFile,
                                 logging::shownText(url.toString(QUrl::RemoveUserInfo)));
        return Item::file(QDir::cleanPath(url.toLocalFile()));
    }
    if (!scheme.isEmpty())
        return Item::failure(kNotAuthenticatorLink, describe(argument));
    if (QDir::isAbsolutePath(argument))
        return Item::file(QDir::cleanPath(argument));
    // QDir would read an empty base as the process's current folder, which has nothing to do with
    // dropped or pasted text, so a relative path fails instead.
    if (baseDir.isEmpty())
        return Item::failure(kFileUnreadable, kNotAbsolute.arg(logging::shownText(argument)));
    return Item::file(QDir::cleanPath(QDir(baseDir).absoluteFilePath(argument)));
}

QList<Item> classifyArguments(const QStringList& arguments, const QString& baseDir) {
    QList<Item> items;
    // Empty arguments are skipped, so the result can be shorter than the input and positions need
    // not match.
    for (const QString& arg : arguments)
        if (!arg.isEmpty())
            items.append(classifyArgument(arg, baseDir));
    return items;
}

QStringList absoluteArguments(const QStringList& arguments, const QString& baseDir) {
    QStringList out;
    out.reserve(arguments.size());
    for (const QString& arg : arguments) {
        // Empty arguments and those with a scheme pass through untouched, keeping count and order;
        // cleanPath would shrink the "//" of a link to one slash.
        if (arg.isEmpty() || !schemeOf(arg).isEmpty() || QDir::isAbsolutePath(arg))
            out.append(arg);
        else
            out.append(QDir::cleanPath(QDir(baseDir).absoluteFilePath(arg)));
    }
    return out;
}

QList<Item> itemsFromMimeData(const QMimeData* mime, Source source) {
    const QString& nothing = source == Source::Drop ? kNothingUsableDropped : kNothingUsablePasted;
    if (!mime)
        return {Item::failure(nothing)};
    // The order matters: image data wins over addresses, and addresses over text. An image that
    // converts to null falls through to the next form.
    if (mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (!image.isNull())
            return {Item::fromImage(image)};
    }
    if (mime->hasUrls()) {
        // The list as sent, not as QUrl re-encodes it: a link must reach the parser unchanged.
        QStringList lines;
        const QString raw = QString::fromUtf8(mime->data(QStringLiteral("text/uri-list")));
        // In a text/uri-list, lines that start with # are comments.
        for (const QString& line : nonEmptyLines(raw))
            if (!line.startsWith(u'#'))
                lines.append(line);
        // Reached when the raw list is empty or holds only comments.
        if (lines.isEmpty())
            for (const QUrl& url : mime->urls())
                lines.append(url.toString(QUrl::FullyEncoded));
        QList<Item> items;
        for (const QString& line : lines)
            items.append(classifyArgument(line, QString()));
        // Each line yields one item, a failure included, so one address is enough to keep the text
        // from being tried.
        if (!items.isEmpty())
            return items;
    }
    if (mime->hasText()) {
        const QString text = mime->text();
        const QStringList lines = nonEmptyLines(text);
        // The emptiness check is needed because all_of is true for an empty list. One line that is
        // no such link rejects the whole text: two links and a note give a single failure, not two
        // items.
        if (!lines.isEmpty() && std::all_of(lines.begin(), lines.end(), isLinkWeTake)) {
            QList<Item> items;
            for (const QString& line : lines)
                items.append(Item::link(line));
            return items;
        }
        // A copied file location ("file:///…" or "/home/…") names an image to scan.
        if (lines.size() == 1 && (schemeOf(lines[0]) == kFile || QDir::isAbsolutePath(lines[0])))
            return {classifyArgument(lines[0], QString())};
        return {Item::failure(nothing, describe(text))};
    }
    return {Item::failure(nothing)};
}

} // namespace intake
