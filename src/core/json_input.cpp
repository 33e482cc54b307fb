// JSON text read with a bounded depth; the library's failures told in our words.
#include "core/json_input.h"

#include <algorithm>
#include <string_view>

namespace json_input {
namespace {

struct Phrase {
    std::string_view library; // how the JSON library says it
    const char* ours;
};

// The library's names of what its reader meets; longer names first where one starts another.
constexpr Phrase kTokens[] = {
    {"'[', '{', or a literal", "value"},
    {"end of input", "end of file"},
    {"string literal", "string"},
    {"number literal", "number"},
    {"true literal", "true"},
    {"false literal", "false"},
    {"null literal", "null"},
    {"'['", "'['"},
    {"']'", "']'"},
    {"'{'", "'{'"},
    {"'}'", "'}'"},
    {"':'", "':'"},
    {"','", "','"},
    {"<parse error>", "invalid token"},
    {"<uninitialized>", "nothing"},
    {"unknown token", "unknown token"},
};

// The library's reasons for a token it cannot read, by the start of its text.
constexpr Phrase kReasons[] = {
    {"invalid string: ill-formed UTF-8 byte", "a string holds bytes that are not UTF-8"},
    {"invalid string: missing closing quote", "a string has no closing quote"},
    {"invalid string: '\\u' must be followed by 4 hex digits",
     "a \\u escape needs four hexadecimal digits"},
    {"invalid string: surrogate", "a \\u escape holds half of a surrogate pair"},
    {"invalid string: forbidden character after backslash", "unknown escape after a backslash"},
    {"invalid string: control character",
     "a string holds a control character that must be escaped"},
    {"invalid comment", "comments are not allowed"},
    {"invalid number", "a number is incomplete"},
    {"invalid literal", "a word or character that is not JSON"},
    {"invalid BOM", "a damaged byte-order mark"},
};

const char* tokenAt(std::string_view& text) {
    for (const Phrase& t : kTokens) {
        if (text.substr(0, t.library.size()) == t.library) {
            text.remove_prefix(t.library.size());
            return t.ours;
        }
    }
    return nullptr;
}

// What went wrong, in our words. The library's message quotes the text it read last (part of a
// secret in a cut-off file), so only its fixed parts are looked at, and only words of the tables
// above reach the result.
QString syntaxReason(const std::string& message) {
    const auto dash = message.find(" - "); // after "... while parsing <context>"
    if (dash == std::string::npos)
        return QStringLiteral("syntax error");
    std::string_view rest = std::string_view(message).substr(dash + 3);
    constexpr std::string_view kUnexpected = "unexpected ";
    constexpr std::string_view kExpected = "; expected ";
    if (rest.substr(0, kUnexpected.size()) == kUnexpected) {
        rest.remove_prefix(kUnexpected.size());
        const char* found = tokenAt(rest);
        if (!found)
            return QStringLiteral("syntax error");
        QString reason = QStringLiteral("unexpected ") + QLatin1String(found);
        if (rest.substr(0, kExpected.size()) == kExpected) {
            rest.remove_prefix(kExpected.size());
            if (const char* expected = tokenAt(rest))
                reason += QStringLiteral("; expected ") + QLatin1String(expected);
        }
        return reason;
    }
    for (const Phrase& r : kReasons)
        if (rest.substr(0, r.library.size()) == r.library)
            return QLatin1String(r.ours);
    return QStringLiteral("syntax error");
}

// The library's reader of values (the one Json::parse() uses) that stops at the first array or
// object past kMaxDepth. Json::sax_parse() calls these by name, so they need not be virtual.
class BoundedReader : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    explicit BoundedReader(Json& root) : Base(root) {}
    bool start_object(std::size_t size) {
        return ++m_depth <= kMaxDepth && Base::start_object(size);
    }
    bool start_array(std::size_t size) { return ++m_depth <= kMaxDepth && Base::start_array(size); }
    bool end_object() {
        --m_depth;
        return Base::end_object();
    }
    bool end_array() {
        --m_depth;
        return Base::end_array();
    }
    // The place of a failure, also of one whose exception carries none (a number too large).
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& last, const Exception& e) {
        m_failedAt = position;
        return Base::parse_error(position, last, e); // throws
    }
    // The offset of the last character read before the failure.
    qsizetype failedAt() const { return std::max<qsizetype>(qsizetype(m_failedAt) - 1, 0); }

private:
    int m_depth = 0;
    std::size_t m_failedAt = 0;
};

// The offset of the first '[' or '{' that opens a level past kMaxDepth, or -1. A quick pass that
// only skips strings, run once the reader has stopped there: the text before it is JSON, in which
// this pass counts as the reader does.
qsizetype tooDeepAt(QByteArrayView text) {
    const char* const bytes = text.data();
    const qsizetype size = text.size();
    int depth = 0;
    for (qsizetype i = 0; i < size; ++i) {
        switch (bytes[i]) {
        case '"':
            for (++i; i < size && bytes[i] != '"'; ++i)
                if (bytes[i] == '\\')
                    ++i;
            break;
        case '[':
        case '{':
            if (++depth > kMaxDepth)
                return i;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return -1;
}

} // namespace

std::optional<Json> read(QByteArrayView text, Problem& problem) {
    Json value;
    BoundedReader reader(value);
    try {
        if (Json::sax_parse(text.begin(), text.end(), &reader))
            return value;
    } catch (const nlohmann::json::exception& e) {
        problem = describe(e);
        problem.offset = reader.failedAt();
        return std::nullopt;
    }
    // The reader stopped at an array or object past the limit, after text that was JSON so far:
    // where that is, a quick pass finds.
    problem = {Problem::Kind::TooDeep, tooDeepAt(text),
               QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth)};
    return std::nullopt;
}

Problem describe(const nlohmann::json::exception& e) {
    if (const auto* pe = dynamic_cast<const nlohmann::json::parse_error*>(&e))
        // `byte` counts from 1 and names the last character read.
        return {Problem::Kind::Syntax, std::max<qsizetype>(qsizetype(pe->byte) - 1, 0),
                syntaxReason(pe->what())};
    if (dynamic_cast<const nlohmann::json::out_of_range*>(&e) && e.id == 406)
        return {Problem::Kind::NumberTooLarge, -1, QStringLiteral("a number is too large")};
    if (dynamic_cast<const nlohmann::json::out_of_range*>(&e))
        return {Problem::Kind::Value, -1, QStringLiteral("a value is missing")};
    if (dynamic_cast<const nlohmann::json::type_error*>(&e) && e.id == 316)
        return {Problem::Kind::Value, -1,
                QStringLiteral("a string holds bytes that are not UTF-8")};
    return {Problem::Kind::Value, -1, QStringLiteral("a value is not of the expected type")};
}

QString placeOf(QByteArrayView text, qsizetype offset) {
    return Places(text).of(offset);
}

QString Places::of(qsizetype offset) {
    offset = std::clamp<qsizetype>(offset, 0, m_text.size());
    if (offset < m_at)
        *this = Places(m_text);
    for (; m_at < offset; ++m_at) {
        if (m_text[m_at] == '\n') {
            ++m_line;
            m_column = 1;
        } else if ((uchar(m_text[m_at]) & 0xC0) != 0x80) { // continuation bytes are no characters
            ++m_column;
        }
    }
    return QStringLiteral("line %1, column %2").arg(m_line).arg(m_column);
}

QString message(QByteArrayView text, const Problem& problem) {
    if (problem.offset < 0)
        return problem.reason;
    return placeOf(text, problem.offset) + QStringLiteral(": ") + problem.reason;
}

} // namespace json_input
