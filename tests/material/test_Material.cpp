/*
 * Checks the material models from creation by keyword through initialisation, single-point stress
 * updates, volume correction, failure response and restart. Make builds and initialises a model, a
 * TestPoint carries the state of one particle, and the tests compare the updated state with closed
 * forms or with a second model. Restore passes a model through a database into a fresh object,
 * which must then report and step the same. Strain increments are ordered xx, yy, zz, yz, xz, xy
 * with engineering shear, and the new volume is set on the point while UpdateStress receives the
 * old one.
 */
#include "MaterialTestUtil.h"
#include "body/BodyLattice.h"
#include "material/EOSAnalytic.h"
#include "material/MatElastic.h"
#include "material/MatFluid.h"

#include <zlib.h>

#include <sstream>

namespace {

// Name is compared with both Name() and RestartKey(), so the two must agree for each model listed.
struct Row {
    const char* Keyword;
    const char* Name;
    CParseXMP::MaterialProp Prop;
};

// FailureModels and FailureParameters run in parallel, so "none" keeps an empty parameter map in
// its place and volstrain stays with the third model.
CParseXMP::MaterialProp WithFailures(CParseXMP::MaterialProp prop)
{
    prop.FailureModels = {"PlaStrain", "none", "VolumStrain"};
    prop.FailureParameters = {{{"epmax", 0.5}}, {}, {{"volstrain", 0.2}, {"Erosion", 1}}};
    prop.RandomFailure = {{"enable", 1}, {"FailDistribution", 2}, {"RandomType", 2}, {"WeibMod", 9}};
    return prop;
}

// Other tests pick rows by index: [0] for IsoElastic, [3] for CauchyElastic, [6] for Viscoelastic
// and [7] for ShellIsoElastic. A new row belongs at the end, or those tests would silently take
// another model's parameters.
std::vector<Row> Rows()
{
    const std::map<std::string, double> steel = {{"Young", 2e11}, {"Poisson", 0.3}, {"bq1", 2.0}};
    std::map<std::string, double> thermal = steel;
    thermal["ComputeTemperature"] = 1;
    thermal["TemperatureCoefficient"] = 1e6;
    thermal["MaxVolFactor"] = 3;
    return {
        {"IsoElastic", "ISO-Elasticity: Isotropic elasticity", MakeMaterialProp(7800, thermal)},
        {"HighExpBurn", "Explosive: High explosive burn",
         MakeMaterialProp(1630, {{"D", 6930}, {"PCJ", 2.1e10}, {"beta", 0}, {"mu", 0.01}}, "JWL",
                          {{"A", 3.712e11}, {"B", 3.231e9}, {"R1", 4.15}, {"R2", 0.95}, {"w", 0.3}})},
        {"Null", "Null: Null material model",
         MakeMaterialProp(1000, {{"pmin", -1e5}, {"ck", 2}, {"nn", 0.5}}, "Gruneisen",
                          {{"C0", 1480}, {"S1", 1.75}, {"gamma0", 0.5}})},
        {"CauchyElastic", "ISO-Elasticity: Cauchy elasticity", MakeMaterialProp(7800, steel)},
        {"MooneyRivlin", "Incompressible Mooney-Rivlin Rubber",
         MakeMaterialProp(1100, {{"Mr_A2", 2e5}, {"Mr_B2", 5e4}, {"Poisson", 0.49}})},
        {"Rigid", "Rigid", MakeMaterialProp(7800, {{"FailedType", 2}})},
        {"Viscoelastic", "Viscoelastic: V",
         WithFailures(MakeMaterialProp(1200, {{"Young", 3e9}, {"Poisson", 0.35}, {"G0", 2e9}, {"Ginf", 1e9}, {"beta", 100}}))},
        {"ShellIsoElastic", "ISO-Elastic: Isotropic hardening plasticity for shell",
         WithFailures(MakeMaterialProp(2700, {{"Young", 7e10}, {"Poisson", 0.33}, {"Kappa", 0.8333}}))},
    };
}

// console must really be a std::ostringstream, because the failure message downcasts it without a
// check. prop is taken by value, so the caller's set stays as it was.
std::unique_ptr<CMatGeneric> Make(const std::string& keyword, CParseXMP::MaterialProp prop, std::ostream& console)
{
    auto m = CreateMaterialByKeyword(keyword);
    EXPECT_TRUE(m);
    m->SetConsole(console);
    EXPECT_TRUE(m->Initialize(prop)) << static_cast<std::ostringstream&>(console).str();
    return m;
}

// Scientific format with four decimals shows five significant digits, so smaller differences
// between two reports go unseen.
std::string Report(CMatGeneric& m)
{
    std::ostringstream os;
    os.precision(4);
    os.setf(std::ios::scientific);
    m.Write(os);
    return os.str();
}

// The new object is made from the restart key alone and never sees Initialize, so whatever it
// holds afterwards came from its constructor or from the database. The first callback writes m and
// the second reads r.
std::unique_ptr<CMatGeneric> Restore(CMatGeneric& m, std::ostream& console)
{
    auto r = CreateMaterialByRestartKey(m.RestartKey());
    EXPECT_TRUE(r);
    r->SetConsole(console);
    EXPECT_TRUE(RoundTrip([&](CDatabaseFile& f) { return m.Serialize(f); },
                          [&](CDatabaseFile& f) { return r->Unserialize(f); }));
    return r;
}

// All state of a point, for bit-for-bit comparisons.
void ExpectSamePoint(TestPoint& a, TestPoint& b)
{
    EXPECT_EQ(a->Volume, b->Volume);
    EXPECT_EQ(a->MeanStress, b->MeanStress);
    EXPECT_EQ(a->ArtificialViscosity, b->ArtificialViscosity);
    EXPECT_EQ(a->InternalEnergy, b->InternalEnergy);
    EXPECT_EQ(a->SoundSpeed, b->SoundSpeed);
    EXPECT_EQ(a->Failed, b->Failed);
    // EXPECT_EQ on doubles allows no tolerance, and NaN on both sides fails as well. The loop
    // covers the whole property table, so a stray write to a property the model doesn't use is
    // also caught.
    for (int i = 0; i < MPM::ExtraParticlePropertySum; ++i)
        EXPECT_EQ(a.Values[i], b.Values[i]) << "property " << i;
}

// A probe that reaches the protected failure response.
struct ElasticProbe : CMatIsoElastic {
    using CMatGeneric::RespondFailure;
    using CMatIsotropic::StressRotation;
};

} // namespace

TEST(MaterialTable, EveryRowByKeywordAndRestartKeyRestoresWithTheSameReport)
{
    const std::vector<Row> rows = Rows();
    ASSERT_GE(MaterialKinds().size(), rows.size()); // further kinds come with the plastic models
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Keyword);
        std::ostringstream console;
        auto m = Make(row.Keyword, row.Prop, console);
        EXPECT_EQ(m->Name(), row.Name);
        EXPECT_EQ(m->RestartKey(), row.Name);
        ASSERT_TRUE(CreateMaterialByRestartKey(row.Name));
        auto r = Restore(*m, console);
        // Failure count, rigidity and Q1 are compared on their own as well as through the report.
        // The rows with bq1 = 2.0 differ from the default of 1.5, so a Q1 missing from the
        // database would show.
        EXPECT_EQ(Report(*r), Report(*m));
        EXPECT_EQ(r->GetFailNum(), m->GetFailNum());
        EXPECT_EQ(r->Rigid, m->Rigid);
        EXPECT_EQ(r->BulkV->Q1, m->BulkV->Q1);
    }
    // An unknown name gives a null pointer, not a fallback model.
    EXPECT_FALSE(CreateMaterialByKeyword("ElaPlastic2"));
    EXPECT_FALSE(CreateMaterialByRestartKey("ISO-Plasticity: no such model"));
}

TEST(MaterialTable, ReportText)
{
    std::ostringstream console;
    auto m = Make("IsoElastic", MakeMaterialProp(7800, {{"Young", 2e11}, {"Poisson", 0.3}}), console);
    m->Title = "steel";
    std::ostringstream os;
    m->Write(os);
    // Only Young and Poisson are given, so this text also pins the defaults: volume limits of 0
    // and bulk viscosity coefficients of 1.5 and 0.06.
    EXPECT_EQ(os.str(), "Material Model: ISO-Elasticity: Isotropic elasticity\nMaterial Title: steel\n"
                        "Density     E           Poisson\n7800 2e+11 0.3\nMaxVolFac   MinVolFac   \n0 0\n\n"
                        "Bulk Viscosity\nbq1         bq2         \n1.5 0.06\n\n\n\n");
}

TEST(MaterialInitialize, BadInputIsRefusedWithItsMessage)
{
    struct Case {
        const char* Keyword;
        CParseXMP::MaterialProp Prop;
        std::string Message;
        bool Result;
    };
    CParseXMP::MaterialProp tooMany = MakeMaterialProp(7800, {{"Young", 2e11}, {"Poisson", 0.3}});
    // Eleven models are one more than the limit of 10. A parameter map is pushed with each so that
    // the two lists keep the same length.
    for (int i = 0; i < 11; ++i) {
        tooMany.FailureModels.push_back("PlaStrain");
        tooMany.FailureParameters.push_back({{"epmax", 0.1}});
    }
    CParseXMP::MaterialProp badFailure = MakeMaterialProp(7800);
    badFailure.FailureModels = {"Plastic"};
    badFailure.FailureParameters = {{}};
    CParseXMP::MaterialProp badSign = MakeMaterialProp(7800);
    badSign.FailureModels = {"Pmin"};
    badSign.FailureParameters = {{{"pmin", 1e8}}};
    CParseXMP::MaterialProp badRandom = MakeMaterialProp(7800);
    badRandom.RandomFailure = {{"enable", 1}, {"Seed", 3}};
    // Message and Result are separate because a message need not mean refusal: the HighExpBurn row
    // with beta = 1 and no PCJ prints its complaint, yet Initialize returns true. In the row with
    // Zeta and Alpha only Alpha is named, since the parameters sit in a sorted map and the first
    // unknown one ends the check.
    const std::vector<Case> cases = {
        {"Rigid", MakeMaterialProp(7800, {{"Young", 2e11}}), "Can't find the material parameter Young at Rigid.\n", false},
        {"IsoElastic", MakeMaterialProp(7800, {{"Zeta", 1}, {"Alpha", 2}}),
         "Can't find the material parameter Alpha at ISO-Elasticity: Isotropic elasticity.\n", false},
        {"IsoElastic", MakeMaterialProp(7800, {}, "Gruneisen2"),
         "Can't find the EOS Gruneisen2 at ISO-Elasticity: Isotropic elasticity.\n", false},
        {"IsoElastic", badFailure, "Can't find the failure model Plastic at ISO-Elasticity: Isotropic elasticity.\n", false},
        {"IsoElastic", tooMany, "Too many failure models at ISO-Elasticity: Isotropic elasticity (at most 10).\n", false},
        {"IsoElastic", badSign, "*** INPUT ERROR *** pmin should less than 0.0\n", false},
        {"IsoElastic", badRandom, "Can't find the failure model parameter Seed at FailureRandomParameter.\n", false},
        {"Null", MakeMaterialProp(1000, {}, "HolmquistJohnsonCook", {{"PCrush", 1e7}}),
         "*** INPUT ERROR *** MuCrush is mandatory for HJC material model\n", false},
        {"Null", MakeMaterialProp(1000, {}, "HolmquistJohnsonCook", {{"PCrush", 1e7}, {"MuCrush", 0.01}}),
         "*** INPUT ERROR *** Invalid crush curve for HJC EOS\n", false},
        {"HighExpBurn", MakeMaterialProp(1630, {{"D", 6930}}), "*** EOS mandatory for Explosive material model\n", false},
        {"HighExpBurn", MakeMaterialProp(1630, {{"D", 6930}, {"beta", 1}}, "JWL"), "*** Invalid PCJ value\n", true},
        {"Null", MakeMaterialProp(1000), "EOS needed for Null material model\n", false},
        {"Null", MakeMaterialProp(1000, {{"mu", 1e-3}, {"ck", 1}}, "IncompressibleFlow"),
         "You can't set the material as both Newton and non-Newton\n", false},
        {"Null", MakeMaterialProp(1000, {}, "Table", {{"C0", 1500}, {"S1", 2}}), "   Error in read the zbig.dat  \n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        auto m = CreateMaterialByKeyword(c.Keyword);
        std::ostringstream console;
        m->SetConsole(console);
        // The folder doesn't exist, so the Table row fails when it tries to read its data file.
        m->SetInputFolder("/nonexistent/");
        CParseXMP::MaterialProp prop = c.Prop;
        EXPECT_EQ(m->Initialize(prop), c.Result);
        EXPECT_EQ(console.str(), c.Message);
    }
}

TEST(MaterialInitialize, RegistryEquationOfStateAndProperties)
{
    std::ostringstream console;
    // "none" is accepted as an equation of state and leaves EOS null. With no volume factors
    // given, volume correction stays off; the fluid below turns it on by setting MinVolFactor
    // alone.
    auto m = Make("IsoElastic", MakeMaterialProp(7800, {{"Young", 2e11}, {"Poisson", 0.3}, {"bq1", 3.0}}, "none"),
                  console);
    EXPECT_EQ(m->BulkV->Q1, 3.0);
    EXPECT_FALSE(m->EOS);
    EXPECT_FALSE(m->VolumeCorrection);
    // The strength model leaves the wave speeds to the equation of state.
    auto fluid = Make("Null", MakeMaterialProp(1000, {{"MinVolFactor", 0.5}}, "IncompressibleFlow", {{"C0", 1450}}),
                      console);
    // Both wave speeds take C0, although a fluid has no shear stiffness to derive Cs from.
    EXPECT_EQ(fluid->Cd, 1450.0);
    EXPECT_EQ(fluid->Cs, 1450.0);
    EXPECT_TRUE(fluid->VolumeCorrection);
    // The explosive's equation of state runs at the detonation velocity.
    auto he = Make("HighExpBurn", MakeMaterialProp(1630, {{"D", 6930}, {"PCJ", 2.1e10}}, "JWL", {{"A", 1}}), console);
    EXPECT_EQ(he->EOS->C0, 6930.0);
    // The whole vector is compared, so any further property registered by the explosive would fail
    // here.
    EXPECT_EQ(he->ParticleProperties, std::vector<MPM::ExtraParticleProperty>{MPM::DetonationTime});
}

TEST(MaterialIsotropic, ConstantsAndRotation)
{
    std::ostringstream console;
    auto m = Make("IsoElastic", MakeMaterialProp(7800, {{"Young", 2e11}, {"Poisson", 0.3}}), console);
    auto* iso = static_cast<CMatIsoElastic*>(m.get());
    // From E = 2e11 and nu = 0.3: G = E / 2.6, K = E / 1.2 and M = K + 4G/3. The wave speeds
    // follow as sqrt(M / 7800) = 5875.1 and sqrt(G / 7800) = 3140.4.
    EXPECT_NEAR(iso->ShearModulus, 7.6923e10, 1e6);
    EXPECT_NEAR(iso->BulkModulus, 1.6667e11, 1e7);
    EXPECT_NEAR(iso->ConstrainedModulus, 2.6923e11, 1e7);
    EXPECT_NEAR(iso->Cd, 5875.1, 0.05);
    EXPECT_NEAR(iso->Cs, 3140.4, 0.05);

    ElasticProbe probe;
    TestPoint pt;
    // A uniaxial stress of 3e8 splits into a mean of 1e8 and deviators of 2e8, -1e8 and -1e8.
    const double sxx = 3e8;
    pt->MeanStress = sxx / 3.0;
    pt[MPM::DevStressXX] = 2.0 * sxx / 3.0;
    pt[MPM::DevStressYY] = -sxx / 3.0;
    pt[MPM::DevStressZZ] = -sxx / 3.0;
    // The third component turns the point in the xy plane. To first order the shear becomes w *
    // (sxx - syy) = 1e-3 * 3e8 = 3e5, while the mean stress can't change under rotation.
    double w[6] = {0, 0, 1e-3, 0, 0, 0};
    probe.StressRotation(w, pt.Ptr());
    EXPECT_DOUBLE_EQ(pt->MeanStress, sxx / 3.0);
    EXPECT_DOUBLE_EQ(pt[MPM::DevStressXY], 1e-3 * sxx);
}

TEST(MaterialIsoElastic, UniaxialStrainAndPureShearAreClosedForms)
{
    std::ostringstream console;
    auto m = Make("IsoElastic", MakeMaterialProp(7800, {{"Young", 2e11}, {"Poisson", 0.3}}), console);
    auto* iso = static_cast<CMatIsoElastic*>(m.get());
    const double K = iso->BulkModulus, G = iso->ShearModulus, eps = -1e-4;
    TestPoint pt;
    // The volume and the density passed below both follow from eps, so the state is consistent
    // with the strain increment.
    pt->Volume = 1e-6 * (1 + eps);
    double de[6] = {eps, 0, 0, 0, 0, 0}, dw[6] = {};
    m->UpdateStress(de, dw, pt.Ptr(), 1e-6, 1e-7, 7800 / (1 + eps), 7.8e-3, 1e-3);
    // Under uniaxial strain the axial stress is M * eps = -2.69e7 and both lateral stresses are (K
    // - 2G/3) * eps = -1.15e7.
    EXPECT_LT(RelDiff(pt->MeanStress + pt[MPM::DevStressXX], (K + 4.0 * G / 3.0) * eps), 1e-12);
    EXPECT_LT(RelDiff(pt->MeanStress + pt[MPM::DevStressYY], (K - 2.0 * G / 3.0) * eps), 1e-12);
    EXPECT_LT(RelDiff(pt->MeanStress + pt[MPM::DevStressZZ], (K - 2.0 * G / 3.0) * eps), 1e-12);
    EXPECT_GT(pt->ArtificialViscosity, 0.0); // compression
    EXPECT_GT(pt->InternalEnergy, 0.0);

    TestPoint sh;
    sh->Volume = 1e-6;
    double ds[6] = {0, 0, 0, 0, 0, 2e-4};
    m->UpdateStress(ds, dw, sh.Ptr(), 1e-6, 1e-7, 7800, 7.8e-3, 1e-3);
    EXPECT_LT(RelDiff(sh[MPM::DevStressXY], G * 2e-4), 1e-12);
    EXPECT_EQ(sh->MeanStress, 0.0);
    EXPECT_EQ(sh->ArtificialViscosity, 0.0);
    // Energy is the mean volume times the mean stress times the strain. The stress starts at zero,
    // so this is 0.25 * (1e-6 + 1e-6) * G * gamma^2 = 1.54e-3, the usual half of stress times
    // strain.
    EXPECT_LT(RelDiff(sh->InternalEnergy, 0.25 * 2e-6 * G * 2e-4 * 2e-4), 1e-12);
}

TEST(MaterialShell, PlaneStressAndShear)
{
    std::ostringstream console;
    auto m = Make("ShellIsoElastic", MakeMaterialProp(2700, {{"Young", 7e10}, {"Poisson", 0.33}, {"Kappa", 0.8}}),
                  console);
    auto* s = static_cast<CMatShellIsoElastic*>(m.get());
    TestPoint pt;
    pt->Volume = 1e-6;
    double de[6] = {1e-4, -3e-5, 0, 2e-5, 4e-5, 6e-5}, dw[6] = {};
    m->UpdateStress(de, dw, pt.Ptr(), 1e-6, 1e-7, 2700, 2.7e-3, 1e-3);
    // Plane stress means that the total zz stress vanishes, so the zz deviator must cancel the
    // mean stress exactly.
    EXPECT_EQ(pt[MPM::DevStressZZ] + pt->MeanStress, 0.0);
    // UpdateStress writes the through-thickness strain back into de, replacing the 0 passed in.
    // With Lambda / M = 0.33 / 0.67 it is -0.4925 * 7e-5 = -3.45e-5. A caller that reuses de gets
    // the changed value.
    EXPECT_DOUBLE_EQ(de[2], -s->Lambda * (1e-4 - 3e-5) / s->ConstrainedModulus);
    EXPECT_DOUBLE_EQ(pt[MPM::DevStressXY], s->ShearModulus * 6e-5);
    // Kappa scales the two transverse shears only; the in-plane xy shear above keeps the full
    // modulus.
    EXPECT_DOUBLE_EQ(pt[MPM::DevStressYZ], 0.8 * s->ShearModulus * 2e-5);
    EXPECT_DOUBLE_EQ(pt[MPM::DevStressXZ], 0.8 * s->ShearModulus * 4e-5);
}

TEST(MaterialLargeStrain, IdentityDeformationGivesZeroStress)
{
    for (const char* keyword : {"CauchyElastic", "MooneyRivlin"}) {
        SCOPED_TRACE(keyword);
        std::ostringstream console;
        // Wrapping the literal in std::string makes this compare the text instead of two pointers.
        auto m = Make(keyword, MakeMaterialProp(1100, keyword == std::string("MooneyRivlin")
                                                          ? std::map<std::string, double>{{"Mr_A2", 2e5}, {"Mr_B2", 5e4}, {"Poisson", 0.45}}
                                                          : std::map<std::string, double>{{"Young", 2e9}, {"Poisson", 0.3}}),
                      console);
        TestPoint pt;
        pt->Volume = 1e-6;
        double de[6] = {}, dw[6] = {};
        m->UpdateStress(de, dw, pt.Ptr(), 1e-6, 1e-7, 1100, 1.1e-3, 1e-3);
        // The bound is absolute, as the expected value is zero, and leaves room only for rounding
        // of moduli near 1e9. The loop after it needs the six deviatoric ids to be consecutive,
        // from DevStressXX to DevStressXZ.
        EXPECT_NEAR(pt->MeanStress, 0.0, 1e-9);
        for (int id = MPM::DevStressXX; id <= MPM::DevStressXZ; ++id)
            EXPECT_NEAR(pt[id], 0.0, 1e-9);
    }
    // Cauchy: a small uniaxial stretch matches linear elasticity to first order.
    std::ostringstream console;
    auto m = Make("CauchyElastic", MakeMaterialProp(7800, {{"Young", 2e11}, {"Poisson", 0.3}}), console);
    auto* c = static_cast<CMatCauchyElastic*>(m.get());
    TestPoint pt;
    pt->Volume = 1e-6;
    // The stretch is given through the displacement gradient while de stays zero, so the stress
    // must come from the total deformation and not from the increment.
    pt[MPM::DispGrad11] = 1e-7;
    double de[6] = {}, dw[6] = {};
    m->UpdateStress(de, dw, pt.Ptr(), 1e-6, 1e-7, 7800, 7.8e-3, 1e-3);
    // The expected stress is 2.69e11 * 1e-7 = 2.69e4. Terms of second order are smaller by about
    // the strain itself, 1e-7, well inside the relative bound of 1e-5.
    EXPECT_NEAR(pt->MeanStress + pt[MPM::DevStressXX], c->ConstrainedModulus * 1e-7, 1e-5 * c->ConstrainedModulus * 1e-7);
}

TEST(MaterialMooneyRivlin, CheckParaPrintsTheConstants)
{
    std::ostringstream console;
    auto m = Make("MooneyRivlin", MakeMaterialProp(1100, {{"Mr_A2", 2e5}, {"Mr_B2", 5e4}, {"Poisson", 0.25}}), console);
    // The printed C is A / 2 + B = 150000. With nu = 0.25, D is (A * (5 nu - 2) + B * (11 nu - 5))
    // / (2 * (1 - 2 nu)) = -150000 - 112500 = -262500. The full text matches only because
    // Initialize printed nothing before it.
    static_cast<CMatMooneyRivlin*>(m.get())->CheckPara();
    EXPECT_EQ(console.str(), "--------------------- Check para for Mooney_Rivlin Rubber --------------------------------\n"
                             " You input A is : 200000\n You input B is : 50000\n You input C is : 150000\n"
                             " You input D is : -262500\n Sound Speed is : 833333\n");
}

TEST(MaterialViscoelastic, EqualModuliIgnoreTheHistoryAndVolumetricFailure)
{
    std::ostringstream console;
    // With G0 equal to Ginf the relaxing part G0 - Ginf is zero, so the shear stress is simply 1e9
    // * 3e-4. The history variable must still be advanced, which the check for a nonzero
    // ViscoStressXY shows.
    auto prop = MakeMaterialProp(1200, {{"Young", 3e9}, {"Poisson", 0.35}, {"G0", 1e9}, {"Ginf", 1e9}, {"beta", 10}});
    prop.FailureModels = {"VolumStrain"};
    prop.FailureParameters = {{{"volstrain", 0.01}, {"Erosion", 1}}};
    auto m = Make("Viscoelastic", prop, console);
    TestPoint pt;
    pt->Volume = 1e-6;
    double de[6] = {1e-4, 0, 0, 0, 0, 3e-4}, dw[6] = {};
    m->UpdateStress(de, dw, pt.Ptr(), 1e-6, 1e-6, 1200, 1.2e-3, 1e-3);
    EXPECT_DOUBLE_EQ(pt[MPM::DevStressXY], 1e9 * 3e-4);
    EXPECT_NE(pt[MPM::ViscoStressXY], 0.0);
    EXPECT_FALSE(pt->Failed);
    // A step whose volumetric increment exceeds volstrain fails and erodes the point.
    double big[6] = {0.02, 0, 0, 0, 0, 0};
    // The volumetric increment of 0.02 is twice the limit of 0.01, whereas the first step reached
    // only 1e-4. Volume and density are moved along with it.
    pt->Volume = 1.02e-6;
    m->UpdateStress(big, dw, pt.Ptr(), 1e-6, 1e-6, 1200 / 1.02, 1.2e-3, 1e-3);
    EXPECT_TRUE(pt->Failed);
    EXPECT_TRUE(pt->Eroded);
}

TEST(MaterialViscoelastic, GKTakesTheConstrainedModulusFromTheInstantaneousShearModulus)
{
    std::ostringstream console;
    auto prop = MakeMaterialProp(1200, {{"Young", 3e9}, {"Poisson", 0.35}, {"G0", 2e9}, {"Ginf", 1e9}, {"beta", 10}});
    auto m = Make("Viscoelastic", prop, console);
    auto* v = dynamic_cast<CMatViscoelastic*>(m.get());
    ASSERT_NE(v, nullptr);
    // The set-up takes G, K and M from E and nu alone.
    EXPECT_DOUBLE_EQ(v->ConstrainedModulus, 2.0 * (3e9 / 2.7) * 0.65 / 0.3);
    // GK changes M alone, to 8.67e9, by putting G0 into the same formula. K and the shear modulus
    // must keep the values derived from Young, so the three no longer satisfy one elastic
    // relation.
    v->GK();
    EXPECT_DOUBLE_EQ(v->BulkModulus, 3e9 / (3.0 * 0.3));
    EXPECT_DOUBLE_EQ(v->ConstrainedModulus, 2.0 * 2e9 * 0.65 / 0.3);
    EXPECT_DOUBLE_EQ(v->ShearModulus, 3e9 / 2.7);
}

TEST(MaterialRestart, NextStepIsBitIdentical)
{
    struct Case {
        const char* Keyword;
        CParseXMP::MaterialProp Prop;
        double Compression;
    };
    // The last row halves the volume, so rho / rho0 - 1 = 1, against a limit of 0.5 / 0.75 =
    // 0.667.
    const std::vector<Case> cases = {
        {"ShellIsoElastic", Rows()[7].Prop, 1e-4},
        {"CauchyElastic", Rows()[3].Prop, 1e-4},
        {"Viscoelastic", Rows()[6].Prop, 1e-4},
        // Far beyond the Gruneisen compression limit 0.5 / (S1 - 1).
        {"Null", MakeMaterialProp(1000, {}, "Gruneisen", {{"C0", 1480}, {"S1", 1.75}, {"gamma0", 0.5}}), 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keyword);
        std::ostringstream console;
        auto m = Make(c.Keyword, c.Prop, console);
        auto r = Restore(*m, console);
        TestPoint a;
        a->Volume = 1e-6 * (1.0 - c.Compression);
        // Stress, energy, gradients and viscous history start away from zero, so that terms built
        // on the previous state also contribute and a constant missing from the restored model can
        // show up.
        a->MeanStress = -1e6;
        a->InternalEnergy = 1e-3;
        a->SoundSpeed = 3000;
        a[MPM::DispGrad11] = 2e-4;
        a[MPM::DispGrad12] = 1e-4;
        a[MPM::ViscoStressXX] = 1e-5;
        a[MPM::RandomFailureCoefficient] = 1.1;
        // The copy has to be taken before either update, so that both models start from the same
        // state.
        TestPoint b(a);
        // Each model gets its own increments, because an update may write into them, as the shell
        // does with the zz strain.
        double de1[6] = {-c.Compression, 1e-5, 0, 2e-5, 0, 3e-5}, dw1[6] = {1e-4, 2e-4, 3e-4, 0, 0, 0};
        double de2[6] = {-c.Compression, 1e-5, 0, 2e-5, 0, 3e-5}, dw2[6] = {1e-4, 2e-4, 3e-4, 0, 0, 0};
        const double rho = c.Prop.ReferenceDensity / (1.0 - c.Compression);
        m->UpdateStress(de1, dw1, a.Ptr(), 1e-6, 1e-7, rho, 1e-6 * c.Prop.ReferenceDensity, 1e-3);
        r->UpdateStress(de2, dw2, b.Ptr(), 1e-6, 1e-7, rho, 1e-6 * c.Prop.ReferenceDensity, 1e-3);
        ExpectSamePoint(a, b);
        // Guards against both models agreeing merely because neither did anything.
        EXPECT_NE(a->MeanStress, -1e6);
    }
}

TEST(MaterialGeneric, VolumeLimitsErosionAndFailureResponse)
{
    std::ostringstream console;
    auto m = Make("IsoElastic", MakeMaterialProp(1000, {{"Young", 1e9}, {"Poisson", 0.3}, {"MinVolFactor", 0.5}, {"MaxVolFactor", 2}}),
                  console);
    TestPoint pt;
    const double mass = 1e-3, V0 = 1e-6;
    pt->Volume = 0.4 * V0;
    double de[6] = {-0.3, -0.2, -0.1, 0.6, 0.0, 0.0}, dw[6] = {0.3, 0.3, 0.3, 0, 0, 0};
    m->CorrectVolume(pt.Ptr(), de, dw, 0.6 * V0, mass);
    // The volume of 0.4 V0 is below MinVolFactor and is raised to 0.5 V0. The strain must then
    // describe the step from 0.6 to 0.5 V0, so its trace goes from -0.6 to -0.1 / 0.6 = -0.1667.
    // The rotation is scaled by the same ratio, 0.2778, from 0.3 to 0.0833.
    EXPECT_EQ(pt->Volume, 0.5 * V0);
    EXPECT_NEAR(de[0] + de[1] + de[2], (0.5 - 0.6) / 0.6, 1e-15);
    EXPECT_NEAR(dw[0], 0.3 * ((0.5 - 0.6) / 0.6) / -0.6, 1e-15);

    m->MinVolFactorErosion = 0.1;
    TestPoint er;
    er->Volume = 0.05 * V0;
    double de2[6] = {-0.1, 0, 0, 0, 0, 0}, dw2[6] = {};
    // Erosion has its own limit and acts even with the correction switched off: 0.05 V0 is under
    // 0.1 V0, so the point fails, erodes and is left at the limit volume.
    m->VolumeCorrection = false;
    m->CorrectVolume(er.Ptr(), de2, dw2, V0, mass);
    EXPECT_TRUE(er->Failed);
    EXPECT_TRUE(er->Eroded);
    EXPECT_DOUBLE_EQ(er->Volume, 0.1 * V0);

    ElasticProbe probe;
    double d[6] = {1e-3, 0, 0, 0, 0, 2e-3};
    double oldV = 0.9e-6;
    TestPoint comp;
    comp->MeanStress = -5e6;
    comp->Volume = 1e-6;
    comp[MPM::DevStressXY] = 3e6;
    // A failed point in compression still carries pressure but loses its shear stress.
    probe.RespondFailure(comp.Ptr(), d, oldV);
    EXPECT_EQ(comp->MeanStress, -5e6);
    EXPECT_EQ(comp[MPM::DevStressXY], 0.0);
    TestPoint ten;
    ten->MeanStress = 5e6;
    ten->ArtificialViscosity = 1.0;
    ten->Volume = 1e-6;
    // In tension it carries nothing: mean stress and artificial viscosity are cleared, and the
    // volume goes back to oldV so that the opening isn't kept.
    probe.RespondFailure(ten.Ptr(), d, oldV);
    EXPECT_EQ(ten->MeanStress, 0.0);
    EXPECT_EQ(ten->ArtificialViscosity, 0.0);
    EXPECT_EQ(ten->Volume, oldV);
    probe.FailViscosity = 10.0;
    probe.FailedType = 2;
    probe.TensileCutoff = 1e6;
    TestPoint cut;
    cut->MeanStress = -5e5;
    // With these settings a compression of 5e5, below the cutoff of 1e6, is cleared too. The
    // deviators are no longer zero but follow FailViscosity and the strain increment: 0.5 * 10 *
    // 2e-3 = 0.01 in shear and 10 * 6.67e-4 along x.
    probe.RespondFailure(cut.Ptr(), d, oldV);
    EXPECT_EQ(cut->MeanStress, 0.0);
    EXPECT_DOUBLE_EQ(cut[MPM::DevStressXY], 0.5 * 10.0 * 2e-3);
    EXPECT_DOUBLE_EQ(cut[MPM::DevStressXX], 10.0 * (1e-3 - 1e-3 / 3.0));
}

TEST(MaterialHighExpBurn, ProgrammedBurnFraction)
{
    std::ostringstream console;
    auto m = Make("HighExpBurn", MakeMaterialProp(1630, {{"D", 6930}, {"PCJ", 2.1e10}}, "JWL",
                                                  {{"A", 3.712e11}, {"B", 3.231e9}, {"R1", 4.15}, {"R2", 0.95}, {"w", 0.3}}),
                  console);
    auto* he = static_cast<CMatHighExpBurn*>(m.get());
    const double cell = 1e-3;
    // The test sets the burn rate factor itself. The burn fraction is this factor times the time
    // since detonation, so it reaches 1 after 1.5 cell / D.
    he->F1coeff = 6930 / (1.5 * cell);
    TestPoint pt;
    pt->Volume = 1e-6;
    pt->InternalEnergy = 5.0;
    pt[MPM::DetonationTime] = 1e-6;
    double de[6] = {}, dw[6] = {};
    double t = 0.5e-6;
    // UpdatePara hands the model the current time and must run before UpdateStress. At 0.5e-6 the
    // point's detonation time of 1e-6 is still ahead, so there is neither stress nor change of
    // energy.
    m->UpdatePara(t);
    m->UpdateStress(de, dw, pt.Ptr(), 1e-6, 1e-8, 1630, 1.63e-3, cell);
    EXPECT_EQ(pt->MeanStress, 0.0);
    EXPECT_EQ(pt->InternalEnergy, 5.0);

    // The elapsed 0.75 cell / D times D / (1.5 cell) gives a burn fraction of 0.5, hence half the
    // pressure of a separately built JWL at the same density and energy.
    t = 1e-6 + 0.75 * cell / 6930;
    m->UpdatePara(t);
    m->UpdateStress(de, dw, pt.Ptr(), 1e-6, 1e-8, 1630, 1.63e-3, cell);
    TestPoint ref;
    ref->Volume = 1e-6;
    CEOSJWL jwl;
    jwl.Initialize({{"A", 3.712e11}, {"B", 3.231e9}, {"R1", 4.15}, {"R2", 0.95}, {"w", 0.3}}, 1630);
    EXPECT_NEAR(pt->MeanStress, 0.5 * jwl.UpdatePressure(1630, 1630, ref.Ptr(), 0.0, 5.0), 1e-6 * std::fabs(pt->MeanStress));
}

TEST(MaterialNull, PressureCutOffAndViscosity)
{
    std::ostringstream console;
    // C0 = 0 removes the dependence on density, so the pressure is p0 itself. Here -1500 lies
    // below pmin = -1000: the stress is cut to zero and the volume returns from 1.1e-6 to the old
    // 1e-6.
    auto m = Make("Null", MakeMaterialProp(1000, {{"pmin", -1000}, {"mu", 2.0}}, "IncompressibleFlow",
                                           {{"C0", 0}, {"p0", -1500}}),
                  console);
    TestPoint pt;
    pt->Volume = 1.1e-6;
    double de[6] = {0.1, 0, 0, 0, 0, 4e-3}, dw[6] = {};
    m->UpdateStress(de, dw, pt.Ptr(), 1e-6, 1e-6, 1000 / 1.1, 1e-3, 1e-3);
    EXPECT_EQ(pt->MeanStress, 0.0);
    EXPECT_DOUBLE_EQ(pt->Volume, 1e-6);
    // Half the engineering shear increment over the time step gives the rate, so the stress is 2.0
    // * 2e-3 / 1e-6 = 4000. It survives the pressure cut-off above.
    EXPECT_DOUBLE_EQ(pt[MPM::DevStressXY], 0.5 * 2.0 * 4e-3 / 1e-6);

    // A pressure of -900 stays above pmin, so the tension is kept, as a mean stress of +900, and
    // so is the expanded volume.
    auto keep = Make("Null", MakeMaterialProp(1000, {{"pmin", -1000}}, "IncompressibleFlow", {{"C0", 0}, {"p0", -900}}),
                     console);
    TestPoint k;
    k->Volume = 1.1e-6;
    keep->UpdateStress(de, dw, k.Ptr(), 1e-6, 1e-6, 1000 / 1.1, 1e-3, 1e-3);
    EXPECT_EQ(k->MeanStress, 900.0);
    EXPECT_EQ(k->Volume, 1.1e-6);

    // Power law with nn = 1 equals the Newtonian law with mu = ck.
    auto power = Make("Null", MakeMaterialProp(1000, {{"ck", 2.0}}, "IncompressibleFlow", {{"C0", 1500}}), console);
    TestPoint p1;
    p1->Volume = 1e-6;
    power->UpdateStress(de, dw, p1.Ptr(), 1e-6, 1e-6, 1000, 1e-3, 1e-3);
    EXPECT_DOUBLE_EQ(p1[MPM::DevStressXY], 0.5 * 2.0 * 4e-3 / 1e-6);
    EXPECT_DOUBLE_EQ(p1[MPM::DevStressXX], 2.0 * (0.1 - 0.1 / 3.0) / 1e-6);
}

TEST(MaterialRestart, BadDatabasesAreRefused)
{
    std::ostringstream console;
    auto m = Make("Viscoelastic", Rows()[6].Prop, console);
    // Puts each bad record between a valid density and an End mark, so that a refusal can come
    // only from the record under test. body is captured by value because the returned function
    // outlives the call.
    auto write = [&](const std::function<void(CDatabaseFile&)>& body) {
        return [body](CDatabaseFile& f) {
            f.WriteNameAndType("Dens", CDatabaseFile::TypeFloat64);
            f.WriteFloat(1000.0);
            body(f);
            f.WriteNameAndType("End", CDatabaseFile::TypeEnd);
            return true;
        };
    };
    struct Case {
        std::function<void(CDatabaseFile&)> Body;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {[](CDatabaseFile& f) {
             f.WriteNameAndType("EOS", CDatabaseFile::TypeObject);
             f.WriteString("Gruneisen");
         },
         "MPM Error in src/material/MatGeneric line 334 (Can't find the 'Gruneisen' EOS.)\n"},
        {[](CDatabaseFile& f) {
             f.WriteNameAndType("FailNum", CDatabaseFile::TypeInt8);
             f.WriteInt8(1);
             f.WriteString("Plastic Strain");
         },
         "MPM Error in src/material/MatGeneric line 359 (Can't find the 'Plastic Strain' failure model.)\n"},
        {[](CDatabaseFile& f) {
             f.WriteNameAndType("FailNum", CDatabaseFile::TypeInt8);
             f.WriteInt8(11);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        CMatIsoElastic r;
        std::ostringstream out;
        r.SetConsole(out);
        EXPECT_FALSE(RoundTrip(write(c.Body), [&](CDatabaseFile& f) { return r.Unserialize(f); }));
        EXPECT_EQ(out.str(), c.Message);
    }

    // A database cut at any length is refused and never hangs.
    TempFile full;
    {
        CDatabaseFile out;
        ASSERT_TRUE(out.Open(full.Path, CGZFile::Write));
        ASSERT_TRUE(m->Serialize(out));
        // Closing flushes the compressed stream; the file is complete only after this and can then
        // be read back.
        ASSERT_TRUE(out.Close());
    }
    std::string bytes;
    {
        // The contents are unpacked first so that damage is applied to the database itself.
        // Damaging the compressed file would mostly be stopped by gzip and never reach
        // Unserialize.
        gzFile in = gzopen(full.Path.c_str(), "rb");
        ASSERT_TRUE(in);
        char buf[4096];
        int n;
        while ((n = gzread(in, buf, sizeof buf)) > 0)
            bytes.append(buf, n);
        gzclose(in);
    }
    // Makes sure that the two loops below have enough bytes to work on and don't pass by running
    // empty.
    ASSERT_GT(bytes.size(), 100u);
    auto writeRaw = [](const std::string& path, const std::string& data) {
        gzFile out = gzopen(path.c_str(), "wb");
        gzwrite(out, data.data(), static_cast<unsigned>(data.size()));
        gzclose(out);
    };
    // Damaged bytes end with true or false, never with a hang or a crash.
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        std::string damaged = bytes;
        // XOR with a nonzero constant always changes the byte.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        TempFile part;
        writeRaw(part.Path, damaged);
        CDatabaseFile in;
        ASSERT_TRUE(in.Open(part.Path, CGZFile::Read));
        CMatViscoelastic r;
        std::ostringstream sink;
        r.SetConsole(sink);
        // The result is ignored on purpose: a changed byte inside a number still leaves a readable
        // database, so both outcomes are valid.
        r.Unserialize(in);
    }
    // cut starts at an empty stream and stays below the full size, so no prefix holds the whole
    // database and each one must be refused.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
        TempFile part;
        gzFile out = gzopen(part.Path.c_str(), "wb");
        gzwrite(out, bytes.data(), static_cast<unsigned>(cut));
        gzclose(out);
        CDatabaseFile in;
        ASSERT_TRUE(in.Open(part.Path, CGZFile::Read));
        CMatViscoelastic r;
        std::ostringstream sink;
        r.SetConsole(sink);
        EXPECT_FALSE(r.Unserialize(in)) << cut;
    }
}

TEST(MaterialRestart, SerializeReportsAFailedWrite)
{
    std::ostringstream console;
    auto m = Make("IsoElastic", Rows()[0].Prop, console);
    CDatabaseFile out;
    // /dev/full opens normally, but each write to it fails for lack of space. The error therefore
    // appears only once the compressor passes data on to the device.
    ASSERT_TRUE(out.Open("/dev/full", CGZFile::Write));
    // Fill past the buffer with data that does not compress, so that the
    // stream must write out.
    std::string big(60000, ' ');
    unsigned state = 12345;
    for (char& ch : big) {
        state = state * 1103515245u + 12345u;
        // The top byte is used because the low bits of such a generator repeat after a short
        // cycle, which would compress well. The unsigned product wraps without undefined
        // behaviour.
        ch = static_cast<char>(state >> 24);
    }
    // These 12 MB are written without looking at the results. Serialize must then report the
    // failure, even though the fault arose before its own first write.
    for (int i = 0; i < 200; ++i) {
        out.WriteNameAndType("Pad", CDatabaseFile::TypeString);
        out.WriteString(big);
    }
    EXPECT_FALSE(m->Serialize(out));
    out.Close();
}

TEST(MaterialGeneric, PropertiesAreRegisteredOnTheBodyOnce)
{
    std::ostringstream console;
    auto prop = MakeMaterialProp(7800, {{"Young", 2e11}, {"Poisson", 0.3}});
    prop.FailureModels = {"PriStress"}; // registers the deviatoric stresses again
    prop.FailureParameters = {{{"PriStressMax", 1e9}}};
    auto m = Make("IsoElastic", prop, console);
    CBodyBlock body;
    // Temperature already holds slot 0, as if another user of the body had registered it, so new
    // properties must be appended from slot 1.
    body.ExtraParticlePropPos[MPM::Temperature] = 0;
    body.ExtraPropCount = 1;
    m->ApplyParticleProperties(&body);
    m->ApplyParticleProperties(&body);
    // One existing slot, six deviatoric stresses and the equivalent stress make 8. Neither the
    // failure model's repeat registration nor the second call may add to that, since the count
    // fixes the storage per particle.
    EXPECT_EQ(body.ExtraPropCount, 8);
    const MPM::ExtraParticleProperty order[] = {MPM::DevStressXX, MPM::DevStressYY, MPM::DevStressZZ, MPM::DevStressXY,
                                                MPM::DevStressYZ, MPM::DevStressXZ, MPM::EquivalentStress};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(body.ExtraParticlePropPos[order[i]], i + 1);
    EXPECT_EQ(body.ExtraParticlePropPos[MPM::Temperature], 0);
    // -1 marks a property that nobody registered.
    EXPECT_EQ(body.ExtraParticlePropPos[MPM::Damage], -1);
}
