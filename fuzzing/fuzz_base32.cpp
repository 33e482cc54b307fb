// Fuzzes the strict Base32 rule, the decoder and writer, and the code generator on top of them.
#include "core/base32.h"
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
    const bool valid = base32::isValidBase32(secret);
    try {
        const QByteArray key = totp_logic::decode_base32(secret);
        if (!valid)
            __builtin_trap(); // the validity test and the decoder are one rule
        if (key.size() > secret.size())
            __builtin_trap(); // decoding never grows the text
        // The normalised secret, filled or not, is the same key.
        if (base32::decode(base32::normalized(secret)) != key ||
            base32::decode(base32::padded(secret)) != key)
            __builtin_trap();
    } catch (const VorlixError&) {
        if (valid)
            __builtin_trap();
    }
    // Any bytes written as Base32 read back as the same bytes.
    const QByteArray raw(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString text = base32::encode(raw);
    if (!base32::isValidBase32(text) || base32::decode(text) != raw)
        __builtin_trap();
    try {
        const QString code = totp_logic::generate_totp_at(secret, digits, 30, 1234567890);
        if (code.size() != digits)
            __builtin_trap();
    } catch (const VorlixError&) {
    }
    return 0;
}
