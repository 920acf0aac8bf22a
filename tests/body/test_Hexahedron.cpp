// Hexahedron element operations, the hexahedron body kinds (block and mesh
// file) and the restart records of hexahedron and membrane bodies.

#include "body/Body.h"
#include "body/BodyFactory.h"
#include "body/HexahedronElement.h"
#include "domain/GZFile.h"
#include "domain/TestRestartFile.h"

#include "input/InputCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace testrestart;

namespace {

// Corners of the unit cube in element node order.
constexpr double Cube[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                               {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

// The element methods take coordinates as [axis][corner], while the tables here are written as
// [corner][axis].
void Coordinates(const double (&p)[8][3], double (&x)[3][8])
{
    for (int a = 0; a < 8; ++a)
        for (int c = 0; c < 3; ++c)
            x[c][a] = p[a][c];
}

// A distorted element: the unit cube with every corner moved a little.
void Distorted(double (&x)[3][8])
{
    // Each coordinate moves by at most 0.07 and by a different amount for each corner and axis.
    // The result has no symmetry that could hide a mixed-up index, and it is the same in every
    // run.
    Coordinates(Cube, x);
    for (int a = 0; a < 8; ++a)
        for (int c = 0; c < 3; ++c)
            x[c][a] += 0.07 * std::sin(1.3 * a + 2.1 * c + 0.4);
}

// An element with a slot table for the six deviatoric stresses.
struct StressedElement
{
    // The Gauss point keeps a pointer to Table, so the struct must stay where it was built. It
    // does: the element cannot be copied, and the declared destructor means that no move is
    // generated.
    std::int8_t Table[MPM::ExtraParticlePropertySum];
    CHexahedronElement Element;
    StressedElement()
    {
        std::fill(std::begin(Table), std::end(Table), std::int8_t(-1));
        // The six deviatoric stresses must have consecutive ids starting at DevStressXX for this
        // to work. Every other property keeps -1, no slot.
        for (int k = 0; k < 6; ++k)
            Table[MPM::DevStressXX + k] = static_cast<std::int8_t>(k);
        Element.GaussPoint->ExtraPropPos = Table;
        Element.GaussPoint->CreateExtraProp(6);
    }
    // This runs before the members are destroyed, so the element still has its point and the table
    // still exists.
    ~StressedElement() { Element.GaussPoint->Clear(); }
};

} // namespace

TEST(HexahedronElement, UnitCubeGeometry)
{
    CHexahedronElement h;
    double x[3][8], G[9];
    Coordinates(Cube, x);
    // ComputeJacobian stores the volume in the Gauss point and returns the inverse Jacobian in G.
    // The natural coordinates run from -1 to 1, so an edge of length 1 gives 0.5 on the diagonal,
    // and the volume is 8 * 0.125 = 1.
    h.ComputeJacobian(x, G);
    EXPECT_DOUBLE_EQ(h.GaussPoint->Volume, 1.0);
    // J = 0.5 I, so G = 2 I.
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(G[i], i % 4 == 0 ? 2.0 : 0.0) << i;
    double v[3][8] = {}, rate[6], spin[3], B[4][3];
    CHexahedronElement::ComputeBMatrix(v, G, rate, spin, B);
    // At the centre the shape function of corner 0 has the slope -1/8 along each natural axis, and
    // times 2 from G this gives -0.25. Diagonally opposite corners differ only in sign there, so
    // four rows serve eight nodes.
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(B[0][i], -0.25);
    // The time step is the length divided by the sound speed, 1 / 4 = 0.25, so the speed has to be
    // set before the call.
    h.GaussPoint->SoundSpeed = 4.0;
    EXPECT_DOUBLE_EQ(h.CriticalTimeStep(x), 0.25);
    EXPECT_DOUBLE_EQ(h.CharacteristicLength, 1.0);
    EXPECT_DOUBLE_EQ(h.FaceAreaRatio, 1.0);
    // Its top face moved down by a quarter: the volume the nodes enclose now,
    // and the length the step takes from it, against the measured volume.
    double c[3][8];
    // Corners 4 to 7 are the top face. Lowering them by 0.25 leaves a box of height 0.75 on an
    // unchanged base.
    for (int a = 0; a < 8; ++a)
        for (int k = 0; k < 3; ++k)
            c[k][a] = x[k][a] - (k == 2 && a >= 4 ? 0.25 : 0.0);
    EXPECT_DOUBLE_EQ(CHexahedronElement::PresentVolume(c), 0.75);
    // Without a second argument the length still comes from the volume stored by ComputeJacobian,
    // 1.0 over the largest face of 1.0. Passing the present volume gives the length 0.75 and the
    // step 0.1875. CharacteristicLength holds the result of the latest call.
    EXPECT_DOUBLE_EQ(h.CriticalTimeStep(c), 0.25);
    EXPECT_DOUBLE_EQ(h.CriticalTimeStep(c, CHexahedronElement::PresentVolume(c)), 0.75 / 4.0);
    EXPECT_DOUBLE_EQ(h.CharacteristicLength, 0.75);

    // Mirrored numbering (top face first) turns the volume negative.
    double m[3][8];
    for (int a = 0; a < 8; ++a)
        for (int c = 0; c < 3; ++c)
            m[c][a] = x[c][(a + 4) % 8];
    h.ComputeJacobian(m, G);
    // The negative sign has to be kept and not removed, because it is what tells a wrongly
    // numbered element from a good one.
    EXPECT_DOUBLE_EQ(h.GaussPoint->Volume, -1.0);
}

// A body that only shifts or turns does not deform. The element is distorted so that the result
// does not rest on the symmetry of a cube.
TEST(HexahedronElement, RigidMotionsGiveNoStrainRate)
{
    CHexahedronElement h;
    double x[3][8], G[9];
    Distorted(x);
    h.ComputeJacobian(x, G);
    const double w = 3.0;
    struct Case
    {
        const char* name;
        bool rotation;
    } cases[] = {{"translation", false}, {"rotation about z", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        double v[3][8];
        for (int a = 0; a < 8; ++a) {
            // A turn about z with angular speed w has the velocity (-w y, w x, 0).
            v[0][a] = k.rotation ? -w * x[1][a] : 1.5;
            v[1][a] = k.rotation ? w * x[0][a] : -2.0;
            v[2][a] = k.rotation ? 0.0 : 0.5;
        }
        double rate[6], spin[3], B[4][3];
        CHexahedronElement::ComputeBMatrix(v, G, rate, spin, B);
        for (double r : rate)
            EXPECT_NEAR(r, 0.0, 1e-13);
        EXPECT_NEAR(spin[0], 0.0, 1e-13);
        EXPECT_NEAR(spin[1], 0.0, 1e-13);
        // The spin is the plain difference dvy/dx - dvx/dy = w + w, without a factor of one half,
        // so w = 3 gives 6.
        EXPECT_NEAR(spin[2], k.rotation ? 2.0 * w : 0.0, 1e-13);
    }
}

TEST(HexahedronElement, ForcesBalanceAndDoWorkOfTheStress)
{
    StressedElement s;
    CHexahedronElement& h = s.Element;
    double x[3][8], G[9];
    Distorted(x);
    h.ComputeJacobian(x, G);
    CGaussPoint& g = *h.GaussPoint;
    const double dev[6] = {3.0, -1.0, -2.0, 0.7, -0.4, 1.1}; // xx yy zz xy yz zx
    for (int k = 0; k < 6; ++k)
        g.ExtraProp[k] = dev[k];
    g.MeanStress = -5.0;
    g.ArtificialViscosity = 0.5;
    double v[3][8] = {}, rate[6], spin[3], B[4][3], f[3][8];
    // The velocity is zero here because only B is wanted from this call; rate and spin are not
    // used.
    CHexahedronElement::ComputeBMatrix(v, G, rate, spin, B);
    h.InternalNodalForce(B, f);
    // A stress inside the element cannot push it as a whole, so the eight nodal forces have to
    // cancel along each axis.
    for (int c = 0; c < 3; ++c) {
        double sum = 0.0;
        for (int a = 0; a < 8; ++a)
            sum += f[c][a];
        EXPECT_NEAR(sum, 0.0, 1e-12) << c;
    }
    // Power of the nodal forces on a linear velocity field equals -V sigma:D.
    const double A[3][3] = {{0.3, -0.2, 0.5}, {0.1, 0.4, -0.6}, {0.2, 0.7, -0.1}};
    // A velocity linear in the position has the gradient A at every point, so the work can be
    // written down without the element's own rates.
    for (int a = 0; a < 8; ++a)
        for (int c = 0; c < 3; ++c)
            v[c][a] = A[c][0] * x[0][a] + A[c][1] * x[1][a] + A[c][2] * x[2][a];
    double power = 0.0;
    for (int c = 0; c < 3; ++c)
        for (int a = 0; a < 8; ++a)
            power += f[c][a] * v[c][a];
    // The viscosity is taken off the mean stress: -5 - 0.5 = -5.5 is added to each diagonal term,
    // which makes the xx stress 3 - 5.5 = -2.5.
    const double m = g.MeanStress - g.ArtificialViscosity;
    const double S[3][3] = {{dev[0] + m, dev[3], dev[5]}, {dev[3], dev[1] + m, dev[4]}, {dev[5], dev[4], dev[2] + m}};
    double work = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            work += S[i][j] * A[i][j];
    // S is symmetric, so the antisymmetric part of A adds nothing and the full gradient can stand
    // in the sum in place of the strain rate. The minus sign is there because the internal forces
    // act against the deformation.
    EXPECT_NEAR(power, -g.Volume * work, 1e-12);
}

// A 2 x 2 x 2 mesh with its interior node moved 0.2 h off the lattice and
// every other node perturbed: a linear velocity field gives every element
// the exact rates.
TEST(HexahedronElement, PatchTestOnDistortedMesh)
{
    const double h = 0.5;
    double node[27][3];
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                // Nodes are numbered along x first, then y, then z, so the interior node (1, 1, 1)
                // is 1 + 3 + 9 = 13.
                const int n = i + 3 * j + 9 * k;
                node[n][0] = i * h + 0.03 * std::sin(n + 0.1);
                node[n][1] = j * h + 0.03 * std::cos(2.0 * n);
                node[n][2] = k * h + 0.03 * std::sin(3.0 * n + 1.0);
            }
    // This replaces the small perturbation set in the loop, so it has to come after it. Node 13
    // belongs to all eight elements and distorts each of them.
    node[13][0] = h + 0.2 * h;
    node[13][1] = h - 0.2 * h;
    node[13][2] = h + 0.2 * h;
    const double A[3][3] = {{0.8, -1.3, 0.4}, {2.1, -0.5, 0.9}, {-0.7, 1.6, 0.3}};
    // A constant velocity added everywhere is a rigid shift and must drop out of the rates and the
    // spin.
    const double b[3] = {5.0, -4.0, 2.0};
    // The shear rates come in the order yz, zx, xy and are full sums, so the first one is 0.9 +
    // 1.6 = 2.5. This is not the order of the deviatoric stresses, which is xy, yz, zx; mixing the
    // two would pair the wrong components.
    const double expectedRate[6] = {A[0][0], A[1][1], A[2][2], A[1][2] + A[2][1], A[2][0] + A[0][2], A[0][1] + A[1][0]};
    const double expectedSpin[3] = {A[2][1] - A[1][2], A[0][2] - A[2][0], A[1][0] - A[0][1]};
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const int n = i + 3 * j + 9 * k;
                // The corners go round the lower face and then round the upper one, which is 9
                // higher. That is why n + 4 stands before n + 3; in plain index order the element
                // would be twisted.
                const int ids[8] = {n, n + 1, n + 4, n + 3, n + 9, n + 10, n + 13, n + 12};
                double x[3][8], v[3][8], G[9], rate[6], spin[3], B[4][3];
                for (int a = 0; a < 8; ++a)
                    for (int c = 0; c < 3; ++c)
                        x[c][a] = node[ids[a]][c];
                for (int a = 0; a < 8; ++a)
                    for (int c = 0; c < 3; ++c)
                        v[c][a] = A[c][0] * x[0][a] + A[c][1] * x[1][a] + A[c][2] * x[2][a] + b[c];
                CHexahedronElement e;
                e.ComputeJacobian(x, G);
                // An element turned inside out by the moved nodes would make the comparison below
                // meaningless.
                ASSERT_GT(e.GaussPoint->Volume, 0.0);
                CHexahedronElement::ComputeBMatrix(v, G, rate, spin, B);
                for (int r = 0; r < 6; ++r)
                    EXPECT_NEAR(rate[r], expectedRate[r], 1e-12 * 2.5) << "element " << n << " rate " << r;
                for (int r = 0; r < 3; ++r)
                    EXPECT_NEAR(spin[r], expectedSpin[r], 1e-12 * 3.0) << "element " << n << " spin " << r;
            }
}

// ------------------------------------------------------------------ bodies

namespace {

// The body keeps a pointer to Console, so the two are held together and passed on by pointer. That
// way the stream's address stays the same after Build returns.
struct Built
{
    std::unique_ptr<CBody> Body;
    std::ostringstream Console;
    std::ostringstream Log;
    bool Ok = false;
};

// Name and Type of the input are overwritten in a copy, and the expected messages quote both. With
// the default density of 8 a unit cube weighs 8, which is 1 for each corner.
std::unique_ptr<Built> Build(const std::string& keyword, const CParseXMP::BodyProp& input, double density = 8.0)
{
    auto b = std::make_unique<Built>();
    b->Body.reset(CreateBodyByKeyword(keyword));
    b->Body->Console = &b->Console;
    CParseXMP::BodyProp prop = input;
    prop.Name = "bar";
    prop.Type = keyword;
    b->Ok = b->Body->Initial(prop, 1, density, b->Log);
    return b;
}

// The block starts at x = 1, so a forgotten origin shows in the node positions.
CParseXMP::BodyProp Block(double lx, double ly, double lz, double dp)
{
    CParseXMP::BodyProp p;
    p.Geometry = {{"x0", 1.0}, {"y0", 0.0}, {"z0", 0.0}, {"lx", lx}, {"ly", ly}, {"lz", lz}, {"dp", dp}};
    return p;
}

std::string MeshFile(const std::string& name, const std::string& text)
{
    const std::string path = TempPath(name);
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the path is used.
    std::ofstream(path) << text;
    return path;
}

// Each line holds a node number and three coordinates, in the order in which an element names its
// corners.
const char* const CubeNodes = "1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n5 0 0 1\n6 1 0 1\n7 1 1 1\n8 0 1 1\n";

} // namespace

TEST(HexahedronBodies, BlockLattice)
{
    // An edge of 1 with the spacing 0.5 has 2 cells and 3 nodes, which gives 3 * 3 * 3 = 27 nodes
    // and 2 * 2 * 2 = 8 elements.
    auto b = Build("BlockForFEM", Block(1, 1, 1, 0.5));
    ASSERT_TRUE(b->Ok);
    CBody& body = *b->Body;
    EXPECT_EQ(body.ElementType, BodyCode::Hexahedra);
    ASSERT_EQ(body.NodeCount, 27u);
    ASSERT_EQ(body.ElementCount, 8u);
    double mass = 0.0;
    for (const CMPMFENode& n : body.Nodes)
        mass += n.Mass;
    // Every element passes its mass on to its nodes, so the nodal sum must be density times
    // volume, 8 * 1, with nothing lost or counted twice.
    EXPECT_DOUBLE_EQ(mass, 8.0);
    for (const CHexahedronElement& h : body.Hexahedra) {
        EXPECT_DOUBLE_EQ(h.Mass, 8.0 * 0.125);
        EXPECT_DOUBLE_EQ(h.GaussPoint->Volume, 0.125);
        EXPECT_TRUE(h.Surface);
    }
    // Node 13 is the centre, the one node that all eight elements share. The other 26 lie on the
    // surface, and each element has faces there as well.
    EXPECT_EQ(body.Nodes[13].ElementCount, 8);
    EXPECT_FALSE(body.Nodes[13].Surface);
    EXPECT_EQ(body.SurfaceNodes.size(), 26u);
    EXPECT_EQ(body.SurfaceElements.size(), 8u);
    // Node (i, j, k) at index i + nx j + nx ny k; element 7 starts at node 13.
    EXPECT_DOUBLE_EQ(body.Nodes[5].Position[0], 2.0);
    // Node 5 is i = 2, j = 1, k = 0, hence x = 1 + 2 * 0.5 = 2 and y = 0.5.
    EXPECT_DOUBLE_EQ(body.Nodes[5].Position[1], 0.5);
    const std::uint32_t expected[8] = {13, 14, 17, 16, 22, 23, 26, 25};
    for (int a = 0; a < 8; ++a)
        EXPECT_EQ(body.Hexahedra[7].Node[a], expected[a]);

    // The spacing is kept: four nodes along x for lx = 1, dp = 0.3.
    auto c = Build("BlockForFEM", Block(1, 0.3, 0.3, 0.3));
    ASSERT_TRUE(c->Ok);
    // Four nodes along x and two along each of the other axes make 16. The last one stands at 1 +
    // 3 * 0.3 = 1.9: the block ends short of x = 2 and the spacing is not stretched to fit.
    EXPECT_EQ(c->Body->NodeCount, 16u);
    EXPECT_NEAR(c->Body->Nodes[3].Position[0], 1.9, 1e-15);
    // A flat block has nodes without elements, all on the surface.
    auto d = Build("BlockForFEM", Block(1, 1, 0, 0.5));
    ASSERT_TRUE(d->Ok);
    // Zero height still leaves one layer of 3 * 3 nodes, but no cell between layers. A length of 0
    // is accepted input, unlike a negative one.
    EXPECT_EQ(d->Body->NodeCount, 9u);
    EXPECT_EQ(d->Body->ElementCount, 0u);
    EXPECT_EQ(d->Body->SurfaceNodes.size(), 9u);
}

TEST(HexahedronBodies, BoundaryConditionsAndTransitionBox)
{
    CParseXMP::BodyProp p = Block(1, 1, 1, 0.5);
    // Slab x in (0.9, 1.6): the nodes at x = 1.0 and 1.5; codes truncate.
    p.LocalBoundaryCond = {{{"FixedDirection", 2.7}, {"Normal", 0.0}, {"Min", 0.9}, {"Max", 1.6}},
                           {{"FixedDirection", 0.0}, {"Normal", 2.9}, {"Min", -0.1}, {"Max", 0.1}},
                           {{"FixedDirection", 3.0}, {"Normal", 1.0}, {"Min", 0.5}, {"Max", 1.0}}};
    // The box is as large as the block. Its faces do not count as inside, so of the 27 nodes only
    // the centre one becomes a transition node.
    p.TransitionBox = {{"x0", 1.0}, {"y0", 0.0}, {"z0", 0.0}, {"lx", 1.0}, {"ly", 1.0}, {"lz", 1.0}};
    auto b = Build("BlockForFEM", p);
    ASSERT_TRUE(b->Ok);
    const CBody& body = *b->Body;
    for (std::uint32_t i = 0; i < body.NodeCount; ++i) {
        const CMPMFENode& n = body.Nodes[i];
        const double x = n.Position[0], z = n.Position[2];
        SCOPED_TRACE(i);
        // Bounds are strict: y = 0.5 equals Min and y = 1.0 equals Max.
        EXPECT_EQ(n.Fixed[0], z == 0.0);
        // The three conditions work separately. The first cuts 2.7 to direction 2 and holds z
        // where x is 1.0 or 1.5, the second cuts 2.9 to normal 2 and holds x where z is 0, and the
        // third catches no node because none has y strictly between 0.5 and 1.
        EXPECT_FALSE(n.Fixed[1]);
        EXPECT_EQ(n.Fixed[2], x < 1.6);
        EXPECT_EQ(n.Transition, i == 13u);
    }
    ASSERT_EQ(body.TransitionNodes.size(), 1u);

    // A Normal above 2 stops with two lines.
    CParseXMP::BodyProp bad = Block(1, 1, 1, 0.5);
    // Normal is the only key given. Its value is used as an axis index from 0 to 2, so 3 has to be
    // refused before a coordinate is read with it.
    bad.LocalBoundaryCond = {{{"Normal", 3.0}}};
    auto c = Build("BlockForFEM", bad);
    EXPECT_FALSE(c->Ok);
    EXPECT_EQ(c->Console.str(),
              "Normal = 3\nError: the value of normal in BoundaryDefinition must be smaller than 3\n"
              "*** Input Error *** BlockForFEM body bar: LocalBoundaryCond Normal must be one of 0, 1, 2: '3'\n");
}

TEST(HexahedronBodies, BadBlockSizesAreRefused)
{
    // One size is wrong in each case. A NaN compares false with everything, so it is refused only
    // by a check that asks for a positive number, not by one that looks for a negative or zero
    // one. The last case would need about 1e7 nodes along each axis, and the count has to be
    // judged before memory is asked for.
    const struct
    {
        double k[4];
        const char* why;
    } cases[] = {
        {{1, 1, 1, 0}, "Geometry dp must be a positive number: '0'"},
        {{1, 1, 1, -0.5}, "Geometry dp must be a positive number: '-0.5'"},
        {{1, -1, 1, 0.5}, "Geometry ly must be a number at least 0: '-1'"},
        {{1, 1, 1, std::nan("")}, "Geometry dp must be a positive number: 'nan'"},
        {{1e4, 1e4, 1e4, 1e-3}, "Geometry gives more than 2147483648 nodes: dp is too small for the size: '0.001'"},
    };
    for (const auto& c : cases) {
        const double* k = c.k;
        SCOPED_TRACE(k[3]);
        auto b = Build("BlockForFEM", Block(k[0], k[1], k[2], k[3]));
        EXPECT_FALSE(b->Ok);
        EXPECT_EQ(b->Console.str(), std::string("*** Input Error *** BlockForFEM body bar: ") + c.why + "\n");
        // The refusal must come before the first node is placed, so that no half-made body is left
        // behind.
        EXPECT_EQ(b->Body->NodeCount, 0u);
    }
}

TEST(HexahedronBodies, MeshFile)
{
    // A line with four fields is a node and one with nine is an element; spaces, tabs and commas
    // all separate fields. In the second case the nodes are numbered 101 to 108 while the element
    // names 1 to 8: an element refers to the position of a node in the file, not to the number
    // written there.
    struct Case
    {
        const char* name;
        std::string text;
        unsigned nodes, elements;
    } cases[] = {
        {"plain", std::string(CubeNodes) + "1 1 2 3 4 5 6 7 8\n", 8, 1},
        {"numbered 101..108, blank lines, commas",
         "\n101, 0 0 0\n102 1, 0, 0\n   \n103\t1 1 0\n104 0 1 0\n105 0 0 1\n106 1 0 1\n107 1 1 1\n108 0 1 1\n"
         "  \n7,1,2,3,4,5,6,7,8\n",
         8, 1},
        {"nodes only", CubeNodes, 8, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CParseXMP::BodyProp p;
        p.PointFile = MeshFile("mesh.txt", k.text);
        auto b = Build("PointForFEM", p);
        ASSERT_TRUE(b->Ok) << b->Console.str();
        const CBody& body = *b->Body;
        ASSERT_EQ(body.NodeCount, k.nodes);
        ASSERT_EQ(body.ElementCount, k.elements);
        for (const CMPMFENode& n : body.Nodes) {
            // The cube's mass of 8 is shared by its eight nodes. Without an element there is no
            // volume, so the nodes keep a mass of 0.
            EXPECT_DOUBLE_EQ(n.Mass, k.elements ? 1.0 : 0.0);
            EXPECT_EQ(n.ElementCount, k.elements);
            // This must hold in the case without elements too: a node that belongs to no element
            // counts as surface.
            EXPECT_TRUE(n.Surface);
        }
        if (k.elements) {
            EXPECT_DOUBLE_EQ(body.Hexahedra[0].GaussPoint->Volume, 1.0);
            EXPECT_TRUE(body.Hexahedra[0].Surface);
        }
        EXPECT_DOUBLE_EQ(body.Nodes[6].Position[1], 1.0);
    }
}

TEST(HexahedronBodies, BadMeshInputIsRefused)
{
    const std::string missing = TempPath("no_such_mesh.txt");
    // Each '@' is replaced by the path of the file before the comparison, because the path is
    // known only at run time.
    const std::string kFields = "*** Input Error *** PointForFEM body bar: Geometry file line 1 must hold four fields (a "
                                "node) or nine (an element): '@'\n";
    const std::string kNodes = "*** Input Error *** PointForFEM body bar: Geometry file line 9 must name eight nodes of "
                               "the lines before it (1 to 8): '@'\n";
    struct Case
    {
        const char* name;
        std::string text; // empty: the file does not exist
        std::string message;
    } cases[] = {
        {"missing file", "",
         "Can't read the file " + missing + "\n*** Input Error *** PointForFEM body bar: Geometry file cannot be read: '" +
             missing + "'\n"},
        {"trailing comma", "1 0 0 0,\n", "There is error in the file @\n" + kFields},
        {"five fields", "1 0 0 0 0\n", "There is error in the file @\n" + kFields},
        {"node number above the nodes read", std::string(CubeNodes) + "1 1 2 3 4 5 6 7 9\n",
         "There is error in the file @\n" + kNodes},
        {"node number 0", std::string(CubeNodes) + "1 0 2 3 4 5 6 7 8\n", "There is error in the file @\n" + kNodes},
        {"node number not an integer", std::string(CubeNodes) + "1 1.5 2 3 4 5 6 7 8\n",
         "There is error in the file @\n" + kNodes},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CParseXMP::BodyProp p;
        // The cases with text reuse one file name; opening the stream empties the file, so nothing
        // of the case before is left.
        p.PointFile = k.text.empty() ? missing : MeshFile("bad_mesh.txt", k.text);
        auto b = Build("PointForFEM", p);
        EXPECT_FALSE(b->Ok);
        std::string message = k.message;
        // The search starts from the front after each replacement, so the loop ends only when the
        // path itself contains no '@'.
        for (std::size_t at = message.find('@'); at != std::string::npos; at = message.find('@'))
            message.replace(at, 1, p.PointFile);
        EXPECT_EQ(b->Console.str(), message);
    }
}

TEST(HexahedronBodies, InlineLists)
{
    CParseXMP::BodyProp p;
    // With neither a file nor a list the body is valid and empty, not an error.
    auto empty = Build("PointForFEM", p);
    EXPECT_TRUE(empty->Ok);
    EXPECT_EQ(empty->Body->NodeCount + empty->Body->ElementCount, 0u);

    // Points of the list have no number of their own; id1 to id8 count them from 1 in the order
    // they are added.
    for (const auto& c : Cube)
        p.Points.push_back({{"x", c[0]}, {"y", c[1]}, {"z", c[2]}});
    p.Elements.push_back({{"id1", 1}, {"id2", 2}, {"id3", 3}, {"id4", 4}, {"id5", 5}, {"id6", 6}, {"id7", 7}, {"id8", 8}});
    auto b = Build("PointForFEM", p);
    ASSERT_TRUE(b->Ok);
    EXPECT_EQ(b->Body->ElementCount, 1u);
    EXPECT_DOUBLE_EQ(b->Body->Hexahedra[0].Mass, 8.0);

    // The values lie just below the range, just above it, below zero and outside the numbers
    // altogether. Converting a negative or NaN double to an unsigned integer is undefined in C++,
    // so the range has to be checked on the double.
    for (double bad : {0.0, 9.0, -3.0, std::nan("")}) {
        SCOPED_TRACE(bad);
        CParseXMP::BodyProp q = p;
        // Only the last id is changed, and in a copy, so the check has to reach the eighth corner
        // and each pass starts from a good element.
        q.Elements[0]["id8"] = bad;
        auto c = Build("PointForFEM", q);
        EXPECT_FALSE(c->Ok);
        EXPECT_EQ(c->Console.str(), "There is error in the element list of body bar\n*** Input Error *** PointForFEM "
                                    "body bar: Element 1 id8 must be a point of the list (1 to 8): '" +
                                        InputCheck::Text(bad) + "'\n");
    }
}

// ------------------------------------------------------------------ restart

namespace {

// Every field gets a value of its own, so two fields exchanged between writing and reading would
// show. The extra array must already have two entries. Eroded depends on the base and Failed does
// not, which lets the callers get different counts for the two.
void SetPoint(CGaussPoint& g, double base)
{
    g.Volume = base + 1;
    g.MeanStress = base + 2;
    g.ArtificialViscosity = base + 3;
    g.InternalEnergy = base + 4;
    g.SoundSpeed = base + 5;
    g.Failed = true;
    g.Eroded = base < 5.0;
    for (int k = 0; k < 2; ++k)
        g.ExtraProp[k] = base * 10 + k;
}

// Compared exactly, since saving and loading must give back the same numbers and not merely close
// ones.
void ExpectPoint(const CGaussPoint& a, const CGaussPoint& b)
{
    EXPECT_EQ(a.Volume, b.Volume);
    EXPECT_EQ(a.MeanStress, b.MeanStress);
    EXPECT_EQ(a.ArtificialViscosity, b.ArtificialViscosity);
    EXPECT_EQ(a.InternalEnergy, b.InternalEnergy);
    EXPECT_EQ(a.SoundSpeed, b.SoundSpeed);
    EXPECT_EQ(a.Failed, b.Failed);
    EXPECT_EQ(a.Eroded, b.Eroded);
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(a.ExtraProp[k], b.ExtraProp[k]);
}

// A body of the keyword with two extra slots (ids 3 and 23) and two nodes.
std::unique_ptr<CBody> ElementBody(const char* keyword, std::uint16_t code)
{
    // The body is put together by hand instead of through Initial, so the fields the restart
    // record depends on, such as the type code, the slot table and the counts, are all filled in
    // here.
    std::unique_ptr<CBody> b(CreateBodyByKeyword(keyword));
    b->Title = "skin";
    b->MatID = 1;
    b->ElementType = code;
    b->ExtraPropCount = 2;
    (*b)[MPM::DevStressXX] = 0;
    (*b)[MPM::EffectivePlasticStrain] = 1;
    b->Nodes.resize(8);
    b->NodeCount = 8;
    for (unsigned i = 0; i < 8; ++i) {
        b->Nodes[i].Position[0] = i;
        b->Nodes[i].Mass = 0.5;
        // One axis is fixed per node, in turn: node 4 has axis 4 % 3 = 1. A reader that mixed up
        // the axes or the nodes would not get this pattern back.
        b->Nodes[i].Fixed[i % 3] = true;
    }
    return b;
}

bool LoadBody(CBody& b, const std::string& path)
{
    bool ok = false;
    // Read passes the open file to the callable, so the result is carried out through a captured
    // variable.
    Read(path, [&](CDatabaseFile& f) { ok = b.Unserialize(f); });
    return ok;
}

} // namespace

TEST(HexahedronRestart, HexahedronBodyRoundTrip)
{
    auto b = ElementBody("BlockForFEM", BodyCode::Hexahedra);
    b->Hexahedra.resize(2);
    b->ElementCount = 2;
    for (unsigned e = 0; e < 2; ++e) {
        CHexahedronElement& h = b->Hexahedra[e];
        // The second element starts one node further on and wraps round, so the two lists differ
        // and every index stays within the eight nodes.
        for (int a = 0; a < 8; ++a)
            h.Node[a] = static_cast<std::uint32_t>((a + e) % 8);
        h.Mass = 3.5 + e;
        // The point gets the slot table of the body and an array of two entries before SetPoint
        // writes to that array.
        h.GaussPoint->ExtraPropPos = b->ExtraParticlePropPos;
        h.GaussPoint->CreateExtraProp(2);
        SetPoint(*h.GaussPoint, 10.0 * e);
    }
    bool ok = false;
    const std::string path = Write("hex_body", [&](CDatabaseFile& f) { ok = b->Serialize(f); });
    ASSERT_TRUE(ok);

    std::unique_ptr<CBody> r(CreateBodyByKeyword("BlockForFEM"));
    ASSERT_TRUE(LoadBody(*r, path));
    EXPECT_EQ(r->ElementType, BodyCode::Hexahedra);
    ASSERT_EQ(r->ElementCount, 2u);
    ASSERT_EQ(r->NodeCount, 8u);
    // The test sets no counts on the saved body, so the loaded ones must come from the flags. The
    // bases are 0 and 10: both elements are failed, only the first is eroded.
    EXPECT_EQ(r->ErodedCount, 1u);
    EXPECT_EQ(r->FailedCount, 2u);
    EXPECT_TRUE(r->Nodes[4].Fixed[1]);
    for (unsigned e = 0; e < 2; ++e) {
        const CHexahedronElement& h = r->Hexahedra[e];
        for (int a = 0; a < 8; ++a)
            EXPECT_EQ(h.Node[a], b->Hexahedra[e].Node[a]);
        EXPECT_EQ(h.Mass, b->Hexahedra[e].Mass);
        ExpectPoint(*h.GaussPoint, *b->Hexahedra[e].GaussPoint);
        // A loaded point must refer to the table of its own body; a pointer into the saved body
        // would dangle once that one is gone.
        EXPECT_EQ(h.GaussPoint->ExtraPropPos, r->ExtraParticlePropPos);
    }

    // "FEMElement" carries a group type code but no group length: a reader
    // finds it by name, also after a record it does not know.
    const std::vector<unsigned char> bytes = Gunzip(path);
    // The name (not "FEMElementProp"), its group type code, then the count.
    const std::string key = std::string("FEMElement") + char(CDatabaseFile::TypeGroup);
    auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    ASSERT_NE(at, bytes.end());
    // pos is the index of the type code, the last byte of the key, so the count starts one byte
    // later. It is copied with memcpy because it may lie at an address that is not aligned for a
    // 64-bit integer.
    const std::size_t pos = static_cast<std::size_t>(at - bytes.begin()) + key.size() - 1;
    std::int64_t count = 0;
    std::memcpy(&count, &bytes[pos + 1], 8);
    // If a group length had been written, it would stand here in place of the element count.
    EXPECT_EQ(count, 2);
}

TEST(HexahedronRestart, ElementsAreFoundByNameAfterAnUnknownRecord)
{
    auto b = ElementBody("PointForFEM", BodyCode::Hexahedra);
    b->Hexahedra.resize(1);
    b->ElementCount = 1;
    CHexahedronElement& h = b->Hexahedra[0];
    // The corners are named in reverse, so node 0 must come back as 7 and an untouched default of
    // 0 cannot pass.
    for (int a = 0; a < 8; ++a)
        h.Node[a] = static_cast<std::uint32_t>(7 - a);
    h.GaussPoint->ExtraPropPos = b->ExtraParticlePropPos;
    h.GaussPoint->CreateExtraProp(2);
    SetPoint(*h.GaussPoint, 4.0);
    bool ok = false;
    const std::string path = Write("hex_unknown", [&](CDatabaseFile& f) {
        // An unknown group goes in front of the body. The reader has to step over it as a whole
        // and still find the records it knows.
        f.WriteNameAndType("SomethingNew", CDatabaseFile::TypeGroup);
        f.BeginWritingGroup();
        f.WriteFloat64(1.0);
        f.EndWritingGroup();
        ok = b->Serialize(f);
    });
    ASSERT_TRUE(ok);
    std::unique_ptr<CBody> r(CreateBodyByKeyword("PointForFEM"));
    ASSERT_TRUE(LoadBody(*r, path));
    ASSERT_EQ(r->ElementCount, 1u);
    EXPECT_EQ(r->Hexahedra[0].Node[0], 7u);
    ExpectPoint(*r->Hexahedra[0].GaussPoint, *h.GaussPoint);
}

TEST(HexahedronRestart, MembraneBodyRoundTrip)
{
    auto b = ElementBody("PointForMembrane", BodyCode::Membranes);
    b->Membranes.resize(2);
    b->MembraneCount = 2;
    for (unsigned e = 0; e < 2; ++e) {
        CMembraneElement& m = b->Membranes[e];
        // The second element starts at node 2, so the two share nodes 2 and 3 but have different
        // lists. As a triangle it then repeats its third node, 4, as the fourth.
        for (int a = 0; a < 4; ++a)
            m.Node[a] = static_cast<std::uint32_t>(a + 2 * e);
        m.Area = 0.25 + e;
        m.Mass = 1.5 + e;
        m.Thickness = 0.01 * (e + 1);
        m.Triangle = e == 1;
        if (m.Triangle)
            m.Node[3] = m.Node[2];
        // A membrane is its own integration point, so the table, the array and the state are set
        // on the element directly.
        m.ExtraPropPos = b->ExtraParticlePropPos;
        m.CreateExtraProp(2);
        // The bases are 3 and 13, so only the first membrane is eroded while both are failed. This
        // gives the counts 1 and 2 checked after loading.
        SetPoint(m, 3.0 + 10.0 * e);
    }
    bool ok = false;
    const std::string path = Write("membrane_body", [&](CDatabaseFile& f) { ok = b->Serialize(f); });
    ASSERT_TRUE(ok);
    std::unique_ptr<CBody> r(CreateBodyByKeyword("PointForMembrane"));
    ASSERT_TRUE(LoadBody(*r, path));
    ASSERT_EQ(r->MembraneCount, 2u);
    EXPECT_EQ(r->ErodedCount, 1u);
    EXPECT_EQ(r->FailedCount, 2u);
    for (unsigned e = 0; e < 2; ++e) {
        const CMembraneElement& m = r->Membranes[e];
        const CMembraneElement& o = b->Membranes[e];
        for (int a = 0; a < 4; ++a)
            EXPECT_EQ(m.Node[a], o.Node[a]);
        EXPECT_EQ(m.Area, o.Area);
        EXPECT_EQ(m.Mass, o.Mass);
        EXPECT_EQ(m.Thickness, o.Thickness);
        EXPECT_EQ(m.Triangle, o.Triangle);
        ExpectPoint(m, o);
    }

    // An element naming a node the body does not have is damage.
    b->Membranes[0].Node[1] = 8;
    // The nodes have the indices 0 to 7, so 8 is the first one past the end. The result of writing
    // is not checked here; it is the reader that has to refuse, before anything uses the index.
    const std::string damaged = Write("membrane_damaged", [&](CDatabaseFile& f) { ok = b->Serialize(f); });
    std::unique_ptr<CBody> d(CreateBodyByKeyword("PointForMembrane"));
    EXPECT_FALSE(LoadBody(*d, damaged));
}
