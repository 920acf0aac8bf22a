/*
 * Checks the concrete and rock models by driving single points through chosen strain steps and
 * comparing the result with closed formulas worked out in the tests. Strain increments come as six
 * components, normal ones first, and mean stress is positive in tension. The RHT tests cover the
 * Lode angle, the tensile limit, hardening followed by damage, the required equation of state and
 * the restart of the cap switch. The TCK tests cover the shear limit, crack growth in tension and
 * the compaction curve of TCK_HJC.
 */
#include "MaterialTestUtil.h"
#include "PointDriver.h"
#include "material/MatRHT.h"

#include <sstream>

namespace {

constexpr double RhoC = 2300.0;

// Entries of extra replace the defaults of the same name, so a test states only what it changes.
std::map<std::string, double> Rht(std::map<std::string, double> extra = {})
{
    std::map<std::string, double> p = {
        {"Young", 3.5e10}, {"Poisson", 0.2}, {"fc", 35e6},     {"ft_fc", 0.1},  {"fs_fc", 0.18},  {"A", 1.6},
        {"N", 0.61},       {"Q20", 0.6805},  {"BQ", 0.0105},   {"TENSRAT", 0.7}, {"COMPRAT", 0.53},
        {"PREFACT", 2.0},  {"B", 1.6},       {"M", 0.61},      {"alpha", 0.032}, {"delta", 0.036}, {"epso", 1.0},
        {"CapFlag", 1},    {"D1", 0.04},     {"D2", 1.0},      {"EFMin", 0.01},  {"SHRATD", 0.13}};
    for (const auto& e : extra)
        p[e.first] = e.second;
    return p;
}

const std::map<std::string, double> ConcreteEos = {{"C0", 3000}, {"S1", 1.5}, {"gamma0", 0}};

// The using declarations republish these members as public, so a test can call them directly on a
// material that was never initialized.
struct RHTProbe : CMatRHT {
    using CMatRHTSurfaces::FailureFunction;
    using CMatRHTSurfaces::Lode_angle;
    using CMatRHTSurfaces::R3theta;
};

} // namespace

TEST(RHT, LodeAngleAndWillamWarnkeRatio)
{
    RHTProbe m;
    TestPoint p;
    struct Case {
        double A[6];
        double Theta;
    };
    // The angle is acos(cos 3 theta) / 3 and runs from 0 in extension to pi / 3 = 1.047 in
    // compression; pure shear lies midway at pi / 6. With no deviator the angle is undefined, and
    // the first two cases pin the compressive value for it.
    const std::vector<Case> cases = {
        {{0, 0, 0, 0, 0, 0}, 1.0471975511966},            // no deviatoric increment
        {{1e-3, 1e-3, 1e-3, 0, 0, 0}, 1.0471975511966},   // purely volumetric
        {{1e-3, 0, 0, 0, 0, 0}, 0.0},                      // uniaxial extension: cos 3 theta = 1
        {{-1e-3, 0, 0, 0, 0, 0}, std::acos(-1.0) / 3.0},   // uniaxial compression: cos 3 theta = -1
        {{0, 0, 0, 0, 0, 1e-3}, std::acos(0.0) / 3.0},     // pure shear: J3 = 0
    };
    for (const Case& c : cases)
        EXPECT_NEAR(m.Lode_angle(p.Ptr(), c.A), c.Theta, 1e-12) << c.A[0] << " " << c.A[5];
    // With a stress the angle follows the deviator: uniaxial tension.
    p[MPM::DevStressXX] = 2e6;
    p[MPM::DevStressYY] = -1e6;
    p[MPM::DevStressZZ] = -1e6;
    // The equivalent stress has to agree with the deviator: sqrt(1.5 * (4 + 1 + 1)) = 3 in MPa.
    // Then cos 3 theta = 13.5 * J3 / q^3 = 13.5 * 2 / 27 = 1, which gives the angle 0.
    p[MPM::EquivalentStress] = 3e6;
    const double none[6] = {0, 0, 0, 0, 0, 0};
    // The tolerance is wider than above because acos is steep near 1: a rounding error of 1e-16 in
    // the cosine moves the angle by about 1e-8.
    EXPECT_NEAR(m.Lode_angle(p.Ptr(), none), 0.0, 1e-7);

    // The ratio is e on the tensile meridian, 1 on the compressive one, 1 for a circle.
    EXPECT_DOUBLE_EQ(RHTProbe::R3theta(1.0, 0.5), 0.5);
    // The first argument is the cosine of the angle, not the angle: 1.0 stands for theta = 0 and
    // 0.5 for theta = pi / 3.
    EXPECT_DOUBLE_EQ(RHTProbe::R3theta(0.5, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(RHTProbe::R3theta(0.7, 1.0), 1.0);
}

// With K = 3.5e10 / (3 * 0.6) = 1.94e10, a volume strain of 3e-3 asks for roughly 58 MPa of
// tension, far above the strength fc * ft_fc = 3.5 MPa. Both settings of TensileDamage therefore
// meet the limit in this one step.
TEST(RHT, TensionBeyondTheLimitDestroysOrCapsThePressure)
{
    for (double tensileDamage : {1.0, 0.0}) {
        SCOPED_TRACE(tensileDamage);
        std::string console;
        auto m = MakeMaterial("RHT", RhoC, Rht({{"TensileDamage", tensileDamage}}), "Gruneisen", ConcreteEos,
                              &console);
        ASSERT_TRUE(m) << console;
        auto& rht = dynamic_cast<CMatRHT&>(*m);
        EXPECT_EQ(rht.CapOn, 0); // the cap needs a P-alpha equation of state
        PointDriver d(*m);
        // Read before the step, since both branches below compare the final volume with the
        // starting one.
        const double V0 = d.P.Volume;
        d.Step({1e-3, 1e-3, 1e-3, 0, 0, 0}, 1e-6);
        if (tensileDamage != 0.0) {
            // With tensile damage on, the point ends without pressure and its volume goes back
            // exactly to the starting value, although the step expanded it.
            EXPECT_EQ(d.P.MeanStress, 0.0);
            EXPECT_EQ(d.P.Volume, V0);
        } else {
            // Held at the tensile limit, below the tensile strength, with the
            // volume that the bulk modulus gives that pressure.
            EXPECT_GT(d.P.MeanStress, 0.0);
            EXPECT_LT(d.P.MeanStress, 35e6 * 0.1);
            // Tension is positive, so p / K lowers the density and enlarges the volume: p = 1.94
            // MPa would give V0 / (1 - 1e-4).
            EXPECT_LT(RelDiff(d.P.Volume, V0 / (1.0 - d.P.MeanStress / rht.BulkModulus)), 1e-14);
        }
        EXPECT_TRUE(d.GuardIntact());
    }
}

TEST(RHT, ShearHardensThenDamagesAndSoftens)
{
    std::string console;
    auto m = MakeMaterial("RHT", RhoC, Rht(), "Gruneisen", ConcreteEos, &console);
    ASSERT_TRUE(m) << console;
    PointDriver d(*m);
    // Starts the point under 20 MPa of compression; every step then adds compression along with
    // the shear.
    d.P.MeanStress = -20e6;
    bool hardened = false;
    for (int i = 0; i < 60; ++i) {
        const double damageBefore = d[MPM::Damage];
        d.Step({-1e-4, -1e-4, -1e-4, 0, 0, 2e-3}, 1e-6);
        EXPECT_GE(d[MPM::Damage], damageBefore);
        // Plastic strain with damage still at zero proves that hardening comes first. The flag is
        // needed because damage is above zero by the end of the loop.
        if (d[MPM::EffectivePlasticStrain] > 0.0 && d[MPM::Damage] == 0.0)
            hardened = true;
    }
    EXPECT_TRUE(hardened);
    EXPECT_GT(d[MPM::Damage], 0.0);
    EXPECT_GT(d[MPM::SmoothedStrainRate], 0.0);
    EXPECT_TRUE(d.GuardIntact());
}

TEST(RHTInitialize, EquationOfStateIsMandatory)
{
    for (const char* keyword : {"RHT", "TCK_RHT"}) {
        std::string console;
        EXPECT_FALSE(MakeMaterial(keyword, RhoC, Rht(), "none", {}, &console));
        // Compares the whole console, so a second message would fail the test too. TCK_RHT gets no
        // k, m or KIC here, and still the equation of state is the only complaint.
        EXPECT_EQ(console, std::string("*** Input Error *** EOS is mandatory for ") + keyword + " material model\n");
    }
}

// ------------------------------------------------------------------ TCK

namespace {

std::map<std::string, double> Rock(std::map<std::string, double> extra = {})
{
    std::map<std::string, double> p = {{"Young", 5e10},   {"Poisson", 0.25}, {"Cohesion", 20e6},
                                       {"FrictionAngle", 0}, {"k", 1e24},    {"m", 6},
                                       {"KIC", 1e6}};
    for (const auto& e : extra)
        p[e.first] = e.second;
    return p;
}

} // namespace

TEST(TCK, ZeroFrictionAngleIsAVonMisesLimitOfTwiceTheCohesion)
{
    auto m = MakeMaterial("TCK", 2600, Rock());
    ASSERT_TRUE(m);
    PointDriver d(*m);
    // The starting rate is tiny but not zero; the crack size used in the next test has the rate in
    // its denominator.
    EXPECT_EQ(d[MPM::MaxVolumetricStrainRate], 1e-20);
    // G = 5e10 / 2.5 = 2e10, so each step adds a trial equivalent stress of sqrt(3) * 2e7 = 34.6
    // MPa. The first step stays elastic and the second passes 2 * 20 = 40 MPa.
    for (int i = 0; i < 5; ++i)
        d.Step({0, 0, 0, 0, 0, 1e-3}, 1e-6); // mean stress stays 0: the compression law
    EXPECT_LT(RelDiff(d[MPM::EquivalentStress], 40e6), 1e-12);
    EXPECT_GT(d[MPM::EffectivePlasticStrain], 0.0);
    EXPECT_EQ(d[MPM::Damage], 0.0);
    EXPECT_TRUE(d.GuardIntact());
}

TEST(TCK, TensionGrowsCracksAndDamageOnlyUpwards)
{
    auto m = MakeMaterial("TCK", 2600, Rock());
    ASSERT_TRUE(m);
    auto& tck = dynamic_cast<CMatTaylorChenKuszmaul&>(*m);
    PointDriver d(*m);
    d.Step({1e-4, 1e-4, 1e-4, 0, 0, 0}, 1e-6); // compression law from p = 0, ends in tension
    ASSERT_GT(d.P.MeanStress, 0.0);
    // Pressure and sound speed are saved before the second step, because its crack density uses
    // their values at the start. The density in the formula below is read after the step.
    const double p0 = d.P.MeanStress;
    const double c0 = d.P.SoundSpeed;
    d.Step({1e-4, 1e-4, 1e-4, 0, 0, 0}, 1e-6);
    // Crack density 2.5 k (p / K)^m a^2 with a = KIC / (c rho rate), at the pressure of the step's start.
    const double rate = (1e-4 + 1e-4 + 1e-4) / 1e-6;
    const double a = 1e6 / (c0 * d.Density() * rate);
    // The cap 0.5625 is 9 / 16, where 1 - 16 / 9 * Cd reaches zero: nuBar is then 0 and the damage
    // below is exactly 1. In this step p0 / K is about 3e-4 and Cd about 1.3e-4, so the cap isn't
    // active.
    const double Cd = std::min(2.5 * 1e24 * std::pow(p0 / tck.BulkModulus, 6.0) * a * a, 0.5625);
    EXPECT_LT(RelDiff(d[MPM::CrackDensity], Cd), 1e-12);
    const double nuBar = (1.0 - 16.0 / 9.0 * Cd) * 0.25;
    EXPECT_LT(RelDiff(d[MPM::Damage], Cd * 16.0 / 9.0 * (1.0 - nuBar * nuBar) / (1.0 - 2.0 * nuBar)), 1e-12);
    // An exact comparison, so regrouping the sum in rate could break it by the last bit.
    EXPECT_EQ(d[MPM::MaxVolumetricStrainRate], rate);
    // A point in tension stays in the tension law for the whole step, even
    // when the step compresses it; the damage never falls.
    const double D = d[MPM::Damage];
    d.Step({-1e-3, -1e-3, -1e-3, 0, 0, 0}, 1e-6);
    EXPECT_GE(d[MPM::Damage], D);
    EXPECT_EQ(d[MPM::EffectivePlasticStrain], 0.0);
}

TEST(TCK_HJC, CompactionCurveAndPerPointSoundSpeed)
{
    const std::map<std::string, double> p = {
        {"Young", 3.5e10}, {"Poisson", 0.2}, {"A", 0.79},    {"B", 1.6},      {"C", 0.007},   {"N", 0.61},
        {"epso", 1},       {"SFMax", 7},     {"fc", 48e6},   {"T", 4e6},      {"D1", 0.04},   {"D2", 1},
        {"EFMin", 0.01},   {"PCrush", 16e6}, {"MuCrush", 0.001}, {"PLock", 800e6}, {"MuLock", 0.1}, {"K1", 85e9},
        {"K2", -171e9},    {"K3", 208e9},    {"k", 1e24},    {"m", 6},        {"KIC", 1e6},   {"bq1", 0},
        {"bq2", 0}};
    auto m = MakeMaterial("TCK_HJC", 2440, p);
    ASSERT_TRUE(m);
    auto& tck = dynamic_cast<CMatTCK_HJC&>(*m);
    // Taken before any point is stepped, as the reference for the check at the end that stepping
    // leaves the material alone.
    const double undamaged = tck.ConstrainedModulus;
    const double Kc = 16e6 / 0.001;

    // Below MuCrush: linear with Kc.
    PointDriver a(*m);
    a.Step({-1e-4, -1e-4, -1e-4, 0, 0, 0}, 1e-6);
    const double muA = a.Density() / 2440.0 - 1.0;
    ASSERT_LT(muA, 0.001);
    EXPECT_LT(RelDiff(a.P.MeanStress, -Kc * muA), 1e-12);
    // 3 (1 - nu) / (1 + nu) turns a bulk modulus into the constrained modulus that sets the sound
    // speed; for nu = 0.2 it is 2.
    const double factor = 3.0 * 0.8 / 1.2;
    EXPECT_LT(RelDiff(a.P.SoundSpeed, std::sqrt(Kc * factor / a.Density())), 1e-12);

    // Part way up the crush curve: the point's own modulus gives its sound speed.
    PointDriver b(*m);
    b.Step({-2e-3, -2e-3, -2e-3, 0, 0, 0}, 1e-6);
    const double muB = b.Density() / 2440.0 - 1.0;
    // The end of the crush curve: 0.1 + 0.0094 * 1.1 = 0.110. The step gives mu of about 0.006, so
    // e is about 0.046 and the modulus about 1.9e10, between Kc = 1.6e10 and K1 = 8.5e10.
    const double MuPlock = 0.1 + 800e6 / 85e9 * 1.1;
    ASSERT_GT(muB, 0.001);
    ASSERT_LT(muB, MuPlock);
    const double e = (muB - 0.001) / (MuPlock - 0.001);
    EXPECT_LT(RelDiff(b.P.SoundSpeed, std::sqrt((Kc * (1.0 - e) + e * 85e9) * factor / b.Density())), 1e-12);
    EXPECT_GT(b[MPM::TckPlasticVolumetricStrain], 0.0);

    // The material keeps the undamaged modulus for every other point.
    EXPECT_EQ(tck.ConstrainedModulus, undamaged);
    TestPoint probe;
    // A fresh point must get the undamaged speed even though a and b, which share this material,
    // have just been stepped with other moduli.
    EXPECT_EQ(m->SoundSpeed(2440, probe.Ptr()), std::sqrt(undamaged / 2440));
    EXPECT_TRUE(a.GuardIntact());
    EXPECT_TRUE(b.GuardIntact());
}

TEST(RHT, RestoredCapSwitchNeedsNoEquationOfStateCheck)
{
    std::string console;
    auto m = MakeMaterial("RHT", RhoC, Rht(), "Gruneisen", ConcreteEos, &console);
    ASSERT_TRUE(m) << console;
    auto& rht = dynamic_cast<CMatRHT&>(*m);
    // Set by hand because initialization with this equation of state leaves the cap off, as the
    // tension test checks. The restored object never goes through Initialize.
    rht.CapOn = 1;
    rht.CapPo = 2e8;
    CMatRHT restored;
    ASSERT_TRUE(RoundTrip([&](CDatabaseFile& f) { return m->Serialize(f); },
                          [&](CDatabaseFile& f) { return restored.Unserialize(f); }));
    EXPECT_EQ(restored.CapOn, 1);
    EXPECT_EQ(restored.CapPo, 2e8);
    // The test doesn't set this value itself; it is fc / 3 and must be there after the restore as
    // well.
    EXPECT_EQ(restored.CapPu, 35e6 / 3.0);
}
