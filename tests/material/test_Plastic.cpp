/*
 * Checks plasticity models at a single material point against closed-form solutions, exact console
 * messages and exact report text. Most tests merge their own parameters into the shared steel set,
 * build a material by keyword, and let a point driver apply strain increments and expose the
 * resulting state. Point state accumulates from one step to the next, so a test that needs an
 * untouched point creates a new driver. Parameters, and the pass count of the shell search, belong
 * to the material instead. Expected values are derived from the elastic constants below, so
 * changing a constant moves the yield strains and step sizes with it.
 */
#include "MaterialTestUtil.h"
#include "PointDriver.h"
#include "material/MatPlastic.h"

#include <sstream>

namespace {

constexpr double E = 2.0e11;
constexpr double Nu = 0.3;
constexpr double Rho = 7850.0;
constexpr double Y0 = 4.0e8;
// Shear and bulk modulus follow from E and Nu: G is about 7.69e10 and K about 1.67e11.
const double G = E / (2.0 * (1.0 + Nu));
const double K = E / (3.0 * (1.0 - 2.0 * Nu));

// Entries in extra are written last, so they override the defaults as well as add to them: passing
// Yield0 = 1e12 replaces Y0.
std::map<std::string, double> Steel(std::map<std::string, double> extra = {})
{
    std::map<std::string, double> p = {{"Young", E}, {"Poisson", Nu}, {"Yield0", Y0}};
    for (const auto& e : extra)
        p[e.first] = e.second;
    return p;
}

// Drives uniaxial strain along x to the total strains listed, in steps of
// at most h, and calls check(total strain) at each listed strain.
template <class F> void UniaxialStrain(PointDriver& d, double h, const std::vector<double>& stops, F check)
{
    // The strain runs on across the stops, so they must be listed in ascending order: a stop at or
    // below the strain already reached takes no step. h must be positive or the loop cannot end.
    double eps = 0.0;
    for (double stop : stops) {
        while (eps < stop) {
            // The last increment before a stop is cut to land on it. With h = epsY / 4 and a stop
            // at 1.7 epsY, two full steps from epsY are followed by one of 0.2 epsY.
            const double inc = std::min(h, stop - eps);
            d.Step({inc, 0, 0, 0, 0, 0}, 1e-7);
            eps += inc;
        }
        // Passes the accumulated strain, which can differ from the listed stop by round-off.
        check(eps);
    }
}

} // namespace

TEST(ElaPlastic, UniaxialStrainFollowsThePerfectlyPlasticClosedForm)
{
    auto m = MakeMaterial("ElaPlastic", Rho, Steel());
    ASSERT_TRUE(m);
    // In uniaxial strain the deviators are 4/3 G eps and -2/3 G eps, so the equivalent stress is
    // sxx - syy = 2 G eps. It reaches Y0 at eps = Y0 / (2 G), here 2.6e-3.
    const double epsY = Y0 / (2.0 * G);
    PointDriver d(*m);
    UniaxialStrain(d, epsY / 4.0, {epsY, 1.7 * epsY, 4.0 * epsY}, [&](double eps) {
        SCOPED_TRACE(eps / epsY);
        const double sxx = d.Total(MPM::DevStressXX), syy = d.Total(MPM::DevStressYY);
        EXPECT_LT(RelDiff(d.P.MeanStress, K * eps), 1e-10);
        // The margin keeps the stop at epsY in the elastic branch even if summing the increments
        // ends a rounding error above it.
        if (eps <= epsY * (1.0 + 1e-12)) {
            // This is (K + 4/3 G) epsY written with Nu alone: 4e8 * 0.7 / 0.4 = 7e8.
            EXPECT_LT(RelDiff(sxx, Y0 * (1.0 - Nu) / (1.0 - 2.0 * Nu)), 1e-10);
            EXPECT_LT(d[MPM::EffectivePlasticStrain], 1e-15); // at most round-off past yield
        } else {
            // The mean stress cancels in the difference, which leaves the equivalent stress, and
            // without hardening that stays at Y0 however far the strain goes.
            EXPECT_LT(RelDiff(sxx - syy, Y0), 1e-10);
            EXPECT_LT(RelDiff(d[MPM::EquivalentStress], Y0), 1e-12);
        }
        EXPECT_EQ(d[MPM::YieldStress], Y0);
    });
    EXPECT_TRUE(d.GuardIntact());
}

TEST(IsoHarden, UniaxialStrainFollowsTheLinearHardeningClosedFormForAnyStepSize)
{
    const double Et = 2.0e10;
    // Plastic modulus, the slope of yield stress over plastic strain: 2e11 * 2e10 / 1.8e11 =
    // 2.22e10. It is undefined when Et equals E.
    const double Ep = E * Et / (E - Et);
    const double epsY = Y0 / (2.0 * G);
    // The largest step exceeds the first stop, so it is cut to 2 epsY and crosses yield inside one
    // increment. The result must not depend on how the path is divided.
    for (double h : {epsY / 3.0, 0.7 * epsY, 5.0 * epsY}) {
        SCOPED_TRACE(h / epsY);
        auto m = MakeMaterial("IsoHarden", Rho, Steel({{"TangMod", Et}}));
        ASSERT_TRUE(m);
        PointDriver d(*m);
        UniaxialStrain(d, h, {2.0 * epsY, 6.0 * epsY, 11.0 * epsY}, [&](double eps) {
            // Solves 2 G eps - 3 G p = Y0 + Ep p for the plastic strain p and puts it back into
            // the hardening line. At eps = 2 epsY, p is about 1.58e-3 and the stress about 4.35e8.
            const double expected = Y0 + Ep * 2.0 * G * (eps - epsY) / (3.0 * G + Ep);
            EXPECT_LT(RelDiff(d.Total(MPM::DevStressXX) - d.Total(MPM::DevStressYY), expected), 1e-10);
            EXPECT_LT(RelDiff(d[MPM::YieldStress], expected), 1e-10);
        });
        EXPECT_TRUE(d.GuardIntact());
    }
}

TEST(JohnsonCook, PureShearAtConstantRateSettlesOnTheRateFactor)
{
    const double C = 0.014;
    const double epso = 1.0;
    struct Case {
        double Rate;
        double Factor;
    };
    const double gdot = 1.0e4;
    // Once flow is steady the plastic strain rate is gdot / sqrt(3), about 5774, giving a factor
    // of about 1.121. The slow case has a rate ratio near 5.8e-5 and is expected at the floor of
    // 0.001 instead, a factor of about 0.903.
    const std::vector<Case> cases = {
        {gdot, 1.0 + C * std::log(gdot / (std::sqrt(3.0) * epso))},
        {1.0e-4, 1.0 + C * std::log(0.001)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Rate);
        // B = 0 removes strain hardening, a zero PlasticWorkCoefficient keeps the temperature at
        // 293, and D1 = 0 leaves out damage, so the rate factor alone can move the flow stress.
        auto m = MakeMaterial("JohnsonCook", Rho,
                              Steel({{"B", 0}, {"n", 0.26}, {"C", C}, {"m", 1.03}, {"epso", epso}, {"melt", 1793},
                                     {"SpecHeat", 477}, {"PlasticWorkCoefficient", 0}, {"D1", 0}}));
        ASSERT_TRUE(m);
        PointDriver d(*m);
        // The strain increment is the same for both cases and dt sets the rate: 1e-7 for the fast
        // case and 10 for the slow one.
        const double dgamma = 1.0e-3;
        const double dt = dgamma / c.Rate;
        for (int i = 0; i < 30; ++i) {
            d.Step({0, 0, 0, 0, 0, dgamma}, dt);
            // Yield in shear comes at a strain near 3e-3, so the first few steps are elastic or
            // transitional and are not compared.
            if (i >= 10) {
                EXPECT_LT(RelDiff(d[MPM::YieldStress], Y0 * c.Factor), 1e-10) << i;
                EXPECT_LT(RelDiff(d[MPM::EquivalentStress], Y0 * c.Factor), 1e-10) << i;
                EXPECT_LT(RelDiff(d[MPM::DevStressXY] * std::sqrt(3.0), Y0 * c.Factor), 1e-10) << i;
            }
        }
        EXPECT_EQ(d[MPM::Temperature], 293.0);
        EXPECT_EQ(d.P.MeanStress, 0.0);
        EXPECT_TRUE(d.GuardIntact());
    }
}

TEST(JohnsonCook, MeltingTemperatureZeroesTheFlowStressAndAboveItFails)
{
    struct Case {
        double T;
        bool Failed;
        std::string Console;
    };
    // The homologous temperature (T - 293) / (1793 - 293) is 1 at melt, where the thermal factor
    // vanishes, and about 1.07 at 1900. Both print a flow stress of 0, but only the point above
    // melt is marked failed.
    const std::vector<Case> cases = {
        {1793.0, false, "!!! warning: yield stress less than ZERO in JC: 0 1793\n"},
        {1900.0, true, "!!! warning: yield stress less than ZERO in JC: 0 1900\n"},
        {293.0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.T);
        auto m = MakeMaterial("JohnsonCook", Rho,
                              Steel({{"B", 5.1e8}, {"n", 0.26}, {"C", 0.014}, {"m", 1.03}, {"epso", 1},
                                     {"melt", 1793}, {"SpecHeat", 477}}));
        ASSERT_TRUE(m);
        std::ostringstream console;
        m->SetConsole(console);
        PointDriver d(*m);
        d[MPM::Temperature] = c.T;
        // A shear of 0.02 is more than six times the yield strain, so the step is plastic at room
        // temperature too.
        d.Step({0, 0, 0, 0, 0, 0.02}, 1e-6);
        EXPECT_EQ(console.str(), c.Console);
        EXPECT_EQ(d.P.Failed, c.Failed);
        if (c.T == 1793.0) {
            EXPECT_EQ(d[MPM::YieldStress], 0.0);
            EXPECT_EQ(d[MPM::DevStressXY], 0.0);
            EXPECT_EQ(d[MPM::EquivalentStress], 0.0);
        }
        if (c.T == 293.0) {
            EXPECT_GT(d[MPM::Temperature], 293.0); // plastic work heats the point
        }
    }
}

// With B, C and the plastic work coefficient at 0, neither hardening, rate nor heating disturbs
// the relation between plastic strain and damage.
TEST(JohnsonCook, DamageDegradesTheShearModulusAndErodesAtOne)
{
    auto m = MakeMaterial("JohnsonCook", Rho,
                          Steel({{"B", 0}, {"C", 0}, {"m", 1}, {"epso", 1}, {"melt", 1793}, {"SpecHeat", 477},
                                 {"PlasticWorkCoefficient", 0}, {"D1", 0.05}}));
    ASSERT_TRUE(m);
    PointDriver d(*m);
    // D2 = 0: the fracture strain is D1, so the damage is the plastic strain over D1.
    for (int i = 0; i < 6; ++i) {
        // Six steps add a shear of 0.024, an equivalent strain of at most 0.024 / sqrt(3) =
        // 0.0139. Damage therefore stays below 0.28 and the point is not yet eroded.
        d.Step({0, 0, 0, 0, 0, 4e-3}, 1e-6);
        const double D = d[MPM::Damage];
        EXPECT_LT(RelDiff(D, d[MPM::EffectivePlasticStrain] / 0.05), 1e-10);
        EXPECT_LT(RelDiff(d[MPM::DamagedShearModulus], G * (1.0 - D)), 1e-12);
    }
    EXPECT_GT(d[MPM::Damage], 0.0);
    EXPECT_FALSE(d.P.Eroded);
    // An equivalent strain of about 0.58 is far beyond D1 = 0.05, so the damage must be capped at
    // exactly 1 and the deviator must vanish.
    d.Step({0, 0, 0, 0, 0, 1.0}, 1e-6);
    EXPECT_TRUE(d.P.Eroded);
    EXPECT_EQ(d[MPM::Damage], 1.0);
    EXPECT_EQ(d[MPM::DevStressXY], 0.0);
}

TEST(PlasticFamily, TrialExactlyOnTheYieldStressIsElastic)
{
    const double de[6] = {1e-3, -2e-4, 0, 0, 3e-4, 1e-3};
    for (const char* keyword : {"ElaPlastic", "IsoHarden", "JohnsonCook", "SimJohnsonCook"}) {
        SCOPED_TRACE(keyword);
        const std::map<std::string, double> extra = {{"epso", 1}, {"SpecHeat", 477}, {"melt", 1793}, {"m", 1}};
        // The huge yield stress keeps the probe elastic: its equivalent stress, about 2.2e8, is
        // the trial stress itself.
        std::map<std::string, double> p = Steel({{"Yield0", 1e12}});
        if (std::string(keyword).find("Johnson") != std::string::npos)
            for (const auto& e : extra)
                p[e.first] = e.second;
        // The keyword search above matches SimJohnsonCook too, so the three entries are taken out
        // again and epso is the only one kept.
        if (std::string(keyword) == "SimJohnsonCook")
            p.erase("SpecHeat"), p.erase("melt"), p.erase("m");
        auto probe = MakeMaterial(keyword, Rho, p);
        ASSERT_TRUE(probe);
        PointDriver a(*probe);
        a.Step(de, 1e-6);
        // Feeding the computed value back puts the second trial on the yield surface to the last
        // bit, which is why the checks below use exact equality. A yield test that counted
        // equality as plastic could leave a nonzero plastic strain.
        p["Yield0"] = a[MPM::EquivalentStress];
        auto m = MakeMaterial(keyword, Rho, p);
        PointDriver b(*m);
        b.Step(de, 1e-6);
        EXPECT_EQ(b[MPM::EffectivePlasticStrain], 0.0);
        EXPECT_EQ(b[MPM::EquivalentStress], a[MPM::EquivalentStress]);
    }
}

TEST(IsoHarden, ZeroTangentModulusReturnsOntoTheUnchangedYieldStress)
{
    auto m = MakeMaterial("IsoHarden", Rho, Steel({{"TangMod", 0}}));
    ASSERT_TRUE(m);
    PointDriver d(*m);
    d.Step({0.01, 0, 0, 0, 0, 0.01}, 1e-6);
    EXPECT_EQ(d[MPM::YieldStress], Y0);
    EXPECT_LT(RelDiff(d[MPM::EquivalentStress], Y0), 1e-12);
    EXPECT_GT(d[MPM::EffectivePlasticStrain], 0.0);
}

TEST(ShellIsoHarden, ThroughThicknessStressVanishes)
{
    auto m = MakeMaterial("ShellIsoHarden", Rho, Steel({{"TangMod", 2e10}, {"Kappa", 5.0 / 6.0}}));
    ASSERT_TRUE(m);
    // The reference form of the cast throws if the keyword built another type. It gives access to
    // the moduli and the pass count.
    auto& shell = dynamic_cast<CMatShellIsoHarden&>(*m);
    PointDriver d(*m);
    // Elastic step: de[2] is the elastic guess and szz + sm = 0 to round-off.
    d.Step({1e-4, -3e-5, 0, 0, 0, 2e-5}, 1e-6);
    EXPECT_EQ(d[MPM::EffectivePlasticStrain], 0.0);
    EXPECT_LT(std::fabs(d.Total(MPM::DevStressZZ)), 1e-12 * std::fabs(d.Total(MPM::DevStressXX)));
    // The zero passed for de[2] is replaced by the strain that cancels szz. Lambda /
    // ConstrainedModulus equals Nu / (1 - Nu), so 7e-5 in the plane gives -3e-5 through the
    // thickness.
    EXPECT_LT(RelDiff(d.de[2], -shell.Lambda * (1e-4 - 3e-5) / shell.ConstrainedModulus), 1e-14);
    EXPECT_LT(RelDiff(d[MPM::DevStressXY], G * 2e-5), 1e-12);
    // Plastic steps: the secant search keeps szz + sm small against the yield stress.
    for (int i = 0; i < 10; ++i) {
        d.Step({1e-3, 2e-4, 0, 0, 0, 5e-4}, 1e-6);
        EXPECT_LT(std::fabs(d.Total(MPM::DevStressZZ)), 1e-3 * d[MPM::YieldStress]) << i;
    }
    EXPECT_GT(d[MPM::EffectivePlasticStrain], 0.0);
    EXPECT_GT(d[MPM::YieldStress], Y0);
    // More than one pass shows that the search really iterated, and staying below the cap shows
    // that it stopped before running out of passes.
    EXPECT_GT(shell.SecantPasses, 1);
    EXPECT_LT(shell.SecantPasses, CMatShellIsoHarden::MaxSecantPasses);
    EXPECT_TRUE(d.GuardIntact());

    // A crafted state whose second secant guess cancels the deviator: the
    // residual is not a number from there on, and the search stops after
    // 20 passes.
    PointDriver c(*m);
    // With de[2] = -1e-3 the increment has no volume change, and its deviator 2 G * (1e-3, 0,
    // -1e-3) is the exact opposite of this state, so the sum is zero.
    c[MPM::DevStressXX] = -2.0 * G * 1e-3;
    c[MPM::DevStressYY] = 0.0;
    c[MPM::DevStressZZ] = 2.0 * G * 1e-3;
    c.P.MeanStress = 1e6;
    c[MPM::YieldStress] = 1.0;
    c.Step({1e-3, 0, 0, 0, 0, 0}, 1e-6);
    EXPECT_EQ(shell.SecantPasses, CMatShellIsoHarden::MaxSecantPasses);
}

TEST(PlasticInitialize, InputsThatWouldDivideByZeroAreRefused)
{
    struct Case {
        const char* Keyword;
        std::map<std::string, double> Parameters;
        std::string Console;
    };
    // TangMod = E would divide by zero in E - TangMod, and 3e11 would make the plastic modulus
    // negative. The last row is refused for a different reason: ElaPlastic does not know the
    // parameter.
    const std::vector<Case> cases = {
        {"JohnsonCook", Steel({{"SpecHeat", 477}}),
         "*** Input Error *** epso is mandatory for Johnson-Cook material model\n"},
        {"JohnsonCook", Steel({{"epso", 1}}),
         "*** Input Error *** SpecHeat is mandatory for Johnson-Cook material model\n"},
        {"JohnsonCook", Steel({{"epso", 1}, {"SpecHeat", -1}}),
         "*** Input Error *** SpecHeat is mandatory for Johnson-Cook material model\n"},
        {"SimJohnsonCook", Steel(), "*** Input Error *** epso is mandatory for SJC material model\n"},
        {"IsoHarden", Steel({{"TangMod", E}}), "*** Input Error *** TangMod must be less than Young\n"},
        {"ShellIsoHarden", Steel({{"TangMod", 3e11}}), "*** Input Error *** TangMod must be less than Young\n"},
        {"ElaPlastic", Steel({{"TangMod", 1}}),
         "Can't find the material parameter TangMod at ISO-Plasticity: Elastic-perfectly plasticity.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keyword);
        std::string console;
        EXPECT_FALSE(MakeMaterial(c.Keyword, Rho, c.Parameters, "", {}, &console));
        EXPECT_EQ(console, c.Console);
    }
    std::string console;
    // The counterpart of the refused rows: epso and SpecHeat together are enough, and nothing is
    // printed.
    EXPECT_TRUE(MakeMaterial("JohnsonCook", Rho, Steel({{"epso", 1}, {"SpecHeat", 477}}), "", {}, &console));
    EXPECT_EQ(console, "");
}

TEST(JohnsonCook, ALargeRateCoefficientReturnsOntoTheFlowStressAtTheStepsOwnRate)
{
    // A large rate coefficient: the flow stress at the tangent estimate of
    // the plastic strain lies above the trial stress, yet the step is
    // plastic: it ends on the flow stress at its own plastic strain rate.
    auto m = MakeMaterial("JohnsonCook", Rho,
                          Steel({{"B", 0}, {"C", 0.5}, {"m", 1}, {"epso", 1}, {"melt", 1793}, {"SpecHeat", 477},
                                 {"D1", 0.05}}));
    ASSERT_TRUE(m);
    PointDriver d(*m);
    // The trial stress is 1.05 Y0 = 4.2e8. The tangent estimate (trial - Y0) / (3 G) = 8.7e-5 over
    // dt gives a rate near 8.7e4 and a flow stress near 2.7e9, far above the trial. The consistent
    // solution has ln(dEp / dt) close to 0.1, so dEp is about 1.1e-9.
    const double gamma = 1.05 * Y0 / (std::sqrt(3.0) * G);
    const double dt = 1e-9;
    d.Step({0, 0, 0, 0, 0, gamma}, dt);
    const double dEp = d[MPM::EffectivePlasticStrain];
    const double trial = std::sqrt(3.0) * G * gamma;
    EXPECT_GT(dEp, 0.0);
    EXPECT_LT(dEp, (trial - Y0) / (3.0 * G));
    EXPECT_LT(RelDiff(d[MPM::YieldStress], Y0 * (1.0 + 0.5 * std::log(dEp / dt))), 1e-12);
    // The damage of the step (dEp over D1) then scales the deviator.
    const double D = d[MPM::Damage];
    EXPECT_LT(RelDiff(D, dEp / 0.05), 1e-12);
    // The return removes 3 G dEp from the trial stress first, and the factor 1 - D is applied
    // afterwards.
    EXPECT_LT(RelDiff(d[MPM::EquivalentStress], (trial - 3.0 * G * dEp) * (1.0 - D)), 1e-12);
    EXPECT_LT(RelDiff(d[MPM::DevStressXY] * std::sqrt(3.0), d[MPM::EquivalentStress]), 1e-12);
    EXPECT_GT(d[MPM::Temperature], 293.0);
}

TEST(JohnsonCook, HeatsEvenWithTheTemperatureSwitchOff)
{
    auto m = MakeMaterial("JohnsonCook", Rho,
                          Steel({{"epso", 1}, {"melt", 1793}, {"SpecHeat", 477}, {"ComputeTemperature", 0}}));
    ASSERT_TRUE(m);
    PointDriver d(*m);
    ASSERT_TRUE(d.Has(MPM::Temperature));
    d.Step({0, 0, 0, 0, 0, 0.02}, 1e-6);
    const double dEp = d[MPM::EffectivePlasticStrain];
    ASSERT_GT(dEp, 0.0);
    // The temperature rise uses the equivalent stress at the end of the step and the current
    // density. The 0.9 is the plastic work coefficient in effect when none is given.
    EXPECT_LT(RelDiff(d[MPM::Temperature], 293.0 + d[MPM::EquivalentStress] * 0.9 * dEp / d.Density() / 477.0),
              1e-12);
}

TEST(JohnsonCook, WithoutD1NoFractureRecordsAreWritten)
{
    auto m = MakeMaterial("JohnsonCook", Rho, Steel({{"epso", 1}, {"melt", 1793}, {"SpecHeat", 477}, {"D2", 3}}));
    ASSERT_TRUE(m);
    // Built directly rather than from parameters, so the values checked come from its constructor
    // or from the records read back. epso shows that the records were in fact read.
    CMatJohnsonCook restored;
    ASSERT_TRUE(RoundTrip([&](CDatabaseFile& f) { return m->Serialize(f); },
                          [&](CDatabaseFile& f) { return restored.Unserialize(f); }));
    // D2 was given, but without D1 no fracture constant is stored.
    EXPECT_EQ(restored.D2, 0.0);
    EXPECT_EQ(restored.D1, 0.0);
    EXPECT_EQ(restored.epso, 1.0);
}

TEST(PlasticReports, ElasticPerfectlyPlasticAndJohnsonCookText)
{
    // The temperature line is expected here with ComputeTemperature on. No title is set, so the
    // report has no title line, unlike the second one.
    auto ep = MakeMaterial("ElaPlastic", Rho, Steel({{"ComputeTemperature", 1}, {"SpecHeat", 450}}));
    ASSERT_TRUE(ep);
    std::ostringstream a;
    ep->Write(a);
    EXPECT_EQ(a.str(), "Material Model: ISO-Plasticity: Elastic-perfectly plasticity\n"
                       "Density     E           Poisson         SigY\n"
                       "7850 2e+11 0.3 4e+08\n"
                       "MaxVolFac   MinVolFac   \n"
                       "0 0\n"
                       "RoomT       TemperatureCoefficient PlasticWorkCoefficient\n"
                       "293 0            0.9\n"
                       "\n"
                       "Bulk Viscosity\n"
                       "bq1         bq2         \n"
                       "1.5 0.06\n"
                       "\n"
                       "\n"
                       "\n");
    auto jc = MakeMaterial("JohnsonCook", Rho,
                           Steel({{"B", 5.1e8}, {"n", 0.26}, {"C", 0.014}, {"m", 1.03}, {"epso", 1}, {"melt", 1793},
                                  {"SpecHeat", 477}}));
    ASSERT_TRUE(jc);
    jc->Title = "steel";
    std::ostringstream b;
    jc->Write(b);
    // The comparison covers trailing blanks and empty lines, so any change to column padding or
    // number formatting shows up here.
    EXPECT_EQ(b.str(), "Material Model: ISO-Plasticity: Johnson-Cook plasticity\n"
                       "Material Title: steel\n"
                       "Density     E           Poisson     \n"
                       "7850 2e+11 0.3 \n"
                       "SigY        B           C           n           m           \n"
                       "4e+08 5.1e+08 0.014 0.26 1.03\n"
                       "RoomT       MeltT       SpecHeat    epso        \n"
                       "293 1793 477 1\n"
                       "MaxVolFac   MinVolFac   \n"
                       "0 0\n"
                       "TemperatureCoefficient PlasticWorkCoefficient\n"
                       "0            0.9\n"
                       "\n"
                       "Bulk Viscosity\n"
                       "bq1         bq2         \n"
                       "1.5 0.06\n"
                       "\n"
                       "\n"
                       "\n");
}

TEST(PlasticFamily, ViscosityActsInTheStepAShockReachesAPointAtRest)
{
    // A point at rest (mean stress 0, or a rounding residue of either sign)
    // compressed in one step takes the bulk viscosity of that step, the same
    // whatever the residue's sign; a point that expands takes none.
    struct Case {
        const char* Model;
        std::map<std::string, double> Params;
    };
    const std::vector<Case> cases = {
        {"ElaPlastic", Steel()},
        {"JohnsonCook", Steel({{"B", 5.1e8}, {"n", 0.26}, {"C", 0.014}, {"m", 1.03}, {"epso", 1.0}, {"melt", 1793},
                               {"SpecHeat", 477}, {"D1", 0}})},
    };
    const double dt = 1e-8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Model);
        auto m = MakeMaterial(c.Model, Rho, c.Params);
        ASSERT_TRUE(m);
        double q[3];
        // The residues are negligible beside the mean stress of the step, K * 1e-3 = 1.67e8, so
        // they could change the result only through a test on the sign of the old stress.
        const double residue[3] = {0.0, -1e-9, 1e-9};
        for (int i = 0; i < 3; ++i) {
            PointDriver d(*m);
            d.P.MeanStress = residue[i];
            d.Step({-1e-3, 0, 0, 0, 0, 0}, dt);
            q[i] = d.P.ArtificialViscosity;
            EXPECT_TRUE(d.GuardIntact());
        }
        // Bulkq at the step's rate: (e Q1 L - Q2 c) e L rho with e < 0.
        EXPECT_GT(q[0], 0.0);
        EXPECT_LT(RelDiff(q[1], q[0]), 1e-6);
        EXPECT_LT(RelDiff(q[2], q[0]), 1e-6);
        PointDriver e(*m);
        // The point starts in compression, but the step expands it and carries the mean stress to
        // about +1.66e8, so the earlier compression must not bring in any viscosity.
        e.P.MeanStress = -1e6;
        e.Step({1e-3, 0, 0, 0, 0, 0}, dt);
        EXPECT_EQ(e.P.ArtificialViscosity, 0.0);
    }
}
