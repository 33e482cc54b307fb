// Reading JSON text that anyone may have written: the accounts file, exports, the protected
// file's envelope. Text is refused when it is nested deeper than kMaxDepth, and every failure of
// the JSON library is described in our words with its place, never in the library's: its
// messages quote the text it read last, which in a cut-off file is part of a secret.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace json_input {

using Json = nlohmann::ordered_json;

// Arrays and objects nested deeper than this are refused: copying, comparing and writing a value
// recurse once per level, and the files read here hold four levels at most.
inline constexpr int kMaxDepth = 64;

// Why text could not be read, or a value read from it could not be used.
struct Problem {
    enum class Kind {
        Syntax,         // not JSON text
        NumberTooLarge, // a number beyond the range of a double
        TooDeep,        // nested deeper than kMaxDepth
        Value,          // a value read as another type or missing, a string that is not UTF-8
    };
    Kind kind = Kind::Syntax;
    qsizetype offset = -1; // the byte of the text where it was found; -1 when it has no place
    QString reason;        // in our words and without the place: "a number is too large"
};

// One JSON value from `text`, or nullopt and `problem` says why.
std::optional<Json> read(QByteArrayView text, Problem& problem);

// What an exception of the JSON library means, in our words; the place only for a parse error,
// whose exception has one (read() gives every refusal its place).
Problem describe(const nlohmann::json::exception& e);

// "line L, column C" (both from 1, columns in characters) of byte `offset` of `text`; an offset
// at or past the end names the place just after the last character.
QString placeOf(QByteArrayView text, qsizetype offset);

// The same for many offsets of one text, each counted on from the one asked before when it is
// not behind it: a reader that names the place of every record it refuses stays linear.
class Places {
public:
    explicit Places(QByteArrayView text) : m_text(text) {}
    QString of(qsizetype offset);

private:
    QByteArrayView m_text;
    qsizetype m_at = 0; // the cursor, at `m_line`, `m_column`
    int m_line = 1;
    qsizetype m_column = 1;
};

// "line L, column C: reason", or the reason alone when the problem has no place.
QString message(QByteArrayView text, const Problem& problem);

} // namespace json_input
