#pragma once
// The messages of the input value checks, shared by the input file reader
// and the model building (materials, bodies): a value that is no finite
// number, and a quantity that must be positive but is not (or is missing).

#include <cmath>
#include <ostream>
#include <sstream>
#include <string>

namespace InputCheck {

inline std::string NotFinite(const std::string& element, const std::string& attribute, const std::string& text)
{
    return "*** Input Error *** " + element + " " + attribute + " is not a finite number: '" + text + "'";
}

// An attribute given without a value, at its line of the input file.
inline std::string Empty(const std::string& element, const std::string& attribute, long long line)
{
    return "*** Input Error *** " + element + " " + attribute + " has no value: it must be a number (line " +
           std::to_string(line) + ")";
}

inline std::string NotPositive(const std::string& element, const std::string& attribute, const std::string& text)
{
    return "*** Input Error *** " + element + " " + attribute + " must be a positive number: '" + text + "'";
}

// A quantity that may be 0 (not given, or none) but never below it.
inline std::string Negative(const std::string& element, const std::string& attribute, const std::string& text)
{
    return "*** Input Error *** " + element + " " + attribute + " must not be negative: '" + text + "'";
}

inline std::string Missing(const std::string& element, const std::string& attribute)
{
    return "*** Input Error *** " + element + " " + attribute + " is missing: it must be a positive number";
}

inline std::string NotInList(const std::string& element, const std::string& attribute, const std::string& list,
                             const std::string& text)
{
    return "*** Input Error *** " + element + " " + attribute + " must be one of " + list + ": '" + text + "'";
}

inline std::string NotInteger(const std::string& element, const std::string& attribute, const std::string& text)
{
    return "*** Input Error *** " + element + " " + attribute + " is not an integer: '" + text + "'";
}

inline std::string OutOfRange(const std::string& element, const std::string& attribute, const std::string& range,
                              const std::string& text)
{
    return "*** Input Error *** " + element + " " + attribute + " must be " + range + ": '" + text + "'";
}

// A grid face's boundary code: 0 free, 1 fixed, 2 held along the face's
// axis, 3 transmitting, 4 a wall.
inline bool BoundaryCode(double v)
{
    return v == 0.0 || v == 1.0 || v == 2.0 || v == 3.0 || v == 4.0;
}

// A value as the messages show it: general notation, 15 digits.
inline std::string Text(double v)
{
    std::ostringstream s;
    s.precision(15);
    s << v;
    return s.str();
}

// True when v is finite and above zero; otherwise prints the message on os.
inline bool Positive(std::ostream& os, const std::string& element, const std::string& attribute, double v)
{
    if (std::isfinite(v) && v > 0.0)
        return true;
    os << (std::isfinite(v) ? NotPositive(element, attribute, Text(v)) : NotFinite(element, attribute, Text(v)))
       << std::endl;
    return false;
}

// As Positive, for a value that may be missing from the input (found false):
// a missing value is named as missing.
inline bool PositiveGiven(std::ostream& os, const std::string& element, const std::string& attribute, bool found,
                          double v)
{
    if (!found) {
        os << Missing(element, attribute) << std::endl;
        return false;
    }
    return Positive(os, element, attribute, v);
}

} // namespace InputCheck
