#pragma once
// Input helpers of the bar and membrane generators: attribute values, codes
// and the refusal message of a parameter outside its range.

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

// "Wrong parameter" refusal of a body; returns false for the caller to pass on.
inline bool WrongParameter(std::ostream& console, const char* key, const std::string& title)
{
    console << "*** Input Error *** Wrong parameter " << key << " of body " << title << std::endl;
    return false;
}

} // namespace StructuralInput
