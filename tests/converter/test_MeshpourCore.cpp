#include "ConverterTestUtil.h"

#include "MeshpourCore.h"

#include <QMap>
#include <QPair>

#include <cmath>
#include <tuple>

using namespace convertertest;

namespace {

const auto* const Application = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

TEST(MeshpourCore, NumbersKeepTenSignificantDigits)
{
    const struct
    {
        double Value;
        const char* Text;
    } cases[] = {
        {0.0, "0.0000000000"},
        {0.125, "0.1250000000"},
        {1.0, "1.0000000000"},
        {-2.5, "-2.5000000000"},
        {0.1, "0.1000000000"},
        {-0.1, "-0.1000000000"},
        {9999999999.5, "9999999999.5000000000"},
        {1e10, "1.000000000e+10"},
        {7.85e-9, "7.850000000e-09"},
        {1.5625e-11, "1.562500000e-11"},
        {-0.05, "-5.000000000e-02"},
        {0.0999999999999, "1.000000000e-01"},
        {1e-300, "1.000000000e-300"},
        {123456.789012345678, "123456.7890123457"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const QByteArray text = particleListNumber(c.Value);
        EXPECT_EQ(text, QByteArray(c.Text));
        // Read back, every value keeps at least ten significant digits.
        EXPECT_NEAR(text.toDouble(), c.Value, 5e-10 * std::fabs(c.Value));
    }
}

// Writes text to a scratch file and reads it with the core.
struct ReadCase
{
    std::unique_ptr<QTemporaryDir> Dir = ScratchDir();
    QString Path;
    MeshLists Mesh;
    QString Message;
    MeshRead Result = MeshRead::CannotOpen;

    explicit ReadCase(const QByteArray& text)
    {
        Path = Dir->filePath(QStringLiteral("mesh.k"));
        EXPECT_TRUE(WriteAll(Path, text));
        Result = readInParticles(Path, Mesh, Message);
    }
};

QByteArray CubeText()
{
    return ReadAll(Fixture("cube.k"));
}

TEST(MeshpourCore, ReaderTable)
{
    const QByteArray cube = CubeText();
    ASSERT_FALSE(cube.isEmpty());
    const QByteArray node1 = "       1             0.0             0.0             0.0       0       0";
    const QByteArray node7 = "       7             0.0             1.0             1.0       0       0";
    const struct
    {
        const char* Name;
        QByteArray Text;
        int Nodes; // nodes read, or -1 when refused
        QString Message;
    } cases[] = {
        {"fixed columns", cube, 8, {}},
        {"e and E exponents",
         QByteArray(cube).replace(node7, "       7         0.0e+00         1.0E+00        10.0e-01       0       0"), 8,
         {}},
        {"CR LF line ends", QByteArray(cube).replace("\n", "\r\n"), 8, {}},
        {"a D exponent is no data line",
         QByteArray(cube).replace(node7, "       7         0.0D+00         1.0D+00         1.0D+00       0       0"), 7,
         {}},
        {"the 17-character comma card is skipped", QByteArray(cube).replace("*NODE\n", "*NODE\n1,0.0,0.0,0.0,0,0\n"), 8,
         {}},
        {"a $ comment line is skipped", QByteArray(cube).replace("*NODE\n", "*NODE\n$" + node1.mid(1) + "\n"), 8, {}},
        {"4-field node cards are skipped",
         QByteArray(cube).replace("*NODE\n", "*NODE\n       9             5.0             5.0             5.0\n"), 8, {}},
        {"a lower-case text line of six words", QByteArray(cube).replace("*NODE\n", "*NODE\na b c d e 1\n"), -1,
         QStringLiteral("Line 5: 'a' is not a valid number.")},
        {"COORDINATE on the first line", "*NODE COORDINATE\n" + cube, -1, QStringLiteral("No nodes in %1.")},
        {"COORDINATE ends the reading", QByteArray(cube).replace("*ELEMENT_SOLID", "*COORDINATE_SYSTEM"), -1,
         QStringLiteral("No 8-node solid elements in %1.")},
        {"4-field node cards only",
         "*NODE\n       1             0.0             0.0             0.0\n"
         "       2             1.0             0.0             0.0\n",
         -1, QStringLiteral("No nodes in %1.")},
        {"empty file", "", -1, QStringLiteral("No nodes in %1.")},
        {"huge node number",
         "*NODE\n" + node1 + "\n*ELEMENT_SOLID\n       1       1       1       2       3       4       5       6       7 "
                             "99999999999\n",
         -1, QStringLiteral("Line 4: '99999999999' is not a valid number.")},
        {"node number 0", QByteArray(cube).replace("       8       7\n", "       8       0\n"), -1,
         QStringLiteral("Line 16: '0' is not a valid number.")},
        {"infinite coordinate", QByteArray(cube).replace(node7, "       7             inf             1.0             1.0       0       0"), -1,
         QStringLiteral("Line 12: 'inf' is not a valid number.")},
        {"a very long line", QByteArray(cube).append(QByteArray(4 << 20, '7')).append('\n'), 8, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ReadCase read(c.Text);
        if (c.Nodes < 0) {
            EXPECT_EQ(read.Result, MeshRead::Refused);
            EXPECT_EQ(read.Message, c.Message.contains(QLatin1String("%1")) ? c.Message.arg(read.Path) : c.Message);
            EXPECT_TRUE(read.Mesh.Nodes.isEmpty());
            EXPECT_TRUE(read.Mesh.Elements.isEmpty());
            continue;
        }
        ASSERT_EQ(read.Result, MeshRead::Read) << read.Message.toStdString();
        EXPECT_EQ(read.Mesh.Nodes.size(), c.Nodes);
        EXPECT_EQ(read.Mesh.Elements.size(), 1);
        // Node 7 stays at (0, 1, 1) whichever exponent spells it.
        if (read.Mesh.NodeIndex.contains(7)) {
            const MeshNode& n = read.Mesh.Nodes[read.Mesh.NodeIndex.value(7)];
            EXPECT_EQ(std::make_tuple(n.Mass, n.X, n.Y, n.Z), std::make_tuple(0.0, 0.0, 1.0, 1.0));
        }
    }

    ReadCase missing("");
    EXPECT_EQ(readInParticles(missing.Dir->filePath(QStringLiteral("none.k")), missing.Mesh, missing.Message),
              MeshRead::CannotOpen);
}

// Mass of every node of a mesh read and converted at density 1, keyed by
// its coordinates.
QMap<std::tuple<double, double, double>, double> MassByPosition(const char* fixture)
{
    MeshLists mesh;
    QString message;
    EXPECT_EQ(readInParticles(Fixture(fixture), mesh, message), MeshRead::Read) << message.toStdString();
    EXPECT_TRUE(mainCompute(mesh, 1.0, message)) << message.toStdString();
    QMap<std::tuple<double, double, double>, double> masses;
    for (const MeshNode& n : mesh.Nodes)
        masses.insert(std::make_tuple(n.X, n.Y, n.Z), n.Mass);
    return masses;
}

TEST(MeshpourCore, NodesAreFoundByIdNotByPosition)
{
    const auto ordered = MassByPosition("cubes_2x2x2.k");
    const auto reversed = MassByPosition("cubes_2x2x2_reversed.k");
    ASSERT_EQ(ordered.size(), 27);
    EXPECT_EQ(reversed, ordered);
    // One eighth of each unit cube per node: corner, edge, face, centre.
    double total = 0.0;
    for (auto it = reversed.cbegin(); it != reversed.cend(); ++it) {
        const auto [x, y, z] = it.key();
        const int inner = (x == 1.0) + (y == 1.0) + (z == 1.0);
        EXPECT_EQ(it.value(), 0.125 * (1 << inner)) << x << " " << y << " " << z;
        total += it.value();
    }
    // The masses add up to the mesh volume.
    EXPECT_EQ(total, 8.0);
}

TEST(MeshpourCore, DensityScalesTheShareAndAgainStartsFromZero)
{
    MeshLists mesh;
    QString message;
    ASSERT_EQ(readInParticles(Fixture("cubes_2x2x2.k"), mesh, message), MeshRead::Read);
    ASSERT_TRUE(mainCompute(mesh, 7850.0, message));
    ASSERT_TRUE(mainCompute(mesh, 7850.0, message));
    double total = 0.0;
    for (const MeshNode& n : mesh.Nodes)
        total += n.Mass;
    EXPECT_DOUBLE_EQ(total, 8.0 * 7850.0);
    EXPECT_EQ(mesh.Nodes[13].Mass, 7850.0); // the centre node
}

TEST(MeshpourCore, AFailedWriteLeavesNoFile)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("no-folder/Particles.txt"));
    QString error;
    EXPECT_FALSE(writeParticleList(path, {MeshNode{1, 2, 3, 4}}, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
