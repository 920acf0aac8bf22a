/*
 * Checks how a body is built from an input record. Most tests hand a BodyProp to Initial, which
 * copies the common settings, places particles or nodes, gives them velocities and sets up the
 * load curve; then they read the body's fields back. Others call single steps directly, such as
 * the work plane, the box test, element allocation and rotation. Messages are caught in string
 * streams and compared word for word. Extra particle properties have an order to keep: they are
 * registered first, then the arrays are sized once. The last test runs the same input twice, made
 * and only counted, and compares the placement.
 */
#include "BodyTestUtil.h"

#include "body/BodyPoint.h"
#include "input/SetUpRefusals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Two mass points of component 2. The second leaves out y and z, and no density is given, so a
// test that wants the body's own density has to set it.
CParseXMP::BodyProp PointRecord()
{
    CParseXMP::BodyProp prop;
    prop.Name = "P";
    prop.Type = "Point";
    prop.ComponentId = 2;
    prop.Points = {{{"mass", 1.0}, {"x", 1.0}, {"y", 1.0}, {"z", 1.0}}, {{"mass", 2.0}, {"x", 0.0}}};
    return prop;
}

// GoogleTest builds a new fixture for each test, so text caught in one test does not reach the
// next. The body holds only a pointer to console; log is handed to Initial as an argument instead.
struct SetUp : ::testing::Test
{
    CBodyPoint body;
    std::ostringstream console, log;
    SetUp() { body.Console = &console; }
};

TEST_F(SetUp, CommonInputWithoutLoads)
{
    CParseXMP::BodyProp prop = PointRecord();
    prop.Deactive = true;
    prop.NoOutput = true;
    prop.CountFragDp = 0.5;
    prop.AdaptiveSplit = 0.3;
    prop.ConstrainRigidPosition = true;
    prop.PlaneConstrian = true;
    prop.PlaneConstrianOrientation = {{"orientation_z", 1.0}};
    // 0x10003 is 65536 + 3, so an id with a bit above the low 16 shows that the upper part is
    // dropped and 3 remains.
    ASSERT_TRUE(body.Initial(prop, 0x10003, 7850.0, log));

    EXPECT_EQ(body.Title, "P");
    EXPECT_TRUE(body.Deactive && body.NoOutput && body.ConstrainRigidPosition && body.PlaneConstrained);
    EXPECT_TRUE(body.Adaptive);
    EXPECT_DOUBLE_EQ(body.Alpha, 0.3);
    EXPECT_EQ(body.ComIDForContact, 2);
    EXPECT_EQ(body.ComIDForDisplay, 2);
    EXPECT_EQ(body.MatID, 3); // low 16 bits
    EXPECT_DOUBLE_EQ(body.CountFragDp, 0.5);
    EXPECT_DOUBLE_EQ(body.Orientation[2], 1.0);
    // Density 0 takes the material's, without a warning.
    EXPECT_DOUBLE_EQ(body.Density, 7850.0);
    EXPECT_EQ(console.str(), "");
    EXPECT_EQ(log.str(), "");
    // No velocity, no load curve.
    EXPECT_EQ(body.ExternalForce, nullptr);
    // Without a load the curve has to look empty in every field that describes it: no amplitudes,
    // no rows in either count and no sine mode.
    EXPECT_EQ(body.TimeRowCount, 0);
    EXPECT_EQ(body.TimeFunction.RowCount, 0u);
    EXPECT_FALSE(body.TimeFunction.SineMode);
    ASSERT_EQ(body.ParticleCount, 2u);
    for (const CParticle& p : body.Particles)
        for (double v : p.Velocity)
            EXPECT_EQ(v, 0.0);
}

// A body density that differs from the material's (7800 against 7850) is kept and reported, but
// Initial still succeeds.
TEST_F(SetUp, DensityWarningOnBothStreams)
{
    CParseXMP::BodyProp prop = PointRecord();
    prop.Density = 7800.0;
    ASSERT_TRUE(body.Initial(prop, 1, 7850.0, log));
    EXPECT_DOUBLE_EQ(body.Density, 7800.0);
    // The two texts are not the same string: the log puts the body name in double quotes, the
    // console does not.
    EXPECT_EQ(console.str(),
              "Warnning: \n   Density from the body P is not equal to that from the used material.\n\n");
    EXPECT_EQ(log.str(),
              "Warnning: \n   Density from the body \"P\" is not equal to that from the used material.\n\n");
}

// The record carries both kinds of velocity at once. HasPrescribedVelocity decides which one is
// used, not the presence of the map.
TEST_F(SetUp, InitialOrPrescribedVelocity)
{
    CParseXMP::BodyProp prop = PointRecord();
    prop.InitialVelocity = {{"vx", 1.0}, {"vy", 2.0}};
    prop.PrescribedVelocity = {{"vz", 5.0}};
    ASSERT_TRUE(body.Initial(prop, 1, 1.0, log));
    EXPECT_FALSE(body.ConstantVelocity);
    for (const CParticle& p : body.Particles) {
        EXPECT_EQ(p.Velocity[0], 1.0);
        EXPECT_EQ(p.Velocity[1], 2.0);
        EXPECT_EQ(p.Velocity[2], 0.0);
    }
    EXPECT_EQ(body.RigidVelocity[1], 2.0);

    CBodyPoint prescribed;
    prescribed.Console = &console;
    // The initial vx = 1 and vy = 2 are still in the record. With the flag set they must not mix
    // in, so the prescribed body moves with (0, 0, 5) and not (1, 2, 5). A second body is used so
    // that no velocity from the first run can hide a mistake.
    prop.HasPrescribedVelocity = true;
    ASSERT_TRUE(prescribed.Initial(prop, 1, 1.0, log));
    EXPECT_TRUE(prescribed.ConstantVelocity);
    EXPECT_EQ(prescribed.Particles[1].Velocity[0], 0.0);
    EXPECT_EQ(prescribed.Particles[1].Velocity[2], 5.0);
    EXPECT_EQ(prescribed.RigidVelocity[2], 5.0);
}

TEST_F(SetUp, LoadCurves)
{
    // Prescribed acceleration: amplitudes and table rows.
    CParseXMP::BodyProp prop = PointRecord();
    // The six amplitudes stand in the order ax, ay, az, arx, ary, arz, so ax lands in slot 0 and
    // arz in slot 5. The columns of the coefficient rows follow the same order: cx is column 0,
    // crz is column 5.
    prop.PrescribedAcceleration = {{"ax", 1.0}, {"arz", 6.0}};
    prop.AccelerationCoefficient = {{{"time", 0.0}, {"cx", 1.0}}, {{"time", 2.0}, {"crz", 3.0}}};
    ASSERT_TRUE(body.Initial(prop, 1, 1.0, log));
    ASSERT_NE(body.ExternalForce, nullptr);
    EXPECT_EQ(body.ExternalForce[0], 1.0);
    EXPECT_EQ(body.ExternalForce[5], 6.0);
    EXPECT_EQ(body.TimeRowCount, 2);
    ASSERT_EQ(body.TimeFunction.RowCount, 2u);
    EXPECT_EQ(body.TimeFunction.Times[1], 2.0);
    EXPECT_EQ(body.TimeFunction.Rows[0][0], 1.0);
    EXPECT_EQ(body.TimeFunction.Rows[1][5], 3.0);

    // A harmonic excitation wins; the acceleration rows are ignored.
    prop.HarmExcit = {{"A", {{"ax", 4.0}, {"az", 5.0}}},
                      {"Omega", {{"x", 10.0}, {"y", 11.0}}},
                      {"Theta", {{"z", 0.5}}},
                      {"EndTime", {{"x", 3.0}}}};
    CBodyPoint harmonic;
    harmonic.Console = &console;
    ASSERT_TRUE(harmonic.Initial(prop, 1, 1.0, log));
    ASSERT_NE(harmonic.ExternalForce, nullptr);
    // The record still holds ax = 1 and arz = 6 from the acceleration case. Slot 0 must be 4 and
    // slot 5 must be 0, which shows that the harmonic amplitudes replace the others instead of
    // being added or merged.
    const double expected[6] = {4.0, 0.0, 5.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(harmonic.ExternalForce[k], expected[k]);
    EXPECT_TRUE(harmonic.TimeFunction.SineMode);
    EXPECT_EQ(harmonic.TimeFunction.Omega[1], 11.0);
    EXPECT_EQ(harmonic.TimeFunction.Phase[2], 0.5);
    EXPECT_EQ(harmonic.TimeFunction.EndTime[0], 3.0);
    // The two coefficient rows are still in the record, yet sine mode takes no table, so both row
    // counts stay 0.
    EXPECT_EQ(harmonic.TimeRowCount, 0);
    EXPECT_EQ(harmonic.TimeFunction.RowCount, 0u);
}

// A body kind that places bar nodes, one of them fixed along x.
class NodeBody : public CBody
{
public:
    // Initial reaches this override to get its nodes and afterwards gives them velocities.
    // NodeCount is a field of its own beside the vector, so both are set together. Returning true
    // lets Initial carry on.
    bool Create(CParseXMP::BodyProp&) override
    {
        ElementType = BodyCode::Bars;
        Nodes.resize(2);
        Nodes[0].Fixed[0] = true;
        NodeCount = 2;
        return true;
    }
};

// The fixed flags work per axis: node 0 loses only vx and keeps vy = 2 and vz = 3, while node 1,
// which has no fixed axis, takes vx = 1.
TEST_F(SetUp, FixedNodeAxesGetNoVelocity)
{
    NodeBody bars;
    bars.Console = &console;
    CParseXMP::BodyProp prop;
    prop.InitialVelocity = {{"vx", 1.0}, {"vy", 2.0}, {"vz", 3.0}};
    ASSERT_TRUE(bars.Initial(prop, 1, 1.0, log));
    EXPECT_EQ(bars.Nodes[0].Velocity[0], 0.0);
    EXPECT_EQ(bars.Nodes[0].Velocity[1], 2.0);
    EXPECT_EQ(bars.Nodes[0].Velocity[2], 3.0);
    EXPECT_EQ(bars.Nodes[1].Velocity[0], 1.0);
}

TEST_F(SetUp, WorkPlane)
{
    body.Particles.resize(1);
    body.ParticleCount = 1;
    for (double& x : body.Particles[0].Position)
        x = 1.0;
    // No origin: nothing moves.
    EXPECT_TRUE(body.WorkPlane({{"ex", 1.0}}));
    EXPECT_EQ(body.Particles[0].Position[0], 1.0);

    // The normal (0, 0, 2) and the axis (3, 0, 0) are brought to unit length, so the plane is not
    // turned and only the origin is added: (1, 1, 1) + (1, 2, 3) = (2, 3, 4). If the lengths were
    // used as given, x would become 3 + 1 = 4.
    ASSERT_TRUE(body.WorkPlane({{"r0x", 1.0}, {"r0y", 2.0}, {"r0z", 3.0}, {"ez", 2.0}, {"a11", 3.0}}));
    EXPECT_DOUBLE_EQ(body.Particles[0].Position[0], 2.0);
    EXPECT_DOUBLE_EQ(body.Particles[0].Position[1], 3.0);
    EXPECT_DOUBLE_EQ(body.Particles[0].Position[2], 4.0);

    // An axis without length is refused; nothing moves.
    body.Title = "W";
    // The first call gives an axis but no normal, the second a normal but no axis. Both must be
    // refused before the first position is touched: if the origin were added first, x would be 3
    // instead of 2.
    EXPECT_FALSE(body.WorkPlane({{"r0x", 1.0}, {"a11", 1.0}}));
    EXPECT_FALSE(body.WorkPlane({{"r0x", 1.0}, {"ez", 1.0}}));
    EXPECT_EQ(console.str(), "*** Input Error *** Point body W: work plane normal ex, ey, ez has no length\n"
                             "*** Input Error *** Point body W: work plane axis a11, a21, a31 has no length\n");
    EXPECT_DOUBLE_EQ(body.Particles[0].Position[0], 2.0);
}

TEST_F(SetUp, WorkPlaneErrorFailsCreate)
{
    CParseXMP::BodyProp prop = PointRecord();
    // It is the key r0x, not its value, that switches the work plane on. With r0x = 0 the plane is
    // still evaluated, its normal has no length, and the refusal makes Initial return false.
    prop.Geometry = {{"r0x", 0.0}, {"ex", 0.0}, {"a11", 1.0}};
    EXPECT_FALSE(body.Initial(prop, 1, 1.0, log));
    EXPECT_EQ(console.str(), "*** Input Error *** Point body P: work plane normal ex, ey, ez has no length\n");
}

TEST_F(SetUp, SkipParticlesMarksPointsOutsideTheBox)
{
    const double box[6] = {0, 1, 0, 1, 0, 1};
    body.Particles.resize(3);
    body.ParticleCount = 3;
    // The box is closed and has no tolerance. x = 1.0 lies on the upper face and is inside,
    // 1.0000001 is just past it, and z = -1e-9 is just below the lower face.
    const double at[3][3] = {{1.0, 0.5, 0.5}, {1.0000001, 0.5, 0.5}, {0.5, 0.5, -1e-9}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            body.Particles[i].Position[k] = at[i][k];
    body.Particles[0].OutOfRegion = true; // flags are only set, never cleared
    body.SkipParticles(box);
    EXPECT_TRUE(body.Particles[0].OutOfRegion);
    EXPECT_TRUE(body.Particles[1].OutOfRegion);
    EXPECT_TRUE(body.Particles[2].OutOfRegion);
    // With the flag set by hand the first pass could not tell whether the point on the face counts
    // as inside. Clearing it and running again does.
    body.Particles[0].OutOfRegion = false;
    body.SkipParticles(box);
    EXPECT_FALSE(body.Particles[0].OutOfRegion);
    // Leaving the box is recorded in OutOfRegion only; OutOfGrid is a separate flag and must stay
    // untouched.
    for (const CParticle& p : body.Particles)
        EXPECT_FALSE(p.OutOfGrid);

    // A shell body keeps its nodes in RotNodes, so ElementType decides which list the box test
    // walks. It is set by hand here because Create is not run.
    NodeBody shell;
    shell.ElementType = BodyCode::Shells;
    shell.RotNodes.resize(2);
    shell.NodeCount = 2;
    shell.RotNodes[0].Position[0] = 2.0;
    shell.RotNodes[1].Position[0] = 0.5;
    shell.SkipParticles(box);
    EXPECT_TRUE(shell.RotNodes[0].OutOfRegion);
    EXPECT_FALSE(shell.RotNodes[1].OutOfRegion);
}

TEST_F(SetUp, ExtraPropertySlots)
{
    // StrainXX comes twice. Registering it again succeeds but takes no new slot, so four calls
    // give three slots, numbered in the order of first registration.
    for (auto id : {MPM::StrainXX, MPM::StrainYY, MPM::StrainZZ, MPM::StrainXX})
        EXPECT_TRUE(body.AddExtraParticleProperty(id));
    EXPECT_EQ(body.ExtraPropCount, 3);
    EXPECT_EQ(body[MPM::StrainXX], 0);
    EXPECT_EQ(body[MPM::StrainYY], 1);
    EXPECT_EQ(body[MPM::StrainZZ], 2);
    // Adaptive splitting needs the particle size, so this call registers one more property, which
    // takes the next free slot, 3.
    body.PrepareForAdaptive();
    EXPECT_EQ(body[MPM::ParticleSize], 3);
    EXPECT_EQ(body.ExtraPropCount, 4);

    body.AddExtraParticleProperty(MPM::Temperature);
    body.AddExtraParticleProperty(MPM::DetonationTime);
    body.AddExtraParticleProperty(MPM::EquivalentStress);
    body.Particles.resize(2);
    body.ParticleCount = 2;
    body.Particles[0].CreateExtraProp(1); // an earlier array is replaced, not leaked
    body.InitiateExtraParticleProperty();
    for (const CParticle& p : body.Particles) {
        ASSERT_NE(p.ExtraProp, nullptr);
        // Each particle points to the slot table of the body and has no copy of its own, so
        // looking up p[id] uses the numbering that the body handed out.
        EXPECT_EQ(p.ExtraPropPos, body.ExtraParticlePropPos);
        EXPECT_EQ(p[MPM::Temperature], 293.0);
        EXPECT_EQ(p[MPM::DetonationTime], 1.0e7);
        EXPECT_EQ(p[MPM::EquivalentStress], 0.0);
        EXPECT_EQ(p[MPM::StrainXX], 0.0);
    }
    // The arrays are sized: registration is refused from now on.
    EXPECT_FALSE(body.AddExtraParticleProperty(MPM::Damage));
    // -1 stands for a property without a slot. The refused registration must leave both the table
    // and the count of 7 as they were (three strains, the size and the three added afterwards).
    EXPECT_EQ(body[MPM::Damage], -1);
    EXPECT_EQ(body.ExtraPropCount, 7);
}

TEST_F(SetUp, InitiationCoversEveryRecordKind)
{
    // Create is not run here; ElementType is set by hand to choose which records the body walks.
    NodeBody b;
    b.AddExtraParticleProperty(MPM::Temperature);
    b.ElementType = BodyCode::Shells;
    // Each shell gets three layers, but the body uses two. The loop must follow nbGaussPoint, so
    // layer 1 gets its array and layer 2 keeps a null pointer.
    b.nbGaussPoint = 2;
    b.Shells.resize(2);
    for (CShellBLTElement& s : b.Shells)
        s.AllocateGaussPoints(3);
    b.InitiateExtraParticleProperty();
    for (CShellBLTElement& s : b.Shells) {
        EXPECT_EQ(s.GaussPoints[1][MPM::Temperature], 293.0);
        EXPECT_EQ(s.GaussPoints[2].ExtraProp, nullptr); // beyond nbGaussPoint
    }

    NodeBody hex;
    hex.AddExtraParticleProperty(MPM::DetonationTime);
    hex.ElementType = BodyCode::Hexahedra;
    hex.Hexahedra.resize(2);
    hex.InitiateExtraParticleProperty();
    // The second element is checked so that a loop stopping after the first one is noticed.
    EXPECT_EQ((*hex.Hexahedra[1].GaussPoint)[MPM::DetonationTime], 1.0e7);
}

TEST(BodyElements, MassSharing)
{
    NodeBody b;
    b.Nodes.resize(4);
    b.Bars.resize(1);
    const double dir[3] = {1, 0, 0};
    // The bar's mass of 1.0 goes half to node 1 and half to node 2, and each of them counts one
    // more element.
    b.AllocateBar(0, 1, 2, dir, 0.5, 0.1, 2.0);
    EXPECT_EQ(b.Bars[0].Mass, 1.0);
    EXPECT_EQ(b.Bars[0].Volume, 0.1);
    EXPECT_EQ(b.Bars[0].Node[1], 2u);
    EXPECT_EQ(b.Nodes[1].Mass, 0.5);
    EXPECT_EQ(b.Nodes[2].ElementCount, 1);

    const unsigned quad[4] = {0, 1, 2, 3};
    // Membranes was not sized beforehand, so the call has to make room itself. The quad's mass of
    // 4 gives 1 to each of its four nodes.
    b.AllocateMembrane(0, quad, false, 4.0, 0.01, 1.0, 0.01);
    const unsigned tri[4] = {0, 1, 2, 2};
    // The triangle repeats its last node. Its mass of 3 is shared by three nodes and node 2 is
    // served once. Node 0 then holds 1 + 1 = 2, and node 2 counts three elements (bar, quad,
    // triangle) and not four.
    b.AllocateMembrane(1, tri, true, 3.0, 0.01, 0.5, 0.005);
    ASSERT_EQ(b.Membranes.size(), 2u);
    EXPECT_TRUE(b.Membranes[1].Triangle);
    EXPECT_DOUBLE_EQ(b.Nodes[0].Mass, 2.0);
    EXPECT_DOUBLE_EQ(b.Nodes[3].Mass, 1.0);
    EXPECT_EQ(b.Nodes[2].ElementCount, 3);
    EXPECT_EQ(b.Membranes[0].Volume, 0.01);

    // A shell from positions whose last two nodes agree is a triangle.
    NodeBody s;
    // Seven nodes for an element that uses 4, 5 and 6, so that mass put at the local corner number
    // instead of the node index would show up, for instance at node 3.
    s.RotNodes.resize(7);
    s.Thickness = 0.1;
    s.Density = 1000.0;
    s.nbGaussPoint = 2;
    const unsigned nodes[4] = {4, 5, 6, 6};
    const double x[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}};
    s.AllocateShell(0, nodes, x);
    ASSERT_EQ(s.Shells.size(), 1u);
    const CShellBLTElement& e = s.Shells[0];
    EXPECT_TRUE(e.Triangle);
    EXPECT_EQ(e.GaussPointCount, 2u);
    // Mass is area times thickness times density. The area is read back from the element, so this
    // check covers the sharing and not the area itself.
    const double mass = e.ShellArea * 0.1 * 1000.0;
    EXPECT_DOUBLE_EQ(e.Mass, mass);
    for (unsigned n : {4u, 5u, 6u}) {
        EXPECT_DOUBLE_EQ(s.RotNodes[n].Mass, mass / 3.0);
        // The rotary inertia of a plate is m t^2 / 12, here with t^2 = 0.01, and a third of it
        // goes to each node.
        EXPECT_DOUBLE_EQ(s.RotNodes[n].RotaryInertia, 0.01 * mass / 12.0 / 3.0);
        EXPECT_EQ(s.RotNodes[n].ElementCount, 1);
    }
    EXPECT_EQ(s.RotNodes[3].Mass, 0.0);
}

TEST(BodyElements, TransitionNodesBecomeHybridOnce)
{
    NodeBody b;
    b.Nodes.resize(3);
    b.Nodes[0].ElementCount = 1;
    b.Nodes[2].ElementCount = 2;
    // Node 2 is listed twice and taken once, node 1 has no element and is passed over, and 9 lies
    // beyond the three nodes. The rest keep the order of the list, 2 then 0. The second call must
    // add nothing.
    b.TransitionNodes = {2, 1, 0, 2, 9};
    b.Transfer2HybridNode();
    b.Transfer2HybridNode();
    EXPECT_EQ(b.HybridNodes, (std::vector<std::uint32_t>{2, 0}));
    EXPECT_TRUE(b.Nodes[0].Hybrid && b.Nodes[2].Hybrid && !b.Nodes[1].Hybrid);
}

TEST(BodyRotation, QuarterTurnAboutZ)
{
    CBodyPoint b;
    b.Particles.resize(1);
    b.ParticleCount = 1;
    b.Particles[0].Position[0] = 2.0;
    b.RotationCentre[0] = 1.0;
    // CalTransMatrix prepares the matrix that RotateBody applies, so it comes first. The point (2,
    // 0, 0) lies at (1, 0, 0) from the centre, turns to (0, 1, 0) and ends at (1, 1, 0).
    b.CalTransMatrix(2, std::acos(-1.0) / 2.0, false);
    b.RotateBody();
    EXPECT_NEAR(b.Particles[0].Position[0], 1.0, 1e-15);
    EXPECT_NEAR(b.Particles[0].Position[1], 1.0, 1e-15);
    // Two accumulated quarter turns about x map y to -y.
    CBodyPoint c;
    // Accumulating turns the present Rotation further, so it has to start as the identity.
    for (int i = 0; i < 3; ++i)
        c.Rotation[i][i] = 1.0;
    c.CalTransMatrix(0, std::acos(-1.0) / 2.0, true);
    c.CalTransMatrix(0, std::acos(-1.0) / 2.0, true);
    EXPECT_NEAR(c.Rotation[1][1], -1.0, 1e-15);
    EXPECT_NEAR(c.Rotation[0][0], 1.0, 1e-15);
}

} // namespace

// A body only counted against a grid box (the input checker's look) is
// placed as the same body made whole: every lattice kind, on and off a work
// plane, cut through by the box on several faces.
TEST(BodyPlacement, CountingABodyPlacesItAsMakingItDoes)
{
    using Geometry = std::map<std::string, double>;
    // The faces x = -0.33, x = 0.27, y = 0.31 and z = 0.05 cut through a block that runs from -0.5
    // to 0.5, while y = -1 and z = 2 lie beyond it.
    const double box[6] = {-0.33, 0.27, -1.0, 0.31, 0.05, 2.0};
    const double none[3] = {0.0, 0.0, 0.0};
    // The normal (0, 0.6, 0.8) has length 1 and is perpendicular to the axis (1, 0, 0), so the
    // plane is tilted about x and also shifted.
    const Geometry plane = {{"r0x", 0.1}, {"r0y", -0.2}, {"r0z", 0.0}, {"ex", 0.0}, {"ey", 0.6}, {"ez", 0.8},
                            {"a11", 1.0}, {"a21", 0.0}, {"a31", 0.0}};
    // The first map is taken by value, so block and layers can be used again. std::map::insert
    // keeps an entry that exists already; the maps joined here share no key.
    auto with = [](Geometry g, const Geometry& more) {
        g.insert(more.begin(), more.end());
        return g;
    };
    const Geometry block = {{"dp", 0.1}, {"x0", -0.5}, {"y0", -0.5}, {"z0", -0.5}, {"lx", 1}, {"ly", 1}, {"lz", 1}};
    const Geometry layers = {{"x0", 0}, {"y0", 0}, {"z0", -0.5}, {"dp_bottom", 0.1}, {"dp_top", 0.1},
                             {"angle", 360}, {"discretization", 0}};
    const struct {
        const char* keyword;
        Geometry geometry;
    } rows[] = {
        {"Block", block},
        {"Block", with(block, plane)},
        {"Sphere", {{"dp", 0.1}, {"Outer_Radius", 0.5}, {"Inner_Radius", 0.1}, {"angle", 360}}},
        {"Cylinder", with(layers, {{"Bottom_Outer_Radius", 0.5}, {"Top_Outer_Radius", 0.4}, {"height", 1}})},
        {"Ogive", with(layers, {{"End_Radius", 0.5}, {"Ogive_Radius", 1}})},
        {"Tri", {{"dp", 0.1}, {"x0", -0.5}, {"y0", -0.5}, {"z0", 0}, {"lx", 1}, {"ly", 1}, {"alph", 45}}},
        {"BlockForFEM", block},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.keyword) + (row.geometry.count("r0x") ? " on a work plane" : ""));
        CBody::GridPlacement placed[2];
        // The loop variable is both the mode and the index of the result: 0 makes the body, 1 only
        // counts it.
        for (int counted = 0; counted < 2; ++counted) {
            std::unique_ptr<CBody> body(CreateBodyByKeyword(row.keyword));
            std::ostringstream console, log;
            body->Console = &console;
            // These settings must be in place before Initial, because that is where the points are
            // made or counted.
            body->CutToGrid = true;
            body->CountOnly = counted == 1;
            std::copy(box, box + 6, body->GridBox);
            CParseXMP::BodyProp prop;
            prop.Name = "B";
            prop.Type = row.keyword;
            prop.Geometry = row.geometry;
            ASSERT_TRUE(body->Initial(prop, 1, 1000.0, log)) << console.str();
            // The counting run must hold no points at all. Without this check a body that ignored
            // CountOnly would be compared with its own twin and pass.
            EXPECT_EQ(body->Particles.empty() && body->Nodes.empty(), counted == 1);
            placed[counted] =
                body->PlaceAgainstGrid([&](const double* p) { return SetUpRefusal::InGridBox(box, p, none); });
        }
        // Both counts must be above zero, since a box that missed the body or held all of it would
        // make the comparison below say little.
        EXPECT_GT(placed[0].Inside, 0u);
        EXPECT_GT(placed[0].Outside, 0u);
        EXPECT_EQ(placed[1].Inside, placed[0].Inside);
        EXPECT_EQ(placed[1].Outside, placed[0].Outside);
    }
}
