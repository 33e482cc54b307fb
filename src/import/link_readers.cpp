// Readers of otpauth links: one link, and a text file of links one per line.
#include "core/otpauth_link.h"
#include "import/account_import.h"
#include "import/import_entry.h"

#include <QUrl>
#include <QUrlQuery>

namespace account_import {
namespace {
using namespace detail;

const QString kLineWhere = QStringLiteral("line %1");
const QLatin1String kOtpauth("otpauth://");
const QLatin1String kMigration("otpauth-migration://");

// For a link the parser refused: the name and issuer it seems to carry, shown beside the reason.
QPair<QString, QString> shownLabel(const QString& link) {
    const qsizetype queryAt = link.indexOf(u'?');
    qsizetype pathEnd = queryAt < 0 ? link.indexOf(u'#') : queryAt;
    if (pathEnd < 0)
        pathEnd = link.size();
    QStringView label = QStringView(link).first(pathEnd);
    label = label.sliced(label.lastIndexOf(u'/') + 1);
    if (const qsizetype colon = label.indexOf(u':'); colon >= 0)
        label = label.sliced(colon + 1);
    QString issuer;
    if (queryAt >= 0) {
        for (QString piece : link.sliced(queryAt + 1).section(u'#', 0, 0).split(u'&')) {
            if (piece.startsWith(QLatin1String("issuer="))) {
                issuer = QUrl::fromPercentEncoding(piece.sliced(7).replace(u'+', u' ').toUtf8());
                break;
            }
        }
    }
    return {QUrl::fromPercentEncoding(label.toUtf8()), issuer};
}

// The link without `labelPrefix` percent-encoded at the start of its label (as the HTML backup
// writes it before every name), so that the parser's name limit counts the name alone.
QString withoutLabelPrefix(const QString& link, const QString& labelPrefix) {
    const qsizetype scheme = link.indexOf(QLatin1String("://"));
    if (labelPrefix.isEmpty() || scheme < 0)
        return link;
    const qsizetype label = link.indexOf(u'/', scheme + 3) + 1;
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(labelPrefix));
    if (label <= 0 || !QStringView(link).sliced(label).startsWith(encoded, Qt::CaseInsensitive))
        return link;
    return QString(link).remove(label, encoded.size());
}

// Ente keeps its own marks of an account in the `codeDisplay` parameter of the links it exports:
// JSON with `tags`, `pinned` and `note`.
void keepCodeDisplay(Entry& entry, const QString& link) {
    const qsizetype queryAt = link.indexOf(u'?');
    if (queryAt < 0 || !entry.account)
        return;
    const QUrlQuery query(link.sliced(queryAt + 1).section(u'#', 0, 0));
    if (!query.hasQueryItem(QStringLiteral("codeDisplay")))
        return;
    const QString text = query.queryItemValue(QStringLiteral("codeDisplay"), QUrl::FullyDecoded);
    const Json display = Json::parse(text.toStdString(), nullptr, false);
    if (!display.is_object())
        return; // a mark we cannot read takes nothing from the account itself
    const auto pinned = display.find("pinned");
    keepOrganisation(entry, textsOf(display.value("tags", Json::array())),
                     pinned != display.end() && pinned->is_boolean() && pinned->get<bool>(),
                     textMember(display, "note").value_or(QString()));
}

} // namespace

namespace detail {
Entry linkEntry(const QString& givenLink, const QString& where, const QString& labelPrefix) {
    const QString link = withoutLabelPrefix(givenLink, labelPrefix);
    Account parsed;
    try {
        parsed = otpauth_link::parse_otpauth_url(link);
    } catch (const std::exception& e) {
        const auto [name, issuer] = shownLabel(link);
        return refusedEntry(where, name, issuer, errorText(e));
    }
    // As the editor's link mode fills its form and saves it.
    Entry entry = kindEntry(where, {.name = parsed.name(),
                                    .issuer = parsed.issuer(),
                                    .secret = parsed.secret(),
                                    .digits = fieldText(parsed.json(), "digits"),
                                    .period = fieldText(parsed.json(), "period"),
                                    .type = parsed.type(),
                                    .algorithm = parsed.algorithm(),
                                    .counter = QString::number(parsed.counter())});
    keepCodeDisplay(entry, link);
    return entry;
}
} // namespace detail

Entry readOtpauthLink(const QString& link, const QString& where) {
    return linkEntry(link, where);
}

Entries readOtpauthLinks(const QByteArray& data) {
    QString text = QString::fromUtf8(data);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QuietLinkLog quiet;
    Entries entries;
    bool sawLink = false;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QString where = kLineWhere.arg(i + 1);
        if (line.startsWith(kMigration, Qt::CaseInsensitive)) {
            entries.append(readTransferLink(line, where));
            sawLink = true;
        } else if (line.startsWith(kOtpauth, Qt::CaseInsensitive)) {
            entries.append(linkEntry(line, where));
            sawLink = true;
        } else {
            entries.append(refusedEntry(where, QString(), QString(), kNotALink));
        }
    }
    // Lines of other text without a single link are some other file.
    if (!entries.isEmpty() && !sawLink)
        throw ImportError(kUnknownFormat);
    return entries;
}

} // namespace account_import
