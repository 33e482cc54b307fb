/*
 * Reads one JSON text into an ordered JSON value in a single forward pass, and refuses valid JSON
 * beyond its narrower number form and nesting bound. A cursor moves through the bytes while the
 * value step picks a reader by the first character; objects and arrays call back into that step
 * for their contents. Finished items wait on stacks shared by all nesting levels until their
 * container closes. The first refusal travels up as false, with no backtracking and no account of
 * where it happened.
 */
#include "core/quick_json.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
using Json = nlohmann::ordered_json;
using Member = std::pair<std::string, Json>;

// Counts open containers: the outermost bracket is met at depth 0, so 64 nested levels are read
// and a 65th is refused. The bound also limits how deep the recursion can go.
constexpr int kMaxDepth = 64;
constexpr int kMaxDigits = 18; // any integer this long fits in 64 bits, signed or not

// Serves one document. Each reading method starts with the cursor on its first character and, on
// success, leaves it just past its last one; after a false the cursor and the stacks stay wherever
// they were, so the reader cannot be used again.
class Reader {
public:
    // The range is half-open and is not copied, so the bytes must outlive the reader. No
    // terminating zero is needed, because the end is compared before a byte is read.
    Reader(const char* begin, const char* end) : m_p(begin), m_end(end) {}

    bool document(Json& out) {
        skipSpace();
        if (!value(out, 0))
            return false;
        // Only blanks may follow the value. For "1 x" the result is false although `out` already
        // holds 1.
        skipSpace();
        return m_p == m_end;
    }

private:
    void skipSpace() {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool value(Json& out, int depth) {
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case '{':
            // The depth is tested before the call, so a container past the bound is refused
            // without another level of recursion.
            return depth < kMaxDepth && object(out, depth + 1);
        case '[':
            return depth < kMaxDepth && array(out, depth + 1);
        case '"': {
            std::string text;
            if (!string(text))
                return false;
            out = Json(std::move(text));
            return true;
        }
        case 't':
            return word("true", 4) && (out = Json(true), true);
        case 'f':
            return word("false", 5) && (out = Json(false), true);
        case 'n':
            return word("null", 4) && (out = Json(nullptr), true);
        default:
            // Any other character lands here too, a stray "]" or "x" for instance, and fails there
            // for having no digits.
            return number(out);
        }
    }

    // What follows the word is not looked at: in "truex" the "x" is left for the caller, which
    // accepts only blanks, a comma or a closing bracket there.
    bool word(const char* text, std::size_t length) {
        if (std::size_t(m_end - m_p) < length || std::memcmp(m_p, text, length) != 0)
            return false;
        m_p += length;
        return true;
    }

    // -?(0|[1-9][0-9]*) with no fraction and no exponent: non-negative ones are unsigned and
    // negative ones signed, as the library reads them.
    bool number(Json& out) {
        const bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        const char* first = m_p;
        std::uint64_t magnitude = 0;
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9') {
            magnitude = magnitude * 10 + std::uint64_t(*m_p - '0');
            ++m_p;
        }
        // A long run of digits may have wrapped `magnitude`, which is harmless as the length check
        // then drops it. The test for zero digits comes first because `first` may be the end of
        // the input. "0" passes and "01" does not.
        const auto digits = m_p - first;
        if (digits == 0 || digits > kMaxDigits || (*first == '0' && digits > 1))
            return false;
        if (m_p != m_end && (*m_p == '.' || *m_p == 'e' || *m_p == 'E'))
            return false;
        if (negative)
            out = Json(Json::number_integer_t(-std::int64_t(magnitude)));
        else
            out = Json(Json::number_unsigned_t(magnitude));
        return true;
    }

    // Well-formed UTF-8 past an ASCII byte (the ranges of the Unicode standard: no overlong
    // forms, no surrogates, nothing past U+10FFFF), one character; false on anything else.
    bool multiByte() {
        // Plain char may be signed, so bytes are compared as unsigned.
        const auto at = [this](std::ptrdiff_t i) { return std::uint8_t(m_p[i]); };
        const std::uint8_t lead = at(0);
        int length = 0;
        std::uint8_t low = 0x80, high = 0xBF; // the second byte's range
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // The length is checked before the second byte is read. Only that byte has a narrowed
        // range: E0 80 80 fails since 80 is below A0.
        if (m_end - m_p < length || at(1) < low || at(1) > high)
            return false;
        for (int i = 2; i < length; ++i)
            if (at(i) < 0x80 || at(i) > 0xBF)
                return false;
        m_p += length;
        return true;
    }

    // Four hexadecimal digits after "\u" at m_p; -1 when they are not.
    long hex4() const {
        if (m_end - m_p < 6)
            return -1;
        long value = 0;
        for (int i = 2; i < 6; ++i) {
            const char c = m_p[i];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= c - '0';
            else if (c >= 'a' && c <= 'f')
                value |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                value |= c - 'A' + 10;
            else
                return -1;
        }
        return value;
    }

    // A \u escape at m_p, or a pair of them for a character past U+FFFF, appended as UTF-8.
    bool codePoint(std::string& out) {
        long code = hex4();
        if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF))
            return false;
        m_p += 6;
        // A high surrogate needs a low one right behind it. The backslash and "u" are checked here
        // because hex4 looks only at the four digits, and its -1 falls below DC00 and is refused
        // too. D83D with DE00 gives 10000 + F400 + 200 = 1F600, written as F0 9F 98 80.
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                return false;
            const long low = hex4();
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            m_p += 6;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code < 0x80) {
            out.push_back(char(code));
        } else if (code < 0x800) {
            out.push_back(char(0xC0 | (code >> 6)));
            out.push_back(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(char(0xE0 | (code >> 12)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (code >> 18)));
            out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        }
        return true;
    }

    // A string from its opening quote, escapes decoded.
    bool string(std::string& out) {
        ++m_p; // the opening quote
        // Start of the bytes not yet copied. Plain text is appended in one piece at an escape or
        // the closing quote: ab\ncd adds "ab", then the line feed, then "cd".
        const char* run = m_p;
        while (m_p != m_end) {
            const auto c = std::uint8_t(*m_p);
            if (c == '"') {
                out.append(run, m_p);
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c < 0x80 && c != '\\') {
                ++m_p;
                continue;
            }
            if (c >= 0x80) {
                // The cursor moves over the character but `run` stays, so its bytes are copied
                // with the surrounding text.
                if (!multiByte())
                    return false;
                continue;
            }
            out.append(run, m_p);
            if (m_end - m_p < 2)
                return false;
            char unescaped = 0;
            switch (m_p[1]) {
            case '"':
            case '\\':
            case '/':
                unescaped = m_p[1];
                break;
            case 'b':
                unescaped = '\b';
                break;
            case 'f':
                unescaped = '\f';
                break;
            case 'n':
                unescaped = '\n';
                break;
            case 'r':
                unescaped = '\r';
                break;
            case 't':
                unescaped = '\t';
                break;
            case 'u':
                // Appends the character and moves the cursor itself, so the two-character step
                // below the switch must be skipped.
                if (!codePoint(out))
                    return false;
                run = m_p;
                continue;
            default:
                return false;
            }
            out.push_back(unescaped);
            m_p += 2;
            run = m_p;
        }
        return false;
    }

    // After an item of an object or array: past its closing `close` (`closed` set) or past a
    // comma and the space after it; false on anything else.
    bool next(char close, bool& closed) {
        skipSpace();
        if (m_p == m_end || (*m_p != close && *m_p != ','))
            return false;
        closed = *m_p == close;
        ++m_p;
        if (!closed)
            skipSpace();
        return true;
    }

    // Members wait on one stack for all levels, and each object is made once at its size.
    bool object(Json& out, int depth) {
        ++m_p; // {
        // Members from this index up belong to this object; those below belong to enclosing
        // objects still being read.
        const std::size_t first = m_members.size();
        skipSpace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            out = Json(Json::value_t::object);
            return true;
        }
        for (;;) {
            if (m_p == m_end || *m_p != '"')
                return false;
            // This reference holds only until the nested value is read, as that may grow the stack
            // and move its elements.
            Member& member = m_members.emplace_back();
            if (!string(member.first))
                return false;
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return false;
            ++m_p;
            skipSpace();
            // Nested objects use the stack above this member and leave it as they found it, but
            // may move it: the member is found again as the last one.
            Json item;
            if (!value(item, depth))
                return false;
            m_members.back().second = std::move(item);
            bool closed = false;
            if (!next('}', closed))
                return false;
            if (closed)
                break;
        }
        out = Json(Json::value_t::object);
        auto& members = out.get_ref<Json::object_t&>();
        // The ordered map is a vector of pairs underneath. Working on the vector allows one
        // reservation and plain appends, which leaves the search for repeated names to the loop
        // below.
        auto& items = static_cast<std::vector<Json::object_t::value_type>&>(members);
        items.reserve(m_members.size() - first);
        for (std::size_t i = first; i < m_members.size(); ++i) {
            Member& member = m_members[i];
            Json* existing = nullptr;
            for (auto& kept : items)
                if (kept.first == member.first) {
                    existing = &kept.second;
                    break;
                }
            // A repeated name keeps its first position and takes the last value:
            // {"a":1,"b":2,"a":3} becomes a = 3, b = 2.
            if (existing)
                *existing = std::move(member.second);
            else
                items.emplace_back(std::move(member.first), std::move(member.second));
        }
        // Gives the stack back at the height it had on entry, which the enclosing object relies on
        // to find its own member last.
        m_members.resize(first);
        return true;
    }

    bool array(Json& out, int depth) {
        ++m_p; // [
        const std::size_t first = m_items.size();
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            out = Json(Json::value_t::array);
            return true;
        }
        for (;;) {
            Json item;
            if (!value(item, depth))
                return false;
            // Pushed only once complete, so a nested array works above finished items. In
            // [1,[2,3]] the inner one starts at index 1, takes 2 and 3, shrinks the stack to one,
            // and is then pushed itself.
            m_items.push_back(std::move(item));
            bool closed = false;
            if (!next(']', closed))
                return false;
            if (closed)
                break;
        }
        out = Json(Json::value_t::array);
        auto& items = out.get_ref<Json::array_t&>();
        items.reserve(m_items.size() - first);
        for (std::size_t i = first; i < m_items.size(); ++i)
            items.push_back(std::move(m_items[i]));
        m_items.resize(first);
        return true;
    }

    const char* m_p;
    const char* const m_end;
    std::vector<Member> m_members;
    std::vector<Json> m_items;
};
} // namespace

namespace quick_json {
// Each call has its own reader, hence empty stacks. `out` is meaningful only when the result is
// true.
bool read(const char* begin, const char* end, nlohmann::ordered_json& out) {
    return Reader(begin, end).document(out);
}
} // namespace quick_json
