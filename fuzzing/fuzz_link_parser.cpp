// Fuzzes the otpauth link parser: any text gives a record or a VorlixError, nothing else.
#include "core/errors.h"
#include "core/otpauth_link.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString url = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const Account a = otpauth_link::parse_otpauth_url(url);
        if (a.secret().isEmpty())
            __builtin_trap(); // a parsed link always carries a secret
        (void)a.redacted();
    } catch (const VorlixError&) {
    }
    return 0;
}
