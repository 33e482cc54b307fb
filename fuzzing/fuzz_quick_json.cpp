// Fuzzes the accounts file's quick JSON reader against the library's: whatever it reads must be
// JSON the library reads to the very same value, kinds of numbers and key order included.
#include "core/quick_json.h"
#include "support/same_json.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* text = reinterpret_cast<const char*>(data);
    nlohmann::ordered_json quick;
    if (!quick_json::read(text, text + size, quick))
        return 0;
    const auto library = nlohmann::ordered_json::parse(text, text + size, nullptr, false);
    if (library.is_discarded() || !sameJson(quick, library))
        __builtin_trap();
    return 0;
}
