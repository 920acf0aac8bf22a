#pragma once
// A small harness of the solver tests: a parsed input filled by hand (grid,
// materials, solution and contact settings), a domain of block bodies, and
// the solver with captured log, step listing and console.

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "input/ParseXMP.h"
#include "material/MatElastic.h"
#include "material/MatGeneric.h"
#include "material/MatIsotropic.h"
#include "mpm/WriteResult.h"
#include "solver/Contact.h"
#include "solver/MPMSolver.h"
#include "solver/step/MPMStep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace solvertest {

// A scratch file of the running test: the test's own name and the process
// go before the file name, so tests running in parallel (or two runs of the
// suite at once) never share a file.
inline std::string ScratchPath(const std::string& name)
{
    const char* dir = std::getenv("TEST_TMPDIR");
    std::string prefix;
    if (const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info())
        prefix = std::string(t->test_suite_name()) + "." + t->name() + "." + std::to_string(getpid()) + ".";
    return std::string(dir ? dir : "/tmp/") + prefix + name;
}

// Writes a scratch file of the running test and returns its path.
inline std::string ScratchFile(const std::string& name, const std::string& text)
{
    const std::string path = ScratchPath(name);
    std::ofstream(path) << text;
    return path;
}


// Parses an input file and builds the model with the domain's own set-up
// (its console lines to console); the writer writes no files and takes the
// input's report and output intervals.
inline bool LoadModel(CParseXMP& input, const std::string& path, std::unique_ptr<CDomain>& domain,
                      std::unique_ptr<CWriteResult>& result, std::ostream& console, std::ostream& log)
{
    input.setFile(path);
    testing::internal::CaptureStdout();
    bool ok = input.parse();
    domain.reset(new CDomain);
    domain->Console = &console;
    domain->ErrorStream = &console;
    if (ok)
        ok = domain->Initial(&input, log, false);
    testing::internal::GetCapturedStdout();
    result.reset(new CWriteResult());
    result->ReportTi = input.Output.print_time;
    result->OutTi = input.Output.time_interval;
    return ok;
}

// A body filled by the harness.
class TestBody : public CBody
{
public:
    bool Create(CParseXMP::BodyProp&) override { return true; }
};

// Streams as the driver sets them: scientific, four digits, right-aligned.
inline void Format(std::ostream& os)
{
    os << std::scientific << std::setprecision(4) << std::right;
}

struct BlockSpec
{
    int Material = 1;
    unsigned Component = 1;
    double Lo[3] = {0, 0, 0};
    double Hi[3] = {1, 1, 1};
    double Spacing = 0.5;
    double Velocity[3] = {0, 0, 0};
    // Keeps only the particles within this distance of the block's centre
    // (0: the whole block).
    double SphereRadius = 0.0;
};

class Harness
{
public:
    Harness()
    {
        Format(Log);
        Format(Sta);
        Format(Console);
        Input.ComponentNum = 1;
        Input.NormalVectorWeight = {-16000};
        Input.Solution.EndTime = 1.0;
    }

    // One grid record: box lo..hi (same on every axis unless given per
    // axis), cell size d, boundary code per face (XMin, XMax, ...).
    void SetGrid(const double (&lo)[3], const double (&hi)[3], double d, const std::map<std::string, double>& codes = {},
                 bool gimp = false)
    {
        CParseXMP::GridProp g;
        g.CellType = "regular";
        g.gimp = gimp;
        const char* mins[3] = {"XMin", "YMin", "ZMin"};
        const char* maxs[3] = {"XMax", "YMax", "ZMax"};
        for (int a = 0; a < 3; ++a) {
            g.Cells[mins[a]]["value"] = lo[a];
            g.Cells[maxs[a]]["value"] = hi[a];
        }
        for (const auto& c : codes)
            g.Cells[c.first]["boundary"] = c.second;
        g.Cells["DCell"]["dx"] = g.Cells["DCell"]["dy"] = g.Cells["DCell"]["dz"] = d;
        Input.Grids.clear();
        Input.Grids.push_back(g);
    }

    // An IsoElastic material; returns its 1-based number.
    int AddIsoElastic(double rho, double young, double poisson, double bq1 = 0.0, double bq2 = 0.0)
    {
        CParseXMP::MaterialProp m;
        m.name = "mat" + std::to_string(Input.Materials.size() + 1);
        m.ReferenceDensity = rho;
        m.StrengthModel = "IsoElastic";
        m.StrengthParameters = {{"Young", young}, {"Poisson", poisson}, {"bq1", bq1}, {"bq2", bq2}};
        Input.Materials.push_back(m);
        Input.MaterialIndex[m.name] = static_cast<int>(Input.Materials.size());
        return static_cast<int>(Input.Materials.size());
    }

    int AddRigid(double rho)
    {
        CParseXMP::MaterialProp m;
        m.name = "mat" + std::to_string(Input.Materials.size() + 1);
        m.ReferenceDensity = rho;
        m.StrengthModel = "Rigid";
        Input.Materials.push_back(m);
        Input.MaterialIndex[m.name] = static_cast<int>(Input.Materials.size());
        return static_cast<int>(Input.Materials.size());
    }

    // Components 1..n, weights 0 (entry 0 is -16000).
    void SetComponents(unsigned n)
    {
        Input.ComponentNum = static_cast<int>(n);
        Input.NormalVectorWeight.assign(n + 1, 0);
        Input.NormalVectorWeight[0] = -16000;
    }

    void AddBlock(const BlockSpec& spec) { Blocks.push_back(spec); }

    // Grid, materials and bodies. False when the grid or a material fails.
    bool Build()
    {
        Domain.reset(new CDomain);
        testing::internal::CaptureStdout();
        std::unique_ptr<CUniformGrid> grid(new CUniformGrid);
        const bool gridOk = grid->Initial(&Input, 0);
        // The cases reach nodes by id: every cell and node exists from the
        // start (a run makes them where the bodies reach, with the same
        // values; the runs through the domain's set-up do so).
        if (gridOk && grid->CellsOnReach) {
            grid->CellsOnReach = false;
            grid->Create(true);
        }
        testing::internal::GetCapturedStdout();
        if (!gridOk)
            return false;
        Domain->Grid = grid.release();
        Domain->MaterialNum = static_cast<std::uint16_t>(Input.Materials.size());
        Domain->Materials = new CMatGeneric*[Domain->MaterialNum]();
        for (unsigned m = 0; m < Domain->MaterialNum; ++m) {
            std::unique_ptr<CMatGeneric> mat = CreateMaterialByKeyword(Input.Materials[m].StrengthModel);
            if (!mat || !mat->Initialize(Input.Materials[m]))
                return false;
            Domain->Materials[m] = mat.release();
        }
        Domain->BodyNum = static_cast<std::uint16_t>(Blocks.size());
        Domain->Bodies = new CBody*[Domain->BodyNum]();
        for (unsigned b = 0; b < Blocks.size(); ++b) {
            const BlockSpec& s = Blocks[b];
            TestBody* body = new TestBody;
            Domain->Bodies[b] = body;
            body->MatID = static_cast<std::uint16_t>(s.Material);
            body->ComIDForContact = static_cast<std::uint16_t>(Input.ComponentNum > 1 ? s.Component : 0);
            body->ComIDForDisplay = static_cast<std::uint16_t>(s.Component);
            CMatGeneric* mat = Domain->Materials[s.Material - 1];
            const double rho = mat->Dens;
            if (!mat->Rigid) {
                for (std::uint8_t id : {MPM::StrainXX, MPM::StrainYY, MPM::StrainZZ})
                    if (body->ExtraParticlePropPos[id] < 0)
                        body->ExtraParticlePropPos[id] = static_cast<std::int8_t>(body->ExtraPropCount++);
                mat->ApplyParticleProperties(body);
            }
            double c = 0.0;
            if (const CMatIsotropic* iso = dynamic_cast<const CMatIsotropic*>(mat))
                c = std::sqrt(iso->ConstrainedModulus / rho);
            const double dp = s.Spacing;
            int n[3];
            for (int a = 0; a < 3; ++a)
                n[a] = static_cast<int>(std::lround((s.Hi[a] - s.Lo[a]) / dp));
            for (int k = 0; k < n[2]; ++k)
                for (int j = 0; j < n[1]; ++j)
                    for (int i = 0; i < n[0]; ++i) {
                        CParticle p;
                        p.Position[0] = s.Lo[0] + (i + 0.5) * dp;
                        p.Position[1] = s.Lo[1] + (j + 0.5) * dp;
                        p.Position[2] = s.Lo[2] + (k + 0.5) * dp;
                        if (s.SphereRadius > 0.0) {
                            double r2 = 0.0;
                            for (int a = 0; a < 3; ++a) {
                                const double d = p.Position[a] - 0.5 * (s.Lo[a] + s.Hi[a]);
                                r2 += d * d;
                            }
                            if (r2 > s.SphereRadius * s.SphereRadius)
                                continue;
                        }
                        for (int a = 0; a < 3; ++a)
                            p.Velocity[a] = s.Velocity[a];
                        p.Mass = rho * dp * dp * dp;
                        p.Volume = dp * dp * dp;
                        p.SoundSpeed = c;
                        body->Particles.push_back(p);
                    }
            body->ParticleCount = static_cast<std::uint32_t>(body->Particles.size());
            body->InitiateExtraParticleProperty();
            if (mat->Rigid)
                for (CParticle& p : body->Particles)
                    for (int a = 0; a < 3; ++a)
                        body->RigidVelocity[a] = p.Velocity[a];
        }
        Domain->MaterialBodies.assign(Domain->MaterialNum, {});
        for (unsigned b = 0; b < Blocks.size(); ++b)
            Domain->MaterialBodies[Blocks[b].Material - 1].push_back(static_cast<std::uint16_t>(b));
        Domain->MaterialStatistic.assign(Domain->MaterialNum, {});
        Domain->MaterialStatisticF.assign(Domain->MaterialNum, {});
        Domain->BodyStatisticF.assign(Domain->BodyNum, {});
        Domain->Statistic(2);
        Domain->InitTotalEnergy = Domain->TotalEnergy;
        Result.reset(new CWriteResult());
        return true;
    }

    // Parses an input file and builds the model with the domain's own set-up.
    bool Load(const std::string& path) { return LoadModel(Input, path, Domain, Result, Console, Log); }

    // Creates and sets up the solver; false when the set-up throws.
    bool MakeSolver(int testSteps = 0)
    {
        Solver.reset(new CMPMSolver);
        Solver->SetConsole(Console);
        try {
            testing::internal::CaptureStdout();
            Solver->Initial(&Input, Log, testSteps, Domain.get());
            testing::internal::GetCapturedStdout();
        } catch (const CException& e) {
            testing::internal::GetCapturedStdout();
            Error = e.Message;
            return false;
        }
        return true;
    }

    // Runs the time loop; what the writer prints on the console is kept in
    // WriterOutput.
    void Run()
    {
        testing::internal::CaptureStdout();
        try {
            Solver->TimeIntegration(Log, Sta, Domain.get(), Result.get());
        } catch (...) {
            WriterOutput += testing::internal::GetCapturedStdout();
            throw;
        }
        WriterOutput += testing::internal::GetCapturedStdout();
    }

    // Step-by-step driving, as the time loop does it, without output.
    void Start()
    {
        Solver->InitialMPMStep(static_cast<unsigned char>(Domain->Grid->GIMP ? 27 : 8));
        Solver->SolutionInitial(Log, Domain.get(), Result.get());
        Solver->Started = true;
    }
    void Step()
    {
        if (!Solver->FixedDT) {
            Solver->SetTimeStep(Log, Domain.get());
            if (Solver->ContactObject)
                for (double& v : Solver->ContactObject->MaxContactVelocity)
                    v = 0.0;
        }
        Solver->ComputationalProcess(Domain.get());
        Solver->CurrentTime = Solver->CurrentTime + Solver->DTn1;
        ++Solver->IStep;
        Solver->DTn = Solver->DTn1;
    }
    double Time() const { return Solver->CurrentTime; }
    // Steps until the time reaches end, calling after() after each step;
    // returns the message of an error that stopped the run ("" if none).
    template <class F> std::string StepUntil(double end, F&& after)
    {
        while (Time() < end) {
            try {
                Step();
            } catch (const CException& e) {
                return e.Message + " at " + std::to_string(Time());
            }
            after();
        }
        return "";
    }

    // Mean velocity of body b (momentum over mass of its particles).
    double MeanVelocity(unsigned b, int axis)
    {
        double m = 0.0, p = 0.0;
        for (const CParticle& q : Domain->Bodies[b]->Particles) {
            m += q.Mass;
            p += q.Mass * q.Velocity[axis];
        }
        return m > 0.0 ? p / m : 0.0;
    }
    double BodyMomentum(unsigned b, int axis) { return MeanVelocity(b, axis) * BodyMass(b); }
    double BodyMass(unsigned b)
    {
        double m = 0.0;
        for (const CParticle& q : Domain->Bodies[b]->Particles)
            m += q.Mass;
        return m;
    }

    CBody& Body(unsigned b) { return *Domain->Bodies[b]; }
    CGrid& Grid() { return *Domain->Grid; }

    CParseXMP Input;
    std::vector<BlockSpec> Blocks;
    std::unique_ptr<CDomain> Domain;
    std::unique_ptr<CWriteResult> Result;
    std::unique_ptr<CMPMSolver> Solver;
    std::ostringstream Log, Sta, Console;
    std::string Error;
    std::string WriterOutput;
};

inline std::string Fixture(const char* name)
{
    return std::string(ORVANTIDE_SOURCE_DIR) + "/tests/solver/fixtures/" + name;
}

inline BlockSpec Block(int material, unsigned component, std::initializer_list<double> lo,
                       std::initializer_list<double> hi, double spacing, std::initializer_list<double> v = {0, 0, 0})
{
    BlockSpec s;
    s.Material = material;
    s.Component = component;
    std::copy(lo.begin(), lo.end(), s.Lo);
    std::copy(hi.begin(), hi.end(), s.Hi);
    s.Spacing = spacing;
    std::copy(v.begin(), v.end(), s.Velocity);
    return s;
}

// Moves the sphere (centred at 3, 3, 3.5625 mm) and the plate (its corner
// at the origin) of a penetration model each by its own offset, in cells of
// 0.25 mm along each axis; with particles, the plate of hexahedra becomes
// the same plate of particles, two a cell.
inline void PlaceSphereAndPlate(std::string& text, const double (&sphere)[3], const double (&plate)[3],
                                bool particles = false)
{
    auto replace = [&](const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
    };
    const double cell = 0.00025;
    std::ostringstream s, p;
    s.precision(17);
    p.precision(17);
    s << "x0=\"" << 0.003 + sphere[0] * cell << "\" y0=\"" << 0.003 + sphere[1] * cell << "\" z0=\""
      << 0.0035625 + sphere[2] * cell << "\"";
    p << "x0=\"" << plate[0] * cell << "\" y0=\"" << plate[1] * cell << "\" z0=\"" << plate[2] * cell << "\" lx=";
    replace(R"(x0="0.003" y0="0.003" z0="0.0035625")", s.str());
    replace(R"(x0="0" y0="0" z0="0" lx=)", p.str());
    if (particles)
        replace(R"(type="BlockForFEM" material="al"><Geometry dp="0.00025")",
                R"(type="Block" material="al"><Geometry dp="0.000125")");
}

} // namespace solvertest
