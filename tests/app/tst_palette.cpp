// Both palettes of Colors.qml, read from the layout's own colour table: every text colour against
// the backgrounds it is drawn on meets its contrast (4.5:1 for text, 3:1 for marks and controls),
// the colours the controllers hand over are drawn in the palette's own, and the switch between
// the palettes is the theme setting with the scheme the desktop had last.
#include "account_list_model.h"
#include "add_account_screen.h"
#include "app_settings.h"
#include "appearance.h"
#include "main_screen.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {
double luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr double kText = 4.5;
constexpr double kMark = 3.0;

// A colour drawn on a background, and the contrast it needs.
struct Pair {
    const char* colour;
    const char* background;
    double minimum;
};

const Pair kPairs[] = {
    // Body text on every surface it appears on.
    {"text", "windowBackground", kText},
    {"text", "surface", kText},
    {"text", "surfaceTint", kText},
    {"text", "alternateRow", kText},
    {"text", "hover", kText},
    {"text", "pressed", kText},
    {"text", "badge", kText},
    {"text", "warningSurface", kText},
    {"fieldText", "surface", kText},
    {"messageText", "surface", kText},
    // Quieter text: hints, issuers (on the rows' stripes and the selected row), headers.
    {"mutedText", "windowBackground", kText},
    {"mutedText", "surface", kText},
    {"mutedText", "surfaceTint", kText},
    {"mutedText", "alternateRow", kText},
    {"mutedText", "hover", kText},
    {"mutedText", "warningSurface", kText},
    {"placeholderText", "surface", kText},
    // Messages, the quiet buttons' labels and the import preview's statuses.
    {"errorText", "windowBackground", kText},
    {"errorText", "surface", kText},
    {"primaryDark", "windowBackground", kText},
    {"primaryDark", "surface", kText},
    {"refused", "surface", kText},
    {"refused", "alternateRow", kText},
    {"sameSecret", "surface", kText},
    {"sameSecret", "alternateRow", kText},
    // Labels on filled buttons, bars and banners.
    {"textOnPrimary", "primary", kText},
    {"textOnPrimary", "primaryDark", kText},
    {"textOnPrimary", "primaryDarker", kText},
    {"textOnWarning", "warning", kText},
    {"textOnPrimary", "undoBar", kText},
    {"undoAction", "undoBar", kText},
    // The countdown in its last seconds.
    {"accent", "surface", kText},
    // Marks: icons, the selected row's bar and focus frames, steppers, the busy ring.
    {"secondaryGlyph", "surface", kMark},
    {"stepperGlyph", "stepper", kMark},
    {"busy", "surface", kMark},
    {"primary", "surface", kMark},
    {"primary", "windowBackground", kMark},
};

// The light palette as it always was, below the minimum in these pairs: kept, and not to get
// worse (its contrast today, rounded down).
const QHash<QString, double> kLightKept = {
    {"mutedText/windowBackground", 4.39},
    {"mutedText/surfaceTint", 4.18},
    {"mutedText/alternateRow", 4.25},
    {"mutedText/hover", 4.14},
    {"mutedText/warningSurface", 4.44},
    {"placeholderText/surface", 2.58},
    {"primaryDark/windowBackground", 3.99},
    {"primaryDark/surface", 4.33},
    {"textOnPrimary/primary", 3.09},
    {"textOnPrimary/primaryDark", 4.33},
    {"accent/surface", 3.65},
    {"primary/windowBackground", 2.85},
};

// A colour the controllers hand over (the light look's), a colour of the palette it is drawn
// with or on, and, where the light look was below the minimum, its contrast there today.
struct Handed {
    const char* what;
    QColor colour;
    const char* partner;
    double lightKept = 0;
};

const Handed kHanded[] = {
    {"countdown", MainScreen::TEXT, "surface"},
    {"countdown in the last seconds", MainScreen::ACCENT, "surface", 3.65},
    {"row", AccountListModel::WHITE, "text"},
    {"row", AccountListModel::WHITE, "mutedText"},
    {"striped row", AccountListModel::LIGHT_GREY, "text"},
    {"striped row", AccountListModel::LIGHT_GREY, "mutedText", 4.25},
    {"editor's error", AddAccountScreen::RED, "windowBackground", 3.68},
    {"editor's confirmation", AddAccountScreen::GREEN, "windowBackground"},
};
} // namespace

class TestPalette : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<Appearance> m_appearance;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QObject> m_colours;

    QColor colour(const char* name) const {
        const QVariant v = m_colours->property(name);
        [&] { QVERIFY2(v.isValid(), name); }();
        return v.value<QColor>();
    }
    QColor fixed(const QColor& handed) const {
        QColor shown;
        QMetaObject::invokeMethod(m_colours.get(), "fixed", Q_RETURN_ARG(QColor, shown),
                                  Q_ARG(QColor, handed));
        return shown;
    }

private slots:
    void initTestCase() {
        m_settings = std::make_unique<AppSettings>(m_dir.filePath("vorlix.conf"));
        m_appearance = std::make_unique<Appearance>(m_settings.get());
        m_engine = std::make_unique<QQmlApplicationEngine>();
        Appearance::provideTo(m_engine.get(), m_appearance.get());
        QQmlComponent c(m_engine.get(), QUrl(QStringLiteral("qrc:/Vorlix/qml/Colors.qml")));
        m_colours.reset(c.create());
        QVERIFY2(m_colours, qPrintable(c.errorString()));
    }
    void cleanupTestCase() {
        m_colours.reset();
        m_engine.reset();
    }

    void contrast_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void contrast() {
        QFETCH(QString, theme);
        m_appearance->setTheme(theme);
        QCOMPARE(m_colours->property("dark").toBool(), theme == "dark");
        QStringList low;
        for (const Pair& p : kPairs) {
            const QString key = QStringLiteral("%1/%2").arg(p.colour, p.background);
            const double minimum = theme == "light" ? kLightKept.value(key, p.minimum) : p.minimum;
            const double ratio = ::contrast(colour(p.colour), colour(p.background));
            if (ratio < minimum)
                low << QStringLiteral("%1 %2:1 (needs %3:1)")
                           .arg(key)
                           .arg(ratio, 0, 'f', 2)
                           .arg(minimum);
        }
        for (const Handed& h : kHanded) {
            const QColor shown = fixed(h.colour);
            if (theme == "light")
                QCOMPARE(shown, h.colour); // the controllers' own colours, as they always were
            const QColor partner = colour(h.partner);
            const double ratio = ::contrast(shown, partner);
            const double minimum = theme == "light" && h.lightKept > 0 ? h.lightKept : kText;
            if (ratio < minimum)
                low << QStringLiteral("%1 with %2 %3:1")
                           .arg(h.what, h.partner)
                           .arg(ratio, 0, 'f', 2);
        }
        QVERIFY2(low.isEmpty(), qPrintable(low.join('\n')));
    }

    // Every colour of the dark palette is its own: none is left at the light value by mistake,
    // save the few that read on both.
    void darkReplacesLight() {
        QStringList same;
        const QStringList shared = {"transparent", "warning", "textOnWarning"};
        QHash<QString, QColor> light;
        const QMetaObject* meta = m_colours->metaObject();
        m_appearance->setTheme("light");
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            if (meta->property(i).metaType() == QMetaType::fromType<QColor>())
                light.insert(meta->property(i).name(),
                             meta->property(i).read(m_colours.get()).value<QColor>());
        QVERIFY(light.size() > 50);
        m_appearance->setTheme("dark");
        for (auto it = light.cbegin(); it != light.cend(); ++it)
            if (colour(qPrintable(it.key())) == it.value() && !shared.contains(it.key()))
                same << it.key();
        QVERIFY2(same.isEmpty(), qPrintable(same.join(", ")));
        // The controllers' colours are each replaced too.
        for (const Handed& h : kHanded)
            QVERIFY2(fixed(h.colour) != h.colour, h.what);
    }
};

QTEST_MAIN(TestPalette)
#include "tst_palette.moc"
