// The running platform's name as the build target gives it ("linux", "win", "macosx", "android").
#pragma once

#include <QString>

namespace platform {
QString name();
} // namespace platform
