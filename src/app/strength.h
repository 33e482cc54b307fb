// The strength of a new password for the layout: the meter's level and whether to ask once more
// before the password is taken.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class PasswordStrength : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum Level { None, Weak, Fair, Strong };
    Q_ENUM(Level)

    using QObject::QObject;

    // None for an empty text; Weak under 10^8 guesses, Fair under 10^10, Strong from there on.
    Q_INVOKABLE static int level(const QString& password);
};
