// One account record: an ordered JSON value that keeps its key order, compared by value.
#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>

// Copies share the value until one of them is changed through json(): lists of thousands of
// records are copied and compared on every change, and a record's copy must cost no more than a
// pointer's. A value is never changed while shared, so copies may be read on other threads.
class Account {
public:
    Account()
        : m_json(std::make_shared<nlohmann::ordered_json>(nlohmann::ordered_json::object())) {}
    // Copies only: a moved-from record must still hold a value.
    Account(const Account&) = default;
    Account& operator=(const Account&) = default;
    static Account fromJson(const nlohmann::ordered_json& json);
    const nlohmann::ordered_json& json() const { return *m_json; }
    nlohmann::ordered_json& json() {
        if (m_json.use_count() > 1)
            m_json = std::make_shared<nlohmann::ordered_json>(*m_json);
        return *m_json;
    }

    // Same keys with equal values; the order of keys does not count.
    bool operator==(const Account& other) const;
    bool operator!=(const Account& other) const { return !(*this == other); }

    bool isObject() const { return m_json->is_object(); }
    bool has(const char* key) const;
    // Text of a key, or `fallback` when the key is missing or not text.
    QString text(const char* key, const QString& fallback = QString()) const;
    // The readers' view: issuer empty when missing.
    QString name() const { return text("name"); }
    QString issuer() const { return text("issuer"); }
    QString secret() const { return text("secret"); }

    // For log lines: keys and values in the record's order, the secret left out.
    QString redacted() const;

private:
    explicit Account(std::shared_ptr<nlohmann::ordered_json> json) : m_json(std::move(json)) {}
    std::shared_ptr<nlohmann::ordered_json> m_json;
};

using AccountList = QList<Account>;

// Appends `text` quoted for the log: single quotes unless it holds one and no double quote,
// control and invisible characters escaped, so one logged value cannot pass for another.
void appendQuoted(QString& out, const QString& text);

// Builds a record from key/value pairs in the given order.
Account makeAccount(std::initializer_list<std::pair<const char*, nlohmann::ordered_json>> pairs);
