// The colour scheme: the theme kept in the settings, the desktop's last scheme, and the one
// switch the layouts bind to.
#include "appearance.h"

#include "app_settings.h"

#include <QQmlEngine>

namespace {
// Derives one flag, dark, from the chosen theme and the desktop's scheme. Both setters store their
// input, keep it in the settings if there are any, and end in update(), which signals only a real
// change. An engine finds its object through a property, so provideTo() must run before create().
const char* const kEngineProperty = "vorlixAppearance";
} // namespace

Appearance::Appearance(AppSettings* settings, QObject* parent)
    : QObject(parent), m_settings(settings),
      m_theme(settings ? settings->theme() : QStringLiteral("system")),
      m_systemDark(settings && settings->systemDark()) {
    update();
}

void Appearance::provideTo(QQmlEngine* engine, Appearance* appearance) {
    engine->setProperty(kEngineProperty, QVariant::fromValue<QObject*>(appearance));
}

Appearance* Appearance::create(QQmlEngine* engine, QJSEngine*) {
    auto* given = qobject_cast<Appearance*>(engine->property(kEngineProperty).value<QObject*>());
    if (!given)
        return new Appearance(nullptr); // the engine owns it
    // Without this the QML engine would take the singleton as its own and delete it.
    QJSEngine::setObjectOwnership(given, QJSEngine::CppOwnership);
    return given;
}

void Appearance::setTheme(const QString& theme) {
    const QString value = theme == QLatin1String("light") || theme == QLatin1String("dark")
                              ? theme
                              : QStringLiteral("system");
    if (value == m_theme)
        return;
    m_theme = value;
    if (m_settings)
        m_settings->setTheme(value);
    emit themeChanged();
    update();
}

void Appearance::setSystemDark(bool dark) {
    if (m_settings && dark != m_settings->systemDark())
        m_settings->setSystemDark(dark);
    if (dark == m_systemDark)
        return;
    // Remembered under a fixed theme too, so that a later return to "system" has the right scheme.
    m_systemDark = dark;
    update();
}

void Appearance::update() {
    const bool dark =
        m_theme == QLatin1String("dark") || (m_theme == QLatin1String("system") && m_systemDark);
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged();
}
