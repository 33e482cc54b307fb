// The brand icons the program ships: their catalogue, the icon an account is drawn with, the chip
// behind it, and the images the layout shows.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <utility>
#include <vector>

class Account;

// The icons, as the build packs them into the resources (see cmake/pack_brand_icons.py): an
// index, a sorted table of match keys and the path data, all read in place where the resources
// hold them; the catalogue keeps only where their lines start (made in 0.27 ms, against 6.5 ms and
// 1.6 MB more resident memory for the icons read into strings and hashes).
class BrandCatalog {
public:
    struct Icon {
        QString slug;
        QString title;
        QColor color;
        QStringList aliases;
        qsizetype offset = 0;
        qsizetype length = 0;
    };

    // The shipped catalogue, made on first use (by whichever thread asks first).
    static const BrandCatalog& shipped();
    // A catalogue of an index (lines sorted by slug), its key table and its path data; all three
    // must outlive it.
    BrandCatalog(const QByteArray& index, const QByteArray& keys, const char* paths,
                 qsizetype pathsSize);

    int size() const { return int(m_lines.size()); }
    Icon icon(int at) const;
    // The place of the icon with that slug, or -1.
    int indexOf(const QString& slug) const;
    std::optional<Icon> find(const QString& slug) const;
    // The slug drawn for a text: among the icons whose title or alias has the text's match key,
    // a title equal to the text (blanks around it aside), then a title, then an alias; among
    // equals, the first slug in alphabetical order. Empty when none.
    QString match(const QString& text) const;
    // The slug drawn for a record: its `icon` key when that names a shipped icon, none for
    // "none", otherwise the match of its issuer (or, with no issuer, of the part of its name
    // before ':').
    QString iconFor(const Account& record) const;
    QString iconFor(const QString& choice, const QString& issuer, const QString& name) const;
    // The icons whose title or alias holds every word of the query (all for a blank one), by
    // title. (On the UI thread only: the folded texts it looks in are made on its first call.)
    QList<int> search(const QString& query) const;
    // The icon as an SVG document in its brand colour.
    QByteArray svg(const Icon& icon) const;

private:
    using Lines = std::vector<std::pair<qsizetype, qsizetype>>;
    // Where each line of a text starts and ends.
    static Lines linesOf(const QByteArray& text);
    // The fields of a line, split at its tabs.
    static QList<QByteArrayView> fields(const QByteArray& text, const Lines& lines, int at);

    QByteArray m_index;
    QByteArray m_keys;
    const char* m_paths;
    qsizetype m_pathsSize;
    Lines m_lines;
    Lines m_keyLines;
    mutable QStringList m_searchText;
};

namespace brand_icons {
// A text as titles are matched: case, accents, blanks and punctuation do not count.
QString matchKey(const QString& text);
// What an account's icon is matched by: the issuer, or with none, the name's part before ':'.
QString matchText(const QString& issuer, const QString& name);
// The contrast ratio of two opaque colours (WCAG 2: 1 to 21).
double contrast(const QColor& a, const QColor& b);
// The chip a brand colour is drawn on over `surface`: the surface itself where the colour keeps
// 3:1 on it, otherwise a light or a dark chip, whichever the colour contrasts with more.
QColor chipColor(const QColor& brand, const QColor& surface);
// The letter of a chip with no icon: the first letter or digit of the match text (else of the
// name), upper case; "?" when there is none.
QString initial(const QString& issuer, const QString& name);
} // namespace brand_icons

// The layout's view of the catalogue (a singleton of the module).
class BrandIcons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QColor color(const QString& slug) const;
    Q_INVOKABLE QString title(const QString& slug) const;
    Q_INVOKABLE QColor chipColor(const QColor& brand, const QColor& surface) const {
        return brand_icons::chipColor(brand, surface);
    }
    Q_INVOKABLE QString initial(const QString& issuer, const QString& name) const {
        return brand_icons::initial(issuer, name);
    }
    // The slugs of the icons whose title or alias holds every word of the query, by title (the
    // editor's chooser).
    Q_INVOKABLE QStringList search(const QString& query) const;
    // The icon drawn for the editor's choice (the `icon` key) with that issuer and name.
    Q_INVOKABLE QString iconFor(const QString& choice, const QString& issuer,
                                const QString& name) const {
        return BrandCatalog::shipped().iconFor(choice, issuer, name);
    }
};

// image://brand/SLUG: the icon drawn in its colour at the size asked for, off the UI thread.
class BrandImageProvider : public QQuickImageProvider {
public:
    BrandImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
