#pragma once
// Input helpers of the bar and membrane generators: attribute values, codes
// and the refusal message of a parameter outside its range.

#include "body/Body.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>

namespace StructuralInput {

// The value of key, 0 when the map has none.
inline double Value(const std::map<std::string, double>& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

// The value truncated toward zero; fallback when it is not finite or does not
// fit a 32-bit integer.
inline std::int64_t Integer(double v, std::int64_t fallback = -1)
{
    if (!std::isfinite(v) || std::fabs(v) >= 2147483648.0)
        return fallback;
    return static_cast<std::int64_t>(std::trunc(v));
}

// Refusal of a Geometry attribute outside its range: the body says which,
// why (rule) and the value; returns false for the caller to pass on.
inline bool WrongParameter(const CBody& body, const char* key, const std::string& rule, double value)
{
    return body.InputError(std::string("Geometry ") + key + " " + rule, value);
}

} // namespace StructuralInput
