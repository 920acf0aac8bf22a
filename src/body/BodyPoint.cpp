#include "body/BodyPoint.h"

#include "body/TextLines.h"
#include "input/InputCheck.h"

#include <cmath>

namespace {

using TextLines::Field;
using TextLines::FieldValue;
using TextLines::NextLine;
using TextLines::SplitFields;

double Value(const std::map<std::string, double>& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

} // namespace

CBodyPoint::CBodyPoint()
{
    TypeName = "Point";
}

bool CBodyPoint::ReadPointFile(const std::string& path)
{
    std::string text;
    if (!TextLines::ReadFile(path, text)) {
        *Console << "Can't read the file " << path << std::endl;
        return InputError("Geometry file cannot be read: '" + path + "'");
    }

    // The lines are the particles: count them first, reserve once.
    std::size_t lines = 0;
    std::size_t pos = 0, begin = 0, end = 0;
    while (pos < text.size()) {
        NextLine(text, pos, begin, end);
        if (end > begin)
            ++lines;
    }
    // A file without a line is most likely one written wrong or cut short:
    // a body without particles would run as if it were not in the model.
    if (lines == 0)
        return InputError("Geometry file holds no particle: '" + path + "'");
    Particles.reserve(Particles.size() + lines);

    Field fields[4];
    pos = 0;
    bool ok = true;
    std::size_t line = 0;
    while (pos < text.size()) {
        ++line;
        NextLine(text, pos, begin, end);
        if (end == begin)
            continue;
        if (SplitFields(text.data() + begin, text.data() + end, fields, 4) != 4) {
            *Console << "There is error in the file " << path << std::endl;
            InputError("Geometry file line " + std::to_string(line) +
                       " must hold four fields (mass, x, y, z): '" + path + "'");
            ok = false;
            break;
        }
        // A coordinate written as a number beyond what a double holds would
        // read as 0 and put the particle where it was not meant to be.
        if (TextLines::NonFinite(fields[1]) || TextLines::NonFinite(fields[2]) || TextLines::NonFinite(fields[3])) {
            InputError("Geometry file line " + std::to_string(line) + " must hold finite coordinates (x, y, z): '" +
                       path + "'");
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
    if (Particles.empty())
        EmptyReason = "its Geometry has no Point element";
    // A particle of the list carries its own mass: it must be positive.
    for (std::size_t i = 0; i < Particles.size(); ++i)
        if (!(Particles[i].Mass > 0.0 && std::isfinite(Particles[i].Mass)))
            return InputError((prop.PointFile.empty() ? "Point " : "Geometry file particle ") +
                                  std::to_string(i + 1) + " mass must be a positive number",
                              Particles[i].Mass);
    return WorkPlane(prop.Geometry);
}
