// The user's settings (an INI file, never the accounts file): auto-lock minutes, how long a
// copied code stays on the clipboard, and the window's last size and place.
#pragma once

#include <QObject>
#include <QRect>
#include <QSettings>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AppSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    Q_PROPERTY(int auto_lock_minutes READ autoLockMinutes WRITE setAutoLockMinutes NOTIFY
                   auto_lock_minutesChanged)
    Q_PROPERTY(int clipboard_clear_seconds READ clipboardClearSeconds WRITE setClipboardClearSeconds
                   NOTIFY clipboard_clear_secondsChanged)
public:
    static constexpr int kDefaultAutoLockMinutes = 5;
    static constexpr int kDefaultClipboardClearSeconds = 30;

    // `path` is the INI file; empty: `$XDG_CONFIG_HOME/vorlix/vorlix.conf`.
    explicit AppSettings(const QString& path = QString(), QObject* parent = nullptr);
    static QString defaultPath();
    QString path() const { return m_settings->fileName(); }

    // 0 means never.
    int autoLockMinutes() const;
    void setAutoLockMinutes(int minutes);
    // 0 means never.
    int clipboardClearSeconds() const;
    void setClipboardClearSeconds(int seconds);
    // The window's geometry when the program last quit; an invalid rectangle when none was kept.
    QRect windowGeometry() const;
    void setWindowGeometry(const QRect& geometry);
    // The group the main screen's list shows (empty: all) and the order of its rows.
    QString groupFilter() const;
    void setGroupFilter(const QString& group);
    int sortOrder() const;
    void setSortOrder(int order);

signals:
    void auto_lock_minutesChanged();
    void clipboard_clear_secondsChanged();

private:
    int readInt(const char* key, int fallback) const;
    std::unique_ptr<QSettings> m_settings;
};
