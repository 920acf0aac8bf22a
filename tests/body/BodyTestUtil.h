#pragma once
// Small helpers of the body tests: a body built by keyword from a geometry
// map, with its console and log captured.

#include "body/Body.h"
#include "body/BodyFactory.h"

#include <map>
#include <memory>
#include <sstream>
#include <string>

struct BuiltBody
{
    std::unique_ptr<CBody> Body;
    bool Ok = false;
    std::ostringstream Console;
    std::ostringstream Log;
};

// Creates a body of the keyword, named "B", and runs Initial with material 1
// of the given density.
inline std::unique_ptr<BuiltBody> BuildBody(const std::string& keyword, const std::map<std::string, double>& geometry,
                                            double density = 1000.0)
{
    auto built = std::make_unique<BuiltBody>();
    built->Body.reset(CreateBodyByKeyword(keyword));
    built->Body->Console = &built->Console;
    CParseXMP::BodyProp prop;
    prop.Name = "B";
    prop.Type = keyword;
    prop.Geometry = geometry;
    built->Ok = built->Body->Initial(prop, 1, density, built->Log);
    return built;
}

inline double TotalMass(const CBody& b)
{
    double m = 0.0;
    for (const CParticle& p : b.Particles)
        m += p.Mass;
    return m;
}
