#include "domain/DomainTestUtil.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Background cells of size 1 over [0, 4.6] (5 cells per axis, the grid box
// ends at 5), so the void lattice of half cells ends at 4.5.
struct BoolModel
{
    ModelInput M{0.0, 4.6, 1.0};

    CParseXMP::BodyProp& Operand(const std::string& name, std::initializer_list<std::array<double, 4>> rows)
    {
        CParseXMP::BodyProp& b = M.AddPoints(name, rows);
        b.ForBoolBody = true;
        return b;
    }
    CParseXMP::BodyProp& Cut(const std::string& a, const std::string& b, const std::string& type = "subtract")
    {
        CParseXMP::BodyProp& r = M.AddBody("Bool", "cut");
        r.BoolType = type;
        r.BoolBodyA = a;
        r.BoolBodyB = b;
        return r;
    }
    std::set<std::array<double, 3>> Kept()
    {
        std::set<std::array<double, 3>> at;
        for (const CParticle& p : M.Body(0).Particles)
            at.insert({p.Position[0], p.Position[1], p.Position[2]});
        return at;
    }
};

struct BoolBody : BoolModel, ::testing::Test
{
};

TEST_F(BoolBody, SevenParticlesFillACellSixOnlyTheirVoidCells)
{
    // B: 7 particles in cell (0,0,0), 6 in cell (1,0,0) all in the void cell
    // [1, 1.5] x [0, 0.5] x [0, 0.5], one in cell (4,0,0).
    Operand("B", {{1, 0.1, 0.1, 0.1}, {1, 0.2, 0.1, 0.1}, {1, 0.3, 0.1, 0.1}, {1, 0.4, 0.1, 0.1},
                  {1, 0.1, 0.2, 0.1}, {1, 0.1, 0.3, 0.1}, {1, 0.1, 0.4, 0.1},
                  {1, 1.1, 0.1, 0.1}, {1, 1.2, 0.1, 0.1}, {1, 1.3, 0.1, 0.1}, {1, 1.1, 0.2, 0.1},
                  {1, 1.1, 0.3, 0.1}, {1, 1.1, 0.4, 0.1},
                  {1, 4.25, 0.25, 0.25}});
    Operand("A", {{2, 0.75, 0.75, 0.75},    // full cell: removed
                  {2, 1.25, 0.25, 0.25},    // partial cell, marked void cell: removed
                  {2, 1.75, 0.75, 0.75},    // partial cell, free void cell: kept
                  {2, 2.5, 0.5, 0.5},       // cell without B: kept
                  {2, 4.75, 0.25, 0.25},    // partial cell beyond the void box: removed
                  {2, 9.0, 0.5, 0.5}});     // outside the grid: dropped
    CParseXMP::BodyProp& cut = Cut("A", "B");
    cut.InitialVelocity = {{"vx", 3.0}};
    ASSERT_TRUE(M.Build()) << M.Err.str();
    ASSERT_EQ(M.Dom.BodyNum, 1);
    ASSERT_EQ(M.Dom.Grid->SpanU[0], 5.0); // the last cell reaches past the void box
    CBody& body = M.Body(0);
    EXPECT_EQ(body.Title, "cut");
    EXPECT_EQ(body.TypeName, "Point");
    EXPECT_EQ(Kept(), (std::set<std::array<double, 3>>{{1.75, 0.75, 0.75}, {2.5, 0.5, 0.5}}));
    EXPECT_EQ(body.ParticleCount, 2u);
    for (const CParticle& p : body.Particles) {
        EXPECT_EQ(p.Mass, 2.0);
        EXPECT_EQ(p.Velocity[0], 3.0);
        EXPECT_NE(p.ExtraProp, nullptr); // the body's own arrays
        EXPECT_EQ(p.ExtraPropPos, body.ExtraParticlePropPos);
    }
    EXPECT_EQ(body.RigidVelocity[0], 3.0);
    // The operands are gone once the model is built.
    EXPECT_TRUE(M.Dom.BoolBodies.empty());
    EXPECT_TRUE(M.In.Solution.UseMPMSolver);
    EXPECT_EQ(M.Out.str(), " ----- Body 0\n");
}

TEST_F(BoolBody, LaterOperandOfOneNameCounts)
{
    Operand("A", {{1, 0.5, 0.5, 0.5}});
    Operand("B", {{1, 2.5, 2.5, 2.5}});
    Operand("A", {{1, 3.5, 0.5, 0.5}, {1, 3.6, 0.5, 0.5}});
    Cut("A", "B");
    ASSERT_TRUE(M.Build());
    EXPECT_EQ(Kept(), (std::set<std::array<double, 3>>{{3.5, 0.5, 0.5}, {3.6, 0.5, 0.5}}));
}

TEST_F(BoolBody, OtherOperationsLeaveTheBodyEmpty)
{
    for (const char* type : {"union", ""}) {
        BoolModel t;
        t.Operand("A", {{1, 0.5, 0.5, 0.5}});
        t.Operand("B", {{1, 2.5, 2.5, 2.5}});
        t.Cut("A", "B", type);
        ASSERT_TRUE(t.M.Build()) << type;
        EXPECT_EQ(t.M.Body(0).ParticleCount, 0u) << type;
    }
}

TEST_F(BoolBody, DensityWarnings)
{
    Operand("A", {{1, 0.5, 0.5, 0.5}});
    Operand("B", {{1, 2.5, 2.5, 2.5}});
    Cut("A", "B").Density = 7800.0;
    ASSERT_TRUE(M.Build());
    EXPECT_EQ(M.Body(0).Density, 7800.0);
    EXPECT_EQ(M.Out.str(), "Warnning: \n   Density from the body cut is not equal to that from the used material.\n\n"
                           " ----- Body 0\n");
    EXPECT_NE(M.Log.str().find("Warnning: \n   Density from the body \"cut\" is not equal to that from the used "
                               "material.\n\n"),
              std::string::npos);
}

TEST_F(BoolBody, MissingOperand)
{
    Operand("A", {{1, 0.5, 0.5, 0.5}});
    Cut("A", "C");
    EXPECT_FALSE(M.Build());
    EXPECT_EQ(M.Err.str(), "*** Input Error *** Bool body cut BoolBodyB names no operand body (ForBoolBody=\"1\"): "
                           "'C'\nCan't create body cut which is because the parameter for this body is wrong! \n");
    // The operand bodies of the failed build are freed with the domain.
    EXPECT_EQ(M.Dom.BoolBodies.size(), 1u);
}

TEST_F(BoolBody, FailingOperandStopsTheBuild)
{
    Operand("A", {{1, 0.5, 0.5, 0.5}}).Type = "Block";
    Cut("A", "A");
    EXPECT_FALSE(M.Build());
    EXPECT_EQ(M.Err.str(), ""); // the body printed its own message
    EXPECT_EQ(M.Out.str(), "*** Input Error *** Block body A: Geometry dp is missing: it must be a positive number\n");
}

} // namespace
