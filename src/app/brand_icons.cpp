// The brand icon catalogue, its matching, the chip colours and the image provider.
#include "brand_icons.h"

#include "core/account.h"
#include "search_text.h"

#include <QFile>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace {
// Where the build puts the packed icons in the resources.
const QString kIndexResource = QStringLiteral(":/brand/index.tsv");
const QString kPathsResource = QStringLiteral(":/brand/paths");
// Where no brand colour keeps 3:1 on the surface: a white chip, or one as dark as a dark theme's
// surface, whichever the colour stands out on more. Any colour has at least 4:1 on one of them.
const QColor kLightChip = QColor(0xFF, 0xFF, 0xFF);
const QColor kDarkChip = QColor(0x1E, 0x1E, 0x1E);
constexpr double kMinimumContrast = 3.0;

QByteArray resourceBytes(const QString& path) {
    QResource r(path);
    if (!r.isValid())
        return {};
    if (r.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(r.data()), r.size());
    return r.uncompressedData();
}

double channel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
           0.0722 * channel(c.blueF());
}
} // namespace

// ---- the catalogue ---------------------------------------------------------------------------

const BrandCatalog& BrandCatalog::shipped() {
    // The paths stay in the resources (uncompressed, so that is the executable's own memory).
    static const QByteArray paths = resourceBytes(kPathsResource);
    static const BrandCatalog catalog(resourceBytes(kIndexResource), paths.constData(),
                                      paths.size());
    return catalog;
}

void BrandCatalog::preload() {
    // Reading the index takes a few milliseconds: started here, it is done before the first
    // rows ask for their icons instead of adding to the first frame.
    (void)QtConcurrent::run([] { (void)shipped(); });
}

BrandCatalog::BrandCatalog(const QByteArray& index, const char* paths, qsizetype pathsSize)
    : m_paths(paths), m_pathsSize(pathsSize) {
    const QList<QByteArray> lines = index.split('\n');
    m_icons.reserve(lines.size());
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() < 5)
            continue;
        Icon icon;
        icon.slug = QString::fromUtf8(f[0]);
        icon.title = QString::fromUtf8(f[1]);
        icon.color = QColor(QStringLiteral("#") + QString::fromLatin1(f[2]));
        icon.offset = f[3].toLongLong();
        icon.length = f[4].toLongLong();
        if (icon.offset < 0 || icon.length < 0 || icon.offset + icon.length > pathsSize)
            continue;
        for (qsizetype i = 5; i < f.size(); ++i)
            icon.aliases.append(QString::fromUtf8(f[i]));
        const int at = int(m_icons.size());
        m_bySlug.insert(icon.slug, at);
        QString search = search_text::fold(icon.title);
        if (const QString key = brand_icons::matchKey(icon.title); !key.isEmpty())
            m_byKey[key].append(at * 2);
        for (const QString& alias : icon.aliases) {
            if (const QString key = brand_icons::matchKey(alias); !key.isEmpty())
                m_byKey[key].append(at * 2 + 1);
            search += QChar(u'\x1f') + search_text::fold(alias);
        }
        m_searchText.append(search);
        m_icons.append(std::move(icon));
    }
}

const BrandCatalog::Icon* BrandCatalog::find(const QString& slug) const {
    const auto it = m_bySlug.constFind(slug);
    return it == m_bySlug.constEnd() ? nullptr : &m_icons[*it];
}

QString BrandCatalog::match(const QString& text) const {
    const auto it = m_byKey.constFind(brand_icons::matchKey(text));
    if (it == m_byKey.constEnd())
        return {};
    const QString exact = text.trimmed();
    // Lower ranks win: 0 the title as written, 1 a title, 2 an alias.
    const auto rank = [&](int entry) {
        const Icon& icon = m_icons[entry / 2];
        if (entry % 2)
            return 2;
        return icon.title == exact ? 0 : 1;
    };
    const QList<int>& found = *it;
    const int best = *std::min_element(found.begin(), found.end(), [&](int a, int b) {
        const int ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : m_icons[a / 2].slug < m_icons[b / 2].slug;
    });
    return m_icons[best / 2].slug;
}

QString BrandCatalog::iconFor(const Account& record) const {
    return iconFor(record.icon(), record.issuer(), record.name());
}

QString BrandCatalog::iconFor(const QString& chosen, const QString& issuer,
                              const QString& name) const {
    if (chosen == QLatin1String("none"))
        return {};
    if (!chosen.isEmpty() && m_bySlug.contains(chosen))
        return chosen;
    return match(brand_icons::matchText(issuer, name));
}

QList<int> BrandCatalog::search(const QString& query) const {
    const QStringList terms = search_text::terms(query);
    QList<int> out;
    for (int i = 0; i < int(m_icons.size()); ++i)
        if (search_text::matches(m_searchText[i], terms))
            out.append(i);
    std::stable_sort(out.begin(), out.end(), [this](int a, int b) {
        return QString::compare(m_icons[a].title, m_icons[b].title, Qt::CaseInsensitive) < 0;
    });
    return out;
}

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

QString matchKey(const QString& text) {
    const QString folded = search_text::fold(text);
    QString key;
    key.reserve(folded.size());
    for (const QChar c : folded)
        if (c.isLetterOrNumber())
            key.append(c);
    return key;
}

QString matchText(const QString& issuer, const QString& name) {
    if (!issuer.trimmed().isEmpty())
        return issuer;
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? QString() : name.left(colon);
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor chipColor(const QColor& brand, const QColor& surface) {
    if (contrast(brand, surface) >= kMinimumContrast)
        return surface;
    return contrast(brand, kLightChip) >= contrast(brand, kDarkChip) ? kLightChip : kDarkChip;
}

QString initial(const QString& issuer, const QString& name) {
    for (const QString& text : {matchText(issuer, name), name}) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
            const char32_t cp = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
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
    const BrandCatalog::Icon* icon = BrandCatalog::shipped().find(slug);
    return icon ? icon->color : QColor();
}

QString BrandIcons::title(const QString& slug) const {
    const BrandCatalog::Icon* icon = BrandCatalog::shipped().find(slug);
    return icon ? icon->title : QString();
}


QStringList BrandIcons::search(const QString& query) const {
    const BrandCatalog& catalog = BrandCatalog::shipped();
    QStringList slugs;
    for (const int i : catalog.search(query))
        slugs.append(catalog.icons()[i].slug);
    return slugs;
}

BrandImageProvider::BrandImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image,
                          QQmlImageProviderBase::ForceAsynchronousImageLoading) {}

QImage BrandImageProvider::requestImage(const QString& id, QSize* size,
                                        const QSize& requestedSize) {
    const BrandCatalog& catalog = BrandCatalog::shipped();
    const BrandCatalog::Icon* icon = catalog.find(id);
    const QSize out = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize
                                                                          : QSize(24, 24);
    if (size)
        *size = out;
    QImage image(out, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!icon)
        return image;
    QSvgRenderer renderer(catalog.svg(*icon));
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}
