#pragma once
// Settings the particle solvers (explicit, adaptive, implicit, hybrid) read
// alike from the Solution record, and what they hand alike to their step.
// Each solver keeps its own members; these take any solver that has them.

#include "input/ParseXMP.h"

#include <algorithm>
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
