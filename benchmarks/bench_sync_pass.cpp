// One sync pass on a device whose shared folder holds three devices' files, each with the same
// 10,000 accounts (a snapshot each) and together 1,000 changes not yet merged here (their logs):
// decrypting, parsing, joining and the list's view. Cold: every file read (a device that has just
// joined, or whose state was forgotten); warm: the snapshots read before and skipped by their
// signatures, as in every pass after the first.
#include "core/account.h"
#include "sync/engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace syncing;

namespace {
constexpr int kAccounts = 10000;
constexpr int kChanges = 1000;
constexpr int kRuns = 5;
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1798970000000);

struct Device {
    QString accounts;
    LocalState state = newLocalState();
    AccountList list;
};

void pass(Device& d, const QString& folder, const vault::Key& key, const QDateTime& now) {
    Pass p = run(folder, key, std::move(d.state), d.list, lockPath(d.accounts), now);
    d.list = std::move(p.list);
    d.state = std::move(p.state);
}

double median(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString shared = dir.filePath("shared");
    QDir().mkpath(shared);
    const vault::Key key = join(shared, "bench words", 1, 8192);
    std::vector<Device> devices(4);
    for (size_t i = 0; i < devices.size(); ++i)
        devices[i].accounts = dir.filePath(QStringLiteral("d%1-accounts.json").arg(i));

    QDateTime now = kStart;
    Device& a = devices[0];
    for (int i = 0; i < kAccounts; ++i)
        a.list.append(makeAccount({{"name", "user" + std::to_string(i) + "@example.com"},
                                   {"issuer", "Issuer " + std::to_string(i % 300)},
                                   {"secret", "JBSWY3DPEHPK3PXP"},
                                   {"groups", nlohmann::ordered_json::array({"Work"})}}));
    pass(a, shared, key, now = now.addSecs(1));
    for (int i = 1; i < 3; ++i)
        pass(devices[i], shared, key, now = now.addSecs(1)); // each writes its snapshot
    // The pending changes: a third of them made on each of the three devices.
    for (int i = 0; i < 3; ++i) {
        Device& d = devices[size_t(i)];
        for (int c = i; c < kChanges; c += 3)
            d.list[c].json()["issuer"] = "Changed " + std::to_string(c);
        pass(d, shared, key, now = now.addSecs(1));
    }

    // The fourth device has joined before and merged the snapshots (warm), or not (cold).
    Device& reader = devices[3];
    pass(reader, shared, key, now = now.addSecs(1));
    const LocalState joined = reader.state;
    std::vector<double> cold, warm;
    for (int run = 0; run < kRuns; ++run) {
        for (const bool known : {false, true}) {
            Device d = reader;
            d.state = joined;
            if (!known) {
                d.state.merged = State();
                d.state.signatures.clear();
                d.list.clear();
            } else {
                // As before the three logs' changes arrived.
                for (auto it = d.state.signatures.begin(); it != d.state.signatures.end();)
                    it = it->first.endsWith(QLatin1String(".log")) ? d.state.signatures.erase(it)
                                                                   : std::next(it);
            }
            QElapsedTimer timer;
            timer.start();
            pass(d, shared, key, now.addSecs(2));
            (known ? warm : cold).push_back(double(timer.nsecsElapsed()) / 1e6);
            if (d.list.size() != kAccounts) {
                std::fprintf(stderr, "the pass gave %lld accounts\n", qlonglong(d.list.size()));
                return 1;
            }
        }
    }
    // Where a cold pass goes: reading the files (decrypting and parsing), joining, the view.
    QElapsedTimer timer;
    timer.start();
    Reading reading = read(shared, key, reader.state.own, {});
    const double readMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    State merged;
    merged.join(reading.state);
    const double joinMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    const qsizetype shown = merged.view().size();
    const double viewMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("cold pass: read %.1f ms, join %.1f ms, view %.1f ms (%lld accounts)\n", readMs,
                joinMs, viewMs, qlonglong(shown));
    std::printf("sync pass, 3 devices' files of %d accounts each, %d pending changes: "
                "cold %.1f ms, warm %.1f ms (median of %d; budget 300 ms)\n",
                kAccounts, kChanges, median(cold), median(warm), kRuns);
    return median(cold) <= 300 ? 0 : 1;
}
