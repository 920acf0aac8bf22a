#include "body/BodyPoint.h"

#include "input/InputCheck.h"

#include <cstring>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsSeparator(char c)
{
    return IsSpace(c) || c == ',';
}

double Value(const std::map<std::string, double>& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

// The next line of text in [pos, end) without its line end, trimmed; pos
// moves past the line end.
void NextLine(const std::string& text, std::size_t& pos, std::size_t& begin, std::size_t& end)
{
    std::size_t stop = text.find('\n', pos);
    if (stop == std::string::npos)
        stop = text.size();
    begin = pos;
    end = stop;
    pos = stop < text.size() ? stop + 1 : stop;
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
}

struct Field
{
    const char* Begin;
    const char* End;
};

// Splits a trimmed line at every run of white space and commas; empty fields
// count (a leading or a trailing comma gives one). Returns the number of
// fields; only the first max are stored.
std::size_t SplitFields(const char* b, const char* e, Field* out, std::size_t max)
{
    std::size_t count = 0;
    const char* i = b;
    for (;;) {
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

// A field as a number; a field that is not a finite decimal number gives 0.
double FieldValue(const Field& f)
{
    const std::size_t n = static_cast<std::size_t>(f.End - f.Begin);
    char buffer[128];
    if (n == 0 || n >= sizeof(buffer))
        return 0.0;
    for (const char* c = f.Begin; c < f.End; ++c)
        if (!((*c >= '0' && *c <= '9') || *c == '.' || *c == '+' || *c == '-' || *c == 'e' || *c == 'E'))
            return 0.0;
    std::memcpy(buffer, f.Begin, n);
    buffer[n] = '\0';
    char* end = nullptr;
    const double v = std::strtod(buffer, &end);
    if (end != buffer + n || !std::isfinite(v))
        return 0.0;
    return v;
}

} // namespace

CBodyPoint::CBodyPoint()
{
    TypeName = "Point";
}

bool CBodyPoint::ReadPointFile(const std::string& path)
{
    struct stat info;
    std::ifstream in;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        in.open(path, std::ios::in | std::ios::binary);
    std::string text;
    if (in.is_open()) {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            in.close();
    }
    if (!in.is_open()) {
        *Console << "Can't read the file " << path << std::endl;
        return false;
    }

    // The lines are the particles: count them first, reserve once.
    std::size_t lines = 0;
    std::size_t pos = 0, begin = 0, end = 0;
    while (pos < text.size()) {
        NextLine(text, pos, begin, end);
        if (end > begin)
            ++lines;
    }
    Particles.reserve(Particles.size() + lines);

    Field fields[4];
    pos = 0;
    bool ok = true;
    while (pos < text.size()) {
        NextLine(text, pos, begin, end);
        if (end == begin)
            continue;
        if (SplitFields(text.data() + begin, text.data() + end, fields, 4) != 4) {
            *Console << "There is error in the file " << path << std::endl;
            ok = false;
            break;
        }
        Particles.emplace_back();
        CParticle& p = Particles.back();
        p.Mass = FieldValue(fields[0]);
        p.Position[0] = FieldValue(fields[1]);
        p.Position[1] = FieldValue(fields[2]);
        p.Position[2] = FieldValue(fields[3]);
    }
    ParticleCount = static_cast<std::uint32_t>(Particles.size());
    return ok;
}

bool CBodyPoint::Create(CParseXMP::BodyProp& prop)
{
    if (!prop.PointFile.empty()) {
        if (!ReadPointFile(prop.PointFile))
            return false;
    } else {
        const std::size_t first = Particles.size();
        Particles.resize(first + prop.Points.size());
        for (std::size_t i = 0; i < prop.Points.size(); ++i) {
            const std::map<std::string, double>& entry = prop.Points[i];
            CParticle& p = Particles[first + i];
            p.Mass = Value(entry, "mass");
            p.Position[0] = Value(entry, "x");
            p.Position[1] = Value(entry, "y");
            p.Position[2] = Value(entry, "z");
        }
        ParticleCount = static_cast<std::uint32_t>(Particles.size());
    }
    // A particle of the list carries its own mass: it must be positive.
    for (const CParticle& p : Particles)
        if (!InputCheck::Positive(*Console, "Point", "mass", p.Mass))
            return false;
    return WorkPlane(prop.Geometry);
}
