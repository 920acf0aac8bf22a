#pragma once
// Settings the particle solvers (explicit, adaptive, implicit, coupled,
// hybrid) read alike from the Solution record, and what they hand alike to their step.
// Each solver keeps its own members; these take any solver that has them.

#include "input/ParseXMP.h"
#include "solver/Contact.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>

namespace ParticleSolverSettings {

// The particle velocity cap, announced on the console and in the log when
// set.
template <class Solver>
void ReadVelocityCap(Solver& solver, const CParseXMP::SolutionProp& s, std::ostream& console, std::ostream& log)
{
    solver.MaxVelocity = s.LimitVelocity;
    if (solver.MaxVelocity != 0.0) {
        console << "MaxVelocity: " << solver.MaxVelocity << std::endl;
        log << "MaxVelocity: " << solver.MaxVelocity << std::endl;
    }
}

// The update scheme (USL 0, MUSL 1, USF 2) and the particle velocity cap.
template <class Solver>
void ReadSchemeAndVelocityCap(Solver& solver, const CParseXMP::SolutionProp& s, std::ostream& console,
                              std::ostream& log)
{
    solver.MPMScheme = s.algorithm == "MUSL" ? 1 : (s.algorithm == "USL" ? 0 : 2);
    ReadVelocityCap(solver, s, console, log);
}

// The volume limits: either bound switches the volume correction on.
template <class Solver>
void ReadVolumeLimits(Solver& solver, const CParseXMP::SolutionProp& s, std::ostream& log)
{
    solver.MinVolFactor = s.VolumeMin;
    solver.MaxVolFactor = s.VolumeMax;
    if (solver.MinVolFactor != 0.0 || solver.MaxVolFactor != 0.0) {
        solver.EnableCorrectingVolume = true;
        log << "Volume correction is enabled" << std::endl;
    }
    solver.MinVolFactorErosion = s.VolumeErode;
}

// The step-size rule, the volume update type and the near-boundary stop.
template <class Solver>
void ReadStepSettings(Solver& solver, const CParseXMP::SolutionProp& s, std::ostream& console, std::ostream& log)
{
    solver.TimeStepByCp = s.TimeStepByCp;
    if (solver.TimeStepByCp)
        console << "Calculate the time step only by sound speed !" << std::endl;
    solver.MPMVolType = static_cast<std::uint8_t>(s.VolumeUpdateType & 0xFF);
    log << "Volume update type: " << static_cast<unsigned>(solver.MPMVolType) << std::endl;
    solver.NearBoundaryStop = s.near_boundary_stop;
}

// The grid contact of the solvers that take one contact class whatever the
// mode: when the contact map's "enable" is 1, the solver's `Contact` becomes
// "ContactType" truncated and kept as an unsigned byte (0 taken as 1), and
// `object` a new CMPMContact set up from the input. Returns whether contact
// is on.
template <class Solver>
bool MakeGridContact(Solver& solver, CMPMContact*& object, CParseXMP* input, CDomain* domain, std::ostream& log)
{
    const auto enable = input->Contact.find("enable");
    if (enable == input->Contact.end() || enable->second != 1.0)
        return false;
    const auto type = input->Contact.find("ContactType");
    const double t = type == input->Contact.end() ? 0.0 : type->second;
    const long long whole = std::isfinite(t) && std::fabs(t) < 9.0e18 ? static_cast<long long>(t) : 0;
    const std::uint8_t mode = static_cast<std::uint8_t>(whole);
    solver.Contact = mode == 0 ? 1 : mode;
    delete object;
    object = new CMPMContact;
    object->Initial(input, domain);
    const auto cts = input->Contact.find("contact_time_step");
    if (cts != input->Contact.end() && cts->second == 1.0)
        log << "Contact time step is used" << std::endl;
    return true;
}

// The smallest grid-clearing interval of the input's grids (a negative one
// counts 0); none when the input has no grid.
inline bool SmallestClearInterval(const CParseXMP& input, std::uint32_t& interval)
{
    if (input.Grids.empty())
        return false;
    interval = 0xFFFFFFFFu;
    for (const CParseXMP::GridProp& g : input.Grids)
        interval = std::min<std::uint32_t>(interval, static_cast<std::uint32_t>(std::max(0, g.clear_steps)));
    return true;
}

// The grid-clearing interval: the smallest of the input's grids (see
// SmallestClearInterval); left as it is when the input has no grid.
template <class Solver>
void ReadClearInterval(Solver& solver, const CParseXMP& input)
{
    std::uint32_t interval = 0;
    if (SmallestClearInterval(input, interval))
        solver.MPMClearGridInterval = interval;
}

// The membrane switches: a fixed membrane volume and membranes that resist
// compression, each announced in the log when on.
template <class Solver>
void ReadMembraneSettings(Solver& solver, const CParseXMP::SolutionProp& s, std::ostream& log)
{
    solver.MembraneFixedVolume = s.FixedMembraneVolume;
    if (solver.MembraneFixedVolume)
        log << "Fixed volume of membrane is enabled" << std::endl;
    solver.MembraneCompression = s.MembraneResistsCompression;
    if (solver.MembraneCompression)
        log << "Membrane element can resist compression" << std::endl;
}

// Hands the solver's scheme, damping, velocity cap and warning settings, and
// its console, to its step.
template <class Step, class Solver>
void HandToStep(Step& step, const Solver& solver, std::ostream& console)
{
    step.MPMScheme = solver.MPMScheme;
    step.MPMVolType = solver.MPMVolType;
    step.DampingOn = solver.DampingOn;
    step.Damping = solver.Damping;
    step.MaxVelocity = solver.MaxVelocity;
    step.WarnIE = solver.WarnIE;
    step.WarnVol = solver.WarnVol;
    step.WarnLevel = solver.WarnLevel;
    step.SetConsole(console);
}

} // namespace ParticleSolverSettings
