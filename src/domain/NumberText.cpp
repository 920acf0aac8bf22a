#include "domain/NumberText.h"

#include <charconv>
#include <sstream>

namespace NumberText {

namespace {

// Digits of the longest direct form: a fixed double up to 1.8e308 with its
// sign, point and up to 200 decimals.
constexpr std::size_t kDirectLength = 520;
constexpr std::streamsize kDirectPrecision = 200;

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
    const std::to_chars_result r =
        std::to_chars(begin, text + sizeof text, v, kind, static_cast<int>(format.Precision()));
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
