#include "domain/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

namespace NumberText {

namespace {

// Digits of the longest direct form: a fixed double up to 1.8e308 with its
// sign, point and up to 200 decimals.
constexpr std::size_t kDirectLength = 520;
constexpr std::streamsize kDirectPrecision = 200;

// Scientific notation with few digits, the form of the result files' rows,
// without the general conversion: the value is scaled by an exact power of
// ten (one rounding: an error below 2^-53 of the scaled value, under 1e-6
// for 10 digits) and its digits rounded to nearest. Where the scaled value
// lies within 1e-4 of a rounding tie, so that the error could decide it, and
// outside the range of exact powers of ten, the general conversion takes
// over (false).
constexpr int kFastScientificDigits = 9;

const double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kExactPowers = static_cast<int>(sizeof kPowersOfTen / sizeof kPowersOfTen[0]) - 1;

// a * 10^(p - e), or a negative value when that power is not exact.
double Scaled(double a, int p, int e)
{
    const int k = p - e;
    if (k > kExactPowers || -k > kExactPowers)
        return -1.0;
    return k >= 0 ? a * kPowersOfTen[k] : a / kPowersOfTen[-k];
}

bool FastScientific(double v, int p, char* out, char*& end)
{
    if (p < 0 || p > kFastScientificDigits)
        return false;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const bool zero = (bits << 1) == 0;
    if (!zero && (biased == 0 || biased == 0x7ff))
        return false; // denormal, infinite or not a number
    char* c = out;
    if (bits >> 63)
        *c++ = '-';
    std::uint64_t digits = 0;
    int e = 0;
    if (!zero) {
        const double a = std::fabs(v);
        // floor(log10(2^(biased - 1023))): the decimal exponent or one less.
        e = ((biased - 1023) * 78913) >> 18;
        double x = Scaled(a, p, e);
        if (x >= kPowersOfTen[p + 1]) {
            ++e;
            x = Scaled(a, p, e);
        } else if (x >= 0.0 && x < kPowersOfTen[p]) {
            --e;
            x = Scaled(a, p, e);
        }
        if (!(x >= 0.0))
            return false;
        const std::uint64_t whole = static_cast<std::uint64_t>(x);
        const double fraction = x - static_cast<double>(whole);
        if (std::fabs(fraction - 0.5) < 1.0e-4)
            return false;
        digits = whole + (fraction > 0.5 ? 1 : 0);
        if (static_cast<double>(digits) >= kPowersOfTen[p + 1]) {
            digits /= 10;
            ++e;
        }
    }
    // The digits: the first, the point, the rest (from the last on).
    for (int i = p; i > 0; --i) {
        c[i + 1] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    c[0] = static_cast<char>('0' + digits);
    if (p > 0) {
        c[1] = '.';
        c += p + 2;
    } else {
        c += 1;
    }
    *c++ = 'e';
    *c++ = e < 0 ? '-' : '+';
    const int ae = e < 0 ? -e : e;
    if (ae >= 100)
        *c++ = static_cast<char>('0' + ae / 100);
    *c++ = static_cast<char>('0' + ae / 10 % 10);
    *c++ = static_cast<char>('0' + ae % 10);
    end = c;
    return true;
}

// The value written by a stream set up as `format` (the path for the forms
// the direct one does not reproduce).
template <class T>
void AppendThroughStream(std::string& out, T v, const Format& format, int width)
{
    thread_local std::ostringstream stream;
    stream.str(std::string());
    stream.clear();
    stream.imbue(format.Locale());
    stream.flags(format.Flags());
    stream.precision(format.Precision());
    stream.fill(format.Fill());
    stream.width(width);
    stream << v;
    out += stream.str();
}

// Appends text[0, n) padded to width as the format's adjustment says
// (right unless left).
void AppendPadded(std::string& out, const char* text, std::size_t n, const Format& format, int width)
{
    const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > n ? static_cast<std::size_t>(width) - n : 0;
    const bool left = (format.Flags() & std::ios_base::adjustfield) == std::ios_base::left;
    if (pad && !left)
        out.append(pad, format.Fill());
    out.append(text, n);
    if (pad && left)
        out.append(pad, format.Fill());
}

} // namespace

Format::Format() : Format(std::ostringstream()) {}

Format::Format(const std::ios_base& stream, char fill)
    : m_Flags(stream.flags()), m_Precision(stream.precision()), m_Fill(fill), m_Locale(stream.getloc())
{
    const std::ios_base::fmtflags f = m_Flags;
    // The classic locale puts no grouping and a point; other locales may.
    const bool classic = m_Locale == std::locale::classic();
    const bool internal = (f & std::ios_base::adjustfield) == std::ios_base::internal;
    const std::ios_base::fmtflags base = f & std::ios_base::basefield;
    const bool hexfloat = (f & std::ios_base::floatfield) == (std::ios_base::fixed | std::ios_base::scientific);
    m_DirectIntegers = classic && !internal && base != std::ios_base::oct && base != std::ios_base::hex;
    m_DirectDoubles = classic && !internal && !hexfloat && !(f & std::ios_base::showpoint) && m_Precision >= 0 &&
                      m_Precision <= kDirectPrecision;
}

void Append(std::string& out, double v, const Format& format, int width)
{
    if (!format.DirectDoubles()) {
        AppendThroughStream(out, v, format, width);
        return;
    }
    const std::ios_base::fmtflags f = format.Flags();
    const std::ios_base::fmtflags field = f & std::ios_base::floatfield;
    const std::chars_format kind = field == std::ios_base::fixed        ? std::chars_format::fixed
                                   : field == std::ios_base::scientific ? std::chars_format::scientific
                                                                        : std::chars_format::general;
    char text[kDirectLength + 2];
    char* begin = text + 1; // room for a "+"
    std::to_chars_result r{begin, std::errc()};
    if (kind != std::chars_format::scientific ||
        !FastScientific(v, static_cast<int>(format.Precision()), begin, r.ptr))
        r = std::to_chars(begin, text + sizeof text, v, kind, static_cast<int>(format.Precision()));
    if (r.ec != std::errc()) {
        AppendThroughStream(out, v, format, width);
        return;
    }
    if ((f & std::ios_base::showpos) && *begin != '-')
        *--begin = '+';
    // Fixed notation keeps "inf" and "nan" in lower case, as printf's "%f".
    if ((f & std::ios_base::uppercase) && kind != std::chars_format::fixed)
        for (char* c = begin; c != r.ptr; ++c)
            if (*c >= 'a' && *c <= 'z')
                *c = static_cast<char>(*c - 'a' + 'A');
    AppendPadded(out, begin, static_cast<std::size_t>(r.ptr - begin), format, width);
}

void AppendSigned(std::string& out, long long v, const Format& format, int width)
{
    if (!format.DirectIntegers()) {
        AppendThroughStream(out, v, format, width);
        return;
    }
    char text[24];
    char* begin = text + 1;
    const std::to_chars_result r = std::to_chars(begin, text + sizeof text, v);
    if (v >= 0 && (format.Flags() & std::ios_base::showpos))
        *--begin = '+';
    AppendPadded(out, begin, static_cast<std::size_t>(r.ptr - begin), format, width);
}

void AppendUnsigned(std::string& out, unsigned long long v, const Format& format, int width)
{
    if (!format.DirectIntegers()) {
        AppendThroughStream(out, v, format, width);
        return;
    }
    char text[24];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    AppendPadded(out, text, static_cast<std::size_t>(r.ptr - text), format, width);
}

} // namespace NumberText
