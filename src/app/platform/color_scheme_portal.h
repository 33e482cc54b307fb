// The desktop's colour-scheme preference, from the settings portal on the session bus: read once
// (ReadOne, or Read of a portal older than it) and followed through SettingChanged.
#pragma once

#include <QObject>

class QDBusVariant;

class ColorSchemePortal : public QObject {
    Q_OBJECT
public:
    explicit ColorSchemePortal(QObject* parent = nullptr);

    // Asks without waiting for the answer and listens for changes; false when there is no
    // session bus. A bus without the portal, or a value that is not a number, says nothing.
    bool start();

signals:
    // The desktop prefers a dark scheme (its value 1), or not (0 no preference, 2 light).
    void preferenceChanged(bool dark);

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void read(const QString& method);
    void take(const QVariant& value);
};
