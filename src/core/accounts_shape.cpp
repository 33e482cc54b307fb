// The accounts file's expected shape, checked on the parsed value; the place of a fault is found
// again in the text by a small scanner that only walks JSON already known to be valid.
#include "core/accounts_shape.h"

#include "core/json_input.h"

#include <string_view>

namespace {
using Json = nlohmann::ordered_json;

// Offsets into JSON text that parsed: enough of a reader to step over values and find members.
class Scanner {
public:
    explicit Scanner(const QByteArray& text) : m_text(text.constData(), size_t(text.size())) {}

    size_t skipSpace(size_t i) const {
        if (i == 0 && m_text.substr(0, 3) == "\xEF\xBB\xBF")
            i = 3;
        while (i < m_text.size() &&
               (m_text[i] == ' ' || m_text[i] == '\t' || m_text[i] == '\n' || m_text[i] == '\r'))
            ++i;
        return i;
    }
    // The offset just past the value that starts at `i`.
    size_t skipValue(size_t i) const {
        if (i >= m_text.size())
            return i;
        if (m_text[i] == '"')
            return skipString(i);
        if (m_text[i] == '{' || m_text[i] == '[') {
            int depth = 0;
            while (i < m_text.size()) {
                const char c = m_text[i];
                if (c == '"') {
                    i = skipString(i);
                    continue;
                }
                if (c == '{' || c == '[')
                    ++depth;
                else if ((c == '}' || c == ']') && --depth == 0)
                    return i + 1;
                ++i;
            }
            return i;
        }
        // A number or a literal: up to the next delimiter.
        while (i < m_text.size() &&
               std::string_view(",}] \t\r\n").find(m_text[i]) == std::string_view::npos)
            ++i;
        return i;
    }
    // Where the value of member `key` of the object at `object` starts (the last one, as the
    // parser keeps); npos when the member is not found as written.
    size_t member(size_t object, std::string_view key) const {
        size_t found = std::string_view::npos;
        size_t i = skipSpace(object + 1);
        while (i < m_text.size() && m_text[i] == '"') {
            const size_t end = skipString(i);
            const std::string_view name = m_text.substr(i + 1, end - i - 2);
            i = skipSpace(skipSpace(end) + 1); // past the colon
            if (name == key)
                found = i;
            i = skipSpace(skipValue(i));
            if (i < m_text.size() && m_text[i] == ',')
                i = skipSpace(i + 1);
            else
                break;
        }
        return found;
    }

private:
    size_t skipString(size_t i) const {
        for (++i; i < m_text.size(); ++i) {
            if (m_text[i] == '\\')
                ++i;
            else if (m_text[i] == '"')
                return i + 1;
        }
        return i;
    }

    std::string_view m_text;
};
} // namespace

namespace accounts_shape {
QString problem(const Json& data, const QByteArray& text) {
    QString reason;
    // How deep the fault lies: 0 the top level, 1 the "accounts" member, 2 its "list".
    int depth = 0;
    if (!data.is_object()) {
        reason = QStringLiteral("the top level is not an object");
    } else if (!data.contains("accounts")) {
        reason = QStringLiteral("there is no \"accounts\" member");
    } else if (const Json& accounts = data["accounts"]; !accounts.is_object()) {
        reason = QStringLiteral("\"accounts\" is not an object");
        depth = 1;
    } else if (!accounts.contains("list")) {
        reason = QStringLiteral("\"accounts\" has no \"list\" member");
        depth = 1;
    } else if (!accounts["list"].is_array()) {
        reason = QStringLiteral("\"list\" is not an array");
        depth = 2;
    } else {
        return QString();
    }
    if (text.isEmpty())
        return reason;
    // The text is the one the value was read from only if it parses to the same thing where it
    // matters: the top level's kind and its "accounts" member (the only member that is read).
    json_input::Problem refused;
    const std::optional<Json> again = json_input::read(text, refused);
    const auto accountsOf = [](const Json& j) {
        return j.is_object() && j.contains("accounts") ? j.at("accounts") : Json();
    };
    if (!again || again->is_object() != data.is_object() || accountsOf(*again) != accountsOf(data))
        return reason;
    const Scanner scan(text);
    size_t at = scan.skipSpace(0);
    for (const std::string_view key : {std::string_view("accounts"), std::string_view("list")}) {
        if (depth == 0)
            break;
        const size_t next = scan.member(at, key);
        if (next == std::string_view::npos)
            break; // a name written with escapes: the enclosing value's place is close enough
        at = next;
        --depth;
    }
    return json_input::placeOf(text, qsizetype(at)) + QStringLiteral(": ") + reason;
}
} // namespace accounts_shape
