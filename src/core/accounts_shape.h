// Whether a parsed accounts file has the shape {"accounts": {"list": [...]}}, and if not, why.
#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace accounts_shape {
// Empty when `data` is an accounts file; otherwise what is wrong, in our words, led by the line
// and column of the offending value in `text` (the file's JSON text, when the caller has it; only
// the "accounts" member of `data` needs to be there).
// Never quotes what the file holds.
QString problem(const nlohmann::ordered_json& data, const QByteArray& text = QByteArray());
} // namespace accounts_shape
