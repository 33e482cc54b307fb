// The brand icon catalogue, its matching, the chip colours and the image provider.
#include "brand_icons.h"

#include "core/account.h"
#include "search/search_text.h"

#include <QPainter>
#include <QResource>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace {
// Where the build puts the packed icons in the resources.
const QString kIndexResource = QStringLiteral(":/brand/index.tsv");
const QString kKeysResource = QStringLiteral(":/brand/keys.tsv");
const QString kPathsResource = QStringLiteral(":/brand/paths");
// Where no brand colour keeps 3:1 on the surface: a white chip, or one as dark as a dark theme's
// surface, whichever the colour stands out on more. Any colour has at least 4:1 on one of them.
const QColor kLightChip = QColor(0xFF, 0xFF, 0xFF);
const QColor kDarkChip = QColor(0x1E, 0x1E, 0x1E);
constexpr double kMinimumContrast = 3.0;

// A missing resource gives an empty array. An uncompressed one is wrapped without a copy, so the
// bytes stay valid only while the resource stays registered; a compressed one is unpacked into an
// array that owns its memory.
QByteArray resourceBytes(const QString& path) {
    QResource r(path);
    if (!r.isValid())
        return {};
    if (r.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(r.data()), r.size());
    return r.uncompressedData();
}

// Undoes the sRGB gamma of one channel, given as 0 to 1: 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4,
// about 0.214.
double channel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

// ---- the catalogue ---------------------------------------------------------------------------

const BrandCatalog& BrandCatalog::shipped() {
    // Uncompressed resources: the catalogue reads the executable's own memory, and only the
    // pages it looks at are loaded.
    static const QByteArray paths = resourceBytes(kPathsResource);
    // The catalogue keeps a bare pointer into `paths`, so that array is a static too, made first
    // and destroyed last.
    static const BrandCatalog catalog(resourceBytes(kIndexResource), resourceBytes(kKeysResource),
                                      paths.constData(), paths.size());
    return catalog;
}

BrandCatalog::BrandCatalog(const QByteArray& index, const QByteArray& keys, const char* paths,
                           qsizetype pathsSize)
    : m_index(index), m_keys(keys), m_paths(paths), m_pathsSize(pathsSize), m_lines(linesOf(index)),
      m_keyLines(linesOf(keys)) {}

// Each pair is a start and an end offset, the newline left out. Empty lines are skipped, so a
// line's place counts only the others: "ab\n\ncd" gives (0, 2) and (4, 6).
BrandCatalog::Lines BrandCatalog::linesOf(const QByteArray& text) {
    Lines lines;
    lines.reserve(text.count('\n') + 1);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        if (end > start)
            lines.emplace_back(start, end);
        start = end + 1;
    }
    return lines;
}

// A line with n tabs gives n + 1 fields, empty ones included. The views point into `text` and must
// not outlive it; `at` is not checked.
QList<QByteArrayView> BrandCatalog::fields(const QByteArray& text, const Lines& lines, int at) {
    const auto [start, end] = lines[at];
    QList<QByteArrayView> out;
    qsizetype from = start;
    while (true) {
        qsizetype tab = text.indexOf('\t', from);
        // The search for a tab runs on into the following lines, so one found past this line's end
        // is cut back to the end and closes the last field.
        if (tab < 0 || tab > end)
            tab = end;
        out.append(QByteArrayView(text.constData() + from, tab - from));
        if (tab == end)
            return out;
        from = tab + 1;
    }
}

// The fields are slug, title, colour in hex digits, offset and length, then any number of aliases.
// A line with fewer than five gives a default Icon with an empty slug. `at` must be from 0 to
// size() - 1.
BrandCatalog::Icon BrandCatalog::icon(int at) const {
    const QList<QByteArrayView> f = fields(m_index, m_lines, at);
    Icon icon;
    if (f.size() < 5)
        return icon;
    icon.slug = QString::fromUtf8(f[0]);
    icon.title = QString::fromUtf8(f[1]);
    icon.color = QColor(QLatin1Char('#') + QString::fromLatin1(f[2]));
    icon.offset = f[3].toLongLong();
    icon.length = f[4].toLongLong();
    // Keeps svg() inside the path data: with 100 bytes of it, offset 90 and length 20 end at 110,
    // so both become 0 and the path is drawn empty.
    if (icon.offset < 0 || icon.length < 0 || icon.offset + icon.length > m_pathsSize)
        icon.offset = icon.length = 0;
    for (qsizetype i = 5; i < f.size(); ++i)
        icon.aliases.append(QString::fromUtf8(f[i]));
    return icon;
}

namespace {
// The first field of a line: the slug of an index line, the key of a key line.
QByteArrayView firstField(const QByteArray& text, const std::pair<qsizetype, qsizetype>& line) {
    const qsizetype tab = text.indexOf('\t', line.first);
    return QByteArrayView(text.constData() + line.first,
                          (tab < 0 || tab > line.second ? line.second : tab) - line.first);
}
} // namespace

int BrandCatalog::indexOf(const QString& slug) const {
    const QByteArray wanted = slug.toUtf8();
    // The binary search compares UTF-8 bytes, case included, so the index must be sorted by slug
    // in byte order. It stops at the first slug not less than the wanted one, hence the test for
    // equality after it.
    const auto it = std::lower_bound(m_lines.begin(), m_lines.end(), wanted,
                                     [this](const auto& line, const QByteArray& s) {
                                         return firstField(m_index, line) < QByteArrayView(s);
                                     });
    return it != m_lines.end() && firstField(m_index, *it) == QByteArrayView(wanted)
               ? int(it - m_lines.begin())
               : -1;
}

std::optional<BrandCatalog::Icon> BrandCatalog::find(const QString& slug) const {
    const int at = indexOf(slug);
    if (at < 0)
        return std::nullopt;
    return icon(at);
}

QString BrandCatalog::match(const QString& text) const {
    const QByteArray key = brand_icons::matchKey(text).toUtf8();
    if (key.isEmpty())
        return {};
    // Several icons can share a key. This finds the first line of their run, and the loop below
    // walks to its end, which needs the key table sorted by key in byte order.
    auto it = std::lower_bound(m_keyLines.begin(), m_keyLines.end(), key,
                               [this](const auto& line, const QByteArray& k) {
                                   return firstField(m_keys, line) < QByteArrayView(k);
                               });
    const QString exact = text.trimmed();
    // Lower ranks win: 0 the title as written, 1 a title, 2 an alias; then the slug.
    int bestRank = 3;
    QString best;
    for (; it != m_keyLines.end() && firstField(m_keys, *it) == QByteArrayView(key); ++it) {
        const QList<QByteArrayView> f = fields(m_keys, m_keyLines, int(it - m_keyLines.begin()));
        // A key line holds the key, the icon's place in the index and "1" for an alias. A short
        // line, or a place outside the index, is passed over.
        const int at = f.value(1).toInt();
        if (f.size() < 3 || at < 0 || at >= size())
            continue;
        const Icon found = icon(at);
        // For the text " Acme ", an icon titled "Acme" ranks 0 and one titled "ACME" ranks 1. The
        // alias flag is tested first, so an alias line ranks 2 whatever its icon's title.
        const int rank = f[2] == "1" ? 2 : found.title == exact ? 0 : 1;
        if (rank < bestRank || (rank == bestRank && found.slug < best)) {
            bestRank = rank;
            best = found.slug;
        }
    }
    return best;
}

QString BrandCatalog::iconFor(const Account& record) const {
    return iconFor(record.icon(), record.issuer(), record.name());
}

QString BrandCatalog::iconFor(const QString& chosen, const QString& issuer,
                              const QString& name) const {
    if (chosen == QLatin1String("none"))
        return {};
    // A chosen slug that the catalogue does not have falls through to the match instead of leaving
    // the account without an icon.
    if (!chosen.isEmpty() && indexOf(chosen) >= 0)
        return chosen;
    return match(brand_icons::matchText(issuer, name));
}

QList<int> BrandCatalog::search(const QString& query) const {
    // One entry per icon, at the same place as in the index: the folded title, then each folded
    // alias. The separator stops the end of one running into the start of the next.
    if (m_searchText.isEmpty()) {
        m_searchText.reserve(size());
        for (int at = 0; at < size(); ++at) {
            const Icon found = icon(at);
            QString text = search_text::fold(found.title);
            for (const QString& alias : found.aliases)
                text += QChar(u'\x1f') + search_text::fold(alias);
            m_searchText.append(text);
        }
    }
    const QStringList terms = search_text::terms(query);
    QList<std::pair<QString, int>> found;
    for (int at = 0; at < size(); ++at)
        if (search_text::matches(m_searchText[at], terms))
            found.append({m_searchText[at].section(QChar(u'\x1f'), 0, 0), at});
    // Sorted by folded title, the part before the first separator; the stable sort leaves equal
    // titles in index order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<int> out;
    out.reserve(found.size());
    for (const auto& f : found)
        out.append(f.second);
    return out;
}

// `icon` must come from this catalogue, as its offset and length are used on m_paths without
// another check.
QByteArray BrandCatalog::svg(const Icon& icon) const {
    QByteArray out = QByteArrayLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path fill=\"");
    out += icon.color.name(QColor::HexRgb).toLatin1();
    out += "\" d=\"";
    out.append(m_paths + icon.offset, icon.length);
    out += "\"/></svg>";
    return out;
}

// ---- matching and colours --------------------------------------------------------------------

namespace brand_icons {

// A text of punctuation and blanks alone gives an empty key, for which match() returns no icon.
QString matchKey(const QString& text) {
    const QString folded = search_text::fold(text);
    QString key;
    key.reserve(folded.size());
    for (const QChar c : folded)
        if (c.isLetterOrNumber())
            key.append(c);
    return key;
}

// "Acme:bob" with no issuer gives "Acme"; plain "bob" gives an empty text, so a name without a
// colon is not matched at all.
QString matchText(const QString& issuer, const QString& name) {
    if (!issuer.trimmed().isEmpty())
        return issuer;
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? QString() : name.left(colon);
}

// The order of the colours does not matter. The 0.05 keeps the divisor above zero for black: white
// on black is 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor chipColor(const QColor& brand, const QColor& surface) {
    if (contrast(brand, surface) >= kMinimumContrast)
        return surface;
    // Yellow (#FFFF00) on a white surface has about 1.07:1 and gets the dark chip, where it has
    // about 15.5:1. The two chips are about 16.7:1 apart, so the better one gives at least the
    // square root of that, about 4.08.
    return contrast(brand, kLightChip) >= contrast(brand, kDarkChip) ? kLightChip : kDarkChip;
}

QString initial(const QString& issuer, const QString& name) {
    for (const QString& text : {matchText(issuer, name), name}) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A character outside the basic plane takes two QChars: they are tested as one code
            // point, returned together, and skipped together when it is no letter or digit.
            const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
            const char32_t cp =
                pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
            if (QChar::isLetterOrNumber(cp))
                return text.mid(i, pair ? 2 : 1).toUpper();
            if (pair)
                ++i;
        }
    }
    return QStringLiteral("?");
}

} // namespace brand_icons

// ---- the layout's side -----------------------------------------------------------------------

QColor BrandIcons::color(const QString& slug) const {
    const std::optional<BrandCatalog::Icon> icon = BrandCatalog::shipped().find(slug);
    return icon ? icon->color : QColor();
}

QString BrandIcons::title(const QString& slug) const {
    const std::optional<BrandCatalog::Icon> icon = BrandCatalog::shipped().find(slug);
    return icon ? icon->title : QString();
}

QStringList BrandIcons::search(const QString& query) const {
    const BrandCatalog& catalog = BrandCatalog::shipped();
    QStringList slugs;
    for (const int at : catalog.search(query))
        slugs.append(catalog.icon(at).slug);
    return slugs;
}

// Images are requested off the UI thread, so requestImage() must keep to catalogue methods that
// change nothing; search() fills a cache without a lock.
BrandImageProvider::BrandImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image,
                          QQmlImageProviderBase::ForceAsynchronousImageLoading) {}

QImage BrandImageProvider::requestImage(const QString& id, QSize* size,
                                        const QSize& requestedSize) {
    const BrandCatalog& catalog = BrandCatalog::shipped();
    const std::optional<BrandCatalog::Icon> icon = catalog.find(id);
    // A request with only one side set, such as 48 by 0, counts as empty and gets 24 by 24.
    const QSize out =
        requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(24, 24);
    if (size)
        *size = out;
    QImage image(out, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before drawing. An unknown slug
    // returns it as it is: a transparent image, not a null one.
    image.fill(Qt::transparent);
    if (!icon)
        return image;
    QSvgRenderer renderer(catalog.svg(*icon));
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}
