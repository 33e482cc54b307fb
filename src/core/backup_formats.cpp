// Backup formats (to be completed).
#include "core/backup_formats.h"

namespace export_utils {
QString generate_txt_content(const AccountList&) {
    return {};
}
QString generate_html_content(const AccountList&, const QString&) {
    return {};
}
} // namespace export_utils
