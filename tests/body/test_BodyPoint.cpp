/*
 * Checks how a body made by the keyword "Point" gets its particles, either from a text file with
 * one mass and position per line or from a list of entries in the input properties. The file tests
 * write a temporary file, run Initial on a fresh body through one helper, and compare the
 * particles or the exact console text. Console has to be attached before Initial runs, because the
 * refusals are reported there while Initial just returns false.
 */
#include "BodyTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

// A point file in the temporary folder, removed with the object.
struct PointFile
{
    std::string Path;
    explicit PointFile(const std::string& text)
    {
        // The process id keeps test programs running at the same time apart, and the counter does
        // so for files within one process.
        Path = "/tmp/orvantide_points_" + std::to_string(::getpid()) + "_" + std::to_string(Counter()++) + ".txt";
        // Binary mode keeps \r\n as the test wrote it. The unnamed stream is destroyed at the end
        // of this statement, which flushes and closes the file before a body reads it.
        std::ofstream(Path, std::ios::binary) << text;
    }
    ~PointFile() { std::remove(Path.c_str()); }
    static int& Counter()
    {
        static int n = 0;
        return n;
    }
};

// Leaves it to the caller to judge Ok, since some tests expect the load to fail.
std::unique_ptr<BuiltBody> FromFile(const std::string& path, std::map<std::string, double> geometry = {})
{
    auto built = std::make_unique<BuiltBody>();
    built->Body.reset(CreateBodyByKeyword("Point"));
    // The body points into the BuiltBody that owns it. That object lives on the heap, so its
    // address stays the same when the unique_ptr is returned.
    built->Body->Console = &built->Console;
    CParseXMP::BodyProp prop;
    prop.Name = "pts";
    prop.PointFile = path;
    prop.Geometry = geometry;
    built->Ok = built->Body->Initial(prop, 1, 1.0, built->Log);
    return built;
}

// Compares exactly, without a tolerance, so callers need numbers that parse to the same double as
// their literal, such as 3e-1 and 0.3.
void ExpectParticle(const CParticle& p, double m, double x, double y, double z)
{
    EXPECT_EQ(p.Mass, m);
    EXPECT_EQ(p.Position[0], x);
    EXPECT_EQ(p.Position[1], y);
    EXPECT_EQ(p.Position[2], z);
}

TEST(PointBody, ReadsFileLines)
{
    // Six lines give five particles, as the blank second line is skipped. The carriage return and
    // the white space around a line must not add fields.
    PointFile file("1.0 0 0 0\n\n2.0, 1, 2, 3\r\n  \t0.5\t1\t1\t1  \n3e-1,,7,x1,0\n3,4,5,\n");
    auto built = FromFile(file.Path);
    ASSERT_TRUE(built->Ok);
    const CBody& b = *built->Body;
    ASSERT_EQ(b.ParticleCount, 5u);
    ASSERT_EQ(b.Particles.size(), 5u);
    ExpectParticle(b.Particles[0], 1.0, 0, 0, 0);
    ExpectParticle(b.Particles[1], 2.0, 1, 2, 3);
    ExpectParticle(b.Particles[2], 0.5, 1, 1, 1);
    // A field that is not a number gives 0; a comma run is one separator.
    ExpectParticle(b.Particles[3], 0.3, 7, 0, 0);
    // A trailing comma leaves an empty last field.
    ExpectParticle(b.Particles[4], 3.0, 4, 5, 0);
    EXPECT_EQ(built->Console.str(), "");
}

TEST(PointBody, BadFiles)
{
    // The file's line is named by its number, blank lines counted.
    const std::pair<const char*, int> lines[] = {
        {"1 2 3 4 5\n", 1}, {"1 2 3\n", 1}, {"1 0 0 0\n\n1,2\n", 3}, {",1 2 3 4\n", 1}};
    // In the last text the leading comma counts as an empty first field, which makes five fields.
    for (const auto& [text, line] : lines) {
        PointFile file(text);
        auto built = FromFile(file.Path);
        EXPECT_FALSE(built->Ok) << text;
        EXPECT_EQ(built->Console.str(), "There is error in the file " + file.Path + "\n*** Input Error *** Point body pts: "
                                        "Geometry file line " + std::to_string(line) +
                                        " must hold four fields (mass, x, y, z): '" + file.Path + "'\n")
            << text;
    }
    // The second path is a directory, which Linux can open for reading although the reading itself
    // fails. It must be reported like a file that is not there.
    for (const std::string& path : {std::string("/tmp/orvantide_no_such_points.txt"), std::string("/tmp")}) {
        auto built = FromFile(path);
        EXPECT_FALSE(built->Ok);
        EXPECT_EQ(built->Console.str(), "Can't read the file " + path +
                                            "\n*** Input Error *** Point body pts: Geometry file cannot be read: '" +
                                            path + "'\n");
    }
}

// A coordinate written as a number a double cannot hold would read as 0 and
// put the particle where it was not meant to be; a file without a line
// would leave the body out of the run. Both are refused, naming the file
// (and the line).
TEST(PointBody, NonFiniteCoordinatesAndAnEmptyFileAreRefused)
{
    // 1e309 and -1e400 lie beyond the largest double, about 1.8e308, and must be refused like a
    // written inf.
    const std::pair<const char*, int> lines[] = {{"1 0 0 0\n1 nan 0 0\n", 2},  {"1 0 NaN 0\n", 1},
                                                 {"1 0 0 inf\n", 1},         {"\n1 0 0 0\n1 -Infinity 0 0\n", 3},
                                                 {"1,1e309,0,0\n", 1},       {"1 0 -1e400 0\n", 1}};
    for (const auto& [text, line] : lines) {
        PointFile file(text);
        auto built = FromFile(file.Path);
        EXPECT_FALSE(built->Ok) << text;
        EXPECT_EQ(built->Console.str(), "*** Input Error *** Point body pts: Geometry file line " +
                                            std::to_string(line) + " must hold finite coordinates (x, y, z): '" +
                                            file.Path + "'\n")
            << text;
    }
    for (const char* text : {"", "\n \n\t\n"}) {
        PointFile file(text);
        auto built = FromFile(file.Path);
        EXPECT_FALSE(built->Ok);
        EXPECT_EQ(built->Console.str(),
                  "*** Input Error *** Point body pts: Geometry file holds no particle: '" + file.Path + "'\n");
    }
    // A number below what a double holds reads as 0, which is what it is.
    PointFile tiny("1 1e-400 0 0\n");
    auto built = FromFile(tiny.Path);
    ASSERT_TRUE(built->Ok) << built->Console.str();
    ExpectParticle(built->Body->Particles[0], 1.0, 0, 0, 0);
}

TEST(PointBody, EntriesInOrderAndTheWorkPlane)
{
    CParseXMP::BodyProp prop;
    prop.Name = "pts";
    // Keys left out count as 0, so the first entry is the point (1, 0, 0).
    prop.Points = {{{"mass", 1.0}, {"x", 1.0}}, {{"mass", 2.0}, {"y", 2.0}}, {{"mass", 3.0}, {"z", 3.0}}};
    // The r0 values shift each point by (1, 2, 3), and ez with a11 leaves the axes unturned: (0,
    // 2, 0) becomes (1, 4, 3).
    prop.Geometry = {{"r0x", 1.0}, {"r0y", 2.0}, {"r0z", 3.0}, {"ez", 1.0}, {"a11", 1.0}};
    auto body = std::unique_ptr<CBody>(CreateBodyByKeyword("Point"));
    std::ostringstream log;
    ASSERT_TRUE(body->Initial(prop, 1, 1.0, log));
    ASSERT_EQ(body->ParticleCount, 3u);
    ExpectParticle(body->Particles[0], 1.0, 2, 2, 3);
    ExpectParticle(body->Particles[1], 2.0, 1, 4, 3);
    ExpectParticle(body->Particles[2], 3.0, 1, 2, 6);

    // The same geometry must apply to points from a file: (1, 1, 1) becomes (2, 3, 4).
    PointFile file("1 1 1 1\n");
    auto moved = FromFile(file.Path, prop.Geometry);
    ASSERT_TRUE(moved->Ok);
    ExpectParticle(moved->Body->Particles[0], 1.0, 2, 3, 4);
}

} // namespace

TEST(PointBody, AParticleWithoutAPositiveMassIsRefused)
{
    struct Case {
        std::vector<std::map<std::string, double>> points;
        const char* message;
    };
    // Points are numbered from 1 in the message. The second point of the first case has no mass
    // entry, which counts as 0.
    const Case cases[] = {
        {{{{"mass", 1.0}}, {{"x", 2.0}}}, "*** Input Error *** Point body pts: Point 2 mass must be a positive number: '0'\n"},
        {{{{"mass", -2.5}}}, "*** Input Error *** Point body pts: Point 1 mass must be a positive number: '-2.5'\n"},
    };
    for (const Case& c : cases) {
        CParseXMP::BodyProp prop;
        prop.Name = "pts";
        prop.Points = c.points;
        auto body = std::unique_ptr<CBody>(CreateBodyByKeyword("Point"));
        std::ostringstream console, log;
        body->Console = &console;
        EXPECT_FALSE(body->Initial(prop, 1, 1.0, log));
        EXPECT_EQ(console.str(), c.message);
    }
    // A mass in a point file that is no finite number reads as 0: refused.
    PointFile file("1 0 0 0\nnan 1 1 1\n");
    auto built = FromFile(file.Path);
    EXPECT_FALSE(built->Ok);
    EXPECT_EQ(built->Console.str(),
              "*** Input Error *** Point body pts: Geometry file particle 2 mass must be a positive number: '0'\n");
}
