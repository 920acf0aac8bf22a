/*
 * Checks the figures a domain derives from its particles: counts, energies, records per material
 * and body, fragment sizes, result arrays and the exported particle file. The StatDomain fixture
 * skips the model build; tests append bodies with Add, set particle values by hand and call the
 * domain method directly. Where records are wanted, Records has to run after the bodies and their
 * material numbers are final, because it sizes and fills its lists from them. Fragments extends
 * the fixture with a grid, which finding connected cells needs. Console text is gathered in Out
 * and compared as a whole.
 */
#include "domain/DomainTestUtil.h"

#include "body/BodyPoint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// A domain whose bodies are point bodies filled by hand.
struct StatDomain : ::testing::Test
{
    CDomain D;
    std::ostringstream Out;

    StatDomain() { D.Console = &Out; }

    // Appends a body by moving the pointers to an array one longer. The bodies themselves stay
    // where they are, so references returned by earlier calls remain valid. The first call copies
    // nothing.
    CBody& Add(std::size_t particles, std::uint16_t component = 1)
    {
        CBody** bodies = new CBody*[D.BodyNum + 1];
        for (std::uint16_t i = 0; i < D.BodyNum; ++i)
            bodies[i] = D.Bodies[i];
        delete[] D.Bodies;
        D.Bodies = bodies;
        CBody* b = new CBodyPoint;
        D.Bodies[D.BodyNum++] = b;
        b->Particles.resize(particles);
        // The count is kept apart from the vector and must agree with its size.
        b->ParticleCount = static_cast<std::uint32_t>(particles);
        b->ComIDForDisplay = component;
        b->MatID = 1;
        return *b;
    }
    // Material numbers start at 1 and are used here as index MatID - 1, so each body needs a
    // number from 1 to materials. Using assign drops earlier entries, so a repeated call does not
    // list bodies twice.
    void Records(std::uint16_t materials)
    {
        D.MaterialBodies.assign(materials, {});
        for (std::uint16_t k = 0; k < D.BodyNum; ++k)
            D.MaterialBodies[D.Bodies[k]->MatID - 1].push_back(k);
        D.MaterialStatistic.assign(materials, {});
        D.MaterialStatisticF.assign(materials, {});
        D.BodyStatisticF.assign(D.BodyNum, {});
    }
};

// Eroded and out-of-grid particles leave the count, 100 - 5 - 2 = 93, but the energies still sum
// over all 100: kinetic 100 * 0.5 * 1 * 2^2 = 200 and internal 100 * 0.5 = 50. The failed particle
// stays in the count of 93.
TEST_F(StatDomain, CountsAndEnergies)
{
    CBody& b = Add(100);
    for (CParticle& p : b.Particles) {
        p.Mass = 1.0;
        p.Velocity[0] = 2.0;
        p.InternalEnergy = 0.5;
    }
    for (int i = 0; i < 5; ++i)
        b.Particles[i].Eroded = true;
    b.Particles[10].Failed = true;
    b.OutOfGridCount = 2;
    b.ErodedCount = 5; // the counters as they stand
    D.Statistic(1);
    EXPECT_EQ(D.ParticleNum, 93u);
    EXPECT_EQ(D.NumberOfParticles(), 93u);
    EXPECT_EQ(D.ErodedParticleNum, 5u);
    EXPECT_EQ(D.OutParticleNum, 2u);
    EXPECT_EQ(D.FailedParticleNum, 1u);
    EXPECT_DOUBLE_EQ(D.KineticEnergy, 200.0);
    EXPECT_DOUBLE_EQ(D.InternalEnergy, 50.0);
    EXPECT_DOUBLE_EQ(D.TotalEnergy, 250.0);
    EXPECT_DOUBLE_EQ(D.Momentum[0], 200.0);
}

// The expected energy is minus mass times acceleration times height: -(2 * -9.8 * 1) = 19.6.
TEST_F(StatDomain, GravityPotentialIsAddedOnceEvenForDeactivatedBodies)
{
    CBody& b = Add(1);
    b.Particles[0].Mass = 2.0;
    b.Particles[0].Position[2] = 1.0;
    b.Deactive = true;
    D.GravityEnabled = true;
    D.GravityAcceleration[2] = -9.8;
    // Repeating the call shows that the potential does not pile up; adding it to the stored value
    // again would give 39.2 on the second pass.
    for (int call = 0; call < 3; ++call) {
        D.Statistic(2);
        EXPECT_DOUBLE_EQ(D.InternalEnergy, 19.6) << call;
        EXPECT_DOUBLE_EQ(b.InternalEnergy, 19.6) << call;
    }
}

TEST_F(StatDomain, MaterialAndBodyRecords)
{
    CBody& moving = Add(2);
    moving.Particles[0].Mass = 1.0;
    moving.Particles[0].Velocity[1] = 4.0;
    moving.Particles[1].Mass = 3.0;
    moving.Particles[1].InternalEnergy = 5.0;
    CBody& massless = Add(1);
    // No mass is set for this body, so a mean velocity found by dividing momentum by mass would
    // divide zero by zero.
    massless.MatID = 2;
    massless.Particles[0].Velocity[0] = 7.0;
    Records(3); // material 3 has no body
    D.Statistic(2);

    // In order: total, internal and kinetic energy, mass, three momentum components and three mean
    // velocity components. Here kinetic is 0.5 * 1 * 4^2 = 8, total 5 + 8 = 13, momentum 1 * 4 = 4
    // over a mass of 4, so the mean velocity is 1.
    const std::array<double, 10> first = {13.0, 5.0, 8.0, 4.0, 0.0, 4.0, 0.0, 0.0, 1.0, 0.0};
    for (int k = 0; k < 10; ++k) {
        EXPECT_DOUBLE_EQ(D.MaterialStatistic[0][k], first[k]) << k;
        EXPECT_FLOAT_EQ(D.MaterialStatisticF[0][k], static_cast<float>(first[k])) << k;
        EXPECT_EQ(D.MaterialStatistic[2][k], 0.0);
        EXPECT_EQ(D.MaterialStatistic[1][k], 0.0); // no mass: mean velocity stays 0
    }
    // The body record has kinetic before internal energy.
    const std::array<float, 10> body = {13.0f, 8.0f, 5.0f, 4.0f, 0.0f, 4.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    for (int k = 0; k < 10; ++k) {
        EXPECT_FLOAT_EQ(D.BodyStatisticF[0][k], body[k]) << k;
        EXPECT_EQ(D.BodyStatisticF[1][k], 0.0f) << k;
    }
    // Other modes leave the single-precision records alone.
    moving.Particles[0].Mass = 10.0;
    // The new mass makes the material total 10 + 3 = 13 in double precision, while the
    // single-precision body record keeps the 4 from the earlier call.
    D.Statistic(1);
    EXPECT_FLOAT_EQ(D.BodyStatisticF[0][3], 4.0f);
    EXPECT_DOUBLE_EQ(D.MaterialStatistic[0][3], 13.0);
}

// ------------------------------------------------------------- fragments

struct Fragments : StatDomain
{
    // A 6 x 4 x 3 grid of unit cells with fragment records.
    Fragments()
    {
        CParseXMP in;
        CParseXMP::GridProp g;
        g.CellType = "regular";
        g.Cells["DCell"] = {{"dx", 1}, {"dy", 1}, {"dz", 1}};
        g.Cells["XMin"]["value"] = 0;
        g.Cells["XMax"]["value"] = 6;
        g.Cells["YMin"]["value"] = 0;
        g.Cells["YMax"]["value"] = 4;
        g.Cells["ZMin"]["value"] = 0;
        g.Cells["ZMax"]["value"] = 3;
        in.Grids.push_back(g);
        in.ComponentNum = 1;
        in.Output.StaFragTimeInterval = 1.0;
        CaptureStreams capture;
        D.Grid = new CUniformGrid;
        // The grid has to know its limits and cell sizes before the fragment records for its cells
        // are created.
        D.Grid->Initial(&in, 0);
        D.Grid->CreateCellInfoForFrg();
    }
    // Places one particle at each given point in a new body and returns the fragment sizes of that
    // body alone. Bodies from earlier calls stay in the domain, so the newest one is addressed as
    // BodyNum - 1.
    std::vector<unsigned> Sizes(std::initializer_list<std::array<double, 3>> at)
    {
        CBody& b = Add(at.size());
        std::size_t i = 0;
        for (const auto& x : at) {
            for (int k = 0; k < 3; ++k)
                b.Particles[i].Position[k] = x[k];
            ++i;
        }
        // The value 99 put in beforehand shows that StatisticFrag appends to the list and does not
        // clear it, so expected results start with 99.
        std::vector<unsigned> sizes{99};
        D.StatisticFrag(static_cast<std::uint8_t>(D.BodyNum - 1), sizes);
        return sizes;
    }
};

// Sizes count particles, not cells: in the first case two particles share cell 0 and one sits in
// cell 1, which makes 3, and the particle in cell 3 stands alone behind the empty cell 2.
TEST_F(Fragments, ClustersOfOccupiedCells)
{
    // Two clusters with an empty layer of cells between them.
    EXPECT_EQ(Sizes({{0.5, 0.5, 0.5}, {0.6, 0.5, 0.5}, {1.5, 0.5, 0.5}, {3.5, 0.5, 0.5}}),
              (std::vector<unsigned>{99, 3, 1}));
    // Cells touching at a corner belong to one fragment.
    EXPECT_EQ(Sizes({{0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}, {2.5, 2.5, 2.5}}), (std::vector<unsigned>{99, 3}));
    // The records are reset after each call: the same body gives the same answer.
    std::vector<unsigned> again;
    // Called directly because Sizes would add another body, and with an empty list, so the result
    // has no leading 99.
    D.StatisticFrag(static_cast<std::uint8_t>(D.BodyNum - 1), again);
    EXPECT_EQ(again, (std::vector<unsigned>{3}));
}

// With cells numbered along x first, (5,0,0) is 5 and (0,1,0) is 6, and (5,3,0) is 23 and (0,0,1)
// is 24. Neighbours by number alone would wrongly join these pairs.
TEST_F(Fragments, NoWrapAcrossTheLatticeRim)
{
    // The last cell of one row and the first cell of the next are far apart.
    EXPECT_EQ(Sizes({{5.5, 0.5, 0.5}, {0.5, 1.5, 0.5}}), (std::vector<unsigned>{99, 1, 1}));
    // Nor does the top of one column touch the bottom of the next layer.
    EXPECT_EQ(Sizes({{5.5, 3.5, 0.5}, {0.5, 0.5, 1.5}}), (std::vector<unsigned>{99, 1, 1}));
}

// The three particles lie in adjacent cells and would form one fragment of 3 if all counted. Only
// the first is neither failed nor out of the grid, which leaves a size of 1.
TEST_F(Fragments, FailedAndOutOfGridParticlesAreLeftOut)
{
    CBody& b = Add(3);
    b.Particles[0].Position[0] = 0.5;
    b.Particles[1].Position[0] = 1.5;
    b.Particles[1].Failed = true;
    b.Particles[2].Position[0] = 2.5;
    b.Particles[2].OutOfGrid = true;
    for (CParticle& p : b.Particles)
        p.Position[1] = p.Position[2] = 0.5;
    std::vector<unsigned> sizes;
    D.StatisticFrag(0, sizes);
    EXPECT_EQ(sizes, (std::vector<unsigned>{1}));
}

// ---------------------------------------------------------------- export

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps line ends as written, so the comparison is exact. A file that can't be
    // opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Node numbers run on across bodies, so the second body starts at 4, and the middle column of the
// element lines is the component number of the body. The bar body must add neither a node nor an
// element.
TEST_F(StatDomain, ExportForDyna)
{
    CBody& a = Add(3, 1);
    CBody& b = Add(2, 7);
    for (int i = 0; i < 3; ++i) {
        a.Particles[i].Position[0] = i;
        a.Particles[i].Mass = 0.5;
    }
    b.Particles[1].Position[2] = -1.25;
    b.Particles[1].Mass = 2.0;
    b.Deactive = true; // exported as well
    CBody& bars = Add(1);
    bars.ElementType = BodyCode::Bars; // not a particle body
    // The process number in the name keeps test runs at the same time from overwriting each
    // other's file.
    const std::string path = "/tmp/orvantide_dyna_" + std::to_string(::getpid()) + ".k";
    ASSERT_TRUE(D.ExportForDyna(path));
    EXPECT_EQ(ReadFile(path), "*NODE\n"
                              "$#   nid               x               y               z      tc      rc\n"
                              "1, 0.000000, 0.000000, 0.000000\n"
                              "2, 1.000000, 0.000000, 0.000000\n"
                              "3, 2.000000, 0.000000, 0.000000\n"
                              "4, 0.000000, 0.000000, 0.000000\n"
                              "5, 0.000000, 0.000000, -1.250000\n"
                              "*ELEMENT_SPH    \n"
                              "1, 1, 0.500000\n"
                              "2, 1, 0.500000\n"
                              "3, 1, 0.500000\n"
                              "4, 7, 0.000000\n"
                              "5, 7, 2.000000\n");
    std::remove(path.c_str());

    EXPECT_FALSE(D.ExportForDyna("/tmp/orvantide_no_such_folder/x.k"));
    // Comparing the whole text also shows that the successful export before it printed nothing.
    EXPECT_EQ(Out.str(), "Can't open the file /tmp/orvantide_no_such_folder/x.k\n");
}

// Result types are given as eight characters, padded with blanks where shorter, and the return
// value is the number of floats written.
TEST_F(StatDomain, ParticlesResult)
{
    CBody& b = Add(2);
    b.MatID = 3;
    for (CParticle& p : b.Particles) {
        p.MeanStress = -2.0;
        p.Volume = 0.5;
        p.Mass = 2.0;
        p.Position[1] = 1.0;
    }
    b.Particles[1].Failed = true;
    // Room for the largest result asked for here: 2 particles with 6 stress components each.
    float v[12];
    EXPECT_EQ(D.ParticlesResult(v, "STRESS  "), 12u);
    const float stress[6] = {-2, -2, -2, 0, 0, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(v[k], stress[k]);
    // For one value per particle, first and second belong to the two particles; for POSITION they
    // are x and y of the first. Pressure is the mean stress with its sign turned, -(-2) = 2, and
    // density is mass over volume, 2 / 0.5 = 4.
    struct Row
    {
        const char* type;
        unsigned count;
        float first, second;
    } rows[] = {{"POSITION", 6, 0, 1},     {"PRESSURE", 2, 2, 2}, {"DENSITY ", 2, 4, 4}, {"MATERIAL", 2, 3, 3},
                {"FAILURE ", 2, 0, 1},     {"MISSES  ", 2, -1, -1}, {"TEMPERAT", 2, 293, 293},
                {"EPSTRAIN", 2, 0, 0},     {"VOLUME  ", 2, 0.5f, 0.5f}};
    for (const Row& r : rows) {
        ASSERT_EQ(D.ParticlesResult(v, r.type), r.count) << r.type;
        EXPECT_EQ(v[0], r.first) << r.type;
        EXPECT_EQ(v[1], r.second) << r.type;
    }
    EXPECT_EQ(D.ParticlesResult(v, "NOTHING "), 0u);
    EXPECT_EQ(Out.str(), std::string("Error in CDomain::ParticlesResult\n      Invalid result type <NOTHING >\n") +
                             "Error in CDomain::ParticlesResult\n      Invalid result type <NOTHING >\n");
}

// The input claims 2 materials where the domain has none, while the body count of 1 agrees, so
// only the materials may be reported.
TEST_F(StatDomain, CheckMatBodyInput)
{
    Add(1);
    std::uint16_t materials = 2, bodies = 1;
    D.CheckMatBodyInput(materials, bodies);
    EXPECT_EQ(Out.str(), "*** Inconsistency - number of material sets: nb_mat = 0, BUT read from input file: 2\n");
}

} // namespace
