// One account record: an ordered JSON value that keeps its key order, compared by value, and
// the identity the list that holds it gives it for the run.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>

// Copies share the value until one of them is changed through json(): a list of ten thousand
// records read from the file holds them once, not once in the file's tree and again here.
class Account {
public:
    Account();
    // Copies only: a moved-from record must still hold a value.
    Account(const Account&) = default;
    Account& operator=(const Account&) = default;
    static Account fromJson(const nlohmann::ordered_json& json);
    // A record that shares `json` (often a part of a larger value kept alive by the same
    // pointer) instead of copying it; `json` must never change while it is shared.
    static Account fromShared(std::shared_ptr<const nlohmann::ordered_json> json);
    const nlohmann::ordered_json& json() const { return *m_json; }
    // Writable access takes a copy of its own first when the value is shared.
    nlohmann::ordered_json& json();

    // Same keys with equal values; the order of keys does not count.
    bool operator==(const Account& other) const;
    bool operator!=(const Account& other) const { return !(*this == other); }
    // Whether both hold the very same value (a copy of one another): equal without reading it.
    bool sharesValueWith(const Account& other) const { return m_json == other.m_json; }

    bool isObject() const { return m_json->is_object(); }
    bool has(const char* key) const;
    // Text of a key, or `fallback` when the key is missing or not text.
    QString text(const char* key, const QString& fallback = QString()) const;
    // The readers' view: issuer empty when missing.
    QString name() const { return text("name"); }
    QString issuer() const { return text("issuer"); }
    QString secret() const { return text("secret"); }

    // The optional keys, with the value each has when the key is absent (or not of its type).
    QString type() const;       // "totp", "hotp" or "steam"
    QString algorithm() const;  // "SHA1", "SHA256" or "SHA512"
    qint64 counter() const;     // the counter of the next counter-based code
    QStringList groups() const; // empty
    bool favorite() const;      // false
    QString note() const;       // empty
    QString icon() const;       // empty = chosen from the issuer; "none" = no icon
    // Sets an optional key: removed when `value` is its default (null, "", false, [], "totp",
    // "SHA1", 0), replaced in place when present, otherwise inserted after the record's other
    // keys and in kOptionalKeys order among the optional keys already there.
    void setOptionalKey(const char* key, const nlohmann::ordered_json& value);

    // Who the record is for this run: given by the list that holds it when it enters that list,
    // never written to a file and never compared (two records are equal by value alone). 0 for a
    // record that is in no list.
    quint64 id() const { return m_id; }
    // A copy of this record that carries `id` (what the list's owner hands out).
    Account withId(quint64 id) const {
        Account copy(*this);
        copy.m_id = id;
        return copy;
    }

    // For log lines: keys and values in the record's order, the secret left out.
    QString redacted() const;

private:
    Account(std::shared_ptr<const nlohmann::ordered_json> json, bool writable)
        : m_json(std::move(json)), m_writable(writable) {}
    std::shared_ptr<const nlohmann::ordered_json> m_json;
    // Whether m_json was made here as a value that may be changed (not one shared in).
    bool m_writable = false;
    quint64 m_id = 0;
};

using AccountList = QList<Account>;

// The optional keys of a record, in the order they are written after its other keys.
inline constexpr const char* kOptionalKeys[] = {"type",     "algorithm", "counter", "groups",
                                                "favorite", "note",      "icon"};

// Appends `text` quoted for the log: single quotes unless it holds one and no double quote,
// control and invisible characters escaped, so one logged value cannot pass for another.
void appendQuoted(QString& out, const QString& text);

// Builds a record from key/value pairs in the given order.
Account makeAccount(std::initializer_list<std::pair<const char*, nlohmann::ordered_json>> pairs);
