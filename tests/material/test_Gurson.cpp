/*
 * Exercises the Gurson porous-plasticity model at four levels: the effective void function alone,
 * strain steps on a single point, seeding of voids over a body, and refusal of bad input. Porous
 * builds the parameter set, with overrides that remove the initial voids or choose a hardening
 * law, and MakeMaterial turns it into a model. The point tests feed strain increments through
 * PointDriver and read the extra properties back.
 */
#include "MaterialTestUtil.h"
#include "PointDriver.h"
#include "body/BodyPoint.h"
#include "material/MatGurson.h"

#include <sstream>

namespace {

constexpr double Rho = 7850.0;
constexpr double Y0 = 4.0e8;

// Entries in extra replace defaults of the same name or add new ones, so {{"f0", 0}} gives a
// matrix with no initial voids and {{"B", 3e8}} adds a hardening law.
std::map<std::string, double> Porous(std::map<std::string, double> extra = {})
{
    std::map<std::string, double> p = {{"Young", 2e11}, {"Poisson", 0.3}, {"Yield0", Y0}, {"q1", 1.5},
                                       {"q2", 1.0},     {"fc", 0.15},     {"ffa", 0.25},  {"f0", 0.01},
                                       {"sN", 0.1},     {"eN", 0.3},      {"Gauss_sn", 0.005}};
    for (const auto& e : extra)
        p[e.first] = e.second;
    return p;
}

// m must not be null, so callers test it first; the reference cast throws std::bad_cast if the
// object is of another type.
CMatGurson& AsGurson(std::unique_ptr<CMatGeneric>& m) { return dynamic_cast<CMatGurson&>(*m); }

} // namespace

TEST(Gurson, EffectiveVoidFractionAndCoshArgument)
{
    auto m = MakeMaterial("Gurson", Rho, Porous());
    ASSERT_TRUE(m);
    CMatGurson& g = AsGurson(m);
    struct Case {
        double F;
        double Sm;
        double FStar;
        double R0;
    };
    // For F = 0.2, f* is 0.15 + 0.5167 * 0.5 = 0.4083, halfway from fc to 1/q1. R0 is 1.5 * Sm /
    // Y0, so 1e8 gives 0.375, while 1e10 would give 37.5 and is held at 9.
    const std::vector<Case> cases = {
        {0.1, 1e8, 0.1, 1.5 * 1e8 / Y0},                                  // below fc: f* = f
        {0.2, -1e8, 0.15 + (1.0 / 1.5 - 0.15) * 0.05 / 0.1, -1.5e8 / Y0}, // accelerated
        {0.26, 0.0, 1.0 / 1.5, 0.0},                                      // above ffa: 1/q1
        {0.0, 1e10, 0.0, 9.0},                                            // r0 held at +9
        {0.0, -1e10, 0.0, -9.0},                                          // and at -9
    };
    for (const Case& c : cases) {
        double fstar, r0;
        g.Update_FStar_r0(fstar, r0, c.Sm, c.F, Y0);
        EXPECT_LT(RelDiff(fstar, c.FStar), 1e-14) << c.F;
        EXPECT_LT(RelDiff(r0, c.R0), 1e-14) << c.Sm;
    }
}

TEST(Gurson, DenseMatrixReturnsToTheVonMisesSurface)
{
    // f = 0 and no nucleation: the yield function is (seq / sy)^2 - 1 and no
    // hardening law leaves the flow stress at Yield0.
    auto m = MakeMaterial("Gurson", Rho, Porous({{"f0", 0}}));
    ASSERT_TRUE(m);
    PointDriver d(*m);
    for (int i = 0; i < 8; ++i) {
        d.Step({0, 0, 0, 0, 0, 2e-3}, 1e-6);
        // One step adds G * 2e-3 = 1.54e8 of shear stress, an equivalent stress of 2.66e8. The
        // first step is therefore elastic and the second passes Y0, so the surface is checked from
        // the third on.
        if (i >= 2) {
            EXPECT_NEAR(d[MPM::EquivalentStress] / Y0, 1.0, 1e-3) << i;
            EXPECT_LT(RelDiff(d[MPM::DevStressXY] * std::sqrt(3.0), d[MPM::EquivalentStress]), 1e-12);
        }
    }
    EXPECT_EQ(d[MPM::VoidFraction], 0.0);
    EXPECT_GT(d[MPM::EffectivePlasticStrain], 0.0);
    EXPECT_FALSE(d.P.Failed);
    EXPECT_TRUE(d.GuardIntact());
}

TEST(Gurson, VoidsGrowInTensionAndThePointFailsPastTheLimit)
{
    auto m = MakeMaterial("Gurson", Rho, Porous());
    ASSERT_TRUE(m);
    PointDriver d(*m);
    d[MPM::VoidFraction] = 0.01;
    double f = 0.01;
    int i = 0;
    for (; i < 400 && !d.P.Failed; ++i) {
        d.Step({2e-3, 2e-3, 2e-3, 0, 0, 1e-3}, 1e-6);
        EXPECT_GE(d[MPM::VoidFraction], f);
        f = d[MPM::VoidFraction];
    }
    EXPECT_TRUE(d.P.Failed);
    EXPECT_GT(d[MPM::VoidFraction], 0.25);
    EXPECT_EQ(d.P.MeanStress, 0.0);
}

TEST(Gurson, TrialWithinTheToleranceOfTheSurfaceStands)
{
    auto m = MakeMaterial("Gurson", Rho, Porous({{"f0", 0}}));
    ASSERT_TRUE(m);
    const double G = 2e11 / 2.6;
    // The elastic equivalent stress is sqrt(3) * G * gamma, so this strain lands just outside the
    // surface, at 1.00025 * Y0. Plastic strain must then stay exactly zero.
    const double gamma = Y0 * std::sqrt(1.0005) / (std::sqrt(3.0) * G); // phi = 0.0005
    PointDriver e(*m);
    e.Step({0, 0, 0, 0, 0, gamma}, 1e-6);
    EXPECT_EQ(e[MPM::EffectivePlasticStrain], 0.0);
    EXPECT_LT(RelDiff(e[MPM::EquivalentStress], Y0 * std::sqrt(1.0005)), 1e-12);
}

TEST(Gurson, SeedsTheVoidFractionOfEveryParticle)
{
    // A negative Gauss_f0 gives each particle f0 itself; a positive one is checked only through
    // the mean over 2000 particles.
    for (double gauss : {-1.0, 0.02}) {
        auto m = MakeMaterial("Gurson", Rho, Porous({{"Gauss_f0", gauss}}));
        ASSERT_TRUE(m);
        CBodyPoint body;
        body.Particles.resize(2000);
        body.ParticleCount = 2000;
        // This must come first: it sets ExtraPropCount, which sizes the storage that the particles
        // are then pointed into, one block each.
        m->ApplyParticleProperties(&body);
        std::vector<double> values(body.Particles.size() * body.ExtraPropCount);
        for (std::size_t i = 0; i < body.Particles.size(); ++i) {
            body.Particles[i].ExtraPropPos = body.ExtraParticlePropPos;
            body.Particles[i].ExtraProp = &values[i * body.ExtraPropCount];
        }
        m->InitializeFvoidEpdot(&body);
        double sum = 0.0;
        for (CParticle& p : body.Particles) {
            EXPECT_GE(p[MPM::VoidFraction], 0.0);
            sum += p[MPM::VoidFraction];
            if (gauss < 0.0) {
                EXPECT_EQ(p[MPM::VoidFraction], 0.01);
            }
        }
        if (gauss > 0.0) {
            EXPECT_NEAR(sum / 2000.0, 0.02, 0.001);
        }
        // values is destroyed before body, so the particles drop their pointers into it here.
        for (CParticle& p : body.Particles)
            p.ExtraProp = nullptr;
    }
}

TEST(GursonInitialize, HardeningLawsAreExclusive)
{
    struct Case {
        std::map<std::string, double> Extra;
        bool Ok;
        int Law;
        std::string Console;
    };
    // The last row sets TangMod equal to Young, which shows that the limit is strict.
    const std::vector<Case> cases = {
        {{}, true, 0, ""},
        {{{"TangMod", 1e10}}, true, 1, ""},
        {{{"N_hard", 5}}, true, 2, ""},
        {{{"B", 3e8}}, true, 3, ""},
        {{{"TangMod", 1e10}, {"B", 3e8}}, false, 0,
         "can't define two matrix material strength models in gurson flow model\n"},
        {{{"TangMod", 2e11}}, false, 0, "*** Input Error *** TangMod must be less than Young\n"},
    };
    for (const Case& c : cases) {
        std::string console;
        auto m = MakeMaterial("Gurson", Rho, Porous(c.Extra), "", {}, &console);
        EXPECT_EQ(static_cast<bool>(m), c.Ok) << console;
        EXPECT_EQ(console, c.Console);
        if (m) {
            EXPECT_EQ(AsGurson(m).HardeningLaw, c.Law);
        }
    }
}
