// The desktop intake's logging category.
#include "desktop/desktop_log.h"

Q_LOGGING_CATEGORY(lcDesktop, "vorlix.desktop", QtDebugMsg)
