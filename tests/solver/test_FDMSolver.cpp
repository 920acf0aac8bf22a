// Finite-difference gas solver: the built-in blast, a uniform state and its
// step size, the zones of the result file and the console line, the Sod
// shock tube against its exact solution, mirror symmetry of the blast, the
// refusal of a state that tears apart, and the inputs the solver refuses.

#include "solver/FDMSolver.h"

#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/Grid.h"
#include "input/ParseXMP.h"
#include "solver/step/FDMStep.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ScratchFolder(const std::string& name)
{
    const char* tmp = std::getenv("TEST_TMPDIR");
    std::filesystem::path p = std::filesystem::path(tmp ? tmp : "/tmp") / ("fdm_" + name);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string() + "/";
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The solver with its initial state replaced by a test's own.
class HookedSolver : public CFDMSolver
{
public:
    std::function<void(CDomain*)> Init;

protected:
    void InitialState(CDomain* domain) override
    {
        if (Init)
            Init(domain);
        else
            CFDMSolver::InitialState(domain);
    }
};

// A static regular grid with nodes at 0 .. n[a] d[a] (no padding), the
// domain holding it, and the gas solver set up from the same input.
struct GasCase
{
    CParseXMP Input;
    CDomain Domain;
    HookedSolver Solver;
    std::ostringstream Log, Sta, Console;

    GasCase(const unsigned (&cells)[3], const double (&d)[3], const std::string& folder, double endTime = 1.0,
            double printTime = 0.0)
    {
        CParseXMP::GridProp g;
        g.CellType = "regular";
        const char* mins[3] = {"XMin", "YMin", "ZMin"};
        const char* maxs[3] = {"XMax", "YMax", "ZMax"};
        const char* ds[3] = {"dx", "dy", "dz"};
        for (int a = 0; a < 3; ++a) {
            g.Cells[mins[a]]["value"] = 0.0;
            g.Cells[maxs[a]]["value"] = cells[a] * d[a];
            g.Cells["DCell"][ds[a]] = d[a];
        }
        Input.Grids.push_back(g);
        Input.ComponentNum = 1;
        Input.Solution.EndTime = endTime;
        Input.Output.print_time = printTime;
        Input.InputFolder = folder;
        testing::internal::CaptureStdout();
        std::unique_ptr<CUniformGrid> grid(new CUniformGrid);
        const bool ok = grid->Initial(&Input, 0);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok);
        Domain.Grid = grid.release();
        Solver.SetConsole(Console);
        Solver.Initial(&Input, Log, 0, &Domain);
    }

    void Run() { Solver.TimeIntegration(Log, Sta, &Domain, nullptr); }

    const CGrid& Grid() const { return *Domain.Grid; }
    const double* U(unsigned i, unsigned j, unsigned k) const
    {
        const CGrid& g = Grid();
        return g.Nodes[i + g.NumNodeX * j + g.NumNodeXY * k]->FdmValues;
    }
    // Sets every node from its position (i dx, j dy, k dz).
    void SetState(const std::function<void(const double*, double*)>& f)
    {
        Solver.Init = [f](CDomain* domain) {
            const CGrid& g = *domain->Grid;
            for (unsigned k = 0; k < g.NumNodeZ; ++k)
                for (unsigned j = 0; j < g.NumNodeY; ++j)
                    for (unsigned i = 0; i < g.NumNodeX; ++i) {
                        const double x[3] = {i * g.DCell[0], j * g.DCell[1], k * g.DCell[2]};
                        f(x, g.Nodes[i + g.NumNodeX * j + g.NumNodeXY * k]->FdmValues);
                    }
        };
    }
};

// A gas at rest or moving along x with density rho and pressure p.
void Gas(double* U, double rho, double p, double u = 0.0)
{
    U[0] = rho;
    U[1] = rho * u;
    U[2] = U[3] = 0.0;
    U[4] = p / CFDMStep::GammaMinus1 + 0.5 * rho * u * u;
}

std::size_t ZoneCount(const std::string& text)
{
    std::size_t n = 0;
    for (std::size_t at = text.find("ZONE "); at != std::string::npos; at = text.find("ZONE ", at + 1))
        ++n;
    return n;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Exact Sod solution (gamma 1.4, left rho 1 p 1, right rho 0.125 p 0.1,
// diaphragm at 0.5): density, velocity and pressure at x, time t.
void SodExact(double x, double t, double& rho, double& u, double& p)
{
    const double g = 1.4, pStar = 0.303130, uStar = 0.927453, rhoStarL = 0.426319, rhoStarR = 0.265574;
    const double shock = 1.752156, cL = std::sqrt(g);
    const double cStarL = cL * std::pow(pStar, (g - 1.0) / (2.0 * g));
    const double xi = (x - 0.5) / t;
    if (xi < -cL) {
        rho = 1.0, u = 0.0, p = 1.0;
    } else if (xi < uStar - cStarL) {
        u = 2.0 / (g + 1.0) * (cL + xi);
        const double c = 2.0 / (g + 1.0) * (cL - (g - 1.0) / 2.0 * xi);
        rho = std::pow(c / cL, 2.0 / (g - 1.0));
        p = std::pow(c / cL, 2.0 * g / (g - 1.0));
    } else if (xi < uStar) {
        rho = rhoStarL, u = uStar, p = pStar;
    } else if (xi < shock) {
        rho = rhoStarR, u = uStar, p = pStar;
    } else {
        rho = 0.125, u = 0.0, p = 0.1;
    }
}

struct SodResult
{
    double L1 = 0.0, dx = 0.0, time = 0.0;
    std::vector<double> x, rho, u, p;
};

SodResult RunSod(unsigned cells, const std::string& folder)
{
    SodResult r;
    r.dx = 1.0 / cells;
    GasCase c({cells, 2, 2}, {r.dx, r.dx, r.dx}, folder, 0.2, 1.0);
    c.SetState([](const double* x, double* U) { x[0] < 0.5 ? Gas(U, 1.0, 1.0) : Gas(U, 0.125, 0.1); });
    c.Run();
    r.time = c.Solver.CurrentTime.load();
    for (unsigned i = 0; i <= cells; ++i) {
        const double* U = c.U(i, 1, 1);
        const double x = i * r.dx;
        double rho, u, p;
        SodExact(x, r.time, rho, u, p);
        r.L1 += r.dx * std::fabs(U[0] - rho);
        r.x.push_back(x);
        r.rho.push_back(U[0]);
        r.u.push_back(U[1] / U[0]);
        r.p.push_back(CFDMStep::Pressure(U));
    }
    return r;
}

std::vector<double> Within(const SodResult& r, const std::vector<double>& v, double lo, double hi)
{
    std::vector<double> out;
    for (std::size_t i = 0; i < r.x.size(); ++i)
        if (r.x[i] >= lo && r.x[i] <= hi)
            out.push_back(v[i]);
    return out;
}

} // namespace

TEST(FDMSolver, BuiltInBlastState)
{
    const std::string dir = ScratchFolder("blast");
    GasCase c({16, 16, 16}, {0.025, 0.025, 0.025}, dir);
    c.Solver.Step->InitialFDM(&c.Domain);
    struct Row
    {
        unsigned i, j, k;
        bool inside;
    };
    // Centre (8, 8, 8); 0.06 lies between 2.24 and 2.45 cells.
    for (const Row& r : {Row{8, 8, 8, true}, Row{10, 9, 8, true}, Row{6, 8, 8, true}, Row{10, 9, 9, false},
                         Row{8, 8, 11, false}, Row{0, 0, 0, false}}) {
        SCOPED_TRACE(testing::Message() << r.i << "," << r.j << "," << r.k);
        const double* U = c.U(r.i, r.j, r.k);
        EXPECT_EQ(U[0], r.inside ? 1.0 : 0.125);
        EXPECT_EQ(U[4], r.inside ? 2.5000000000000004 : 0.25000000000000006);
        EXPECT_EQ(U[1], 0.0);
        EXPECT_EQ(U[2], 0.0);
        EXPECT_EQ(U[3], 0.0);
        EXPECT_NEAR(CFDMStep::Pressure(U), r.inside ? 1.0 : 0.1, 1e-15);
    }
}

TEST(FDMSolver, AUniformStateStaysUniformWithTheSoundSpeedStep)
{
    const std::string dir = ScratchFolder("uniform");
    // No node lies within 0.06 of (0.2, 0.2, 0.2): the built-in blast is all outer gas.
    GasCase c({5, 4, 3}, {0.15, 0.2, 0.25}, dir);
    c.Solver.Step->InitialFDM(&c.Domain);
    for (int step = 0; step < 5; ++step) {
        const double dt = c.Solver.TimeStep(&c.Domain, 0.6);
        EXPECT_NEAR(dt, 0.6 * 0.15 / 1.0583005244258363, 1e-12 * dt);
        c.Solver.ComputationalProcess(&c.Domain, dt);
    }
    const CGrid& g = c.Grid();
    for (unsigned n = 0; n < g.NumNode; ++n) {
        const double* U = g.Nodes[n]->FdmValues;
        ASSERT_NEAR(U[0], 0.125, 1e-15) << n;
        ASSERT_NEAR(U[4], 0.25000000000000006, 1e-15) << n;
        for (int q = 1; q < 4; ++q)
            ASSERT_NEAR(U[q], 0.0, 1e-15) << n;
    }
}

TEST(FDMSolver, SweepsChangeOnlyInnerNodesOfLinesOfThreeOrMoreAndBoundariesCopyTheNeighbour)
{
    const std::string dir = ScratchFolder("sweeps");
    // Two nodes along x, five along y and z; a density and pressure jump along y.
    GasCase c({1, 4, 4}, {0.1, 0.1, 0.1}, dir);
    c.SetState([](const double* x, double* U) { x[1] < 0.15 ? Gas(U, 1.0, 1.0, 0.1) : Gas(U, 0.125, 0.1, 0.2); });
    c.Solver.Init(&c.Domain);
    CFDMStep& step = *c.Solver.Step;
    const CGrid& g = c.Grid();
    auto snapshot = [&g] {
        std::vector<double> v;
        for (unsigned n = 0; n < g.NumNode; ++n)
            v.insert(v.end(), g.Nodes[n]->FdmValues, g.Nodes[n]->FdmValues + 5);
        return v;
    };
    const std::vector<double> before = snapshot();
    step.LLx(&c.Domain, 0.1, 2, 5, 5, 0.01);
    EXPECT_EQ(snapshot(), before); // a line of two nodes is left alone
    step.LLy(&c.Domain, 0.1, 2, 5, 5, 0.01);
    const std::vector<double> swept = snapshot();
    bool innerChanged = false;
    for (unsigned k = 0; k < 5; ++k)
        for (unsigned i = 0; i < 2; ++i)
            for (unsigned j = 0; j < 5; ++j) {
                const std::size_t at = 5 * (i + 2 * j + 10 * k);
                const bool same = std::equal(&swept[at], &swept[at] + 5, &before[at]);
                if (j == 0 || j == 4)
                    EXPECT_TRUE(same) << i << "," << j << "," << k;
                else
                    innerChanged = innerChanged || !same;
            }
    EXPECT_TRUE(innerChanged);
    step.Bound(&c.Domain, 2, 5, 5);
    // Zero gradient: every face node holds its inner neighbour's state (the
    // z faces come last, so they win at edges and corners).
    for (unsigned j = 0; j < 5; ++j)
        for (unsigned i = 0; i < 2; ++i) {
            EXPECT_TRUE(std::equal(c.U(i, j, 0), c.U(i, j, 0) + 5, c.U(i, j, 1)));
            EXPECT_TRUE(std::equal(c.U(i, j, 4), c.U(i, j, 4) + 5, c.U(i, j, 3)));
        }
    for (unsigned k = 1; k < 4; ++k)
        for (unsigned i = 0; i < 2; ++i) {
            EXPECT_TRUE(std::equal(c.U(i, 0, k), c.U(i, 0, k) + 5, c.U(i, 1, k)));
            EXPECT_TRUE(std::equal(c.U(i, 4, k), c.U(i, 4, k) + 5, c.U(i, 3, k)));
        }
}

TEST(FDMSolver, ZonesOfTheResultFileAndTheConsoleLine)
{
    // A uniform state: every step is 0.6 x 0.15 / 1.0583005 = 0.0850420
    // unless it is cut short to land on an output time or the end time.
    struct Row
    {
        double endTime, interval;
        unsigned steps;
        std::vector<double> zoneTimes;
    } rows[] = {
        {-1.0, 0.05, 0, {0.0}},                             // end time below 0: zone 0 and no step
        {0.2, 0.0, 3, {0.0, 0.0850420, 0.1700840, 0.2}},   // interval 0: a zone after every step
        {0.2, 1.0, 3, {0.0, 0.2}},                         // interval beyond the run: zone 0 and the end time
        {0.2, 0.15, 3, {0.0, 0.15, 0.2}},                  // 0.085, 0.15 (cut short), 0.2 (cut short)
        {0.3, 0.1, 6, {0.0, 0.1, 0.2, 0.3}},               // 0.085, 0.1, 0.185, 0.2, 0.285, 0.3
    };
    const std::string dir = ScratchFolder("zones");
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.endTime << " " << r.interval);
        GasCase c({5, 5, 5}, {0.15, 0.15, 0.15}, dir, r.endTime, 1.0);
        c.Solver.OutputInterval = r.interval;
        c.Run();
        EXPECT_EQ(c.Solver.IStep, r.steps);
        EXPECT_TRUE(c.Solver.Finished);
        const std::string text = ReadAll(dir + "result.plt");
        ASSERT_EQ(ZoneCount(text), r.zoneTimes.size());
        // The title and variable lines, then per zone its line and 216 rows.
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
                  2 + r.zoneTimes.size() * 217u);
        std::size_t at = 0;
        for (double t : r.zoneTimes) {
            at = text.find("SOLUTIONTIME=", at);
            ASSERT_NE(at, std::string::npos);
            at += 13;
            EXPECT_NEAR(std::stod(text.substr(at)), t, 1e-6);
        }
        if (r.steps > 0) {
            char line[64];
            const double dt = 0.6 * 0.15 / 1.0583005244258363;
            std::snprintf(line, sizeof line, "T=%10g    dt=%10g\n", dt, dt);
            EXPECT_EQ(c.Console.str().compare(0, std::strlen(line), line), 0) << c.Console.str();
        }
    }
    // The header and the rows byte for byte; a fresh run starts the file anew.
    GasCase c({5, 5, 5}, {0.15, 0.15, 0.15}, dir, -1.0);
    c.Run();
    const std::string text = ReadAll(dir + "result.plt");
    char row[256];
    const double* U = c.U(1, 2, 3);
    std::snprintf(row, sizeof row, "%20f%20f%20f%20.10e%20.10e%20.10e%20.10e%20.10e%20.10e\n", 0.15, 2 * 0.15,
                  3 * 0.15, U[0], 0.0, 0.0, 0.0, CFDMStep::Pressure(U), U[4]);
    const std::string head = "TITLE = \" Tolva++ \"\n"
                             "VARIABLES = \"X\" \"Y\" \"Z\" \"Density\" \"U\" \"V\" \"W\" \"Pressure\" \"Energy\"\n"
                             "ZONE T=\"time0\" I=6 J=6 K=6 ZONETYPE=Ordered DATAPACKING=POINT SOLUTIONTIME=0\n";
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text.substr(0, head.size());
    std::istringstream lines(text);
    std::string l;
    // Three header lines, then node 1 + 6 x 2 + 36 x 3 (i fastest).
    for (int n = 0; n < 3 + 1 + (1 + 6 * 2 + 36 * 3); ++n)
        std::getline(lines, l);
    EXPECT_EQ(l + "\n", row);
    EXPECT_EQ(ZoneCount(text), 1u);
}

TEST(FDMSolver, AnUnwritableResultFileFailsTheRun)
{
    const std::string dir = ScratchFolder("unwritable") + "missing/";
    GasCase c({5, 5, 5}, {0.15, 0.15, 0.15}, dir);
    try {
        c.Run();
        FAIL() << "no exception";
    } catch (const CException& e) {
        EXPECT_EQ(e.Message, "Can't write the result file '" + dir + "result.plt': No such file or directory");
    }
    EXPECT_FALSE(c.Solver.Finished);
}

// A FIFO no program reads at the result file's name would hold the run at
// its first output: it is refused while the solver is set up.
TEST(FDMSolver, AResultFileThatIsAFifoNoProgramReadsIsRefusedBeforeTheRun)
{
    const std::string dir = ScratchFolder("fifo");
    std::remove((dir + "result.plt").c_str());
    ASSERT_EQ(::mkfifo((dir + "result.plt").c_str(), 0600), 0);
    try {
        GasCase c({5, 5, 5}, {0.15, 0.15, 0.15}, dir);
        FAIL() << "the FIFO was taken";
    } catch (const CException& e) {
        EXPECT_EQ(e.Message, "Can't write the result file '" + dir + "result.plt': it is a FIFO that no program reads");
    }
}

// A FIFO with a reader that reads to the first end of file (as `cat` does)
// gets the whole file, every zone, as a regular file holds it: the FIFO is
// held open from the run's set-up to its end.
TEST(FDMSolver, AResultFileThatIsAReadFifoGetsTheWholeFile)
{
    const std::string dir = ScratchFolder("fifo-read");
    std::remove((dir + "result.plt").c_str());
    {
        GasCase c({5, 5, 5}, {0.15, 0.15, 0.15}, dir, 0.2, 1.0);
        c.Solver.OutputInterval = 0.0;
        c.Run();
    }
    const std::string whole = ReadAll(dir + "result.plt");
    ASSERT_EQ(ZoneCount(whole), 4u);
    std::remove((dir + "result.plt").c_str());
    ASSERT_EQ(::mkfifo((dir + "result.plt").c_str(), 0600), 0);
    const int fd = ::open((dir + "result.plt").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::string got;
    std::thread reader([fd, &got] {
        char block[4096];
        for (int idle = 0; idle < 6000;) {
            const ssize_t n = ::read(fd, block, sizeof block);
            if (n > 0)
                got.append(block, static_cast<std::size_t>(n));
            else if (n == 0 && !got.empty())
                break;
            else
                ++idle, std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(fd);
    });
    {
        GasCase c({5, 5, 5}, {0.15, 0.15, 0.15}, dir, 0.2, 1.0);
        c.Solver.OutputInterval = 0.0;
        c.Run();
        EXPECT_TRUE(c.Solver.Finished);
    }
    reader.join();
    EXPECT_EQ(got, whole);
    std::remove((dir + "result.plt").c_str());
}

TEST(FDMSolver, SodShockTubeAgainstTheExactSolution)
{
    const std::string dir = ScratchFolder("sod");
    const SodResult coarse = RunSod(200, dir);
    EXPECT_GE(coarse.time, 0.2);
    EXPECT_LT(coarse.time, 0.21);
    EXPECT_LT(coarse.L1, 0.02);
    EXPECT_NEAR(Median(Within(coarse, coarse.u, 0.52, 0.82)), 0.927453, 0.03 * 0.927453);
    EXPECT_NEAR(Median(Within(coarse, coarse.p, 0.52, 0.82)), 0.303130, 0.03 * 0.303130);
    EXPECT_NEAR(Median(Within(coarse, coarse.rho, 0.52, 0.65)), 0.426319, 0.03 * 0.426319);
    EXPECT_NEAR(Median(Within(coarse, coarse.rho, 0.72, 0.82)), 0.265574, 0.03 * 0.265574);
    // The shock: where the density falls through the mean of 0.265574 and 0.125.
    double front = -1.0;
    for (std::size_t i = coarse.x.size() - 1; i > 0; --i)
        if (coarse.rho[i - 1] >= 0.195287 && coarse.rho[i] < 0.195287) {
            const double s = (coarse.rho[i - 1] - 0.195287) / (coarse.rho[i - 1] - coarse.rho[i]);
            front = coarse.x[i - 1] + s * coarse.dx;
            break;
        }
    EXPECT_NEAR(front, 0.5 + 1.752156 * coarse.time, 3.0 * coarse.dx);

    const SodResult fine = RunSod(400, dir);
    EXPECT_LT(fine.L1, coarse.L1);
    std::cout << "Sod L1 density error: " << coarse.L1 << " (201 nodes), " << fine.L1 << " (401 nodes)\n";
}

TEST(FDMSolver, TheBlastStaysMirrorSymmetric)
{
    const std::string dir = ScratchFolder("mirror");
    // 33 nodes per axis, the blast centre on node 16.
    GasCase c({32, 32, 32}, {0.0125, 0.0125, 0.0125}, dir);
    c.Solver.Step->InitialFDM(&c.Domain);
    auto totals = [&c](double& mass, double& energy) {
        mass = energy = 0.0;
        const CGrid& g = c.Grid();
        for (unsigned i = 0; i < g.NumNode; ++i) {
            mass += g.Nodes[i]->FdmValues[0];
            energy += g.Nodes[i]->FdmValues[4];
        }
    };
    double mass0, energy0;
    totals(mass0, energy0);
    for (int step = 0; step < 20; ++step)
        c.Solver.ComputationalProcess(&c.Domain, c.Solver.TimeStep(&c.Domain, 0.6));
    double mass, energy;
    totals(mass, energy);
    // The shock stays inside and the outer gas at rest, so nothing crosses the
    // boundaries: the flux part conserves mass and energy exactly; the
    // density-switched viscosity weights each node by its own switch and is
    // not in conservation form (0.44 % and 0.28 % here). A flux or sign
    // fault moves these by far more.
    EXPECT_NEAR(mass, mass0, 0.01 * mass0);
    EXPECT_NEAR(energy, energy0, 0.01 * energy0);
    const unsigned n = 33, m = 32;
    double scale[5] = {0, 0, 0, 0, 0};
    const CGrid& g = c.Grid();
    for (unsigned i = 0; i < g.NumNode; ++i)
        for (int q = 0; q < 5; ++q)
            scale[q] = std::max(scale[q], std::fabs(g.Nodes[i]->FdmValues[q]));
    ASSERT_GT(scale[1], 0.0);
    double worst = 0.0;
    for (unsigned k = 0; k < n; ++k)
        for (unsigned j = 0; j < n; ++j)
            for (unsigned i = 0; i < n; ++i) {
                const double* U = c.U(i, j, k);
                // Mirrors along x, y and z: the normal momentum changes sign.
                const double* mirrors[3] = {c.U(m - i, j, k), c.U(i, m - j, k), c.U(i, j, m - k)};
                for (int a = 0; a < 3; ++a)
                    for (int q = 0; q < 5; ++q) {
                        const double sign = q == 1 + a ? -1.0 : 1.0;
                        worst = std::max(worst, std::fabs(U[q] - sign * mirrors[a][q]) / scale[q]);
                    }
            }
    EXPECT_LT(worst, 1e-12);
    // The shock: the outermost node along each half-axis whose density exceeds
    // the outer gas's by half the peak excess.
    double peak = 0.0;
    for (unsigned i = 0; i < g.NumNode; ++i)
        peak = std::max(peak, g.Nodes[i]->FdmValues[0]);
    const double level = 0.125 + 0.5 * (peak - 0.125);
    unsigned radius[3] = {0, 0, 0};
    for (unsigned r = 0; r <= 16; ++r) {
        if (c.U(16 + r, 16, 16)[0] > level)
            radius[0] = r;
        if (c.U(16, 16 + r, 16)[0] > level)
            radius[1] = r;
        if (c.U(16, 16, 16 + r)[0] > level)
            radius[2] = r;
    }
    EXPECT_GT(radius[0], 4u); // the shock has left the initial sphere
    EXPECT_LT(radius[0], 16u);
    EXPECT_LE(std::max({radius[0], radius[1], radius[2]}) - std::min({radius[0], radius[1], radius[2]}), 1u);
}

TEST(FDMSolver, AStateThatTearsApartIsRefused)
{
    const std::string dir = ScratchFolder("tear");
    GasCase c({40, 2, 2}, {0.025, 0.025, 0.025}, dir, 1.0, 1.0);
    // Halves moving apart at 6 c: beyond the vacuum limit 2 (cL + cR) / (gamma - 1)
    // = 10 c of the velocity jump (at exactly 5 c the scheme stays positive).
    const double c0 = std::sqrt(1.4);
    c.SetState([c0](const double* x, double* U) { Gas(U, 1.0, 1.0, x[0] < 0.5 ? -6.0 * c0 : 6.0 * c0); });
    try {
        c.Run();
        FAIL() << "no exception";
    } catch (const CException& e) {
        EXPECT_EQ(e.Message.rfind("*** ERROR *** Negative density or pressure at node ", 0), 0u) << e.Message;
        EXPECT_NE(e.Message.find(" in the gas solver"), std::string::npos);
    }
    // The nodes keep the last sound state.
    const CGrid& g = c.Grid();
    for (unsigned n = 0; n < g.NumNode; ++n) {
        const double* U = g.Nodes[n]->FdmValues;
        ASSERT_GT(U[0], 0.0);
        ASSERT_GT(CFDMStep::Pressure(U), 0.0);
    }
    EXPECT_FALSE(c.Solver.Finished);
}

TEST(FDMSolver, InputsTheSolverRefuses)
{
    const std::string bodies = "*** Input Error *** The finite-difference gas solver takes no bodies";
    const std::string grid =
        "*** Input Error *** The finite-difference gas solver needs one regular grid whose nodes all exist";
    struct Row
    {
        const char* name;
        std::function<void(CParseXMP&)> change;
        std::string refusal;
    } rows[] = {
        {"regular grid", [](CParseXMP&) {}, ""},
        {"a body", [](CParseXMP& in) { in.Bodies.emplace_back(); }, bodies},
        {"implicit", [](CParseXMP& in) { in.Solution.Integration = "implicit"; }, grid},
        {"adaptive solver", [](CParseXMP& in) { in.Solution.AdaptiveExplicit = true; }, grid},
        {"adaptive grid", [](CParseXMP& in) { in.Grids[0].CellType = "adaptive"; }, grid},
        {"two grids", [](CParseXMP& in) { in.Grids.push_back(in.Grids[0]); }, grid},
        {"no grid", [](CParseXMP& in) { in.Grids.clear(); }, grid},
        {"dynamic cells", [](CParseXMP& in) { in.Grids[0].DynamicCellEnable = true; }, grid},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CParseXMP in;
        in.Solution.RequestFDM = true;
        in.Grids.emplace_back();
        in.Grids[0].CellType = "regular";
        r.change(in);
        EXPECT_EQ(CFDMSolver::InputRefusal(in), r.refusal);
    }
}
