// Fuzzes the accounts-file reader and the record readers every screen relies on: any file gives
// records or a VorlixError that names a place and quotes nothing, and no record crashes the code,
// the log form or the backups.
#include "core/accounts_store.h"
#include "core/backup_formats.h"
#include "core/errors.h"
#include "core/totp_logic.h"
#include "fuzz_common.h"

#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    nlohmann::ordered_json root;
    try {
        root = AccountsStore::parse(bytes, QStringLiteral("fuzz.json"));
    } catch (const VorlixError& e) {
        // The failure is described by its place, never by the text read there.
        const std::string_view message = e.what();
        if (message.find("last read") != std::string_view::npos)
            __builtin_trap();
        if (message.find("top level") == std::string_view::npos &&
            (message.find("line ") == std::string_view::npos ||
             message.find("column ") == std::string_view::npos))
            __builtin_trap();
        return 0;
    }
    if (!root.contains("accounts") || !root["accounts"].is_object())
        return 0;
    const auto& member = root["accounts"];
    if (!member.contains("list") || !member["list"].is_array())
        return 0;
    AccountList accounts;
    for (const auto& record : member["list"]) {
        const Account a = Account::fromJson(record);
        accounts.append(a);
        (void)a.redacted();
        (void)a.name();
        (void)(a == accounts.first());
        try {
            (void)totp_logic::generate_for_account(a, 1700000000);
        } catch (const VorlixError&) {
        }
    }
    (void)export_utils::generate_txt_content(accounts);
    try {
        (void)export_utils::generate_html_content(accounts, QStringLiteral("fuzz.html"));
    } catch (const VorlixError&) {
    }
    return 0;
}
