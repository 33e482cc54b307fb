// Fuzzes every JSON reader with deeply nested text. A short input stands for a long text:
//   COUNT (3 bytes, big-endian, taken modulo 100,001) PREFIX \0 OPEN \0 MIDDLE \0 CLOSE \0 SUFFIX
// reads as PREFIX + OPEN x COUNT + MIDDLE + CLOSE x COUNT + SUFFIX (at most 256 KiB), so that a few
// bytes give text nested up to 100,000 deep. Every reader refuses what is nested past the
// limit in its own words and never crashes; json_input::read() takes exactly what the library's
// own reader takes, unless it is nested past the limit.
#include "core/accounts_shape.h"
#include "core/accounts_store.h"
#include "core/json_input.h"
#include "fuzz_common.h"
#include "import/account_import.h"
#include "vault/envelope.h"
#include "vault/file_cipher.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace {
using json_input::Json;
constexpr qsizetype kMaxCount = 100000;
constexpr qsizetype kMaxText = 256 * 1024;

QByteArray expand(const uint8_t* data, size_t size) {
    if (size < 3)
        return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    qsizetype count =
        (qsizetype(data[0]) << 16 | qsizetype(data[1]) << 8 | qsizetype(data[2])) % (kMaxCount + 1);
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3)).split('\0');
    const auto part = [&](qsizetype i) { return i < parts.size() ? parts[i] : QByteArray(); };
    const QByteArray prefix = part(0), open = part(1), middle = part(2), close = part(3);
    const QByteArray suffix = parts.mid(4).join('\0');
    const qsizetype each = open.size() + close.size();
    if (each > 0)
        count = std::min(count, (kMaxText - prefix.size() - middle.size() - suffix.size()) / each);
    return prefix + open.repeated(std::max<qsizetype>(count, 0)) + middle +
           close.repeated(std::max<qsizetype>(count, 0)) + suffix;
}

// How deep a value is nested (a number or a string is 0), walked without recursion.
int depthOf(const nlohmann::json& root) {
    int deepest = 0;
    std::vector<std::pair<const nlohmann::json*, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured())
            continue;
        deepest = std::max(deepest, depth + 1);
        for (const nlohmann::json& child : *value)
            pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

// A refusal in our words: the library's messages start with their exception's name.
void checkMessage(const std::string_view message) {
    if (message.empty() || message.find("json.exception") != std::string_view::npos)
        __builtin_trap();
}

const vault::FileCipher& cipher() {
    static const vault::FileCipher c(
        vault::deriveKey(QByteArrayView("fuzz password"),
                         vault::KdfParams{QByteArray("0123456789abcdef"), 1, 8192}));
    return c;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietLogs();
    (void)cipher();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text = expand(data, size);

    // The bounded reader against the library's own.
    json_input::Problem problem;
    const std::optional<Json> ours = json_input::read(text, problem);
    // The library's own reader, with objects kept in maps: one whose members are kept in order is
    // copied, recursively, as it grows, and a deep value in it would overflow the stack.
    const nlohmann::json theirs =
        nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    const bool taken = !theirs.is_discarded();
    const bool withinLimit = depthOf(theirs) <= json_input::kMaxDepth;
    if (ours) {
        // Within the limit, the library's value can be built to compare.
        if (!taken || !withinLimit ||
            *ours != Json::parse(text.constBegin(), text.constEnd(), nullptr, false))
            __builtin_trap();
        (void)ours->dump(2, ' ', true, Json::error_handler_t::replace);
    } else {
        if (taken && withinLimit)
            __builtin_trap(); // refused what is within the limit
        if (problem.offset < 0 || problem.offset > text.size() || problem.reason.isEmpty())
            __builtin_trap();
        if (problem.kind == json_input::Problem::Kind::TooDeep && text[problem.offset] != '[' &&
            text[problem.offset] != '{')
            __builtin_trap(); // the place named is not where a level opens
    }

    // Every reader of the program's own files and of exports.
    try {
        const Json file = AccountsStore::parse(text, QStringLiteral("fuzz.json"));
        (void)accounts_shape::problem(file, text);
        (void)AccountsStore::toText(file);
    } catch (const VorlixError& e) {
        checkMessage(e.what());
    }
    try {
        for (const account_import::Entry& e : account_import::readData(text).entries)
            if (e.refused())
                checkMessage(e.reason.toStdString());
    } catch (const account_import::ImportError& e) {
        checkMessage(e.what());
    }
    (void)vault::isEnvelope(text);
    try {
        (void)vault::readHeader(text);
    } catch (const vault::Damaged& e) {
        checkMessage(e.what());
    }
    // The same text as the content of a protected file.
    try {
        (void)cipher().read(
            vault::seal(cipher().key(), std::string_view(text.constData(), size_t(text.size()))));
    } catch (const vault::Damaged& e) {
        checkMessage(e.what());
    }
    return 0;
}
