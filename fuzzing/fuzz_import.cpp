// Fuzzes one import reader, chosen at build time (FUZZ_READER): any input gives entries or an
// ImportError, every accepted entry is a record the editor would save unchanged, and the merge
// of the entries into a list never fails.
#include "core/account_form.h"
#include "fuzz_common.h"
#include "import/account_merge.h"

using namespace account_import;

namespace {
Entries readInput(const QByteArray& bytes) {
    const QString reader = QStringLiteral(FUZZ_READER);
    if (reader == QLatin1String("txt"))
        return readVorlixTxt(bytes);
    if (reader == QLatin1String("html"))
        return readVorlixHtml(bytes);
    if (reader == QLatin1String("links"))
        return readOtpauthLinks(bytes);
    if (reader == QLatin1String("transfer")) // the input is the payload of one code
        return readTransferLink(QStringLiteral("otpauth-migration://offline?data=") +
                                QString::fromLatin1(bytes.toBase64()));
    if (reader == QLatin1String("aegis"))
        return readAegis(bytes);
    if (reader == QLatin1String("2fas"))
        return readTwoFas(bytes);
    if (reader == QLatin1String("andotp"))
        return readAndOtp(bytes);
    return readData(bytes).entries; // "detect": format detection and whichever reader it picks
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Entries entries;
    try {
        entries = readInput(bytes);
    } catch (const ImportError&) {
        return 0;
    }
    for (const Entry& e : entries) {
        if (e.refused()) {
            if (e.reason.isEmpty())
                __builtin_trap(); // a refusal always says why
            continue;
        }
        const Account& a = *e.account;
        account_form::Fields fields{a.name(),
                                    a.issuer(),
                                    a.secret(),
                                    QString::number(a.json().value("digits", 0)),
                                    QString::number(a.json().value("period", 0)),
                                    a.type(),
                                    a.algorithm(),
                                    QString::number(a.counter()),
                                    a.groups(),
                                    a.note()};
        auto again = account_form::build_account(fields);
        if (std::holds_alternative<Account>(again))
            std::get<Account>(again).setOptionalKey("favorite", a.favorite());
        if (!std::holds_alternative<Account>(again) || std::get<Account>(again).json() != a.json())
            __builtin_trap(); // not a record the editor could have saved
    }
    MergePlan plan =
        planMerge({makeAccount({{"name", "a"}, {"secret", "JBSWY3DPEHPK3PXP"}})}, entries);
    for (qsizetype i = 0; i < plan.size(); ++i)
        (void)plan.at(i).statusText();
    (void)applyMerge({}, plan);
    return 0;
}
