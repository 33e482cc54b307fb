// Core throughput: codes, links, backup texts, and the accounts file at 10,000 accounts.
#include "core/accounts_store.h"
#include "core/backup_formats.h"
#include "core/otpauth_link.h"
#include "core/totp_logic.h"

#include "core/logging.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
// Names differ by index while every account shares one secret, so the cost of the benchmarks grows
// with the count alone.
AccountList makeAccounts(int n) {
    AccountList list;
    list.reserve(n);
    for (int i = 0; i < n; ++i)
        list.append(
            makeAccount({{"name", QStringLiteral("user%1@example.com").arg(i).toStdString()},
                         {"issuer", "Example & Co"},
                         {"secret", "JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI"},
                         {"digits", 6},
                         {"period", 30}}));
    return list;
}

void BM_generate_totp(benchmark::State& state) {
    const QString secret = QStringLiteral("JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI");
    // The time moves on by 30 before each call, which is one whole period, so no two iterations
    // ask for the same code: the first runs at 1700000030, the second at 1700000060.
    qint64 t = 1700000000;
    for (auto _ : state)
        benchmark::DoNotOptimize(totp_logic::generate_totp_at(secret, 6, 30, t += 30));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_generate_totp);

void BM_parse_otpauth_url(benchmark::State& state) {
    const QString url = QStringLiteral(
        "otpauth://totp/"
        "ACME%20Co:john.doe@example.com?secret=JBFHX9CSUMMI2IFV&issuer=ACME+Co&digits=8&period=60");
    for (auto _ : state)
        benchmark::DoNotOptimize(otpauth_link::parse_otpauth_url(url));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_parse_otpauth_url);

void BM_txt_backup(benchmark::State& state) {
    // Built ahead of the loop, so the figure covers the making of the text and not of the
    // accounts.
    const AccountList list = makeAccounts(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(export_utils::generate_txt_content(list));
}
// The single account shows the fixed cost; 100 and 10,000 show how the time grows with the list.
BENCHMARK(BM_txt_backup)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_html_backup(benchmark::State& state) {
    const AccountList list = makeAccounts(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(export_utils::generate_html_content(
            list, QStringLiteral("Vorlix-BAK-2026-01-01-00-00-00")));
}
BENCHMARK(BM_html_backup)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_save_accounts(benchmark::State& state) {
    QTemporaryDir dir;
    const AccountList list = makeAccounts(int(state.range(0)));
    const QString path = dir.filePath(QStringLiteral("accounts.json"));
    // The conversion to JSON is inside the loop and counts towards the figure together with the
    // save; only the list itself is ready beforehand.
    for (auto _ : state)
        AccountsStore(path).put("accounts", AccountsStore::toJsonArray(list));
}
BENCHMARK(BM_save_accounts)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_load_accounts(benchmark::State& state) {
    // Two files read in turn: the store never finds the one it read last, so every read parses.
    QTemporaryDir dir;
    const QString paths[2] = {dir.filePath(QStringLiteral("a.json")),
                              dir.filePath(QStringLiteral("b.json"))};
    // Both files must be complete before the timed loop, which only reads them.
    for (const QString& p : paths)
        AccountsStore(p).put("accounts",
                             AccountsStore::toJsonArray(makeAccounts(int(state.range(0)))));
    int turn = 0;
    for (auto _ : state) {
        // The remainder picks a.json for turns 0, 2, 4 and b.json for 1, 3, 5. The store is made
        // anew in each iteration, so its construction is timed too.
        AccountsStore store(paths[turn++ % 2]);
        AccountList loaded = *store.records("accounts");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_load_accounts)->Arg(10000)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv) {
    // The parser's log lines are part of its work in the app; the figures keep them on.
    logging::install();
    // Takes the library's own flags out of argc and argv, so it has to come before the benchmarks
    // are run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
