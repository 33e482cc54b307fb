// Account record: value equality that ignores key order, and a log form without the secret.
#include "core/account.h"

namespace {
bool unorderedEqual(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !unorderedEqual(it.value(), *other))
                return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!unorderedEqual(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

QString reprValue(const nlohmann::ordered_json& v) {
    if (v.is_string()) {
        QString s = QString::fromStdString(v.get<std::string>());
        s.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('\''), QLatin1String("\\'"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.is_null())
        return QStringLiteral("None");
    return QString::fromStdString(
        v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}
} // namespace

Account Account::fromJson(const nlohmann::ordered_json& json) {
    Account a;
    a.m_json = json;
    return a;
}

bool Account::operator==(const Account& other) const {
    return unorderedEqual(m_json, other.m_json);
}

bool Account::has(const char* key) const {
    return m_json.is_object() && m_json.contains(key);
}

QString Account::text(const char* key, const QString& fallback) const {
    if (!m_json.is_object())
        return fallback;
    auto it = m_json.find(key);
    if (it == m_json.end() || !it->is_string())
        return fallback;
    return QString::fromStdString(it->get<std::string>());
}

QString Account::redacted() const {
    if (!m_json.is_object())
        return reprValue(m_json);
    QStringList parts;
    for (auto it = m_json.begin(); it != m_json.end(); ++it) {
        if (it.key() == "secret")
            continue;
        parts << QLatin1Char('\'') + QString::fromStdString(it.key()) + QStringLiteral("': ") +
                     reprValue(it.value());
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

Account makeAccount(std::initializer_list<std::pair<const char*, nlohmann::ordered_json>> pairs) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [k, v] : pairs)
        j[k] = v;
    return Account::fromJson(j);
}
