/*
 * Checks the particle lattices that Initial makes for blocks, spheres, cylinders, ogives and
 * triangular prisms. The first tests build whole bodies through BuildBody and compare counts,
 * positions and masses with values worked out by hand or from exact volumes, then check the
 * console text for refused input. The later ones build through BuildCut, which sets a grid box
 * before Initial runs. They compare the cut body with the whole body filtered by InBox, or, for
 * bodies too large to build whole, compare the kept and outside counts with the known volume.
 */
#include "BodyTestUtil.h"

#include "body/BodyLattice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

const double Pi = std::acos(-1.0);

// Cells are the length over the spacing, rounded to the nearest whole number with halves going up:
// 0.24 / 0.1 = 2.4 gives 2 and 2.5 gives 3. A length below half a spacing gives 0, and a negative
// length keeps its sign.
TEST(Lattice, CellRule)
{
    EXPECT_EQ(CBodyBlock::round(0.24, 0.1), 2.0);
    EXPECT_EQ(CBodyBlock::round(0.25, 0.1), 3.0);
    EXPECT_EQ(CBodySphere::round(1.0, 0.1), 10.0);
    EXPECT_EQ(LatticeCells(0.04, 0.1), 0.0);
    EXPECT_EQ(LatticeCells(-0.3, 0.1), -3.0);
}

TEST(Lattice, Block)
{
    // The cells are 10 by 5 by 3, since 0.25 / 0.1 = 2.5 rounds up, which makes 150. The three
    // layers are then squeezed to fill the height exactly, 0.25 / 3 = 0.0833 each, so a particle
    // weighs 1000 * 0.1 * 0.1 * 0.0833 = 0.833 and the total is still 125.
    auto built = BuildBody("Block", {{"dp", 0.1}, {"lx", 1.0}, {"ly", 0.5}, {"lz", 0.25}}, 1000.0);
    ASSERT_TRUE(built->Ok);
    const CBody& b = *built->Body;
    ASSERT_EQ(b.ParticleCount, 150u);
    ASSERT_EQ(b.Particles.size(), 150u);
    EXPECT_EQ(b.ElementType, 0);
    for (const CParticle& p : b.Particles)
        EXPECT_NEAR(p.Mass, 1000.0 * 0.1 * 0.1 * 0.25 / 3.0, 1e-12);
    EXPECT_NEAR(b.Particles[0].Position[0], 0.05, 1e-15);
    EXPECT_NEAR(b.Particles[0].Position[1], 0.05, 1e-15);
    EXPECT_NEAR(b.Particles[0].Position[2], 0.25 / 6.0, 1e-15);
    // x runs fastest, z slowest.
    EXPECT_NEAR(b.Particles[1].Position[0], 0.15, 1e-15);
    // One row holds 10 particles and one layer 10 * 5 = 50, so indices 10 and 50 are the first
    // steps in y and z. The second layer lies at 1.5 * 0.0833 = 0.125.
    EXPECT_NEAR(b.Particles[10].Position[1], 0.15, 1e-15);
    EXPECT_NEAR(b.Particles[50].Position[2], 0.125, 1e-15);
    // Mass is density times volume.
    EXPECT_NEAR(TotalMass(b), 125.0, 1e-9);

    // A length below half a spacing gives no particles at all.
    auto thin = BuildBody("Block", {{"dp", 0.1}, {"lx", 0.04}, {"ly", 1.0}, {"lz", 1.0}});
    EXPECT_TRUE(thin->Ok);
    EXPECT_EQ(thin->Body->ParticleCount, 0u);
}

TEST(Lattice, BlockFollowsItsWorkPlane)
{
    // With a spacing of 0.5 the first particle lies 0.25 along each local axis. Only x carries the
    // origin's offset, which gives 10 + 0.25.
    auto built = BuildBody("Block", {{"dp", 0.5}, {"lx", 1.0}, {"ly", 1.0}, {"lz", 1.0}, {"r0x", 10.0},
                                     {"r0y", 0.0}, {"r0z", 0.0}, {"ex", 1.0}, {"a11", 0.0}, {"a21", 1.0}});
    ASSERT_TRUE(built->Ok);
    // x goes along a = y, y along b = e x a = z, z along e = x.
    const double* p = built->Body->Particles[0].Position;
    EXPECT_DOUBLE_EQ(p[0], 10.25);
    EXPECT_DOUBLE_EQ(p[1], 0.25);
    EXPECT_DOUBLE_EQ(p[2], 0.25);
}

std::map<std::string, double> Sphere(double angle, double half)
{
    // The centre is at x = 2 and the other two coordinates are left out, so the caller measures y
    // and z from 0. At 0.1 spacing and density 1000 a particle weighs 1000 * 0.001 = 1.
    return {{"dp", 0.1}, {"discretization", 0}, {"x0", 2.0}, {"Outer_Radius", 0.5}, {"Inner_Radius", 0.0},
            {"angle", angle}, {"half", half}};
}

TEST(Lattice, SphereAndItsParts)
{
    // The counts halve with the part kept: 552, 276, 138 and 69. They divide evenly because no
    // particle lies on a symmetry plane. For the full 360 degrees, half = 1 changes nothing; with
    // 90 it leaves the upper eighth.
    struct Row
    {
        double angle, half;
        std::uint32_t count;
    } rows[] = {{360, 0, 552}, {360, 1, 552}, {180, 0, 276}, {90, 0, 138}, {90, 1, 69}};
    for (const Row& r : rows) {
        auto built = BuildBody("Sphere", Sphere(r.angle, r.half));
        ASSERT_TRUE(built->Ok);
        const CBody& b = *built->Body;
        EXPECT_EQ(b.ParticleCount, r.count) << r.angle << " " << r.half;
        for (const CParticle& p : b.Particles) {
            EXPECT_NEAR(p.Mass, 1.0, 1e-12);
            const double dx = p.Position[0] - 2.0, dy = p.Position[1], dz = p.Position[2];
            // The comparison is with the squared radius, 0.5 * 0.5 = 0.25, and a particle's centre
            // must be strictly inside.
            EXPECT_LT(dx * dx + dy * dy + dz * dz, 0.25);
            if (r.angle == 90) {
                EXPECT_GT(dx, 0.0);
                EXPECT_GT(dy, 0.0);
            }
            if (r.angle == 90 && r.half == 1) {
                EXPECT_GT(dz, 0.0);
            }
        }
    }
    // A shell keeps out the inner sphere; other discretizations are empty.
    auto shell = BuildBody("Sphere", {{"dp", 0.1}, {"Outer_Radius", 0.5}, {"Inner_Radius", 0.3}});
    for (const CParticle& p : shell->Body->Particles) {
        const double r2 = p.Position[0] * p.Position[0] + p.Position[1] * p.Position[1] + p.Position[2] * p.Position[2];
        EXPECT_GT(r2, 0.09);
    }
    EXPECT_GT(shell->Body->ParticleCount, 0u);
    std::map<std::string, double> polar = Sphere(360, 0);
    // A sphere with discretization 1 is not an input error: Initial succeeds and the body stays
    // without particles.
    polar["discretization"] = 1;
    auto empty = BuildBody("Sphere", polar);
    EXPECT_TRUE(empty->Ok);
    EXPECT_EQ(empty->Body->ParticleCount, 0u);
}

TEST(Lattice, SphereMassApproachesTheBall)
{
    // The angle is left out, so comparing with the whole ball's volume also fixes the default as a
    // full sphere. With density 1 the mass equals the volume.
    auto built = BuildBody("Sphere", {{"dp", 0.025}, {"Outer_Radius", 1.0}}, 1.0);
    ASSERT_TRUE(built->Ok);
    // Lattice error of a ball of 40 cells in radius: well below 1 %.
    EXPECT_NEAR(TotalMass(*built->Body), 4.0 / 3.0 * Pi, 0.01 * 4.0 / 3.0 * Pi);
}

std::map<std::string, double> Tube()
{
    // A straight tube one layer high, standing at y = 2. Tests take a copy and change keys; bottom
    // and top values have to change together, or the body becomes tapered or its layers graded.
    return {{"x0", 0.0},         {"y0", 2.0},     {"z0", 0.0},         {"Bottom_Inner_Radius", 0.5},
            {"Top_Inner_Radius", 0.5}, {"Bottom_Outer_Radius", 1.0}, {"Top_Outer_Radius", 1.0}, {"height", 0.1},
            {"dp_bottom", 0.1},  {"dp_top", 0.1}, {"angle", 360},      {"discretization", 0}};
}

TEST(Lattice, CartesianTube)
{
    // The ring's area is pi * (1 - 0.25) = 2.356, or 235.6 cells of 0.1 by 0.1, so 236 particles
    // is as close as a whole count can get. The single layer has its centre at 0.05.
    auto built = BuildBody("Cylinder", Tube());
    ASSERT_TRUE(built->Ok);
    const CBody& b = *built->Body;
    EXPECT_EQ(b.ParticleCount, 236u);
    for (const CParticle& p : b.Particles) {
        EXPECT_NEAR(p.Mass, 1.0, 1e-12);
        EXPECT_NEAR(p.Position[2], 0.05, 1e-15);
        const double dx = p.Position[0], dy = p.Position[1] - 2.0;
        const double r2 = dx * dx + dy * dy;
        EXPECT_GT(r2, 0.25);
        EXPECT_LT(r2, 1.0);
    }
}

TEST(Lattice, SolidCylinderMassWithinLatticeError)
{
    std::map<std::string, double> g = Tube();
    g["Bottom_Inner_Radius"] = g["Top_Inner_Radius"] = 0.0;
    g["height"] = 0.5;
    g["dp_bottom"] = g["dp_top"] = 0.02;
    auto built = BuildBody("Cylinder", g, 2.0);
    ASSERT_TRUE(built->Ok);
    // 50 cells in radius: the staircase rim changes the area by far less than 1 %.
    const double exact = Pi * 1.0 * 0.5 * 2.0;
    EXPECT_NEAR(TotalMass(*built->Body), exact, 0.005 * exact);
}

TEST(Lattice, PolarDiscsHoldTheExactSectorMass)
{
    // Polar rings carry the exact ring areas: the disc mass is U r^2 T rho / 2
    // with U the angle in radians (as the generator rounds pi).
    for (double angle : {360.0, 180.0, 90.0, 60.0}) {
        std::map<std::string, double> g = Tube();
        g["Bottom_Inner_Radius"] = g["Top_Inner_Radius"] = 0.0;
        g["discretization"] = 1;
        g["angle"] = angle;
        g["height"] = 0.3;
        auto built = BuildBody("Cylinder", g, 1.0);
        ASSERT_TRUE(built->Ok);
        // The shortened pi is needed here. Using Pi instead would shift the full disc's mass of
        // 0.942 by about 1e-9, a thousand times the tolerance of 1e-12.
        const double U = angle * 3.14159265 / 180.0;
        EXPECT_NEAR(TotalMass(*built->Body), 0.5 * U * 1.0 * 0.3, 1e-12) << angle;
        for (const CParticle& p : built->Body->Particles) {
            const double dx = p.Position[0], dy = p.Position[1] - 2.0;
            EXPECT_LT(std::sqrt(dx * dx + dy * dy), 1.0);
            // A sector of up to 90 degrees fits in the first quadrant, while 180 and 360 degrees
            // cannot, so the signs are checked just for the narrow ones.
            if (angle <= 90.0) {
                EXPECT_GE(dx, 0.0);
                EXPECT_GE(dy, 0.0);
            }
        }
    }
}

TEST(Lattice, GradedLayersFillTheHeight)
{
    // The layer thicknesses grow by the ratio (1 - 0.1) / (1 - 0.2) = 1.125, that is, height less
    // bottom spacing over height less top spacing.
    std::map<std::string, double> g = Tube();
    g["height"] = 1.0;
    g["dp_bottom"] = 0.1;
    g["dp_top"] = 0.2;
    g["Bottom_Inner_Radius"] = g["Top_Inner_Radius"] = 0.0;
    auto built = BuildBody("Cylinder", g, 1.0);
    ASSERT_TRUE(built->Ok);
    // Particles of one layer must share the very same z value, bit for bit, or the set would hold
    // more than six entries. Its ascending order lets the loop below walk the layers from the
    // bottom up.
    std::set<double> heights;
    for (const CParticle& p : built->Body->Particles)
        heights.insert(p.Position[2]);
    ASSERT_EQ(heights.size(), 6u);
    // Layer i is 0.1216798 * 1.125^i thick; the six add up to the height.
    const double c0 = 1.0 / (0.1 * (std::pow(1.125, 6) - 1.0) / 0.125) * 0.1;
    EXPECT_NEAR(c0, 0.1216798, 1e-7);
    double h = 0.0;
    auto it = heights.begin();
    for (int i = 0; i < 6; ++i, ++it) {
        const double c = c0 * std::pow(1.125, i);
        h += c;
        // h is already the top of layer i, so half a thickness is taken off to reach its middle;
        // the first particle height is about 0.0608.
        EXPECT_NEAR(*it, h - c / 2.0, 1e-12) << i;
    }
    EXPECT_NEAR(h, 1.0, 1e-12);
}

TEST(Lattice, Ogive)
{
    auto built = BuildBody("Ogive", {{"End_Radius", 1.0}, {"Ogive_Radius", 5.0}, {"dp_bottom", 0.1},
                                     {"dp_top", 0.1}, {"angle", 360}, {"discretization", 0}},
                           1.0);
    ASSERT_TRUE(built->Ok);
    const CBody& b = *built->Body;
    ASSERT_GT(b.ParticleCount, 0u);
    // L = sqrt(2 R r0 - r0^2) = 3: 30 layers below z = 3, each inside its radius.
    double top = 0.0;
    for (const CParticle& p : b.Particles) {
        const double z = p.Position[2];
        top = std::max(top, z);
        // The profile is an arc of radius 5 whose centre lies 5 - 1 = 4 beyond the axis. The
        // body's radius is therefore 1 at z = 0 and shrinks to 0 at the tip, z = 3.
        const double u = std::sqrt(25.0 - z * z) - 4.0;
        EXPECT_LT(p.Position[0] * p.Position[0] + p.Position[1] * p.Position[1], u * u);
    }
    EXPECT_LT(top, 3.0);
    EXPECT_NEAR(b.Particles[0].Position[2], 0.05, 1e-12);
}

TEST(Lattice, Triangle)
{
    // Ten columns at 45 degrees, one row deep. Column 0 stays empty and columns 1 to 9 hold 1 + 2
    // + ... + 9 = 45 particles.
    const std::map<std::string, double> g = {{"dp", 0.1}, {"lx", 1.0}, {"ly", 0.1}, {"alph", 45.0}};
    auto built = BuildBody("Tri", g);
    ASSERT_TRUE(built->Ok);
    EXPECT_EQ(built->Body->ParticleCount, 45u);
    // The shape does not depend on where the prism stands.
    std::map<std::string, double> raised = g;
    raised["z0"] = 0.5;
    auto moved = BuildBody("Tri", raised);
    ASSERT_EQ(moved->Body->ParticleCount, 45u);
    for (std::size_t i = 0; i < 45; ++i) {
        const CParticle& a = built->Body->Particles[i];
        const CParticle& c = moved->Body->Particles[i];
        EXPECT_NEAR(c.Position[2] - a.Position[2], 0.5, 1e-12);
        // The mass must match exactly, not nearly: moving the prism may not enter into the
        // calculation of a particle's size.
        EXPECT_EQ(c.Mass, a.Mass);
    }
    // Column i holds i particles.
    EXPECT_NEAR(built->Body->Particles[0].Position[0], 0.15, 1e-12);
    EXPECT_NEAR(built->Body->Particles[1].Position[0], 0.25, 1e-12);
}

// The message is the whole expected console output, with its final line break, so an extra or
// second message also fails.
struct BadRow
{
    const char* keyword;
    std::map<std::string, double> geometry;
    std::string message;
};

std::string kTooMany(const std::string& keyword)
{
    // The limit 4294967295 is the largest value of an unsigned 32-bit count.
    return "*** Input Error *** " + keyword +
           " body B: Geometry gives more than 4294967295 particles: the spacing is too small for the size\n";
}

TEST(Lattice, RefusedInput)
{
    std::map<std::string, double> graded = Tube();
    // The growth ratio becomes (0.15 - 0.1) / (0.15 - 0.2) = -1, and no series of layers can grow
    // by a negative ratio.
    graded["height"] = 0.15;
    graded["dp_top"] = 0.2; // q = -1
    // The same pair of spacings is refused for the ogive in the table below but accepted for the
    // cylinder at the end of the test.
    std::map<std::string, double> nearOne = Tube();
    nearOne["dp_top"] = 0.1 + 1e-15;
    // A missing spacing and one that is zero or negative have different messages, and the latter
    // quotes the value. The last three rows overflow the count: 1e-6 in a unit cube means 1e18
    // cells, 1e-4 in a unit ball about 4e12, and a length of 1e300 is beyond any integer type, so
    // the check has to come before a conversion.
    const BadRow rows[] = {
        {"Block", {{"lx", 1.0}}, "*** Input Error *** Block body B: Geometry dp is missing: it must be a positive number\n"},
        {"Block", {{"dp", -0.1}}, "*** Input Error *** Block body B: Geometry dp must be a positive number: '-0.1'\n"},
        {"Sphere", {{"dp", 0.0}}, "*** Input Error *** Sphere body B: Geometry dp must be a positive number: '0'\n"},
        {"Tri", {{"dp", -1.0}}, "*** Input Error *** Tri body B: Geometry dp must be a positive number: '-1'\n"},
        {"Cylinder", {{"dp_top", 0.1}},
         "*** Input Error *** Cylinder body B: Geometry dp_bottom is missing: it must be a positive number\n"},
        {"Ogive", {{"dp_bottom", 0.1}, {"dp_top", -0.1}},
         "*** Input Error *** Ogive body B: Geometry dp_top must be a positive number: '-0.1'\n"},
        {"Cylinder", graded,
         "*** Input Error *** Cylinder body B: Geometry dp_bottom and dp_top give no graded layers over the height "
         "0.15: '0.1', '0.2'\n"},
        {"Ogive", {{"dp_bottom", 0.1}, {"dp_top", 0.1 + 1e-15}, {"End_Radius", 1}, {"Ogive_Radius", 5}},
         "*** Input Error *** Ogive body B: Geometry dp_bottom and dp_top give no graded layers over the height 3: "
         "'0.1', '0.100000000000001'\n"},
        {"Block", {{"dp", 1e-6}, {"lx", 1.0}, {"ly", 1.0}, {"lz", 1.0}}, kTooMany("Block")},
        {"Sphere", {{"dp", 1e-4}, {"Outer_Radius", 1.0}}, kTooMany("Sphere")},
        {"Block", {{"dp", 1.0}, {"lx", 1e300}, {"ly", 1.0}, {"lz", 1.0}}, kTooMany("Block")},
    };
    for (const BadRow& r : rows) {
        auto built = BuildBody(r.keyword, r.geometry);
        EXPECT_FALSE(built->Ok) << r.keyword << " " << r.message;
        EXPECT_EQ(built->Console.str(), r.message) << r.keyword;
        // Capacity, not size, is checked: a refused body must not even have reserved storage for
        // its particles.
        EXPECT_EQ(built->Body->Particles.capacity(), 0u);
    }
    // Within 1e-6 the cylinder's spacings count as equal: uniform layers.
    auto uniform = BuildBody("Cylinder", nearOne);
    EXPECT_TRUE(uniform->Ok);
    EXPECT_EQ(uniform->Body->ParticleCount, 236u);
}

} // namespace

namespace {

// A body built with its lattice cut to the grid box (xmin, xmax, ymin, ymax,
// zmin, zmax).
std::unique_ptr<BuiltBody> BuildCut(const std::string& keyword, const std::map<std::string, double>& geometry,
                                    const double (&box)[6])
{
    auto built = std::make_unique<BuiltBody>();
    built->Body.reset(CreateBodyByKeyword(keyword));
    built->Body->Console = &built->Console;
    // The flag and the box have to be set before Initial, which makes the particles and counts
    // those it leaves out.
    built->Body->CutToGrid = true;
    std::copy(box, box + 6, built->Body->GridBox);
    CParseXMP::BodyProp prop;
    prop.Name = "B";
    prop.Type = keyword;
    prop.Geometry = geometry;
    built->Ok = built->Body->Initial(prop, 1, 1000.0, built->Log);
    return built;
}

bool InBox(const double* x, const double (&box)[6])
{
    // All six faces count as inside, so a box with equal lower and upper z can still hold
    // particles lying exactly on that plane.
    return x[0] >= box[0] && x[0] <= box[1] && x[1] >= box[2] && x[1] <= box[3] && x[2] >= box[4] && x[2] <= box[5];
}

// The what text names the case in failure messages, since several rows share a keyword.
struct CutRow
{
    const char* what;
    const char* keyword;
    std::map<std::string, double> geometry;
};

// Works on its own copy of g, and values in more replace those under the same key. Calls can be
// nested, so a sector and a work plane can be laid over one base shape.
std::map<std::string, double> With(std::map<std::string, double> g, const std::map<std::string, double>& more)
{
    for (const auto& kv : more)
        g[kv.first] = kv.second;
    return g;
}

std::vector<CutRow> CutRows()
{
    // The axis is neither of unit length nor parallel to a coordinate axis, so the box faces cut
    // slantwise through the lattice rows and a simple index range cannot describe what is inside.
    const std::map<std::string, double> tilted = {{"r0x", 0.03}, {"r0y", -0.02}, {"r0z", 0.01}, {"ex", 0.3},
                                                  {"ey", -0.2},  {"ez", 1.0},    {"a11", 1.0},  {"a21", 0.4}};
    // Tapered inside and out, with layers graded from 0.006 to 0.009, so both the radii and the
    // layer thickness vary with height.
    const std::map<std::string, double> cylinder = {
        {"x0", 0.01}, {"y0", 0.02}, {"z0", -0.03}, {"Bottom_Inner_Radius", 0.02}, {"Top_Inner_Radius", 0.01},
        {"Bottom_Outer_Radius", 0.1}, {"Top_Outer_Radius", 0.08}, {"height", 0.15}, {"dp_bottom", 0.006},
        {"dp_top", 0.009}, {"angle", 360}, {"discretization", 0}};
    const std::map<std::string, double> ogive = {{"x0", -0.02}, {"z0", -0.05}, {"End_Radius", 0.1},
                                                 {"Ogive_Radius", 0.4}, {"dp_bottom", 0.008}, {"dp_top", 0.008},
                                                 {"angle", 360}, {"discretization", 0}};
    // The radius of 0.1 is 12.5 spacings, not a whole number of cells.
    const std::map<std::string, double> sphere = {{"dp", 0.008}, {"x0", 0.02}, {"y0", -0.01}, {"z0", 0.0},
                                                  {"Outer_Radius", 0.1}, {"Inner_Radius", 0.03}, {"angle", 360},
                                                  {"half", 0}, {"discretization", 0}};
    const std::map<std::string, double> block = {{"dp", 0.01}, {"x0", -0.1}, {"y0", -0.15}, {"z0", -0.05},
                                                 {"lx", 0.3},   {"ly", 0.35}, {"lz", 0.2}};
    const std::map<std::string, double> tri = {{"dp", 0.01}, {"x0", -0.1}, {"y0", -0.1}, {"z0", -0.1},
                                               {"lx", 0.3},  {"ly", 0.25}, {"alph", 40}};
    // Each base shape appears plain and with variations: turned work planes, partial angles and,
    // for cylinder and ogive, polar rings. The 270 degree sector is one that wraps around more
    // than half the axis.
    std::vector<CutRow> rows = {
        {"block", "Block", block},
        {"block on a work plane", "Block", With(block, tilted)},
        {"prism", "Tri", tri},
        {"prism on a work plane", "Tri", With(tri, tilted)},
        {"sphere shell", "Sphere", sphere},
        {"quarter sphere", "Sphere", With(sphere, {{"angle", 90}})},
        {"eighth sphere", "Sphere", With(sphere, {{"angle", 90}, {"half", 1}})},
        {"half sphere on a work plane", "Sphere", With(With(sphere, {{"angle", 180}}), tilted)},
        {"tube", "Cylinder", cylinder},
        {"half tube on a work plane", "Cylinder", With(With(cylinder, {{"angle", 180}}), tilted)},
        {"polar tube", "Cylinder", With(cylinder, {{"discretization", 1}})},
        {"polar quarter tube", "Cylinder", With(cylinder, {{"discretization", 1}, {"angle", 90}})},
        {"polar solid cylinder on a work plane", "Cylinder",
         With(With(cylinder, {{"discretization", 1}, {"Bottom_Inner_Radius", 0}, {"Top_Inner_Radius", 0}}), tilted)},
        {"polar wide sector", "Cylinder", With(cylinder, {{"discretization", 1}, {"angle", 270}})},
        {"ogive", "Ogive", ogive},
        {"quarter ogive on a work plane", "Ogive", With(With(ogive, {{"angle", 90}}), tilted)},
        {"polar ogive", "Ogive", With(ogive, {{"discretization", 1}})},
    };
    return rows;
}

} // namespace

// A body cut to a grid box keeps exactly the particles of the whole body
// that lie in the box (faces inside, after the work plane), bit for bit and
// in their order, and counts the others.
TEST(Lattice, AGridCutKeepsThePointsInsideInTheirOrderAndCountsTheRest)
{
    const double boxes[][6] = {
        {-0.04, 0.05, -0.03, 0.06, -0.02, 0.07}, // through the middle
        {-1.0, 1.0, -1.0, 1.0, -1.0, 1.0},       // round the whole body
        {0.0, 0.01, 0.0, 0.01, 0.0, 0.01},       // a single cell's worth
        {5.0, 6.0, 5.0, 6.0, 5.0, 6.0},          // far away
        {-0.1, 0.2, -0.15, 0.2, 0.05, 0.05},     // a flat slice
    };
    for (const CutRow& row : CutRows()) {
        auto whole = BuildBody(row.keyword, row.geometry);
        ASSERT_TRUE(whole->Ok) << row.what << whole->Console.str();
        // Guards the comparison against passing on a body with almost nothing to cut.
        ASSERT_GT(whole->Body->ParticleCount, 100u) << row.what;
        // The box that holds the whole body, with its faces on particles.
        double tight[6] = {1e9, -1e9, 1e9, -1e9, 1e9, -1e9};
        // The limits start inverted, so the first particle sets all six. They end up equal to
        // stored coordinates, and a cut that rounded even slightly differently would lose
        // particles on the faces; the expected outside count is 0.
        for (const CParticle& p : whole->Body->Particles)
            for (int a = 0; a < 3; ++a) {
                tight[2 * a] = std::min(tight[2 * a], p.Position[a]);
                tight[2 * a + 1] = std::max(tight[2 * a + 1], p.Position[a]);
            }
        std::vector<const double*> all(std::begin(boxes), std::end(boxes));
        all.push_back(tight);
        for (const double* b : all) {
            // BuildCut and InBox take a reference to an array of six, which a plain pointer cannot
            // bind to, so the values are copied.
            const double box[6] = {b[0], b[1], b[2], b[3], b[4], b[5]};
            auto cut = BuildCut(row.keyword, row.geometry, box);
            // A box that misses the body is still a success: the far box must give Ok with no
            // particles and count the whole body as outside.
            ASSERT_TRUE(cut->Ok) << row.what;
            // The expected result comes from plain filtering of the whole body, in its own order.
            // The pointers stay valid because whole is not changed afterwards.
            std::vector<const CParticle*> inside;
            for (const CParticle& p : whole->Body->Particles)
                if (InBox(p.Position, box))
                    inside.push_back(&p);
            const CBody& c = *cut->Body;
            // The sizes must agree before the loop below indexes both lists together.
            ASSERT_EQ(c.ParticleCount, inside.size()) << row.what << " box " << box[0];
            ASSERT_EQ(c.Particles.size(), inside.size()) << row.what;
            EXPECT_EQ(c.OutsideAtSetUp, whole->Body->ParticleCount - inside.size()) << row.what << " box " << box[0];
            for (std::size_t i = 0; i < inside.size(); ++i) {
                // Equality is exact, so the cut must compute a particle with the same arithmetic
                // as the whole body, not by stepping from the edge of the box.
                EXPECT_EQ(c.Particles[i].Mass, inside[i]->Mass) << row.what;
                for (int a = 0; a < 3; ++a)
                    ASSERT_EQ(c.Particles[i].Position[a], inside[i]->Position[a]) << row.what << " particle " << i;
            }
        }
    }
}

// Bodies many times the size of a grid a few centimetres across: only what
// lies in the grid is made; the count of the rest makes up the whole body's
// mass with the lattice's error.
TEST(Lattice, AHugeBodyInASmallGridMakesOnlyWhatLiesInIt)
{
    const double box[6] = {0.0, 0.04, 0.0, 0.04, 0.0, 0.04};
    struct Row
    {
        const char* what;
        const char* keyword;
        std::map<std::string, double> geometry;
        // Zero skips the mass check for that row. The prism needs the wide tolerance of 0.08: its
        // 15 columns hold 0 to 14 particles, 105 in all against the exact 112.5 cells, which is
        // 6.7 % too few.
        double volume; // of the whole body
        double tolerance;
    } rows[] = {
        {"block 99 m long", "Block", {{"dp", 0.002}, {"lx", 0.02}, {"ly", 99.0}, {"lz", 0.02}}, 0.02 * 99 * 0.02, 1e-9},
        {"block 5 m on every side", "Block", {{"dp", 0.005}, {"x0", -2.5}, {"y0", -2.5}, {"z0", -2.5}, {"lx", 5.0},
                                              {"ly", 5.0}, {"lz", 5.0}}, 125.0, 1e-9},
        {"block 5 m long on a work plane", "Block",
         {{"dp", 0.002}, {"lx", 5.0}, {"ly", 0.02}, {"lz", 0.02}, {"r0x", 0.0}, {"ex", 0.0}, {"ey", 0.0}, {"ez", 1.0},
          {"a11", 1.0}, {"a21", 1.0}}, 5.0 * 0.02 * 0.02, 1e-9},
        {"prism 20 m long", "Tri", {{"dp", 0.002}, {"lx", 0.03}, {"ly", 20.0}, {"alph", 45}}, 0.5 * 0.03 * 0.03 * 20.0,
         0.08},
        {"sphere 5 m across", "Sphere", {{"dp", 0.01}, {"Outer_Radius", 2.5}, {"angle", 360}},
         4.0 / 3.0 * Pi * 2.5 * 2.5 * 2.5, 0.005},
        {"cylinder 20 m high", "Cylinder",
         {{"Bottom_Outer_Radius", 0.03}, {"Top_Outer_Radius", 0.03}, {"height", 20.0}, {"dp_bottom", 0.002},
          {"dp_top", 0.002}, {"angle", 360}, {"discretization", 0}}, 0.0, 0.0},
        {"cylinder 6 m across", "Cylinder",
         {{"Bottom_Outer_Radius", 3.0}, {"Top_Outer_Radius", 3.0}, {"height", 0.02}, {"dp_bottom", 0.002},
          {"dp_top", 0.002}, {"angle", 360}, {"discretization", 0}}, Pi * 9.0 * 0.02, 0.001},
        {"polar cylinder 20 m high", "Cylinder",
         {{"Bottom_Outer_Radius", 0.03}, {"Top_Outer_Radius", 0.03}, {"height", 20.0}, {"dp_bottom", 0.002},
          {"dp_top", 0.002}, {"angle", 360}, {"discretization", 1}}, 0.0, 0.0},
        {"polar cylinder 6 m across", "Cylinder",
         {{"Bottom_Outer_Radius", 3.0}, {"Top_Outer_Radius", 3.0}, {"height", 0.02}, {"dp_bottom", 0.002},
          {"dp_top", 0.002}, {"angle", 360}, {"discretization", 1}}, 0.0, 0.0},
        {"ogive 8 m long", "Ogive",
         {{"End_Radius", 4.0}, {"Ogive_Radius", 10.0}, {"dp_bottom", 0.01}, {"dp_top", 0.01}, {"angle", 360},
          {"discretization", 0}}, 0.0, 0.0},
    };
    for (const Row& row : rows) {
        auto cut = BuildCut(row.keyword, row.geometry, box);
        ASSERT_TRUE(cut->Ok) << row.what << cut->Console.str();
        const CBody& b = *cut->Body;
        ASSERT_GT(b.ParticleCount, 0u) << row.what;
        // For the block of 5 m this is 8 * 8 * 8 = 512 particles kept out of 1000 * 1000 * 1000,
        // far beyond the factor of 100.
        EXPECT_GT(b.OutsideAtSetUp, 100u * b.ParticleCount) << row.what;
        for (const CParticle& p : b.Particles)
            ASSERT_TRUE(InBox(p.Position, box)) << row.what;
        if (row.volume > 0.0) {
            // Equal masses on a Cartesian lattice (polar rings differ).
            const double mass = b.Particles[0].Mass * static_cast<double>(b.ParticleCount + b.OutsideAtSetUp);
            EXPECT_NEAR(mass / (1000.0 * row.volume), 1.0, row.tolerance) << row.what;
        }
    }

    // Layers of one spacing: a cylinder 20 m high is a thousand of 2 cm, on
    // either discretization.
    for (double discretization : {0.0, 1.0}) {
        // A height of 0.02 gives 10 layers and 20 gives 10000. All layers are alike with equal
        // radii and spacings, so the totals must differ by exactly 1000. This covers the tall
        // cylinders whose volume is 0 in the table above.
        std::map<std::string, double> g = {{"Bottom_Outer_Radius", 0.03}, {"Top_Outer_Radius", 0.03},
                                           {"height", 0.02},           {"dp_bottom", 0.002},
                                           {"dp_top", 0.002},          {"angle", 360},
                                           {"discretization", discretization}};
        auto part = BuildBody("Cylinder", g);
        // The short cylinder is already built, so changing the height affects just the cut one.
        g["height"] = 20.0;
        auto cut = BuildCut("Cylinder", g, box);
        ASSERT_TRUE(part->Ok && cut->Ok);
        EXPECT_EQ(cut->Body->ParticleCount + cut->Body->OutsideAtSetUp, 1000u * part->Body->ParticleCount)
            << discretization;
    }
}
