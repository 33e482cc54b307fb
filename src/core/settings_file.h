// Where the user's settings live, for the window and the command line alike.
#pragma once

#include <QString>

namespace settings_file {
// `$XDG_CONFIG_HOME/vorlix/vorlix.conf`, or its equivalent on the platform.
QString defaultPath();
} // namespace settings_file
