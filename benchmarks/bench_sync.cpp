// The merge of three devices' sync files at 10,000 accounts: each device's whole state and their
// pending changes (1,000 together) joined and shown, from the states, from their parsed JSON and
// from their text; one whole state to JSON and back, and its text parsed; and the diff of a
// 10,000-record list with a handful of changes, and of a new one.
//   cmake --build build --target bench_sync && build/benchmarks/bench_sync
#include "sync/state.h"

#include <benchmark/benchmark.h>
#include <random>

using syncing::Clock;
using syncing::State;

namespace {
constexpr int kAccounts = 10000;
constexpr int kPending = 1000;
constexpr qint64 kStart = 1767400000000;

AccountList makeAccounts() {
    AccountList list;
    list.reserve(kAccounts);
    for (int i = 0; i < kAccounts; ++i) {
        Account a =
            makeAccount({{"name", QStringLiteral("user%1@example.com").arg(i).toStdString()},
                         {"issuer", "Example & Co"},
                         {"secret", "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"},
                         {"digits", 6},
                         {"period", 30}});
        if (i % 10 == 0)
            a.setOptionalKey("groups", {"Work"});
        list.append(a);
    }
    syncing::giveIds(list);
    return list;
}

// Three devices that share the same 10,000 accounts, then change a third of 1,000 each.
struct Devices {
    State base;               // every device's state once the accounts were made
    std::vector<State> whole; // each device's state with its own changes
    std::vector<State> pending;
    Devices() {
        Clock first(QStringLiteral("device-0"));
        base = State().changesFrom(makeAccounts(), first, kStart);
        std::mt19937 random(7);
        for (int d = 0; d < 3; ++d) {
            Clock clock(QStringLiteral("device-%1").arg(d), first.last());
            AccountList list = base.view();
            for (int i = 0; i < kPending / 3; ++i) {
                const int at = int(random() % quint32(list.size()));
                switch (i % 5) {
                case 0:
                    list[at].json()["name"] = "renamed " + std::to_string(i);
                    break;
                case 1:
                    list[at].setOptionalKey("note", "a note " + std::to_string(d));
                    break;
                case 2:
                    list.move(at, int(random() % quint32(list.size())));
                    break;
                case 3:
                    list.removeAt(at);
                    break;
                default:
                    list.append(makeAccount({{"name", "new"},
                                             {"secret", "JBSWY3DP"},
                                             {"id", syncing::newId().toStdString()}}));
                }
            }
            State changes = base.changesFrom(list, clock, kStart + 1000 * (d + 1));
            State mine = base;
            mine.join(changes);
            whole.push_back(std::move(mine));
            pending.push_back(std::move(changes));
        }
    }
};

const Devices& devices() {
    static const Devices d;
    return d;
}

// Device 0's pass: its own state, the others' whole states and the pending changes, then the list.
void BM_merge_three_devices(benchmark::State& state) {
    const Devices& d = devices();
    for (auto _ : state) {
        State merged = d.whole[0];
        for (int i : {1, 2})
            merged.join(d.whole[size_t(i)]);
        for (const State& p : d.pending)
            merged.join(p);
        benchmark::DoNotOptimize(merged.view());
    }
}
BENCHMARK(BM_merge_three_devices)->Unit(benchmark::kMillisecond);

std::vector<std::string> fileTexts() {
    std::vector<std::string> files;
    for (const State& s : devices().whole)
        files.push_back(s.toJson().dump());
    for (const State& s : devices().pending)
        files.push_back(s.toJson().dump());
    return files;
}

// The same from the six files' JSON as parsed (parsing and decryption left out): each read,
// then joined, then the list.
void BM_merge_three_devices_from_json(benchmark::State& state) {
    std::vector<nlohmann::ordered_json> parsed;
    for (const std::string& text : fileTexts())
        parsed.push_back(nlohmann::ordered_json::parse(text));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<nlohmann::ordered_json> files = parsed;
        state.ResumeTiming();
        State merged;
        for (auto& file : files)
            merged.join(State::fromJson(std::move(file)));
        benchmark::DoNotOptimize(merged.view());
        state.PauseTiming();
        files.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_merge_three_devices_from_json)->Unit(benchmark::kMillisecond);

// And from the six files' text: everything but the decryption.
void BM_merge_three_devices_from_text(benchmark::State& state) {
    const std::vector<std::string> files = fileTexts();
    for (auto _ : state) {
        State merged;
        for (const auto& file : files)
            merged.join(State::fromJson(nlohmann::ordered_json::parse(file)));
        benchmark::DoNotOptimize(merged.view());
    }
}
BENCHMARK(BM_merge_three_devices_from_text)->Unit(benchmark::kMillisecond);

void BM_state_to_json(benchmark::State& state) {
    const State& s = devices().whole[0];
    for (auto _ : state)
        benchmark::DoNotOptimize(s.toJson());
}
BENCHMARK(BM_state_to_json)->Unit(benchmark::kMillisecond);

void BM_state_from_json(benchmark::State& state) {
    const auto json = devices().whole[0].toJson();
    for (auto _ : state)
        benchmark::DoNotOptimize(State::fromJson(json));
    state.counters["bytes"] = double(json.dump().size());
}
BENCHMARK(BM_state_from_json)->Unit(benchmark::kMillisecond);

// The text each file holds, parsed: the part of reading a file that is not decryption.
void BM_state_parse_text(benchmark::State& state) {
    const std::string text = devices().whole[0].toJson().dump();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text));
}
BENCHMARK(BM_state_parse_text)->Unit(benchmark::kMillisecond);

// A pass with five edits in a list read back from the view.
void BM_changes_of_a_few_edits(benchmark::State& state) {
    const State& s = devices().whole[0];
    AccountList list = s.view();
    for (int i = 0; i < 5; ++i)
        list[i * 1000].json()["name"] = "edited";
    Clock clock(QStringLiteral("device-0"), s.latest());
    for (auto _ : state)
        benchmark::DoNotOptimize(s.changesFrom(list, clock, kStart + 10000));
}
BENCHMARK(BM_changes_of_a_few_edits)->Unit(benchmark::kMillisecond);

// The same against a state just read from its file, which holds no views yet.
void BM_changes_against_a_state_read(benchmark::State& state) {
    const State s = State::fromJson(devices().whole[0].toJson());
    AccountList list = devices().whole[0].view();
    for (int i = 0; i < 5; ++i)
        list[i * 1000].json()["name"] = "edited";
    Clock clock(QStringLiteral("device-0"), s.latest());
    for (auto _ : state)
        benchmark::DoNotOptimize(s.changesFrom(list, clock, kStart + 10000));
}
BENCHMARK(BM_changes_against_a_state_read)->Unit(benchmark::kMillisecond);

void BM_view(benchmark::State& state) {
    const State& s = devices().whole[0];
    for (auto _ : state)
        benchmark::DoNotOptimize(s.view());
}
BENCHMARK(BM_view)->Unit(benchmark::kMillisecond);

void BM_view_of_a_state_read(benchmark::State& state) {
    const State s = State::fromJson(devices().whole[0].toJson());
    for (auto _ : state)
        benchmark::DoNotOptimize(s.view());
}
BENCHMARK(BM_view_of_a_state_read)->Unit(benchmark::kMillisecond);

// The first pass after sync is turned on: every record is new.
void BM_changes_of_a_new_list(benchmark::State& state) {
    const AccountList list = makeAccounts();
    for (auto _ : state) {
        Clock clock(QStringLiteral("device-0"));
        benchmark::DoNotOptimize(State().changesFrom(list, clock, kStart));
    }
}
BENCHMARK(BM_changes_of_a_new_list)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
