// The program's version, as the window's label and `vorlix --version` show it: one place for both.
#pragma once

#include <QString>

namespace vorlix {
inline const QString kVersion = QStringLiteral("v4.4.30-LX");
// The program's licence, as an SPDX identifier.
inline const QString kLicense = QStringLiteral("GPL-3.0-or-later");
} // namespace vorlix
