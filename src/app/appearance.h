// The window's colour scheme: the user's choice (follow the desktop, light or dark) and, from it,
// whether the dark palette is drawn. The layout's colour table binds to `dark` and nothing else
// decides it. Following the desktop, the first frame uses the scheme the desktop had last time
// (kept in the settings); the desktop's answer, read after that frame, and its later changes
// arrive through setSystemDark().
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppSettings;
class QJSEngine;
class QQmlEngine;

class Appearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "system", "light" or "dark"; any other value is taken as "system".
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
public:
    // Without settings nothing is kept: the scheme follows a desktop that prefers light. (No
    // default constructor: the layouts get theirs from create().)
    explicit Appearance(AppSettings* settings, QObject* parent = nullptr);

    // The layouts of `engine` draw with `appearance` (called before they are loaded); an engine
    // given none has one of its own, light.
    static void provideTo(QQmlEngine* engine, Appearance* appearance);
    static Appearance* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    QString theme() const { return m_theme; }
    void setTheme(const QString& theme);
    bool isDark() const { return m_dark; }
    bool systemDark() const { return m_systemDark; }
    // The desktop's preference, as it is now.
    void setSystemDark(bool dark);

signals:
    void themeChanged();
    void darkChanged();

private:
    void update();

    AppSettings* m_settings;
    QString m_theme;
    bool m_systemDark;
    bool m_dark = false;
};
