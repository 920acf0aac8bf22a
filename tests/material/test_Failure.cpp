/*
 * Tests the failure criteria and the random strength that scales them. A criterion is set up from
 * named parameters, then CheckFailure reads stresses, strains or history values from a TestPoint,
 * returns whether it failed and sets its Failed and Eroded flags. The random part works in two
 * steps: CFailRandom draws coefficients and stores them on the particles, and a criterion called
 * with a nonzero random argument multiplies its limit by the point's coefficient. Restart tests
 * pass both kinds of object through RoundTrip.
 */
#include "MaterialTestUtil.h"
#include "body/BodyLattice.h"
#include "domain/GridTestUtil.h"
#include "material/FailGeneric.h"
#include "material/FailRandom.h"
#include "domain/Random.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace {

// Uses EXPECT rather than ASSERT, since a fatal gtest assertion can't appear in a function that
// returns a value. With random left at 0 the limits apply as given.
std::unique_ptr<CFailGeneric> MakeCriterion(const std::string& keyword, const std::map<std::string, double>& p,
                                            double random = 0.0)
{
    auto c = CreateFailureByKeyword(keyword);
    std::ostringstream console;
    c->SetConsole(console);
    EXPECT_TRUE(c->Initialize(p, random)) << console.str();
    return c;
}

std::string Report(CFailGeneric& c)
{
    std::ostringstream os;
    c.Write(os);
    return os.str();
}

} // namespace

// Serialising has to carry the parameters that Write prints, Erosion included, because the copy
// starts from its name alone.
TEST(FailTable, EveryRowByKeywordAndByNameRestoresWithTheSameReport)
{
    struct Row {
        const char* Keyword;
        const char* Name;
        std::map<std::string, double> Parameters;
    };
    const std::vector<Row> rows = {
        {"PlaStrain", "Effect Plastic Strain", {{"epmax", 0.3}, {"Erosion", 1}}},
        {"Pmin", "Pmin, Pressure Minimum", {{"pmin", -1e8}}},
        {"PriStress", "Principle Stress", {{"PriStressMax", 1e9}, {"PriStressMin", -2e9}, {"ShearStressMax", 5e8}}},
        {"PriStrain", "Principle Strain", {{"PriStrainMax", 0.2}, {"PriStrainMin", -0.3}, {"ShearStrainMax", 0.1}}},
        {"InstGeoStrain", "Instantaneous Geometrical Strain", {{"ErosionStrain", 0.5}, {"Erosion", 1}}},
        {"VolumStrain", "Volumetric Strain", {{"volstrain", 0.05}}},
        {nullptr, "Bulk", {{"epmax", 0.4}, {"pmin", -3e7}, {"Erosion", 1}}},
    };
    // A criterion registered without a row here stops the test.
    ASSERT_EQ(FailKinds().size(), rows.size());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        std::unique_ptr<CFailGeneric> c = r.Keyword ? CreateFailureByKeyword(r.Keyword) : CreateFailureByName(r.Name);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->Name(), r.Name);
        ASSERT_TRUE(c->Initialize(r.Parameters, 0.0));
        auto restored = CreateFailureByName(r.Name);
        ASSERT_TRUE(RoundTrip([&](CDatabaseFile& f) { return c->Serialize(f); },
                              [&](CDatabaseFile& f) { return restored->Unserialize(f); }));
        EXPECT_EQ(Report(*restored), Report(*c));
    }
    EXPECT_FALSE(CreateFailureByKeyword("Bulk"));
    EXPECT_FALSE(CreateFailureByKeyword("none"));
    EXPECT_EQ(Report(*MakeCriterion("PlaStrain", {{"epmax", 0.3}, {"Erosion", 1}})),
              "Failure model: Effect Plastic Strain\nepmax: 0.3\nErosion: 1\n");
}

// Messages are compared letter by letter, so their present wording and spelling are part of the
// behaviour under test.
TEST(FailInitialize, BadParametersAreRefusedWithTheirMessages)
{
    struct Case {
        const char* Keyword;
        std::map<std::string, double> Parameters;
        std::string Message;
    };
    // An unknown parameter is refused here, unlike in the equations of state, where it is ignored.
    // The two cases with three bad limits show that the checks don't stop at the first violation
    // but report each one, in the order minimum, maximum, shear.
    const std::vector<Case> cases = {
        {"PlaStrain", {{"epmax", 0.3}, {"pmin", 1}}, "Can't find the failure model parameter pmin at Effect Plastic Strain.\n"},
        {"PlaStrain", {}, "*** INPUT ERROR *** epmax should greater than 0.0\n"},
        {"Pmin", {{"pmin", 0}}, "*** INPUT ERROR *** pmin should less than 0.0\n"},
        {"InstGeoStrain", {{"ErosionStrain", -1}}, "*** Input Error *** eroe should greater than 0.0\n"},
        {"VolumStrain", {{"volstrain", 0}}, "*** INPUT ERROR *** volstrain should greater than 0.0\n"},
        {"PriStrain",
         {{"PriStrainMin", 0.1}, {"PriStrainMax", -0.1}, {"ShearStrainMax", -0.1}},
         "*** Input Error *** min_pris_strn should less than 0.0\n"
         "*** Input Error *** max_pri_strn should greater than 0.0\n"
         "*** Input Error *** max_shear_strn should greater than 0.0\n"},
        {"PriStress",
         {{"PriStressMin", 1}, {"PriStressMax", -1}, {"ShearStressMax", -1}},
         "*** Input Error *** min_pris_strs should less than 0.0\n"
         "*** Inut Error *** max_pri_strs should greater than 0.0\n"
         "*** Input Error *** max_shear_strs should greater than 0.0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        auto crit = CreateFailureByKeyword(c.Keyword);
        std::ostringstream console;
        crit->SetConsole(console);
        EXPECT_FALSE(crit->Initialize(c.Parameters, 0.0));
        EXPECT_EQ(console.str(), c.Message);
    }
    // Built directly because no keyword leads to it. A valid epmax doesn't make up for a positive
    // pmin: one bad value refuses the pair.
    CFailBulk bulk;
    std::ostringstream console;
    bulk.SetConsole(console);
    EXPECT_FALSE(bulk.Initialize({{"epmax", 0.2}, {"pmin", 5}}, 0.0));
    EXPECT_EQ(console.str(), "*** INPUT ERROR *** pmin or epmax\n");
}

TEST(FailCheck, LimitsAndErosion)
{
    auto pla = MakeCriterion("PlaStrain", {{"epmax", 0.3}});
    TestPoint a;
    a[MPM::EffectivePlasticStrain] = 0.3;
    // The comparison is strict: a strain equal to epmax = 0.3 still holds, 0.31 fails.
    EXPECT_FALSE(pla->CheckFailure(a.Ptr(), 0.0));
    a[MPM::EffectivePlasticStrain] = 0.31;
    EXPECT_TRUE(pla->CheckFailure(a.Ptr(), 0.0));
    EXPECT_TRUE(a->Failed);
    // Failure alone doesn't erode the point; that takes the Erosion parameter, as the next
    // criterion shows.
    EXPECT_FALSE(a->Eroded);

    auto eroding = MakeCriterion("PlaStrain", {{"epmax", 0.3}, {"Erosion", 1}});
    TestPoint b;
    b[MPM::EffectivePlasticStrain] = 0.31;
    EXPECT_TRUE(eroding->CheckFailure(b.Ptr(), 0.0));
    EXPECT_TRUE(b->Eroded);

    // Minimum pressure: mean stress minus q above -pmin fails; an already
    // failed point is eroded when erosion is set.
    auto pmin = MakeCriterion("Pmin", {{"pmin", -1e8}, {"Erosion", 1}});
    TestPoint c;
    // 1.2e8 - 0.1e8 = 1.1e8 is above the limit of 1e8, so the point fails with the viscosity taken
    // off.
    c->MeanStress = 1.2e8;
    c->ArtificialViscosity = 0.1e8;
    EXPECT_TRUE(pmin->CheckFailure(c.Ptr(), 0.0));
    TestPoint d;
    d->MeanStress = 0.5e8;
    EXPECT_FALSE(pmin->CheckFailure(d.Ptr(), 0.0));
    // The stress is only half the limit, so both the true result and the erosion come from the
    // flag that was already set.
    d->Failed = true;
    EXPECT_TRUE(pmin->CheckFailure(d.Ptr(), 0.0));
    EXPECT_TRUE(d->Eroded);
}

TEST(FailCheck, PrincipalStressTestsOnlyTheLimitsThatAreSet)
{
    auto maxOnly = MakeCriterion("PriStress", {{"PriStressMax", 1e8}});
    TestPoint compressed;
    // A strong compression must pass, because PriStressMin was not given and its default may not
    // act as a limit.
    compressed->MeanStress = -5e9;
    EXPECT_FALSE(maxOnly->CheckFailure(compressed.Ptr(), 0.0));
    TestPoint sheared;
    sheared[MPM::DevStressXY] = 5e7;
    EXPECT_FALSE(maxOnly->CheckFailure(sheared.Ptr(), 0.0)); // principal values +-5e7
    // Pure shear of 2e8 has the principal values +2e8 and -2e8, and the first exceeds 1e8.
    sheared[MPM::DevStressXY] = 2e8;
    EXPECT_TRUE(maxOnly->CheckFailure(sheared.Ptr(), 0.0));

    auto shear = MakeCriterion("PriStress", {{"ShearStressMax", 1e8}});
    // Mean stress 1e8 plus the deviators 2e8, -1e8 and -1e8 gives principal stresses 3e8, 0 and 0.
    // The largest shear is half their spread, 1.5e8.
    TestPoint uniaxial; // sxx = 3e8: shear 1.5e8
    uniaxial->MeanStress = 1e8;
    uniaxial[MPM::DevStressXX] = 2e8;
    uniaxial[MPM::DevStressYY] = -1e8;
    uniaxial[MPM::DevStressZZ] = -1e8;
    EXPECT_TRUE(shear->CheckFailure(uniaxial.Ptr(), 0.0));

    auto strain = MakeCriterion("PriStrain", {{"PriStrainMin", -0.1}});
    TestPoint squeezed;
    squeezed[MPM::StrainZZ] = -0.11;
    EXPECT_TRUE(strain->CheckFailure(squeezed.Ptr(), 0.0));
}

TEST(FailCheck, GeometricStrainAndCubicRoots)
{
    TestPoint p;
    p[MPM::StrainXX] = 0.1;
    // A single normal strain counts with the factor 2/3: 0.1 gives 0.0667, below the limit of
    // 0.07, and 0.11 gives 0.0733, above it.
    EXPECT_NEAR(CFailInstGeoStrain::GeometricStrain(p.Ptr()), 2.0 / 3.0 * 0.1, 1e-15);
    auto geo = MakeCriterion("InstGeoStrain", {{"ErosionStrain", 0.07}});
    EXPECT_FALSE(geo->CheckFailure(p.Ptr(), 0.0));
    p[MPM::StrainXX] = 0.11;
    EXPECT_TRUE(geo->CheckFailure(p.Ptr(), 0.0));

    double r[3];
    // The coefficients belong to (x - 1)(x - 2)(x - 3). The roots come back as 1, 3, 2, so a
    // caller can't take them as sorted.
    CFailGeneric::SovleEquation(1, -6, 11, -6, r);
    EXPECT_NEAR(r[0], 1.0, 1e-12);
    EXPECT_NEAR(r[1], 3.0, 1e-12);
    EXPECT_NEAR(r[2], 2.0, 1e-12);
}

TEST(FailCheck, VolumetricStrainFailsOnTheStepIncrement)
{
    auto vol = MakeCriterion("VolumStrain", {{"volstrain", 0.05}});
    // Tells the caller to use the CheckFailure overload that takes the strain increment. The plain
    // overload has no increment to judge and reports no failure.
    EXPECT_TRUE(vol->UsesIncrement);
    TestPoint p;
    EXPECT_FALSE(vol->CheckFailure(p.Ptr(), 0.0));
    // The first three entries sum to 0.05, the limit itself, which doesn't fail. The shear entries
    // of 0.5 must not count, or this increment would fail too.
    const double small[6] = {0.02, 0.02, 0.01, 0.5, 0.5, 0.5};
    EXPECT_FALSE(vol->CheckFailure(small, p.Ptr(), 0.0));
    const double large[6] = {0.02, 0.02, 0.02, 0, 0, 0};
    EXPECT_TRUE(vol->CheckFailure(large, p.Ptr(), 0.0));
}

TEST(FailCheck, RandomStrengthScalesPerPointAndKeepsTheInputLimit)
{
    auto pla = MakeCriterion("PlaStrain", {{"epmax", 0.3}}, 1.0);
    TestPoint strong;
    // The point's own limit becomes 0.3 * 1.2 = 0.36, so 0.35 holds and 0.37 fails.
    strong[MPM::RandomFailureCoefficient] = 1.2;
    strong[MPM::EffectivePlasticStrain] = 0.35;
    EXPECT_FALSE(pla->CheckFailure(strong.Ptr(), 1.0));
    strong[MPM::EffectivePlasticStrain] = 0.37;
    EXPECT_TRUE(pla->CheckFailure(strong.Ptr(), 1.0));
    // Scaling must work on a copy of the limit. If it changed epmax, the factors of successive
    // points would multiply up and the saved record would hold a scaled value.
    EXPECT_EQ(static_cast<CFailPlaStrain*>(pla.get())->epmax, 0.3);
    CFailPlaStrain restored;
    ASSERT_TRUE(RoundTrip([&](CDatabaseFile& f) { return pla->Serialize(f); },
                          [&](CDatabaseFile& f) { return restored.Unserialize(f); }));
    EXPECT_EQ(restored.epmax, 0.3);
}

TEST(FailRandom, DrawsAndParameters)
{
    CFailRandom none;
    // Without a distribution the coefficient is 1, which leaves limits unchanged.
    EXPECT_EQ(none.GetRandom(), 1.0);

    // A fixed seed makes the draws repeatable, so the tolerances below can't fail by chance from
    // one run to the next.
    Tolva::SeedRand15(1);
    CFailRandom weibull;
    ASSERT_TRUE(weibull.Initialize({{"FailDistribution", 2}}));
    std::vector<double> draws(100000);
    for (double& d : draws)
        d = weibull.GetRandom();
    // Puts the median in its sorted place without sorting all 100000 values; the remaining order
    // is not used afterwards.
    std::nth_element(draws.begin(), draws.begin() + draws.size() / 2, draws.end());
    // The exponent is one over the default modulus WeibMod = 20.27. The factor 0.001^(1 / 20.27)
    // is about 0.711, which gives a median near 0.893.
    const double expected = 1.2549 * std::pow(1.0 / 1000.0, 1.0 / 20.27);
    EXPECT_NEAR(draws[draws.size() / 2], expected, 0.01 * expected);
    EXPECT_NEAR(expected, 0.893, 0.001);

    CFailRandom gauss;
    ASSERT_TRUE(gauss.Initialize({{"FailDistribution", 1}, {"GaussMean", 2.0}, {"GaussStd", 0.1}}));
    double sum = 0.0;
    for (int i = 0; i < 20000; ++i)
        sum += gauss.GetRandom();
    // The mean of 20000 draws scatters by about 0.1 / sqrt(20000) = 0.0007, far inside the
    // tolerance of 0.01.
    EXPECT_NEAR(sum / 20000.0, 2.0, 0.01);

    std::ostringstream console;
    CFailRandom bad;
    bad.SetConsole(console);
    EXPECT_FALSE(bad.Initialize({{"Weibull", 1}}));
    EXPECT_EQ(console.str(), "Can't find the failure model parameter Weibull at FailureRandomParameter.\n");
}

TEST(FailRandom, RestartKeepsTheWeibullModulus)
{
    CFailRandom r;
    // 12.5 differs from the default of 20.27, so a modulus lost in the record would show up in the
    // copy.
    ASSERT_TRUE(r.Initialize({{"FailDistribution", 2}, {"WeibMod", 12.5}, {"RandomType", 2}, {"enable", 1}}));
    CFailRandom back;
    ASSERT_TRUE(RoundTrip([&](CDatabaseFile& f) { return r.Serialize(f); },
                          [&](CDatabaseFile& f) { return back.Unserialize(f); }));
    EXPECT_EQ(back.WeibMod, 12.5);
    EXPECT_EQ(back.RandomType, 2.0);
    EXPECT_EQ(back.FailDistribution, 2.0);
    // A record without "WeibMod" keeps the default.
    CFailRandom old;
    ASSERT_TRUE(RoundTrip(
        [&](CDatabaseFile& f) {
            // Writes a record by hand with one value and the end mark. Unserialize must accept it
            // and leave unnamed members at their defaults, so records without the modulus stay
            // readable.
            f.WriteNameAndType("FailDistribution", CDatabaseFile::TypeFloat64);
            f.WriteFloat(2.0);
            f.WriteNameAndType("End", CDatabaseFile::TypeEnd);
            return true;
        },
        [&](CDatabaseFile& f) { return old.Unserialize(f); }));
    EXPECT_EQ(old.WeibMod, 20.27);
}

namespace {

// A particle body whose points carry only the random coefficient.
void FillBody(CBody& body, std::initializer_list<std::array<double, 3>> positions)
{
    body.ExtraParticlePropPos[MPM::RandomFailureCoefficient] = 0;
    body.ExtraPropCount = 1;
    for (const auto& x : positions) {
        body.Particles.emplace_back();
        CParticle& p = body.Particles.back();
        p.ExtraPropPos = body.ExtraParticlePropPos;
        p.CreateExtraProp(1);
        std::copy(x.begin(), x.end(), p.Position);
    }
    body.ParticleCount = static_cast<std::uint32_t>(body.Particles.size());
}

} // namespace

// RandomType 2 gives particles in the same cell a common coefficient, while RandomType 1 draws one
// for each particle. The same body is used throughout, so each call also shows that earlier
// coefficients are overwritten.
TEST(FailRandom, CoefficientsPerParticleAndPerCell)
{
    CParseXMP in;
    gridtest::FillInput(in, 0.0, 1.0, 0.25);
    auto grid = gridtest::MakeGrid(in);
    ASSERT_TRUE(grid);

    CFailRandom perCell;
    ASSERT_TRUE(perCell.Initialize({{"FailDistribution", 1}, {"RandomType", 2}}));
    CBodyBlock a, b;
    // With cells of 0.25 the first two particles share a cell, the third sits in another and the
    // fourth lies far outside the grid.
    FillBody(a, {{0.1, 0.1, 0.1}, {0.2, 0.05, 0.15}, {0.6, 0.6, 0.6}, {5.0, 5.0, 5.0}});
    // Same position as the first particle of the other body, so a different value can only come
    // from a new draw for the cell.
    FillBody(b, {{0.1, 0.1, 0.1}});
    perCell.SetParticleRandomCoefficient(grid.get(), &a);
    ASSERT_TRUE(grid->CellRandomCoefficient);
    const double first = a.Particles[0][MPM::RandomFailureCoefficient];
    EXPECT_EQ(a.Particles[1][MPM::RandomFailureCoefficient], first);
    EXPECT_NE(a.Particles[2][MPM::RandomFailureCoefficient], first);
    EXPECT_EQ(a.Particles[3][MPM::RandomFailureCoefficient], 0.0); // outside the grid: unchanged
    // A second body draws a new set of cell values.
    perCell.SetParticleRandomCoefficient(grid.get(), &b);
    EXPECT_NE(b.Particles[0][MPM::RandomFailureCoefficient], first);

    CFailRandom perParticle;
    ASSERT_TRUE(perParticle.Initialize({{"FailDistribution", 2}, {"RandomType", 1}}));
    perParticle.SetParticleRandomCoefficient(grid.get(), &a);
    EXPECT_NE(a.Particles[0][MPM::RandomFailureCoefficient], a.Particles[1][MPM::RandomFailureCoefficient]);
    // Drawing per particle needs no cell, so the particle outside the grid now gets a coefficient
    // as well.
    EXPECT_GT(a.Particles[3][MPM::RandomFailureCoefficient], 0.0);

    CFailRandom none;
    // No distribution is given, so each particle is set to 1 and the Weibull values from the
    // previous call must be gone.
    ASSERT_TRUE(none.Initialize({{"RandomType", 1}}));
    none.SetParticleRandomCoefficient(grid.get(), &a);
    for (CParticle& p : a.Particles)
        EXPECT_EQ(p[MPM::RandomFailureCoefficient], 1.0);
}
