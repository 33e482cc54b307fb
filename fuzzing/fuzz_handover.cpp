// Fuzzes the hand-over message reader: any bytes give a message, "not yet" or a refusal; a message
// read is exactly what the writer makes of its arguments, and a refusal stays a refusal as more
// bytes arrive.
#include "desktop/handover_message.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Status = instance::ParseResult::Status;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const instance::ParseResult r = instance::parseMessage(bytes);
    if (r.status == Status::Complete) {
        const std::optional<QByteArray> again = instance::encodeMessage(r.arguments);
        if (!again || *again != bytes)
            __builtin_trap(); // one message, one way to write it
        if (!r.error.isEmpty())
            __builtin_trap();
    }
    if (r.status == Status::Invalid && r.error.isEmpty())
        __builtin_trap(); // every refusal says why (for the log)
    // The server reads a growing buffer: what it refused early it must not accept later, and what
    // it read whole was "not yet" one byte before.
    const instance::ParseResult half = instance::parseMessage(bytes.left(bytes.size() / 2));
    if (half.status == Status::Invalid && r.status != Status::Invalid)
        __builtin_trap();
    if (half.status == Status::Complete && bytes.size() / 2 != bytes.size())
        if (r.status != Status::Invalid)
            __builtin_trap();
    if (r.status == Status::Complete && size > 0 &&
        instance::parseMessage(bytes.left(bytes.size() - 1)).status != Status::Incomplete)
        __builtin_trap();
    return 0;
}
