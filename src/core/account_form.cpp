// The editor's save validation: number fields, the Base32 secret and the new record.
#include "core/account_form.h"

#include "core/account_rules.h"
#include "core/base32.h"
#include "core/otp.h"
#include "core/text_rules.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace {
const QString kInvalidDigits = QStringLiteral("Error: Invalid digits.");
const QString kDigitsRange = QStringLiteral("Error: Digits must be between 2 and 16");
const QString kInvalidPeriod = QStringLiteral("Error: Invalid period.");
const QString kPeriodRange = QStringLiteral("Error: The period must be between 5 and 120 seconds.");
const QString kEmptySecret = QStringLiteral("Error: The secret key cannot be empty.");
const QString kInvalidSecret = QStringLiteral("Error: The key is not a valid Base32 key.");
const QString kUntitled = QStringLiteral("Untitled Account");
const QString kErrorPrefix = QStringLiteral("Error: ");
const QString kInvalidCounter =
    QStringLiteral("Error: The counter must be a whole number of 0 or more.");
const QString kInvalidType = QStringLiteral("Error: Unsupported type.");
const QString kInvalidAlgorithm = QStringLiteral("Error: Unsupported algorithm.");

// A typed whole number: trimmed, empty gives `fallback`, else an optional sign and ASCII digits.
std::optional<qint64> typedWhole(const QString& typed, qint64 fallback) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return fallback;
    return text_rules::parseWhole(text, text_rules::Sign::Allowed);
}
} // namespace

namespace account_form {
std::variant<Account, QString> build_account(const QString& name, const QString& issuer,
                                             const QString& secret, const QString& digits,
                                             const QString& period) {
    // Only U+0020 goes: a tab or line break in the secret is an error, not a separator.
    const QString normalized = base32::normalized(secret);
    if (const QString tooLong = account_rules::nameOrIssuerTooLong(name, issuer);
        !tooLong.isEmpty())
        return kErrorPrefix + tooLong;

    const auto d = typedWhole(digits, account_rules::kDefaultDigits);
    if (!d)
        return kInvalidDigits;
    if (!account_rules::digitsInRange(*d))
        return kDigitsRange;

    const auto p = typedWhole(period, account_rules::kDefaultPeriod);
    if (!p)
        return kInvalidPeriod;
    if (!account_rules::periodInRange(*p))
        return kPeriodRange;

    if (normalized.isEmpty())
        return kEmptySecret;
    if (const QString tooLong = account_rules::secretTooLong(normalized); !tooLong.isEmpty())
        return kErrorPrefix + tooLong;
    // The secrets the code generator can use, checked as it reads them (filled with "=" to a
    // multiple of 8); the record keeps the secret as typed, without that fill.
    if (!base32::isValidBase32(normalized))
        return kInvalidSecret;

    return makeAccount({{"name", (name.isEmpty() ? kUntitled : name).toStdString()},
                        {"issuer", issuer.toStdString()},
                        {"secret", normalized.toStdString()},
                        {"digits", int(*d)},
                        {"period", int(*p)}});
}

std::variant<Account, QString> build_account(const Fields& f) {
    const QString type = f.type.isEmpty()
                             ? QStringLiteral("totp")
                             : text_rules::knownName(f.type, {"totp", "hotp", "steam"}, QString());
    if (type.isEmpty())
        return kInvalidType;
    const bool steam = type == u"steam";
    auto built = build_account(f.name, f.issuer, f.secret,
                               steam ? QString::number(otp::kSteamDigits) : f.digits,
                               steam ? QString::number(otp::kSteamPeriod) : f.period);
    Account* account = std::get_if<Account>(&built);
    if (!account)
        return built;
    const QString algorithm =
        steam || f.algorithm.isEmpty()
            ? QStringLiteral("SHA1")
            : text_rules::knownName(f.algorithm, {"SHA1", "SHA256", "SHA512"}, QString());
    if (algorithm.isEmpty())
        return kInvalidAlgorithm;
    qint64 counter = 0;
    if (type == u"hotp") {
        const std::optional<qint64> n = text_rules::parseWholeUncapped(f.counter.trimmed());
        if (!n)
            return kInvalidCounter;
        counter = *n;
    }
    account->setOptionalKey("type", type.toStdString());
    account->setOptionalKey("algorithm", algorithm.toStdString());
    account->setOptionalKey("counter", counter);
    nlohmann::ordered_json groups = nlohmann::ordered_json::array();
    for (const QString& typed : f.groups) {
        const std::string g = typed.trimmed().toStdString();
        if (!g.empty() && std::find(groups.begin(), groups.end(), g) == groups.end())
            groups.push_back(g);
    }
    account->setOptionalKey("groups", groups);
    account->setOptionalKey("note", f.note.toStdString());
    return built;
}

Account apply_form(const Account& before, const Account& built) {
    Account after =
        before.isObject() ? before : Account::fromJson(nlohmann::ordered_json::object());
    const nlohmann::ordered_json& from = built.json();
    for (const char* key : kFormKeys) {
        const auto it = from.find(key);
        const bool optional =
            std::find_if(std::begin(kOptionalKeys), std::end(kOptionalKeys), [key](const char* k) {
                return std::string_view(k) == key;
            }) != std::end(kOptionalKeys);
        if (optional)
            after.setOptionalKey(key, it == from.end() ? nlohmann::ordered_json() : *it);
        else if (it != from.end())
            after.json()[key] = *it; // in place when present, else after the others
    }
    return after;
}

Account reapply_edit(const Account& before, const Account& after, const Account& current) {
    if (!current.isObject() || !before.isObject() || !after.isObject())
        return after;
    Account result(current);
    const nlohmann::ordered_json& was = before.json();
    const nlohmann::ordered_json& now = after.json();
    const auto isOptional = [](const std::string& key) {
        return std::find_if(std::begin(kOptionalKeys), std::end(kOptionalKeys),
                            [&key](const char* k) { return key == k; }) != std::end(kOptionalKeys);
    };
    const auto reapply = [&](const std::string& key) {
        if (key == "groups")
            return;
        const auto b = was.find(key);
        const auto a = now.find(key);
        if ((b == was.end()) == (a == now.end()) && (b == was.end() || *b == *a))
            return; // left alone
        if (isOptional(key))
            result.setOptionalKey(key.c_str(), a == now.end() ? nlohmann::ordered_json() : *a);
        else if (a == now.end())
            result.json().erase(key);
        else
            result.json()[key] = *a;
    };
    for (const auto& item : now.items())
        reapply(item.key());
    for (const auto& item : was.items())
        if (!now.contains(item.key()))
            reapply(item.key());

    const QStringList from = before.groups();
    const QStringList to = after.groups();
    QStringList groups = current.groups();
    bool regrouped = false;
    for (const QString& name : from)
        if (!to.contains(name))
            regrouped |= groups.removeAll(name) > 0;
    for (const QString& name : to)
        if (!from.contains(name) && !groups.contains(name)) {
            groups.append(name);
            regrouped = true;
        }
    if (regrouped) {
        nlohmann::ordered_json names = nlohmann::ordered_json::array();
        for (const QString& name : groups)
            names.push_back(name.toStdString());
        result.setOptionalKey("groups", names);
    }

    nlohmann::ordered_json& json = result.json();
    if (const auto id = json.find("id"); id != json.end() && std::next(id) != json.end()) {
        nlohmann::ordered_json kept = *id;
        json.erase("id");
        json["id"] = std::move(kept);
    }
    return result;
}
} // namespace account_form
