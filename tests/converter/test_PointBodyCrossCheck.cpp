// The list the converters write is the point file of the solver's "Point"
// body: a converted mesh becomes a particle body of a model that runs.

#include "ConverterTestUtil.h"

#include "MeshpourCore.h"

#include "body/Body.h"
#include "body/BodyFactory.h"
#include "input/ParseXMP.h"

#include <sstream>

using namespace convertertest;

namespace {

double ListMass(const QByteArray& list)
{
    double total = 0.0;
    for (const QByteArray& line : list.split('\n'))
        if (!line.isEmpty())
            total += line.split('\t').front().trimmed().toDouble();
    return total;
}

TEST(MeshpourCrossCheck, AConvertedMeshIsAPointBodyOfARunningModel)
{
    // The deck and its model file share one scratch folder because the console program gets only
    // the base name block_2x3x4 and runs with that folder as its working directory.
    auto dir = ScratchDir();
    ASSERT_TRUE(QFile::copy(Fixture("block_2x3x4.k"), dir->filePath(QStringLiteral("block_2x3x4.k"))));
    ASSERT_TRUE(QFile::copy(Fixture("block_2x3x4.xmp"), dir->filePath(QStringLiteral("block_2x3x4.xmp"))));

    // The console list holds the volume: 24 cubes of 0.125 mm^3.
    const ProgramRun console = RunProgram(QStringLiteral("Meshpour"), {QStringLiteral("block_2x3x4")}, dir->path());
    ASSERT_EQ(console.Exit, 0) << console.Err.constData();
    // 24 times 0.125 mm^3 is 3 mm^3, or 3e-9 in m^3. The tolerance is relative, since a plain 1e-9
    // would be a third of the value itself.
    EXPECT_NEAR(ListMass(ReadAll(dir->filePath(QStringLiteral("Particles.txt")))), 3e-9, 3e-9 * 1e-9);

    // The window's conversion at the density of steel.
    MeshLists mesh;
    QString message;
    ASSERT_EQ(readInParticles(dir->filePath(QStringLiteral("block_2x3x4.k")), mesh, message), MeshRead::Read);
    ASSERT_TRUE(mainCompute(mesh, 7850.0, message));
    // The list goes to disk before the body is set up and before the solver runs, both of which
    // work from this folder.
    ASSERT_TRUE(writeParticleList(dir->filePath(QStringLiteral("block_2x3x4.txt")), mesh.Nodes, message));

    CParseXMP parser;
    parser.setFile(dir->filePath(QStringLiteral("block_2x3x4.xmp")).toStdString());
    ASSERT_TRUE(parser.parse());
    // Bodies[0] is read below, so another count has to stop the test here.
    ASSERT_EQ(parser.Bodies.size(), 1u);
    std::unique_ptr<CBody> body(CreateBodyByKeyword("Point"));
    std::ostringstream console_, log;
    // Set before Initial so that the text of a failed set-up ends up in the failure message.
    body->Console = &console_;
    ASSERT_TRUE(body->Initial(parser.Bodies[0], 1, 7850.0, log)) << console_.str();

    // A block of 2 x 3 x 4 cubes has 3 x 4 x 5 = 60 nodes, one particle for each. The loop below
    // indexes up to 60, hence the hard stop.
    ASSERT_EQ(body->Particles.size(), 60u);
    double total = 0.0;
    for (int i = 0; i < 60; ++i) {
        const CParticle& p = body->Particles[i];
        const MeshNode& n = mesh.Nodes[i];
        // Positions are compared exactly and by index: the particles must keep the order of the
        // mesh nodes, and coordinates must come back unchanged. Masses get a relative tolerance of
        // 1e-9.
        EXPECT_EQ(p.Position[0], n.X);
        EXPECT_EQ(p.Position[1], n.Y);
        EXPECT_EQ(p.Position[2], n.Z);
        EXPECT_NEAR(p.Mass, n.Mass, 1e-9 * n.Mass);
        total += p.Mass;
    }
    // The volume of 3e-9 m^3 times 7850 gives 2.355e-5.
    EXPECT_NEAR(total, 2.355e-5, 2.355e-5 * 1e-9);

    const ProgramRun run = RunProgram(QStringLiteral("tolvapp"),
                               {dir->filePath(QStringLiteral("block_2x3x4")), QStringLiteral("-nsteps"), QStringLiteral("3")},
                               dir->path());
    EXPECT_EQ(run.Exit, 0) << run.Out.constData() << run.Err.constData();
}

// A whole analysis deck, its shell plate left out, runs as a Point body
// whose mass is the list's.
TEST(MeshpourCrossCheck, AWholeDeckRunsWithTheMassOfItsList)
{
    // Only the model file is copied. The mesh is read straight from the fixtures, because this
    // conversion runs in the test process and is given its output path.
    auto dir = ScratchDir();
    ASSERT_TRUE(QFile::copy(Fixture("deck_full.xmp"), dir->filePath(QStringLiteral("deck_full.xmp"))));
    MeshLists mesh;
    QString message;
    ASSERT_EQ(readInParticles(Fixture("deck_full.k"), mesh, message), MeshRead::Read) << message.toStdString();
    ASSERT_TRUE(mainCompute(mesh, 7850.0, message)) << message.toStdString();
    ASSERT_TRUE(writeParticleList(dir->filePath(QStringLiteral("deck_full.txt")), mesh.Nodes, message));
    // The mass is summed from the written text, not from mesh.Nodes, so the solver is held to what
    // the file really says.
    const double listMass = ListMass(ReadAll(dir->filePath(QStringLiteral("deck_full.txt"))));
    EXPECT_NEAR(listMass, 7850.0 * 1.5e-9, 7850.0 * 1.5e-9 * 1e-9);

    const ProgramRun run = RunProgram(QStringLiteral("tolvapp"),
                                      {dir->filePath(QStringLiteral("deck_full")), QStringLiteral("-nsteps"), QStringLiteral("3")},
                                      dir->path());
    ASSERT_EQ(run.Exit, 0) << run.Out.constData() << run.Err.constData();
    // The step listing's total mass on every line.
    const QList<QByteArray> lines = ReadAll(dir->filePath(QStringLiteral("deck_full.sta"))).split('\n');
    ASSERT_GT(lines.size(), 2);
    // Runs of blanks are collapsed in the heading and in the rows alike, so the position of a
    // heading word is also the position of its value.
    const int column = lines[0].simplified().split(' ').indexOf("TotalMass");
    ASSERT_GE(column, 0) << lines[0].constData();
    int steps = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> values = lines[i].simplified().split(' ');
        // Passes over rows too short to have the column, such as the empty piece that split leaves
        // after a final newline.
        if (values.size() <= column)
            continue;
        ++steps;
        EXPECT_NEAR(values[column].toDouble(), listMass, listMass * 1e-5) << lines[i].constData();
    }
    // Without this count the test would pass when every row had been skipped.
    EXPECT_GE(steps, 2);
}

} // namespace
