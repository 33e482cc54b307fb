// The accounts file: one JSON object read when opened and written whole, atomically, owner-only.
#pragma once

#include "core/account.h"

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>

class AccountsStore {
public:
    // Reads the file when it exists; throws VorlixError when it cannot be read or is not JSON.
    // A file that is byte for byte what this process last read or wrote (same file, size and
    // modification time) is not parsed again.
    explicit AccountsStore(const QString& path);

    QString filename() const { return m_path; }
    bool exists(const char* key) const;
    nlohmann::ordered_json get(const char* key) const; // throws when the member is missing
    // Sets member `key` to {"list": array} and writes the whole file at once.
    void put(const char* key, nlohmann::ordered_json array);

    static nlohmann::ordered_json toJsonArray(const AccountList& accounts);
    // The file's content as the store reads it; throws VorlixError when it is not a JSON object.
    static nlohmann::ordered_json parse(const QByteArray& bytes, const QString& path);
    // The text written to the file: the same bytes as dump(2, ' ', true).
    static std::string toText(const nlohmann::ordered_json& data);

private:
    using Data = std::shared_ptr<const nlohmann::ordered_json>;
    void write(const nlohmann::ordered_json& data) const;

    QString m_path;
    Data m_data;
};

namespace accounts_file {
constexpr const char* kFileName = "accounts.json";
// The record written on the first start; the secret is a demonstration value of our own.
Account sampleAccount();
} // namespace accounts_file
