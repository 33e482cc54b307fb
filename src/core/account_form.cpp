// Editor validation (to be completed).
#include "core/account_form.h"

namespace account_form {
std::variant<Account, QString> build_account(const QString&, const QString&, const QString&,
                                             const QString&, const QString&) {
    return QStringLiteral("not implemented");
}
} // namespace account_form
