// Account record: value equality that ignores key order, and a log form without the secret.
#include "core/account.h"

#include "core/text_rules.h"

#include <algorithm>
#include <limits>
#include <string_view>

// A text quoted for the log: single quotes unless the text holds one and no double quote,
// control characters escaped, so a logged parameter list cannot be mistaken for another.
void appendQuoted(QString& out, const QString& s) {
    // Double quotes are used only when they spare an escape: it's becomes "it's". A text holding
    // both kinds stays in single quotes, and its own single quotes get a backslash.
    const bool dq = s.contains(u'\'') && !s.contains(u'"');
    const QChar quote = dq ? u'"' : u'\'';
    out += quote;
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t cp = s[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(s[i].unicode(), s[i + 1].unicode());
            ++i;
        }
        // The backslash must be escaped too. Otherwise a text with a real line break and one with
        // a backslash followed by n would both be logged as \n.
        if (cp == quote.unicode() || cp == u'\\') {
            out += u'\\';
            out += QChar(char16_t(cp));
        } else if (cp == u'\t') {
            out += u"\\t";
        } else if (cp == u'\n') {
            out += u"\\n";
        } else if (cp == u'\r') {
            out += u"\\r";
        } else if (cp >= 0x20 && cp < 0x7F) {
            out += QChar(char16_t(cp));
        } else {
            // Whatever is left below 0xA0 is a control character. From there on the Unicode
            // category decides, so accented letters stay readable while direction marks and
            // zero-width characters are escaped.
            bool printable = cp >= 0xA0;
            if (printable) {
                switch (QChar::category(cp)) {
                case QChar::Other_Control:
                case QChar::Other_Format:
                case QChar::Other_Surrogate:
                case QChar::Other_PrivateUse:
                case QChar::Other_NotAssigned:
                case QChar::Separator_Line:
                case QChar::Separator_Paragraph:
                // The plain space was already handled as ASCII. This catches lookalikes such as
                // the no-break space, logged as \xa0.
                case QChar::Separator_Space:
                    printable = false;
                    break;
                default:
                    break;
                }
            }
            if (printable) {
                if (cp >= 0x10000) {
                    out += QChar(QChar::highSurrogate(cp));
                    out += QChar(QChar::lowSurrogate(cp));
                } else {
                    out += QChar(char16_t(cp));
                }
            } else {
                const int width = cp <= 0xFF ? 2 : cp <= 0xFFFF ? 4 : 8;
                out += cp <= 0xFF ? u"\\x" : cp <= 0xFFFF ? u"\\u" : u"\\U";
                out += QString::number(uint(cp), 16).rightJustified(width, u'0');
            }
        }
    }
    out += quote;
}

namespace {
// Needed because ordered_json compares objects in key order. Equal sizes and every key of a found
// in b with an equal value are enough, as keys are unique. Array order still counts, so groups
// ["a","b"] and ["b","a"] differ.
bool unorderedEqual(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !unorderedEqual(it.value(), *other))
                return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!unorderedEqual(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

QString reprValue(const nlohmann::ordered_json& v) {
    if (v.is_string()) {
        QString out;
        appendQuoted(out, QString::fromStdString(v.get<std::string>()));
        return out;
    }
    if (v.is_boolean())
        return text_rules::trueFalse(v.get<bool>());
    if (v.is_null())
        return QStringLiteral("None");
    // Numbers, arrays and objects become JSON on one line. With the replace handler, invalid UTF-8
    // turns into a replacement character, where the default handler would throw in the middle of
    // logging.
    return QString::fromStdString(
        v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}
} // namespace

Account::Account() {
    // Every empty record shares one empty object until it is written to.
    static const auto empty =
        std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());
    // m_writable stays false, so the first call of the writable json() makes a copy and the shared
    // empty object is never changed.
    m_json = empty;
}

// Makes a deep copy that belongs to this record, so the first change can be made in place.
Account Account::fromJson(const nlohmann::ordered_json& json) {
    return Account(std::make_shared<nlohmann::ordered_json>(json), true);
}

// A null pointer becomes an empty record. m_json is therefore never null, and the other methods
// rely on that when they dereference it unchecked.
Account Account::fromShared(std::shared_ptr<const nlohmann::ordered_json> json) {
    if (!json)
        return Account();
    return Account(std::move(json), false);
}

// A count of one is not enough by itself: a value from fromShared may be part of a larger tree, so
// it is copied whatever the count. Don't keep the returned reference past a copy of the record,
// since a write through it would then change both.
nlohmann::ordered_json& Account::json() {
    // Changed in place only when the value is ours alone; otherwise the change goes to a copy.
    if (!m_writable || m_json.use_count() != 1) {
        m_json = std::make_shared<nlohmann::ordered_json>(*m_json);
        m_writable = true;
    }
    // The cast is sound because a value that gets here was created as a non-const object, by
    // fromJson or by the copy above.
    return const_cast<nlohmann::ordered_json&>(*m_json);
}

bool Account::operator==(const Account& other) const {
    // Copies that still share one value are settled by the pointer, without walking the JSON.
    return m_json == other.m_json || unorderedEqual(*m_json, *other.m_json);
}

bool Account::has(const char* key) const {
    return m_json->is_object() && m_json->contains(key);
}

// The fallback covers only a missing key or a value that is not text. An empty text that is
// present comes back empty, so "type": "" does not read as "totp".
QString Account::text(const char* key, const QString& fallback) const {
    if (!m_json->is_object())
        return fallback;
    auto it = m_json->find(key);
    if (it == m_json->end() || !it->is_string())
        return fallback;
    return QString::fromStdString(it->get_ref<const std::string&>());
}

QString Account::type() const {
    return text("type", QStringLiteral("totp"));
}

QString Account::algorithm() const {
    return text("algorithm", QStringLiteral("SHA1"));
}

// Yields a number from 0 up to the qint64 maximum. Negative numbers, fractions such as 5.0, texts
// and unsigned values above that maximum all read as 0; 9223372036854775808 is the first that is
// too large.
qint64 Account::counter() const {
    if (!m_json->is_object())
        return 0;
    auto it = m_json->find("counter");
    if (it == m_json->end())
        return 0;
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        return u <= std::uint64_t(std::numeric_limits<qint64>::max()) ? qint64(u) : 0;
    }
    if (it->is_number_integer())
        return std::max<std::int64_t>(0, it->get<std::int64_t>());
    return 0;
}

QStringList Account::groups() const {
    QStringList out;
    if (!m_json->is_object())
        return out;
    auto it = m_json->find("groups");
    if (it == m_json->end() || !it->is_array())
        return out;
    // Entries that are not text are skipped and the rest keep their order: ["Work", 3, "Home"]
    // gives Work and Home. Duplicates stay.
    for (const auto& g : *it)
        if (g.is_string())
            out << QString::fromStdString(g.get_ref<const std::string&>());
    return out;
}

bool Account::favorite() const {
    if (!m_json->is_object())
        return false;
    auto it = m_json->find("favorite");
    // Only a JSON true counts; 1 or "true" reads as false.
    return it != m_json->end() && it->is_boolean() && it->get<bool>();
}

QString Account::note() const {
    return text("note");
}

QString Account::icon() const {
    return text("icon");
}

namespace {
// The place of a key in kOptionalKeys, such as 2 for counter, or -1 for a key like name that is
// not in the table.
int optionalRank(std::string_view key) {
    for (int i = 0; i < int(std::size(kOptionalKeys)); ++i)
        if (key == kOptionalKeys[i])
            return i;
    return -1;
}

// Some defaults hold for one key only: "SHA1" is dropped as an algorithm but kept as a note, and 0
// is dropped only for counter. Null, false, an empty text and an empty array are defaults under
// every key.
bool isDefaultValue(std::string_view key, const nlohmann::ordered_json& v) {
    if (v.is_null() || (v.is_boolean() && !v.get<bool>()))
        return true;
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        return s.empty() || (key == "type" && s == "totp") || (key == "algorithm" && s == "SHA1");
    }
    if (v.is_array())
        return v.empty();
    if (key == "counter" && v.is_number_integer())
        return v.get<std::int64_t>() == 0;
    return false;
}
} // namespace

void Account::setOptionalKey(const char* key, const nlohmann::ordered_json& value) {
    const bool remove = isDefaultValue(key, value);
    // These checks use read access, so a call that changes nothing returns before json() can copy
    // a shared value.
    if (m_json->is_object()) {
        auto found = m_json->find(key);
        if (found == m_json->end() && remove)
            return;
        if (found != m_json->end() && !remove && *found == value)
            return;
    }
    // json() may switch to a fresh copy, which leaves the iterator found above pointing into the
    // old value. That is why the key is looked up again below.
    nlohmann::ordered_json& j = json();
    if (!j.is_object())
        j = nlohmann::ordered_json::object();
    if (remove) {
        j.erase(key);
        return;
    }
    if (auto it = j.find(key); it != j.end()) {
        *it = value;
        return;
    }
    // Finds the first optional key that belongs after the new one. Setting counter (rank 2) in a
    // record with name, secret, type, note passes type (0) and stops at note (5), giving name,
    // secret, type, counter, note.
    const int rank = optionalRank(key);
    auto later = j.end();
    if (rank >= 0)
        for (auto it = j.begin(); it != j.end(); ++it)
            if (optionalRank(it.key()) > rank) {
                later = it;
                break;
            }
    // No later optional key, or a key without a rank: appending already gives the right order.
    if (later == j.end()) {
        j[key] = value;
        return;
    }
    // ordered_json inserts only at the end: rebuild with the key before the later optional key.
    nlohmann::ordered_json rebuilt = nlohmann::ordered_json::object();
    // Values are moved out one by one, so j is only a shell until the rebuilt object replaces it.
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it == later)
            rebuilt[key] = value;
        rebuilt[it.key()] = std::move(it.value());
    }
    j = std::move(rebuilt);
}

QString Account::redacted() const {
    const nlohmann::ordered_json& json = *m_json;
    if (!json.is_object())
        return reprValue(json);
    QStringList parts;
    for (auto it = json.begin(); it != json.end(); ++it) {
        // The key is left out together with its value. A record with name, secret and counter is
        // logged as {'name': 'Mail', 'counter': 3}.
        if (it.key() == "secret")
            continue;
        QString part;
        appendQuoted(part, QString::fromStdString(it.key()));
        parts << part + QStringLiteral(": ") + reprValue(it.value());
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

Account makeAccount(std::initializer_list<std::pair<const char*, nlohmann::ordered_json>> pairs) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    // A key given twice keeps its first position and takes the last value.
    for (const auto& [k, v] : pairs)
        j[k] = v;
    return Account::fromJson(j);
}
