/*
 * Builds one material per row of a table, by input keyword or restart key, and checks that it
 * survives a trip through the restart database. The first test loads a point for three steps,
 * saves the material, restores it into a new object and compares class, report, name and the
 * outcome of a fourth step. It then walks the registered kinds, so that a plasticity kind without
 * a row is a failure. The second test writes each material to a gzip file, cuts the file short and
 * expects the restore to report failure.
 */
#include "MaterialTestUtil.h"
#include "PointDriver.h"

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <typeinfo>

namespace {

// One material kind with its input and its load. A new kind whose restart key starts with one of
// the prefixes tested at the end of the first test needs a row here, or that test fails.
struct Row {
    const char* Keyword; // null: a kind without an input keyword
    const char* RestartKey;
    std::map<std::string, double> Parameters;
    std::string Eos;
    std::map<std::string, double> EosParameters;
    // A loading step that takes the point past its elastic range.
    double De[6];
};

const std::map<std::string, double> Gruneisen = {{"C0", 4569}, {"S1", 1.49}, {"gamma0", 2.17}};

// Entries of extra win over entries of the same name in base. The base comes in by value, so
// With(Metal, {{"TangMod", 1e10}}) gives four parameters and leaves the shared Metal at three.
std::map<std::string, double> With(std::map<std::string, double> base, const std::map<std::string, double>& extra)
{
    for (const auto& e : extra)
        base[e.first] = e.second;
    return base;
}

// Shared by the RHT row and the TCK_RHT row, which adds k, m, KIC and SFMax through With; a change
// here alters both.
std::map<std::string, double> Rht()
{
    return {{"Young", 3.5e10}, {"Poisson", 0.2}, {"fc", 35e6},     {"ft_fc", 0.1},  {"fs_fc", 0.18},  {"A", 1.6},
            {"N", 0.61},       {"Q20", 0.6805},  {"BQ", 0.0105},   {"TENSRAT", 0.7}, {"COMPRAT", 0.53},
            {"PREFACT", 2.0},  {"B", 1.6},       {"M", 0.61},      {"alpha", 0.032}, {"delta", 0.036}, {"epso", 1.0},
            {"CapFlag", 1},    {"D1", 0.04},     {"D2", 1.0},      {"EFMin", 0.01},  {"SHRATD", 0.13}};
}

// Yielding starts at a strain of Yield0 / Young = 4e8 / 2e11 = 2e-3 in uniaxial stress, which is
// the scale for the steps of the metal rows.
const std::map<std::string, double> Metal = {{"Young", 2e11}, {"Poisson", 0.3}, {"Yield0", 4e8}};

// The steps are sized against the parameters beside them. For ElaPlastic, G = 2e11 / 2.6 = 7.7e10,
// and the first step alone gives an elastic trial von Mises stress of about 5.7e8, above Yield0 =
// 4e8. A change to a stiffness or a strength therefore calls for a look at De too.
std::vector<Row> Rows()
{
    return {
        {"ElaPlastic", "ISO-Plasticity: Elastic-perfectly plasticity", With(Metal, {{"ComputeTemperature", 1},
                                                                                   {"SpecHeat", 450}}),
         "", {}, {-2e-3, 1e-3, 0, 0, 0, 3e-3}},
        {"IsoHarden", "ISO-Plasticity: Isotropic hardening plasticity", With(Metal, {{"TangMod", 1e10}}),
         "Gruneisen", Gruneisen, {-2e-3, 1e-3, 0, 0, 0, 3e-3}},
        {"ShellIsoHarden", "ISO-Plasticity: Isotropic hardening plasticity for shell",
         With(Metal, {{"TangMod", 1e10}, {"Kappa", 0.8}}), "", {}, {2e-3, 1e-3, 0, 4e-4, 0, 3e-3}},
        {"JohnsonCook", "ISO-Plasticity: Johnson-Cook plasticity",
         With(Metal, {{"B", 5.1e8}, {"n", 0.26}, {"C", 0.014}, {"m", 1.03}, {"epso", 1}, {"melt", 1793},
                      {"SpecHeat", 477}, {"D1", 0.05}, {"D2", 3.44}, {"D3", -2.12}, {"D4", 0.002}, {"D5", 0.61}}),
         "Gruneisen", Gruneisen, {-2e-3, 1e-3, 0, 0, 0, 3e-3}},
        {"SimJohnsonCook", "ISO-Plasticity: Simplified JC",
         With(Metal, {{"B", 5.1e8}, {"n", 0.26}, {"C", 0.014}, {"epso", 1}}), "", {}, {-2e-3, 1e-3, 0, 0, 0, 3e-3}},
        {"Elastic_1D", "ISO-Elasticity_1D: One dimension elasticity", {{"Young", 2e11}, {"Poisson", 0.3}}, "", {},
         {-1e-3, 0, 0, 0, 0, 0}},
        {"Elastic_2D", "ISO-Elasticity_2D: Two dimension elasticity", {{"Young", 2e11}, {"Poisson", 0.3}}, "", {},
         {-1e-3, 2e-4, 0, 0, 0, 5e-4}},
        {"LinHarElaPlastic_1D", "ISO-Plasticity: Linear Harden ElsPlastic", With(Metal, {{"TangMod", 1e10}}), "",
         {}, {1.5e-3, 0, 0, 0, 0, 0}},
        {"JohnsonCook_1D", "ISO-Plasticity_1D: Johnson-Cook plasticity",
         With(Metal, {{"B", 5.1e8}, {"n", 0.26}, {"C", 0.014}, {"m", 1.03}, {"epso", 1}, {"melt", 1793},
                      {"roomt", 293}, {"plaworkcoef", 0.9}, {"D1", 0.05}, {"D2", 3.44}, {"D3", -2.12}}),
         "", {}, {1.5e-3, 0, 0, 0, 0, 0}},
        {"SimJohnsonCook_1D", "ISO-Plasticity_1D: Simplified JC",
         With(Metal, {{"B", 5.1e8}, {"n", 0.26}, {"C", 0.014}, {"epso", 1}}), "", {}, {1.5e-3, 0, 0, 0, 0, 0}},
        {"Gurson", "ISO-Plasticity: Gurson",
         With(Metal, {{"q1", 1.5}, {"q2", 1}, {"fc", 0.15}, {"ffa", 0.25}, {"f0", 0.01}, {"fN", 0.04}, {"sN", 0.1},
                      {"eN", 0.3}, {"B", 3e8}, {"C", 0.02}, {"n", 0.4}, {"epmax", 0.8}}),
         "", {}, {2e-3, 1e-3, 1e-3, 0, 0, 3e-3}},
        {"HolmquistJohnsonCook", "ISO-Plasticity: Holmquist Johnson-Cook plasticity",
         {{"Young", 3.5e10}, {"Poisson", 0.2}, {"A", 0.79}, {"B", 1.6}, {"N", 0.61}, {"C", 0.007}, {"fc", 48e6},
          {"SMax", 7}, {"EFMin", 0.01}, {"D1", 0.04}, {"D2", 1.0}, {"T", 4e6}, {"epso", 1.0}, {"DrackerPrager", 1},
          {"Threshold", 1}, {"DamageToFail", 1}},
         "HolmquistJohnsonCook",
         {{"PCrush", 16e6}, {"MuCrush", 0.001}, {"K1", 85e9}, {"K2", -171e9}, {"K3", 208e9}, {"PLock", 800e6},
          {"MuLock", 0.1}},
         {-2e-3, -1e-3, -1e-3, 0, 0, 6e-3}},
        {"JH2", "ISO-Plasticity: JH2 ceramics",
         {{"Young", 3.0e11}, {"Poisson", 0.22}, {"A", 0.93}, {"B", 0.31}, {"C", 0.1}, {"M", 0.6}, {"N", 0.6},
          {"epso", 1}, {"T", 0.2e9}, {"Shel", 2.0e9}, {"Phel", 1.46e9}, {"beta", 1.0}, {"D1", 0.005}, {"D2", 1.0},
          {"K2", -160e9}, {"K3", 2774e9}},
         "", {}, {-2e-3, -1e-3, -1e-3, 0, 0, 1e-2}},
        {"RHT", "ISO-Plasticity: RHT concrete", Rht(), "Gruneisen", {{"C0", 3000}, {"S1", 1.5}, {"gamma0", 0}},
         {-1e-4, -1e-4, -1e-4, 0, 0, 2e-3}},
        {"TCK", "ISO-Plasticity: TCK for Rock",
         {{"Young", 5e10}, {"Poisson", 0.25}, {"Cohesion", 20e6}, {"FrictionAngle", 0.5}, {"OuterVertex", 0},
          {"k", 1e24}, {"m", 6}, {"KIC", 1e6}},
         "", {}, {1e-4, 1e-4, 1e-4, 0, 0, 1e-3}},
        {"TCK_HJC", "ISO-Plasticity: TCK_HJC for Concrete",
         {{"Young", 3.5e10}, {"Poisson", 0.2}, {"A", 0.79}, {"B", 1.6}, {"C", 0.007}, {"N", 0.61}, {"epso", 1},
          {"SFMax", 7}, {"fc", 48e6}, {"T", 4e6}, {"D1", 0.04}, {"D2", 1}, {"EFMin", 0.01}, {"PCrush", 16e6},
          {"MuCrush", 0.001}, {"PLock", 800e6}, {"MuLock", 0.1}, {"K1", 85e9}, {"K2", -171e9}, {"K3", 208e9},
          {"k", 1e24}, {"m", 6}, {"KIC", 1e6}},
         "", {}, {-1e-3, -1e-3, -1e-3, 0, 0, 4e-3}},
        {"TCK_RHT", "ISO-Plasticity: TCK_RHT for Concrete",
         With(Rht(), {{"k", 1e24}, {"m", 6}, {"KIC", 1e6}, {"SFMax", 3}}), "Gruneisen",
         {{"C0", 3000}, {"S1", 1.5}, {"gamma0", 0}}, {-1e-4, -1e-4, -1e-4, 0, 0, 2e-3}},
        {"DruckerPrager", "ISO-Plasticity: Drucker Prager",
         {{"Young", 1e8}, {"Poisson", 0.3}, {"qfai", 0.3}, {"kfai", 1e6}, {"qpsi", 0.1}, {"ten_f", 5e5}}, "", {},
         {-1e-3, -1e-3, -1e-3, 0, 0, 0.02}},
        // The step expands by less than vole: a database without vole would fail the point.
        {"DFFoam", "ISO-Plasticity: DFFoam",
         {{"Young", 1e8}, {"Poisson", 0.0}, {"Yield0", 1e6}, {"alfa", 2.0}, {"epsud", 0.8}, {"alal", 2e6},
          {"gama", 5e6}, {"bebe", 2.0}, {"vole", 0.5}},
         "", {}, {0.02, 0.01, 0.01, 0, 0, 0.01}},
        {nullptr, "ISO-Plasticity: LSFoam",
         {{"Young", 1e8}, {"Poisson", 0.0}, {"Yield0", 1e6}, {"alfa", 2.0}, {"epsud", 0.8}, {"alal", 2e6},
          {"gama", 5e6}, {"bebe", 2.0}},
         "", {}, {-0.02, -0.01, -0.01, 0, 0, 0.01}},
    };
}

// By keyword, or by restart key for a kind without one.
std::unique_ptr<CMatGeneric> Make(const Row& r)
{
    if (r.Keyword) {
        std::string console;
        auto m = MakeMaterial(r.Keyword, 7850, r.Parameters, r.Eos, r.EosParameters, &console);
        // Fatal assertions need a void function, so a null material is only recorded here and the
        // caller's ASSERT_TRUE stops the test.
        EXPECT_TRUE(m) << console;
        return m;
    }
    // A kind without a keyword can't go through MakeMaterial, so its properties are filled in by
    // hand, with the same density of 7850.
    auto m = CreateMaterialByRestartKey(r.RestartKey);
    CParseXMP::MaterialProp prop;
    prop.ReferenceDensity = 7850;
    prop.StrengthParameters = r.Parameters;
    prop.EquationOfState = r.Eos;
    prop.EOSParameters = r.EosParameters;
    EXPECT_TRUE(m->Initialize(prop));
    return m;
}

// Turns the material's parameters into text, so that two materials can be compared without knowing
// their fields.
std::string Report(CMatGeneric& m)
{
    std::ostringstream os;
    // Seventeen significant digits tell any two different doubles apart; the default six would let
    // a value that was rounded on its way through the database pass as equal.
    os.precision(17);
    m.Write(os);
    return os.str();
}

} // namespace

TEST(PlasticRestart, EveryRowRestoresAsItsOwnClassWithTheSameReportAndNextStep)
{
    std::set<std::string> covered;
    for (const Row& r : Rows()) {
        SCOPED_TRACE(r.RestartKey);
        // Noted before the first assertion of the row; the set is compared with the registry after
        // the loop.
        covered.insert(r.RestartKey);
        std::unique_ptr<CMatGeneric> m = Make(r);
        ASSERT_TRUE(m);
        ASSERT_EQ(m->RestartKey(), r.RestartKey);
        PointDriver a(*m);
        // One step isn't enough for the one-dimensional metals: 1.5e-3 * 2e11 = 3e8 is still below
        // Yield0, and the second step passes it. Stepping before the save also means that the
        // material is saved after use, not fresh from its input.
        for (int i = 0; i < 3; ++i)
            a.Step(r.De, 1e-6);

        auto restored = CreateMaterialByRestartKey(r.RestartKey);
        ASSERT_TRUE(restored);
        // typeid of a dereferenced polymorphic pointer gives the dynamic class, so a key that
        // creates a base or a sibling class fails here even if its report matches.
        EXPECT_EQ(typeid(*restored), typeid(*m));
        ASSERT_TRUE(RoundTrip([&](CDatabaseFile& f) { return m->Serialize(f); },
                              [&](CDatabaseFile& f) { return restored->Unserialize(f); }));
        EXPECT_EQ(Report(*restored), Report(*m));
        EXPECT_EQ(restored->Name(), m->Name());

        PointDriver b(*restored);
        // The copy must come before a takes its fourth step. Both points then start from the same
        // state and take the same increment, so a difference between them comes from the restored
        // material and not from the point.
        b.CopyStateFrom(a);
        a.Step(r.De, 1e-6);
        b.Step(r.De, 1e-6);
        EXPECT_TRUE(a.SameState(b));
        EXPECT_TRUE(a.GuardIntact());
    }
    // Reached only when no ASSERT in the loop has left the test, since a fatal failure returns at
    // once.
    for (const MaterialKind& kind : MaterialKinds()) {
        const std::string key = kind.RestartKey;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        // "ISO-Plasticity" also takes in the "ISO-Plasticity_1D" keys, while the underscore in the
        // second prefix leaves out a plain "ISO-Elasticity" key.
        if (key.rfind("ISO-Plasticity", 0) == 0 || key.rfind("ISO-Elasticity_", 0) == 0) {
            EXPECT_TRUE(covered.count(kind.RestartKey)) << kind.RestartKey;
        }
    }
}

TEST(PlasticRestart, TruncatedDatabaseFailsWithoutHanging)
{
    for (const Row& r : Rows()) {
        SCOPED_TRACE(r.RestartKey);
        auto m = Make(r);
        ASSERT_TRUE(m);
        TempFile full;
        {
            CDatabaseFile out;
            ASSERT_TRUE(out.Open(full.Path, CGZFile::Write));
            ASSERT_TRUE(m->Serialize(out));
            // The file must be closed before it is read back below, because the end of the gzip
            // stream is written on closing.
            ASSERT_TRUE(out.Close());
        }
        // The same database cut short: a gzip stream that ends early.
        std::string bytes;
        {
            std::ifstream in(full.Path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // More than 40 bytes keeps both cuts inside the file: for 41 bytes they are 20 and 20,
        // each shorter than the whole.
        ASSERT_GT(bytes.size(), 40u);
        // The short cut leaves little more than the gzip header of at least ten bytes; the half
        // cut ends further into the compressed data.
        for (std::size_t cut : {std::size_t(20), bytes.size() / 2}) {
            TempFile part;
            {
                // The braces end the stream's life, which flushes and closes the file before it is
                // opened for reading.
                std::ofstream out(part.Path, std::ios::binary);
                out.write(bytes.data(), static_cast<std::streamsize>(cut));
            }
            CDatabaseFile in;
            // Opening a shortened file is expected to succeed, so the failure has to come from
            // Unserialize, which must also return rather than wait for data that never arrives.
            ASSERT_TRUE(in.Open(part.Path, CGZFile::Read));
            auto restored = CreateMaterialByRestartKey(r.RestartKey);
            EXPECT_FALSE(restored->Unserialize(in)) << cut;
        }
    }
}
