// The settings file's place under the platform's configuration folder.
#include "core/settings_file.h"

#include <QDir>
#include <QStandardPaths>

namespace settings_file {
QString defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("vorlix/vorlix.conf"));
}
} // namespace settings_file
