// Import throughput at 10,000 entries: each reader up to the preview's data (entries and merge
// statuses against the list), and the one save that follows an accepted import.
#include "core/account_form.h"
#include "core/accounts_store.h"
#include "core/backup_formats.h"
#include "core/logging.h"
#include "import/account_merge.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

using namespace account_import;

namespace {
// Large enough that two bytes are needed to number the entries; keyBytes() relies on the count
// staying below 65,536.
constexpr int kEntries = 10000;
// Also the index offset of the imported records: the list in the file takes indices 0 to 199 and
// the import 200 to 10,199, so no name or key falls in both.
constexpr int kExisting = 200; // a large personal list already in the file

// A distinct 20-byte key per index, as Base32 and as raw bytes.
QByteArray keyBytes(int i) {
    QByteArray key(20, '\0');
    for (int b = 0; b < 20; ++b)
        key[b] = char((i * 131 + b * 17 + (i >> 8)) & 0xFF);
    // The mixed bytes above may repeat between indices; the index written over the first two is
    // what makes keys distinct. Index 10,199 (0x27D7) gives 0xD7, 0x27. Beyond 65,535 these two
    // bytes start over.
    key[0] = char(i & 0xFF);
    key[1] = char((i >> 8) & 0xFF);
    return key;
}
QString base32(const QByteArray& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    for (char c : bytes) {
        // Bits already written out stay above the low `bits` ones and drop off the top in time;
        // the mask below keeps them out of the result. From a first byte 0xD7 the top five bits,
        // 11010, pick index 26, '2', and three bits wait for the next byte.
        buffer = (buffer << 8) | quint8(c);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += QLatin1Char(alphabet[(buffer >> bits) & 0x1F]);
        }
    }
    return out; // 20 bytes: exactly 32 characters
}

// `n` records numbered from `offset`, built through the editor's own form. std::get throws if the
// form returns anything but an Account, so a refused input stops the run instead of shortening the
// list.
AccountList editorRecords(int n, int offset) {
    AccountList list;
    list.reserve(n);
    for (int i = 0; i < n; ++i)
        list.append(std::get<Account>(account_form::build_account(
            QStringLiteral("user%1@example.com").arg(i + offset), QStringLiteral("Example & Co"),
            base32(keyBytes(i + offset)), QStringLiteral("6"), QStringLiteral("30"))));
    return list;
}

QByteArray linksText(const AccountList& list) {
    QByteArray text;
    // The issuer is written out already escaped, and has to match the one editorRecords() gives;
    // only the name varies and is encoded here.
    for (const Account& a : list)
        text += "otpauth://totp/Example:" + QUrl::toPercentEncoding(a.name()) +
                "?secret=" + a.secret().toLatin1() + "&issuer=Example%20%26%20Co\n";
    return text;
}

QByteArray aegisText(const AccountList& list) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const Account& a : list)
        entries.push_back({{"type", "totp"},
                           {"uuid", "00000000-0000-0000-0000-000000000000"},
                           {"name", a.name().toStdString()},
                           {"issuer", a.issuer().toStdString()},
                           {"note", ""},
                           {"info",
                            {{"secret", a.secret().toStdString()},
                             {"algo", "SHA1"},
                             {"digits", 6},
                             {"period", 30}}}});
    nlohmann::ordered_json file = {{"version", 1},
                                   {"header", {{"slots", nullptr}, {"params", nullptr}}},
                                   {"db", {{"version", 3}, {"entries", entries}}}};
    return QByteArray::fromStdString(file.dump(4));
}

// Transfer codes of 10 accounts each, as a phone shows a large export.
QByteArray transferText(int n, int offset) {
    // Seven bits a byte, lowest first, the high bit set while more follow: 300 becomes 0xAC 0x02.
    // The do-while gives zero its one byte.
    const auto varint = [](QByteArray& out, quint64 v) {
        do {
            out += char((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
            v >>= 7;
        } while (v);
    };
    // A length-delimited protobuf field: the tag holds the field number above wire type 2, so
    // field 1 is 0x0A, then come the length and the bytes.
    const auto bytesField = [&](QByteArray& out, int field, const QByteArray& value) {
        varint(out, quint64(field) << 3 | 2);
        varint(out, quint64(value.size()));
        out += value;
    };
    QByteArray text;
    for (int first = 0; first < n; first += 10) {
        QByteArray payload;
        for (int i = first; i < std::min(n, first + 10); ++i) {
            QByteArray otp;
            bytesField(otp, 1, keyBytes(i + offset));
            bytesField(otp, 2, QStringLiteral("user%1@example.com").arg(i + offset).toUtf8());
            bytesField(otp, 3, "Example & Co");
            // Appended as a C string, which works only because none of these bytes is zero.
            otp += "\x20\x01\x28\x01\x30\x02"; // SHA1, six digits, TOTP
            bytesField(payload, 1, otp);
        }
        // Base64 can hold '+', '/' and '=', which have meanings of their own in a URL, hence the
        // escaping.
        text += "otpauth-migration://offline?data=" + QUrl::toPercentEncoding(payload.toBase64()) +
                "\n";
    }
    return text;
}

// Reading one input and the statuses a preview shows, against a list already in the file.
void runPreview(benchmark::State& state, const QByteArray& input) {
    const AccountList existing = editorRecords(kExisting, 0);
    qsizetype shown = 0;
    for (auto _ : state) {
        const Input read = readData(input);
        const MergePlan plan = planMerge(existing, read.entries);
        shown = plan.counts().added;
        benchmark::DoNotOptimize(plan);
    }
    // Looks at the last pass only. A reader that drops entries, or a key shared with the existing
    // list, would make the figure cover less work than it claims, so the run is reported as
    // failed.
    if (shown != kEntries)
        state.SkipWithError("not every entry was new");
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// Built on first use and kept, as the library may call a benchmark function several times while it
// settles the iteration count. The callers reach it before their timed loops.
const AccountList& imported() {
    static const AccountList list = editorRecords(kEntries, kExisting);
    return list;
}

void BM_preview_txt_backup(benchmark::State& state) {
    runPreview(state, export_utils::generate_txt_content(imported()).toUtf8());
}
void BM_preview_html_backup(benchmark::State& state) {
    runPreview(state, export_utils::generate_html_content(imported(), "b").toUtf8());
}
void BM_preview_otpauth_links(benchmark::State& state) {
    runPreview(state, linksText(imported()));
}
void BM_preview_transfer_codes(benchmark::State& state) {
    // The same index range as imported(), so the codes carry the same names and keys as the other
    // formats.
    runPreview(state, transferText(kEntries, kExisting));
}
void BM_preview_aegis(benchmark::State& state) {
    runPreview(state, aegisText(imported()));
}
BENCHMARK(BM_preview_txt_backup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_preview_html_backup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_preview_otpauth_links)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_preview_transfer_codes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_preview_aegis)->Unit(benchmark::kMillisecond);

// The single save after an accepted import: the merged list written once.
void BM_save_after_import(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("accounts.json");
    const AccountList existing = editorRecords(kExisting, 0);
    Entries entries;
    for (const Account& a : imported())
        entries.append(Entry{a.name(), a.issuer(), a, QString(), QString()});
    // Planned once, outside the timing: the loop covers applying the plan, turning the list into
    // JSON and storing it.
    const MergePlan plan = planMerge(existing, entries);
    for (auto _ : state) {
        AccountsStore store(path);
        store.put("accounts", AccountsStore::toJsonArray(applyMerge(existing, plan).accounts));
    }
    // Counts the imported entries alone, though the 200 existing records are written with them.
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_save_after_import)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // As in the program: the log kept in memory, off the console.
    logging::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
