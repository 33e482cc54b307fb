// The two named screens, the current one and the direction of the slide between them.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Screen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are created by the application")
public:
    explicit Screen(const QString& name, QObject* parent = nullptr)
        : QObject(parent), m_name(name) {}
    QString screenName() const { return m_name; }
    // Whether the screen manager shows this screen now.
    bool isCurrent() const { return m_current; }
    virtual void on_enter() {}
    virtual void on_leave() {}

signals:
    // A switch this screen asks for ("left" towards the editor, "right" back to main).
    void navigationRequested(const QString& name, const QString& direction);

private:
    friend class ScreenManager;
    QString m_name;
    bool m_current = false;
};

class ScreenManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY currentChanged)
    Q_PROPERTY(QString transition_direction READ transitionDirection WRITE setTransitionDirection
                   NOTIFY transition_directionChanged)
public:
    explicit ScreenManager(QObject* parent = nullptr) : QObject(parent) {}

    void add_widget(Screen* screen);
    Screen* get_screen(const QString& name) const;
    bool has_screen(const QString& name) const { return get_screen(name) != nullptr; }

    QString current() const { return m_current; }
    // Makes `name` current: the old screen's on_leave, then the new one's on_enter.
    Q_INVOKABLE void setCurrent(const QString& name);
    // A switch with its slide direction ("left" towards the editor, "right" back to main).
    Q_INVOKABLE void switchTo(const QString& name, const QString& direction);

    QString transitionDirection() const { return m_direction; }
    void setTransitionDirection(const QString& direction);

signals:
    void currentChanged();
    void transition_directionChanged();

private:
    QList<Screen*> m_screens;
    QString m_current;
    QString m_direction = QStringLiteral("left");
};
