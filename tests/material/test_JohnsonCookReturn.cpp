#include "MaterialTestUtil.h"
#include "PointDriver.h"

#include <algorithm>

// The Johnson-Cook models driven at constant strain rate: the stress stays
// on the flow stress at the point's own plastic strain, plastic strain rate
// and temperature at every rate and step size, and agrees with an
// independent integration of the flow rule.

namespace {

// OFHC copper with a Mie-Gruneisen pressure.
constexpr double Rho = 8960.0;
constexpr double E = 1.24e11;
constexpr double Nu = 0.34;
constexpr double A = 9.0e7, B = 2.92e8, N = 0.31, C = 0.025, M = 1.09, Epso = 1.0;
constexpr double RoomT = 293.0, Melt = 1356.0, SpecHeat = 383.0, Beta = 0.9;
const double G = E / (2.0 * (1.0 + Nu));

std::unique_ptr<CMatGeneric> Copper(const std::string& keyword = "JohnsonCook")
{
    std::map<std::string, double> p = {{"Young", E}, {"Poisson", Nu}, {"Yield0", A}, {"B", B}, {"n", N},
                                       {"C", C},     {"epso", Epso}};
    if (keyword == "JohnsonCook")
        p.insert({{"m", M}, {"melt", Melt}, {"SpecHeat", SpecHeat}, {"PlasticWorkCoefficient", Beta}});
    if (keyword == "JohnsonCook_1D")
        p.insert({{"m", M}, {"melt", Melt}, {"roomt", RoomT}, {"plaworkcoef", Beta / SpecHeat}});
    if (keyword.find("_1D") != std::string::npos)
        return MakeMaterial(keyword, Rho, p);
    return MakeMaterial(keyword, Rho, p, "Gruneisen", {{"C0", 3940}, {"S1", 1.49}, {"gamma0", 2.02}});
}

// Johnson-Cook flow stress at plastic strain ep, plastic strain rate and
// temperature T (no softening when thermal is false).
double FlowStress(double ep, double rate, double T, bool thermal = true)
{
    const double Tstar = std::min(std::max((T - RoomT) / (Melt - RoomT), 0.0), 1.0);
    const double softening = thermal ? 1.0 - std::pow(Tstar, M) : 1.0;
    return softening * (A + B * std::pow(ep, N)) * (1.0 + C * std::log(std::max(rate / Epso, 0.001)));
}

double VonMises(PointDriver& d)
{
    const double xx = d[MPM::DevStressXX], yy = d[MPM::DevStressYY], zz = d[MPM::DevStressZZ];
    const double yz = d[MPM::DevStressYZ], xz = d[MPM::DevStressXZ], xy = d[MPM::DevStressXY];
    return std::sqrt(1.5 * (xx * xx + yy * yy + zz * zz + 2.0 * (yz * yz + xz * xz + xy * xy)));
}

// One point strained at a constant equivalent rate: isochoric uniaxial
// compression along x for the solid models, axial tension for the bars
// (which yield in tension only). Keeps the plastic strain rate of the last
// step.
struct RateDrive {
    PointDriver& D;
    bool Bar;
    double Rate;
    double Dt;
    long Steps = 0;
    double PlasticRate = 0.0;

    // Steps on to the total equivalent strain `strain`.
    void To(double strain)
    {
        const double h = Rate * Dt;
        const long last = std::lround(strain / h);
        for (; Steps < last; ++Steps) {
            const double before = D[MPM::EffectivePlasticStrain];
            if (Bar)
                D.Step({h, 0, 0, 0, 0, 0}, Dt);
            else
                D.Step({-h, 0.5 * h, 0.5 * h, 0, 0, 0}, Dt);
            PlasticRate = (D[MPM::EffectivePlasticStrain] - before) / Dt;
        }
    }
    double Strain() const { return Steps * Rate * Dt; }
    double Stress() { return Bar ? D.P.MeanStress : VonMises(D); }
};

// An independent integration of the rate-dependent flow rule in isochoric
// uniaxial compression: strain steps of h at the given rate, each step's
// plastic increment x found by bisection on
//   sigma + 3G (h - x) = flow stress(ep + x, x / (h / rate), T),
// with adiabatic heating by the fraction Beta of the plastic work.
struct Reference {
    double Rate;
    double Stress = 0.0, Plastic = 0.0, T = RoomT, Strain = 0.0;

    void To(double strain, double h = 1e-5)
    {
        while (Strain < strain - 0.5 * h) {
            const double dt = h / Rate;
            const double trial = Stress + 3.0 * G * h;
            auto residual = [&](double x) { return trial - 3.0 * G * x - FlowStress(Plastic + x, x / dt, T); };
            double x = 0.0;
            if (residual(0.0) > 0.0) {
                double lo = 0.0, hi = trial / (3.0 * G);
                for (int i = 0; i < 200 && hi - lo > 1e-16 * hi; ++i)
                    (residual(0.5 * (lo + hi)) > 0.0 ? lo : hi) = 0.5 * (lo + hi);
                x = 0.5 * (lo + hi);
            }
            Stress = trial - 3.0 * G * x;
            Plastic += x;
            T += Beta * Stress * x / (Rho * SpecHeat);
            Strain += h;
        }
    }
};

struct RateCase {
    double Rate;
    double Dt;
    double LastStrain;
};

class JohnsonCookRate : public testing::TestWithParam<RateCase>
{
};

} // namespace

// Isochoric compression of one copper point at 0.5 /s to 1e4 /s with time
// steps of 1e-7 s and 1e-8 s (strain steps from 5e-9 to 1e-3): at 0.05 and
// 0.5 the von Mises stress is the flow stress at the point's own plastic
// strain, rate and temperature, the plastic strain is the strain less the
// elastic part, and both agree with the independent integration. The
// slowest rows at 1e-8 s stop at 0.05 (up to 1e7 steps): the step size is
// what they test, and the 1e-7 s rows carry those rates on to 0.5.
TEST_P(JohnsonCookRate, CompressionStaysOnTheFlowStressAtItsOwnRate)
{
    const RateCase c = GetParam();
    auto m = Copper();
    ASSERT_TRUE(m);
    PointDriver d(*m);
    RateDrive drive{d, false, c.Rate, c.Dt};
    Reference ref{c.Rate};
    for (double strain : {0.05, 0.5}) {
        if (strain > c.LastStrain)
            break;
        SCOPED_TRACE(strain);
        drive.To(strain);
        ref.To(strain);
        const double sigma = VonMises(d);
        const double ep = d[MPM::EffectivePlasticStrain];
        const double T = d[MPM::Temperature];
        EXPECT_LT(RelDiff(sigma, FlowStress(ep, drive.PlasticRate, T)), 5e-3);
        EXPECT_LT(RelDiff(ep, drive.Strain() - sigma / (3.0 * G)), 1e-2);
        EXPECT_LT(RelDiff(sigma, ref.Stress), 5e-3);
        EXPECT_LT(RelDiff(ep, ref.Plastic), 1e-2);
        EXPECT_LT(RelDiff(T - RoomT, ref.T - RoomT), 1e-2);
    }
    EXPECT_TRUE(d.GuardIntact());
}

INSTANTIATE_TEST_SUITE_P(Table, JohnsonCookRate,
                         testing::Values(RateCase{0.5, 1e-7, 0.5}, RateCase{1, 1e-7, 0.5}, RateCase{3, 1e-7, 0.5},
                                         RateCase{10, 1e-7, 0.5}, RateCase{1e2, 1e-7, 0.5},
                                         RateCase{1e3, 1e-7, 0.5}, RateCase{1e4, 1e-7, 0.5},
                                         RateCase{0.5, 1e-8, 0.05}, RateCase{1, 1e-8, 0.05},
                                         RateCase{3, 1e-8, 0.05}, RateCase{10, 1e-8, 0.5},
                                         RateCase{1e2, 1e-8, 0.5}, RateCase{1e3, 1e-8, 0.5},
                                         RateCase{1e4, 1e-8, 0.5}),
                         [](const testing::TestParamInfo<RateCase>& info) {
                             // "Rate0p5_Dt1em7": the rate per second and the time step.
                             std::string rate = std::to_string(info.param.Rate);
                             rate.erase(rate.find_last_not_of('0') + 1);
                             if (rate.back() == '.')
                                 rate.pop_back();
                             std::replace(rate.begin(), rate.end(), '.', 'p');
                             return "Rate" + rate + (info.param.Dt > 5e-8 ? "_Dt1em7" : "_Dt1em8");
                         });

TEST(JohnsonCookReturn, AdiabaticHeatingIsTheIntegratedPlasticWork)
{
    // Compression to 1.5 at 1e3 /s: the temperature rise against the
    // integration of Beta * sigma * dep / (rho c) with thermal softening.
    auto m = Copper();
    ASSERT_TRUE(m);
    PointDriver d(*m);
    RateDrive drive{d, false, 1e3, 1e-7};
    drive.To(1.5);
    Reference ref{1e3};
    ref.To(1.5);
    EXPECT_GT(d[MPM::Temperature] - RoomT, 100.0);
    EXPECT_LT(RelDiff(d[MPM::Temperature] - RoomT, ref.T - RoomT), 5e-3);
    EXPECT_LT(RelDiff(VonMises(d), ref.Stress), 5e-3);
}

TEST(JohnsonCookReturn, HighRatesKeepThePreviousResults)
{
    // Results of the tangent update the models had before: the same
    // compression at 1e2 /s and above, where each step strains by 1e-5 or
    // more. Its plastic strain drifted above strain - sigma / 3G by up to
    // 0.7 %, so the plastic strain and the heat of its plastic work are held
    // to 1 %.
    struct Case {
        double Dt, Rate, Strain, Stress, Plastic, T;
    };
    const std::vector<Case> before = {
        {1e-07, 100, 0.05, 227306421, 0.0483127803, 295.500547},
        {1e-07, 100, 0.5, 352796150, 0.497441288, 331.697826},
        {1e-07, 1000, 0.05, 239127920, 0.0484354511, 295.638601},
        {1e-07, 1000, 0.5, 370454843, 0.497564286, 333.680649},
        {1e-07, 10000, 0.05, 250936064, 0.048527121, 295.786441},
        {1e-07, 10000, 0.5, 388069518, 0.497654454, 335.685472},
        {1e-08, 1000, 0.05, 239028898, 0.0483193832, 295.629988},
        {1e-08, 1000, 0.5, 370437047, 0.497447919, 333.666318},
        {1e-08, 10000, 0.05, 250711005, 0.048281428, 295.757924},
        {1e-08, 10000, 0.5, 388015516, 0.497409615, 335.630427},
    };
    for (const Case& c : before) {
        SCOPED_TRACE(testing::Message() << c.Rate << " /s, dt " << c.Dt << ", strain " << c.Strain);
        auto m = Copper();
        PointDriver d(*m);
        RateDrive drive{d, false, c.Rate, c.Dt};
        drive.To(c.Strain);
        EXPECT_LT(RelDiff(VonMises(d), c.Stress), 5e-3);
        EXPECT_LT(RelDiff(d[MPM::EffectivePlasticStrain], c.Plastic), 1e-2);
        EXPECT_LT(RelDiff(d[MPM::Temperature] - RoomT, c.T - RoomT), 1e-2);
    }
}

TEST(JohnsonCookReturn, SlowStrainingHardensTheSimplifiedAndBarModels)
{
    // 0.5 /s in steps of 5e-8: the models that share the return keep their
    // plastic strain. A bar returns with 3G like the solid models, so its
    // plastic strain is (E eps - sigma) / 3G.
    for (const char* keyword : {"SimJohnsonCook", "JohnsonCook_1D", "SimJohnsonCook_1D"}) {
        SCOPED_TRACE(keyword);
        auto m = Copper(keyword);
        ASSERT_TRUE(m);
        PointDriver d(*m);
        const bool bar = std::string(keyword).find("_1D") != std::string::npos;
        RateDrive drive{d, bar, 0.5, 1e-7};
        drive.To(0.05);
        const double sigma = drive.Stress();
        const double ep = d[MPM::EffectivePlasticStrain];
        const bool thermal = std::string(keyword) == "JohnsonCook_1D";
        const double T = thermal ? d[MPM::Temperature] : RoomT;
        EXPECT_LT(RelDiff(sigma, FlowStress(ep, drive.PlasticRate, T, thermal)), 5e-3);
        const double expected = bar ? (E * drive.Strain() - sigma) / (3.0 * G) : drive.Strain() - sigma / (3.0 * G);
        EXPECT_LT(RelDiff(ep, expected), 1e-2);
        EXPECT_GT(sigma, 1.5e8);
        EXPECT_TRUE(d.GuardIntact());
    }
}
