/*
 * Builds whole domains from input records and checks what comes out: body and particle counts,
 * masses, energies, solver flags, log text and the exact refusal messages. Most cases fill a
 * ModelInput, call its Build and then read the domain, the console text, the error text and the
 * log that it carries; the example job and the restart call CDomain::Initial directly. Build also
 * writes the solver choice back into the input's Solution record, so a model serves for one build.
 * Expected values are worked out from the geometry in the same case, so a change to a dimension or
 * spacing needs its counts changed too.
 */
#include "domain/DomainTestUtil.h"

#include "domain/MemoryBudget.h"
#include "input/InputCheck.h"
#include "material/MatFluid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>

namespace {

TEST(DomainRecord, FreshDomain)
{
    CDomain d;
    EXPECT_EQ(d.getBodyNum(), 0);
    EXPECT_EQ(d.getMaterialNum(), 0);
    EXPECT_EQ(d.getParticleNum(), 0u);
    EXPECT_EQ(d.getFailedParticleNum(), 0u);
    EXPECT_STREQ(d.Title, "");
    EXPECT_EQ(d.Bodies, nullptr);
    EXPECT_EQ(d.Grid, nullptr);
    EXPECT_FALSE(d.GravityEnabled);
    EXPECT_EQ(d.AGrid, nullptr);
}

// The example job: four particle bodies of one material under gravity.
TEST(DomainBuild, ExampleJob)
{
    // The path hangs on the source directory macro, so the case runs from whatever directory the
    // test binary is started in.
    CParseXMP in(std::string(ORVANTIDE_SOURCE_DIR) + "/examples/bodies.xmp");
    std::string parseOut;
    {
        CaptureStreams capture;
        ASSERT_TRUE(in.parse()) << capture.Out() << capture.Err();
    }
    CDomain d;
    std::ostringstream log, out, err;
    // Both streams are redirected before Initial, because the text it writes while building is
    // compared further down.
    d.Console = &out;
    d.ErrorStream = &err;
    {
        CaptureStreams capture;
        ASSERT_TRUE(d.Initial(&in, log, false)) << err.str();
    }
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(in.Solution.UseMPMSolver);
    EXPECT_TRUE(in.Solution.HasParticleBodies);
    EXPECT_FALSE(in.Solution.UseHybridSolver || in.Solution.UseFEMSolver || in.Solution.UseImplicitSolver);

    ASSERT_EQ(d.BodyNum, 4);
    const std::uint32_t counts[4] = {150, 552, 236, 3};
    // The four masses add up to 919, the total the material statistics must show below, and the
    // four counts to 941.
    const double masses[4] = {125, 552, 236, 6};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.Bodies[i]->ParticleCount, counts[i]) << i;
        EXPECT_NEAR(d.Bodies[i]->Mass, masses[i], 1e-9 * masses[i]) << i;
    }
    EXPECT_EQ(d.ParticleNum, 941u);
    // Body 0 alone moves: mass 125 at speed 2 along x has kinetic energy 0.5 x 125 x 4 = 250 and
    // momentum 125 x 2 = 250, so the two equal numbers are a coincidence of the speed.
    EXPECT_NEAR(d.KineticEnergy, 250.0, 250.0 * 1e-9);
    EXPECT_NEAR(d.Momentum[0], 250.0, 250.0 * 1e-9);
    EXPECT_NEAR(d.Momentum[1], 0.0, 1e-9);
    EXPECT_NEAR(d.Momentum[2], 0.0, 1e-9);
    // Gravity potential 9.8 sum(m z) of bodies without internal energy.
    EXPECT_NEAR(d.InternalEnergy, 356.965, 356.965 * 1e-9);
    // The sum of the two energies above, 250 + 356.965.
    EXPECT_NEAR(d.InitTotalEnergy, 606.965, 606.965 * 1e-9);
    EXPECT_TRUE(d.GravityEnabled);
    EXPECT_EQ(d.GravityAcceleration[2], -9.8);

    const std::string bodies = " ----- Body 0\n ----- Body 1\n ----- Body 2\n ----- Body 3\n";
    EXPECT_EQ(out.str(), bodies);
    EXPECT_NE(log.str().find("Acceleration of Gravity: 0 0 -9.8\n"), std::string::npos);
    EXPECT_NE(log.str().find(bodies), std::string::npos);
    EXPECT_NE(log.str().find("ISO-Elasticity"), std::string::npos); // the material's report

    // Material and body records of the full statistics pass.
    ASSERT_EQ(d.MaterialBodies.size(), 1u);
    EXPECT_EQ(d.MaterialBodies[0], (std::vector<std::uint16_t>{0, 1, 2, 3}));
    EXPECT_NEAR(d.MaterialStatistic[0][3], 919.0, 919.0 * 1e-9);
    // Slot 7 is the mean x velocity, momentum over mass. The material's 250 / 919 spreads the
    // motion of body 0 over the mass of the four bodies, while body 0 on its own shows 2 below.
    EXPECT_NEAR(d.MaterialStatistic[0][7], 250.0 / 919.0, 1e-12);
    EXPECT_FLOAT_EQ(d.BodyStatisticF[0][1], 250.0f);
    EXPECT_FLOAT_EQ(d.BodyStatisticF[0][7], 2.0f);
    EXPECT_FLOAT_EQ(d.MaterialStatisticF[0][3], 919.0f);

    // Every point gets its volume, sound speed and strain slots; points away
    // from the origin are out of the (empty) region but stay in the run.
    const double c = std::sqrt(1.0e9 * (1 - 0.3) / ((1 + 0.3) * (1 - 2 * 0.3)) / 1000.0);
    // The expected speed c is that of an elastic compression wave, the root of E(1-nu) /
    // ((1+nu)(1-2nu) rho). With E = 1e9, nu = 0.3 and density 1000 it is about 1160.
    for (int i = 0; i < 4; ++i) {
        const CBody& b = *d.Bodies[i];
        EXPECT_GE(b.ExtraParticlePropPos[MPM::StrainXX], 0);
        for (const CParticle& p : b.Particles) {
            EXPECT_NEAR(p.Volume, p.Mass / 1000.0, 1e-15);
            EXPECT_NEAR(p.SoundSpeed, c, 1e-9 * c);
            EXPECT_TRUE(p.OutOfRegion);
            EXPECT_FALSE(p.OutOfGrid);
            ASSERT_NE(p.ExtraProp, nullptr);
        }
    }
}

struct BuildCase : ::testing::Test
{
    ModelInput M;
};

// Each block builds a fresh ModelInput, since Build leaves its solver flags in the input and a
// second build could not tell a new choice from an old one.
TEST_F(BuildCase, SolverChoice)
{
    {
        ModelInput m;
        m.AddBody("Block", "b", {{"dp", 0.5}, {"lx", 1}, {"ly", 1}, {"lz", 1}});
        m.In.Solution.Integration = "implicit";
        ASSERT_TRUE(m.Build());
        EXPECT_TRUE(m.In.Solution.UseImplicitSolver);
        EXPECT_FALSE(m.In.Solution.UseMPMSolver);
    }
    {
        // The choice is case-sensitive: "Implicit" stays explicit.
        ModelInput m;
        m.AddBody("Block", "b", {{"dp", 0.5}, {"lx", 1}, {"ly", 1}, {"lz", 1}});
        m.In.Solution.Integration = "Implicit";
        ASSERT_TRUE(m.Build());
        EXPECT_FALSE(m.In.Solution.UseImplicitSolver);
        EXPECT_TRUE(m.In.Solution.UseMPMSolver);
    }
    {
        ModelInput m;
        m.AddBody("Block", "b", {{"dp", 0.5}, {"lx", 1}, {"ly", 1}, {"lz", 1}});
        // This setting lives on the stack and is destroyed before m, so the pointer to it is taken
        // back right after Build. The result is kept in ok and asserted only afterwards, because a
        // failing ASSERT_TRUE leaves the function at once and would skip the reset.
        CParseXMP::FEMSetting fem;
        fem.CoupleFEM_MPM = 1;
        m.In.FEMSet = &fem;
        const bool ok = m.Build();
        m.In.FEMSet = nullptr;
        ASSERT_TRUE(ok);
        EXPECT_TRUE(m.In.Solution.UseFEMPSolver);
    }
    {
        ModelInput m;
        // The finite difference solver is asked for by a flag and not derived from a body, so the
        // job builds with no body at all.
        m.In.Solution.RequestFDM = true;
        ASSERT_TRUE(m.Build());
        EXPECT_TRUE(m.In.Solution.UseFDMSolver);
        EXPECT_EQ(m.Dom.BodyNum, 0);
    }
    {
        // With neither a body nor a request the build still succeeds, and no solver flag is set.
        ModelInput m;
        ASSERT_TRUE(m.Build());
        const CParseXMP::SolutionProp& s = m.In.Solution;
        EXPECT_FALSE(s.UseMPMSolver || s.UseFDMSolver || s.UseFEMSolver || s.UseHybridSolver || s.UseFEMPSolver ||
                     s.UseImplicitSolver);
    }
}

// One refused input. The set-up is a plain function pointer, so the lambdas in the table cannot
// capture anything and work only on the model passed in. The text in err is compared whole, not
// searched for: an empty one means that Build must fail without writing to the error stream.
struct ErrorRow
{
    const char* what;
    void (*setUp)(ModelInput&);
    const char* err;
};

TEST(DomainBuild, InputErrors)
{
    const ErrorRow rows[] = {
        {"unknown body", [](ModelInput& m) { m.AddBody("Brick", "b"); }, "Can't find the body type Brick\n"},
        {"shell particles without spacing", [](ModelInput& m) { m.AddBody("RectangluarForShellParticle", "b"); },
         "Can't create body b which is because the parameter for this body is wrong! \n"},
        {"unknown material", [](ModelInput& m) { m.AddBody("Block", "b", {{"dp", 1}}, "steel"); },
         "Can't find the material steel at the body b\n"},
        {"bad body", [](ModelInput& m) { m.AddBody("Block", "b", {{"dp", 0}}); },
         "Can't create body b which is because the parameter for this body is wrong! \n"},
        {"bad point file",
         [](ModelInput& m) { m.AddBody("Point", "p").PointFile = "/tmp/orvantide_missing_points.txt"; },
         "Can't create body p which is because the parameter for this body is wrong! \n"},
        {"Johnson-Cook without epso and SpecHeat",
         [](ModelInput& m) { m.AddMaterial("s", "JohnsonCook", 7800, {}); }, ""},
        {"no such strength model", [](ModelInput& m) { m.AddMaterial("s", "LSFoam", 7800, {}); },
         "Can't find LSFoam strength model\n"},
        {"material input", [](ModelInput& m) { m.AddMaterial("s", "IsoElastic", 7800, {{"Zeta", 1}}); }, ""},
        {"grid type", [](ModelInput& m) { m.In.Grids[0].CellType = "hexagonal"; },
         "Can't find the grid type hexagonal\n"},
        {"grid set-up", [](ModelInput& m) { m.In.Grids[0].Cells["DCell"]["dx"] = 0.0; }, ""},
        {"void body type", [](ModelInput& m) { m.AddBody("Bool", "v").ForBoolBody = true; },
         "Can't find the body type Bool\n"},
        {"Bool without operands",
         [](ModelInput& m) {
             // The operands a and b are named but no body is marked ForBoolBody, so the Bool body
             // fails for want of operands before its names matter. Two lines come out: the reason,
             // then the general refusal of the body.
             CParseXMP::BodyProp& b = m.AddBody("Bool", "cut");
             b.BoolType = "subtract";
             b.BoolBodyA = "a";
             b.BoolBodyB = "b";
         },
         "*** Input Error *** Bool body cut has no operand bodies: no body has ForBoolBody=\"1\"\n"
         "Can't create body cut which is because the parameter for this body is wrong! \n"},
        {"bodies outside the grid (one partly inside)",
         [](ModelInput& m) {
             // Each row of AddPoints is mass, x, y, z. The points of "out" leave the grid on
             // different axes, x = 4 and y = -2, and still count as a body wholly outside. "half"
             // keeps one point at the origin and so is not in the error text. "far" is reported
             // after "out", which shows that the check goes on past the first bad body.
             m.AddPoints("out", {{1.0, 4.0, 0.0, 0.0}, {1.0, 0.0, -2.0, 0.0}});
             m.AddPoints("half", {{1.0, 4.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 0.0}});
             m.AddPoints("far", {{1.0, 0.0, 0.0, 1e9}});
         },
         "*** Input Error *** The body out lies outside the grid\n"
         "*** Input Error *** The body far lies outside the grid\n"},
        {"a block wholly outside the grid", [](ModelInput& m) { m.AddBody("Block", "blk", {{"dp", 0.5}, {"x0", 4.0},
                                                                                          {"lx", 1}, {"ly", 1},
                                                                                          {"lz", 1}}); },
         "*** Input Error *** The body blk lies outside the grid\n"},
        // Element bodies are judged by their nodes, as particle bodies by
        // their particles; the grid spans [-1, 3] in cells of 0.1.
        {"a line of bars wholly outside the grid",
         [](ModelInput& m) {
             // The bars run along x from 3.01, so even the nearest node is 0.01 past the face at
             // 3. That is far less than a cell, yet without coupling there is no tolerance.
             m.AddBody("LineForBar", "bar", {{"nb_lines", 1}, {"extend_direction", 0}, {"expand_direction", 1},
                                             {"length", 1}, {"element_size", 0.1}, {"sectional_area", 1e-4},
                                             {"x0", 3.01}});
         },
         "*** Input Error *** The body bar lies outside the grid\n"},
        {"a membrane wholly outside the grid",
         [](ModelInput& m) {
             // The sheet extends along x and y only, so z0 puts it wholly at z = -1.5, below the
             // face at -1, although its x and y lie well inside.
             m.AddBody("RectangluarForMembrane", "sheet",
                       {{"length_direction", 0}, {"length", 1}, {"length_dp", 0.1}, {"width_direction", 1},
                        {"width", 1}, {"width_dp", 0.1}, {"thickness", 0.01}, {"z0", -1.5}});
         },
         "*** Input Error *** The body sheet lies outside the grid\n"},
        {"hexahedra less than a cell below the grid (finite element solver)",
         [](ModelInput& m) {
             // The block reaches from y = -2.05 up to -1.05, half a cell short of the face at -1.
             // The same plate is accepted by the coupled solver in
             // BodiesPartlyOutsideTheGridAreNamed, so the pair pins down that the tolerance
             // belongs to that solver alone.
             m.AddBody("BlockForFEM", "plate", {{"dp", 0.1}, {"lx", 1}, {"ly", 1}, {"lz", 0.2}, {"y0", -2.05}});
         },
         "*** Input Error *** The body plate lies outside the grid\n"},
        // The coupled solver maps a hexahedron node less than a cell past a
        // face onto the face: such a body is in its grid, not one farther.
        {"hexahedra more than a cell past the grid (coupled)",
         [](ModelInput& m) {
             // The top of this plate is at y = -2.15 + 1 = -1.15, one and a half cells below the
             // face, which is beyond the one-cell tolerance of the coupled solver.
             m.In.FEMSet = new CParseXMP::FEMSetting;
             m.In.FEMSet->CoupleFEM_MPM = 1;
             m.AddBody("BlockForFEM", "plate", {{"dp", 0.1}, {"lx", 1}, {"ly", 1}, {"lz", 0.2}, {"y0", -2.15}});
         },
         "*** Input Error *** The body plate lies outside the grid\n"},
        {"contact asked of the finite element solver",
         [](ModelInput& m) {
             // Contact can be asked for in two places, the Contact record here and FEMContact in
             // the next row. Both must end in the same message.
             m.In.Contact["enable"] = 1;
             m.AddBody("BlockForFEM", "plate", {{"dp", 0.1}, {"lx", 1}, {"ly", 1}, {"lz", 0.2}});
         },
         "*** Input Error *** The finite element solver has no contact between bodies (Contact enable, FEMSetting "
         "FEMContact): bodies that meet need the coupled solver, FEMSetting CoupleFEM_MPM=\"1\"\n"},
        {"FEMContact asked of the finite element solver",
         [](ModelInput& m) {
             m.In.FEMSet = new CParseXMP::FEMSetting;
             m.In.FEMSet->FEMContact = 2;
             m.AddBody("BlockForFEM", "plate", {{"dp", 0.1}, {"lx", 1}, {"ly", 1}, {"lz", 0.2}});
         },
         "*** Input Error *** The finite element solver has no contact between bodies (Contact enable, FEMSetting "
         "FEMContact): bodies that meet need the coupled solver, FEMSetting CoupleFEM_MPM=\"1\"\n"},
    };
    for (const ErrorRow& row : rows) {
        // A new model for each row keeps the error text of one row out of the comparison of the
        // next.
        ModelInput m;
        row.setUp(m);
        EXPECT_FALSE(m.Build()) << row.what;
        EXPECT_EQ(m.Err.str(), row.err) << row.what;
    }
}

// Every generated body kind counts its records before it makes them: a body
// whose records cannot fit in the memory the job may take is refused with
// its counts and the megabytes they need, and nothing of it is made; the
// same body a little smaller builds. The budget stands for the machine's
// memory, so that the case and its messages do not depend on the machine.
TEST(DomainBuild, BodiesBeyondTheMemoryAreRefusedBeforeTheyAreBuilt)
{
    using Geometry = std::map<std::string, double>;
    // One kind of body in two sizes: the small one must build within the budget and the large one
    // must be refused. A first count of 0 means that the exact count is not predicted, as for the
    // curved bodies, and then only the start and end of the message are checked.
    struct Row
    {
        const char* kind;
        const char* elementType;
        Geometry small, large;
        CBody::Records first, second; // of the large body (a second count of 0 for none)
    };
    const Geometry membrane = {{"length_direction", 0}, {"width_direction", 1}, {"length", 2}, {"width", 2},
                               {"thickness", 0.01}};
    // Takes the base geometry by value and returns it with the extra entries set, so the shared
    // base stays as it is for the next row. An entry present in both takes the value from more.
    auto with = [](Geometry g, const Geometry& more) {
        for (const auto& kv : more)
            g[kv.first] = kv.second;
        return g;
    };
    const Geometry block = {{"lx", 2}, {"ly", 2}, {"lz", 2}};
    const Geometry cylinder = {{"generatrix_direction", 2}, {"bodymodel", 0}, {"radius", 1}, {"height", 2},
                               {"thickness", 0.02}};
    const Geometry shell = {{"generatrix_direction", 2}, {"radius", 1}, {"height", 2}, {"thickness", 0.02},
                            {"radian", 360}};
    const Geometry line = {{"nb_lines", 10}, {"length", 2}, {"sectional_area", 1e-4}, {"extend_direction", 0},
                           {"expand_direction", 1}, {"internal", 0.1}};
    // The counts follow from length over spacing. The block has 2 / 0.02 = 100 cells an axis,
    // hence 1e6 elements and 101 nodes an axis. Each of the 10 lines has 2 / 2e-5 = 100000 bars
    // and one node more. The membrane has 1000 x 1000 elements and 1001 x 1001 nodes.
    const Row rows[] = {
        {"Block", "", with(block, {{"dp", 0.5}}), with(block, {{"dp", 0.02}}),
         {1e6, "particles", RecordBytes::Particle}, {0, "", 0}},
        {"Sphere", "", {{"Outer_Radius", 1}, {"dp", 0.5}}, {{"Outer_Radius", 1}, {"dp", 0.02}},
         {0, "particles", RecordBytes::Particle}, {0, "", 0}},
        {"BlockForFEM", "", with(block, {{"dp", 0.5}}), with(block, {{"dp", 0.02}}),
         {1e6, "elements", RecordBytes::Hexahedron}, {101.0 * 101 * 101, "nodes", RecordBytes::Node}},
        {"LineForBar", "", with(line, {{"element_size", 0.5}}), with(line, {{"element_size", 2e-5}}),
         {1e6, "bars", RecordBytes::Bar}, {10.0 * 100001, "nodes", RecordBytes::Node}},
        {"RectangluarForMembrane", "", with(membrane, {{"length_dp", 0.5}, {"width_dp", 0.5}}),
         with(membrane, {{"length_dp", 0.002}, {"width_dp", 0.002}}), {1e6, "elements", RecordBytes::Membrane},
         {1001.0 * 1001, "nodes", RecordBytes::Node}},
        {"CylinderForMembrane", "", with(cylinder, {{"dp", 0.5}}), with(cylinder, {{"dp", 0.002}}),
         {0, "particles", RecordBytes::Particle}, {0, "", 0}},
        {"CylinderForFEM", "Shell201", with(shell, {{"dp", 0.5}}), with(shell, {{"dp", 0.002}}),
         {0, "elements", RecordBytes::Shell(3)}, {0, "nodes", RecordBytes::RotNode}},
    };
    // A megabyte is 1048576 bytes here, so this budget is the "16 MB available" looked for in the
    // message.
    const double budget = 16.0 * 1048576.0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // Lives for one round of the loop, so that the small and the large body are judged against
        // the same budget.
        Tolva::ScopedMemoryBudget cap(budget);
        {
            ModelInput m(-1.0, 3.0, 0.5);
            CParseXMP::BodyProp& b = m.AddBody(row.kind, "b", row.small);
            b.ElementType = row.elementType;
            // Three integration points go with RecordBytes::Shell(3) in the table, since the size
            // of a shell record depends on their number.
            b.nbGaussPoint = 3;
            ASSERT_TRUE(m.Build()) << m.Out.str() << m.Err.str();
        }
        ModelInput m(-1.0, 3.0, 0.5);
        CParseXMP::BodyProp& b = m.AddBody(row.kind, "b", row.large);
        b.ElementType = row.elementType;
        b.nbGaussPoint = 3;
        // Only the refused build is timed. The model and its body record are set up before the
        // clock starts.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(m.Build());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string out = m.Out.str();
        // The reason for the refusal goes to the console text, while the error stream gets the
        // general "Can't create body" line checked at the end.
        const std::string head = std::string("*** Input Error *** ") + row.kind + " body b: its ";
        EXPECT_EQ(out.compare(0, head.size(), head), 0) << out;
        EXPECT_NE(out.find(" MB of memory, more than the 16 MB available\n"), std::string::npos) << out;
        if (row.first.Count > 0) {
            // The counts and megabytes from the record sizes.
            std::string counts = "its " + InputCheck::Text(row.first.Count) + " " + row.first.Name;
            // The memory is the sum over both kinds of record, count times bytes, and is turned
            // into megabytes only at the end. A body made of one kind of record, such as the
            // particle block, skips the second term.
            double bytes = row.first.Count * row.first.Bytes;
            if (row.second.Count > 0) {
                counts += " and " + InputCheck::Text(row.second.Count) + " " + row.second.Name;
                bytes += row.second.Count * row.second.Bytes;
            }
            EXPECT_NE(out.find(counts + " need " + std::to_string(Tolva::MegaBytes(bytes)) + " MB of memory"),
                      std::string::npos)
                << out;
        }
        EXPECT_NE(m.Err.str().find("Can't create body b which is because the parameter for this body is wrong!"),
                  std::string::npos);
        // Refused from the counts, before the records are made: well within
        // the time the records would take (a generous bound for slow builds).
        EXPECT_LT(seconds, 30.0);
    }
}

// Counts beyond what the records' indices hold are refused, never wrapped:
// bar indices are ints, a counted shell-particle layer is 32-bit.
TEST(DomainBuild, CountsBeyondTheIndicesAreRefusedNotWrapped)
{
    // The message may be just the beginning of the expected text, because the comparison below
    // covers only its own length.
    struct Row
    {
        const char* kind;
        std::map<std::string, double> geometry;
        const char* elementType;
        const char* message;
    };
    // The bars number 255 x 9e7 = 22950000000. Cut to 32 bits that would be 1475163520, a positive
    // number that looks like a valid count, so the check has to come before any conversion. The
    // flat shell layer has 1e3 / 1e-6 = 1e9 particles each way, 1e18 together. For the cylinder
    // the count itself is left open.
    const Row rows[] = {
        {"LineForBar",
         {{"nb_lines", 255}, {"length", 9e7}, {"element_size", 1}, {"sectional_area", 1e-4},
          {"extend_direction", 0}, {"expand_direction", 1}, {"internal", 0.1}},
         "",
         "*** Input Error *** LineForBar body b: Geometry gives 22950000000 bars, more than 2147483647\n"},
        {"RectangluarForShellParticle",
         {{"dp", 1e-6}, {"thickness", 0.01}, {"length", 1e3}, {"width", 1e3}},
         "ShellParticle",
         "*** Input Error *** RectangluarForShellParticle body b: Geometry gives 1e+18 particles, more than "
         "4294967295\n"},
        {"CylinderForShellParticle",
         {{"dp", 1e-6}, {"thickness", 0.01}, {"radius", 1e3}, {"height", 1e3}, {"radian", 360},
          {"generatrix_direction", 2}},
         "ShellParticle", "*** Input Error *** CylinderForShellParticle body b: Geometry gives "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        ModelInput m;
        CParseXMP::BodyProp& b = m.AddBody(row.kind, "b", row.geometry);
        b.ElementType = row.elementType;
        EXPECT_FALSE(m.Build());
        // Compares from position 0, so the refusal must be the first thing written to the console
        // and not merely be somewhere in it.
        EXPECT_EQ(m.Out.str().compare(0, std::strlen(row.message), row.message), 0) << m.Out.str();
    }
}

// On the machine's own memory: a mesh of two thousand million nodes is far
// beyond any machine that runs the tests and is refused at once.
TEST(DomainBuild, AMeshBeyondTheMachinesMemoryIsRefused)
{
    // No ScopedMemoryBudget here, so the machine's real memory is the limit. With 1.2 / 1e-3 =
    // 1200 cells an axis there are 1200^3 = 1728000000 elements and 1201^3 = 1732323601 nodes.
    ModelInput m;
    m.AddBody("BlockForFEM", "plate", {{"dp", 1e-3}, {"lx", 1.2}, {"ly", 1.2}, {"lz", 1.2}});
    EXPECT_FALSE(m.Build());
    const std::string out = m.Out.str();
    const std::string head = "*** Input Error *** BlockForFEM body plate: its 1728000000 elements and 1732323601 "
                             "nodes need ";
    EXPECT_EQ(out.compare(0, head.size(), head), 0) << out;
    // Only the end of the line is looked for, since the number of megabytes before it differs from
    // one machine to another.
    EXPECT_NE(out.find(" MB available\n"), std::string::npos) << out;
}

TEST(DomainBuild, GeneratorMessagesGoToTheConsole)
{
    ModelInput m;
    // A negative spacing is caught when the geometry is checked, and the message quotes the
    // offending value as it was given.
    m.AddBody("Block", "b", {{"dp", -1}});
    EXPECT_FALSE(m.Build());
    EXPECT_EQ(m.Out.str(), "*** Input Error *** Block body b: Geometry dp must be a positive number: '-1'\n");
}

TEST(DomainBuild, VolumeLimits)
{
    ModelInput m;
    // The model brings one material of its own, so this is the second. The limits are set once for
    // the solution and must reach both.
    m.AddMaterial("n", "IsoElastic", 2000, {{"Young", 1e9}, {"Poisson", 0.25}});
    m.In.Solution.VolumeMin = 0.5;
    m.In.Solution.VolumeErode = 0.1;
    ASSERT_TRUE(m.Build());
    EXPECT_NE(m.Log.str().find("Volume correction is enabled\n"), std::string::npos);
    EXPECT_NE(m.Log.str().find("Volume Erosion is enabled\n"), std::string::npos);
    ASSERT_EQ(m.Dom.MaterialNum, 2);
    for (int i = 0; i < 2; ++i) {
        const CMatGeneric& mat = *m.Dom.Materials[i];
        EXPECT_TRUE(mat.VolumeCorrection);
        EXPECT_EQ(mat.MinVolFactor, 0.5);
        EXPECT_EQ(mat.MaxVolFactor, 1.0e10);
        EXPECT_EQ(mat.MinVolFactorErosion, 0.1);
    }

    // Without the two settings the log must not mention volume at all. The lower limit is then the
    // machine epsilon of a double, and the upper one is the same 1e10 as with correction enabled.
    ModelInput plain;
    ASSERT_TRUE(plain.Build());
    EXPECT_EQ(plain.Log.str().find("Volume"), std::string::npos);
    EXPECT_FALSE(plain.Dom.Materials[0]->VolumeCorrection);
    EXPECT_EQ(plain.Dom.Materials[0]->MinVolFactor, 2.220446049250313e-16);
    EXPECT_EQ(plain.Dom.Materials[0]->MaxVolFactor, 1.0e10);
}

// An explosive body of two particles with JWL: detonation times from the sources.
struct Explosive : ::testing::Test
{
    ModelInput M;
    // The explosive becomes material 1, after the model's own material 0. Its two particles are at
    // (0.5, 0.5, 3) and (2, 0, 0), and with D = 4 a detonation front needs a quarter of a time
    // unit for each unit of length.
    Explosive()
    {
        M.AddMaterial("hx", "HighExpBurn", 1630.0, {{"D", 4.0}}, "JWL",
                      {{"A", 3.712e11}, {"B", 3.231e9}, {"R1", 4.15}, {"R2", 0.95}, {"w", 0.3}});
        M.AddPoints("charge", {{1.0, 0.5, 0.5, 3.0}, {1.0, 2.0, 0.0, 0.0}}, "hx");
    }
    // Valid only after a successful Build, since the particles and their extra properties do not
    // exist before it.
    double Time(int i) { return M.Body(0).Particles[i][MPM::DetonationTime]; }
};

// With no source in the input both particles keep 1e7, a time so late that it stands for not being
// lit.
TEST_F(Explosive, NoSourceKeepsTheInitialTime)
{
    ASSERT_TRUE(M.Build());
    EXPECT_EQ(Time(0), 1.0e7);
    EXPECT_EQ(Time(1), 1.0e7);
    // JWL leaves the mean stress untouched at set-up.
    EXPECT_EQ(M.Body(0).Particles[0].MeanStress, 0.0);
    const auto* burn = dynamic_cast<const CMatHighExpBurn*>(M.Dom.Materials[1]);
    ASSERT_NE(burn, nullptr);
    // The coefficient is D over one and a half cells. With D = 4 and the default cell of 0.1 it is
    // 4 / 0.15, about 26.7.
    EXPECT_DOUBLE_EQ(burn->F1coeff, 4.0 / (1.5 * 0.1));
}

TEST_F(Explosive, PointAndPlaneSources)
{
    CParseXMP::DetonationItem point;
    point.type = "point";
    // Particle 1 is lit at the source's own time plus distance over D: 1 + 2 / 4 = 1.5.
    point.Parameters = {{"x", 2.0}, {"y", 0.0}, {"z", 2.0}, {"time", 1.0}}; // distance 2 from particle 1
    M.In.Detonations.push_back(point);
    ASSERT_TRUE(M.Build());
    EXPECT_DOUBLE_EQ(Time(1), 1.5);

    ModelInput plane;
    plane.AddMaterial("hx", "HighExpBurn", 1630.0, {{"D", 1.0}}, "JWL",
                      {{"A", 3.712e11}, {"B", 3.231e9}, {"R1", 4.15}, {"R2", 0.95}, {"w", 0.3}});
    plane.AddPoints("charge", {{1.0, 0.5, 0.5, 3.0}, {1.0, 2.0, 0.0, 0.0}}, "hx");
    CParseXMP::DetonationItem p;
    p.type = "plane";
    // A rectangle in the plane z = 0, from -1 to 1 both ways, with no start time given. Particle 0
    // lies above it, so its distance is its height, 3. Particle 1 lies in the plane at x = 2,
    // outside the rectangle, and is measured from the nearest edge, 1 away. With D = 1 here the
    // times equal the distances.
    p.Parameters = {{"normal", 2}, {"location", 0}, {"left", -1}, {"right", 1}, {"bottom", -1}, {"top", 1}};
    plane.In.Detonations.push_back(p);
    ASSERT_TRUE(plane.Build());
    EXPECT_DOUBLE_EQ(plane.Body(0).Particles[0][MPM::DetonationTime], 3.0);
    EXPECT_DOUBLE_EQ(plane.Body(0).Particles[1][MPM::DetonationTime], 1.0);
}

TEST(DomainBuild, ComponentMassCentres)
{
    // The grid reaches to 5 because the default one ends at 3 and would leave the point at x = 4
    // outside.
    ModelInput m(-1.0, 5.0, 0.25);
    m.In.ComponentNum = 2;
    m.In.Contact["enable"] = 1;
    m.AddPoints("a", {{1.0, 0.0, 0.0, 0.0}}).ComponentId = 2;
    m.AddPoints("b", {{3.0, 4.0, 0.0, 0.0}}).ComponentId = 2;
    ASSERT_TRUE(m.Build());
    // Both bodies carry ComponentId 2, which is printed as component 1, since the printed numbers
    // start at 0. Its centre is (1 x 0 + 3 x 4) / 4 = 3. Component 0 holds no body and prints
    // zeros, so its centre must not come from a division by its mass.
    EXPECT_EQ(m.Out.str(), " ----- Body 0\n ----- Body 1\n"
                           "The mass center of component 0 is (0,0,0)\n"
                           "The mass of component 0 is 0\n"
                           "The mass center of component 1 is (3,0,0)\n"
                           "The mass of component 1 is 4\n");
    EXPECT_EQ(m.Body(0).ComIDForContact, 2);

    // Without contact every body is in component 0 and nothing is printed.
    ModelInput off;
    off.AddPoints("a", {{1.0, 0.0, 0.0, 0.0}}).ComponentId = 1;
    off.In.Contact["enable"] = 1;
    ASSERT_TRUE(off.Build());
    // ComponentNum is not set in this input. The number used for contact then falls to 0, while
    // the one used for display keeps the 1 from the input.
    EXPECT_EQ(off.Body(0).ComIDForContact, 0);
    EXPECT_EQ(off.Body(0).ComIDForDisplay, 1);
    EXPECT_EQ(off.Out.str(), " ----- Body 0\n"
                             "The mass center of component 0 is (0,0,0)\n"
                             "The mass of component 0 is 0\n");
}

TEST(DomainBuild, WorkPlaneAndBodyDensity)
{
    ModelInput m(-1.0, 5.0, 0.25);
    CParseXMP::BodyProp& b = m.AddPoints("p", {{1.0, 1.0, 1.0, 1.0}});
    b.WorkPlane = "wp";
    b.Density = 500.0;
    // The point (1, 1, 1) is shifted by r0 to (2, 3, 4). The further entries ez and a11 are there
    // to show that they leave this position alone.
    m.In.WorkPlanes["wp"] = {{"r0x", 1.0}, {"r0y", 2.0}, {"r0z", 3.0}, {"ez", 2.0}, {"a11", 3.0}};
    ASSERT_TRUE(m.Build());
    const CParticle& p = m.Body(0).Particles[0];
    EXPECT_DOUBLE_EQ(p.Position[0], 2.0);
    EXPECT_DOUBLE_EQ(p.Position[1], 3.0);
    EXPECT_DOUBLE_EQ(p.Position[2], 4.0);
    // The body's own density gives the volume; the mismatch warns on both streams.
    EXPECT_DOUBLE_EQ(p.Volume, 1.0 / 500.0);
    // The console text names the body bare and the log names it in quotes, so the two strings
    // cannot be shared.
    EXPECT_NE(m.Out.str().find("Warnning: \n   Density from the body p is not equal"), std::string::npos);
    EXPECT_NE(m.Log.str().find("   Density from the body \"p\" is not equal"), std::string::npos);
    // A density other than the material's starts with the elastic pressure.
    const double V0 = 1.0 / 1000.0;
    const double K = 1.0e9 / (3.0 * (1.0 - 2.0 * 0.3));
    // Mass 1 at density 500 fills 0.002, twice the reference volume V0 of 0.001. The relative
    // change is 1, so the mean stress equals the bulk modulus K, about 8.33e8, and is positive
    // because the material is stretched.
    EXPECT_NEAR(p.MeanStress, (1.0 / 500.0 - V0) * K / V0, 1e-6 * K);
}

// A block far larger than its fixed grid: only its particles in the grid
// are made, and those outside are counted as out of the region from the
// start. On a moving grid the whole block is made.
TEST(DomainBuild, ABodyLargerThanItsGridIsMadeOnlyWhereTheGridIs)
{
    ModelInput m(0.0, 0.04, 0.01);
    // The lattice is 10 x 49500 x 10, or 4950000 particles, of which only 20 of the 49500 layers
    // along y fall within 0.04.
    m.AddBody("Block", "long", {{"dp", 0.002}, {"lx", 0.02}, {"ly", 99.0}, {"lz", 0.02}});
    ASSERT_TRUE(m.Build()) << m.Err.str();
    const CBody& b = m.Body(0);
    // 10 x 20 x 10 particles lie in y <= 0.04 (the face counts as inside).
    EXPECT_EQ(b.ParticleCount, 2000u);
    EXPECT_EQ(b.OutsideAtSetUp, 10u * 49500u * 10u - 2000u);
    // OutParticleNum is filled by the statistics pass, so this call must come before it is read.
    // The pass has to bring in the 4948000 particles that were counted at set-up but have no
    // record to be visited.
    m.Dom.Statistic(1);
    EXPECT_EQ(m.Dom.OutParticleNum, 10u * 49500u * 10u - 2000u);
    EXPECT_EQ(m.Dom.ParticleNum, 2000u);

    ModelInput moving(0.0, 0.04, 0.01);
    // A moving grid may reach the rest of the block later, so its particles are made from the
    // start and none is counted as left out: 1.0 / 0.002 = 500 layers of 10 x 10.
    moving.In.Grids[0].Cells["MovingGrid"] = {{"enable", 1}};
    moving.AddBody("Block", "long", {{"dp", 0.002}, {"lx", 0.02}, {"ly", 1.0}, {"lz", 0.02}});
    ASSERT_TRUE(moving.Build()) << moving.Err.str();
    EXPECT_EQ(moving.Body(0).ParticleCount, 10u * 500u * 10u);
    EXPECT_EQ(moving.Body(0).OutsideAtSetUp, 0u);
}

// A body partly outside the grid is built with a warning that counts its
// points outside and names the first one made; a lattice body does not make
// the particles outside a fixed grid, so it has none to name. A hexahedron
// body a little past a face is in the coupled solver's grid.
TEST(DomainBuild, BodiesPartlyOutsideTheGridAreNamed)
{
    // On the default grid, -1 to 3, "half" has two of its three points outside. The block has 4 x
    // 2 x 2 particles from x = 2 to 4, and the half beyond x = 3 makes 8. The bar has nodes at
    // 2.5, 2.75, 3, 3.25 and 3.5: the one on the face counts as inside, which leaves 2.
    ModelInput m;
    m.AddPoints("half", {{1.0, 0.0, 0.0, 0.0}, {1.0, 4.0, 0.5, 0.25}, {1.0, 0.0, -2.0, 0.0}});
    m.AddBody("Block", "blk", {{"dp", 0.5}, {"x0", 2.0}, {"lx", 2}, {"ly", 1}, {"lz", 1}});
    m.AddBody("LineForBar", "bar", {{"nb_lines", 1}, {"extend_direction", 0}, {"expand_direction", 1},
                                    {"length", 1}, {"element_size", 0.25}, {"sectional_area", 1e-4},
                                    {"x0", 2.5}});
    ASSERT_TRUE(m.Build()) << m.Err.str();
    EXPECT_EQ(m.Out.str().find("makes no"), std::string::npos);
    const std::string expected[] = {
        "+++ Warning +++ Body half: 2 of its particles lie outside the grid (the first at 4, 0.5, 0.25)\n",
        "+++ Warning +++ Body blk: 8 of its particles lie outside the grid\n",
        "+++ Warning +++ Body bar: 2 of its nodes lie outside the grid (the first at 3.25, 0, 0)\n"};
    for (const std::string& line : expected) {
        EXPECT_NE(m.Out.str().find(line), std::string::npos) << m.Out.str();
        EXPECT_NE(m.Log.str().find(line), std::string::npos) << m.Log.str();
    }

    ModelInput coupled;
    coupled.In.FEMSet = new CParseXMP::FEMSetting;
    coupled.In.FEMSet->CoupleFEM_MPM = 1;
    // The plate ends at y = -1.05, half a cell below the face, and is taken without an error
    // although it has no node strictly inside.
    coupled.AddBody("BlockForFEM", "plate", {{"dp", 0.1}, {"lx", 1}, {"ly", 1}, {"lz", 0.2}, {"y0", -2.05}});
    EXPECT_TRUE(coupled.Build()) << coupled.Err.str();
    EXPECT_EQ(coupled.Err.str(), "");
}

TEST(DomainBuild, RestartTakesOverDeactivation)
{
    ModelInput m;
    m.AddPoints("A", {{1.0, 0.0, 0.0, 0.0}});
    m.AddPoints("B", {{1.0, 1.0, 0.0, 0.0}});
    ASSERT_TRUE(m.Build());
    // Set against the restart input below, which switches A off and leaves B on. Both flags must
    // therefore change, and a restart that kept the old state would fail on either body.
    m.Dom.Bodies[1]->Deactive = true;
    CGrid* before = m.Dom.Grid;
    (void)before;

    // Only the input record of this model is used, and it is never built itself. Its bodies are
    // matched by name to those the domain already holds, so the numbers of bodies and materials
    // stay at 2 and 1.
    ModelInput mod;
    mod.AddBody("Point", "A").Deactive = true;
    mod.AddBody("Point", "B");
    std::ostringstream log;
    {
        CaptureStreams capture;
        ASSERT_TRUE(m.Dom.Initial(&mod.In, log, true));
    }
    EXPECT_TRUE(m.Dom.Bodies[0]->Deactive);
    EXPECT_FALSE(m.Dom.Bodies[1]->Deactive);
    EXPECT_NE(m.Dom.Grid, nullptr);
    EXPECT_EQ(m.Dom.BodyNum, 2);
    EXPECT_EQ(m.Dom.MaterialNum, 1);

    ModelInput unknown;
    unknown.AddBody("Point", "C");
    {
        CaptureStreams capture;
        EXPECT_FALSE(m.Dom.Initial(&unknown.In, log, true));
    }
    // The message lands in the error text of m, because the domain being restarted belongs to m
    // and not to the model that supplied the unknown name.
    EXPECT_EQ(m.Err.str(), "Can't find the body C\n");
}

TEST(DomainBuild, NodeOutputMarksWhenOutputAsksForThem)
{
    ModelInput m(0.0, 1.0, 0.5);
    // One requested profile line is enough for the nodes of the whole grid to be made, each with a
    // mark that starts at 0. The loop below relies on this when it reads the nodes without
    // checking them for null.
    m.In.Output.ProfileLineResults["x"] = 1.0;
    ASSERT_TRUE(m.Build());
    for (std::uint32_t n = 0; n < m.Dom.Grid->NumNode; ++n) {
        ASSERT_NE(m.Dom.Grid->Nodes[n]->OutputMark, nullptr);
        EXPECT_EQ(*m.Dom.Grid->Nodes[n]->OutputMark, 0);
    }
    ModelInput plain(0.0, 1.0, 0.5);
    ASSERT_TRUE(plain.Build());
    // Without such output the nodes are made where the bodies reach: none
    // that exists carries a mark.
    for (std::uint32_t n = 0; n < plain.Dom.Grid->NumNode; ++n)
        if (plain.Dom.Grid->Nodes[n])
            EXPECT_EQ(plain.Dom.Grid->Nodes[n]->OutputMark, nullptr);
}

} // namespace

// Every point of a body whose material follows its temperature starts at the
// material's room temperature: particles, and the integration points of
// hexahedra alike (Johnson-Cook, and isotropic hardening with a computed
// temperature).
TEST(DomainBuild, ParticlesAndHexahedraStartAtTheRoomTemperature)
{
    // One material model with its parameters. Both give roomt 400, so the same expected value
    // serves for the two.
    struct Case
    {
        const char* Model;
        std::map<std::string, double> Parameters;
    };
    const Case cases[] = {
        {"JohnsonCook",
         {{"Young", 6.9e10}, {"Poisson", 0.33}, {"Yield0", 3.24e8}, {"B", 1.14e8}, {"n", 0.42}, {"C", 0.002},
          {"m", 1.34}, {"epso", 1.0}, {"melt", 925.0}, {"roomt", 400.0}, {"SpecHeat", 885.0}}},
        {"IsoHarden",
         {{"Young", 6.9e10}, {"Poisson", 0.33}, {"Yield0", 3.24e8}, {"TangMod", 1e9}, {"ComputeTemperature", 1.0},
          {"roomt", 400.0}, {"SpecHeat", 885.0}, {"TemperatureCoefficient", 1e6}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Model);
        ModelInput m;
        m.AddMaterial("hot", k.Model, 2700.0, k.Parameters);
        // The particle block and the hexahedra share the material and are set apart along x, 0 to
        // 1 and 1.5 to 2.5, so that both fit in the default grid in one build.
        m.AddBody("Block", "points", {{"dp", 0.5}, {"lx", 1.0}, {"ly", 1.0}, {"lz", 1.0}}, "hot");
        m.AddBody("BlockForFEM", "hexahedra",
                  {{"dp", 0.5}, {"x0", 1.5}, {"lx", 1.0}, {"ly", 1.0}, {"lz", 1.0}}, "hot");
        ASSERT_TRUE(m.Build()) << m.Err.str() << m.Out.str();
        const CBody& points = m.Body(0);
        // Without this check an empty body would pass, since the loop after it would compare
        // nothing. The same holds for the hexahedra below.
        ASSERT_FALSE(points.Particles.empty());
        for (const CParticle& p : points.Particles)
            EXPECT_EQ(p[MPM::Temperature], 400.0);
        const CBody& hexahedra = m.Body(1);
        ASSERT_FALSE(hexahedra.Hexahedra.empty());
        for (const CHexahedronElement& h : hexahedra.Hexahedra)
            EXPECT_EQ((*h.GaussPoint)[MPM::Temperature], 400.0);
    }
}
