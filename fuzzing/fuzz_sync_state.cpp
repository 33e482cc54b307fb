// Fuzzes the reader of the merged sync state that other devices' files carry: any JSON gives a
// state or a VorlixError, and a state read back behaves: it writes back as it was read, joins
// itself to no change, holds no change against its own view, and takes a new order of that view.
#include "core/errors.h"
#include "fuzz_common.h"
#include "sync/state.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto json = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
    if (json.is_discarded())
        return 0;
    syncing::State state;
    try {
        state = syncing::State::fromJson(json);
    } catch (const VorlixError&) {
        return 0;
    }
    if (!(syncing::State::fromJson(state.toJson()) == state))
        __builtin_trap();
    syncing::State twice = state;
    twice.join(state);
    if (!(twice == state))
        __builtin_trap();
    syncing::Clock clock(QStringLiteral("fuzz"), state.latest());
    AccountList list = state.view();
    if (!state.changesFrom(list, clock, 1000).isEmpty())
        __builtin_trap();
    std::reverse(list.begin(), list.end());
    syncing::State moved = state;
    moved.join(state.changesFrom(list, clock, 2000));
    const AccountList after = moved.view();
    if (after.size() != list.size())
        __builtin_trap();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (syncing::idOf(after[i]) != syncing::idOf(list[i]))
            __builtin_trap();
    for (const syncing::Deleted& d : state.recentlyDeleted(1000))
        moved.join(state.restore(d.id, clock, 3000));
    return 0;
}
