#pragma once
// A small model of hexahedron bodies for the finite element step and solver
// tests: an input text written to a scratch file, parsed and built by the
// domain's own set-up, and the solver with captured log, listing and console.

#include "SolverHarness.h"
#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "input/ParseXMP.h"
#include "mpm/WriteResult.h"
#include "solver/FEMSolver.h"
#include "solver/step/FEMStep.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace femtest {

struct BarSpec
{
    // Elements along x, y, z and their edge length.
    int N[3] = {20, 2, 2};
    double Dp = 0.001;
    double X0 = 0.0;
    double Velocity = -50.0;
    double Young = 2.0e11;
    double Poisson = 0.0;
    double Density = 7850.0;
    // Bulk viscosity coefficients (0, 0: off).
    double Bq1 = 0.0, Bq2 = 0.0;
    double EndTime = 1.0e-5;
    double TimeStepFactor = 0.9;
    // Inner text of the Solution's FEMSetting element (none when empty).
    std::string FEMSetting = "<RigidWall RigidnDir=\"1\" RigidCoor=\"0\"/><Hourglass HGMethod=\"2\" Qhg=\"0.1\"/>";
    // The Material element's inner text after the density (empty: the
    // elastic material above).
    std::string Material;
    // Further text inside the Solution element and the Component element.
    std::string Solution;
    std::string MoreBodies;
    std::string Output;
};

inline std::string BarInput(const BarSpec& s)
{
    std::ostringstream o;
    o.precision(17);
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide>\n"
      << "<Header><Name value=\"bar\"/></Header>\n"
      << "<Material name=\"steel\"><ReferenceDensity value=\"" << s.Density << "\"/>";
    if (s.Material.empty())
        o << "<StrengthModel type=\"IsoElastic\" Young=\"" << s.Young << "\" Poisson=\"" << s.Poisson << "\" bq1=\""
          << s.Bq1 << "\" bq2=\"" << s.Bq2 << "\"/>";
    else
        o << s.Material;
    o << "</Material>\n"
      << "<Component name=\"c\"><Body name=\"bar\" type=\"BlockForFEM\" material=\"steel\">"
      << "<Geometry dp=\"" << s.Dp << "\" x0=\"" << s.X0 << "\" y0=\"0\" z0=\"0\" lx=\"" << s.N[0] * s.Dp
      << "\" ly=\"" << s.N[1] * s.Dp << "\" lz=\"" << s.N[2] * s.Dp << "\"/>"
      << "<InitialVelocity vx=\"" << s.Velocity << "\" vy=\"0\" vz=\"0\"/></Body>" << s.MoreBodies
      << "</Component>\n"
      << "<Grid gimp=\"0\" mass_cutoff=\"1.0e-12\"><Cell type=\"regular\"><DCell dx=\"0.002\" dy=\"0.002\" dz=\"0.002\"/>"
      << "<XMin value=\"-0.01\" boundary=\"0\"/><XMax value=\"0.05\" boundary=\"0\"/>"
      << "<YMin value=\"-0.01\" boundary=\"0\"/><YMax value=\"0.01\" boundary=\"0\"/>"
      << "<ZMin value=\"-0.01\" boundary=\"0\"/><ZMax value=\"0.01\" boundary=\"0\"/></Cell></Grid>\n"
      << "<Solution Integration=\"expl\"><TimeStep factor=\"" << s.TimeStepFactor << "\"/><EndTime value=\""
      << s.EndTime << "\"/>" << s.Solution;
    if (!s.FEMSetting.empty())
        o << "<FEMSetting>" << s.FEMSetting << "</FEMSetting>";
    o << "</Solution>\n<Output><Console print_time=\"1.0\"/>"
      << "<PostProcessing time_interval=\"1.0\" var=\"pres\"/>" << s.Output << "</Output>\n</Orvantide>\n";
    return o.str();
}

class FEMModel
{
public:
    // Parses and builds the model; Error holds the set-up's exception text.
    bool Load(const BarSpec& spec, const std::string& name = "fem_model.xmp")
    {
        const std::string path = solvertest::ScratchFile(name, BarInput(spec));
        return solvertest::LoadModel(Input, path, Domain, Result, Console, Log);
    }

    bool MakeSolver(int testSteps = 0)
    {
        Solver.reset(new CFEMSolver);
        Solver->SetConsole(Console);
        try {
            Solver->Initial(&Input, Log, testSteps, Domain.get());
        } catch (const CException& e) {
            Error = e.Message;
            return false;
        }
        return true;
    }

    // One step as the time loop takes it, without output.
    void Step()
    {
        if (!Solver->Started) {
            testing::internal::CaptureStdout();
            Solver->SolutionInitial(Log, Domain.get(), Result.get());
            testing::internal::GetCapturedStdout();
            Solver->Started = true;
        }
        Solver->SetTimeStep(Log, Domain.get());
        Solver->ComputationalProcess(Domain.get());
        Solver->CurrentTime = Solver->CurrentTime + Solver->DTn1;
        ++Solver->IStep;
        Solver->DTn = Solver->DTn1;
    }

    void Run()
    {
        testing::internal::CaptureStdout();
        try {
            Solver->TimeIntegration(Log, Sta, Domain.get(), Result.get());
        } catch (...) {
            testing::internal::GetCapturedStdout();
            throw;
        }
        testing::internal::GetCapturedStdout();
    }

    CBody& Body(unsigned b = 0) { return *Domain->Bodies[b]; }

    CParseXMP Input;
    std::unique_ptr<CDomain> Domain;
    std::unique_ptr<CWriteResult> Result;
    std::unique_ptr<CFEMSolver> Solver;
    std::ostringstream Log, Sta, Console;
    std::string Error;
};

} // namespace femtest
