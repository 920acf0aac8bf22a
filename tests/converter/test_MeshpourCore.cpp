/*
 * Exercises a converter core that turns solid-element decks into a list of nodes with masses. A
 * deck, built as text or taken from a fixture, goes through readInParticles, which fills a
 * MeshLists with nodes, elements and an id-to-position index or returns a message; mainCompute
 * then shares volume times density among the nodes of that same MeshLists, so it runs after a
 * successful read. ReadCase and DeckCase wrap these steps with a scratch folder that lives as long
 * as the case. Many tests compare a fixed-column deck with a comma-separated twin holding the same
 * printed numbers, so the reader's free-format path is the reference for its column handling.
 */
#include "ConverterTestUtil.h"

#include "MeshpourCore.h"

#include <QBuffer>
#include <QMap>
#include <QSet>
#include <QPair>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <tuple>

using namespace convertertest;

namespace {

// Initialising this constant is what makes the call run before main starts the tests, which is
// when googletest must learn of an environment. Googletest takes ownership of the object, so
// nothing here deletes it.
const auto* const Application = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// The table fixes where the notation changes. Zero and magnitudes from 0.1 up to but not including
// 1e10 get ten decimals, so 0.1 still shows ten significant digits; the other values get one
// digit, nine decimals and an exponent. The choice rests on the value before rounding:
// 0.0999999999999 lies below 0.1 and is written 1.000000000e-01, although it rounds to 0.1.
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
    // The read-back tolerance of 5e-10 times the value is half a unit in the tenth digit when the
    // leading digits are 1.000000000, the worst case for a relative error. For 0.0 the tolerance
    // is itself zero, so that text must read back as exactly 0.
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
    // Owns the scratch folder: QTemporaryDir removes it on destruction, so Path is usable just as
    // long as this object lives.
    std::unique_ptr<QTemporaryDir> Dir = ScratchDir();
    QString Path;
    MeshLists Mesh;
    QString Message;
    // The starting value is replaced in the constructor by what the read returned.
    MeshRead Result = MeshRead::CannotOpen;

    // Does the whole write and read at construction, so a test only inspects the fields
    // afterwards. A refusal is not a failure here, since many tests expect one; a file that cannot
    // be written is.
    explicit ReadCase(const QByteArray& text)
    {
        Path = Dir->filePath(QStringLiteral("mesh.k"));
        EXPECT_TRUE(WriteAll(Path, text));
        Result = readInParticles(Path, Mesh, Message);
    }
};

// A deck the reader refuses with that message.
struct RefusedDeck
{
    // Used as the trace text, so a failing row is named in the test output.
    const char* Name;
    QByteArray Deck;
    QString Message;
};

// The array is taken by reference so that its length N is deduced and no row can be left out by a
// wrong count. The checks are EXPECT, not ASSERT, so one bad row does not hide the rows after it.
// Messages are compared as std::string, which googletest prints as readable text.
template <std::size_t N>
void ExpectRefused(const RefusedDeck (&decks)[N])
{
    for (const RefusedDeck& c : decks) {
        SCOPED_TRACE(c.Name);
        ReadCase read(c.Deck);
        EXPECT_EQ(read.Result, MeshRead::Refused);
        EXPECT_EQ(read.Message.toStdString(), c.Message.toStdString());
    }
}

QByteArray CubeText()
{
    return ReadAll(Fixture("cube.k"));
}

// Each row is the cube with one change, or a small deck of its own, and states either the node
// count or the exact refusal. The counts are those right after reading: a row that adds a node
// which the single element does not use expects 9, because the reader keeps such nodes and
// mainCompute drops them later.
TEST(MeshpourCore, ReaderTable)
{
    const QByteArray cube = CubeText();
    // With an empty fixture the replacements below would change nothing and the rows would lose
    // their meaning, so the test stops here.
    ASSERT_FALSE(cube.isEmpty());
    const QByteArray node1 = "       1             0.0             0.0             0.0       0       0";
    // Must match the fixture's card character for character. QByteArray::replace leaves the text
    // as it is when it finds no match, so a differing blank would turn the exponent rows into
    // plain re-reads of the cube.
    const QByteArray node7 = "       7             0.0             1.0             1.0       0       0";
    const struct
    {
        const char* Name;
        QByteArray Text;
        int Nodes; // nodes read, or -1 when refused
        // Where the text holds %1 it stands for the path of the scratch file, which is unknown
        // until the ReadCase of the row exists. The loop fills it in.
        QString Message;
    } cases[] = {
        {"fixed columns", cube, 8, {}},
        {"e and E exponents",
         QByteArray(cube).replace(node7, "       7         0.0e+00         1.0E+00        10.0e-01       0       0"), 8,
         {}},
        {"CR LF line ends", QByteArray(cube).replace("\n", "\r\n"), 8, {}},
        {"a D exponent reads as E",
         QByteArray(cube).replace(node7, "       7         0.0D+00         1.0D+00         1.0d+00       0       0"), 8,
         {}},
        {"a comma card is free format", QByteArray(cube).replace("*NODE\n", "*NODE\n9,0.0,0.0,0.0,0,0\n"), 9, {}},
        {"a comma card without constraints", QByteArray(cube).replace("*NODE\n", "*NODE\n15,0.3333333,0.3333333,0.0\n"),
         9, {}},
        {"a $ comment line is skipped", QByteArray(cube).replace("*NODE\n", "*NODE\n$" + node1.mid(1) + "\n"), 8, {}},
        {"a node card without constraint columns",
         QByteArray(cube).replace("*NODE\n", "*NODE\n       9             5.0             5.0             5.0\n"), 9, {}},
        {"keywords in lower case", QByteArray(cube).replace("*NODE", "*node").replace("*ELEMENT_SOLID", "*Element_Solid"),
         8, {}},
        {"COORDINATE in a keyword's options", "*NODE COORDINATE\n" + cube, 8, {}},
        {"blank lines at the ends of blocks",
         QByteArray(cube).replace("*ELEMENT_SOLID", "\n  \n*ELEMENT_SOLID").replace("*END", "\n*END"), 8, {}},
        {"lines after *END", QByteArray(cube).append("       9             5.0             5.0             5.0\n"), 8, {}},
        {"a lower-case text line in a node block", QByteArray(cube).replace("*NODE\n", "*NODE\na b c d e 1\n"), -1,
         QStringLiteral("Line 5: 'a b c d' is not a valid number.")},
        {"element cards under another keyword", QByteArray(cube).replace("*ELEMENT_SOLID", "*COORDINATE_SYSTEM"), -1,
         QStringLiteral("No 8-node solid elements in %1.")},
        {"node cards only",
         "*NODE\n       1             0.0             0.0             0.0\n"
         "       2             1.0             0.0             0.0\n",
         -1, QStringLiteral("No 8-node solid elements in %1.")},
        {"cards before any keyword", node1 + "\n", -1, QStringLiteral("No nodes in %1.")},
        {"empty file", "", -1, QStringLiteral("No nodes in %1.")},
        {"node number 0", QByteArray(cube).replace("       8       7\n", "       8       0\n"), -1,
         QStringLiteral("Line 16: '0' is not a valid number.")},
        {"infinite coordinate", QByteArray(cube).replace(node7, "       7             inf             1.0             1.0       0       0"), -1,
         QStringLiteral("Line 12: 'inf' is not a valid number.")},
        {"a very long line", QByteArray(cube).append(QByteArray(4 << 20, '7')).append('\n'), 8, {}},
    };
    // In the row with a line of letters, the message quotes 'a b c d' because a line without
    // commas is cut by columns: the first eight characters are the id field, and the trailing
    // blank is trimmed. The row with four mebibytes of sevens puts them after *END, where they
    // must not disturb the read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ReadCase read(c.Text);
        // A refused deck must leave both lists empty, so a caller that overlooks the result has no
        // half-read mesh to work on.
        if (c.Nodes < 0) {
            EXPECT_EQ(read.Result, MeshRead::Refused);
            // QString::arg prints a warning when the text has no place marker, hence the test for
            // %1 before it is called.
            EXPECT_EQ(read.Message, c.Message.contains(QLatin1String("%1")) ? c.Message.arg(read.Path) : c.Message);
            EXPECT_TRUE(read.Mesh.Nodes.isEmpty());
            EXPECT_TRUE(read.Mesh.Elements.isEmpty());
            continue;
        }
        // ASSERT leaves the test here, because the checks below index into the mesh and make no
        // sense after a refusal.
        ASSERT_EQ(read.Result, MeshRead::Read) << read.Message.toStdString();
        EXPECT_EQ(read.Mesh.Nodes.size(), c.Nodes);
        EXPECT_EQ(read.Mesh.Elements.size(), 1);
        // Node 7 stays at (0, 1, 1) whichever exponent spells it.
        if (read.Mesh.NodeIndex.contains(7)) {
            // Nodes is looked up through NodeIndex rather than at position 6, since rows that
            // insert a card ahead of the others move node 7. Mass is still 0 at this stage:
            // reading sets places, mainCompute sets masses.
            const MeshNode& n = read.Mesh.Nodes[read.Mesh.NodeIndex.value(7)];
            EXPECT_EQ(std::make_tuple(n.Mass, n.X, n.Y, n.Z), std::make_tuple(0.0, 0.0, 1.0, 1.0));
        }
    }

    // Built from empty text merely to borrow its folder and lists. A path with no file must give
    // CannotOpen, which callers can tell apart from Refused, the answer for a file that opens but
    // holds no usable mesh.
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
    // These are EXPECT checks because googletest's ASSERT macros return without a value and so do
    // not compile in a function that returns a map.
    EXPECT_EQ(readInParticles(Fixture(fixture), mesh, message), MeshRead::Read) << message.toStdString();
    EXPECT_TRUE(mainCompute(mesh, 1.0, message)) << message.toStdString();
    // Coordinates serve as exact keys without a tolerance. Two nodes at the same place would fall
    // into one entry, which the caller notices through the number of entries.
    QMap<std::tuple<double, double, double>, double> masses;
    for (const MeshNode& n : mesh.Nodes)
        masses.insert(std::make_tuple(n.X, n.Y, n.Z), n.Mass);
    return masses;
}

// Keying the masses by place takes the order of the node cards out of the comparison. A core that
// used an element's node ids as positions in the list would hand shares to the wrong places as
// soon as the cards stood in another order.
TEST(MeshpourCore, NodesAreFoundByIdNotByPosition)
{
    const auto ordered = MassByPosition("cubes_2x2x2.k");
    const auto reversed = MassByPosition("cubes_2x2x2_reversed.k");
    // Two cubes along each axis have three grid planes per axis, so 3 x 3 x 3 = 27 nodes.
    ASSERT_EQ(ordered.size(), 27);
    EXPECT_EQ(reversed, ordered);
    // One eighth of each unit cube per node: corner, edge, face, centre.
    double total = 0.0;
    // The expected mass follows from the place alone. The grid runs from 0 to 2, so a coordinate
    // of 1.0 lies on the middle plane, and each such coordinate doubles the number of cubes that
    // meet at the node: 1, 2, 4 or 8 cubes give 0.125, 0.25, 0.5 or 1.0. Over the mesh that is 8 x
    // 0.125 + 12 x 0.25 + 6 x 0.5 + 1 = 8. These are sums of powers of two, exact in a double, so
    // plain equality is right.
    for (auto it = reversed.cbegin(); it != reversed.cend(); ++it) {
        const auto [x, y, z] = it.key();
        const int inner = (x == 1.0) + (y == 1.0) + (z == 1.0);
        EXPECT_EQ(it.value(), 0.125 * (1 << inner)) << x << " " << y << " " << z;
        total += it.value();
    }
    // The masses add up to the mesh volume.
    EXPECT_EQ(total, 8.0);
}

// mainCompute runs twice on the same lists on purpose. It has to reset the masses before adding
// shares; if it added to the old ones, the total would be 125600 instead of 8 x 7850 = 62800.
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
    // Position 13 is the middle of 27 nodes counted from 0. Eight cubes meet there and each gives
    // 7850 / 8, so the node holds the mass of one whole cube.
    EXPECT_EQ(mesh.Nodes[13].Mass, 7850.0); // the centre node
}

// The target folder does not exist, so the file cannot be created. The writer must report this
// through its return value and the error text, and must not make the folder or leave a file
// behind.
TEST(MeshpourCore, AFailedWriteLeavesNoFile)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("no-folder/Particles.txt"));
    QString error;
    EXPECT_FALSE(writeParticleList(path, {MeshNode{1, 2, 3, 4}}, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

// The fixtures, one per form a pre-processor writes: each converts to the
// density times its exact volume, with every node a solid uses once and no
// other node.
TEST(MeshpourCore, EveryCardFormConvertsToItsExactVolume)
{
    // Scales the expected totals as well as the masses, so the tolerance below is relative: 1e-12
    // of the expected mass leaves room for the rounding of many added shares and for nothing else.
    const double density = 7850.0;
    const struct
    {
        const char* Fixture;
        double Volume;
        // Used and LeftOut describe the lists after mainCompute, which removes nodes no solid
        // names and counts them in UnusedNodes. In deck_full.k, 3 x 2 x 2 cubes have 4 x 3 x 3 =
        // 36 nodes, and the four nodes of the shell plate are left out.
        int Used;
        int LeftOut;
    } cases[] = {
        {"cube.k", 1.0, 8, 0},
        // 3 x 2 x 2 cubes of 0.5 mm among *PART, *SECTION_SOLID, *MAT_ELASTIC,
        // *SET_NODE_LIST, *BOUNDARY_SPC_SET, *DEFINE_COORDINATE_NODES and a
        // shell plate of four nodes.
        {"deck_full.k", 12 * 0.0005 * 0.0005 * 0.0005, 36, 4},
        {"touching_ids.k", 2 * 2.0 * 1.5 * 0.5, 12, 0},
        // A parallelepiped spanned by (1, 0, 0), (0.25, 1, 0), (0, 0.5, 2).
        {"blank_constraints.k", 2.0, 8, 0},
        {"comma.k", 0.3333333 * 0.3333333 * 0.5, 8, 0},
        {"long_percent.k", 2 * 0.25, 12, 0},
        // A cube, a prism, a tetrahedron and a pyramid: 1 + 1/2 + 1/6 + 1/3.
        {"shapes.k", 2.0, 12, 0},
        {"shells.k", 0.125, 8, 5},
        {"include/main.k", 2.0 * 0.5 * 0.25, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fixture);
        MeshLists mesh;
        QString message;
        ASSERT_EQ(readInParticles(Fixture(c.Fixture), mesh, message), MeshRead::Read) << message.toStdString();
        ASSERT_TRUE(mainCompute(mesh, density, message)) << message.toStdString();
        double total = 0.0;
        // A mass above zero on each listed node shows that the unused ones are gone from the list,
        // not merely counted.
        for (const MeshNode& n : mesh.Nodes) {
            EXPECT_GT(n.Mass, 0.0);
            total += n.Mass;
        }
        EXPECT_NEAR(total, density * c.Volume, 1e-12 * density * c.Volume);
        EXPECT_EQ(mesh.Nodes.size(), c.Used);
        EXPECT_EQ(mesh.UnusedNodes, c.LeftOut);
        // Each listed node is named by an element, and each only once.
        QSet<int> named;
        // Collects positions, not ids, so the index is tested too: after nodes are dropped it has
        // to point into the shortened list. Corners repeated within a degenerate solid fall
        // together in the set.
        for (const MeshElement& e : mesh.Elements)
            for (const int id : e.Nodes) {
                // A Qt map returns 0 from value() for a key it lacks, and 0 is a valid position,
                // so a missing id has to be caught before it is looked up.
                ASSERT_TRUE(mesh.NodeIndex.contains(id)) << id;
                named.insert(mesh.NodeIndex.value(id));
            }
        EXPECT_EQ(named.size(), mesh.Nodes.size());
        // As many distinct places as nodes means that no node was listed twice and that no two
        // were read to the same coordinates.
        std::set<std::tuple<double, double, double>> places;
        for (const MeshNode& n : mesh.Nodes)
            places.insert(std::make_tuple(n.X, n.Y, n.Z));
        EXPECT_EQ(int(places.size()), mesh.Nodes.size());
    }
}

// Solids with fewer corners are written on eight positions by repeating ids. The share has to go
// by distinct nodes: counted by position, a tetrahedron ending in n4 five times would put five
// eighths of its mass on that node.
TEST(MeshpourCore, DegenerateSolidsShareTheirTrueVolumeAmongTheirDistinctNodes)
{
    MeshLists mesh;
    QString message;
    ASSERT_EQ(readInParticles(Fixture("shapes.k"), mesh, message), MeshRead::Read) << message.toStdString();
    ASSERT_TRUE(mainCompute(mesh, 1.0, message)) << message.toStdString();
    // The table speaks of node ids, so the lookup goes through NodeIndex.
    auto mass = [&](int id) { return mesh.Nodes[mesh.NodeIndex.value(id)].Mass; };
    // Each value is the volume of the shape divided by its number of distinct nodes: 1 / 8, 0.5 /
    // 6, (1/6) / 4 and (1/3) / 5. A node's mass is the sum over the solids that touch it; node 3
    // belongs to the cube, the prism and the tetrahedron and gets 0.125 + 0.083333 + 0.041667 =
    // 0.25.
    const double hex = 1.0 / 8, prism = 0.5 / 6, tet = 1.0 / 6 / 4, pyramid = 1.0 / 3 / 5;
    const struct
    {
        int Node;
        double Mass;
    } cases[] = {
        {1, hex},           {2, hex + prism},         {3, hex + prism + tet}, {4, hex + tet},
        {5, hex + pyramid}, {6, hex + prism + pyramid}, {7, hex + prism + pyramid}, {8, hex + tet + pyramid},
        {9, prism},         {10, prism},              {11, tet},              {12, pyramid},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(mass(c.Node), c.Mass, 1e-15) << "node " << c.Node;
}

// Signed volume of a solid given by its corners' places and node ids.
double Volume(const QVector<std::array<double, 3>>& places, const std::array<int, 8>& nodes)
{
    // SolidVolume takes the corner coordinates together with the node ids, and the ids carry the
    // repeats that mark a tetrahedron, prism or pyramid.
    double cell[8][3];
    int ids[8];
    for (int k = 0; k < 8; ++k) {
        // Node ids count from 1 while places counts from 0, hence the subtraction when the
        // coordinates are fetched. The id itself is passed on unchanged.
        ids[k] = nodes[k];
        for (int q = 0; q < 3; ++q)
            cell[k][q] = places[nodes[k] - 1][q];
    }
    // SolidVolume needs a variable for this argument; the tests that call this helper look at the
    // volume alone.
    int distinct = 0;
    return SolidVolume(cell, ids, distinct);
}

TEST(MeshpourCore, ATetrahedronHasItsVolumeWhicheverCornerComesFirst)
{
    // A skew tetrahedron of volume det / 6 = 7 / 60; every order of its four
    // corners in the form n1 n2 n3 n4 n4 n4 n4 n4 gives that volume, with
    // the sign of the permutation.
    const QVector<std::array<double, 3>> p = {{0.1, 0.2, 0.0}, {1.3, 0.1, 0.2}, {0.4, 1.1, -0.1}, {0.3, 0.4, 0.9}};
    // The three edges from the first corner to the second, third and fourth, written out by hand:
    // for example ux = 1.3 - 0.1 = 1.2 and vy = 1.1 - 0.2 = 0.9. A sixth of their triple product
    // is the signed volume, (0.996 + 0.029 - 0.024) / 6 = 1.001 / 6.
    const double ux = 1.2, uy = -0.1, uz = 0.2, vx = 0.3, vy = 0.9, vz = -0.1, wx = 0.2, wy = 0.2, wz = 0.9;
    const double exact = (ux * (vy * wz - vz * wy) - uy * (vx * wz - vz * wx) + uz * (vx * wy - vy * wx)) / 6.0;
    // Has to start in ascending order: std::next_permutation returns false when it wraps round to
    // the sorted order, so the loop sees all 24 orders only from there.
    std::array<int, 4> order = {1, 2, 3, 4};
    int tried = 0;
    do {
        // The number of pairs standing in the wrong order gives the parity of the permutation. 2 1
        // 3 4 has one such pair, so its volume is negative; 2 3 1 4 has two and keeps the positive
        // sign.
        int inversions = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                inversions += order[i] > order[j];
        const double sign = inversions % 2 ? -1.0 : 1.0;
        const auto [a, b, c, d] = order;
        SCOPED_TRACE(testing::Message() << a << b << c << d);
        EXPECT_NEAR(Volume(p, {a, b, c, d, d, d, d, d}), sign * exact, 1e-15);
        // The form some writers use: a triangle n1 n2 n3 n3 under its apex.
        EXPECT_NEAR(Volume(p, {a, b, c, c, d, d, d, d}), sign * exact, 1e-15);
        ++tried;
    } while (std::next_permutation(order.begin(), order.end()));
    // Guards the loop itself: 4 x 3 x 2 x 1 orders must have been tried, or the checks above cover
    // less than they seem to.
    EXPECT_EQ(tried, 24);

    // The trilinear formula gives half of it.
    const QVector<std::array<double, 3>> unit = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // EvolumeCalculate sees coordinates and no ids, so the collapsed form is built by hand: min(k,
    // 3) puts corners 3 to 7 on the fourth point. The formula then gives 1/12 for a tetrahedron of
    // 1/6, and the last check shows that SolidVolume does not pass that halved value on.
    double cell[8][3];
    for (int k = 0; k < 8; ++k)
        for (int q = 0; q < 3; ++q)
            cell[k][q] = unit[std::min(k, 3)][q];
    EXPECT_NEAR(EvolumeCalculate(cell), 1.0 / 12, 1e-15);
    EXPECT_NEAR(Volume(unit, {1, 2, 3, 4, 4, 4, 4, 4}), 1.0 / 6, 1e-15);
}

// Every shape is tried in both senses, because the sign tells whether a solid's nodes run in the
// mirrored sense and later checks depend on it. An eight-position solid with three distinct nodes
// has to give 0, not a small remainder.
TEST(MeshpourCore, PrismsAndPyramidsInTheFormsWritersUse)
{
    // A wedge over the triangle (0,0), (2,0), (0,1) in x-y, 3 high, and a
    // pyramid of height 2 over the same square base as a cube of side 2.
    const QVector<std::array<double, 3>> p = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 3}, {2, 0, 3}, {0, 1, 3}};
    // Half of 2 x 1 for the triangle times the height 3 gives 3.
    const double wedge = 0.5 * 2 * 1 * 3;
    const QVector<std::array<double, 3>> q = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 2}};
    const struct
    {
        const char* Name;
        // A reference to one of the two point lists above, which therefore must be declared before
        // the table and outlive it. The node numbers in each row count from 1 within that list.
        const QVector<std::array<double, 3>>& Places;
        std::array<int, 8> Nodes;
        // Signed. The pyramid's value is a third of base times height, 2 x 2 x 2 / 3 = 8/3, with a
        // minus where the base runs the other way round.
        double Volume;
    } cases[] = {
        // n1 n2 n3 n4 n5 n5 n6 n6: the quadrilateral face first.
        {"quadrilateral first", p, {2, 1, 4, 5, 3, 3, 6, 6}, wedge},
        {"quadrilateral first mirrored", p, {1, 2, 5, 4, 3, 3, 6, 6}, -wedge},
        // n1 n2 n3 n3 n4 n5 n6 n6: the two triangles.
        {"triangles", p, {1, 2, 3, 3, 4, 5, 6, 6}, wedge},
        {"triangles mirrored", p, {1, 3, 2, 2, 4, 6, 5, 5}, -wedge},
        {"pyramid", q, {1, 2, 3, 4, 5, 5, 5, 5}, 8.0 / 3},
        {"pyramid mirrored", q, {1, 4, 3, 2, 5, 5, 5, 5}, -8.0 / 3},
        {"pyramid apex first", q, {5, 5, 5, 5, 1, 4, 3, 2}, 8.0 / 3},
        {"three distinct nodes", q, {1, 2, 3, 3, 3, 3, 3, 3}, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Volume(c.Places, c.Nodes), c.Volume, 1e-14) << c.Name;
}

// Writes the files of a deck to a scratch folder and reads the first.
struct DeckCase
{
    // Holds every file of the deck, so included files stay readable for as long as the case lives.
    std::unique_ptr<QTemporaryDir> Dir = ScratchDir();
    MeshLists Mesh;
    QString Message;
    bool Read = false;
    // Can become true only after Read, since run() does not compute a mesh that was refused.
    bool Computed = false;

    // For tests that must know the scratch folder before they can write the files' contents; they
    // call run() themselves.
    DeckCase() = default;
    explicit DeckCase(const QList<QPair<QString, QByteArray>>& files, double density = 1.0) { run(files, density); }

    // The list must not be empty: its first entry is the deck that is opened. The others are
    // merely written to disk, so the reader meets them only if an *INCLUDE leads there.
    void run(const QList<QPair<QString, QByteArray>>& files, double density = 1.0)
    {
        for (const auto& f : files) {
            // A name such as a/b/mesh.k needs its folders first, since writing a file does not
            // create them. For a plain name the folder is the scratch folder itself and mkpath
            // changes nothing.
            QDir(Dir->path()).mkpath(QFileInfo(Dir->filePath(f.first)).path());
            EXPECT_TRUE(WriteAll(Dir->filePath(f.first), f.second));
        }
        Read = readInParticles(Dir->filePath(files.front().first), Mesh, Message) == MeshRead::Read;
        // The && skips mainCompute after a refusal, so Message still holds the reader's text when
        // a test compares it.
        Computed = Read && mainCompute(Mesh, density, Message);
    }
};

// The unit cube's cards in columns of the given widths.
QByteArray CubeDeck(const QByteArray& nodeKeyword, int id, int number, const QByteArray& elementKeyword, int field)
{
    // The four corners at z = 0 in a loop, then the four above them in the same order, which gives
    // a positive volume. Node 7 is the corner (1, 1, 1), the one the tests look at to see whether
    // any coordinate was lost or shifted.
    const int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    QByteArray deck = nodeKeyword + "\n";
    for (int k = 0; k < 8; ++k) {
        // rightJustified pads but does not cut a longer text, so the widths given must be large
        // enough for the numbers. The ids need one column and the coordinates three.
        deck += QByteArray::number(k + 1).rightJustified(id);
        for (const int v : corners[k])
            deck += QByteArray::number(v).append(".0").rightJustified(number);
        deck += "\n";
    }
    deck += elementKeyword + "\n";
    // The first two numbers are the element id and the part id, followed by the eight nodes, ten
    // fields of equal width on one card.
    for (const int v : {1, 1, 1, 2, 3, 4, 5, 6, 7, 8})
        deck += QByteArray::number(v).rightJustified(field);
    return deck + "\n";
}

TEST(MeshpourCore, LongFormatsAndTwoCardElements)
{
    // Called with empty keywords, CubeDeck starts with an empty line, so mid(1, 8) picks out just
    // the eight node cards. The element is then added by hand, with its id and part on one card
    // and ten node fields on the next, the last two of them 0.
    const QByteArray twoCards = "*NODE\n" + CubeDeck("", 8, 16, "", 8).split('\n').mid(1, 8).join('\n') +
                                "\n*ELEMENT_SOLID\n       1       1\n       1       2       3       4       5       6"
                                "       7       8       0       0\n";
    // The rows cover the ways a width can be set: a mark after the keyword, with or without a
    // blank before it, or an option on *KEYWORD in upper or lower case. The mark - returns a block
    // to standard widths although the deck as a whole is long.
    const struct
    {
        const char* Name;
        QByteArray Deck;
    } cases[] = {
        {"standard", CubeDeck("*NODE", 8, 16, "*ELEMENT_SOLID", 8)},
        {"% with 16-wide numbers", CubeDeck("*NODE %", 10, 16, "*ELEMENT_SOLID %", 10)},
        {"% with 20-wide numbers", CubeDeck("*NODE %", 10, 20, "*ELEMENT_SOLID %", 10)},
        {"% touching the name", CubeDeck("*NODE%", 10, 16, "*ELEMENT_SOLID%", 10)},
        {"+", CubeDeck("*NODE +", 20, 20, "*ELEMENT_SOLID +", 20)},
        {"long=y for the whole deck", "*KEYWORD LONG=Y\n" + CubeDeck("*NODE", 20, 20, "*ELEMENT_SOLID", 20)},
        {"i10=y for the whole deck", "*KEYWORD I10=Y\n" + CubeDeck("*NODE", 10, 16, "*ELEMENT_SOLID", 10)},
        {"- for standard under long=y", "*KEYWORD long=y\n" + CubeDeck("*NODE -", 8, 16, "*ELEMENT_SOLID -", 8)},
        {"two-card element", twoCards},
        {"two-card element under comments", QByteArray(twoCards).replace("       1       1\n", "       1       1\n$ nodes\n")},
    };
    // Cards cut at the wrong columns would give other ids or coordinates, so the test asks for
    // eight nodes, the exact share of 1/8 on each, and node 7 at (1, 1, 1).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        DeckCase deck({{QStringLiteral("cube.k"), c.Deck}});
        ASSERT_TRUE(deck.Computed) << deck.Message.toStdString() << "\n" << c.Deck.constData();
        ASSERT_EQ(deck.Mesh.Nodes.size(), 8);
        for (const MeshNode& n : deck.Mesh.Nodes)
            EXPECT_EQ(n.Mass, 0.125);
        const MeshNode& seventh = deck.Mesh.Nodes[6];
        EXPECT_EQ(std::make_tuple(seventh.X, seventh.Y, seventh.Z), std::make_tuple(1.0, 1.0, 1.0));
    }
}

// Random hexahedra written as real writers write node cards (ids %8d or
// %10d, coordinates %16.x or %20.x, f and E, right- and left-aligned, full
// columns where numbers touch) read as the same numbers as their free-format
// twin, which holds each printed field as it is; 20-column coordinates under
// "%" and "*KEYWORD I10=Y" among them.
TEST(MeshpourCore, EveryCardFormReadsTheNumbersItsWriterPrinted)
{
    // One way of printing a node card. Number is applied to each of the three coordinates, and its
    // printed width is the field width, so nothing else in the test needs to know whether fields
    // are 16 or 20 columns wide.
    struct Form
    {
        const char* Name;
        const char* Header;  // before *NODE
        const char* Keyword; // the node and element keywords' mark
        int Id;
        const char* Number; // printf form of a coordinate
    };
    // The forms marked as touching fill their field when the number is negative: -1.230000000E+01
    // has 16 characters, so no blank separates it from the number before it. "%8d %-15.6f" reaches
    // 16 columns through one leading blank and 15 for the number.
    const Form forms[] = {
        {"%8d%16.6f", "", "", 8, "%16.6f"},
        {"%8d%16.9E (touching when negative)", "", "", 8, "%16.9E"},
        {"%8d%-16.8E", "", "", 8, "%-16.8E"},
        {"%8d %-15.6f", "", "", 8, " %-15.6f"},
        {"% %10d%16.3f", "", " %", 10, "%16.3f"},
        {"% %10d%16.9E", "", " %", 10, "%16.9E"},
        {"% %10d%-16.6f", "", " %", 10, "%-16.6f"},
        {"% %10d%20.3f", "", " %", 10, "%20.3f"},
        {"% %10d%20.10f", "", " %", 10, "%20.10f"},
        {"% %10d%20.12E", "", " %", 10, "%20.12E"},
        {"% %10d%20.13E (touching when negative)", "", " %", 10, "%20.13E"},
        {"% %10d%-20.6f", "", " %", 10, "%-20.6f"},
        {"% %10d%-20.12E", "", " %", 10, "%-20.12E"},
        {"I10=Y %10d%20.3f", "*KEYWORD I10=Y\n", "", 10, "%20.3f"},
        {"I10=Y %10d%16.4f", "*KEYWORD I10=Y\n", "", 10, "%16.4f"},
        {"I10=Y %10d%-20.3f", "*KEYWORD I10=Y\n", "", 10, "%-20.3f"},
        {"+ %20d%20.12E", "", " +", 20, "%20.12E"},
        {"LONG=Y %20d%-20.6f", "*KEYWORD LONG=Y\n", "", 20, "%-20.6f"},
    };
    // A fixed seed repeats the same decks from run to run, so a failure can be reproduced.
    std::mt19937 random(119);
    std::uniform_real_distribution<double> place(-60.0, 60.0);
    std::uniform_real_distribution<double> size(0.05, 3.0);
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    const int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int hexahedra = 40;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.Name);
        // The two texts grow side by side from the same printed numbers. The twin uses a plain
        // *NODE without the mark, which does not matter because commas, not columns, divide its
        // cards.
        QByteArray fixed = QByteArray(form.Header) + "*NODE" + form.Keyword + "\n";
        QByteArray free = "*NODE\n";
        QByteArray elements;
        char text[64];
        for (int h = 0; h < hexahedra; ++h) {
            const double origin[3] = {place(random), place(random), place(random)};
            const double edge = size(random);
            for (int k = 0; k < 8; ++k) {
                // Numbers the nodes 1 to 320 without gaps, eight in a row for each hexahedron, so
                // the solids share no nodes and the element cards below can work out the ids
                // again.
                const int id = 8 * h + k + 1;
                fixed += QByteArray::number(id).rightJustified(form.Id);
                free += QByteArray::number(id);
                for (int a = 0; a < 3; ++a) {
                    // The coordinate is printed once and the same characters go into both decks.
                    // Any rounding by the format is therefore common to both, and the comparison
                    // can ask for equal doubles.
                    std::snprintf(text, sizeof text, form.Number, origin[a] + corners[k][a] * edge + jitter(random));
                    fixed += text;
                    free += ',' + QByteArray(text).trimmed();
                }
                fixed += "\n";
                free += "\n";
            }
            QByteArray card = QByteArray::number(h + 1).rightJustified(form.Id) + QByteArray("1").rightJustified(form.Id);
            for (int k = 0; k < 8; ++k)
                card += QByteArray::number(8 * h + k + 1).rightJustified(form.Id);
            elements += card + "\n";
        }
        fixed += QByteArray("*ELEMENT_SOLID") + form.Keyword + "\n" + elements + "*END\n";
        // The twin keeps the header and the mark on *ELEMENT_SOLID, since its element cards are
        // the same fixed-column text as in the other deck and need the same widths.
        ReadCase reference(QByteArray(form.Header) + free + "*ELEMENT_SOLID" + form.Keyword + "\n" + elements +
                           "*END\n");
        ReadCase read(fixed);
        ASSERT_EQ(reference.Result, MeshRead::Read) << reference.Message.toStdString();
        ASSERT_EQ(read.Result, MeshRead::Read) << read.Message.toStdString() << "\n" << fixed.left(400).constData();
        ASSERT_EQ(read.Mesh.Nodes.size(), reference.Mesh.Nodes.size());
        int wrong = 0;
        for (int i = 0; i < read.Mesh.Nodes.size(); ++i) {
            const MeshNode& a = read.Mesh.Nodes[i];
            const MeshNode& b = reference.Mesh.Nodes[i];
            // The count goes up only when the coordinates differ, and the first mismatch alone is
            // printed in full. A wrong column width would otherwise report hundreds of nodes.
            if (std::make_tuple(a.X, a.Y, a.Z) != std::make_tuple(b.X, b.Y, b.Z) && wrong++ == 0)
                ADD_FAILURE() << "node " << i + 1 << " read as (" << a.X << ", " << a.Y << ", " << a.Z << ") for ("
                              << b.X << ", " << b.Y << ", " << b.Z << ")";
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A card whose numbers do not fit the columns its block sets is refused
// naming its line, never read as other numbers: a 20-column card in a
// block of 16-column fields, numbers shifted off their columns.
TEST(MeshpourCore, ACardThatDoesNotFitItsColumnsIsRefusedNamingItsLine)
{
    const QByteArray cube = CubeText();
    const QByteArray node3 = "       3             0.0             1.0             0.0       0       0\n";
    // In the first row the id takes columns 1 to 8 and x should end at column 24, but -29.054
    // stands in columns 22 to 28. In the second, y should end at column 40 and 1.25 stands in 39
    // to 42. In the last, 12.345678 stands in columns 23 to 31, past the end of a 16-column field
    // at 26 and of a 20-column field at 30.
    const RefusedDeck cases[] = {
        {"20-column numbers under *NODE",
         QByteArray(cube).replace(node3, "       3             -29.054                0.01               0.969\n"),
         QStringLiteral("Line 8: the number '-29.054' runs over the end of its 16-column field: the card does not fit "
                        "the columns of its block.")},
        {"a number shifted over a column's end",
         QByteArray(cube).replace(node3, "       3             0.0              1.25               0.0\n"),
         QStringLiteral("Line 8: the number '1.25' runs over the end of its 16-column field: the card does not fit "
                        "the columns of its block.")},
        {"under % a number over the ends of both 16- and 20-column fields",
         "*NODE %\n         3            12.345678                 0.0                 1.0\n" + cube,
         QStringLiteral("Line 2: the number '12.345678' runs over the end of its 16-column field: the card does not "
                        "fit the columns of its block.")},
    };
    ExpectRefused(cases);
}

// Every header form of node cards: the mark, the keyword line above *NODE
// and the widths of the fields.
struct HeaderForm
{
    const char* Name;
    const char* Before; // above *NODE
    const char* Mark;   // after *NODE and *ELEMENT_SOLID
    // Width of an id, used for node and element cards alike.
    int Id;
    // Width of a coordinate. For "%" and I10=Y the table holds both 16 and 20, since the header
    // does not settle which one a deck uses and the reader has to find out from the cards.
    int Number;
    int Code; // the width of a constraint column
};
// Shared by the two tests that follow, so a header form added here is tried with numbers placed
// freely and with blank coordinates.
const HeaderForm HeaderForms[] = {
    {"standard", "", "", 8, 16, 8},
    {"- under LONG=Y", "*KEYWORD LONG=Y\n", " -", 8, 16, 8},
    {"% in 16 columns", "", " %", 10, 16, 8},
    {"% in 20 columns", "", " %", 10, 20, 8},
    {"I10=Y in 16 columns", "*KEYWORD I10=Y\n", "", 10, 16, 8},
    {"I10=Y in 20 columns", "*KEYWORD I10=Y\n", "", 10, 20, 8},
    {"+", "", " +", 20, 20, 20},
    {"LONG=Y", "*KEYWORD LONG=Y\n", "", 20, 20, 20},
};

// Numbers placed anywhere in their fields (left, right, between, touching
// the next field, filling it) under every header: each deck reads as its
// free-format twin or is refused naming a line, never as other numbers. Two
// numbers that touch across a field's end may read as one wider number in
// 20 columns: such a card is refused, not read in the wrong width.
TEST(MeshpourCore, NumbersPlacedAnywhereInTheirFieldsReadAsWrittenOrAreRefused)
{
    // Two texts of the same solid, with ids in 8 and in 10 columns. The 20-column one is built
    // further down, where it is needed.
    const QByteArray solid = "*ELEMENT_SOLID\n       1       1       1       2       3       4       5       6       7       8\n";
    const QByteArray solidIds10 = "*ELEMENT_SOLID\n         1         1         1         2         3         4         5"
                                  "         6         7         8\n";
    // Completes the decks below with nodes 2 to 8. These cards stop after x, which is a valid card
    // whose missing coordinates count as 0.
    QByteArray cubeRest;
    for (int k = 2; k <= 8; ++k)
        cubeRest += QByteArray::number(k).rightJustified(10) + QByteArray::number(k).rightJustified(16) + "\n";
    // In the first row y is 5.888000E+01 ending at column 42 and z is 6 starting at column 43. In
    // 20-column fields the same characters are one number, 5.888000E+016, inside y. In the second,
    // x = 6 ends at column 30 and y = 3 starts at 31, but 16-column fields would find 63 as y.
    // Neither reading can be preferred, so both cards must be refused.
    const RefusedDeck touching[] = {
        {"y right and z left against the same edge under *NODE %",
         "*NODE %\n         1  +5.000            5.888000E+016\n" + cubeRest + solidIds10,
         QStringLiteral("Line 2: the number '5.888000E+016' runs over the end of its 16-column field: the card does "
                        "not fit the columns of its block.")},
        {"20-column x and y touching under I10=Y",
         "*KEYWORD I10=Y\n*NODE\n         1                   63                   0.0\n" + cubeRest + solidIds10,
         QStringLiteral("Line 3: the number '63' runs over the end of its 20-column field: the card does not fit "
                        "the columns of its block.")},
    };
    ExpectRefused(touching);

    const char* const forms[] = {"%.3f", "%.6E", "%.9E", "%.12g", "%.0f", "%.1f", "%+.3f", "%.5e"};
    std::mt19937 random(124);
    // Gives a whole number from 0 to n - 1, so pick(8) can index the eight forms directly and n
    // has to be at least 1.
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::uniform_real_distribution<double> value(-99.0, 99.0);
    const int decks = 150;
    for (const HeaderForm& h : HeaderForms) {
        SCOPED_TRACE(h.Name);
        // These count decks, not nodes. A deck is read, or refused; wrong counts those among the
        // read ones that differ from their twin.
        int read = 0, refused = 0, wrong = 0;
        for (int d = 0; d < decks; ++d) {
            QByteArray fixed = QByteArray(h.Before) + "*NODE" + h.Mark + "\n";
            QByteArray free = QByteArray(h.Before) + "*NODE" + h.Mark + "\n";
            for (int k = 1; k <= 8; ++k) {
                QByteArray card = QByteArray::number(k).rightJustified(h.Id);
                free += QByteArray::number(k);
                for (int a = 0; a < 3; ++a) {
                    char text[64];
                    // About one number in three is a whole number from 0 to 9. Short numbers leave
                    // the most room to move within a field and are the likeliest to join with a
                    // neighbour into another valid number.
                    const double v = pick(3) == 0 ? double(pick(10)) : value(random);
                    std::snprintf(text, sizeof text, forms[pick(8)], v);
                    QByteArray number(text);
                    // Some forms can exceed 16 columns: -0.00123456789012 under %.12g has 17
                    // characters. Two decimals need at most six characters for this range, so the
                    // room computed next cannot be negative.
                    if (number.size() > h.Number)
                        number = QByteArray::number(v, 'f', 2);
                    // Against the left edge, the right edge, or anywhere.
                    const int room = h.Number - number.size();
                    // One third of the numbers go to the left edge, one third to the right edge
                    // and the rest anywhere, so numbers that touch across a field's end turn up
                    // often enough.
                    const int kind = pick(3);
                    const int at = kind == 0 ? 0 : kind == 1 ? room : pick(room + 1);
                    card += QByteArray(at, ' ') + number + QByteArray(room - at, ' ');
                    free += ',' + number;
                }
                // About half of the cards end after the coordinates, so both kinds occur within
                // one block.
                if (pick(2) == 0) {
                    // Two constraint codes anywhere in their 8-column fields.
                    for (int c = 0; c < 2; ++c) {
                        // One digit from 0 to 7. Set at most seven columns in, it still falls
                        // within its eight, so leftJustified pads without cutting it off.
                        const QByteArray code = QByteArray::number(pick(8));
                        const int at = pick(3) == 0 ? 0 : pick(8);
                        card += (QByteArray(at, ' ') + code).leftJustified(8, ' ', true);
                        free += ',' + code;
                    }
                }
                fixed += card + "\n";
                free += "\n";
            }
            const QByteArray elements = h.Id == 8 ? solid : solidIds10;
            // Takes the keyword line off, because the header under test has to put its own mark on
            // *ELEMENT_SOLID. For 20-column ids the cards are printed anew.
            const QByteArray elementCards = QByteArray(elements).replace("*ELEMENT_SOLID\n", "");
            QByteArray ids = elementCards;
            if (h.Id == 20) {
                ids.clear();
                for (const int v : {1, 1, 1, 2, 3, 4, 5, 6, 7, 8})
                    ids += QByteArray::number(v).rightJustified(20);
                ids += "\n";
            }
            fixed += QByteArray("*ELEMENT_SOLID") + h.Mark + "\n" + ids;
            free += QByteArray("*ELEMENT_SOLID") + h.Mark + "\n" + ids;
            ReadCase twin(free);
            // The twin has to be readable, or there is nothing to compare with. A failure here
            // points to the free-format path or to the generator, not to columns.
            ASSERT_EQ(twin.Result, MeshRead::Read) << twin.Message.toStdString() << "\n" << free.constData();
            ReadCase fixedRead(fixed);
            // A refusal is an accepted outcome for these decks, but its message must begin with
            // the line concerned so that a user can find the card.
            if (fixedRead.Result != MeshRead::Read) {
                ++refused;
                EXPECT_TRUE(fixedRead.Message.startsWith(QLatin1String("Line "))) << fixedRead.Message.toStdString();
                continue;
            }
            ++read;
            for (int i = 0; i < 8; ++i) {
                const MeshNode& a = fixedRead.Mesh.Nodes[i];
                const MeshNode& b = twin.Mesh.Nodes[i];
                if (std::make_tuple(a.X, a.Y, a.Z) != std::make_tuple(b.X, b.Y, b.Z)) {
                    // Prints the whole deck for the first mismatch under this header and leaves
                    // the loop, so a deck adds at most one to the count.
                    if (wrong++ == 0)
                        ADD_FAILURE() << "node " << i + 1 << " read as (" << a.X << ", " << a.Y << ", " << a.Z
                                      << ") for (" << b.X << ", " << b.Y << ", " << b.Z << ")\n"
                                      << fixed.constData();
                    break;
                }
            }
        }
        // Zero wrong decks would also come from a reader that refused everything. The next check
        // rules that out: 150 / 4 is 37 in whole numbers, so at least 38 decks must have been read
        // under each header.
        EXPECT_EQ(wrong, 0);
        // Many decks read: a refusal needs two numbers touching in a way that
        // also reads as one, or columns that cannot be told.
        EXPECT_GT(read, decks / 4) << refused << " refused";
        std::printf("[ %-20s ] %d decks read, %d refused, %d read wrong\n", h.Name, read, refused, wrong);
    }
}

// A zero coordinate left blank, as writers leave it, under every header,
// with every pair of constraint codes (or none), in E, f and g numbers,
// right- and left-aligned: each deck reads as its twin with every number
// written, never as other numbers. Under "%" and "I10=Y" a blank column lets
// the codes shift into a 20-column reading's last field; the card is still
// read in the columns its numbers stand against.
TEST(MeshpourCore, ABlankZeroCoordinateReadsAsZeroUnderEveryHeader)
{
    // The deck that showed it: base nodes with z blank and codes 7 7.
    {
        MeshLists mesh;
        QString message;
        ASSERT_EQ(readInParticles(Fixture("cube_blank_fixed.k"), mesh, message), MeshRead::Read)
            << message.toStdString();
        ASSERT_TRUE(mainCompute(mesh, 1.0, message)) << message.toStdString();
        ASSERT_EQ(mesh.Nodes.size(), 8);
        // The first four nodes are the ones whose z was left blank, so they must come out at 0
        // with their full share of mass; the other four stand at z = 1.
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(mesh.Nodes[i].Mass, 0.125) << "node " << i + 1;
            EXPECT_EQ(mesh.Nodes[i].Z, i < 4 ? 0.0 : 1.0) << "node " << i + 1;
        }
    }
    // The box sizes 1.25, 0.5 and 2 print exactly in all three forms and have exact doubles, so no
    // digits are lost between the decks.
    const char* const forms[] = {"%.7E", "%.3f", "%g"};
    // A box with one corner at the origin, so that each axis has zeros.
    const double size[3] = {1.25, 0.5, 2.0};
    const int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Reads from memory through the overload that takes a device; the name mesh.k is merely a
    // label. The text is taken by value because QBuffer works on that array directly, and the copy
    // lives until the read is over.
    auto readText = [](QByteArray text, MeshLists& mesh, QString& message) {
        QBuffer buffer(&text);
        buffer.open(QIODevice::ReadOnly);
        return readInParticles(buffer, QStringLiteral("mesh.k"), mesh, message);
    };
    for (const HeaderForm& h : HeaderForms) {
        int read = 0, refused = 0, wrong = 0;
        // Three axes, nine code settings (-1 for no constraint columns), three number forms and
        // two alignments make 162 decks under each header.
        for (int blank = 0; blank < 3; ++blank)
            for (int code = -1; code <= 7; ++code)
                for (const char* form : forms)
                    for (const bool left : {false, true}) {
                        auto field = [left](const QByteArray& text, int width) {
                            return left ? text.leftJustified(width) : text.rightJustified(width);
                        };
                        QByteArray fixed = QByteArray(h.Before) + "*NODE" + h.Mark + "\n";
                        QByteArray twin = QByteArray(h.Before) + "*NODE" + h.Mark + "\n";
                        for (int k = 0; k < 8; ++k) {
                            fixed += QByteArray::number(k + 1).rightJustified(h.Id);
                            twin += QByteArray::number(k + 1);
                            for (int a = 0; a < 3; ++a) {
                                char text[32];
                                std::snprintf(text, sizeof text, form, corners[k][a] * size[a]);
                                // Blanks out the whole field where the chosen axis is 0, while the
                                // twin has the zero written. With z blank in a "%" card of
                                // 16-column numbers, z should be columns 43 to 58 and the first
                                // code ends at column 66. In 20-column fields z would be columns
                                // 51 to 70, so a code of 7 would become z = 7. This is the
                                // misreading the comparison would catch.
                                fixed += a == blank && corners[k][a] == 0 ? QByteArray(h.Number, ' ')
                                                                          : field(text, h.Number);
                                twin += QByteArray(",") + text;
                            }
                            // The codes use the width that belongs to the header, 8 or 20 columns,
                            // so the card stands as a writer would print it.
                            if (code >= 0) {
                                fixed += field(QByteArray::number(code), h.Code) + field(QByteArray::number(code), h.Code);
                                twin += "," + QByteArray::number(code) + "," + QByteArray::number(code);
                            }
                            fixed += "\n";
                            twin += "\n";
                        }
                        QByteArray solid = QByteArray("*ELEMENT_SOLID") + h.Mark + "\n";
                        for (const int v : {1, 1, 1, 2, 3, 4, 5, 6, 7, 8})
                            solid += QByteArray::number(v).rightJustified(h.Id);
                        solid += "\n*END\n";
                        // Built before the reads, because a mismatch has to show which of the
                        // combinations failed together with its full text.
                        const std::string trace = std::string(h.Name) + ", axis " + std::to_string(blank) +
                                                  " blank, codes " + std::to_string(code) + ", " + form +
                                                  (left ? " left" : " right") + "\n" + fixed.constData();
                        MeshLists reference, mesh;
                        QString message;
                        ASSERT_TRUE(readText(twin + solid, reference, message)) << message.toStdString();
                        // Unlike the random placement above, no refusal is tolerated here in the
                        // end; it is counted so that the loop can finish and the summary shows how
                        // many decks were affected.
                        if (!readText(fixed + solid, mesh, message)) {
                            ++refused;
                            EXPECT_TRUE(message.startsWith(QLatin1String("Line "))) << message.toStdString();
                            continue;
                        }
                        ++read;
                        for (int i = 0; i < 8; ++i) {
                            const MeshNode& a = mesh.Nodes[i];
                            const MeshNode& b = reference.Nodes[i];
                            if (std::make_tuple(a.X, a.Y, a.Z) != std::make_tuple(b.X, b.Y, b.Z)) {
                                if (wrong++ == 0)
                                    ADD_FAILURE() << "node " << i + 1 << " read as (" << a.X << ", " << a.Y << ", "
                                                  << a.Z << ") for (" << b.X << ", " << b.Y << ", " << b.Z << ")\n"
                                                  << trace;
                                break;
                            }
                        }
                    }
        std::printf("[ %-20s ] %d decks read, %d refused, %d read wrong\n", h.Name, read, refused, wrong);
        EXPECT_EQ(wrong, 0) << h.Name;
        // Every card stands as its writer put it: each deck is read.
        EXPECT_EQ(refused, 0) << h.Name;
    }
}

// Each file is read in the format it declares: an included file whose
// *KEYWORD sets 10-column ids leaves the standard columns of the deck that
// includes it as they were.
TEST(MeshpourCore, AnIncludedFileKeepsItsFormatToItself)
{
    // The unit cube's node cards and its solid card, apart.
    auto nodes = [](int id, int number) {
        // The widths are parameters, so an include can be printed in a format that differs from
        // the solids in the main deck.
        const QByteArray deck = CubeDeck("*NODE", id, number, "*ELEMENT_SOLID", id);
        return deck.left(deck.indexOf("*ELEMENT_SOLID"));
    };
    // The node widths passed here are of no account, as that part of the deck is cut away.
    auto solids = [](int id) {
        const QByteArray deck = CubeDeck("*NODE", id, 16, "*ELEMENT_SOLID", id);
        return deck.mid(deck.indexOf("*ELEMENT_SOLID"));
    };
    // Standard node cards whose numbers fill their 16 columns: read in
    // 10-column ids they do not fit.
    QByteArray filled = "*NODE\n";
    // Reprints each coordinate with nine decimals and an exponent, such as 1.000000000E+00. These
    // 15 characters stand in columns 10 to 24, so a reader still set to 10-column ids would take
    // the first digit as part of the id. The plain cards would not show that, since their numbers
    // leave many blanks in front.
    for (const QByteArray& card : nodes(8, 16).split('\n').mid(1, 8)) {
        filled += card.left(8);
        for (int a = 0; a < 3; ++a)
            filled += QByteArray::number(card.mid(8 + 16 * a, 16).trimmed().toDouble(), 'E', 9).rightJustified(16);
        filled += "\n";
    }
    const struct
    {
        const char* Name;
        // The first file is the deck that is opened. Most rows give the include a *KEYWORD line of
        // its own, and then that line alone decides its widths, a plain one meaning standard. In
        // the last row the include has none and is read in the widths of the deck that includes
        // it.
        QList<QPair<QString, QByteArray>> Files;
    } cases[] = {
        {"I10=Y include before standard solids",
         {{"main.k", "*KEYWORD\n*INCLUDE\nnodes.k\n" + solids(8)}, {"nodes.k", "*KEYWORD I10=Y\n" + nodes(10, 16)}}},
        {"LONG=Y include before standard solids",
         {{"main.k", "*KEYWORD\n*INCLUDE\nnodes.k\n" + solids(8)}, {"nodes.k", "*KEYWORD LONG=Y\n" + nodes(20, 20)}}},
        {"LONG=S include in an I10=Y deck",
         {{"main.k", "*KEYWORD I10=Y\n*INCLUDE\nnodes.k\n" + solids(10)}, {"nodes.k", "*KEYWORD LONG=S\n" + nodes(8, 16)}}},
        {"plain *KEYWORD include in an I10=Y deck",
         {{"main.k", "*KEYWORD I10=Y\n*INCLUDE\nnodes.k\n" + solids(10)}, {"nodes.k", "*KEYWORD\n" + filled}}},
        {"plain *KEYWORD include in a LONG=Y deck",
         {{"main.k", "*KEYWORD LONG=Y\n*INCLUDE\nnodes.k\n" + solids(20)}, {"nodes.k", "*KEYWORD\n" + nodes(8, 16)}}},
        {"include without *KEYWORD in an I10=Y deck",
         {{"main.k", "*KEYWORD I10=Y\n*INCLUDE\nnodes.k\n" + solids(10)}, {"nodes.k", nodes(10, 16)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        DeckCase deck(c.Files);
        ASSERT_TRUE(deck.Computed) << deck.Message.toStdString();
        ASSERT_EQ(deck.Mesh.Nodes.size(), 8);
        // Node 7 at (1, 1, 1) shows that the included node cards were cut correctly, and the
        // masses below show that the solids after the include were read in the main deck's own
        // widths.
        const MeshNode& seventh = deck.Mesh.Nodes[6];
        EXPECT_EQ(std::make_tuple(seventh.X, seventh.Y, seventh.Z), std::make_tuple(1.0, 1.0, 1.0));
        for (const MeshNode& n : deck.Mesh.Nodes)
            EXPECT_EQ(n.Mass, 0.125);
    }
}

TEST(MeshpourCore, IncludedFilesAreFoundBesideTheFileThatIncludesThem)
{
    const QByteArray cube = CubeText();
    const QByteArray mesh = cube.mid(cube.indexOf("*NODE"));
    const struct
    {
        const char* Name;
        // Names are resolved against the folder of the file that holds the *INCLUDE: a/main.k
        // names b/mesh.k and gets a/b/mesh.k. Contents may hold %1 for the scratch folder, which
        // the row with an absolute name needs.
        QList<QPair<QString, QByteArray>> Files;
        QString Message; // empty: read; %1 the scratch folder
    } cases[] = {
        {"include in a folder", {{"a/main.k", "*KEYWORD\n*INCLUDE\nb/mesh.k\n*END\n"}, {"a/b/mesh.k", mesh}}, {}},
        {"two names under one *INCLUDE",
         {{"main.k", "*INCLUDE\nnodes.k\nsolids.k\n"},
          {"nodes.k", mesh.left(mesh.indexOf("*ELEMENT_SOLID"))},
          {"solids.k", mesh.mid(mesh.indexOf("*ELEMENT_SOLID"))}},
         {}},
        {"a name continued on the next card",
         {{"main.k", "*INCLUDE\nmesh/a-rather- +\nlong-name.k\n"}, {"mesh/a-rather-long-name.k", mesh}}, {}},
        {"an absolute name", {{"main.k", "*INCLUDE\n%1/other/mesh.k\n"}, {"other/mesh.k", mesh}}, {}},
        {"a missing include",
         {{"main.k", "*KEYWORD\n$ the mesh\n*INCLUDE\nmesh/none.k\n"}},
         QStringLiteral("Line 4: cannot open the included file mesh/none.k (%1/mesh/none.k).")},
        {"an error in an included file",
         {{"main.k", "*INCLUDE\nmesh.k\n"}, {"mesh.k", QByteArray(mesh).replace("       3             0.0", "       3             abc")}},
         QStringLiteral("Line 5 of mesh.k: 'abc' is not a valid number.")},
        {"a file that includes itself", {{"main.k", "*INCLUDE\nmain.k\n" + mesh}},
         QStringLiteral("Line 2: the included file main.k includes itself.")},
        {"a loop of two files", {{"main.k", "*INCLUDE\nother.k\n" + mesh}, {"other.k", "*INCLUDE\nmain.k\n"}},
         QStringLiteral("Line 2 of other.k: the included file main.k includes itself.")},
        {"a transformed include", {{"main.k", "*INCLUDE_TRANSFORM\nmesh.k\n"}, {"mesh.k", mesh}},
         QStringLiteral("Line 1: the cards of *INCLUDE_TRANSFORM cannot be converted.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Created empty so that its folder exists and can be put in place of %1 before the files
        // are written by run().
        DeckCase deck;
        QList<QPair<QString, QByteArray>> files;
        // Copied by value because the table is const and the contents are about to be changed.
        for (auto f : c.Files) {
            f.second.replace("%1", deck.Dir->path().toUtf8());
            files << f;
        }
        deck.run(files);
        if (c.Message.isEmpty()) {
            EXPECT_TRUE(deck.Computed) << deck.Message.toStdString();
            EXPECT_EQ(deck.Mesh.Nodes.size(), 8);
        } else {
            // These errors must come from reading. Checking Read instead of Computed makes sure
            // that a broken include is not let through to fail in the mass step.
            EXPECT_FALSE(deck.Read);
            EXPECT_EQ(deck.Message,
                      c.Message.contains(QLatin1String("%1")) ? c.Message.arg(deck.Dir->path()) : c.Message);
        }
    }
}

// A box of 2 x 1.5 x 0.5 cut into six tetrahedra around its diagonal 1-7,
// each of volume 0.25 in the positive sense, in the forms pre-processors
// write: blank coordinates (a blank numeric field is 0), four-node cards
// whose N5 to N8 are blank or 0, and meshes all in the mirrored sense.
namespace box {

// Every coordinate is 0, 0.5, 1.5 or 2, so one printed decimal loses nothing and the corners can
// be looked up by exact equality.
const double Corner[8][3] = {{0, 0, 0},     {2, 0, 0},     {2, 1.5, 0},   {0, 1.5, 0},
                             {0, 0, 0.5},   {2, 0, 0.5},   {2, 1.5, 0.5}, {0, 1.5, 0.5}};
// Node ids, counted from 1. Each row ends in node 7, which is why repeating that id four times
// gives the full eight-node form for the whole set.
const int Tetrahedra[6][4] = {{1, 2, 3, 7}, {1, 3, 4, 7}, {1, 4, 8, 7}, {1, 8, 5, 7}, {1, 5, 6, 7}, {1, 6, 2, 7}};
const double Volume = 2 * 1.5 * 0.5;

// The node cards in fixed columns of the given widths; a coordinate that
// is 0 is left blank when blanks is set, and the card's trailing blanks are
// cut off.
QByteArray Nodes(bool blanks, const QByteArray& keyword = "*NODE", int id = 8, int number = 16)
{
    // With blanks set, node 1 at the origin shrinks to its id alone, and other cards end after
    // their last coordinate that is not 0. The reader has to take what is missing at the end of a
    // card as 0 as well.
    QByteArray deck = keyword + "\n";
    for (int k = 0; k < 8; ++k) {
        QByteArray card = QByteArray::number(k + 1).rightJustified(id);
        for (const double v : Corner[k])
            card += blanks && v == 0.0 ? QByteArray(number, ' ') : QByteArray::number(v, 'f', 1).rightJustified(number);
        while (card.endsWith(' '))
            card.chop(1);
        deck += card + "\n";
    }
    return deck;
}

QByteArray Field(int v)
{
    return QByteArray::number(v).rightJustified(8);
}

// The six tetrahedra, n1 and n2 swapped in those whose bit is set in
// mirrored; tail follows N4 ("" for blank N5 to N8), or the cards take the
// two-card form.
QByteArray Elements(const QByteArray& tail, unsigned mirrored = 0, bool twoCards = false)
{
    QByteArray deck = "*ELEMENT_SOLID\n";
    for (int e = 0; e < 6; ++e) {
        int n[4] = {Tetrahedra[e][0], Tetrahedra[e][1], Tetrahedra[e][2], Tetrahedra[e][3]};
        // Exchanging two corners reverses the sign of the volume and nothing else. Bit 0 stands
        // for element 1, so 0x3f mirrors all six, 0x04 mirrors element 3, and 0x2a mirrors
        // elements 2, 4 and 6.
        if (mirrored & (1u << e))
            std::swap(n[0], n[1]);
        // In the two-card form the line ends after the id and the part id, and the node numbers
        // start at the first column of the next line.
        deck += Field(e + 1) + Field(1) + (twoCards ? "\n" : "");
        for (const int v : n)
            deck += Field(v);
        deck += tail + "\n";
    }
    return deck;
}

} // namespace box

TEST(MeshpourCore, BlankFieldsFourNodeCardsAndMirroredMeshesConvertToTheirExactVolume)
{
    using box::Field;
    const double density = 7850.0;
    // Fills N5 to N8 with 0, which has to mean the same as leaving them blank.
    const QByteArray zeros = Field(0).repeated(4);
    const QByteArray cube = CubeText();
    // Lists the upper four nodes before the lower four. The solid is the same but its nodes run in
    // the opposite sense, so its volume comes out as -1.
    const QByteArray hexMirrored =
        QByteArray(cube).replace("       1       1       1       2       4       3       5       6       8       7",
                                 "       1       1       5       6       8       7       1       2       4       3");
    const struct
    {
        const char* Name;
        QByteArray Deck;
        double Volume;
        // A mesh whose solids all have a negative volume is accepted: the flag is set and the
        // masses are positive as usual. Mixed meshes are refused further down.
        bool Mirrored;
    } cases[] = {
        // Every tetrahedron's n4 is node 7.
        {"tetrahedra written with n4 repeated", box::Nodes(false) + box::Elements(Field(7).repeated(4)), box::Volume,
         false},
        {"blank x, y and z fields", box::Nodes(true) + box::Elements(zeros), box::Volume, false},
        {"blank fields in 16-wide columns under %", box::Nodes(true, "*NODE %", 10, 16) + box::Elements(""),
         box::Volume, false},
        {"blank fields in 20-wide columns under %", box::Nodes(true, "*NODE %", 10, 20) + box::Elements(""),
         box::Volume, false},
        {"a node card of its id and x only", QByteArray(cube).replace(
                                                 "       3             0.0             1.0             0.0       0       0",
                                                 "       3             0.0             1.0").replace(
                                                 "       2             1.0             0.0             0.0       0       0",
                                                 "       2             1.0"),
         1.0, false},
        {"four nodes, N5 to N8 blank", box::Nodes(false) + box::Elements(""), box::Volume, false},
        {"four nodes, N5 to N8 blank to the column's end", box::Nodes(false) + box::Elements(QByteArray(32, ' ')),
         box::Volume, false},
        {"four nodes, N5 to N8 0", box::Nodes(false) + box::Elements(zeros), box::Volume, false},
        {"four nodes in the two-card form", box::Nodes(true) + box::Elements("", 0, true), box::Volume, false},
        {"four nodes in free format", box::Nodes(false) + "*ELEMENT_SOLID\n1,1,1,2,3,7\n2,1,1,3,4,7\n3,1,1,4,8,7\n"
                                                          "4,1,1,8,5,7\n5,1,1,5,6,7\n6,1,1,6,2,7,0,0,0,0\n",
         box::Volume, false},
        {"every tetrahedron mirrored", box::Nodes(true) + box::Elements("", 0x3f), box::Volume, true},
        {"the hexahedron mirrored", hexMirrored, 1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        DeckCase deck({{QStringLiteral("mesh.k"), c.Deck}}, density);
        ASSERT_TRUE(deck.Computed) << deck.Message.toStdString() << "\n" << c.Deck.constData();
        EXPECT_EQ(deck.Mesh.Mirrored, c.Mirrored);
        EXPECT_EQ(deck.Mesh.Nodes.size(), 8);
        double total = 0.0;
        for (const MeshNode& n : deck.Mesh.Nodes) {
            EXPECT_GT(n.Mass, 0.0);
            total += n.Mass;
        }
        EXPECT_NEAR(total, density * c.Volume, 1e-12 * density * c.Volume);
        // The corners stand where their cards put them, blanks at 0.
        std::set<std::tuple<double, double, double>> places;
        for (const MeshNode& n : deck.Mesh.Nodes)
            places.insert(std::make_tuple(n.X, n.Y, n.Z));
        EXPECT_EQ(places.size(), 8u);
        // Picks the rows made of the box, whose volume is 1.5 from the very same constant, and
        // leaves out the two cube rows with 1.0, as their corners lie elsewhere.
        if (c.Volume == box::Volume)
            for (const auto& corner : box::Corner)
                EXPECT_EQ(places.count(std::make_tuple(corner[0], corner[1], corner[2])), 1u);
    }
    // Read the same, a four-node card is the tetrahedron n1 n2 n3 n4 n4 n4 n4 n4.
    DeckCase four({{QStringLiteral("mesh.k"), box::Nodes(false) + box::Elements("")}});
    ASSERT_TRUE(four.Read);
    // The first tetrahedron is 1 2 3 7, so the four blank fields have to be filled with its fourth
    // node.
    const int expected[8] = {1, 2, 3, 7, 7, 7, 7, 7};
    EXPECT_TRUE(std::equal(expected, expected + 8, four.Mesh.Elements[0].Nodes));

    // Both senses in one mesh, a solid of no volume, and a four-node card
    // with only some of N5 to N8 blank or 0 are still refused.
    const struct
    {
        const char* Name;
        QByteArray Deck;
        // The sense that is in the minority is reported: one positive solid among five mirrored
        // ones is named as the odd one. With three against three, the first negative one is named.
        // The line number 11 follows from the layout: *NODE, eight node cards, *ELEMENT_SOLID,
        // then the first element card.
        QString Message;
    } refused[] = {
        {"one tetrahedron mirrored", box::Nodes(false) + box::Elements("", 0x04),
         QStringLiteral("Element 3 (a tetrahedron) has a negative volume -0.25: its nodes run in the mirrored sense.")},
        {"three of six mirrored", box::Nodes(false) + box::Elements("", 0x2a),
         QStringLiteral("Element 2 (a tetrahedron) has a negative volume -0.25: its nodes run in the mirrored sense.")},
        {"one tetrahedron not mirrored", box::Nodes(false) + box::Elements("", 0x3e),
         QStringLiteral("Element 1 (a tetrahedron) has a positive volume 0.25 among elements whose nodes run in the "
                        "mirrored sense.")},
        {"a flat tetrahedron among mirrored ones",
         box::Nodes(false) + box::Elements("", 0x3f) + Field(7) + Field(1) + Field(1) + Field(2) + Field(3) + Field(4) +
             "\n",
         QStringLiteral("Element 7 (a tetrahedron) has a zero volume.")},
        {"N5 blank, N6 set", box::Nodes(false) + box::Elements(QByteArray(8, ' ') + Field(7)),
         QStringLiteral("Line 11: the element card has a blank N5 field.")},
        {"N5 0, N6 set", box::Nodes(false) + box::Elements(Field(0) + Field(7)),
         QStringLiteral("Line 11: '0' is not a valid number.")},
        {"three nodes", box::Nodes(false) + "*ELEMENT_SOLID\n" + Field(1) + Field(1) + Field(1) + Field(2) + Field(3) + "\n",
         QStringLiteral("Line 11: the element card has a blank N4 field.")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        DeckCase deck({{QStringLiteral("mesh.k"), c.Deck}});
        EXPECT_FALSE(deck.Computed);
        EXPECT_EQ(deck.Message, c.Message);
        // A refusal must leave the flag unset and the masses at 0, even where the mesh contains
        // mirrored solids, so no result of an abandoned computation is left in the lists.
        EXPECT_FALSE(deck.Mesh.Mirrored);
        for (const MeshNode& n : deck.Mesh.Nodes)
            EXPECT_EQ(n.Mass, 0.0);
    }
}

// Cards that cannot be read as written are refused with their line, not
// passed over; so are elements that cannot give a mass.
TEST(MeshpourCore, BadCardsAndSolidsAreRefusedWithTheirLineOrId)
{
    const QByteArray cube = CubeText();
    const QByteArray node3 = "       3             0.0             1.0             0.0       0       0\n";
    const QByteArray element = "       1       1       1       2       4       3       5       6       8       7\n";
    // Both helpers replace a card by its exact text, so the card constants above have to match the
    // fixture. A card that was not found would leave the valid cube, and the row would then fail
    // because the deck converts.
    auto withElement = [&](const QByteArray& card) { return QByteArray(cube).replace(element, card); };
    auto withNode3 = [&](const QByteArray& card) { return QByteArray(cube).replace(node3, card); };
    // Five tetrahedra around one node, each of mass 1.79e308 / 4: the node's
    // sum exceeds the largest double.
    QByteArray fan = "*NODE\n       1             0.0             0.0             0.0\n"
                     "       2             0.0             0.0           1.579\n";
    // The rim nodes 3 to 7 lie on a circle of radius 2, a fifth of a turn apart. A tetrahedron
    // from the centre to two neighbours and node 2 has the volume 4 x sin(72 degrees) x 1.579 / 6,
    // about 1.001. Its mass at 1.79e308 is still finite, but the centre receives five quarters of
    // it, about 2.24e308, above the largest double of about 1.80e308.
    for (int k = 0; k < 5; ++k)
        fan += "       " + QByteArray::number(k + 3) + "    " +
               QByteArray::number(2 * std::cos(k * 1.2566370614359172), 'f', 9).rightJustified(12) + "    " +
               QByteArray::number(2 * std::sin(k * 1.2566370614359172), 'f', 9).rightJustified(12) + "             0.0\n";
    fan += "*ELEMENT_SOLID\n";
    for (int k = 0; k < 5; ++k) {
        // The remainder closes the ring: for k = 4 the pair is node 7 and node 3.
        const int a = k + 3, b = (k + 1) % 5 + 3;
        fan += QByteArray::number(k + 1).rightJustified(8) + "       1       1" + QByteArray::number(a).rightJustified(8) +
               QByteArray::number(b).rightJustified(8) + QByteArray("       2").repeated(5) + "\n";
    }
    const struct
    {
        const char* Name;
        QByteArray Deck;
        // Most rows use 1; the last ones need extremes. Edges of 1e100 give a volume of 1e300, and
        // a density of 1e10 takes it to infinity. 1e-323 is about twice the smallest positive
        // double, so an eighth of it rounds to 0.
        double Density;
        // Some quoted pieces follow from how a card is cut. The comma in 1,5 turns the whole card
        // into free format, so its first field is everything before the comma, '3             1'.
        // Of 99999999999, the last node field holds the first seven digits and the remaining
        // '9999' becomes an eleventh field.
        QString Message;
    } cases[] = {
        {"a blank node number", withElement("       1       1       1       2       4       3               6       8       7\n"),
         1.0, QStringLiteral("Line 16: the element card has a blank N5 field.")},
        {"an element card cut short", withElement("       1       1       1       2       4\n"), 1.0,
         QStringLiteral("Line 16: the element card has a blank N4 field.")},
        {"an element card of its id only", withElement("       1\n"), 1.0,
         QStringLiteral("Line 16: the element card has a blank part id field.")},
        {"1X as a node number", withElement("       1       1      1X       2       4       3       5       6       8       7\n"),
         1.0, QStringLiteral("Line 16: '1X' is not a valid number.")},
        {"a node number wider than its columns",
         withElement("       1       1       1       2       4       3       5       6       8 99999999999\n"), 1.0,
         QStringLiteral("Line 16: the element card holds more than ten fields ('9999'): only 8-node solids of "
                        "*ELEMENT_SOLID can be converted.")},
        {"a repeated element id", withElement(element + element), 1.0,
         QStringLiteral("Line 17: element 1 is defined twice.")},
        {"a repeated node id", withNode3(node3 + node3), 1.0, QStringLiteral("Line 9: node 3 is defined twice.")},
        {"a node card lost to a blank line", withNode3("\n"), 1.0,
         QStringLiteral("Line 8: a blank line among the cards of *NODE.")},
        {"an element card lost to a blank line", withElement("\n" + element), 1.0,
         QStringLiteral("Line 16: a blank line among the cards of *ELEMENT_SOLID.")},
        {"1,5 in a coordinate column", withNode3("       3             1,5             1.0             0.0       0       0\n"),
         1.0, QStringLiteral("Line 8: '3             1' is not a valid number.")},
        {"a comma card of seven fields", withNode3("3,0.0,1.0,0.0,0,0,7\n"), 1.0,
         QStringLiteral("Line 8: the node card holds more than its six fields: '7'.")},
        {"text after the constraint columns", withNode3(node3.left(node3.size() - 1) + "       5\n"), 1.0,
         QStringLiteral("Line 8: the node card holds more than its six fields: '5'.")},
        {"a node card with a blank id", withNode3("                     0.0             1.0             0.0\n"), 1.0,
         QStringLiteral("Line 8: the node card has a blank node id field.")},
        {"ten-node tetrahedra", ReadAll(Fixture("ten_nodes.k")), 1.0,
         QStringLiteral("Line 15: element 1 has more than eight nodes: the cards of *ELEMENT_SOLID (ten nodes) cannot be "
                        "converted.")},
        {"an element without its node card", QByteArray(cube).replace(element, "       1       1\n"), 1.0,
         QStringLiteral("Line 16: element 1 has no card of node numbers.")},
        {"twenty-node solids", QByteArray(cube).replace("*ELEMENT_SOLID", "*ELEMENT_SOLID_H20"), 1.0,
         QStringLiteral("Line 14: the cards of *ELEMENT_SOLID_H20 cannot be converted.")},
        {"orthotropic solids", QByteArray(cube).replace("*ELEMENT_SOLID", "*element_solid_ortho"), 1.0,
         QStringLiteral("Line 14: the cards of *element_solid_ortho cannot be converted.")},
        {"a tetrahedron in the mirrored sense",
         ReadAll(Fixture("shapes.k")).replace("       4       3      11       8", "       3       4      11       8"), 1.0,
         QStringLiteral("Element 3 (a tetrahedron) has a negative volume -0.166667: its nodes run in the mirrored sense.")},
        {"a flat hexahedron",
         QByteArray(cube).replace("             1.0       0       0", "             0.0       0       0"), 1.0,
         QStringLiteral("Element 1 (a hexahedron) has a zero volume.")},
        {"an element of three distinct nodes",
         withElement("       1       1       1       2       4       4       4       4       4       4\n"), 1.0,
         QStringLiteral("Element 1 (a solid of 3 distinct nodes) has a zero volume.")},
        {"coordinates near the largest double",
         QByteArray(cube).replace("             1.0", "          1e+300"), 1.0, QStringLiteral("Element 1 has a volume that is not a finite number.")},
        {"a density that overflows the share", QByteArray(cube).replace("             1.0", "          1e+100"), 1e10,
         QStringLiteral("Element 1 gives its nodes a mass that is not a positive finite number: inf.")},
        {"a density that underflows the share", cube, 1e-323,
         QStringLiteral("Element 1 gives its nodes a mass that is not a positive finite number: 0.")},
        {"a node's sum beyond the largest double", fan, 1.79e308,
         QStringLiteral("Node 1 gets a mass that is not a finite number.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        DeckCase deck({{QStringLiteral("mesh.k"), c.Deck}}, c.Density);
        EXPECT_FALSE(deck.Computed);
        EXPECT_EQ(deck.Message, c.Message);
        // Also holds where the failure comes late, as with a node's sum that overflows after the
        // shares themselves were finite: the masses are 0, not partly added.
        for (const MeshNode& n : deck.Mesh.Nodes)
            EXPECT_EQ(n.Mass, 0.0);
    }
}

// A deck cut anywhere (a copy that stopped, a full disk) converts to the
// whole deck's list or is refused: never to a part of it. A cut right after
// a line end leaves a deck of fewer whole cards, which no reader can tell
// from one written so; every other position lies inside a card, keyword or
// comment, the leading blanks of a card's first field among them.
TEST(MeshpourCore, EveryCutPositionOfADeckGivesTheWholeListOrARefusal)
{
    // Reads and computes in one step, so a cut counts as refused whichever of the two turns it
    // down. Working from memory avoids writing a file for each byte position of each deck.
    auto convert = [](const QByteArray& text, MeshLists& mesh, QString& message) {
        QBuffer device;
        device.setData(text);
        device.open(QIODevice::ReadOnly | QIODevice::Text);
        return readInParticles(device, QStringLiteral("mesh.k"), mesh, message) && mainCompute(mesh, 1.0, message);
    };
    // Every writing style the reader takes: right- and left-aligned fields,
    // cards that end at their last column, free format, the long forms.
    const struct
    {
        const char* Name;
        // States whether cuts inside leading blanks must occur in this deck. It is compared in
        // both directions, so a fixture whose layout changes is noticed.
        bool LeadingBlanks; // its cards start with blanks
    } decks[] = {
        {"cubes_2x2x2.k", true},   {"block_2x3x4.k", true}, {"deck_full.k", true},     {"shapes.k", true},
        {"leftaligned.k", true},   {"leftel.k", true},      {"rightaligned.k", true},  {"pipe_left56.k", true},
        {"pipe_right56.k", true},  {"comma.k", false},      {"long_percent.k", false}, {"touching_ids.k", false},
        {"blank_constraints.k", true},
    };
    for (const auto& d : decks) {
        const char* const name = d.Name;
        SCOPED_TRACE(name);
        const QByteArray deck = ReadAll(Fixture(name));
        ASSERT_FALSE(deck.isEmpty());
        // The result of the uncut deck is the reference, so it has to convert before any cut is
        // tried.
        MeshLists whole;
        QString message;
        ASSERT_TRUE(convert(deck, whole, message)) << message.toStdString();
        int refused = 0, inBlanks = 0;
        // Starts at 1 and stops before the full size, so neither an empty text nor the whole deck
        // counts as a cut. Positions just after a line end are skipped.
        for (int at = 1; at < deck.size(); ++at) {
            if (deck[at - 1] == '\n')
                continue;
            const QByteArray cut = deck.left(at);
            // Start of the unfinished last line. Without a line end in the text lastIndexOf gives
            // -1, and adding 1 makes it 0, the start of the deck.
            const int lineStart = cut.lastIndexOf('\n') + 1;
            // Nothing but blanks so far on the last line, with more of the line to come. The test
            // on the next byte leaves out a line that is blank to its end, as no card is cut
            // there.
            if (cut.mid(lineStart).trimmed().isEmpty() && deck[at] != '\n')
                ++inBlanks;
            // Fresh lists for each cut, so nothing from an earlier position can make a shortened
            // deck look complete.
            MeshLists mesh;
            if (!convert(cut, mesh, message)) {
                ++refused;
                continue;
            }
            // Converted: the list is the whole deck's, node for node.
            ASSERT_EQ(mesh.Nodes.size(), whole.Nodes.size()) << "cut at byte " << at;
            // Compares by position and for exact equality: the same text read by the same code has
            // to give the same doubles in the same order.
            for (int n = 0; n < whole.Nodes.size(); ++n) {
                const MeshNode& a = mesh.Nodes[n];
                const MeshNode& b = whole.Nodes[n];
                ASSERT_TRUE(a.Mass == b.Mass && a.X == b.X && a.Y == b.Y && a.Z == b.Z)
                    << "cut at byte " << at << ", node " << n;
            }
        }
        // Most cuts fall before the deck's last card, and some inside the
        // leading blanks of a card.
        EXPECT_EQ(inBlanks > 0, d.LeadingBlanks);
        // Keeps the test from passing on conversions alone: more than half of the deck's byte
        // positions must lead to a refusal.
        EXPECT_GT(refused, deck.size() / 2);
    }
}

} // namespace
