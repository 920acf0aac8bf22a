/*
 * Tests the concrete and ceramic strength models on single points, with expected values recomputed
 * from the parameter sets built here. The HJC tests cover the strength surface, the tension
 * cut-off, damage and failure; the JH2 tests cover damage, bulking pressure and sound speed. Pure
 * shear steps keep the volume constant and so isolate strength and damage, while equal normal
 * strains test the tension limit. Mean stress is positive in tension, so pressure is its negative.
 */
#include "MaterialTestUtil.h"
#include "PointDriver.h"
#include "domain/Exception.h"
#include "material/MatHJC.h"

#include <sstream>

namespace {

constexpr double RhoC = 2440.0;
constexpr double Fc = 48e6;
constexpr double A = 0.79;
constexpr double Cr = 0.007;

std::map<std::string, double> Hjc(std::map<std::string, double> extra = {})
{
    std::map<std::string, double> p = {{"Young", 3.5e10}, {"Poisson", 0.2}, {"A", A},       {"B", 1.6},
                                       {"N", 0.61},       {"C", Cr},        {"fc", Fc},     {"SMax", 7},
                                       {"EFMin", 0.01},   {"D1", 0.04},     {"D2", 1.0},    {"T", 4e6},
                                       {"epso", 1.0}};
    // Assignment replaces a default, so a test can override a value such as epso as well as add a
    // flag.
    for (const auto& e : extra)
        p[e.first] = e.second;
    return p;
}

const std::map<std::string, double> HjcEos = {{"PCrush", 16e6}, {"MuCrush", 0.001}, {"K1", 85e9}, {"K2", -171e9},
                                              {"K3", 208e9},     {"PLock", 800e6},   {"MuLock", 0.1}};

std::unique_ptr<CMatGeneric> MakeHjc(std::map<std::string, double> extra = {})
{
    std::string console;
    auto m = MakeMaterial("HolmquistJohnsonCook", RhoC, Hjc(extra), "HolmquistJohnsonCook", HjcEos, &console);
    EXPECT_TRUE(m) << console;
    return m;
}

} // namespace

TEST(HolmquistJohnsonCook, StrengthSurfaceWithRateClampsPressureTermAndCap)
{
    struct Case {
        const char* What;
        double StartMean; // mean stress before the step
        double Dt;
        double Strength; // normalised strength reached
    };
    // The effective strain increment is 0.05 / sqrt(3) = 0.029. A dt of 1e3 gives a rate near
    // 3e-5, clamped to 0.001, and 1e-12 gives about 3e10, clamped to 10000. The shear step has no
    // volume change, so the pressure term can come only from the preset mean stress.
    const std::vector<Case> cases = {
        {"slow rate: ln 0.001, no pressure term", 0.0, 1e3, A * (1.0 + Cr * std::log(0.001))},
        {"fast rate: ln 10000", 0.0, 1e-12, A * (1.0 + Cr * std::log(10000.0))},
        {"tension: no pressure term", 1e6, 1e3, A * (1.0 + Cr * std::log(0.001))},
        {"high pressure: capped at SMax", -5e9, 1e3, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        auto m = MakeHjc();
        ASSERT_TRUE(m);
        PointDriver d(*m);
        EXPECT_EQ(d[MPM::YieldStress], A * Fc);
        d.P.MeanStress = c.StartMean;
        // The trial stress is sqrt(3) * G * 0.05 = 1.26e9, above even the cap 7 * fc = 3.36e8, so
        // every case yields.
        d.Step({0, 0, 0, 0, 0, 0.05}, c.Dt);
        EXPECT_LT(RelDiff(d[MPM::YieldStress], Fc * c.Strength), 1e-12);
        EXPECT_LT(RelDiff(d[MPM::EquivalentStress], Fc * c.Strength), 1e-12);
        EXPECT_GT(d[MPM::EffectivePlasticStrain], 0.0);
        EXPECT_TRUE(d.GuardIntact());
    }
    // An elastic step leaves the strength surface alone.
    auto m = MakeHjc();
    PointDriver d(*m);
    // The trial stress is about 2.5e5, far below A * fc = 3.79e7.
    d.Step({0, 0, 0, 0, 0, 1e-5}, 1e-6);
    EXPECT_EQ(d[MPM::YieldStress], A * Fc);
    EXPECT_EQ(d[MPM::EffectivePlasticStrain], 0.0);
}

TEST(HolmquistJohnsonCook, TensionIsCutOrFailsThePoint)
{
    // The volume strain of 6e-3 on the elastic slope PCrush / MuCrush = 1.6e10 would give about
    // 9.6e7 of tension, well over T = 4e6.
    const double pull[6] = {2e-3, 2e-3, 2e-3, 0, 0, 0};
    {
        auto m = MakeHjc();
        PointDriver d(*m);
        const double V0 = d.P.Volume;
        d.Step(pull, 1e-6);
        EXPECT_EQ(d.P.MeanStress, 4e6);
        EXPECT_EQ(d.P.ArtificialViscosity, 0.0);
        // The driver has already enlarged the volume when the material runs, so equality with V0
        // means that the material put the old volume back.
        EXPECT_EQ(d.P.Volume, V0);
        EXPECT_FALSE(d.P.Failed);
    }
    {
        auto m = MakeHjc({{"TensileFailure", 1}, {"ErosionByPressure", 1}});
        PointDriver d(*m);
        d.Step(pull, 1e-6);
        EXPECT_TRUE(d.P.Failed);
        EXPECT_TRUE(d.P.Eroded);
        EXPECT_EQ(d[MPM::Damage], 1.0);
    }
}

TEST(HolmquistJohnsonCook, DamageGrowsWithPlasticStrainOverTheFractureStrain)
{
    auto m = MakeHjc({{"DamageToFail", 1}, {"ErosionByDamage", 1}});
    PointDriver d(*m);
    // Pure shear at zero pressure: D1 (T / fc)^D2 is below EFMin, so the
    // fracture strain is EFMin.
    const double ef = 0.01;
    // The trial stress 2.53e8 returns to about 4.0e7, giving a plastic strain of 4.9e-3 and a
    // damage near 0.49. The step must stay below full damage, because at the limit of 1 the ratio
    // checked below no longer holds.
    d.Step({0, 0, 0, 0, 0, 0.01}, 1e-6);
    ASSERT_LT(d[MPM::Damage], 1.0);
    EXPECT_FALSE(d.P.Failed);
    EXPECT_LT(RelDiff(d[MPM::Damage], d[MPM::EffectivePlasticStrain] / ef), 1e-10);
    // The bound of 50 ends the loop if the point never fails; the checks after it then report
    // that.
    for (int i = 0; i < 50 && !d.P.Failed; ++i)
        d.Step({0, 0, 0, 0, 0, 0.02}, 1e-6);
    EXPECT_TRUE(d.P.Failed);
    EXPECT_TRUE(d.P.Eroded);
    EXPECT_EQ(d[MPM::Damage], 1.0);
}

TEST(ConcreteInitialize, MandatoryInputsAreRefused)
{
    struct Case {
        const char* Keyword;
        std::map<std::string, double> Parameters;
        std::string Eos;
        std::string Console;
    };
    // An epso of zero counts as not given. Each row breaks one requirement, so the exact console
    // text shows which check refused it.
    const std::vector<Case> cases = {
        {"HolmquistJohnsonCook", Hjc({{"epso", 0}}), "HolmquistJohnsonCook",
         "*** Input Error *** epso is mandatory for HJC material model\n"},
        {"HolmquistJohnsonCook", Hjc(), "none", "*** Input Error *** EOS is mandatory for HJC material model\n"},
        {"JH2", {{"Young", 3e11}, {"Poisson", 0.22}}, "", "*** Input Error *** epso is mandatory for JH2 material model\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Console);
        std::string console;
        EXPECT_FALSE(MakeMaterial(c.Keyword, RhoC, c.Parameters, c.Eos, HjcEos, &console));
        EXPECT_EQ(console, c.Console);
    }
}

namespace {

std::map<std::string, double> Ceramic(std::map<std::string, double> extra = {})
{
    std::map<std::string, double> p = {{"Young", 3.0e11}, {"Poisson", 0.22}, {"A", 0.93}, {"B", 0.31},
                                       {"C", 0.1},        {"M", 0.6},        {"N", 0.6},  {"epso", 1},
                                       {"T", 0.2e9},      {"Shel", 2.0e9},   {"Phel", 1.46e9},
                                       {"beta", 1.0},     {"D1", 0.005},     {"D2", 1.0}, {"K2", -160e9},
                                       {"K3", 2774e9}};
    for (const auto& e : extra)
        p[e.first] = e.second;
    return p;
}

} // namespace

TEST(JH2, ShearAtZeroPressureDamagesAndBulks)
{
    auto m = MakeMaterial("JH2", 3700, Ceramic());
    ASSERT_TRUE(m);
    auto& jh2 = dynamic_cast<CMatJH2&>(*m);
    PointDriver d(*m);
    // This shear is chosen to yield without full damage: the trial stress 1.17e9 exceeds the
    // strength Si = 1.02e9, and the resulting D is about 0.60.
    const double gamma = 0.0055;
    const double dt = 1e-6;
    d.Step({0, 0, 0, 0, 0, gamma}, dt);
    const double G = jh2.ShearModulus, K = jh2.BulkModulus;
    const double seq = std::sqrt(3.0) * G * gamma;
    // |1 + C ln(rate)| with the effective strain increment gamma / sqrt(3).
    const double R = std::fabs(1.0 + 0.1 * std::log(gamma / std::sqrt(3.0) / dt));
    // At zero pressure the intact strength and the fracture strain depend on T / Phel alone, and
    // the fractured strength vanishes, which is why Sn is just (1 - D) * Si.
    const double Tstar = 0.2e9 / 1.46e9;
    const double Si = 0.93 * 2.0e9 * std::pow(Tstar, 0.6) * R;
    const double dEp = (seq - Si) / (3.0 * G);
    const double D = dEp / (0.005 * Tstar);
    ASSERT_LT(D, 1.0);
    const double Sn = (1.0 - D) * Si;
    EXPECT_LT(RelDiff(d[MPM::Damage], D), 1e-10);
    EXPECT_LT(RelDiff(d[MPM::EquivalentStress], Sn), 1e-10);
    // The elastic shear energy lost as the strength falls from Si to Sn is (Si^2 - Sn^2) / (6 G).
    // With beta = 1 all of it turns into pressure, about 6.5e8 here.
    EXPECT_LT(RelDiff(d[MPM::BulkingPressure], std::sqrt((Si - Sn) * (Si + Sn) / (6.0 * G) * 2.0 * K)), 1e-10);
    EXPECT_EQ(d.P.MeanStress, 0.0);
    // The next step at mu = 0 carries the bulking pressure.
    const double bulking = d[MPM::BulkingPressure];
    d.Step({0, 0, 0, 0, 0, 0}, dt);
    EXPECT_EQ(d.P.MeanStress, -bulking);
    EXPECT_TRUE(d.GuardIntact());
}

TEST(JH2, TensionBeyondTAndFullDamageDropThePressure)
{
    auto m = MakeMaterial("JH2", 3700, Ceramic());
    ASSERT_TRUE(m);
    PointDriver d(*m);
    const double V0 = d.P.Volume;
    // The tension would be about 6e-3 * K = 1.07e9 against T = 0.2e9, so one step damages the
    // point fully.
    d.Step({2e-3, 2e-3, 2e-3, 0, 0, 0}, 1e-6); // K mu is far below -T
    EXPECT_EQ(d[MPM::Damage], 1.0);
    EXPECT_EQ(d.P.MeanStress, 0.0);
    EXPECT_EQ(d.P.Volume, V0);
    d.Step({1e-5, 0, 0, 0, 0, 0}, 1e-6); // any tension on a fully damaged point
    EXPECT_EQ(d.P.MeanStress, 0.0);
    EXPECT_EQ(d.P.Volume, V0);
}

TEST(JH2, SoundSpeedAndItsFatalError)
{
    auto m = MakeMaterial("JH2", 3700, Ceramic());
    ASSERT_TRUE(m);
    auto& jh2 = dynamic_cast<CMatJH2&>(*m);
    TestPoint p;
    const double K = jh2.BulkModulus, G = jh2.ShearModulus;
    EXPECT_LT(RelDiff(m->SoundSpeed(3600, p.Ptr()), std::sqrt(K / 3700 + 4.0 / 3.0 * G / 3600)), 1e-14);
    // Under compression the bulk part is the pressure slope K + 2 K2 mu + 3 K3 mu^2, with mu =
    // 0.027 here; in expansion, as at 3600, K alone remains. It is divided by the reference
    // density, the shear part by the current one.
    const double mu = 3800.0 / 3700.0 - 1.0;
    EXPECT_LT(RelDiff(m->SoundSpeed(3800, p.Ptr()),
                      std::sqrt((mu * (3.0 * 2774e9 * mu - 2.0 * 160e9) + K) / 3700 + 4.0 / 3.0 * G / 3800)),
              1e-14);
    std::ostringstream console;
    m->SetConsole(console);
    try {
        // The message goes to the console with a newline and into the exception without one.
        m->SoundSpeed(0.0, p.Ptr());
        FAIL() << "no exception";
    } catch (const CException& e) {
        EXPECT_EQ(e.Message, "***error: particle volume is negative!");
    }
    EXPECT_EQ(console.str(), "***error: particle volume is negative!\n");
}

TEST(HolmquistJohnsonCook, ThresholdBelowEFMinAccruesNoDamage)
{
    auto m = MakeHjc({{"Threshold", 1}});
    ASSERT_TRUE(m);
    PointDriver d(*m);
    // Without Threshold the same step gives a damage near 0.49.
    d.Step({0, 0, 0, 0, 0, 0.01}, 1e-6); // D1 (T / fc)^D2 = 0.0033 < EFMin
    EXPECT_GT(d[MPM::EffectivePlasticStrain], 0.0);
    EXPECT_EQ(d[MPM::Damage], 0.0);
}
