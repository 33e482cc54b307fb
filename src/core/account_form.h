// The editor's save validation as a pure function.
#pragma once

#include "core/account.h"

#include <variant>

namespace account_form {
// The new record (keys name, issuer, secret, digits, period) or the exact status message.
std::variant<Account, QString> build_account(const QString& name, const QString& issuer,
                                             const QString& secret, const QString& digits,
                                             const QString& period);
} // namespace account_form
