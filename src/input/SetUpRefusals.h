#pragma once
// Refusals of the model set-up that the input checker gives as well, for
// causes it sees in the file: one text for both, so they say the same.

#include <string>

namespace SetUpRefusal {

// A body names a material that no Material element defines.
inline std::string MaterialMissing(const std::string& material, const std::string& body)
{
    return "Can't find the material " + material + " at the body " + body;
}

// A body's strength model has no update for the body's kind of points.
inline std::string MaterialNotServing(const std::string& material, const std::string& strengthModel,
                                      const std::string& bodyType, const std::string& body)
{
    return "*** Input Error *** Material " + material + " (" + strengthModel + ") cannot be used by the " +
           bodyType + " body " + body;
}

// Particle bodies in a model that the finite-element solver runs.
inline const char* ParticlesBesideElements()
{
    return "*** Input Error *** Particle bodies together with finite-element bodies need FEMSetting CoupleFEM_MPM";
}

// USL for particle bodies in a solver whose step does not hold the light
// nodes of a free body under USL (the hybrid and the adaptive solver).
inline std::string UslNotOffered(const std::string& solver)
{
    return "*** Input Error *** USL is not offered for particle bodies by the " + solver +
           ": a free body's stress grows without bound where a node holds a sliver of a point's mass; use MUSL";
}

// More time-history curves than the writer holds.
inline std::string TooManyCurves(unsigned most, unsigned energies)
{
    return "*** INPUT ERROR *** More than " + std::to_string(most) + " time-history curves of particles, the " +
           std::to_string(energies) + " energy curves counted";
}

} // namespace SetUpRefusal
