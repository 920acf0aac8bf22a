#pragma once
// A model loaded from input text and stepped as a solver's time loop steps
// it, without output: the coupled solver, the explicit solver for the same
// problem made of particles, or the hybrid solver.

#include "SolverHarness.h"

#include "domain/Exception.h"
#include "solver/FEMPSolver.h"
#include "solver/HybridFEMPSolver.h"
#include "solver/MPMSolver.h"

#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace solvertest {

template <class TSolver> struct SolverRun
{
    static constexpr bool Explicit = std::is_same_v<TSolver, CMPMSolver>;
    static constexpr bool Hybrid = std::is_same_v<TSolver, CHybridFEMPSolver>;
    CParseXMP Input;
    std::unique_ptr<CDomain> Domain;
    std::unique_ptr<CWriteResult> Result;
    TSolver Solver;
    std::ostringstream Console, Log;
    std::string Error;

    bool Load(const std::string& text) { return LoadAs(Explicit ? "explicit.xmp" : "model.xmp", text); }
    // The same, the text written to the scratch file of that name.
    bool LoadAs(const std::string& name, const std::string& text)
    {
        if (!LoadModel(Input, ScratchFile(name, text), Domain, Result, Console, Log)) {
            Error = "model refused";
            return false;
        }
        Solver.SetConsole(Console);
        try {
            Solver.Initial(&Input, Log, 0, Domain.get());
        } catch (const CException& e) {
            Error = e.Message;
            return false;
        }
        if constexpr (Explicit) {
            Solver.InitialMPMStep(static_cast<unsigned char>(Domain->Grid->GIMP ? 27 : 8));
        }
        Solver.SolutionInitial(Log, Domain.get(), Result.get());
        Solver.Started = true;
        return true;
    }
    void Step()
    {
        Solver.SetTimeStep(Log, Domain.get());
        if constexpr (Explicit) {
            Solver.ComputationalProcess(Domain.get());
        } else if constexpr (Hybrid) {
            // The loop's next step starts the contact's speed scan afresh.
            if (Solver.MPMContact)
                for (double& v : Solver.MPMContact->MaxContactVelocity)
                    v = 0.0;
            Solver.ComputationalProcess(Domain.get());
        } else {
            Solver.ComputationalProcessConvertFEMP(Domain.get());
        }
        Solver.CurrentTime = Solver.CurrentTime + Solver.DTn1;
        ++Solver.IStep;
        Solver.DTn = Solver.DTn1;
    }
    CBody& Body(unsigned b) { return *Domain->Bodies[b]; }

    // Takes one step and returns the kinetic energy of the instant of the
    // first `bodies` bodies: 1/2 m v.v' summed over the velocities of every
    // particle and finite element node before and after the step.
    double StepForInstantKinetic(unsigned bodies)
    {
        auto eachVelocity = [&](auto&& f) {
            std::size_t i = 0;
            for (unsigned b = 0; b < bodies; ++b) {
                for (const CParticle& p : Body(b).Particles)
                    f(p.Mass, p.Velocity, i++);
                for (const CMPMFENode& n : Body(b).Nodes)
                    f(n.Mass, n.Velocity, i++);
            }
        };
        std::vector<double> before;
        eachVelocity([&](double, const double* u, std::size_t) { before.insert(before.end(), u, u + 3); });
        Step();
        double kinetic = 0.0;
        eachVelocity([&](double m, const double* u, std::size_t i) {
            for (int d = 0; d < 3; ++d)
                kinetic += 0.5 * m * before[3 * i + d] * u[d];
        });
        return kinetic;
    }
};
} // namespace solvertest
