// Accounts store: atomic whole-file writes through QSaveFile, mode 0600.
#include "core/accounts_store.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

AccountsStore::AccountsStore(const QString& path)
    : m_path(path), m_data(nlohmann::ordered_json::object()) {
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), path));
    m_data = parse(file.readAll(), path);
}

nlohmann::ordered_json AccountsStore::parse(const QByteArray& bytes, const QString& path) {
    nlohmann::ordered_json data;
    try {
        data = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const nlohmann::json::exception& e) {
        throw VorlixError(
            QStringLiteral("Invalid JSON in %1: %2").arg(path, QString::fromUtf8(e.what())));
    }
    if (!data.is_object())
        throw VorlixError(
            QStringLiteral("Invalid JSON in %1: the top level is not an object").arg(path));
    return data;
}

bool AccountsStore::exists(const char* key) const {
    return m_data.contains(key);
}

nlohmann::ordered_json AccountsStore::get(const char* key) const {
    auto it = m_data.find(key);
    if (it == m_data.end())
        throw VorlixError(QStringLiteral("KeyError: %1").arg(QString::fromUtf8(key)));
    return *it;
}

void AccountsStore::put(const char* key, const nlohmann::ordered_json& array) {
    nlohmann::ordered_json member = nlohmann::ordered_json::object();
    member["list"] = array;
    nlohmann::ordered_json next = m_data;
    next[key] = std::move(member);
    std::swap(m_data, next);
    try {
        write();
    } catch (...) {
        std::swap(m_data, next);
        throw;
    }
}

nlohmann::ordered_json AccountsStore::toJsonArray(const AccountList& accounts) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    array.get_ref<nlohmann::ordered_json::array_t&>().reserve(accounts.size());
    for (const Account& a : accounts)
        array.push_back(a.json());
    return array;
}

void AccountsStore::write() const {
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        throw VorlixError(QStringLiteral("Cannot create directory %1").arg(info.absolutePath()));
    const std::string text =
        m_data.dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    const bool isNew = !info.exists();
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), m_path));
    // A new file is owner-only; an existing one keeps its rights (QSaveFile copies them).
    if (isNew)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), m_path));
    if (!file.commit())
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), m_path));
}

namespace accounts_file {
Account sampleAccount() {
    return makeAccount({{"name", "Test Account [Default]"},
                        {"secret", "VORLIXDEMOSECRETKEY23456"},
                        {"issuer", "Dud Ivozudov iv Ivedire"},
                        {"digits", 6},
                        {"period", 30}});
}
} // namespace accounts_file
