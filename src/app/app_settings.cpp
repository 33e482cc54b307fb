// Settings in an INI file through QSettings; values out of range fall back to the defaults.
#include "app_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const char* const kAutoLock = "lock/auto_lock_minutes";
const char* const kClipboardClear = "clipboard/clear_seconds";
const char* const kWindowGeometry = "window/geometry";
const char* const kGroupFilter = "list/group";
const char* const kSortOrder = "list/order";
// The orders by name, in the order of AccountFilterModel::Order.
const char* const kOrders[] = {"own", "name", "issuer", "most_used", "recently_used"};
} // namespace

AppSettings::AppSettings(const QString& path, QObject* parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(path.isEmpty() ? defaultPath() : path,
                                                              QSettings::IniFormat)) {}

QString AppSettings::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("vorlix/vorlix.conf"));
}

int AppSettings::readInt(const char* key, int fallback) const {
    bool ok = false;
    const int v = m_settings->value(QLatin1String(key), fallback).toInt(&ok);
    return ok && v >= 0 ? v : fallback;
}

int AppSettings::autoLockMinutes() const {
    return readInt(kAutoLock, kDefaultAutoLockMinutes);
}

void AppSettings::setAutoLockMinutes(int minutes) {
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

QRect AppSettings::windowGeometry() const {
    const QVariant value = m_settings->value(QLatin1String(kWindowGeometry));
    return value.canConvert<QRect>() ? value.toRect() : QRect();
}

void AppSettings::setWindowGeometry(const QRect& geometry) {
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
    const QString name = m_settings->value(QLatin1String(kSortOrder)).toString();
    for (int i = 0; i < int(std::size(kOrders)); ++i)
        if (name == QLatin1String(kOrders[i]))
            return i;
    return 0;
}

void AppSettings::setSortOrder(int order) {
    if (order < 0 || order >= int(std::size(kOrders)) || order == sortOrder())
        return;
    m_settings->setValue(QLatin1String(kSortOrder), QLatin1String(kOrders[order]));
    m_settings->sync();
}
