/*
 * Checks that a domain survives being written to a restart database and read back, and that a
 * domain with several grids is built as its input says. A ModelInput is filled and built, Save
 * writes its domain to a file, and Restore reads that file into a new CDomain. The tests compare
 * single fields and also the uncompressed bytes, so a value lost on the way shows up when the
 * restored domain is saved again. Refusal tests edit or shorten those bytes, compress them again
 * and expect reading to fail. The multigrid tests build through BuildMulti, and one of them
 * initialises a restored domain a second time.
 */
#include "body/BodyFactory.h"
#include "domain/DomainTestUtil.h"
#include "domain/GZFile.h"
#include "domain/TestRestartFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <typeinfo>

using namespace testrestart;

namespace {

// Two point bodies of two particles each, units, gravity and titles.
void Populate(ModelInput& m, bool gravity = true)
{
    m.AddPoints("A", {{{1.0, 0.0, 0.0, 0.0}}, {{2.0, 0.5, 0.0, 0.0}}});
    m.AddPoints("B", {{{3.0, 1.0, 1.0, 1.0}}, {{4.0, 1.5, 1.0, 1.0}}});
    if (gravity)
        m.In.Solution.Gravity = {{"az", -9.8}};
}

// The path comes back even when serialising failed, because EXPECT_TRUE only records the failure.
// As ok begins as false, a callback that never ran counts as a failure too.
std::string Save(const std::string& name, CDomain& d)
{
    bool ok = false;
    const std::string path = Write(name, [&](CDatabaseFile& f) { ok = d.Serialize(f); });
    EXPECT_TRUE(ok);
    return path;
}

// The domain is left pointing at the caller's stream, so that stream must still exist whenever the
// domain prints later.
bool Restore(CDomain& d, const std::string& path, std::ostream& console)
{
    d.Console = &console;
    bool ok = false;
    Read(path, [&](CDatabaseFile& f) { ok = d.Unserialize(f); });
    return ok;
}

// Position of the first byte of a record's value, or npos.
std::size_t ValueOf(const std::vector<unsigned char>& bytes, const std::string& name)
{
    // A record starts with the length of its name in two bytes, low byte first, then the name.
    // Only the low byte is filled here, so names must stay below 256 characters. Searching for
    // length and name together keeps a longer name that merely ends in the same text from
    // matching.
    std::string head;
    head.push_back(static_cast<char>(name.size()));
    head.push_back('\0');
    head += name;
    const auto at = std::search(bytes.begin(), bytes.end(), head.begin(), head.end());
    // The extra 1 steps over the type byte between name and value. For "CGrid" found at position
    // p, the head takes 7 bytes, the type is at p + 7 and the value starts at p + 8.
    return at == bytes.end() ? std::string::npos : static_cast<std::size_t>(at - bytes.begin()) + head.size() + 1;
}

} // namespace

// Several fields are set by hand after the build, so that the restored values can only agree if
// they went through the file. The domain must be complete before Save, since both the byte checks
// and the final comparison use that one image.
TEST(DomainRestart, SingleGridRoundTrip)
{
    ModelInput m;
    Populate(m);
    ASSERT_TRUE(m.Build()) << m.Err.str();
    m.Dom.M_Unit = "kg";
    m.Dom.L_Unit = "m";
    m.Dom.T_Unit = "s";
    m.Dom.ComTitles = {"first", "second"};
    m.Dom.GravityPoint[2] = 4.0;
    m.Dom.Grid->MassCutOff = 7.5; // as the model building scaled it
    const std::string path = Save("domain_single", m.Dom);

    const std::vector<unsigned char> bytes = Gunzip(path);
    const std::size_t grid = ValueOf(bytes, "CGrid");
    ASSERT_NE(grid, std::string::npos);
    // ValueOf points just behind the type byte, which is why the type is read at grid - 1.
    EXPECT_EQ(bytes[grid - 1], 14); // object
    EXPECT_EQ(bytes[grid], 0);      // one grid
    EXPECT_EQ(bytes[grid + 1], 1);  // regular grid code

    CDomain d;
    std::ostringstream console;
    ASSERT_TRUE(Restore(d, path, console)) << console.str();
    EXPECT_EQ(d.M_Unit, "kg");
    EXPECT_EQ(d.L_Unit, "m");
    EXPECT_EQ(d.T_Unit, "s");
    EXPECT_EQ(d.InitTotalEnergy, m.Dom.InitTotalEnergy);
    EXPECT_FALSE(d.MultiGrid);
    // Asserted rather than expected, because the next lines dereference the grid.
    ASSERT_NE(d.Grid, nullptr);
    EXPECT_EQ(d.Grid->GridType, 1u);
    EXPECT_EQ(d.Grid->NumCell, m.Dom.Grid->NumCell);
    EXPECT_EQ(d.Grid->MassCutOff, 7.5); // not scaled a second time
    ASSERT_EQ(d.MaterialNum, 1);
    EXPECT_EQ(d.Materials[0]->Name(), m.Dom.Materials[0]->Name());
    EXPECT_EQ(d.Materials[0]->Dens, 1000.0);
    EXPECT_TRUE(d.GravityEnabled);
    EXPECT_EQ(d.GravityAcceleration[2], -9.8);
    EXPECT_EQ(d.GravityPoint[2], 4.0);
    EXPECT_EQ(d.ComTitles, m.Dom.ComTitles);
    ASSERT_EQ(d.BodyNum, 2);
    for (int b = 0; b < 2; ++b) {
        EXPECT_EQ(d.Bodies[b]->TypeName, "Point");
        EXPECT_EQ(d.Bodies[b]->Title, m.Dom.Bodies[b]->Title);
        ASSERT_EQ(d.Bodies[b]->ParticleCount, 2u);
        EXPECT_EQ(d.Bodies[b]->Particles[1].Mass, m.Dom.Bodies[b]->Particles[1].Mass);
        EXPECT_EQ(d.Bodies[b]->Particles[1].SoundSpeed, m.Dom.Bodies[b]->Particles[1].SoundSpeed);
    }
    ASSERT_EQ(d.MaterialBodies.size(), 1u);
    // Both bodies use the only material, so its list holds the zero-based body numbers 0 and 1.
    // The statistic records that follow are sized one per material and one per body.
    EXPECT_EQ(d.MaterialBodies[0], (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(d.MaterialStatistic.size(), 1u);
    EXPECT_EQ(d.MaterialStatisticF.size(), 1u);
    EXPECT_EQ(d.BodyStatisticF.size(), 2u);

    // Saving the restored domain again gives the same bytes.
    EXPECT_EQ(Gunzip(Save("domain_single_again", d)), bytes);
}

// Without gravity and titles the database has no such records, and a domain restored from it must
// keep its initial values for them. ValueOf returning npos proves the absence.
TEST(DomainRestart, OptionalRecordsAndUnknownRecords)
{
    ModelInput m;
    Populate(m, false);
    ASSERT_TRUE(m.Build());
    const std::vector<unsigned char> bytes = Gunzip(Save("domain_plain", m.Dom));
    EXPECT_EQ(ValueOf(bytes, "Gravity"), std::string::npos);
    EXPECT_EQ(ValueOf(bytes, "ComTitles"), std::string::npos);

    // Records the domain does not know, of several types, are skipped.
    const std::string path = Write("domain_unknown", [&](CDatabaseFile& f) {
        // The foreign records come ahead of the domain's own. The reader must therefore step over
        // each value exactly, or every record behind it would be read from the wrong position.
        f.WriteNameAndType("Future", CDatabaseFile::TypeFloat64);
        f.WriteFloat64(1.0);
        f.WriteNameAndType("FutureGroup", CDatabaseFile::TypeGroup);
        f.BeginWritingGroup();
        f.WriteInt64(5);
        f.EndWritingGroup();
        f.WriteNameAndType("FutureText", CDatabaseFile::TypeString);
        f.WriteString("text");
        m.Dom.Serialize(f);
    });
    CDomain d;
    std::ostringstream console;
    ASSERT_TRUE(Restore(d, path, console));
    EXPECT_FALSE(d.GravityEnabled);
    EXPECT_EQ(d.GravityAcceleration[2], 0.0);
    EXPECT_TRUE(d.ComTitles.empty());
    EXPECT_EQ(d.BodyNum, 2);
}

// Each case changes one name or code in a good database and expects both a failed restore and the
// exact console text. The bytes are edited uncompressed and packed again, so the compressed file
// itself stays well formed.
TEST(DomainRestart, UnknownNamesAreRefusedWithTheirMessages)
{
    ModelInput m;
    Populate(m);
    ASSERT_TRUE(m.Build());
    std::vector<unsigned char> bytes = Gunzip(Save("domain_names", m.Dom));

    struct Case
    {
        std::function<void(std::vector<unsigned char>&)> edit;
        const char* message;
    };
    // Replaces the text stored after a record's value position.
    const auto replaceText = [](std::vector<unsigned char>& b, const std::string& from, const std::string& to) {
        // Only the first occurrence is replaced, so the caller has to pass a range in which that
        // is the wanted one.
        const auto at = std::search(b.begin(), b.end(), from.begin(), from.end());
        // An assertion inside a lambda leaves only the lambda. The bytes then stay unchanged and
        // the case goes on to fail at the restore check.
        ASSERT_NE(at, b.end());
        const std::size_t pos = static_cast<std::size_t>(at - b.begin());
        ASSERT_GE(pos, 2u);
        // The stored length stands in the two bytes before the text, low byte first, and must
        // follow the new text or the reader would take the wrong number of bytes. "PLinkBar" has 8
        // characters, which gives the bytes 8 and 0.
        b[pos - 2] = static_cast<unsigned char>(to.size() & 0xFF);
        b[pos - 1] = static_cast<unsigned char>(to.size() >> 8);
        b.erase(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + from.size()));
        b.insert(b.begin() + static_cast<long>(pos), to.begin(), to.end());
    };
    // The restart key is the text to look for in the file. Display names will not do, as two
    // material kinds can share one.
    const std::string material = m.Dom.Materials[0]->RestartKey();
    // For the first case, a single-grid value holds 0 and then the grid code, so offset 1 is the
    // code that becomes 2.
    const Case cases[] = {
        {[&](std::vector<unsigned char>& b) { b[ValueOf(b, "CGrid") + 1] = 2; }, "Can't find the grid numbered 2\n"},
        {[&](std::vector<unsigned char>& b) { replaceText(b, material, "ISO-Plasticity: No such model"); },
         "MPM Error in src/domain/Domain line 2489 (Can't find the 'ISO-Plasticity: No such model' material.)\n"},
        {[&](std::vector<unsigned char>& b) {
             // The search starts behind the opening of the body record, so an earlier "Point" in
             // the file is left alone. The replacement is longer than the original, hence the tail
             // is edited separately and then joined to the unchanged front.
             const std::size_t bodies = ValueOf(b, "MPMBodies");
             std::vector<unsigned char> tail(b.begin() + static_cast<long>(bodies + 4), b.end());
             replaceText(tail, "Point", "PLinkBar");
             b.resize(bodies + 4);
             b.insert(b.end(), tail.begin(), tail.end());
         },
         "MPM Error in src/domain/Domain line 2531 (Can't find the 'PLinkBar' body.)\n"},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps the edits from adding up, so each message has a single
        // cause.
        std::vector<unsigned char> copy = bytes;
        c.edit(copy);
        const std::string path = TempPath("domain_edited");
        Gzip(path, copy.data(), copy.size());
        CDomain d;
        std::ostringstream console;
        EXPECT_FALSE(Restore(d, path, console)) << c.message;
        EXPECT_EQ(console.str(), c.message);
    }
}

// The truncation loop restores once for every byte of the database, so the size of this model
// decides how long the test runs.
TEST(DomainRestart, DamagedDatabasesAreRefused)
{
    ModelInput m(-1.0, 1.0, 0.5);
    m.AddPoints("A", {{{1.0, 0.0, 0.0, 0.0}}});
    ASSERT_TRUE(m.Build());
    const std::vector<unsigned char> bytes = Gunzip(Save("domain_damage", m.Dom));
    const std::string cut = TempPath("domain_cut");
    // The length n runs from 0 to one less than the full size, so the intact database is never
    // among the cases. The cut is made before compressing, which means the domain's reader has to
    // notice the missing data.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        Gzip(cut, bytes.data(), n);
        CDomain d;
        std::ostringstream console;
        EXPECT_FALSE(Restore(d, cut, console)) << "truncated to " << n;
    }
    Damage("domain", bytes, [](CDatabaseFile& f) {
        // A new domain for each call keeps whatever a failed read left behind away from the next
        // attempt.
        CDomain d;
        std::ostringstream console;
        d.Console = &console;
        return d.Unserialize(f);
    });

    // A slot table that is consistent in itself but gives a value the steps
    // read no slot: refused before any step can read out of bounds.
    CBody& body = *m.Dom.Bodies[0];
    // The swap leaves the same set of slot numbers in the table and only changes which property
    // owns them. It alters the built model for good, so it has to come after the database for the
    // other checks was taken.
    std::swap(body.ExtraParticlePropPos[MPM::StrainXX], body.ExtraParticlePropPos[MPM::Reserved34]);
    CDomain d;
    std::ostringstream console;
    EXPECT_FALSE(Restore(d, Save("domain_slots", m.Dom), console));
}

// --------------------------------------------------------------- multigrid

namespace {

// Two grids "g1" over [-1, 1]^3 and "g2" over [0, 3]^3, one point body on each.
void TwoGrids(ModelInput& m, double d2 = 0.25)
{
    // Relies on the grid the ModelInput constructor put in place and overrides its upper limits,
    // while the lower ones stay as constructed. The grid cell size for "g1" likewise comes from
    // the constructor.
    m.In.Grids[0].name = "g1";
    m.In.Grids[0].Cells["XMax"]["value"] = 1.0;
    m.In.Grids[0].Cells["YMax"]["value"] = 1.0;
    m.In.Grids[0].Cells["ZMax"]["value"] = 1.0;
    // Copying the first grid lets "g2" inherit every setting that is not replaced below.
    CParseXMP::GridProp g = m.In.Grids[0];
    g.name = "g2";
    g.Cells["DCell"] = {{"dx", d2}, {"dy", d2}, {"dz", d2}};
    for (const char* face : {"XMin", "YMin", "ZMin"})
        g.Cells[face] = {{"value", 0.0}, {"boundary", 0}};
    for (const char* face : {"XMax", "YMax", "ZMax"})
        g.Cells[face] = {{"value", 3.0}, {"boundary", 0}};
    m.In.Grids.push_back(g);
    // Grid numbers in the input count from 1, so MasterGrid 2 means "g2", which is Grids[1] in the
    // built domain. The names here are what the bodies' GridName values are looked up by.
    m.In.GridIndex = {{"g1", 1}, {"g2", 2}};
    m.In.MasterGrid = 2;
    m.AddPoints("A", {{{1.0, 0.0, 0.0, 0.0}}, {{1.0, 0.5, 0.0, 0.0}}}).GridName = "g1";
    m.AddPoints("B", {{{2.0, 2.0, 2.0, 2.0}}}).GridName = "g2";
}

// Builds the input's own domain. The re-initialisation test calls Initial_multigrid directly
// instead, because there the input has to act on a different, restored domain.
bool BuildMulti(ModelInput& m, bool restart = false)
{
    CaptureStreams capture;
    return m.Dom.Initial_multigrid(&m.In, m.Log, restart);
}

} // namespace

// The same model is built twice, first without and then with the overlap switch. The master grid
// has role 2 both times, while the inner grid goes from role 0 to role 1.
TEST(DomainMultigrid, GridsBodiesAndLists)
{
    ModelInput m(-1.0, 1.0, 0.2);
    TwoGrids(m);
    ASSERT_TRUE(BuildMulti(m)) << m.Err.str();
    CDomain& d = m.Dom;
    EXPECT_TRUE(d.MultiGrid);
    // With several grids the single Grid pointer stays null and the grids are reached through
    // Grids, so code shared by both modes has to look at MultiGrid first.
    EXPECT_EQ(d.Grid, nullptr);
    ASSERT_EQ(d.GridNum, 2);
    EXPECT_EQ(d.MasterGrid, 2);
    EXPECT_EQ(d.Grids[0]->OverlapRole, 0);
    EXPECT_EQ(d.Grids[1]->OverlapRole, 2);
    // All six flags are set on the inner grid and clear on the master grid.
    for (int f = 0; f < 6; ++f) {
        EXPECT_TRUE(d.Grids[0]->NoMoving[f]) << f;
        EXPECT_FALSE(d.Grids[1]->NoMoving[f]) << f;
    }
    EXPECT_DOUBLE_EQ(d.Grids[1]->DCell[0], 0.25);
    EXPECT_TRUE(m.In.Solution.UseMPMSolver);
    EXPECT_FALSE(m.In.Solution.UseFEMSolver || m.In.Solution.UseHybridSolver || m.In.Solution.UseImplicitSolver ||
                 m.In.Solution.UseFEMPSolver || m.In.Solution.UseFDMSolver);
    ASSERT_EQ(d.BodyNum, 2);
    EXPECT_EQ(d.Bodies[0]->GridIndex, 1);
    EXPECT_EQ(d.Bodies[1]->GridIndex, 2);
    EXPECT_EQ(d.ParticleNum, 3u);
    for (int b = 0; b < 2; ++b)
        for (const CParticle& p : d.Bodies[b]->Particles) {
            ASSERT_NE(p.OverlapGrid, nullptr);
            EXPECT_EQ(p.OverlapGrid[0], -1);
            EXPECT_EQ(p.OverlapGrid[1], -1);
        }
    ASSERT_EQ(d.GridParticles.size(), 2u);
    // The particle lists are sized for all 3 particles of the domain, not for the particles that
    // live on the grid: only one particle belongs to "g2", yet its list has 3 places. The lists of
    // body ends likewise have one place for each of the 2 bodies.
    EXPECT_EQ(d.GridParticles[1].size(), 3u);
    EXPECT_EQ(d.GridParticles2[0].size(), 3u);
    EXPECT_EQ(d.GridBodyEnds[0].size(), 2u);
    EXPECT_EQ(d.GridBodyEnds2[1].size(), 2u);
    EXPECT_EQ(d.MaterialBodies[0], (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(d.InitTotalEnergy, d.TotalEnergy);
    EXPECT_EQ(m.Out.str(), " ----- Body 0\n ----- Body 1\n");

    // With the overlap switch the inner grid takes role 1.
    ModelInput o(-1.0, 1.0, 0.2);
    TwoGrids(o);
    o.In.Solution.OverlapGrid = true;
    ASSERT_TRUE(BuildMulti(o));
    EXPECT_EQ(o.Dom.Grids[0]->OverlapRole, 1);
    EXPECT_EQ(o.Dom.Grids[1]->OverlapRole, 2);
}

// Each case has one unacceptable value, either the body type or the strength model, and the build
// must return false. "Tri" is refused here although a database can re-create that body type.
TEST(DomainMultigrid, UnknownKindsEndTheBuild)
{
    struct Case
    {
        const char* bodyType;
        const char* model;
        const char* message;
    };
    const Case cases[] = {
        {"Tri", "IsoElastic", "Can't find the body type Tri\n"},
        {"CylinderForFEM", "IsoElastic", "Can't find the body type CylinderForFEM\n"},
        {"Point", "TCK", "Can't find TCK strength model\n"},
        {"Point", "Viscoelastic", "Can't find Viscoelastic strength model\n"},
    };
    for (const Case& c : cases) {
        // A new input per case gives an empty error stream, so the whole text can be compared with
        // one message.
        ModelInput m(-1.0, 1.0, 0.2);
        TwoGrids(m);
        m.In.Bodies[0].Type = c.bodyType;
        m.In.Materials[0].StrengthModel = c.model;
        EXPECT_FALSE(BuildMulti(m)) << c.bodyType << " " << c.model;
        EXPECT_EQ(m.Err.str(), c.message);
    }
    // A body whose grid name is unknown has no grid to live on.
    ModelInput m(-1.0, 1.0, 0.2);
    TwoGrids(m);
    m.In.Bodies[1].GridName = "nowhere";
    EXPECT_FALSE(BuildMulti(m));
    EXPECT_EQ(m.Err.str(), "Can't find the grid nowhere of the body B\n");
}

// First a two-grid database is restored and saved again, then the restored domain is initialised a
// second time with changed input. That second part needs the bodies brought back by the first,
// since it finds them by title.
TEST(DomainMultigrid, RoundTripAndReinitialisation)
{
    ModelInput m(-1.0, 1.0, 0.2);
    TwoGrids(m);
    ASSERT_TRUE(BuildMulti(m));
    const std::string path = Save("domain_two_grids", m.Dom);
    const std::vector<unsigned char> bytes = Gunzip(path);
    // The grid value is laid out differently from the single-grid one: flag, grid count and master
    // number come first, which moves the first grid code from offset 1 to offset 3.
    const std::size_t grid = ValueOf(bytes, "CGrid");
    ASSERT_NE(grid, std::string::npos);
    EXPECT_EQ(bytes[grid], 1);     // several grids
    EXPECT_EQ(bytes[grid + 1], 2); // two of them
    EXPECT_EQ(bytes[grid + 2], 2); // master grid
    EXPECT_EQ(bytes[grid + 3], 1); // regular grid code ahead of the first grid

    CDomain d;
    std::ostringstream console;
    ASSERT_TRUE(Restore(d, path, console));
    EXPECT_TRUE(d.MultiGrid);
    ASSERT_EQ(d.GridNum, 2);
    EXPECT_EQ(d.MasterGrid, 2);
    EXPECT_EQ(d.Grid, nullptr);
    EXPECT_DOUBLE_EQ(d.Grids[1]->DCell[0], 0.25);
    EXPECT_EQ(d.Grids[0]->NoMoving[3], true);
    EXPECT_EQ(d.Bodies[1]->GridIndex, 2);
    EXPECT_EQ(d.GridParticles[0].size(), 3u);
    // A stored pointer would mean nothing in another domain, so the restored particles need an
    // array of their own.
    ASSERT_NE(d.Bodies[0]->Particles[0].OverlapGrid, nullptr);
    EXPECT_EQ(Gunzip(Save("domain_two_grids_again", d)), bytes);

    // Re-initialisation from a modification file: new grids, switches by title.
    ModelInput r(-1.0, 1.0, 0.2);
    // The cell size differs from the 0.25 in the database, so reading 0.5 afterwards proves that
    // the grids were replaced.
    TwoGrids(r, 0.5);
    r.In.Bodies[0].Deactive = true;
    // The restored domain does not belong to r, so it has to be pointed at r's error stream for
    // the messages to be found there.
    d.ErrorStream = &r.Err;
    {
        CaptureStreams capture;
        ASSERT_TRUE(d.Initial_multigrid(&r.In, r.Log, true)) << r.Err.str();
    }
    EXPECT_DOUBLE_EQ(d.Grids[1]->DCell[0], 0.5);
    EXPECT_TRUE(d.Bodies[0]->Deactive);
    EXPECT_FALSE(d.Bodies[1]->Deactive);
    EXPECT_EQ(d.Bodies[0]->ParticleCount, 2u);

    // The domain holds bodies titled A and B only, so the renamed entry matches none and the call
    // must fail.
    r.In.Bodies[1].Name = "C";
    {
        CaptureStreams capture;
        EXPECT_FALSE(d.Initial_multigrid(&r.In, r.Log, true));
    }
    EXPECT_NE(r.Err.str().find("Can't find the body C\n"), std::string::npos);
}

// The model is built only to get a valid domain; its materials and bodies are then exchanged by
// hand for one of each kind. Comparing the bytes at the end covers stored fields that have no
// check of their own.
TEST(DomainRestart, EveryMaterialKindAndRestorableBodyKindRoundTrips)
{
    // One material of every kind, one body of every kind a database re-creates.
    ModelInput m(-1.0, 1.0, 0.5);
    m.AddPoints("A", {{{1.0, 0.0, 0.0, 0.0}}});
    ASSERT_TRUE(m.Build());
    CDomain& d = m.Dom;
    const std::vector<MaterialKind>& kinds = MaterialKinds();
    // The array holds raw owning pointers, so the objects are deleted before the array, and count
    // and array are then replaced together.
    for (std::uint16_t i = 0; i < d.MaterialNum; ++i)
        delete d.Materials[i];
    delete[] d.Materials;
    d.MaterialNum = static_cast<std::uint16_t>(kinds.size());
    d.Materials = new CMatGeneric*[d.MaterialNum]();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // release() hands the object over to the domain's raw array, which from then on has to
        // free it.
        d.Materials[i] = kinds[i].Create().release();
        d.Materials[i]->Dens = 1000.0;
        // The explosive and the null material are stored with their equation of state.
        const std::string keyword = kinds[i].Keyword ? kinds[i].Keyword : "";
        if (keyword == "HighExpBurn")
            d.Materials[i]->EOS = CreateEOSByKeyword("JWL");
        if (keyword == "Null")
            d.Materials[i]->EOS = CreateEOSByKeyword("Gruneisen");
    }
    const char* const bodies[] = {"Block", "Cylinder", "Ogive", "Point", "Sphere", "Tri", "ShellParticleCylinder",
                                  "ShellParticleRectang"};
    for (std::uint16_t i = 0; i < d.BodyNum; ++i)
        delete d.Bodies[i];
    delete[] d.Bodies;
    // Must equal the number of names in the list above, which the loops index up to this count.
    d.BodyNum = 8;
    d.Bodies = new CBody*[8]();
    for (int b = 0; b < 8; ++b) {
        d.Bodies[b] = CreateBodyByTypeName(bodies[b]);
        d.Bodies[b]->Title = bodies[b];
        // Material numbers start at 1, and the remainder keeps them in range whatever the number
        // of kinds. With 3 materials, b = 4 would give 1 + 1 = 2.
        d.Bodies[b]->MatID = static_cast<std::uint16_t>(1 + b % d.MaterialNum);
        // Entries 6 and 7 are the two shell-particle kinds, so the order of the name list matters
        // here.
        if (b >= 6) {
            d.Bodies[b]->ElementType = BodyCode::ShellParticles;
            d.Bodies[b]->nbGaussPoint = 5;
        }
    }
    const std::string path = Save("domain_kinds", d);
    CDomain back;
    std::ostringstream console;
    ASSERT_TRUE(Restore(back, path, console)) << console.str();
    ASSERT_EQ(back.MaterialNum, d.MaterialNum);
    // typeid of the dereferenced pointers compares the real classes, which equal display names
    // could not tell apart.
    for (std::uint16_t i = 0; i < d.MaterialNum; ++i)
        EXPECT_EQ(typeid(*back.Materials[i]), typeid(*d.Materials[i])) << kinds[i].RestartKey;
    ASSERT_EQ(back.BodyNum, 8);
    for (int b = 0; b < 8; ++b) {
        EXPECT_EQ(typeid(*back.Bodies[b]), typeid(*d.Bodies[b])) << bodies[b];
        EXPECT_EQ(back.Bodies[b]->TypeName, bodies[b]);
    }
    EXPECT_EQ(back.Bodies[7]->nbGaussPoint, 5);
    EXPECT_EQ(Gunzip(Save("domain_kinds_again", back)), Gunzip(path));

    // The one-dimensional Johnson-Cook model shares its display name with the
    // solid one but comes back as itself.
    const auto jc1 = std::find_if(kinds.begin(), kinds.end(),
                                  [](const MaterialKind& k) { return k.Keyword && std::string(k.Keyword) == "JohnsonCook_1D"; });
    if (jc1 != kinds.end()) {
        // The materials were created in the order of the kinds table, so a position in the table
        // is also the index of the material.
        const std::size_t i = static_cast<std::size_t>(jc1 - kinds.begin());
        EXPECT_EQ(back.Materials[i]->Name(), "ISO-Plasticity: Johnson-Cook plasticity");
        EXPECT_EQ(typeid(*back.Materials[i]), typeid(*d.Materials[i]));
    }
}
