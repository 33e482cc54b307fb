// Fuzzes the protected accounts file's reader: any bytes are refused as damaged or like a wrong
// password, or open to exactly the text the seed envelope holds; never a crash, never other text.
#include "fuzz_common.h"
#include "vault/envelope.h"

#include <cstdlib>
#include <string_view>

namespace {
// The seed corpus's envelope holds this text, sealed under this key (small limits: no
// derivation happens per input, the key is made once).
constexpr std::string_view kSealedText = "{\n  \"accounts\": {\n    \"list\": []\n  }\n}";

const vault::Key& fixedKey() {
    static const vault::Key key = vault::deriveKey(
        QByteArrayView("fuzz password"), vault::KdfParams{QByteArray("0123456789abcdef"), 1, 8192});
    return key;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietLogs();
    (void)fixedKey();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)vault::isEnvelope(bytes);
    try {
        const vault::KdfParams params = vault::readHeader(bytes);
        if (params.salt.size() != vault::kSaltBytes || params.opslimit > vault::kMaxOpsLimit ||
            params.memlimit > vault::kMaxMemLimit)
            std::abort(); // a header the reader should have refused
    } catch (const vault::Damaged&) {
    }
    try {
        const vault::SecureBuffer plain = vault::open(fixedKey(), bytes);
        if (plain.view() != kSealedText)
            std::abort(); // decrypted into something never sealed
    } catch (const vault::Damaged&) {
    } catch (const vault::WrongPassword&) {
    }
    return 0;
}
