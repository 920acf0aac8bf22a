#pragma once
// Numbers as text, the way an output stream writes them, without going
// through the stream for each value: the result writers' rows hold hundreds
// of thousands of numbers, and the stream's per-value path (printf-based,
// consulting the locale for every number) costs more than computing them.
//
// A Format is taken once from a stream (flags, precision, fill character
// and locale); Append then gives, byte for byte, what
// `stream << std::setw(width) << value` would have written. The common
// forms (fixed, scientific or general notation, any precision, showpos,
// uppercase, left or right adjustment, the classic locale) are written with
// std::to_chars; every other form (internal adjustment, showpoint, hexfloat,
// octal or hexadecimal integers, a locale with its own punctuation) is left
// to a stream set up like the original.

#include <ios>
#include <locale>
#include <string>
#include <type_traits>

namespace NumberText {

class Format
{
public:
    // The classic locale's default: general notation, 6 digits.
    Format();
    // The format `stream` would write its numbers in now.
    explicit Format(const std::ios_base& stream, char fill = ' ');
    template <class Stream>
    static Format Of(const Stream& stream)
    {
        return Format(stream, static_cast<char>(stream.fill()));
    }

    std::ios_base::fmtflags Flags() const { return m_Flags; }
    std::streamsize Precision() const { return m_Precision; }
    char Fill() const { return m_Fill; }
    const std::locale& Locale() const { return m_Locale; }
    // Whether doubles (integers) of this format take the direct path.
    bool DirectDoubles() const { return m_DirectDoubles; }
    bool DirectIntegers() const { return m_DirectIntegers; }

private:
    std::ios_base::fmtflags m_Flags;
    std::streamsize m_Precision;
    char m_Fill;
    std::locale m_Locale;
    bool m_DirectDoubles = false;
    bool m_DirectIntegers = false;
};

// Appends v as `stream << std::setw(width) << v` writes it (width 0: no
// padding).
void Append(std::string& out, double v, const Format& format, int width = 0);
void AppendSigned(std::string& out, long long v, const Format& format, int width = 0);
void AppendUnsigned(std::string& out, unsigned long long v, const Format& format, int width = 0);

// Integers of any width (characters and bool are left out: a stream writes
// them as such).
template <class Integer>
std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool> && (sizeof(Integer) > 1)>
Append(std::string& out, Integer v, const Format& format, int width = 0)
{
    if constexpr (std::is_signed_v<Integer>)
        AppendSigned(out, static_cast<long long>(v), format, width);
    else
        AppendUnsigned(out, static_cast<unsigned long long>(v), format, width);
}

} // namespace NumberText
