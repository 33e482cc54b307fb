// Whether the session and system buses can be reached without starting one; D-Bus watchers ask
// before they connect, so a machine without a bus logs no connection error.
#pragma once

#include <QFileInfo>
#include <QString>
#include <QtGlobal>

namespace bus_presence {
// An address given, or the user's bus socket where systemd puts it (what the bus library falls
// back to).
inline bool sessionBusExpected() {
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

inline bool systemBusExpected() {
    return qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS") ||
           QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket"));
}
} // namespace bus_presence
