#include "body/ShellParticleBodies.h"

#include "body/ShellBodies.h"

#include <cmath>

namespace {

double Value(const std::map<std::string, double>& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

// A count of spacings in a length, 0 when it is not a number at least 0
// (a count beyond any index is kept, for the caller to refuse).
double Count(double length, double spacing)
{
    const double n = std::trunc(length / spacing);
    return n >= 0.0 ? n : 0.0;
}

} // namespace

// Marks the body as a shell-particle body with its layer count when its
// model string asks for shell particles: no points are placed.
static void MarkShellParticles(CBody& body, const CParseXMP::BodyProp& prop)
{
    if (prop.ElementType != "ShellParticle")
        return;
    body.ElementType = BodyCode::ShellParticles;
    body.nbGaussPoint = static_cast<std::uint16_t>(prop.nbGaussPoint);
    body.NodeCount = 0;
}

CCylinderForShellParticle::CCylinderForShellParticle()
{
    TypeName = "ShellParticleCylinder";
}

bool CCylinderForShellParticle::Create(CParseXMP::BodyProp& prop)
{
    const std::map<std::string, double>& g = prop.Geometry;
    const double radius = Value(g, "radius"), height = Value(g, "height");
    const double direction = std::trunc(Value(g, "generatrix_direction"));
    if (!(direction >= 0.0 && direction <= 3.0)) {
        *Console << "wrong direction for generatrix " << direction << std::endl;
        return InputError("Geometry generatrix_direction must be one of 0, 1, 2, 3", Value(g, "generatrix_direction"));
    }
    const double thickness = Value(g, "thickness");
    const double angle = Value(g, "radian") * 3.1415926 / 180.0;
    double dc = 0.0, dg = 0.0;
    if (!CylinderSpacing(*this, g, dc, dg))
        return false;
    const double count = Count((radius - thickness / 2.0) * angle, dc) * Count(height, dg);
    // The layer is counted, not placed.
    if (!RoomFor({{count, "particles", 0.0}}))
        return false;
    NodeCount = static_cast<std::uint32_t>(count);
    MarkShellParticles(*this, prop);
    return true;
}

CRectangForShellParticle::CRectangForShellParticle()
{
    TypeName = "ShellParticleRectang";
}

bool CRectangForShellParticle::Create(CParseXMP::BodyProp& prop)
{
    const std::map<std::string, double>& g = prop.Geometry;
    const double dp = Value(g, "dp"), thickness = Value(g, "thickness");
    if (!(dp > 0.0 && thickness > 0.0)) {
        *Console << "Wrong Setting for dp or h" << std::endl;
        return !(dp > 0.0) ? InputError("Geometry dp must be a positive number", dp)
                           : InputError("Geometry thickness must be a positive number", thickness);
    }
    const double count = Count(Value(g, "length"), dp) * Count(Value(g, "width"), dp);
    if (!RoomFor({{count, "particles", 0.0}}))
        return false;
    NodeCount = static_cast<std::uint32_t>(count);
    MarkShellParticles(*this, prop);
    return true;
}
