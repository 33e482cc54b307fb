// The TXT and HTML backup texts.
#pragma once

#include "core/account.h"

namespace export_utils {
QString generate_txt_content(const AccountList& accounts);
QString generate_html_content(const AccountList& accounts, const QString& filename);
} // namespace export_utils
