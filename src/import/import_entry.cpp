// Entries built through the editor's validation, and JSON values read as its text fields.
#include "import/import_entry.h"

#include "core/account_form.h"
#include "core/account_rules.h"
#include "core/logging.h"

Q_LOGGING_CATEGORY(lcImport, "vorlix.import", QtDebugMsg)

namespace account_import::detail {

Entry buildEntry(const QString& where, const QString& name, const QString& issuer,
                 const QString& secret, const QString& digits, const QString& period) {
    // The limits are said without the editor's "Error: ", and before its other rules.
    for (const QString& tooLong :
         {account_rules::nameOrIssuerTooLong(name, issuer), account_rules::secretTooLong(secret)})
        if (!tooLong.isEmpty())
            return refusedEntry(where, name, issuer, tooLong);
    auto built = account_form::build_account(name, issuer, secret, digits, period);
    if (auto* message = std::get_if<QString>(&built))
        return refusedEntry(where, name, issuer, *message);
    Account& account = std::get<Account>(built);
    Entry entry;
    entry.name = account.name();
    entry.issuer = account.issuer();
    entry.account = std::move(account);
    entry.where = where;
    return entry;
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

QPair<int, int> lineAndColumn(const QByteArray& data, size_t pos) {
    int line = 1;
    int column = 1;
    const size_t end = std::min(pos, size_t(data.size()));
    for (size_t i = 0; i < end; ++i) {
        if (data[qsizetype(i)] == '\n') {
            ++line;
            column = 1;
        } else if ((data[qsizetype(i)] & 0xC0) != 0x80) { // count characters, not UTF-8 bytes
            ++column;
        }
    }
    return {line, column};
}

Json parseWhole(const QByteArray& data) {
    Json json = Json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (json.is_discarded())
        throw ImportError(kUnknownFormat);
    return json;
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
