// The brand icons: which icon an account gets, which icons the build ships, and the chip that
// keeps each brand colour readable on the light and the dark surface.
#include "brand_icons.h"
#include "core/account.h"

#include <QFile>
#include <QResource>
#include <QSvgRenderer>
#include <QTest>
#include <nlohmann/json.hpp>

namespace {
// A catalogue of its own, where every rule of the match decides one case: the index (fields:
// slug, title, colour, offset and length of the (here shared) path, aliases) and its key table.
const QByteArray kIndex = "anord\tNORD\t5E81AC\t0\t9\n"
                          "deeplakealias\tActiveloop\tFFB746\t0\t9\tDeep Lake\n"
                          "dotenv\t.ENV\tECD53F\t0\t9\tDotenv\n"
                          "github\tGitHub\t181717\t0\t9\n"
                          "nord\tNord\t5E81AC\t0\t9\n"
                          "onealias\tBeta\t000000\t0\t9\tShared Name\n"
                          "societegenerale\tSociété Générale\tE9041E\t0\t9\n"
                          "twoalias\tAlpha\t000000\t0\t9\tShared Name\n"
                          "zdeeplake\tDeep Lake\t000000\t0\t9\n";
// Each row is a match key, the position of its icon in kIndex counted from 0, and 0 for a title or
// 1 for an alias. "deeplake 1 1" is the alias of deeplakealias, "deeplake 8 0" the title of
// zdeeplake. The positions are plain row numbers, so adding or moving a row in kIndex means
// renumbering here; the rows stay sorted by key, then position.
const QByteArray kKeys = "activeloop\t1\t0\n"
                         "alpha\t7\t0\n"
                         "beta\t5\t0\n"
                         "deeplake\t1\t1\n"
                         "deeplake\t8\t0\n"
                         "dotenv\t2\t1\n"
                         "env\t2\t0\n"
                         "github\t3\t0\n"
                         "nord\t0\t0\n"
                         "nord\t4\t0\n"
                         "sharedname\t5\t1\n"
                         "sharedname\t7\t1\n"
                         "societegenerale\t6\t0\n";
const char kPath[] = "M0 0h24v24";

const QColor kLightSurface("white");
// The dark palette's surface.
const QColor kDarkSurface("#1C2220");
} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot of the same name
// ending in _data. The match cases use the small catalogue above, so a change in the icon package
// cannot alter them; the shipped icons and the chip colours are checked against the catalogue
// built into the program.
class TestBrandIcons : public QObject {
    Q_OBJECT

private slots:
    // Each row is one rule of the match, with an empty `icon` meaning that no icon is found. Rows
    // with an empty choice leave the decision to the issuer, or to the name where the issuer is
    // empty.
    void match_data() {
        QTest::addColumn<QString>("choice"); // the record's `icon` key
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::newRow("exact title") << ""
                                     << "GitHub"
                                     << "me"
                                     << "github";
        // Both sides are reduced to a key before they are compared: "  git-HUB. " loses its
        // blanks, hyphen, dot and capitals and becomes "github".
        QTest::newRow("case, blanks, punctuation") << ""
                                                   << "  git-HUB. "
                                                   << "me"
                                                   << "github";
        QTest::newRow("accents") << ""
                                 << "societe generale"
                                 << "me"
                                 << "societegenerale";
        QTest::newRow("accents on the query") << ""
                                              << "SOCIÉTÉ-GÉNÉRALE"
                                              << ""
                                              << "societegenerale";
        // "Nord" and "NORD" have one key: the title as written wins, else the first slug.
        QTest::newRow("title as written beats an earlier slug") << ""
                                                                << "Nord"
                                                                << ""
                                                                << "nord";
        // "nord" is written like neither "NORD" nor "Nord", so the spelling cannot decide between
        // the two titles and the lower position does: 0 (anord) before 4 (nord).
        QTest::newRow("equal titles: first slug") << ""
                                                  << "nord"
                                                  << ""
                                                  << "anord";
        // The key "deeplake" leads to position 1 as an alias and to position 8 as a title. Taking
        // the first row of the key table would give deeplakealias, so the title flag has to count
        // before the position.
        QTest::newRow("title beats an alias of an earlier slug") << ""
                                                                 << "deep lake"
                                                                 << ""
                                                                 << "zdeeplake";
        // The title ".ENV" has the key "env", so "dotenv" is reached through the alias row alone.
        QTest::newRow("alias") << ""
                               << "dotenv"
                               << ""
                               << "dotenv";
        // Positions 5 and 7 share this alias and neither has it as a title. The order of the slugs
        // decides, not that of the titles, where Alpha would come before Beta.
        QTest::newRow("equal aliases: first slug") << ""
                                                   << "shared name"
                                                   << ""
                                                   << "onealias";
        QTest::newRow("empty issuer: name before ':'") << ""
                                                       << ""
                                                       << "GitHub:me@example.com"
                                                       << "github";
        // An issuer of blanks alone counts as empty, so the part of the name before the colon is
        // used, "git hub", and reduced to the key "github".
        QTest::newRow("blank issuer: name before ':'") << ""
                                                       << "  "
                                                       << "git hub:me"
                                                       << "github";
        // Without a colon the name is taken as the account's own name and not as an issuer, so
        // even an exact title in it gives no icon.
        QTest::newRow("empty issuer, name with no ':'") << ""
                                                        << ""
                                                        << "GitHub"
                                                        << "";
        QTest::newRow("issuer before the name") << ""
                                                << "Nord"
                                                << "GitHub:me"
                                                << "nord";
        QTest::newRow("no match") << ""
                                  << "Example Bank"
                                  << "me"
                                  << "";
        // Nothing is left of "..." once punctuation is dropped, and an empty key must match no
        // icon.
        QTest::newRow("punctuation only") << ""
                                          << "..."
                                          << ""
                                          << "";
        QTest::newRow("chosen slug") << "nord"
                                     << "GitHub"
                                     << ""
                                     << "nord";
        // "none" is a choice in itself: it keeps the icon off although the issuer would match. An
        // empty choice, by contrast, lets the search run.
        QTest::newRow("none") << "none"
                              << "GitHub"
                              << ""
                              << "";
        // A stored slug that the catalogue does not have is passed over, so a record naming such
        // an icon still gets the one for its issuer.
        QTest::newRow("unknown slug: found for the issuer") << "gone"
                                                            << "GitHub"
                                                            << ""
                                                            << "github";
    }
    void match() {
        QFETCH(QString, choice);
        QFETCH(QString, issuer);
        QFETCH(QString, name);
        QFETCH(QString, icon);
        // The size leaves out the terminating zero of the array, which is not part of the path
        // data.
        const BrandCatalog catalog(kIndex, kKeys, kPath, sizeof kPath - 1);
        QCOMPARE(catalog.iconFor(choice, issuer, name), icon);
        Account record = makeAccount({{"name", name.toStdString()},
                                      {"issuer", issuer.toStdString()},
                                      {"secret", "JBFHX9CSUMMI2IFV"}});
        // The same three values now go in through a record, with the choice under its `icon` key,
        // so both overloads of iconFor must agree on every row.
        record.setOptionalKey("icon", choice.toStdString());
        QCOMPARE(catalog.iconFor(record), icon);
    }

    void initial_data() {
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("issuer") << "example"
                                << "me"
                                << "E";
        QTest::newRow("name before ':'") << ""
                                         << "ñandú:me"
                                         << "Ñ";
        QTest::newRow("first letter or digit") << "(1) Bank"
                                               << ""
                                               << "1";
        // Unlike the icon match, the letter is taken from a name that has no colon too; the "@" is
        // skipped because it is neither a letter nor a digit.
        QTest::newRow("no issuer, no ':'") << ""
                                           << "@home"
                                           << "H";
        // This letter takes two UTF-16 units in a QString. Taking only the first QChar would
        // return half a character.
        QTest::newRow("outside the first plane") << "𝐀cme"
                                                 << ""
                                                 << "𝐀";
        QTest::newRow("nothing to show") << ""
                                         << "--"
                                         << "?";
    }
    void initial() {
        QFETCH(QString, issuer);
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QCOMPARE(brand_icons::initial(issuer, name), letter);
    }

    // The build ships exactly the icons with no licence of their own or a CC0 one, each with
    // the colour and the path of the package's file.
    void shippedIconsAreThePermittedOnes() {
        QFile file(QStringLiteral(VORLIX_BRAND_ICONS "/data/simple-icons.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        nlohmann::json data = nlohmann::json::parse(file.readAll().toStdString());
        // The list of icons may be the top level of the file or lie under "icons"; both forms are
        // accepted.
        if (data.is_object())
            data = data["icons"];
        const BrandCatalog& shipped = BrandCatalog::shipped();
        int permitted = 0, refused = 0;
        for (const auto& entry : data) {
            const QString slug = QString::fromStdString(entry["slug"].get<std::string>());
            // The order matters: the licence is read only when the entry has one, since operator[]
            // on a const JSON object requires the key to exist.
            const bool ok = !entry.contains("license") || entry["license"]["type"] == "CC0-1.0";
            const std::optional<BrandCatalog::Icon> icon = shipped.find(slug);
            // Comparing the two as equal checks both directions: a permitted icon that is absent
            // fails, and so does a refused one that is present.
            QVERIFY2(bool(icon) == ok, qPrintable(slug));
            if (!icon) {
                ++refused;
                continue;
            }
            ++permitted;
            QCOMPARE(icon->color, QColor("#" + QString::fromStdString(entry["hex"])));
            QFile svg(QStringLiteral(VORLIX_BRAND_ICONS "/icons/") + slug + ".svg");
            QVERIFY(svg.open(QIODevice::ReadOnly));
            const QByteArray packed = shipped.svg(*icon);
            // Cuts the path out of the packed SVG: 4 skips ` d="`, and 9 drops the closing
            // `"/></svg>`. The leading blank keeps the search from stopping at an attribute such
            // as `id="`. A change in the markup that svg() puts around the path has to be followed
            // here.
            const QByteArray d = packed.mid(packed.indexOf(" d=\"") + 4).chopped(9);
            QVERIFY2(svg.readAll().contains("<path d=\"" + d + "\""), qPrintable(slug));
        }
        // The loop sees only slugs that the package lists; equal totals rule out extra icons in
        // the build.
        QCOMPARE(shipped.size(), permitted);
        // The build's key table holds the keys the program makes of every title and alias.
        QResource keyTable(QStringLiteral(":/brand/keys.tsv"));
        const QByteArray keyText = keyTable.uncompressedData();
        QStringList packedKeys = QString::fromUtf8(keyText).split(u'\n', Qt::SkipEmptyParts);
        QStringList madeKeys;
        // Rebuilds the rows as key, position and flag, 0 for a title and 1 for an alias. Texts
        // whose key is empty are left out, as they could never be matched.
        for (int at = 0; at < shipped.size(); ++at) {
            const BrandCatalog::Icon icon = shipped.icon(at);
            for (const QString& text : QStringList{icon.title} + icon.aliases)
                if (const QString key = brand_icons::matchKey(text); !key.isEmpty())
                    madeKeys << QStringLiteral("%1\t%2\t%3")
                                    .arg(key)
                                    .arg(at)
                                    .arg(text == icon.title ? 0 : 1);
        }
        // Sorting both lists makes the comparison independent of row order, while a missing, extra
        // or doubled row still shows.
        packedKeys.sort();
        madeKeys.sort();
        QCOMPARE(madeKeys, packedKeys);
        // With no refused entry in the package, the licence check above would pass without having
        // tested a refusal.
        QVERIFY(refused > 0);
        QVERIFY(QSvgRenderer(shipped.svg(*shipped.find("github"))).isValid());
        QCOMPARE(shipped.iconFor(QString(), "GitHub", "me"), QStringLiteral("github"));
    }

    void contrastRatio() {
        // The largest possible ratio: (1 + 0.05) / (0 + 0.05) = 21, from the relative luminances
        // of white and black.
        QCOMPARE(brand_icons::contrast(QColor("white"), QColor("black")), 21.0);
        QCOMPARE(brand_icons::contrast(QColor("#777777"), QColor("white")),
                 brand_icons::contrast(QColor("white"), QColor("#777777")));
        // #777777 has a relative luminance of about 0.184, so the ratio is 1.05 / 0.234, or about
        // 4.48.
        QVERIFY(qAbs(brand_icons::contrast(QColor("#777777"), QColor("white")) - 4.48) < 0.01);
    }

    // Every shipped colour, and the extremes, keep 3:1 on their chip over both surfaces; a
    // colour that has it on the surface sits on the surface itself.
    void chipKeepsContrastOnBothSurfaces() {
        QList<QColor> colours = {QColor("white"), QColor("black"), QColor("#777777"),
                                 QColor("#1E1E1E"), QColor("#FFFF00")};
        const BrandCatalog& shipped = BrandCatalog::shipped();
        for (int at = 0; at < shipped.size(); ++at)
            colours << shipped.icon(at).color;
        for (const QColor& surface : {kLightSurface, kDarkSurface}) {
            for (const QColor& brand : colours) {
                const QColor chip = brand_icons::chipColor(brand, surface);
                QVERIFY2(brand_icons::contrast(brand, chip) >= 3.0,
                         qPrintable(brand.name() + " on " + surface.name()));
                // A chip of another colour is allowed only where the brand colour falls short of
                // 3:1 on the surface itself.
                if (brand_icons::contrast(brand, surface) >= 3.0)
                    QCOMPARE(chip, surface);
            }
        }
        // One case for each fallback chip: #181717 has only about 1.1:1 on the dark surface and
        // gets white, while yellow has about 1.07:1 on white and gets the dark chip.
        QCOMPARE(brand_icons::chipColor(QColor("#181717"), kDarkSurface), QColor("white"));
        QCOMPARE(brand_icons::chipColor(QColor("#FFFF00"), kLightSurface), QColor("#1E1E1E"));
    }
};

QTEST_MAIN(TestBrandIcons)
#include "tst_brand_icons.moc"
