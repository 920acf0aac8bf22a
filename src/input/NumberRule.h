#pragma once
// What a number of an input file is. The solver's reader and the checker
// read every numeric value by this one rule, so a text the checker passes is
// one the solver reads, and the other way round.
//
// A number is an optional sign, digits with an optional decimal point (at
// least one digit before or after it), and an optional exponent: "e" or
// "E", an optional sign and at least one digit. Blanks around it (spaces,
// tabs, line ends) are allowed. Its value must be a finite double: a text
// whose value lies beyond the double range (1e400, or 1e-400 below it) is
// not a number. Nothing else is: no hexadecimal, "inf", "nan", decimal
// comma, lone point, lone sign or exponent without digits.

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace NumberRule {

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value of text when it is a number by the rule above; false otherwise
// (value is then left alone).
inline bool Read(const std::string& text, double& value)
{
    const char* const blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return false;
    const char* p = text.data() + first;
    const char* const end = text.data() + text.find_last_not_of(blanks) + 1;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* const mantissa = p;
    std::size_t digits = 0;
    while (p < end && IsDigit(*p)) {
        ++p;
        ++digits;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && IsDigit(*p)) {
            ++p;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        std::size_t exponentDigits = 0;
        while (p < end && IsDigit(*p)) {
            ++p;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    if (p != end)
        return false;
    // The sign was taken above: the conversion reads the unsigned rest, in
    // the classic format whatever the process's locale.
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(mantissa, end, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
        return false;
    value = negative ? -v : v;
    return true;
}

inline bool IsNumber(const std::string& text)
{
    double v = 0.0;
    return Read(text, v);
}

} // namespace NumberRule
