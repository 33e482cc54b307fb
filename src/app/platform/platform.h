// The running platform's name ("linux", "win", "macosx", "android", ...), overridable by tests.
#pragma once

#include <QString>

namespace platform {
QString name();
void setNameOverride(const QString& name); // empty: back to the real one
} // namespace platform
