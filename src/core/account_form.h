// The editor's save validation as a pure function.
#pragma once

#include "core/account.h"

#include <variant>

namespace account_form {
// The new record (keys name, issuer, secret, digits, period) or the exact status message.
std::variant<Account, QString> build_account(const QString& name, const QString& issuer,
                                             const QString& secret, const QString& digits,
                                             const QString& period);

// Every field of the editor's form. Type, algorithm and counter are the texts of the record's
// keys ("totp", "hotp", "steam"; "SHA1", "SHA256", "SHA512"; the counter as typed), any case;
// empty type and algorithm are "totp" and "SHA1".
struct Fields {
    QString name, issuer, secret, digits, period;
    QString type, algorithm, counter;
    QStringList groups;
    QString note;
};
// The five fields' rules and messages first, then the kinds': a counter-based record needs a
// counter of 0 to 9223372036854775807 ("Error: The counter must be a whole number of 0 or
// more."); a Steam record has digits 5 and period 30 whatever was typed. The record's keys: the
// five of the form above, then the optional keys that differ from their defaults.
std::variant<Account, QString> build_account(const Fields& fields);

// The keys the form shows (the five above, type, algorithm, counter, groups, note).
inline constexpr const char* kFormKeys[] = {"name", "issuer",    "secret",  "digits", "period",
                                            "type", "algorithm", "counter", "groups", "note"};
// What an edit saves: `before` with the form's keys taken from `built` (changed in place, added
// in the record's order, removed where `built` has none), every other key kept where it stands.
Account apply_form(const Account& before, const Account& built);
// The edit that made `after` of `before`, made again on `current` (the same record as it is now,
// which another device or program may have changed meanwhile): each key the edit changed takes
// its new value (or goes), the groups it added or took out are added to or taken out of
// current's, and every key the edit left alone keeps current's value. A record's "id" stays its
// last key.
Account reapply_edit(const Account& before, const Account& after, const Account& current);
} // namespace account_form
