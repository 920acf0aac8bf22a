/*
 * Tests the equation-of-state models against closed forms, finite differences and exact console
 * text. A model is made through MakeEOS, or built directly where a refusal or a restart is under
 * test, and is then driven with a TestPoint whose Volume, InternalEnergy and MeanStress describe
 * the material state. UpdatePressure returns a mean stress, so compression gives negative values
 * and expected pressures carry a leading minus. Failure is a flag on the point, while results such
 * as PH or PlasticVolumetricStrain stay in the model and describe its last call. The tabulated
 * model also needs a file on disk, which TableFolder creates and removes.
 */
#include "MaterialTestUtil.h"
#include "material/EOSAnalytic.h"
#include "material/EOSCrush.h"
#include "material/EOSTable.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace {

// A folder holding a "zbig.dat" for the tabulated model: 3 energies x 2
// compressions, pressure = 1e9 * compression + 10 * energy.
struct TableFolder {
    std::string Dir;
    // Empty content selects the default table, so a test that wants a file without numbers has to
    // pass a blank instead.
    explicit TableFolder(const std::string& content = "")
    {
        // mkdtemp overwrites the six X characters in place, so the template must be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/orvantide_zbigXXXXXX";
        Dir = mkdtemp(name);
        // File names are appended directly to Dir, here and through InputFolder, so the slash has
        // to be part of it.
        Dir += "/";
        std::ofstream out(Dir + "zbig.dat");
        out << (content.empty() ? DefaultTable() : content);
    }
    ~TableFolder()
    {
        // The file goes first because rmdir removes only an empty directory.
        std::remove((Dir + "zbig.dat").c_str());
        rmdir(Dir.c_str());
    }
    // Energy runs fastest and the larger compression comes first. The columns are energy,
    // compression, pressure, temperature and two fillers, so the second row is 1000, 0.2, 1e9 *
    // 0.2 + 10 * 1000 = 2.0001e8, 1300, 7, 0. The stream's default six digits hold these pressures
    // without rounding, which the interpolation tests rely on.
    static std::string DefaultTable()
    {
        std::ostringstream os;
        const double vs[2] = {0.2, 0.0};
        for (double v : vs)
            for (int i = 0; i < 3; ++i) {
                const double e = 1000.0 * i;
                os << e << " " << v << " " << 1e9 * v + 10.0 * e << " " << 300 + e << " 7 0\n";
            }
        return os.str();
    }
};

struct EOSCase {
    const char* Keyword;
    const char* DisplayName;
    std::map<std::string, double> Parameters;
};

// One row per registered model, with parameters that Initialize accepts. The order matters: the
// crush test takes its parameters from index 4, so new rows belong at the end. The PAlpha row
// chooses solid model 3 and therefore also carries the Gruneisen constants C0, S1 and gamma0.
const std::vector<EOSCase>& EOSCases()
{
    static const std::vector<EOSCase> cases = {
        {"Polynomial", "Polynomial of LS-Dyna", {{"c1", 2e10}, {"c2", 1e10}, {"c4", 0.5}, {"E0", 1e5}}},
        {"Gruneisen", "Mie-Gruneisen EOS", {{"C0", 5328}, {"S1", 1.338}, {"gamma0", 2.0}, {"simplified", 1}}},
        {"Table", "Table", {{"C0", 5328}, {"S1", 1.338}, {"gamma0", 2.0}}},
        {"JWL", "JWL", {{"A", 3.712e11}, {"B", 3.231e9}, {"R1", 4.15}, {"R2", 0.95}, {"w", 0.3}, {"C0", 6930}}},
        {"HolmquistJohnsonCook",
         "HolmquistJohnsonCook",
         {{"PCrush", 16e6}, {"MuCrush", 0.001}, {"K1", 85e9}, {"K2", -171e9}, {"K3", 208e9}, {"PLock", 800e6},
          {"MuLock", 0.1}, {"Poisson", 0.2}}},
        {"Polynomial2", "Polynomial of Autodyn", {{"A1", 7.5e10}, {"A2", 1e11}, {"B0", 0.5}, {"B1", 0.5}, {"T1", 7.5e10}}},
        {"PAlpha",
         "PAlpha",
         {{"Plock", 1e9}, {"Pcrush", 1e7}, {"n", 3}, {"rho0s", 2700}, {"EOSID", 3}, {"C0", 5328}, {"S1", 1.338},
          {"gamma0", 2.0}}},
        {"IdealGas", "Ideal Gas", {{"gamma0", 1.4}, {"p0", 0}, {"E0", 2.5e5}}},
        {"IncompressibleFlow", "Incompressible Flow", {{"C0", 1500}, {"p0", 1e5}}},
        {"Murnaghan", "Murnaghan from Pam-Crash", {{"B", 3.3e8}, {"Gamma", 7}, {"p0", 1e5}, {"pcutoff", -1e6}}},
    };
    return cases;
}

// Returns null both for an unknown keyword and for parameters that Initialize refuses; the console
// text tells the second case apart. The model goes on writing to the console after this call, so
// the stream must live as long as the model is used.
std::unique_ptr<CEOSGeneric> MakeEOS(const std::string& keyword, const std::map<std::string, double>& parameters,
                                     double density, std::ostream& console, const std::string& folder = "Null")
{
    std::unique_ptr<CEOSGeneric> eos = CreateEOSByKeyword(keyword);
    if (!eos)
        return nullptr;
    eos->SetConsole(console);
    // Has to precede Initialize, since the tabulated model reads its file from this folder during
    // set-up.
    eos->InputFolder = folder;
    if (!eos->Initialize(parameters, density))
        return nullptr;
    return eos;
}

// Two models with equal reports agree in what Write prints, which lets the restart test compare
// any kind of model without knowing its members.
std::string Report(CEOSGeneric& eos)
{
    std::ostringstream os;
    eos.Write(os);
    return os.str();
}

} // namespace

TEST(EOSTable, EveryRowCreatedByKeywordAndByNameAndRestoredWithTheSameReport)
{
    TableFolder folder;
    // A model added to the registry without a row in EOSCases stops the test here, before the loop
    // could pass without covering it.
    ASSERT_EQ(EOSKinds().size(), EOSCases().size());
    for (const EOSCase& c : EOSCases()) {
        SCOPED_TRACE(c.Keyword);
        std::ostringstream console;
        std::unique_ptr<CEOSGeneric> eos = MakeEOS(c.Keyword, c.Parameters, 2700.0, console, folder.Dir);
        ASSERT_TRUE(eos);
        EXPECT_EQ(eos->Name(), c.DisplayName);
        ASSERT_TRUE(CreateEOSByName(c.DisplayName));
        EXPECT_EQ(CreateEOSByName(c.DisplayName)->Name(), c.DisplayName);

        // The copy is made from the display name alone, the way a restart finds its model. Console
        // and folder are not taken from the record, so they are set before Unserialize, which for
        // the tabulated model reads the file again.
        std::unique_ptr<CEOSGeneric> restored = CreateEOSByName(eos->Name());
        restored->SetConsole(console);
        restored->InputFolder = folder.Dir;
        EXPECT_TRUE(RoundTrip([&](CDatabaseFile& f) { return eos->Serialize(f); },
                              [&](CDatabaseFile& f) { return restored->Unserialize(f); }));
        EXPECT_EQ(Report(*restored), Report(*eos));
        EXPECT_EQ(restored->SoundSpeed(), eos->SoundSpeed());
        EXPECT_EQ(restored->ParticleProperties, eos->ParticleProperties);
    }
    EXPECT_FALSE(CreateEOSByKeyword("Gruneisen2"));
    EXPECT_FALSE(CreateEOSByKeyword("none"));
    // Keywords and display names are separate key sets: "Gruneisen" is a keyword, but the model's
    // display name is "Mie-Gruneisen EOS", so the lookup by name finds nothing.
    EXPECT_FALSE(CreateEOSByName("Gruneisen"));
}

// An unrecognised name neither fails the set-up nor touches a member; A and C0 keep their zero
// defaults. The failure criteria behave differently and refuse such names.
TEST(EOSGeneric, UnknownParametersAreIgnored)
{
    CEOSJWL jwl;
    EXPECT_TRUE(jwl.Initialize({{"nonsense", 3.0}}, 1000.0));
    EXPECT_EQ(jwl.A, 0.0);
    EXPECT_EQ(jwl.C0, 0.0);
}

TEST(EOSGruneisen, ReportText)
{
    std::ostringstream console;
    auto eos = MakeEOS("Gruneisen", {{"C0", 5328}, {"S1", 1.5}, {"gamma0", 2.0}}, 2700.0, console);
    EXPECT_EQ(Report(*eos), "EOS Type: Mie-Gruneisen EOS\nc0          S1          Gamma0\n5328 1.5 2\n\n");
}

// With gamma0 = 0 the energy term drops out, so the nonzero energy and halfDV passed in must not
// matter. For mu = 0.1, eta = 1 - 1/1.1 = 0.0909 and the Hugoniot pressure is 2.25e9 * 0.0909 / (1
// - 0.1818)^2, about 3.06e8.
TEST(EOSGruneisen, CompressionWithoutGammaIsTheHugoniotPressure)
{
    const double rho0 = 1000.0, C0 = 1500.0, S1 = 2.0;
    std::ostringstream console;
    auto eos = MakeEOS("Gruneisen", {{"C0", C0}, {"S1", S1}, {"gamma0", 0.0}}, rho0, console);
    // For S1 = 2 the compression limit is 0.5 / (2 - 1) = 0.5. The last value, 0.49, stays just
    // below it, which is why no point may fail.
    for (double mu : {1e-3, 0.1, 0.3, 0.49}) {
        TestPoint pt;
        const double rho = rho0 * (1.0 + mu);
        pt->Volume = 1e-6 / rho;
        const double eta = 1.0 - rho0 / rho;
        const double hugoniot = rho0 * C0 * C0 * eta / ((1.0 - S1 * eta) * (1.0 - S1 * eta));
        EXPECT_LT(RelDiff(eos->UpdatePressure(rho0, rho, pt.Ptr(), -1e-9, 123.0), -hugoniot), 1e-12) << mu;
        EXPECT_FALSE(pt->Failed);
    }
}

TEST(EOSGruneisen, TensionReferenceAndLimit)
{
    const double rho0 = 2700.0;
    std::ostringstream console;
    auto eos = MakeEOS("Gruneisen", {{"C0", 5328}, {"S1", 1.338}, {"gamma0", 2.0}}, rho0, console);
    // The cast relies on the keyword above creating exactly this class; it gives access to the
    // limit values that the base class does not offer.
    auto* g = static_cast<CEOSGruneisen*>(eos.get());
    TestPoint pt;
    pt->Volume = 1e-6;
    // Reference state and tension ignore energy and halfDV.
    EXPECT_EQ(eos->UpdatePressure(rho0, rho0, pt.Ptr(), 0.5, 1e9), 0.0);
    EXPECT_EQ(eos->SoundSpeed(rho0, rho0, 0.0, 0.0, pt.Ptr()), 5328.0);
    const double c1 = rho0 * 5328.0 * 5328.0;
    // At 0.9 rho0 the result is +0.1 * c1, about 7.66e9, positive because the point is in tension.
    // The exact comparison needs the same order of operations as the model, so don't simplify the
    // expression.
    EXPECT_EQ(eos->UpdatePressure(rho0, 0.9 * rho0, pt.Ptr(), 7.0, 1e9), -(c1 * (0.9 - 1.0)));
    // Beyond the compression limit 0.5 / (S1 - 1): failed, linear continuation.
    EXPECT_DOUBLE_EQ(g->MuLimit, 0.5 / 0.338);
    // The limit is about 1.479, so this mu is about 1.579 and lies 0.1 past it. That distance is
    // the 0.1 which multiplies SlopeAtLimit below.
    const double mu = g->MuLimit + 0.1;
    const double rho = rho0 * (1.0 + mu);
    pt->Volume = 1e-6;
    const double p = eos->UpdatePressure(rho0, rho, pt.Ptr(), 0.0, 0.0);
    EXPECT_TRUE(pt->Failed);
    const double PH = 0.1 * g->SlopeAtLimit + g->PressureAtLimit;
    // Energy and halfDV are zero, so only the Hugoniot part remains. Its factor uses gamma0 scaled
    // by rho0 / rho: 1 - mu / (1 + mu) = 1 - 1.579 / 2.579, about 0.388.
    EXPECT_LT(RelDiff(p, -(1.0 - 0.5 * rho0 * 2.0 / rho * mu) * PH), 1e-12);
    // A failed point has no sound speed from this model.
    EXPECT_EQ(eos->SoundSpeed(rho0, rho, 0.0, 0.0, pt.Ptr()), 0.0);
}

// The sound speed of a solid with strength: at rest and in tension the bulk
// part C0 with the shear term 4 G / (3 rho), which the compressed branch
// tends to as mu falls to 0. C0 alone at rest made a Johnson-Cook steel's
// first step 28 % longer than its step once compressed (4569 against 5834
// m/s), and a strike within that first step gained energy.
TEST(EOSGruneisen, SoundSpeedAtRestAndInTensionHasTheShearTerm)
{
    // The shear modulus comes from a Young's modulus of 2e11 and a Poisson ratio of 0.29, giving G
    // = 7.75e10. Then 4 G / (3 rho0) = 1.317e7 and C0^2 = 2.088e7, whose sum has the root 5834.6.
    const double rho0 = 7850.0, C0 = 4569.0, G = 2.0e11 / (2.0 * 1.29);
    std::ostringstream console;
    auto eos = MakeEOS("Gruneisen", {{"C0", C0}, {"S1", 1.49}, {"gamma0", 2.17}}, rho0, console);
    for (double mu : {0.0, -1e-3, -0.1}) {
        TestPoint pt;
        pt->Volume = 1e-9;
        const double rho = rho0 * (1.0 + mu);
        EXPECT_LT(RelDiff(eos->SoundSpeed(rho0, rho, G, 0.0, pt.Ptr()), std::sqrt(C0 * C0 + 4.0 * G / (3.0 * rho))),
                  1e-14)
            << mu;
    }
    // Two points keep state left by the first call out of the second.
    TestPoint rest, compressed;
    rest->Volume = compressed->Volume = 1e-9;
    const double atRest = eos->SoundSpeed(rho0, rho0, G, 0.0, rest.Ptr());
    EXPECT_NEAR(atRest, 5834.0, 1.0);
    // A compression of 1e-9 takes the compressed branch but should change the speed by next to
    // nothing, so a jump between the two branches would show here.
    EXPECT_LT(RelDiff(eos->SoundSpeed(rho0, rho0 * (1.0 + 1e-9), G, 0.0, compressed.Ptr()), atRest), 1e-8);
}

// A restored model must continue the run without any drift, hence the exact comparisons. With the
// limit at about 1.479, the compressions 0.5 and 1.2 test the curve below it and 2.0 the linear
// continuation above it. Each model gets its own point because UpdatePressure may set Failed.
TEST(EOSGruneisen, RestoredObjectGivesBitIdenticalPressureAboveTheLimit)
{
    const double rho0 = 2700.0;
    std::ostringstream console;
    auto eos = MakeEOS("Gruneisen", {{"C0", 5328}, {"S1", 1.338}, {"gamma0", 2.0}}, rho0, console);
    CEOSGruneisen restored;
    ASSERT_TRUE(RoundTrip([&](CDatabaseFile& f) { return eos->Serialize(f); },
                          [&](CDatabaseFile& f) { return restored.Unserialize(f); }));
    EXPECT_EQ(restored.MuLimit, static_cast<CEOSGruneisen*>(eos.get())->MuLimit);
    for (double mu : {0.5, 1.2, 2.0}) {
        TestPoint a, b;
        a->Volume = b->Volume = 2e-6;
        const double rho = rho0 * (1.0 + mu);
        EXPECT_EQ(eos->UpdatePressure(rho0, rho, a.Ptr(), -1e-8, 3.0),
                  restored.UpdatePressure(rho0, rho, b.Ptr(), -1e-8, 3.0));
        EXPECT_EQ(a->Failed, b->Failed);
    }
}

TEST(EOSGruneisen, EnergyCouplingIsImplicit)
{
    // The returned pressure is consistent with the end-of-step energy
    // energy + result * halfDV.
    const double rho0 = 2700.0, rho = 3000.0;
    std::ostringstream console;
    auto eos = MakeEOS("Gruneisen", {{"C0", 5328}, {"S1", 1.338}, {"gamma0", 2.0}}, rho0, console);
    auto* g = static_cast<CEOSGruneisen*>(eos.get());
    TestPoint pt;
    pt->Volume = 1e-6;
    // V0 is the volume the mass had at rho0, 1e-6 * 3000 / 2700 = 1.11e-6. Energy enters the
    // pressure per reference volume, as gamma0 * E / V0.
    const double V0 = pt->Volume * rho / rho0, E = 50.0, halfDV = -2e-8;
    const double sigma = eos->UpdatePressure(rho0, rho, pt.Ptr(), halfDV, E);
    const double mu = rho / rho0 - 1.0;
    // Gamma and PH are those of the UpdatePressure call above and must be read after it. The 2.0
    // is gamma0. In compression both sigma and halfDV are negative, so their product adds energy.
    const double pEnd = (1.0 - 0.5 * g->Gamma * mu) * g->PH + 2.0 * (E + sigma * halfDV) / V0;
    EXPECT_LT(RelDiff(sigma, -pEnd), 1e-12);
}

TEST(EOSPolynomial, OnlyC1IsLinearAndSoundSpeedIsTheIsentropicSlope)
{
    std::ostringstream console;
    auto lin = MakeEOS("Polynomial", {{"c1", 2e10}}, 2000.0, console);
    TestPoint pt;
    pt->Volume = 1e-6;
    // Without c4, c5 and c6 the energy of 1e6 has no effect: 10 % compression gives -2e10 * 0.1 =
    // -2e9.
    EXPECT_DOUBLE_EQ(lin->UpdatePressure(2000.0, 2200.0, pt.Ptr(), 0.0, 1e6), -2e10 * (2200.0 / 2000.0 - 1.0));
    EXPECT_DOUBLE_EQ(lin->SoundSpeed(), std::sqrt(2e10 / 2000.0));
    auto noC4 = MakeEOS("Polynomial", {{"c1", 2e10}, {"c5", 3.0}}, 2000.0, console);
    // The energy coefficient is c5 * mu here, which is zero at the reference density, so the
    // energy of 1e6 must not show. Comparing with -0.0 also accepts +0.0, since the two are equal.
    EXPECT_EQ(noC4->UpdatePressure(2000.0, 2000.0, pt.Ptr(), 0.0, 1e6), -0.0);
    EXPECT_EQ(noC4->UpdatePressure(2000.0, 2000.0, pt.Ptr(), 0.0, 0.0), -0.0);

    // c^2 = dp/drho at constant energy per reference volume + p B rho0 / rho^2.
    const std::map<std::string, double> par = {{"c0", 1e5}, {"c1", 2e10}, {"c2", 1e10}, {"c3", 3e9},
                                               {"c4", 0.5}, {"c5", 0.3},  {"c6", 0.2}};
    auto eos = MakeEOS("Polynomial", par, 2000.0, console);
    const double rho0 = 2000.0, rho = 2300.0, mass = 2e-3, E = 40.0;
    // The volume follows the density at fixed mass, so the reference volume stays at 2e-3 / 2000 =
    // 1e-6 and the energy per reference volume stays constant. The derivative taken from this
    // function is therefore the one in the formula above. The minus sign turns mean stress into
    // pressure.
    auto pressure = [&](double r) {
        TestPoint q;
        q->Volume = mass / r;
        return -eos->UpdatePressure(rho0, r, q.Ptr(), 0.0, E);
    };
    // A central difference cancels the first-order error; a step of 1e-3 on a density of 2300
    // keeps the quotient within the relative tolerance of 1e-6 used below.
    const double h = 1e-3;
    const double dpdrho = (pressure(rho + h) - pressure(rho - h)) / (2 * h);
    const double mu = rho / rho0 - 1.0;
    // At mu = 0.15 this is 0.5 + 0.045 + 0.0045 = 0.5495.
    const double B = 0.5 + 0.3 * mu + 0.2 * mu * mu;
    const double p = pressure(rho);
    // The point gets the same volume, energy and pressure as the difference quotient, so both
    // sides of the comparison describe one state.
    pt->Volume = mass / rho;
    pt->InternalEnergy = E;
    pt->MeanStress = -p;
    const double c = eos->SoundSpeed(rho0, rho, 0.0, 0.0, pt.Ptr());
    EXPECT_NEAR(c * c, dpdrho + p * B * rho0 / (rho * rho), 1e-6 * c * c);
}

TEST(EOSAnalytic, ClosedFormValues)
{
    std::ostringstream console;
    TestPoint pt;
    pt->Volume = 1e-6;
    // Polynomial2 at mu = 0 uses the tension branch: -B0 E / V0 / (1 + B0 halfDV / V0).
    auto p2 = MakeEOS("Polynomial2", {{"A1", 7e10}, {"B0", 0.5}, {"B1", 2.0}, {"T1", 5e10}}, 1000.0, console);
    // The numbers give -5e6 / 1.005, about -4.975e6. The denominator comes from solving for the
    // energy at the end of the step. B1 has no influence at mu = 0.
    EXPECT_DOUBLE_EQ(p2->UpdatePressure(1000.0, 1000.0, pt.Ptr(), 1e-8, 10.0), -(0.5 * 10.0 / 1e-6) / (1.0 + 0.5 * 1e-8 / 1e-6));
    // T1 rather than A1 sets the speed at rest, in line with the tension branch being used at mu =
    // 0: sqrt(5e10 / 1000), about 7071.
    EXPECT_DOUBLE_EQ(p2->SoundSpeed(), std::sqrt(5e10 / 1000.0));
    // JWL at the reference density with no energy.
    const double A = 3.712e11, B = 3.231e9, R1 = 4.15, R2 = 0.95, w = 0.3;
    auto jwl = MakeEOS("JWL", {{"A", A}, {"B", B}, {"R1", R1}, {"R2", R2}, {"w", w}}, 1630.0, console);
    // At a relative volume of 1 the exponents reduce to -R1 and -R2, and without energy only the
    // two exponential terms remain.
    EXPECT_DOUBLE_EQ(jwl->UpdatePressure(1630.0, 1630.0, pt.Ptr(), 0.0, 0.0),
                     -((B - w * B / R2) * std::exp(-R2) + (A - w * A / R1) * std::exp(-R1)));
    // Incompressible flow and ideal gas.
    auto flow = MakeEOS("IncompressibleFlow", {{"C0", 1500}, {"p0", 1e5}}, 1000.0, console);
    // At the reference density the flow model returns -p0 whatever energy and halfDV are.
    EXPECT_EQ(flow->UpdatePressure(1000.0, 1000.0, pt.Ptr(), 0.3, 5.0), -1e5);
    auto gas1 = MakeEOS("IdealGas", {{"gamma0", 1.0}, {"p0", 3e4}, {"E0", 2e5}}, 1.2, console);
    pt->InternalEnergy = 7.0;
    // gamma0 = 1 makes the factor gamma0 - 1 zero, so the energy of 7 adds nothing and p0 alone is
    // left.
    EXPECT_EQ(gas1->UpdatePressure(1.2, 1.3, pt.Ptr(), 1e-8, 7.0), -3e4);
    EXPECT_EQ(gas1->SoundSpeed(1.2, 1.3, 0.0, 0.0, pt.Ptr()), 0.0);
    // Murnaghan: -(B (rho/rho0)^Gamma + p0 - B).
    auto mur = MakeEOS("Murnaghan", {{"B", 3.3e8}, {"Gamma", 7}, {"p0", 1e5}}, 1000.0, console);
    // 1.01^7 is about 1.0721, so the pressure is 3.3e8 * 0.0721 + 1e5, about 2.39e7.
    EXPECT_DOUBLE_EQ(mur->UpdatePressure(1000.0, 1010.0, pt.Ptr(), 0.0, 0.0),
                     -(3.3e8 * std::pow(1.01, 7.0) + 1e5 - 3.3e8));
    // None of the models above may have printed a warning, either at set-up or during evaluation.
    EXPECT_EQ(console.str(), "");
}

// Negative moduli, or gamma0 below 1, push the squared speed below zero. The model then returns 0,
// marks the point as failed and prints one message, instead of passing a NaN on to the time step.
TEST(EOSAnalytic, NegativeSquaredSoundSpeedFailsThePointWithItsMessage)
{
    struct Case {
        const char* Keyword;
        std::map<std::string, double> Parameters;
        double Density;
        std::string Message;
    };
    // The point fails and the run goes on.
    const std::string head = " *** ERROR *** square root of negative number \n";
    // Density picks the branch against a reference of 1000: 1100 compresses the Polynomial case so
    // that c1 counts, while 900 puts Polynomial2 in tension, where T1 is used.
    const std::vector<Case> cases = {
        {"Polynomial", {{"c1", -2e10}}, 1100.0, head + " in Polynomial EOS\n"},
        {"Polynomial2", {{"T1", -5e10}}, 900.0, head + " in Polynomial2 EOS\n"},
        {"JWL", {{"A", -3e11}, {"B", -3e9}, {"R1", 4.0}, {"R2", 1.0}, {"w", 0.3}}, 1000.0, head + " in JWL EOS\n"},
        {"IdealGas", {{"gamma0", 0.5}}, 1000.0, head + " in Ideal Gas EOS\n"},
        {"Murnaghan", {{"B", -3e8}, {"Gamma", 7}}, 1000.0, head + " in Murnaghan EOS\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keyword);
        std::ostringstream console;
        auto eos = MakeEOS(c.Keyword, c.Parameters, 1000.0, console);
        ASSERT_TRUE(eos);
        // Drops whatever set-up printed, so that only the text of the SoundSpeed call is compared.
        console.str("");
        TestPoint pt;
        pt->Volume = 1e-6;
        pt->InternalEnergy = 1.0;
        EXPECT_EQ(eos->SoundSpeed(1000.0, c.Density, 0.0, 0.0, pt.Ptr()), 0.0);
        EXPECT_TRUE(pt->Failed);
        EXPECT_EQ(console.str(), c.Message);
    }
    // Gruneisen under a large tension while compressed.
    std::ostringstream console;
    auto g = MakeEOS("Gruneisen", {{"C0", 1000}, {"S1", 1.5}, {"gamma0", 2.0}}, 1000.0, console);
    TestPoint pt;
    pt->Volume = 1e-6;
    // A positive mean stress is tension, while the density 1100 still selects the compressed
    // branch; this contradictory state drives the squared speed negative with ordinary parameters.
    pt->MeanStress = 1e12;
    EXPECT_EQ(g->SoundSpeed(1000.0, 1100.0, 0.0, 0.0, pt.Ptr()), 0.0);
    EXPECT_TRUE(pt->Failed);
    // rfind with position 0 tests for a prefix. The number after "csq = " is left open, so
    // rounding can't break the check.
    EXPECT_EQ(console.str().rfind(head + " in SoundSpeed() of Gruneisen EOS\ncsq = ", 0), 0u) << console.str();
}

// Follows one point through elastic loading, crushing, unloading and reloading. The largest
// compression reached is kept on the point, whereas PlasticVolumetricStrain on the model holds the
// result of the last call, so the order of the calls is part of the test.
TEST(EOSCrush, ElasticCrushingAndUnloading)
{
    std::ostringstream console;
    const EOSCase& c = EOSCases()[4];
    auto eos = MakeEOS(c.Keyword, c.Parameters, 2400.0, console);
    ASSERT_TRUE(eos);
    auto* hjc = static_cast<CEOSHolmquistJohnsonCook*>(eos.get());
    // Elastic bulk modulus up to the crush point: PCrush / MuCrush = 1.6e10. At mu = 0.0005, half
    // of MuCrush, the stress is -8e6.
    const double rho0 = 2400.0, K = 16e6 / 0.001;
    TestPoint pt;
    pt->Volume = 1e-6;
    // Elastic both ways.
    EXPECT_DOUBLE_EQ(eos->UpdatePressure(rho0, rho0 * 1.0005, pt.Ptr(), -1e-9, 0.0), -K * (1.0005 - 1.0));
    EXPECT_DOUBLE_EQ(eos->UpdatePressure(rho0, rho0 * 1.0005, pt.Ptr(), 1e-9, 0.0), -K * (1.0005 - 1.0));
    EXPECT_EQ(eos->PlasticVolumetricStrain, 0.0);
    // Loading into the crush range.
    const double mu = (rho0 * 1.01) / rho0 - 1.0;
    const double result = eos->UpdatePressure(rho0, rho0 * 1.01, pt.Ptr(), -1e-9, 0.0);
    EXPECT_DOUBLE_EQ(result, -(16e6 + hjc->CrushSlope * (mu - 0.001)));
    EXPECT_DOUBLE_EQ(pt[MPM::MaxVolumetricStrain], mu);
    // F is the share of the crush range covered between MuCrush and MuPlock. The unloading modulus
    // moves with it from the elastic K at F = 0 to K1 = 85e9 at F = 1.
    const double F = (mu - 0.001) / (hjc->MuPlock - 0.001);
    const double Ku = (1.0 - F) * K + F * 85e9;
    // Plastic part of the compression: total mu minus the elastic part, pressure / Ku, that
    // unloading would give back.
    EXPECT_DOUBLE_EQ(eos->PlasticVolumetricStrain, mu - (16e6 + hjc->CrushSlope * (mu - 0.001)) / Ku);
    // Unloading follows Ku of the reached maximum.
    const double back = eos->UpdatePressure(rho0, rho0 * 1.008, pt.Ptr(), 1e-9, 0.0);
    EXPECT_NEAR(back, -(16e6 + hjc->CrushSlope * (mu - 0.001) + Ku * ((rho0 * 1.008) / rho0 - 1.0 - mu)), 1e-6);
    EXPECT_DOUBLE_EQ(pt[MPM::MaxVolumetricStrain], mu);
    // Reloading below the maximum leaves the history alone.
    eos->UpdatePressure(rho0, rho0 * 1.009, pt.Ptr(), -1e-9, 0.0);
    // The nonzero value from the crushing step must not linger, since this step causes no new
    // plastic strain.
    EXPECT_EQ(eos->PlasticVolumetricStrain, 0.0);
    EXPECT_DOUBLE_EQ(pt[MPM::MaxVolumetricStrain], mu);
}

TEST(EOSCrush, InvalidCrushCurvesAreRefused)
{
    const std::string invalid = "*** INPUT ERROR *** Invalid crush curve for HJC EOS\n";
    // The first case omits MuCrush and gets its own message. The second leaves out K1, and the
    // third sets MuLock equal to MuCrush with a PLock of 0, below PCrush.
    const std::vector<std::pair<std::map<std::string, double>, std::string>> cases = {
        {{{"PCrush", 16e6}, {"K1", 85e9}}, "*** INPUT ERROR *** MuCrush is mandatory for HJC material model\n"},
        {{{"PCrush", 16e6}, {"MuCrush", 0.001}, {"PLock", 8e8}}, invalid},
        {{{"PCrush", 16e6}, {"MuCrush", 0.001}, {"K1", 85e9}, {"PLock", 0.0}, {"MuLock", 0.001}}, invalid},
    };
    for (const auto& c : cases) {
        std::ostringstream console;
        CEOSHolmquistJohnsonCook eos;
        eos.SetConsole(console);
        EXPECT_FALSE(eos.Initialize(c.first, 2400.0));
        EXPECT_EQ(console.str(), c.second);
    }
}

TEST(EOSPAlpha, SolidModelChoiceAndCompaction)
{
    struct Case {
        double Id;
        int Number;
        std::string Name;
        std::string Message;
    };
    // A fractional EOSID is truncated, not rounded, so 2.9 selects 2. An unknown number is
    // reported but doesn't refuse the input: Initialize still succeeds with model 2.
    const std::vector<Case> cases = {
        {1, 1, "Polynomial of LS-Dyna", ""},
        {2.9, 2, "Polynomial of Autodyn", ""},
        {3, 3, "Mie-Gruneisen EOS", ""},
        {7, 2, "Polynomial of Autodyn", "Incorret EOS type number  7!\nPolynomial 2 will be used!\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream console;
        CEOSPAlpha eos;
        eos.SetConsole(console);
        // The constants of all three solid models are given together, so one parameter set serves
        // each case.
        ASSERT_TRUE(eos.Initialize({{"EOSID", c.Id}, {"rho0s", 2700}, {"Plock", 1e9}, {"Pcrush", 1e7}, {"n", 3},
                                    {"c1", 7e10}, {"A1", 7e10}, {"T1", 7e10}, {"C0", 5000}, {"S1", 1.5}},
                                   2000.0));
        EXPECT_EQ(eos.SolidNumber, c.Number);
        EXPECT_EQ(eos.Solid->Name(), c.Name);
        EXPECT_EQ(console.str(), c.Message);
        // Initial porosity is the solid density over the porous one, 2700 / 2000 = 1.35.
        EXPECT_DOUBLE_EQ(eos.alpha0, 1.35);
    }

    std::ostringstream console;
    CEOSPAlpha eos;
    eos.SetConsole(console);
    ASSERT_TRUE(eos.Initialize({{"EOSID", 2}, {"rho0s", 2700}, {"Plock", 1e9}, {"Pcrush", 1e7}, {"n", 3},
                                {"A1", 7e10}, {"T1", 7e10}},
                               2000.0));
    TestPoint pt;
    pt->Volume = 1e-6;
    // Peak pressure equal to Pcrush is the start of compaction, so the pores are still fully open.
    pt[MPM::PeakPressure] = 1e7;
    // Never above Pcrush: alpha = alpha0, so the solid sees rho * alpha0.
    const double sigma = eos.UpdatePressure(2000.0, 2000.0, pt.Ptr(), 0.0, 0.0);
    CEOSPolynomial2 solid;
    solid.Initialize({{"A1", 7e10}, {"T1", 7e10}}, 2700.0);
    TestPoint ref;
    ref->Volume = 1e-6;
    // The solid is evaluated at 2000 * 1.35 = 2700, its own reference density, and must match a
    // separate solid model given the same constants.
    EXPECT_DOUBLE_EQ(sigma, solid.UpdatePressure(2700.0, 2000.0 * 1.35, ref.Ptr(), 0.0, 0.0));
    // Above Plock the material is fully dense.
    pt->MeanStress = -2e9;
    EXPECT_DOUBLE_EQ(eos.UpdatePressure(2000.0, 2800.0, pt.Ptr(), 0.0, 0.0),
                     solid.UpdatePressure(2700.0, 2800.0, ref.Ptr(), 0.0, 0.0));
}

TEST(EOSTabulated, InterpolatesInsideAndClampsOutside)
{
    TableFolder folder;
    std::ostringstream console;
    auto eos = MakeEOS("Table", {{"C0", 5000}, {"S1", 1.5}, {"gamma0", 2.0}}, 1000.0, console, folder.Dir);
    ASSERT_TRUE(eos);
    auto* t = static_cast<CEOSTable*>(eos.get());
    EXPECT_EQ(t->nE, 3);
    EXPECT_EQ(t->nV, 2);
    // Set-up prints the table's sizes, steps and ranges. The warning at the end arises because
    // set-up itself looks up the reference entry, which lies on the edge.
    EXPECT_EQ(console.str(), "Check table and the basic information:   \nnEnV  3   2     dedv   1000   0.2\n"
                             "eE   0   2000     vV   0   0.2\n"
                             "   *** Volume higher than boundary hig \n");
    // The reference entry (0, 0) lies on the clamped edge: 0.0001 of the next row.
    EXPECT_NEAR(t->Pref, 1e-4 * 2e8, 1e-6);
    double P, T, X;
    console.str("");
    // Energy 1500 lies halfway between two rows and compression 0.05 a quarter of the way, giving
    // 5e7 + 1.5e4 and the temperature 300 + 1500.
    t->PreTemFromTable(1500.0, 0.05, P, T, X);
    EXPECT_NEAR(P, 1e9 * 0.05 + 15000.0, 1e-3);
    EXPECT_NEAR(T, 1800.0, 1e-9);
    EXPECT_EQ(console.str(), "");
    // Energy clamps to 0, which leaves the pressure at 1e9 * 0.1.
    t->PreTemFromTable(-10.0, 0.1, P, T, X);
    EXPECT_EQ(console.str(), "   *** Energy lower than boundary low \n");
    EXPECT_NEAR(P, 1e8, 1e-3);
    console.str("");
    t->PreTemFromTable(5000.0, 0.0, P, T, X);
    // The volume warning came up at set-up already: its repeats are counted.
    EXPECT_EQ(console.str(), "   *** Energy higher than boundary hig \n");
    console.str("");
    // Compression 0.5 clamps to 0.2. The message says "lower" because a stronger compression means
    // a smaller volume.
    t->PreTemFromTable(0.0, 0.5, P, T, X);
    EXPECT_EQ(console.str(), "   *** Volume lower than boundary low \n");
    EXPECT_NEAR(P, 2e8, 1e-3);
    // Tension does not use the table.
    TestPoint pt;
    pt->Volume = 1e-6;
    EXPECT_DOUBLE_EQ(eos->UpdatePressure(1000.0, 900.0, pt.Ptr(), 0.0, 0.0), -(1000.0 * 5000.0 * 5000.0) * (0.9 - 1.0));
    // Compression: table pressure relative to the reference entry.
    const double rho = 1000.0 / 0.9; // compression 0.1
    // This volume makes the mass 1e-3, so the energy of 0.5 is 500 per unit mass, the scale of the
    // table's energy axis. The result is -(1e8 + 5000 - Pref), with Pref close to 2e4.
    pt->Volume = 1e-3 / rho;
    const double sigma = eos->UpdatePressure(1000.0, rho, pt.Ptr(), 0.0, 1e-3 * 500.0);
    EXPECT_NEAR(sigma, -(1e9 * 0.1 + 5000.0 - t->Pref), 1e-2);
    EXPECT_FALSE(pt->Failed);
    // Beyond the compression limit 0.5 / (S1 - 1) = 1 the point fails while
    // the pressure still comes from the (clamped) table.
    console.str("");
    // mu = 1.1 exceeds the limit of 1, and the compression 1 - 1 / 2.1 = 0.524 clamps to the
    // table's 0.2.
    const double dense = 1000.0 * 2.1;
    pt->Volume = 1e-3 / dense;
    const double s2 = eos->UpdatePressure(1000.0, dense, pt.Ptr(), 0.0, 1e-3 * 500.0);
    EXPECT_TRUE(pt->Failed);
    EXPECT_NEAR(s2, -(1e9 * 0.2 + 5000.0 - t->Pref), 1e-2);
    // Printed once: the table keeps counting the repeats.
    EXPECT_EQ(console.str(), "");
}

TEST(EOSTabulated, APartialLastRowIsDropped)
{
    // Three numbers can't fill a row of six columns. They must vanish without disturbing the six
    // complete rows before them.
    TableFolder folder(TableFolder::DefaultTable() + "1 2 3");
    std::ostringstream console;
    auto eos = MakeEOS("Table", {{"C0", 5000}, {"S1", 1.5}}, 1000.0, console, folder.Dir);
    ASSERT_TRUE(eos);
    EXPECT_EQ(static_cast<CEOSTable*>(eos.get())->Rows.size(), 6u);
}

TEST(EOSTabulated, BadOrMissingFilesAreRefused)
{
    struct Case {
        std::string Content;
        std::string Message;
    };
    // The third case has seven full rows, which can't form a grid of energies times compressions.
    // In the last one the "x" leaves a single row, although valid numbers follow it.
    const std::vector<Case> cases = {
        {"0 0 1 2 3 4\n1000 0 1 2 3 4\n", " Only a line of data not a table \n"},
        {"", " Only a line of data not a table \n"},
        {TableFolder::DefaultTable() + "0 0.1 5 5 5 5\n", "   zbig.dat is not a complete table  \n"},
        // Reading stops at the first item that is no number.
        {"0 0 1 2 3 4 x 1000 0 1 2 3 4\n", " Only a line of data not a table \n"},
    };
    for (const Case& c : cases) {
        // An empty string would make TableFolder write its default table, so the empty case is
        // passed on as one blank, which holds no numbers either.
        TableFolder folder(c.Content.empty() ? std::string(" ") : c.Content);
        std::ostringstream console;
        CEOSTable eos;
        eos.SetConsole(console);
        eos.InputFolder = folder.Dir;
        EXPECT_FALSE(eos.Initialize({{"C0", 5000}, {"S1", 1.5}}, 1000.0));
        EXPECT_EQ(console.str(), c.Message);
    }
    std::ostringstream console;
    CEOSTable eos;
    eos.SetConsole(console);
    eos.InputFolder = "/nonexistent/folder/";
    EXPECT_FALSE(eos.Initialize({{"C0", 5000}, {"S1", 1.5}}, 1000.0));
    EXPECT_EQ(console.str(), "   Error in read the zbig.dat  \n");
}

TEST(EOSTabulated, RestartRereadsTheFileAndFailsWithoutIt)
{
    // Held by pointer so that the folder can be deleted in the middle of the test.
    auto folder = std::make_unique<TableFolder>();
    std::ostringstream console;
    auto eos = MakeEOS("Table", {{"C0", 5000}, {"S1", 1.5}, {"gamma0", 2.0}}, 1000.0, console, folder->Dir);
    CEOSTable restored;
    restored.SetConsole(console);
    restored.InputFolder = folder->Dir;
    ASSERT_TRUE(RoundTrip([&](CDatabaseFile& f) { return eos->Serialize(f); },
                          [&](CDatabaseFile& f) { return restored.Unserialize(f); }));
    EXPECT_EQ(restored.Rows, static_cast<CEOSTable*>(eos.get())->Rows);
    EXPECT_EQ(restored.MuLimit, 0.5 / 0.5);
    // The path is copied before reset destroys the folder object that owns it.
    const std::string dir = folder->Dir;
    folder.reset();
    CEOSTable lost;
    lost.SetConsole(console);
    lost.InputFolder = dir;
    console.str("");
    // Writing still works because the first model keeps its rows in memory. Reading fails because
    // the record doesn't replace the missing file, and Unserialize must report that instead of
    // restoring an empty table.
    EXPECT_FALSE(RoundTrip([&](CDatabaseFile& f) { return eos->Serialize(f); },
                           [&](CDatabaseFile& f) { return lost.Unserialize(f); }));
    EXPECT_EQ(console.str(), "   Error in read the zbig.dat  \n");
}
