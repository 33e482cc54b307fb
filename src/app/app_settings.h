// The user's settings (an INI file, never the accounts file): auto-lock minutes, how long a
// copied code stays on the clipboard, the window's last size and place, its colour scheme, and
// whether closing the window leaves the program running in the tray.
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
    Q_PROPERTY(bool keep_in_tray READ keepInTray WRITE setKeepInTray NOTIFY keep_in_trayChanged)
public:
    static constexpr int kDefaultAutoLockMinutes = 5;
    static constexpr int kDefaultClipboardClearSeconds = 30;

    // `path` is the INI file; empty: `$XDG_CONFIG_HOME/vorlix/vorlix.conf`.
    explicit AppSettings(const QString& path = QString(), QObject* parent = nullptr);
    static QString defaultPath();
    QString path() const { return m_settings->fileName(); }
    // The file itself, for the parts that keep settings of their own in it (the backups).
    QSettings& qsettings() const { return *m_settings; }

    // 0 means never.
    int autoLockMinutes() const;
    void setAutoLockMinutes(int minutes);
    // 0 means never.
    int clipboardClearSeconds() const;
    void setClipboardClearSeconds(int seconds);
    // Whether the protected file's key is kept in the desktop keyring (the lock sets it).
    bool rememberInKeyring() const;
    void setRememberInKeyring(bool on);
    // The window's geometry when the program last quit; an invalid rectangle when none was kept.
    QRect windowGeometry() const;
    void setWindowGeometry(const QRect& geometry);
    // The group the main screen's list shows (empty: all) and the order of its rows.
    QString groupFilter() const;
    void setGroupFilter(const QString& group);
    int sortOrder() const;
    void setSortOrder(int order);
    // "system" (follow the desktop, the default), "light" or "dark".
    QString theme() const;
    void setTheme(const QString& theme);
    // Whether the desktop preferred a dark scheme when it was last asked (false when never).
    bool systemDark() const;
    void setSystemDark(bool dark);
    // Off unless turned on.
    bool keepInTray() const;
    void setKeepInTray(bool keep);

signals:
    void auto_lock_minutesChanged();
    void clipboard_clear_secondsChanged();
    void keep_in_trayChanged();

private:
    int readInt(const char* key, int fallback) const;
    std::unique_ptr<QSettings> m_settings;
};
