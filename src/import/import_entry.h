// Shared by the readers (not installed with the library's interface): building an entry through
// the editor's validation, and reading JSON values as the editor's text fields.
#pragma once

#include "core/account_form.h"
#include "core/json_input.h"
#include "import/account_import.h"

#include <QLoggingCategory>
#include <nlohmann/json.hpp>

Q_DECLARE_LOGGING_CATEGORY(lcImport) // import readers

namespace account_import::detail {

using Json = nlohmann::ordered_json;

// Refusal reasons of the readers.
inline const QString kUnsupportedType = QStringLiteral("Unsupported type: %1");
inline const QString kUnsupportedAlgorithm = QStringLiteral("Unsupported algorithm: %1");
inline const QString kNotText = QStringLiteral("The value of '%1' is not text");
inline const QString kNotObject = QStringLiteral("Not an account record");
inline const QString kInvalidJson = QStringLiteral("Invalid JSON at %1");
inline const QString kNotALink = QStringLiteral("Not an otpauth link");

// An exported account of any kind, its type and algorithm in the format's words (any case):
// refused by name when its codes are of a kind we cannot make (mOTP, Yandex, MD5, any other
// type or algorithm), otherwise built by the editor's whole form, its message as the reason.
Entry kindEntry(const QString& where, const account_form::Fields& fields);
// The editor's save: `account` set, or the editor's message as the reason.
Entry buildEntry(const QString& where, const QString& name, const QString& issuer,
                 const QString& secret, const QString& digits, const QString& period);
// Puts the groups (blank and repeated names left out), the favourite mark and the note a format
// holds into an entry's record; a refused entry stays as it is.
void keepOrganisation(Entry& entry, const QStringList& groups, bool favorite, const QString& note);
// The text names of a JSON array (anything else: none).
QStringList textsOf(const Json& array);
Entry refusedEntry(const QString& where, const QString& name, const QString& issuer,
                   const QString& reason);

// A JSON value as the text the editor's number fields would hold: whole numbers in decimal,
// text as it stands, a missing value empty (the field's default), anything else in its JSON
// form (so 6.0 or true fail as the editor fails on them).
QString fieldText(const Json& object, const char* key);
// Text members: nullopt when present but not text; empty when missing.
std::optional<QString> textMember(const Json& object, const char* key);

// Why JSON text was refused, at `place` ("line L, column C"): "Invalid JSON at PLACE" for broken
// syntax, otherwise the reason and the place ("A number is too large at PLACE", "Nested deeper
// than 64 levels at PLACE"); the reason alone without a place (a value used as a type it is not).
QString jsonReason(const json_input::Problem& problem, const QString& place);
// The whole input as JSON. Throws ImportError: kUnknownFormat when it is not JSON text, or its
// jsonReason() when it is JSON refused for another reason (a number too large, too deep).
Json parseWhole(const QByteArray& data);

// "WHERE, " + inner, or inner alone.
QString joinWhere(const QString& outer, const QString& inner);

} // namespace account_import::detail

namespace account_import::detail {
// One otpauth:// link read as the editor's link mode reads it. `labelPrefix`, where the label
// starts with it percent-encoded, is cut off before the link is read (the HTML backup writes one
// before every name; it does not count against the name's length limit).
Entry linkEntry(const QString& link, const QString& where, const QString& labelPrefix = QString());
} // namespace account_import::detail

namespace account_import::detail {
// The JSON exports, from their already parsed text.
Entries aegisEntries(const Json& file);
Entries twoFasEntries(const Json& file);
Entries andOtpEntries(const Json& file);
Entries accountsFileEntries(const Json& file);
} // namespace account_import::detail

namespace account_import::detail {
// While alive, the link parser's info lines are off: they narrate one link handed over by the
// system, and an import of thousands of links would push everything else out of the log (and
// spend most of its time writing them). Its error lines stay.
class QuietLinkLog {
public:
    QuietLinkLog();
    ~QuietLinkLog();
    QuietLinkLog(const QuietLinkLog&) = delete;
    QuietLinkLog& operator=(const QuietLinkLog&) = delete;
};
} // namespace account_import::detail
