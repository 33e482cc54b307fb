// A reader for the plain form of JSON that the accounts file is written in, several times quicker
// than the library's general reader. It builds exactly the value that reader builds (objects keep
// their key order; a repeated key keeps its first place and its last value), but it reads only the
// common form: strings, integers of at most 18 digits, true, false, null, nesting up to 64
// levels. For anything else (a fraction or an exponent, a longer integer, a byte-order mark,
// deeper nesting, and every fault) it gives up, and the caller reads the text with the library's
// reader, which also says where a fault is.
#pragma once

#include <nlohmann/json.hpp>

namespace quick_json {
// True with `out` set when the whole text is one value of the common form; false otherwise, and
// `out` is then left in an unspecified state.
bool read(const char* begin, const char* end, nlohmann::ordered_json& out);
} // namespace quick_json
