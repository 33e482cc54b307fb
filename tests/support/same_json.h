// Equal JSON values of equal kinds, key order included: the library's own equality takes 6, 6u
// and 6.0 as one and objects in any key order as equal, which a reader must not get away with.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>

inline bool sameJson(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if (x.key() != y.key() || !sameJson(x.value(), y.value()))
                return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameJson(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}
