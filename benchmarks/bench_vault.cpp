// Unlocking the protected accounts file: key derivation with the default limits and with the
// candidates around them, decryption and a protected save at typical file sizes.
#include "core/accounts_store.h"
#include "vault/envelope.h"

#include <benchmark/benchmark.h>

namespace {
std::string accountsFileText(int n) {
    AccountList list;
    for (int i = 0; i < n; ++i)
        list.append(
            makeAccount({{"name", QStringLiteral("user%1@example.com").arg(i).toStdString()},
                         {"secret", "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"},
                         {"issuer", "Example & Co"},
                         {"digits", 6},
                         {"period", 30}}));
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["accounts"]["list"] = AccountsStore::toJsonArray(list);
    return AccountsStore::toText(root);
}

const QByteArray kPassword("correct horse battery staple");

// What unlocking costs the user: read the header, derive the key, decrypt (default limits).
void BM_unlock(benchmark::State& state) {
    const std::string text = accountsFileText(int(state.range(0)));
    const QByteArray envelope =
        vault::seal(vault::deriveKey(kPassword, vault::newKdfParams()), text);
    for (auto _ : state) {
        const vault::Key key = vault::deriveKey(kPassword, vault::readHeader(envelope));
        benchmark::DoNotOptimize(vault::open(key, envelope).size());
    }
    state.SetLabel(QStringLiteral("opslimit %1, memlimit %2 MiB, %3 KiB file")
                       .arg(vault::kDefaultOpsLimit)
                       .arg(vault::kDefaultMemLimit >> 20)
                       .arg(envelope.size() / 1024)
                       .toStdString());
}
BENCHMARK(BM_unlock)
    ->Arg(50)
    ->Arg(1000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The candidates the defaults were chosen from: (opslimit, memlimit in MiB).
void BM_deriveKey(benchmark::State& state) {
    const vault::KdfParams params =
        vault::newKdfParams(quint64(state.range(0)), size_t(state.range(1)) << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(vault::deriveKey(kPassword, params).isNull());
}
BENCHMARK(BM_deriveKey)
    ->Args({2, 64})
    ->Args({3, 64})
    ->Args({4, 64})
    ->Args({2, 128})
    ->Args({3, 128})
    ->Args({3, 256})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Every save once unlocked: encrypt afresh with the key kept from the unlock.
void BM_protectedSaveText(benchmark::State& state) {
    const std::string text = accountsFileText(int(state.range(0)));
    const vault::Key key = vault::deriveKey(kPassword, vault::newKdfParams(1, 8192));
    for (auto _ : state)
        benchmark::DoNotOptimize(vault::seal(key, text).size());
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(text.size()));
}
BENCHMARK(BM_protectedSaveText)->Arg(50)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Decrypting alone, the part of the unlock that grows with the file.
void BM_openWithKey(benchmark::State& state) {
    const std::string text = accountsFileText(int(state.range(0)));
    const vault::Key key = vault::deriveKey(kPassword, vault::newKdfParams(1, 8192));
    const QByteArray envelope = vault::seal(key, text);
    for (auto _ : state)
        benchmark::DoNotOptimize(vault::open(key, envelope).size());
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(text.size()));
}
BENCHMARK(BM_openWithKey)->Arg(50)->Arg(1000)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
