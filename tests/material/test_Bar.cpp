/*
 * Drives the bar and plane-stress models through single strain steps and compares the resulting
 * stress, plastic strain, damage and temperature with closed-form values. Further tests check that
 * bad parameters are refused with an exact console text, and that restart keys create the right
 * class. The stepping tests build a material from keyword and parameters, wrap it in a PointDriver
 * and read the point after each step; stress is positive in tension.
 */
#include "MaterialTestUtil.h"
#include "PointDriver.h"
#include "material/Mat1D.h"
#include "material/MatPlastic.h"

#include <sstream>
#include <typeinfo>

namespace {

constexpr double E = 2.0e11;
constexpr double Rho = 7850.0;

// Only the xx increment is set, so the driver scales the volume by 1 + de0 before the material
// sees it.
void Axial(PointDriver& d, double de0, double dt = 1e-6) { d.Step({de0, 0, 0, 0, 0, 0}, dt); }

} // namespace

TEST(LinHarElaPlastic1D, LoadUnloadReloadAndCompressionFollowTheBilinearLaw)
{
    auto m = MakeMaterial("LinHarElaPlastic_1D", Rho, {{"Young", E}, {"Poisson", 0.3}, {"Yield0", 4e8},
                                                       {"TangMod", 2e10}});
    ASSERT_TRUE(m);
    PointDriver d(*m);
    struct StepCase {
        double De;
        double Sigma;
        double Yield;
        double Plastic;
    };
    // The steps run on one driver, so each row starts from the state of the row before. In row
    // three the trial stress is 6e8; of the strain 1e-3 beyond yield, Et = 2e10 adds 2e7 of stress
    // and 1e-3 * (1 - Et / E) = 9e-4 becomes plastic. In row five, half of the 2e-3 brings 2.2e8
    // back to 4.2e8 and the other half hardens again.
    const std::vector<StepCase> steps = {
        {1e-3, 2e8, 4e8, 0},       // elastic
        {1e-3, 4e8, 4e8, 0},       // exactly on yield: elastic
        {1e-3, 4.2e8, 4.2e8, 9e-4}, // hardening with Et
        {-1e-3, 2.2e8, 4.2e8, 9e-4}, // elastic unloading
        {2e-3, 4.4e8, 4.4e8, 1.8e-3}, // reloading: elastic to 4.2e8, then Et at once
    };
    for (const StepCase& s : steps) {
        Axial(d, s.De);
        EXPECT_LT(RelDiff(d.P.MeanStress, s.Sigma), 1e-12) << s.Sigma;
        EXPECT_LT(RelDiff(d[MPM::YieldStress], s.Yield), 1e-12) << s.Sigma;
        EXPECT_NEAR(d[MPM::EffectivePlasticStrain], s.Plastic, 1e-15) << s.Sigma;
    }
    // Compression yields symmetrically: the yield stress stays a magnitude
    // and the plastic strain decreases.
    PointDriver c(*m);
    // The first 2e-3 reaches -4e8 elastically and the last 1e-3 hardens, mirroring the third row
    // above.
    Axial(c, -3e-3);
    EXPECT_LT(RelDiff(c.P.MeanStress, -4.2e8), 1e-12);
    EXPECT_LT(RelDiff(c[MPM::YieldStress], 4.2e8), 1e-12);
    EXPECT_LT(RelDiff(c[MPM::EffectivePlasticStrain], -9e-4), 1e-12);
    EXPECT_TRUE(c.GuardIntact());
}

TEST(JohnsonCook1D, NeverYieldsInCompressionAndDamagesWithTheAxialStress)
{
    std::map<std::string, double> p = {{"Young", E}, {"Poisson", 0.3}, {"Yield0", 4e8}, {"roomt", 293},
                                       {"melt", 1793}, {"epso", 1},   {"C", 0},         {"m", 1},
                                       {"D1", 0.05},   {"plaworkcoef", 0.9}};
    auto m = MakeMaterial("JohnsonCook_1D", Rho, p);
    ASSERT_TRUE(m);
    // The display name is the one the solid model uses, so only the restart key tells the bar
    // apart.
    EXPECT_EQ(m->Name(), "ISO-Plasticity: Johnson-Cook plasticity");
    EXPECT_EQ(m->RestartKey(), "ISO-Plasticity_1D: Johnson-Cook plasticity");
    {
        PointDriver d(*m);
        // Five steps reach -2e9, five times Yield0, and must still be purely elastic.
        for (int i = 0; i < 5; ++i)
            Axial(d, -2e-3);
        EXPECT_LT(RelDiff(d.P.MeanStress, -E * 1e-2), 1e-12);
        EXPECT_EQ(d[MPM::EffectivePlasticStrain], 0.0);
        EXPECT_EQ(d[MPM::Damage], 0.0);
    }
    // Tension: the bar carries no EquivalentStress; damage and heating use |sigma|.
    PointDriver d(*m);
    double T = 293.0;
    for (int i = 0; i < 4; ++i) {
        const double epBefore = d[MPM::EffectivePlasticStrain];
        Axial(d, 4e-3);
        const double dEp = d[MPM::EffectivePlasticStrain] - epBefore;
        EXPECT_GT(dEp, 0.0);
        EXPECT_LT(RelDiff(d[MPM::Damage], d[MPM::EffectivePlasticStrain] / 0.05), 1e-10);
        // Density() is read after the step, so the expected heating uses the updated volume. T
        // accumulates across steps, which makes an error in an early step show in the later ones.
        T += dEp * std::fabs(d.P.MeanStress) * 0.9 / d.Density();
        EXPECT_LT(RelDiff(d[MPM::Temperature], T), 1e-12);
    }
    EXPECT_TRUE(d.GuardIntact());
}

TEST(Elastic2D, PlaneStressWithInPlaneShear)
{
    auto m = MakeMaterial("Elastic_2D", Rho, {{"Young", E}, {"Poisson", 0.25}});
    ASSERT_TRUE(m);
    auto& plane = dynamic_cast<CMatElastic_2D&>(*m);
    EXPECT_LT(RelDiff(plane.PlaneModulus, E / (1.0 - 0.0625)), 1e-14);
    PointDriver d(*m);
    // The last component is the engineering xy shear: G = E / 2.5 = 8e10, so 3e-4 gives 2.4e7.
    d.Step({1e-4, 0, 0, 0, 0, 3e-4}, 1e-6);
    EXPECT_LT(RelDiff(d.Total(MPM::DevStressXX), plane.PlaneModulus * 1e-4), 1e-12);
    EXPECT_LT(RelDiff(d.Total(MPM::DevStressYY), 0.25 * plane.PlaneModulus * 1e-4), 1e-12);
    EXPECT_LT(RelDiff(d[MPM::DevStressXY], plane.ShearModulus * 3e-4), 1e-14);
    EXPECT_TRUE(d.GuardIntact());
}

TEST(BarModels, ZeroStressGetsNoViscosityButThePlaneModelDoes)
{
    auto bar = MakeMaterial("Elastic_1D", Rho, {{"Young", E}, {"Poisson", 0.3}});
    ASSERT_TRUE(bar);
    PointDriver b(*bar);
    // The preset 2e8 cancels E * -1e-3 exactly. The bar is being compressed, yet its zero stress
    // must suppress the viscosity.
    b.P.MeanStress = 2e8;
    Axial(b, -1e-3);
    EXPECT_EQ(b.P.MeanStress, 0.0);
    EXPECT_EQ(b.P.ArtificialViscosity, 0.0);

    auto plane = MakeMaterial("Elastic_2D", Rho, {{"Young", E}, {"Poisson", 0.3}});
    ASSERT_TRUE(plane);
    auto& p2 = dynamic_cast<CMatElastic_2D&>(*plane);
    PointDriver d(*plane);
    const double de[6] = {-1e-3, -1e-3, 0, 0, 0, 0};
    // Negating the plane-stress increment itself makes the sum cancel to an exact zero, which the
    // equality check below needs.
    d.P.MeanStress = -(p2.PlaneModulus * (de[0] + p2.Poisson * de[1]));
    d.Step(de, 1e-6);
    EXPECT_EQ(d.P.MeanStress, 0.0);
    EXPECT_GT(d.P.ArtificialViscosity, 0.0);
}

TEST(BarInitialize, MandatoryInputsAreRefused)
{
    struct Case {
        const char* Keyword;
        std::map<std::string, double> Parameters;
        std::string Console;
    };
    const std::map<std::string, double> base = {{"Young", E}, {"Poisson", 0.3}, {"Yield0", 4e8}};
    // insert keeps keys that are already present, so a value in extra wins over the one in base.
    auto with = [&](std::map<std::string, double> extra) {
        extra.insert(base.begin(), base.end());
        return extra;
    };
    // The second Johnson-Cook case sets melt equal to roomt, which would leave a zero temperature
    // range. Elastic_1D fails for the opposite reason to a missing input: base hands it Yield0, a
    // parameter it does not accept.
    const std::vector<Case> cases = {
        {"JohnsonCook_1D", with({{"roomt", 293}, {"melt", 1793}}),
         "*** Input Error *** (epso) is mandatory for Johnson-Cook material model\n"},
        {"JohnsonCook_1D", with({{"roomt", 293}, {"melt", 293}, {"epso", 1}}),
         "*** Input Error *** melt temperature (tmpm) is manatory for Johnson-Cook model\n"},
        {"SimJohnsonCook_1D", with({}), "*** Input Error *** epso is mandatory for SJC material model\n"},
        {"Elastic_1D", with({}), "Can't find the material parameter Yield0 at ISO-Elasticity_1D: One dimension "
                                 "elasticity.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keyword);
        std::string console;
        EXPECT_FALSE(MakeMaterial(c.Keyword, Rho, c.Parameters, "", {}, &console));
        EXPECT_EQ(console, c.Console);
    }
}

TEST(BarRestart, SharedDisplayNamesRestoreTheClassOfTheDomainTable)
{
    // typeid of the dereferenced result gives the dynamic class, so a solid created in place of a
    // bar would fail here.
    EXPECT_EQ(typeid(*CreateMaterialByRestartKey("ISO-Plasticity: Johnson-Cook plasticity")),
              typeid(CMatJohnsonCook));
    EXPECT_EQ(typeid(*CreateMaterialByRestartKey("ISO-Plasticity: Simplified JC")), typeid(CMatSimJohnsonCook));
    EXPECT_EQ(typeid(*CreateMaterialByRestartKey("ISO-Elasticity_1D: One dimension elasticity")),
              typeid(CMatElastic_1D));
    EXPECT_EQ(typeid(*CreateMaterialByRestartKey("ISO-Plasticity_1D: Johnson-Cook plasticity")),
              typeid(CMatJohnsonCook_1D));
    EXPECT_EQ(typeid(*CreateMaterialByRestartKey("ISO-Plasticity_1D: Simplified JC")),
              typeid(CMatSimJohnsonCook_1D));
    EXPECT_EQ(typeid(*CreateMaterialByRestartKey("ISO-Elasticity_2D: Two dimension elasticity")),
              typeid(CMatElastic_2D));
}
