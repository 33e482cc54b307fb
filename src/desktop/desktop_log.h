// The desktop intake's logging category.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDesktop) // hand-over, QR codes, screen capture, link queue
