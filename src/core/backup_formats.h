// The TXT and HTML backup texts.
#pragma once

#include "core/account.h"

namespace export_utils {
QString generate_txt_content(const AccountList& accounts);
QString generate_html_content(const AccountList& accounts, const QString& filename);
// The links' rule: the UTF-8 bytes of `text`, every byte outside [A-Za-z0-9_.~-] as %XX.
void appendPercentEncoded(QString& out, const QString& text);
// Text for an HTML page: & < > " ' as entities.
void appendHtmlEscaped(QString& out, const QString& text);
} // namespace export_utils
