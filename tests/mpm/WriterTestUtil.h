#pragma once
// Helpers of the result-writer tests: a scratch folder, a domain built by
// hand (bodies of given particles on a regular grid) and a solver without a
// time loop.

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/GridTestUtil.h"
#include "domain/Grid.h"
#include "input/ParseXMP.h"
#include "solver/Solver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace writertest {

// A body whose particles the test sets.
class TestBody : public CBody
{
public:
    bool Create(CParseXMP::BodyProp&) override { return true; }
};

struct ParticleSpec
{
    double x, y, z;
    double vx = 0.0, vy = 0.0, vz = 0.0;
    double mass = 1.0, volume = 1.0;
};

inline CBody* MakeBody(const std::string& title, std::uint16_t matId, std::uint16_t com,
                       std::initializer_list<ParticleSpec> particles)
{
    TestBody* b = new TestBody;
    b->Title = title;
    b->MatID = matId;
    b->ComIDForDisplay = com;
    b->ComIDForContact = com;
    for (std::int8_t& s : b->ExtraParticlePropPos)
        s = -1;
    for (const ParticleSpec& s : particles) {
        CParticle p;
        p.Position[0] = s.x;
        p.Position[1] = s.y;
        p.Position[2] = s.z;
        p.Velocity[0] = s.vx;
        p.Velocity[1] = s.vy;
        p.Velocity[2] = s.vz;
        p.Mass = s.mass;
        p.Volume = s.volume;
        b->Particles.push_back(p);
    }
    b->ParticleCount = static_cast<std::uint32_t>(b->Particles.size());
    return b;
}

// A grid record with the same box lo..hi and cell size d on every axis.
inline void AddGridRecord(CParseXMP& in, double lo, double hi, double d)
{
    in.Grids.push_back(gridtest::GridRecord(lo, hi, d));
}

// A domain with a static grid from the parser's first grid record, every
// cell and node made, and the given bodies (owned by the domain).
inline CDomain* MakeDomain(CParseXMP& in, std::initializer_list<CBody*> bodies)
{
    CDomain* d = new CDomain;
    CUniformGrid* g = new CUniformGrid;
    std::ostringstream quiet;
    std::streambuf* old = std::cout.rdbuf(quiet.rdbuf());
    const bool ok = g->Initial(&in, 0);
    // The cases set cells and nodes by index: every one exists from the
    // start (a run makes them where the bodies reach).
    g->MakeEveryCell();
    std::cout.rdbuf(old);
    EXPECT_TRUE(ok);
    d->Grid = g;
    d->BodyNum = static_cast<std::uint16_t>(bodies.size());
    d->Bodies = new CBody*[bodies.size()];
    std::size_t i = 0;
    for (CBody* b : bodies)
        d->Bodies[i++] = b;
    d->MaterialNum = 0;
    return d;
}

// A solver with no time loop: the writer reads its step, time and clocks.
class TestSolver : public CSolver
{
public:
    void TimeIntegration(std::ostream&, std::ostream&, CDomain*, CWriteResult*) override {}
    double TimeStepSize(CDomain*) override { return 0.0; }
};

// A scratch folder removed at the end of the test.
class ScratchDir
{
public:
    ScratchDir()
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        Path = std::filesystem::temp_directory_path() /
               ("orvantide_writer_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(Path);
        std::filesystem::create_directories(Path);
    }
    ~ScratchDir() { std::filesystem::remove_all(Path); }
    std::string operator/(const std::string& name) const { return (Path / name).string(); }
    std::filesystem::path Path;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// The numbers of a Tecplot text file's data rows (zone and variable lines
// left out), one vector per row.
inline std::vector<std::vector<double>> TecplotRows(const std::string& text)
{
    std::vector<std::vector<double>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.compare(0, 9, "VARIABLES") == 0 || line.compare(0, 4, "ZONE") == 0)
            continue;
        std::istringstream fields(line);
        std::vector<double> row;
        double v;
        while (fields >> v)
            row.push_back(v);
        if (!row.empty())
            rows.push_back(row);
    }
    return rows;
}

} // namespace writertest
