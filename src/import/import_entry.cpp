// Entries built through the editor's validation, and JSON values read as its text fields.
#include "import/import_entry.h"

#include "core/account_form.h"
#include "core/account_rules.h"
#include "core/logging.h"
#include "core/text_rules.h"

Q_LOGGING_CATEGORY(lcImport, "vorlix.import", QtDebugMsg)

namespace account_import::detail {

Entry kindEntry(const QString& where, const account_form::Fields& f) {
    // The limits are said without the editor's "Error: ", and before its other rules.
    for (const QString& tooLong : {account_rules::nameOrIssuerTooLong(f.name, f.issuer),
                                   account_rules::secretTooLong(f.secret)})
        if (!tooLong.isEmpty())
            return refusedEntry(where, f.name, f.issuer, tooLong);
    // Kinds whose codes we cannot make are refused by their name in the file.
    const QString type = f.type.isEmpty()
                             ? QStringLiteral("totp")
                             : text_rules::knownName(f.type, {"totp", "hotp", "steam"}, QString());
    if (type.isEmpty())
        return refusedEntry(where, f.name, f.issuer, kUnsupportedType.arg(f.type));
    if (type != u"steam" && !f.algorithm.isEmpty() &&
        text_rules::knownName(f.algorithm, {"SHA1", "SHA256", "SHA512"}, QString()).isEmpty())
        return refusedEntry(where, f.name, f.issuer, kUnsupportedAlgorithm.arg(f.algorithm));
    auto built = account_form::build_account(f);
    if (auto* message = std::get_if<QString>(&built))
        return refusedEntry(where, f.name, f.issuer, *message);
    Account& account = std::get<Account>(built);
    Entry entry;
    entry.name = account.name();
    entry.issuer = account.issuer();
    entry.account = std::move(account);
    entry.where = where;
    return entry;
}

Entry buildEntry(const QString& where, const QString& name, const QString& issuer,
                 const QString& secret, const QString& digits, const QString& period) {
    return kindEntry(
        where,
        {.name = name, .issuer = issuer, .secret = secret, .digits = digits, .period = period});
}

Entry refusedEntry(const QString& where, const QString& name, const QString& issuer,
                   const QString& reason) {
    Entry entry;
    entry.name = name;
    entry.issuer = issuer;
    entry.reason = reason;
    entry.where = where;
    return entry;
}

QString fieldText(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        return QString();
    if (it->is_string())
        return QString::fromStdString(it->get_ref<const std::string&>());
    if (it->is_number_unsigned())
        return QString::number(it->get<quint64>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    return QString::fromStdString(it->dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<QString> textMember(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        return QString();
    if (!it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string&>());
}

QString jsonReason(const json_input::Problem& problem, const QString& place) {
    const QString reason = problem.reason.left(1).toUpper() + problem.reason.mid(1);
    if (place.isEmpty())
        return reason;
    if (problem.kind == json_input::Problem::Kind::Syntax)
        return kInvalidJson.arg(place);
    return reason + QStringLiteral(" at ") + place;
}

Json parseWhole(const QByteArray& data) {
    json_input::Problem refused;
    std::optional<Json> json = json_input::read(data, refused);
    if (!json && refused.kind == json_input::Problem::Kind::Syntax)
        throw ImportError(kUnknownFormat);
    if (!json)
        throw ImportError(jsonReason(refused, json_input::placeOf(data, refused.offset)));
    return std::move(*json);
}

namespace {
// The filter in force before the outermost QuietLinkLog, and how many are alive (readers run on
// one thread at a time).
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;
int g_quietDepth = 0;

void quietLinkFilter(QLoggingCategory* category) {
    if (g_previousFilter)
        g_previousFilter(category);
    if (category == &lcIntents())
        category->setEnabled(QtInfoMsg, false);
}
} // namespace

QuietLinkLog::QuietLinkLog() {
    (void)lcIntents(); // built before the filter runs, which compares with it
    if (g_quietDepth++ == 0)
        g_previousFilter = QLoggingCategory::installFilter(quietLinkFilter);
}

QuietLinkLog::~QuietLinkLog() {
    if (--g_quietDepth == 0)
        QLoggingCategory::installFilter(g_previousFilter);
}

QString joinWhere(const QString& outer, const QString& inner) {
    return outer.isEmpty() ? inner : outer + QStringLiteral(", ") + inner;
}

} // namespace account_import::detail

namespace account_import::detail {
void keepOrganisation(Entry& entry, const QStringList& groups, bool favorite, const QString& note) {
    if (!entry.account)
        return;
    Json names = Json::array();
    QStringList kept;
    for (const QString& group : groups) {
        const QString name = group.trimmed();
        if (name.isEmpty() || kept.contains(name))
            continue;
        kept.append(name);
        names.push_back(name.toStdString());
    }
    entry.account->setOptionalKey("groups", names);
    entry.account->setOptionalKey("favorite", favorite);
    entry.account->setOptionalKey("note", note.toStdString());
}

QStringList textsOf(const Json& array) {
    QStringList out;
    if (array.is_array())
        for (const Json& value : array)
            if (value.is_string())
                out.append(QString::fromStdString(value.get_ref<const std::string&>()));
    return out;
}
} // namespace account_import::detail
