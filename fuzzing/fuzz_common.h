// Shared set-up of the fuzz targets: the core's log categories switched off (speed, no noise).
#pragma once

#include <QLoggingCategory>

inline void quietLogs() {
    QLoggingCategory::setFilterRules(QStringLiteral("vorlix.*=false"));
}
