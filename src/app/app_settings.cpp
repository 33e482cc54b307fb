// Settings in an INI file through QSettings; values out of range fall back to the defaults.
#include "app_settings.h"

#include "core/settings_file.h"
#include "keyring/keyring.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// The getters keep no copy: they read the QSettings object each time and turn what they find into
// a usable value, since the file may hold anything. The setters write and sync in the same call
// instead of leaving the write to the event loop. Those with a signal first compare with their own
// getter, so a binding that writes back what it has just read causes neither a write nor a signal.
// The signal goes out last, when a handler that calls the getter sees the new value.
const char* const kAutoLock = "lock/auto_lock_minutes";
const char* const kClipboardClear = "clipboard/clear_seconds";
const char* const kWindowGeometry = "window/geometry";
const char* const kGroupFilter = "list/group";
const char* const kSortOrder = "list/order";
// The orders by name, in the order of AccountFilterModel::Order.
const char* const kOrders[] = {"own", "name", "issuer", "most_used", "recently_used"};
const char* const kTheme = "appearance/theme";
const char* const kSystemScheme = "appearance/system_scheme";
const char* const kKeepInTray = "tray/keep_running";
} // namespace

AppSettings::AppSettings(const QString& path, QObject* parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(path.isEmpty() ? defaultPath() : path,
                                                              QSettings::IniFormat)) {}

QString AppSettings::defaultPath() {
    return settings_file::defaultPath();
}

// An absent key, text that is no number and a negative number all give the fallback: "abc" or "-3"
// under the auto-lock key reads as 5. Zero passes, because it stands for never.
int AppSettings::readInt(const char* key, int fallback) const {
    bool ok = false;
    const int v = m_settings->value(QLatin1String(key), fallback).toInt(&ok);
    return ok && v >= 0 ? v : fallback;
}

bool AppSettings::rememberInKeyring() const {
    return m_settings->value(QLatin1String(keyring::kRememberSetting), false).toBool();
}

void AppSettings::setRememberInKeyring(bool on) {
    m_settings->setValue(QLatin1String(keyring::kRememberSetting), on);
    m_settings->sync();
}

int AppSettings::autoLockMinutes() const {
    return readInt(kAutoLock, kDefaultAutoLockMinutes);
}

void AppSettings::setAutoLockMinutes(int minutes) {
    // The comparison is with the value in effect, not with the stored text: while nothing is
    // stored, setting 5 equals the default and writes nothing.
    if (minutes < 0 || minutes == autoLockMinutes())
        return;
    m_settings->setValue(QLatin1String(kAutoLock), minutes);
    m_settings->sync();
    emit auto_lock_minutesChanged();
}

int AppSettings::clipboardClearSeconds() const {
    return readInt(kClipboardClear, kDefaultClipboardClearSeconds);
}

void AppSettings::setClipboardClearSeconds(int seconds) {
    if (seconds < 0 || seconds == clipboardClearSeconds())
        return;
    m_settings->setValue(QLatin1String(kClipboardClear), seconds);
    m_settings->sync();
    emit clipboard_clear_secondsChanged();
}

bool AppSettings::keepInTray() const {
    return m_settings->value(QLatin1String(kKeepInTray), false).toBool();
}

void AppSettings::setKeepInTray(bool keep) {
    if (keep == keepInTray())
        return;
    m_settings->setValue(QLatin1String(kKeepInTray), keep);
    m_settings->sync();
    emit keep_in_trayChanged();
}

QRect AppSettings::windowGeometry() const {
    const QVariant value = m_settings->value(QLatin1String(kWindowGeometry));
    // An absent key gives an empty QVariant, which cannot become a QRect, so the caller gets the
    // invalid rectangle.
    return value.canConvert<QRect>() ? value.toRect() : QRect();
}

void AppSettings::setWindowGeometry(const QRect& geometry) {
    // A rectangle without width or height is dropped, so the last usable geometry stays in the
    // file.
    if (!geometry.isValid() || geometry == windowGeometry())
        return;
    m_settings->setValue(QLatin1String(kWindowGeometry), geometry);
    m_settings->sync();
}

QString AppSettings::groupFilter() const {
    return m_settings->value(QLatin1String(kGroupFilter)).toString();
}

void AppSettings::setGroupFilter(const QString& group) {
    if (group == groupFilter())
        return;
    m_settings->setValue(QLatin1String(kGroupFilter), group);
    m_settings->sync();
}

int AppSettings::sortOrder() const {
    // The file holds the order's name and callers use its index in kOrders, so "issuer" gives 2.
    // An absent or unknown name gives 0, the "own" order.
    const QString name = m_settings->value(QLatin1String(kSortOrder)).toString();
    for (int i = 0; i < int(std::size(kOrders)); ++i)
        if (name == QLatin1String(kOrders[i]))
            return i;
    return 0;
}

void AppSettings::setSortOrder(int order) {
    // The range check must come first, as the index is used on kOrders below.
    if (order < 0 || order >= int(std::size(kOrders)) || order == sortOrder())
        return;
    m_settings->setValue(QLatin1String(kSortOrder), QLatin1String(kOrders[order]));
    m_settings->sync();
}

QString AppSettings::theme() const {
    const QString value = m_settings->value(QLatin1String(kTheme)).toString();
    return value == QLatin1String("light") || value == QLatin1String("dark")
               ? value
               : QStringLiteral("system");
}

// Stores the text as given; theme() does the filtering and reads any unknown word as "system".
void AppSettings::setTheme(const QString& theme) {
    m_settings->setValue(QLatin1String(kTheme), theme);
    m_settings->sync();
}

bool AppSettings::systemDark() const {
    return m_settings->value(QLatin1String(kSystemScheme)).toString() == QLatin1String("dark");
}

void AppSettings::setSystemDark(bool dark) {
    m_settings->setValue(QLatin1String(kSystemScheme),
                         dark ? QStringLiteral("dark") : QStringLiteral("light"));
    m_settings->sync();
}
