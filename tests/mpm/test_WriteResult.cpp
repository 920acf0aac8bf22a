// Result writer: set-up, Tecplot and curve files, scheduling and the
// writer's restart record.

#include "mpm/WriteResult.h"

#include "domain/Exception.h"
#include "domain/GZFile.h"
#include "domain/TestRestartFile.h"
#include "input/CaptureStreams.h"
#include "mpm/WriterTestUtil.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

using namespace writertest;

namespace {

// A domain of two bodies on the grid 0..2 (cell 1): body "A" (material 1,
// component 1) with two particles, body "B" (material 2, component 2) with
// one failed particle under pressure.
CDomain* TwoBodyDomain(CParseXMP& in)
{
    AddGridRecord(in, 0.0, 2.0, 1.0);
    // The eight numbers are position, velocity, mass and volume. Both particles of A move at speed
    // 1 with mass 2, so each has the kinetic energy 0.5 * 2 * 1 = 1, and their density is 2 / 0.5
    // = 4.
    CBody* a = MakeBody("A", 1, 1,
                        {{0.25, 0.25, 0.25, 1.0, 0.0, 0.0, 2.0, 0.5}, {0.75, 0.5, 0.5, 1.0, 0.0, 0.0, 2.0, 0.5}});
    CBody* b = MakeBody("B", 2, 2, {{1.25, 0.5, 0.5, 0.0, -1.0, 0.0, 1.0, 1.0}});
    // Pressure is the negative mean stress plus the artificial viscosity, here 3 + 0.5 = 3.5, the
    // value the animation test expects for this particle.
    b->Particles[0].MeanStress = -3.0;
    b->Particles[0].ArtificialViscosity = 0.5;
    b->Particles[0].Failed = true;
    // The domain comes back as a raw pointer that the caller has to own; the tests put it into a
    // unique_ptr at once.
    return MakeDomain(in, {a, b});
}

std::vector<unsigned> Options(const CWriteResult& w)
{
    // Copies only the entries counted by OutputOptionCount, as the array may be longer than its
    // used part.
    return std::vector<unsigned>(w.OutputOptions, w.OutputOptions + w.OutputOptionCount);
}

} // namespace

TEST(WriteResult, OutputVariableListsFollowTheAllVelocityAndLimitRules)
{
    // One row of input: the listed variable names, the codes the writer must end up with, and the
    // message it gives.
    struct Case {
        std::vector<std::string> var;
        std::vector<unsigned> codes;
        const char* message; // expected in the log, or null
    };
    std::vector<unsigned> all;
    for (unsigned c = 1; c <= 20; ++c)
        all.push_back(c);
    // Code 3 is there even when nothing is listed. One velocity component brings in all three
    // codes 8, 9 and 10, and repeated names add nothing, so "velocity_2" and "velocity_0" together
    // still give three codes. Names are case-sensitive: "Pres" is reported and left out.
    const Case cases[] = {
        {{}, {3}, nullptr},
        {{"pres", "velocity_1"}, {3, 4, 8, 9, 10}, nullptr},
        // After "all" a listed variable is there already; one beyond it does
        // not fit (the reader refuses such a list; the writer keeps twenty).
        {{"all", "seqv"}, all, nullptr},
        {{"all", "com"}, all, nullptr},
        {{"pres", "pres", "velocity_2", "velocity_0", "mat"}, {3, 4, 8, 9, 10}, nullptr},
        {{"Pres"}, {3}, "Invalid option for OUTR in line : Pres\n"},
    };
    for (const Case& c : cases) {
        // Declared first and so destroyed last, after the writer that keeps its files in this
        // folder.
        ScratchDir dir;
        CParseXMP in;
        std::unique_ptr<CDomain> d(TwoBodyDomain(in));
        in.Output.var = c.var;
        CWriteResult w(dir / "job", 0);
        std::ostringstream log;
        CaptureStreams capture;
        w.Initial(&in, d.get(), log, false);
        EXPECT_EQ(Options(w), c.codes);
        if (c.message) {
            EXPECT_EQ(log.str(), c.message);
            // The message must reach both the log and the console.
            EXPECT_EQ(capture.Out(), c.message);
        } else {
            EXPECT_EQ(log.str(), "");
        }
    }
}

TEST(WriteResult, FileNamesCarryTheStepSuffix)
{
    CWriteResult fresh("", 0);
    EXPECT_EQ(fresh.JobTitle, "");
    ScratchDir dir;
    // The second argument is the step the job goes on from. Step 0 leaves the file names plain,
    // and 120 puts "_120" between the job name and the ending.
    CWriteResult w0(dir / "job", 0), w120(dir / "job", 120);
    EXPECT_EQ(w0.AnimFileName, dir / "job_anim.dat");
    EXPECT_EQ(w0.CurvFileName, dir / "job_curv.dat");
    EXPECT_EQ(w0.H5ptFileName, dir / "job.h5part");
    // The title is the last part of the path, without the folder.
    EXPECT_EQ(w0.JobTitle, "job");
    EXPECT_EQ(w120.AnimFileName, dir / "job_120_anim.dat");
    EXPECT_EQ(w120.CurvFileName, dir / "job_120_curv.dat");
    // A continued job never writes into the original run's particle file.
    EXPECT_EQ(w120.H5ptFileName, dir / "job_120.h5part");
    // So does one continued from the state of step 0.
    EXPECT_EQ(CWriteResult(dir / "job", 0, true).H5ptFileName, dir / "job_0.h5part");
    // The curve file is there although neither Initial nor any output was called: the constructor
    // itself creates it.
    EXPECT_TRUE(std::filesystem::exists(dir / "job_120_curv.dat"));
    // A Windows-style path: the title follows the last backslash. The writer
    // creates its curve file under that name in the current folder, so the
    // scratch folder is made current meanwhile.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path);
    EXPECT_EQ(CWriteResult("C:\\runs\\case", 0).JobTitle, "case");
    // The working folder belongs to the whole process, so it is set back for the tests that
    // follow.
    std::filesystem::current_path(here);
}

TEST(WriteResult, ProfileLineOf40CellsHas81PointsTheLastInsideTheGrid)
{
    ScratchDir dir;
    CParseXMP in;
    AddGridRecord(in, 0.0, 4.0, 0.1);
    std::unique_ptr<CDomain> d(MakeDomain(in, {MakeBody("A", 1, 1, {{1.0, 1.0, 1.0}})}));
    // With "normal" 0 the line runs along x, and the entries "x" and "y" are its two coordinates
    // across, in that order. They end up as y = 1 and z = 2 of the points, as the last checks
    // show.
    in.Output.ProfileLineResults = {{"normal", 0.0}, {"x", 1.0}, {"y", 2.0}};
    CWriteResult w(dir / "job", 0);
    std::ostringstream log;
    w.Initial(&in, d.get(), log, false);
    ASSERT_TRUE(w.WriteLine);
    // Two points per cell and one to close the line: 2 * 40 + 1 = 81, half a cell or 0.05 apart.
    ASSERT_EQ(w.LinePointCount, 81u);
    EXPECT_DOUBLE_EQ(w.LinePoints[0], 0.0);
    EXPECT_DOUBLE_EQ(w.LinePoints[3 * 1], 0.05);
    // The last point would lie on the upper face of the grid and is pulled back by a hundredth of
    // a cell, 0.1 / 100 = 0.001, so that it still falls into a cell.
    EXPECT_DOUBLE_EQ(w.LinePoints[3 * 80], 4.0 - 0.001);
    EXPECT_DOUBLE_EQ(w.LinePoints[3 * 80 + 1], 1.0);
    EXPECT_DOUBLE_EQ(w.LinePoints[3 * 80 + 2], 2.0);
    EXPECT_TRUE(std::filesystem::exists(dir / "job_line.dat"));
}

TEST(WriteResult, AnimationFileOfTwoBodies)
{
    ScratchDir dir;
    CParseXMP in;
    std::unique_ptr<CDomain> d(TwoBodyDomain(in));
    in.Output.tecplot = true;
    in.Output.var = {"pres", "fail", "body", "engk"};
    {
        // The writer lives only in this block, so it is gone before the file is read.
        CWriteResult w(dir / "job", 0);
        std::ostringstream log;
        w.Initial(&in, d.get(), log, false);
        w.OutTitle(d.get());
        w.OutAnim(d.get(), 0.0);
        // Two particles of A and one of B.
        EXPECT_EQ(w.AnimRowCount, 3u);
        // Only the first call writes the header.
        w.OutTitle(d.get());
        w.OutAnim(d.get(), 1.0e-3);
    }
    // The column "mate" comes in front although it was not asked for, and J is the number of rows.
    // In the last column A's particles have 0.5 * 2 * 1 = 1 and B's has 0.5 * 1 * 1 = 0.5. Bodies
    // are numbered from 0 but the material column shows 1 and 2. The second zone repeats the rows
    // because nothing moves between the two calls.
    const std::string expected =
        "TITLE = \" Tolva++ \"\n"
        "VARIABLES = \"X\" \"Y\" \"Z\" \"mate\" \"pres\" \"fail\" \"body\" \"engk\" \n"
        "ZONE T=\"time0.0000e+00\" I=1 J=3 K=1 DATAPACKING=POINT SOLUTIONTIME=0\n"
        "   2.5000e-01   2.5000e-01   2.5000e-01    1   0.0000e+00    0   0.0000e+00   1.0000e+00\n"
        "   7.5000e-01   5.0000e-01   5.0000e-01    1   0.0000e+00    0   0.0000e+00   1.0000e+00\n"
        "   1.2500e+00   5.0000e-01   5.0000e-01    2   3.5000e+00    1   1.0000e+00   5.0000e-01\n"
        "ZONE T=\"time1.0000e-03\" I=1 J=3 K=1 DATAPACKING=POINT SOLUTIONTIME=0.001\n"
        "   2.5000e-01   2.5000e-01   2.5000e-01    1   0.0000e+00    0   0.0000e+00   1.0000e+00\n"
        "   7.5000e-01   5.0000e-01   5.0000e-01    1   0.0000e+00    0   0.0000e+00   1.0000e+00\n"
        "   1.2500e+00   5.0000e-01   5.0000e-01    2   3.5000e+00    1   1.0000e+00   5.0000e-01\n";
    EXPECT_EQ(ReadFile(dir / "job_anim.dat"), expected);
}

TEST(WriteResult, PropertyDefaultsOfABodyWithoutSlots)
{
    ScratchDir dir;
    CParseXMP in;
    std::unique_ptr<CDomain> d(TwoBodyDomain(in));
    in.Output.tecplot = true;
    in.Output.var = {"seqv", "tria", "kelv"};
    {
        CWriteResult w(dir / "job", 0);
        std::ostringstream log;
        w.Initial(&in, d.get(), log, false);
        w.OutTitle(d.get());
        w.OutAnim(d.get(), 0.0);
    }
    const std::vector<std::string> lines = Lines(ReadFile(dir / "job_anim.dat"));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3].substr(39), "    1  -1.0000e+00   0.0000e+00   2.9300e+02");
}

TEST(WriteResult, ShapeAverageWeights)
{
    const double origin[3] = {1.0, 2.0, 3.0}, size[3] = {2.0, 2.0, 4.0};
    double w[8];
    const double centre[3] = {2.0, 3.0, 5.0};
    // At the centre of the cell the eight nodes share the weight equally, 1/8 each.
    CWriteResult::ShapeAverage(centre, origin, size, w);
    for (double v : w)
        EXPECT_DOUBLE_EQ(v, 0.125);
    // A point on the first node gives it the whole weight.
    CWriteResult::ShapeAverage(origin, origin, size, w);
    EXPECT_DOUBLE_EQ(w[0], 1.0);
    // A point a quarter of the cell along x from the first node: weights
    // 3/4 and 1/4 along x, 1/4 each across.
    const double p[3] = {1.5, 3.0, 5.0};
    CWriteResult::ShapeAverage(p, origin, size, w);
    // The nodes go round the lower face and then the upper one, so along x the order is near, far,
    // far, near. The near nodes get 0.75 * 0.5 * 0.5 = 0.1875 and the far ones 0.25 * 0.5 * 0.5 =
    // 0.0625.
    const double expected[8] = {0.1875, 0.0625, 0.0625, 0.1875, 0.1875, 0.0625, 0.0625, 0.1875};
    double sum = 0.0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(w[i], expected[i]) << i;
        sum += w[i];
    }
    // The weights must add up to one, or averaging a constant field would change its value.
    EXPECT_DOUBLE_EQ(sum, 1.0);
}

TEST(WriteResult, CurveHeaderNearestRecordTieAndFallback)
{
    ScratchDir dir;
    CParseXMP in;
    std::unique_ptr<CDomain> d(TwoBodyDomain(in));
    CParseXMP::TimeHistoryProp th;
    th.var = {"pres"};
    // Halfway between A's second particle and B's particle: the first wins.
    th.Particles.push_back({{"x", 1.0}, {"y", 0.5}, {"z", 0.5}});
    // Nothing within a cell: body 0, record 0.
    th.Particles.push_back({{"x", 1.9}, {"y", 1.9}, {"z", 1.9}});
    in.Output.TimeHistories.push_back(th);
    d->KineticEnergy = 2.5;
    d->InternalEnergy = 7.0;
    {
        CWriteResult w(dir / "job", 0);
        std::ostringstream log;
        w.Initial(&in, d.get(), log, false);
        // Two energy curves come first, then one curve for each of the two requested particles.
        EXPECT_EQ(w.CurveCount, 4u);
        EXPECT_EQ(w.CurveBodies, (std::vector<std::uint32_t>{0, 0, 0, 0}));
        // The energy curves belong to no particle and carry record 0. The tie at x = 1.0, with
        // 0.75 and 1.25 both 0.25 away, gives A's record 1, and the point far from all particles
        // falls back to record 0.
        EXPECT_EQ(w.CurveParticles, (std::vector<std::uint32_t>{0, 0, 1, 0}));
        w.OutCurv(d.get(), 0.0, 0);
    }
    // The number behind a variable is the particle's record in its body, which explains "pres 1"
    // before "pres 0". The energies are those set on the domain above, not sums over the
    // particles. J is the number of rows, padded to a fixed width.
    EXPECT_EQ(ReadFile(dir / "job_curv.dat"), "VARIABLES = \"Time\" \"engk\" \"engi\" \"pres 1\" \"pres 0\" \n"
                                              "ZONE T=\"curves\" I=1 J=           1 K=1 DATAPACKING=POINT\n"
                                              "   0.0000e+00   2.5000e+00   7.0000e+00   0.0000e+00   0.0000e+00\n");
}

TEST(WriteResult, MoreThan255ParticleCurvesIsAnInputError)
{
    ScratchDir dir;
    CParseXMP in;
    std::unique_ptr<CDomain> d(TwoBodyDomain(in));
    CParseXMP::TimeHistoryProp th;
    // Three variables at 85 particles make 255 curves, and the two energy curves bring the total
    // to 257, above the limit of 255.
    th.var = {"pres", "engk", "vol"};
    for (int i = 0; i < 85; ++i)
        th.Particles.push_back({{"x", 0.5}, {"y", 0.5}, {"z", 0.5}});
    in.Output.TimeHistories.push_back(th);
    CWriteResult w(dir / "job", 0);
    std::ostringstream log;
    CaptureStreams capture;
    try {
        w.Initial(&in, d.get(), log, false);
        // Reached only when Initial accepts the input without throwing.
        FAIL() << "accepted 257 curves";
    } catch (const CException& e) {
        EXPECT_EQ(e.Message, "*** INPUT ERROR *** More than 255 time-history curves of particles, the 2 energy curves counted");
    }
}

TEST(WriteResult, ThreeOutputTimesAdvanceOutTimeAndPrintCounts)
{
    ScratchDir dir;
    CParseXMP in;
    std::unique_ptr<CDomain> d(TwoBodyDomain(in));
    CWriteResult w(dir / "job", 0);
    std::ostringstream log;
    w.Initial(&in, d.get(), log, false);
    // The interval between outputs. Each call below moves OutTime on by it, so three calls end at
    // 3e-5.
    w.OutTi = 1.0e-5;
    TestSolver solver;
    CaptureStreams capture;
    for (int i = 0; i < 3; ++i)
        w.OutputResultAndDatabase(d.get(), log, &solver);
    EXPECT_DOUBLE_EQ(w.OutTime, 3.0e-5);
    // One failed particle, none eroded or out of the region.
    EXPECT_EQ(log.str(), "1 Particles Failed!\n1 Particles Failed!\n1 Particles Failed!\n");
}

TEST(WriteResult, CellResultsWithoutTecplotGetHeaderAndFullFirstZone)
{
    ScratchDir dir;
    CParseXMP in;
    std::unique_ptr<CDomain> d(TwoBodyDomain(in));
    // Tecplot output stays off here, so the cell result file must get its title and variables
    // without it.
    in.Output.cellresult = true;
    {
        CWriteResult w(dir / "job", 3);
        std::ostringstream log;
        w.Initial(&in, d.get(), log, false);
        w.OutTitle(d.get());
        w.OutCell(d.get(), 0.5);
        w.OutCell(d.get(), 0.75);
    }
    const std::vector<std::string> lines = Lines(ReadFile(dir / "job_3_cellres.dat"));
    // Title, variables, then per zone: zone, 27 nodes, 8 cells, blank.
    ASSERT_EQ(lines.size(), 2u + 2 * (1 + 27 + 8 + 1));
    EXPECT_EQ(lines[0], "TITLE = \" Tolva++ \"");
    EXPECT_EQ(lines[1], "VARIABLES = \"X\" \"Y\" \"Z\" \"pres\" \"den\" \"ie\"");
    EXPECT_EQ(lines[2], "ZONE T=\"5.0000e-01\" F=FEPOINT ET=BRICK C=CYAN N=27 E=8 SOLUTIONTIME=0.5");
    EXPECT_EQ(Lines(lines[3]).size(), 1u);
    // Five blanks mean six columns, one for each variable, so the coordinates are there too.
    EXPECT_EQ(std::count(lines[3].begin(), lines[3].end(), ' '), 5);
    EXPECT_EQ(lines[30], "1 2 5 4 10 11 14 13");
    // A later zone is complete too: readers share no nodes between zones.
    EXPECT_EQ(lines[39], "ZONE T=\"7.5000e-01\" F=FEPOINT ET=BRICK C=CYAN N=27 E=8 SOLUTIONTIME=0.75");
    EXPECT_EQ(std::count(lines[40].begin(), lines[40].end(), ' '), 5);
    EXPECT_EQ(lines[67], "1 2 5 4 10 11 14 13");
    // Node 0 takes both particles of body A: density 2 / 0.5.
    EXPECT_EQ(lines[3], "0.0000e+00 0.0000e+00 0.0000e+00 0.0000e+00 4.0000e+00 0.0000e+00");
}

namespace {

// Bytes of a record stream, in the stream's little-endian layout.
struct Bytes
{
    // The expected stream, put together by hand and not with the file class, so that a change of
    // the layout on both the writing and the reading side still shows up.
    std::vector<unsigned char> b;
    void raw(const void* p, std::size_t n)
    {
        const unsigned char* c = static_cast<const unsigned char*>(p);
        b.insert(b.end(), c, c + n);
    }
    void u8(unsigned v) { b.push_back(static_cast<unsigned char>(v)); }
    void u16(unsigned v)
    {
        // The low byte goes first, and anything above 16 bits is dropped.
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8((v >> (8 * i)) & 0xFF);
    }
    void u64(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            u8((v >> (8 * i)) & 0xFF);
    }
    void f64(double v)
    {
        // The bits of the double are copied into an integer and then written by shifts, so the
        // byte order does not depend on the machine running the test.
        std::uint64_t x;
        std::memcpy(&x, &v, 8);
        u64(x);
    }
    void str(const std::string& s)
    {
        // A 16-bit length and then the characters, with no closing zero: "job" takes five bytes.
        u16(static_cast<unsigned>(s.size()));
        raw(s.data(), s.size());
    }
    // The head of a record: its name as a string and one byte for the type of the value that
    // follows.
    void name(const std::string& s, unsigned type)
    {
        str(s);
        u8(type);
    }
};

using testrestart::Gunzip;

} // namespace

TEST(WriteResult, RestartRecordBytesAndRoundTrip)
{
    ScratchDir dir;
    CParseXMP in;
    std::unique_ptr<CDomain> d(TwoBodyDomain(in));
    CParseXMP::TimeHistoryProp th;
    th.var = {"pres"};
    th.Particles.push_back({{"x", 1.0}, {"y", 0.5}, {"z", 0.5}});
    in.Output.TimeHistories.push_back(th);
    in.Output.var = {"pres"};
    CWriteResult w(dir / "job", 0);
    std::ostringstream log;
    w.Initial(&in, d.get(), log, false);
    // The settings are given telling values, so that a record stored under the wrong name or in
    // the wrong order changes the bytes compared below.
    w.ReportMomentum = true;
    w.OutTi = 1e-4;
    w.ReportTi = 2e-5;
    w.WriteMPMFile = true;
    w.OutTime = 3e-4;
    w.MPMFileTime = 5e-4;
    w.MPMFileTi = 1e-3;
    w.WriteGridVTKData = 2;
    w.StaFragTimeInterval = 0.0;
    w.StaFragSize = 5;
    w.WriteH5pt = true;
    w.H5ptStep = 4;
    // Set to 2 on purpose: the record holds a yes or no, so 1 is stored and 1 comes back.
    w.WriteVTKData = 2;
    w.OutputOccupiedCellPercentage = true;
    w.WriteBoundaryForce = false;

    const std::string path = dir / "w.xq";
    {
        CDatabaseFile f;
        ASSERT_TRUE(f.Open(path, CGZFile::Write));
        EXPECT_TRUE(w.Serialize(f));
        ASSERT_TRUE(f.Close());
    }
    Bytes e;
    // The type byte goes with the value behind it: 1 for a string, 2 for a single byte, 4 for 16
    // bits, 9 for 32 bits, 13 for a double and 15 for a group. The order of the records is part of
    // what is checked.
    e.name("JobTitle", 1);
    e.str("job");
    e.name("ReportMomentum", 2);
    e.u8(1);
    e.name("OutTi", 13);
    e.f64(1e-4);
    e.name("ReportTi", 13);
    e.f64(2e-5);
    e.name("WriteMPMFile", 2);
    e.u8(1);
    e.name("OutTime", 13);
    e.f64(3e-4);
    e.name("MPMFileTime", 13);
    e.f64(5e-4);
    e.name("MPMFileTi", 13);
    e.f64(1e-3);
    e.name("WriteGridVTKData", 4);
    e.u16(2);
    e.name("StaFragTimeInterval", 13);
    e.f64(0.0);
    e.name("StaFragSize", 4);
    e.u16(5);
    e.name("WriteH5pt", 2);
    e.u8(1);
    e.name("H5ptStep", 9);
    e.u32(4);
    e.name("WriteVTKData", 2);
    e.u8(1);
    e.name("OutputOccupiedCellPercentage", 2);
    e.u8(1);
    e.name("OutputOptions", 15);
    // The length of the group's content: two bytes for the count and two for each of the two
    // codes, 6 in all. The zero word behind it is not counted.
    e.u32(2 + 2 * 2);
    e.u32(0);
    e.u16(2);
    e.u16(3);
    e.u16(4);
    e.name("Curves", 15);
    // Each curve takes 14 bytes, 2 for the code, 4 for the body and 8 for the record, so three
    // curves and their count make 44.
    e.u32(2 + 3 * 14);
    e.u32(0);
    e.u16(3);
    // The energy curves have the codes 6 and 7 and record 0. The pressure curve has code 4 and
    // record 1, the particle that wins the tie at x = 1.0.
    const unsigned codes[3] = {6, 7, 4};
    const unsigned records[3] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        e.u16(codes[i]);
        e.u32(0);
        e.u64(records[i]);
    }
    e.name("WriteBoundaryForce", 2);
    e.u8(0);
    // Closes the list of records; its type is 0 and no value follows.
    e.name("End", 0);
    EXPECT_EQ(Gunzip(path), e.b);

    // Restored at another step, so its curve file is job_7_curv.dat and the first writer's file is
    // left alone.
    CWriteResult r(dir / "job", 7);
    {
        CDatabaseFile f;
        ASSERT_TRUE(f.Open(path, CGZFile::Read));
        EXPECT_TRUE(r.Unserialize(f));
        EXPECT_FALSE(f.Fail());
    }
    EXPECT_EQ(r.WriteVTKData, 1);
    // Not every setting comes back as stored: the step moves on by one, from 4 to 5, and WriteH5pt
    // is off after reading although the record holds 1.
    EXPECT_EQ(r.H5ptStep, 5);
    EXPECT_FALSE(r.WriteH5pt);
    EXPECT_TRUE(r.ReportMomentum);
    EXPECT_EQ(r.WriteGridVTKData, 2);
    EXPECT_DOUBLE_EQ(r.OutTime, 3e-4);
    EXPECT_EQ(Options(r), (std::vector<unsigned>{3, 4}));
    EXPECT_EQ(r.CurveCount, 3u);
    EXPECT_EQ(r.CurveCodes, (std::vector<OutputVariable>{6, 7, 4}));
    EXPECT_EQ(r.CurveParticles, (std::vector<std::uint32_t>{0, 0, 1}));

    // The restored writer's curve file gets its header line before its
    // first row.
    r.OutCurv(d.get(), 1.0, 9);
    const std::vector<std::string> lines = Lines(ReadFile(dir / "job_7_curv.dat"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "VARIABLES = \"Time\" \"engk\" \"engi\" \"pres 1\" ");
    // Time, two energies and one pressure, 13 characters each.
    EXPECT_EQ(lines[2].size(), 4u * 13);
}

TEST(WriteResult, RestartRecordWithUnknownAndTruncatedRecordsEndsCleanly)
{
    ScratchDir dir;
    const std::string path = dir / "w.xq";
    {
        CDatabaseFile f;
        ASSERT_TRUE(f.Open(path, CGZFile::Write));
        // A name the reader does not know. It has to skip the value by its type, or the record
        // behind it would be read from the wrong place.
        f.WriteNameAndType("Future", CDatabaseFile::TypeFloat64);
        f.WriteFloat64(1.0);
        f.WriteNameAndType("OutTi", CDatabaseFile::TypeFloat64);
        f.WriteFloat64(0.25);
        f.WriteNameAndType("Curves", CDatabaseFile::TypeGroup);
        f.BeginWritingGroup();
        f.WriteInt16(-1); // 65535 curves announced, none stored
        f.EndWritingGroup();
        ASSERT_TRUE(f.Close());
    }
    CWriteResult r(dir / "job", 2);
    CDatabaseFile f;
    ASSERT_TRUE(f.Open(path, CGZFile::Read));
    // The announced count does not make reading fail, and the value read before it is kept.
    EXPECT_TRUE(r.Unserialize(f));
    EXPECT_DOUBLE_EQ(r.OutTi, 0.25);
    EXPECT_LE(r.CurveCodes.size(), 255u);
    // Codes and bodies are lists that go together by index, so they must stay equally long even
    // when the data run out.
    EXPECT_EQ(r.CurveCodes.size(), r.CurveBodies.size());
}

TEST(WriteResult, ResultFilesThatCannotBeOpenedOrWrittenThrow)
{
    ScratchDir dir;
    try {
        // The constructor opens the curve file, so a missing folder is noticed here, before any
        // step is computed.
        CWriteResult w(dir / "missing/job", 0);
        FAIL() << "opened a curve file in a missing folder";
    } catch (const CException& e) {
        EXPECT_EQ(e.Message, "Can't open the result file '" + (dir / "missing/job_curv.dat") + "': No such file or directory");
    }

    // A full device: the write fails when it is flushed.
    std::filesystem::create_symlink("/dev/full", dir / "full_curv.dat");
    // The link has the name this job's curve file gets, so the writer opens the device in place of
    // a file.
    CParseXMP in;
    std::unique_ptr<CDomain> d(TwoBodyDomain(in));
    // Stands outside the try block: opening the full device must work, and only the first row may
    // throw.
    CWriteResult w(dir / "full", 0);
    try {
        w.OutCurv(d.get(), 0.0, 0);
        FAIL() << "a failed write counted as written";
    } catch (const CException& e) {
        EXPECT_EQ(e.Message, "Can't write the result file '" + (dir / "full_curv.dat") + "'");
    }
}

TEST(WriteResult, UsedMemoryIsReported)
{
    EXPECT_GT(CWriteResult::GetUsedMemory(false), 0.0);
    EXPECT_GE(CWriteResult::GetUsedMemory(true), CWriteResult::GetUsedMemory(false) * 0.5);
    EXPECT_EQ(IntToString(-42), "-42");
    // The first dot, the slashes and the blank become underscores, while the second dot stays. The
    // result names a file in the current folder and cannot lead out of it.
    EXPECT_EQ(SafeFileNamePart("../plate A/b"), "_._plate_A_b");
    EXPECT_EQ(SafeFileNamePart("Plate-1.a_b"), "Plate-1.a_b");
}

namespace {

// A block of 4 x 4 x 4 particles filling the box 0..2 (cell 1), every
// particle with pressure 5 and volume 0.125.
CDomain* FilledDomain(CParseXMP& in, double lo = 0.0, double hi = 2.0)
{
    // The bounds and the particles are separate: other values of lo and hi change the grid, while
    // the block still fills 0..2.
    AddGridRecord(in, lo, hi, 1.0);
    CBody* b = MakeBody("F", 1, 1, {});
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                CParticle p;
                // Centres at 0.25, 0.75, 1.25 and 1.75, two per cell in each direction. The eight
                // particles of a cell have the volume 8 * 0.125 = 1, exactly that of the cell, and
                // a density of 1 / 0.125 = 8.
                p.Position[0] = 0.25 + 0.5 * i;
                p.Position[1] = 0.25 + 0.5 * j;
                p.Position[2] = 0.25 + 0.5 * k;
                p.Mass = 1.0;
                p.Volume = 0.125;
                p.MeanStress = -5.0;
                b->Particles.push_back(p);
            }
    // The body was made with an empty list, so the count has to be set to the 4 * 4 * 4 particles
    // added here.
    b->ParticleCount = 64;
    return MakeDomain(in, {b});
}

} // namespace

TEST(WriteResult, ProbePointsAreZeroAtStepZeroThenInterpolated)
{
    ScratchDir dir;
    CParseXMP in;
    std::unique_ptr<CDomain> d(FilledDomain(in));
    CParseXMP::TimeHistoryProp th;
    th.var = {"pres", "vol"};
    // This probe sits on the middle node of the grid.
    th.Points.push_back({{"x", 1.0}, {"y", 1.0}, {"z", 1.0}});
    th.Points.push_back({{"x", 5.0}, {"y", 1.0}, {"z", 1.0}}); // outside the grid
    in.Output.TimeHistories.push_back(th);
    {
        CWriteResult w(dir / "job", 0);
        std::ostringstream log;
        w.Initial(&in, d.get(), log, false);
        // The last argument is the step. At step 0 the probe columns are zero even though the
        // particles already carry pressure.
        w.OutCurv(d.get(), 0.0, 0);
        w.OutCurv(d.get(), 1.0, 1);
    }
    std::vector<std::string> lines = Lines(ReadFile(dir / "job_curv.dat"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "VARIABLES = \"Time\" \"engk\" \"engi\" \"pres0Point\" \"vol0Point\" \"pres1Point\" \"vol1Point\" ");
    // The zone's row count follows the rows written.
    EXPECT_EQ(lines[1], "ZONE T=\"curves\" I=1 J=           2 K=1 DATAPACKING=POINT");
    // From here index 0 is the zone line, 1 the row of step 0 and 2 the row of step 1.
    lines.erase(lines.begin());
    // Skips time and the two energies, 3 * 13 characters, and leaves pressure and volume of the
    // two probes. Those of the second stay zero in both rows, as it lies outside the grid.
    EXPECT_EQ(lines[1].substr(39), "   0.0000e+00   0.0000e+00   0.0000e+00   0.0000e+00");
    // A uniform pressure field gives its value at the probe; the node
    // volume of an inner node is the volume of one cell.
    EXPECT_EQ(lines[2].substr(39), "   5.0000e+00   1.0000e+00   0.0000e+00   0.0000e+00");
}

TEST(WriteResult, ProfileLineAndGridProfileOfAUniformField)
{
    ScratchDir dir;
    CParseXMP in;
    // Asked for before the grid is made, as a run's input asks: lines on the
    // grid read every node on them.
    in.Output.var = {"pres"};
    in.Output.ProfileLineResults = {{"normal", 0.0}, {"x", 1.0}, {"y", 1.0}};
    in.Output.GridLineResults = {{"normal", 0.0}, {"x", 1.0}, {"y", 1.0}};
    std::unique_ptr<CDomain> d(FilledDomain(in));
    {
        CWriteResult w(dir / "job", 0);
        std::ostringstream log;
        w.Initial(&in, d.get(), log, false);
        w.OutProfileLine(d.get(), 0.0);
        w.OutProfile(d.get(), 0.0);
        w.OutProfile(d.get(), 1.0);
    }
    const std::vector<std::string> line = Lines(ReadFile(dir / "job_line.dat"));
    // Variables and zone, then 2 * 2 + 1 = 5 points at half-cell spacing.
    ASSERT_EQ(line.size(), 2u + 5);
    EXPECT_EQ(line[0], "VARIABLES = \"X\"  \"mate\"  \"pres\" ");
    EXPECT_EQ(line[1], "ZONE T=\"time0.0000e+00\" I=1 J=5 K=1 DATAPACKING=POINT SOLUTIONTIME=0");
    EXPECT_EQ(line[2], "   0.0000e+00   1.0000e+00   5.0000e+00");
    // The last point lies a hundredth of a cell inside the grid.
    EXPECT_EQ(line[6], "   1.9900e+00   1.0000e+00   5.0000e+00");

    const std::vector<std::string> prof = Lines(ReadFile(dir / "job_profile.dat"));
    // Variables once; per zone the zone line, three nodes on the line, a blank.
    ASSERT_EQ(prof.size(), 1u + 2 * 5);
    EXPECT_EQ(prof[0], "VARIABLES = \"X\" \"Den\" \"Pre\" \"Eng\" \"Vel\" \"Sxz\"");
    // The node at x = 1. Its density is mass over volume, 1 / 0.125 = 8, the same as that of every
    // particle around it.
    EXPECT_EQ(prof[3], "   1.0000e+00   8.0000e+00   5.0000e+00   0.0000e+00   0.0000e+00   0.0000e+00");
    EXPECT_EQ(prof[6], "ZONE T=\"time1.0000e+00\" I=1 J=3 K=1 DATAPACKING=POINT SOLUTIONTIME=1");
}

// A line that meets nothing (outside the grid, or between node rows for the
// grid profile) gives no file and one warning naming it, however often the
// writers are called: a zone of no rows stops readers.
TEST(WriteResult, ALineThatMeetsNothingGivesNoFileAndOneWarning)
{
    // A hexahedron body of one element at 0.25..0.75 beside the particles.
    auto hexBody = [] {
        CBody* hex = MakeBody("hex", 1, 1, {});
        hex->ElementType = BodyCode::Hexahedra;
        hex->Nodes.resize(8);
        // The bits of i choose the corner, bit 0 for x, bit 1 for y and bit 2 for z: i = 5 gives
        // (0.75, 0.25, 0.75).
        for (int i = 0; i < 8; ++i)
            for (int a = 0; a < 3; ++a)
                hex->Nodes[i].Position[a] = (i >> a) & 1 ? 0.75 : 0.25;
        hex->Hexahedra.resize(1);
        // The nodes are numbered by bits but an element lists its corners round each face, hence 3
        // before 2 and 7 before 6.
        const std::uint32_t corners[8] = {0, 1, 3, 2, 4, 5, 7, 6};
        std::copy(corners, corners + 8, hex->Hexahedra[0].Node);
        return hex;
    };
    struct Case
    {
        const char* Keyword;
        // Points to the member of the output settings that this case fills, so that one loop can
        // serve all three kinds of line.
        std::map<std::string, double> CParseXMP::OutputProp::*Line;
        std::map<std::string, double> Values;
        const char* File;
        const char* Warning;
    };
    // The lines miss for different reasons: outside the grid across, midway between node rows,
    // below the grid, and inside the grid but away from the element, whose nodes lie only at 0.25
    // and 0.75.
    const Case cases[] = {
        {"GridLineResults", &CParseXMP::OutputProp::GridLineResults, {{"normal", 0.0}, {"x", 5.0}, {"y", 1.0}},
         "job_profile.dat",
         "+++ Warning +++  GridLineResults normal=\"0\" x=\"5\" y=\"1\" meets no grid node; no _profile.dat "
         "file is written"},
        // Half-way between node rows: no node is nearer than half a cell.
        {"GridLineResults", &CParseXMP::OutputProp::GridLineResults, {{"normal", 0.0}, {"x", 0.5}, {"y", 1.5}},
         "job_profile.dat",
         "+++ Warning +++  GridLineResults normal=\"0\" x=\"0.5\" y=\"1.5\" meets no grid node; no _profile.dat "
         "file is written"},
        {"ProfileLineResults", &CParseXMP::OutputProp::ProfileLineResults, {{"normal", 2.0}, {"x", 1.0}, {"y", -3.0}},
         "job_line.dat",
         "+++ Warning +++  ProfileLineResults normal=\"2\" x=\"1\" y=\"-3\" meets no grid cell; no _line.dat file "
         "is written"},
        {"FEMProfileResults", &CParseXMP::OutputProp::FEMProfileResults, {{"normal", 1.0}, {"x", 1.5}, {"y", 1.5}},
         "job_FEMprofile.dat",
         "+++ Warning +++  FEMProfileResults normal=\"1\" x=\"1.5\" y=\"1.5\" meets no hexahedron node; no "
         "_FEMprofile.dat file is written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Warning);
        ScratchDir dir;
        CParseXMP in;
        AddGridRecord(in, 0.0, 2.0, 1.0);
        std::unique_ptr<CDomain> d(MakeDomain(in, {MakeBody("P", 1, 1, {{0.5, 0.5, 0.5}}), hexBody()}));
        in.Output.*c.Line = c.Values;
        std::ostringstream log;
        {
            CaptureStreams capture;
            CWriteResult w(dir / "job", 0);
            w.Initial(&in, d.get(), log, false);
            // Every writer is called at two times. The ones not asked for must stay silent, and
            // the one asked for must not repeat its warning.
            for (double t : {0.0, 1.0}) {
                w.OutProfile(d.get(), t);
                w.OutProfileLine(d.get(), t);
                w.OutFEMProfile(d.get(), t);
            }
        }
        EXPECT_FALSE(std::filesystem::exists(dir / c.File));
        const std::string text = log.str();
        const std::size_t at = text.find(c.Warning);
        EXPECT_NE(at, std::string::npos) << text;
        // Looks for another warning behind the start of the first.
        EXPECT_EQ(text.find("+++ Warning +++", at + 1), std::string::npos) << text;
    }
}

TEST(WriteResult, FragmentStatisticsOfTwoClusters)
{
    ScratchDir dir;
    CParseXMP in;
    AddGridRecord(in, 0.0, 4.0, 1.0);
    // One particle in cell (0,0,0) and two in cell (3,0,0): two fragments.
    CBody* b = MakeBody("F", 1, 1, {{0.5, 0.5, 0.5}, {3.5, 0.5, 0.5}, {3.6, 0.5, 0.5}});
    b->CountFragDp = 0.1;
    std::unique_ptr<CDomain> d(MakeDomain(in, {b}));
    in.Output.StaFragTimeInterval = 1.0e-3;
    in.Output.StaFragSize = 1;
    {
        CWriteResult w(dir / "job", 0);
        std::ostringstream log;
        w.Initial(&in, d.get(), log, false);
        w.ReportFragSta(d.get(), 0.0, 1.0);
        // The next report is due one interval after the time of this one.
        EXPECT_DOUBLE_EQ(w.NextFragTime, 1.0e-3);
    }
    const std::vector<std::string> lines = Lines(ReadFile(dir / "job_frag.dat"));
    // Size classes 10^(0.05 i): two fragments of at least 1 particle, then
    // one of at least 2 particles from class 7 (10^0.35 = 2.24 > 2: none).
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "VARIABLES = \"log10(Mass)\" \"log10(Number/Mass)\"");
    // Class 0 asks for at least one particle and both fragments have that, so the value is log10(2
    // / 1) = 0.30103.
    EXPECT_EQ(lines[2], "   0.0000e+00   3.0103e-01");
    // Class 1 asks for 10^0.05 = 1.12 particles, which only the pair reaches: log10(1 / 1.12) =
    // -0.05.
    EXPECT_EQ(lines[3], "   5.0000e-02  -5.0000e-02");
    // The pair still counts in class 6, as 10^0.3 = 1.995 is just below 2.
    EXPECT_EQ(lines.size(), 2u + 7 + 1); // classes 0..6 hold fragments, then the blank line
}

TEST(WriteResult, LastStepWritesTheReportTheListingLineAndTheCurveLine)
{
    ScratchDir dir;
    CParseXMP in;
    std::unique_ptr<CDomain> d(FilledDomain(in));
    in.Output.tecplot = true;
    CWriteResult w(dir / "job", 0);
    std::ostringstream log, sta;
    w.Initial(&in, d.get(), log, false);
    // The job sets the logs and the console to this format.
    for (std::ostream* s : {static_cast<std::ostream*>(&log), static_cast<std::ostream*>(&sta)}) {
        s->setf(std::ios::scientific, std::ios::floatfield);
        s->precision(4);
    }
    // The console stream is shared by all tests, so its format is kept here and put back after the
    // call.
    const std::ios::fmtflags coutFlags = std::cout.flags();
    const std::streamsize coutPrecision = std::cout.precision();
    std::cout.setf(std::ios::scientific, std::ios::floatfield);
    std::cout.precision(4);
    TestSolver solver;
    solver.IStep = 4;
    solver.CurrentTime = 2.0e-3;
    solver.DTn1 = 5.0e-4;
    d->Statistic(2);
    {
        CaptureStreams capture;
        w.WriteResultOfLastStep(d.get(), log, sta, &solver);
        // On the console the line starts at the very beginning of the output, while the log has a
        // line break in front of it. The kinetic energy is zero because the particles of this
        // block are at rest.
        EXPECT_EQ(capture.Out().find("step=     4  T=2.0000e-03  DT=5.0000e-04  K.E.=0.0000e+00"), 0u)
            << capture.Out();
    }
    std::cout.flags(coutFlags);
    std::cout.precision(coutPrecision);
    EXPECT_NE(log.str().find("\nstep=     4  T=2.0000e-03  DT=5.0000e-04  K.E.=0.0000e+00  T.E.=0.0000e+00  "
                             "T.M.X.=0.0000e+00"),
              std::string::npos);
    EXPECT_NE(log.str().find("Write TecPlot animation data 64 Particles\n"), std::string::npos);
    EXPECT_NE(log.str().find("Solution time B: "), std::string::npos);
    // Step and time, each 13 characters wide.
    EXPECT_EQ(sta.str().substr(0, 26), "            4   2.0000e-03");
    // Variables, zone and one row. The writer still exists at this point, so its last step must
    // have brought the rows to the disk without waiting for its end.
    EXPECT_EQ(Lines(ReadFile(dir / "job_curv.dat")).size(), 3u);
    // Title, variables and zone, then one row for each of the 64 particles.
    EXPECT_EQ(Lines(ReadFile(dir / "job_anim.dat")).size(), 3u + 64);
}
