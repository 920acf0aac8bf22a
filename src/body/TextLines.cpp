/*
 * Reads text files whole and cuts them into trimmed lines, fields and numbers. ReadFile fills a
 * string, NextLine walks it by position, and SplitFields returns pointers into the caller's
 * characters. Nothing is copied, so that text must outlive its fields.
 */
#include "body/TextLines.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace TextLines {

namespace {

bool IsSpace(char c)
{
    // Includes the carriage return, so trimming also removes the rest of a CRLF line end.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsSeparator(char c)
{
    return IsSpace(c) || c == ',';
}

// The field read whole as a C number into v; false when it is empty, longer
// than a number is written or not a number to its end.
bool ReadWhole(const Field& f, double& v)
{
    const std::size_t n = static_cast<std::size_t>(f.End - f.Begin);
    char buffer[128];
    if (n == 0 || n >= sizeof(buffer))
        return false;
    // A field has no terminator of its own, and strtod would read on into the next one, so a
    // bounded copy is parsed.
    std::memcpy(buffer, f.Begin, n);
    buffer[n] = '\0';
    char* end = nullptr;
    v = std::strtod(buffer, &end);
    return end == buffer + n;
}

} // namespace

bool ReadFile(const std::string& path, std::string& text)
{
    struct stat info;
    std::ifstream in;
    // Only regular files are opened, so a directory or pipe is reported as unreadable.
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        in.open(path, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void NextLine(const std::string& text, std::size_t& pos, std::size_t& begin, std::size_t& end)
{
    std::size_t stop = text.find('\n', pos);
    if (stop == std::string::npos)
        stop = text.size();
    begin = pos;
    end = stop;
    // After a last line without a line end pos equals the text size, which ends a caller's loop on
    // pos.
    pos = stop < text.size() ? stop + 1 : stop;
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
}

std::size_t SplitFields(const char* b, const char* e, Field* out, std::size_t max)
{
    std::size_t count = 0;
    const char* i = b;
    for (;;) {
        // A leading separator ends the first field at once: ",a" gives an empty field and "a", and
        // an empty line gives one empty field.
        const char* start = i;
        while (i < e && !IsSeparator(*i))
            ++i;
        if (count < max)
            out[count] = {start, i};
        ++count;
        if (i >= e)
            break;
        while (i < e && IsSeparator(*i))
            ++i;
        if (i >= e) { // a separator run at the end leaves an empty field
            if (count < max)
                out[count] = {e, e};
            ++count;
            break;
        }
    }
    return count;
}

double FieldValue(const Field& f)
{
    // strtod also accepts hexadecimal, "inf" and "nan"; this filter turns them into 0 first.
    // "1e309" passes it and is caught by the finite test.
    for (const char* c = f.Begin; c < f.End; ++c)
        if (!((*c >= '0' && *c <= '9') || *c == '.' || *c == '+' || *c == '-' || *c == 'e' || *c == 'E'))
            return 0.0;
    double v = 0.0;
    if (!ReadWhole(f, v) || !std::isfinite(v))
        return 0.0;
    return v;
}

bool NonFinite(const Field& f)
{
    double v = 0.0;
    return ReadWhole(f, v) && !std::isfinite(v);
}

std::uint64_t FieldInteger(const Field& f)
{
    const char* c = f.Begin;
    if (c < f.End && *c == '+')
        ++c;
    if (c == f.End)
        return 0;
    std::uint64_t v = 0;
    for (; c < f.End; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
        v = v * 10 + static_cast<std::uint64_t>(*c - '0');
        if (v > (std::uint64_t(1) << 63))
            return 0;
    }
    return v;
}

} // namespace TextLines
