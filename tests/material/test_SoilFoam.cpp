/*
 * Checks the Drucker-Prager soil and the two crushable foams on single points, comparing the
 * stress after plastic return with the yield surface and the yield stress with its hardening law.
 * Expected values are worked out from the input parameters. Several results, such as the failure
 * state and the count of Newton passes, are kept by the material and not by the point, so they
 * describe the latest step of whichever point was driven. The tests read them right after that
 * step.
 */
#include "MaterialTestUtil.h"
#include "PointDriver.h"
#include "material/MatDruckerPrager.h"
#include "material/MatFoam.h"

#include <sstream>

namespace {

constexpr double RhoS = 1800.0;
constexpr double Kfai = 1e6;

// With qfai = 0 the shear limit doesn't depend on pressure; a test that wants a real cone passes
// its own qfai and qpsi.
std::map<std::string, double> Soil(std::map<std::string, double> extra = {})
{
    std::map<std::string, double> p = {{"Young", 1e8}, {"Poisson", 0.3}, {"qfai", 0}, {"kfai", Kfai},
                                       {"qpsi", 0},    {"ten_f", 5e5}};
    for (const auto& e : extra)
        p[e.first] = e.second;
    return p;
}

} // namespace

TEST(DruckerPrager, FrictionlessConeIsVonMisesWithATensionCutAtZero)
{
    auto m = MakeMaterial("DruckerPrager", RhoS, Soil());
    ASSERT_TRUE(m);
    auto& dp = dynamic_cast<CMatDruckerPrager&>(*m);
    PointDriver d(*m);
    // A little compression keeps the states off the cut-off plane p = sT = 0.
    d.Step({-1e-5, -1e-5, -1e-5, 0, 0, 1e-3}, 1e-6); // elastic: G gamma = 3.8e4
    EXPECT_EQ(dp.FailureState, 0);
    EXPECT_EQ(d[MPM::EffectivePlasticStrain], 0.0);
    // Each step adds G gamma = 3.85e7 * 0.02 = 7.7e5 of shear stress. The first reaches about
    // 8.1e5, still elastic, and the second passes kfai = 1e6.
    for (int i = 0; i < 5; ++i)
        d.Step({-1e-5, -1e-5, -1e-5, 0, 0, 0.02}, 1e-6);
    EXPECT_EQ(dp.FailureState, 1);
    // The cone limits the shear stress tau, and the equivalent stress is sqrt(3) tau, hence
    // 1.73e6.
    EXPECT_LT(RelDiff(d[MPM::EquivalentStress], std::sqrt(3.0) * Kfai), 1e-10);
    EXPECT_GT(d[MPM::EffectivePlasticStrain], 0.0);

    // An expanding step returns to p = sT = 0 and keeps the deviator.
    PointDriver e(*m);
    e.Step({-1e-5, -1e-5, -1e-5, 0, 0, 1e-3}, 1e-6);
    const double sxy = e[MPM::DevStressXY];
    e.Step({1e-3, 1e-3, 1e-3, 0, 0, 0}, 1e-6);
    EXPECT_EQ(dp.FailureState, 2);
    EXPECT_EQ(e.P.MeanStress, 0.0);
    // Exact equality holds because the tension return changes only the pressure and leaves the
    // deviator untouched.
    EXPECT_EQ(e[MPM::DevStressXY], sxy);
    EXPECT_TRUE(e.GuardIntact());
}

TEST(DruckerPrager, ShearReturnEndsOnTheCone)
{
    auto m = MakeMaterial("DruckerPrager", RhoS, Soil({{"qfai", 0.3}, {"qpsi", 0.1}}));
    ASSERT_TRUE(m);
    PointDriver d(*m);
    d.Step({-1e-3, -1e-3, -1e-3, 0, 0, 0.05}, 1e-6);
    const double tau = d[MPM::EquivalentStress] / std::sqrt(3.0);
    // The cone is tau + qfai * p = kfai with p negative in compression, so pressure raises the
    // limit. The trial tau is 0.05 * 3.85e7 = 1.9e6 against a limit near 1.07e6. The final
    // pressure is used, since the plastic flow set by qpsi can change it during the return.
    EXPECT_LT(std::fabs(tau + 0.3 * d.P.MeanStress - Kfai), 1e-10 * Kfai);
}

// ------------------------------------------------------------------ foams

namespace {

// Leaves out vole, which DFFoam requires and LSFoam does without; the DFFoam tests add it.
std::map<std::string, double> Foam(std::map<std::string, double> extra = {})
{
    std::map<std::string, double> p = {{"Young", 1e8}, {"Poisson", 0.0}, {"Yield0", 1e6}, {"alfa", 2.0},
                                       {"epsud", 0.8}, {"alal", 2e6},    {"gama", 5e6},   {"bebe", 2.0}};
    for (const auto& e : extra)
        p[e.first] = e.second;
    return p;
}

// LSFoam has no input keyword, so it is created by restart key and initialized by hand. The result
// is null when initialization fails.
std::unique_ptr<CMatGeneric> MakeLSFoam(const std::map<std::string, double>& parameters)
{
    auto m = CreateMaterialByRestartKey("ISO-Plasticity: LSFoam");
    CParseXMP::MaterialProp prop;
    prop.ReferenceDensity = 100;
    prop.StrengthParameters = parameters;
    return m->Initialize(prop) ? std::move(m) : nullptr;
}

} // namespace

TEST(Foam, HydrostaticCrushScalesOnlyThePressure)
{
    auto df = MakeMaterial("DFFoam", 100, Foam({{"vole", 1}}));
    ASSERT_TRUE(df);
    auto ls = MakeLSFoam(Foam());
    ASSERT_TRUE(ls);
    for (CMatGeneric* m : {df.get(), ls.get()}) {
        SCOPED_TRACE(m->Name());
        auto& foam = dynamic_cast<CMatFoamBase&>(*m);
        PointDriver d(*m);
        d.Step({-0.01, -0.01, -0.01, 0, 0, 0}, 1e-6);
        EXPECT_EQ(d[MPM::EquivalentStress], 0.0);
        EXPECT_EQ(d[MPM::DevStressXX], 0.0);
        EXPECT_LT(d.P.MeanStress, 0.0);
        // On (or just inside) the surface after the return.
        const double sHat = std::fabs(d.P.MeanStress) * 2.0 / std::sqrt(1.0 + 4.0 / 9.0);
        EXPECT_LE(sHat, d[MPM::YieldStress] * (1.0 + 1e-12));
        EXPECT_GT(sHat, 0.99 * d[MPM::YieldStress]);
        // Fewer passes than the maximum means that the return converged and didn't just run out of
        // iterations.
        EXPECT_LT(foam.NewtonPasses, CMatFoamBase::MaxNewtonPasses);
        // Plastic: DFFoam counts the multiplier as plastic strain; LSFoam
        // scales it by the von Mises stress, which is zero here.
        EXPECT_GT(d[MPM::FoamLambda], 0.0);
        EXPECT_TRUE(d.GuardIntact());
    }
}

TEST(Foam, HardeningCountsTheStepMultiplierOnce)
{
    auto df = MakeMaterial("DFFoam", 100, Foam({{"vole", 1}}));
    ASSERT_TRUE(df);
    PointDriver d(*df);
    d.Step({-0.02, -0.01, -0.01, 0, 0, 0.01}, 1e-6);
    const double ep1 = d[MPM::EffectivePlasticStrain];
    const double Y1 = d[MPM::YieldStress];
    ASSERT_GT(ep1, 0.0);
    // Start of step 1: ep = 0, so H = gama / epsud; Y = Yield0 + H lambda.
    EXPECT_LT(RelDiff(Y1, 1e6 + 5e6 / 0.8 * ep1), 1e-12);
    EXPECT_EQ(d[MPM::FoamLambda], ep1);
    d.Step({-0.02, -0.01, -0.01, 0, 0, 0.01}, 1e-6);
    const double lambda = d[MPM::EffectivePlasticStrain] - ep1;
    const double x = ep1 / 0.8;
    // The slope is taken at the plastic strain from the start of the step and held through it. The
    // powers of x are written out for bebe = 2. Adding the multiplier twice would raise the yield
    // stress by 2 H lambda and fail the next check.
    const double H = 5e6 / 0.8 + 2e6 * 2.0 * x / (1.0 - x * x) / 0.8;
    EXPECT_LT(RelDiff(d[MPM::YieldStress], Y1 + H * lambda), 1e-12);

    auto ls = MakeLSFoam(Foam());
    auto& lsFoam = dynamic_cast<CMatLSFoam&>(*ls);
    PointDriver e(*ls);
    for (int i = 0; i < 3; ++i) {
        e.Step({-0.02, -0.01, -0.01, 0, 0, 0.01}, 1e-6);
        // LSFoam's yield stress is a function of the accumulated multiplier, so it can be
        // recomputed after every step without the history.
        EXPECT_LT(RelDiff(e[MPM::YieldStress], lsFoam.YieldOf(e[MPM::FoamLambda])), 1e-14);
    }
}

TEST(Foam, VolumeIncrementBeyondVoleFailsAnAdmissiblePoint)
{
    auto df = MakeMaterial("DFFoam", 100, Foam({{"vole", 1e-3}}));
    ASSERT_TRUE(df);
    PointDriver d(*df);
    // The volume increment is 1.5e-3, above vole = 1e-3, while the trial pressure of 5e4 is far
    // inside the yield surface. The point thus fails by volume alone, with no plastic strain.
    d.Step({5e-4, 5e-4, 5e-4, 0, 0, 0}, 1e-6);
    EXPECT_TRUE(d.P.Failed);
    EXPECT_EQ(d[MPM::EffectivePlasticStrain], 0.0);
}

TEST(Foam, ANonConvergingReturnStopsAfter100PassesWithOneWarning)
{
    // No hardening and a vanishing yield stress: the Newton iterates only
    // double the distance to the surface in each pass, so 100 passes are
    // far from enough.
    auto df = MakeMaterial("DFFoam", 100, Foam({{"vole", 1}, {"Yield0", 1e-30}, {"gama", 0}, {"alal", 0}}));
    ASSERT_TRUE(df);
    std::ostringstream console;
    df->SetConsole(console);
    auto& foam = dynamic_cast<CMatFoamBase&>(*df);
    for (int i = 0; i < 2; ++i) {
        // A new point each round but the same material: both returns fail to converge, and the
        // console check below expects one warning for the two.
        PointDriver d(*df);
        d.Step({-0.02, -0.01, -0.01, 0, 0, 0.01}, 1e-6);
        EXPECT_EQ(foam.NewtonPasses, CMatFoamBase::MaxNewtonPasses);
        EXPECT_TRUE(std::isfinite(d.P.MeanStress));
        EXPECT_TRUE(std::isfinite(d[MPM::EffectivePlasticStrain]));
        EXPECT_GT(d[MPM::FoamEquivalentStress], d[MPM::YieldStress]); // the last state, not on the surface
    }
    EXPECT_EQ(console.str(), "+++ Warning +++ Foam return did not converge in 100 iterations\n");
}

TEST(FoamInitialize, VoleIsMandatory)
{
    std::string console;
    EXPECT_FALSE(MakeMaterial("DFFoam", 100, Foam(), "", {}, &console));
    EXPECT_EQ(console, "*** Input Error *** vole is mandatory for DFFoam material model\n");
    EXPECT_FALSE(CreateMaterialByKeyword("LSFoam"));
}
