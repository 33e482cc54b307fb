// Fuzzes the strict Base32 decoder and the code generator on top of it.
#include "core/errors.h"
#include "core/totp_logic.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int digits = 1 + data[0] % 20; // also outside 2..16 on purpose
    const QString secret =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        const QByteArray key = totp_logic::decode_base32(secret);
        if (key.size() > secret.size())
            __builtin_trap(); // decoding never grows the text
    } catch (const VorlixError&) {
    }
    try {
        const QString code = totp_logic::generate_totp_at(secret, digits, 30, 1234567890);
        if (code.size() != digits)
            __builtin_trap();
    } catch (const VorlixError&) {
    }
    return 0;
}
