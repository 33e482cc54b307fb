// The program's version, as the window's label and `vorlix --version` show it: one place for both.
#pragma once

#include <QString>

namespace vorlix {
inline const QString kVersion = QStringLiteral("v4.4.30-LX");
// The program's licence, as an SPDX identifier once its owner has declared one.
inline const QString kLicense = QStringLiteral("not declared yet");
} // namespace vorlix
