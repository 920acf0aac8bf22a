/*
 * Checks thin shell elements, the bodies that mesh them and layered shell particles against values
 * worked out by hand. The element tests feed chosen node positions and velocities to an element,
 * with a probe material standing where the real one would, so the stress is known and the nodal
 * forces and moments can be predicted. The body tests go through a common builder that creates a
 * body from its keyword, redirects its console output to a string and runs its set-up, after which
 * the mesh or the refusal text is compared. The probe's counters and stresses build up over calls,
 * so a test makes a new element and probe for each case.
 */
#include "body/ShellBLTElement.h"
#include "body/ShellBodies.h"
#include "body/ShellParticle.h"
#include "body/BodyFactory.h"
#include "domain/PointProperty.h"
#include "material/MatGeneric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Slot table of the layer points: deviatoric stresses and strains.
struct LayerTable
{
    // Indexed by property id. An entry of -1 means the layer point has no slot for that property;
    // the ids from DevStressXX to StrainXY get consecutive slots from 0, so they must stay
    // contiguous in the enumeration.
    std::int8_t Pos[MPM::ExtraParticlePropertySum];
    LayerTable()
    {
        for (auto& p : Pos)
            p = -1;
        for (int id = MPM::DevStressXX; id <= MPM::StrainXY; ++id)
            Pos[id] = static_cast<std::int8_t>(id - MPM::DevStressXX);
    }
};
const LayerTable Table;
// Both ends of the id range count, hence the + 1; the last slot, that of StrainXY, is Slots - 1.
constexpr std::uint8_t Slots = MPM::StrainXY - MPM::DevStressXX + 1;

// Either a linear material (every stress component gains Modulus times its
// strain increment) or, with Fixed set, a prescribed stress; records the
// largest strain increment it was given.
struct ProbeMaterial : CMatGeneric
{
    // With Fixed set the stress is overwritten on each call, so the strain has no influence on it.
    // Otherwise it builds up from call to call in the point's own slots, which therefore have to
    // exist before the first call. The increment is recorded in both modes.
    void UpdateStress(double (&de)[6], double (&)[6], CGaussPoint* point, double, double, double, double,
                      double) override
    {
        CGaussPoint& g = *point;
        // Turns position k of the increment into a property id. Stress uses the same order, so a
        // change here must be made there as well.
        static const MPM::ExtraParticleProperty Order[6] = {MPM::DevStressXX, MPM::DevStressYY, MPM::DevStressZZ,
                                                            MPM::DevStressYZ, MPM::DevStressXZ, MPM::DevStressXY};
        for (int k = 0; k < 6; ++k) {
            // The absolute value makes a compressive increment count as much as a tensile one.
            MaxIncrement = std::max(MaxIncrement, std::fabs(de[k]));
            if (Fixed)
                g[Order[k]] = Stress[k];
            else
                g[Order[k]] += Modulus * de[k];
        }
        ++Calls;
    }
    double SoundSpeed(double, CGaussPoint*) override { return 1.0; }
    double ShearSoundSpeed(double) override { return 1.0; }

    bool Fixed = false;
    double Modulus = 1.0e9;
    // xx, yy, zz, yz, zx, xy
    double Stress[6] = {0, 0, 0, 0, 0, 0};
    double MaxIncrement = 0.0;
    // Goes up by one per layer point and step, not per element.
    int Calls = 0;
};

// An element that frees its layer points' extra arrays when it goes, as the
// owning body does.
struct OwnedElement : CShellBLTElement
{
    // Runs before the base class destructor, while the layer points still exist. The number to
    // release is read from the element itself, so it follows what was allocated.
    ~OwnedElement() { ReleaseGaussPoints(static_cast<int>(GaussPointCount)); }
};

// Gives an element its mass and layers without a body, at a density of 1000. The area is taken as
// told and is not compared with any node positions. For 3 layers, thickness 0.05 and area 0.5 the
// volume is 0.025, the mass 25 and each layer holds about 0.00833.
void MakeElement(CShellBLTElement& e, unsigned layers, double thickness, double area)
{
    // Has to come first, as the loop below writes into the points.
    e.AllocateGaussPoints(layers);
    e.Thickness = thickness;
    e.Volume = area * thickness;
    e.Mass = e.Volume * 1000.0;
    for (unsigned k = 0; k < layers; ++k) {
        e.GaussPoints[k].ExtraPropPos = Table.Pos;
        e.GaussPoints[k].CreateExtraProp(Slots);
        e.GaussPoints[k].Volume = e.Volume / layers;
    }
}

// c must not be the same array as a or b, because c[0] is written before a[0] and b[0] are read
// for the other two components.
void Cross(const double* a, const double* b, double* c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

// Serves as both the translational and the angular velocities of nodes at rest.
const double Zero[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
const double NoHourglass[3] = {0, 0, 0};

// The frame and shape terms of an element at rest at x.
ShellWork Frame(CShellBLTElement& e, const double (&x)[4][3])
{
    ShellWork w;
    e.LocalFrame(x, w);
    e.StrainDisplacement(x, Zero, Zero, 1e-6, w);
    return w;
}

} // namespace

// No layer points are allocated: the frame and the shape terms depend on geometry alone, so a
// plain element without the releasing destructor will do.
TEST(ShellElement, UnitSquareFrameAndShapeTerms)
{
    CShellBLTElement e;
    const double x[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const ShellWork w = Frame(e, x);
    const double expected[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(e.E1[k], expected[0][k], 1e-15);
        EXPECT_NEAR(e.E2[k], expected[1][k], 1e-15);
        EXPECT_NEAR(e.E3[k], expected[2][k], 1e-15);
    }
    // For this square the values are half the differences across the diagonals: (y1 - y3) / 2 =
    // -0.5, (y2 - y0) / 2 = 0.5, (x3 - x1) / 2 = -0.5 and (x0 - x2) / 2 = -0.5, with nodes counted
    // from 0.
    const double p[4] = {-0.5, 0.5, -0.5, -0.5};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(w.P[k], p[k], 1e-15) << k;
    EXPECT_NEAR(w.Area, 1.0, 1e-15);
    EXPECT_NEAR(e.ShellArea, 1.0, 1e-15);
    EXPECT_NEAR(e.SizeRatio, 1.0, 1e-15);
}

TEST(ShellElement, LayerTableHoldsTheGaussLegendreRules)
{
    const double p4[4] = {-0.86113631159405, -0.33998104358486, 0.33998104358486, 0.86113631159405};
    const double w4[4] = {0.347854845137454, 0.652145154862546, 0.652145154862546, 0.347854845137454};
    for (int i = 0; i < 4; ++i) {
        // Compared exactly, without tolerance, so the table must hold the very same decimals.
        EXPECT_EQ(ShellLayers::Points(4)[i], p4[i]);
        EXPECT_EQ(ShellLayers::Weights(4)[i], w4[i]);
    }
    // Layer counts outside the table give a null pointer, here one below and one above the valid
    // range.
    EXPECT_EQ(ShellLayers::Points(0), nullptr);
    EXPECT_EQ(ShellLayers::Weights(6), nullptr);
    // Each rule integrates polynomials up to degree 2n - 1 on [-1, 1].
    for (unsigned n = 1; n <= ShellLayers::MaxLayers; ++n)
        for (unsigned d = 0; d < 2 * n; ++d) {
            double s = 0.0;
            for (unsigned i = 0; i < n; ++i)
                s += ShellLayers::Weights(n)[i] * std::pow(ShellLayers::Points(n)[i], d);
            // The integral of x^d over [-1, 1] is 0 for odd d and 2 / (d + 1) for even d. With two
            // points at about +-0.57735 and weights 1, d = 2 gives 2 * 0.33333 = 2/3. For one
            // point at 0, pow(0, 0) is 1, so d = 0 yields the weight itself, 2.
            EXPECT_NEAR(s, d % 2 ? 0.0 : 2.0 / (d + 1), 1e-13) << n << " " << d;
        }
}

// Rigid motions give no strain and no force: a translation, and a plate
// spinning in its own plane while its nodes move for 100 steps.
TEST(ShellElement, RigidMotionsGiveNoStrain)
{
    struct Motion
    {
        const char* name;
        double v[3];
        double spin; // angular velocity about the plate normal
    };
    const Motion motions[] = {{"translation", {3.0, -2.0, 5.0}, 0.0}, {"in-plane spin", {0, 0, 0}, 200.0}};
    for (const Motion& motion : motions) {
        // A new element and probe per motion, so stresses, Calls and MaxIncrement start afresh and
        // a failure belongs to the motion named in the message.
        OwnedElement e;
        MakeElement(e, 3, 0.05, 0.5);
        double x[4][3] = {{0.1, 0.2, 0.3}, {0.9, 0.25, 0.3}, {1.0, 0.8, 0.3}, {0.05, 0.7, 0.3}};
        ProbeMaterial mat;
        const double dt = 1e-5, c[2] = {0.5, 0.5};
        double f[4][3], m[4][3], v[4][3], w[4][3];
        for (int step = 0; step < 100; ++step) {
            for (int a = 0; a < 4; ++a) {
                // Velocity of a rigid rotation about c added to the translation. With spin 200,
                // node 0 at (0.1, 0.2) starts with vx = -200 * (0.2 - 0.5) = 60 and vy = 200 *
                // (0.1 - 0.5) = -80.
                v[a][0] = motion.v[0] - motion.spin * (x[a][1] - c[1]);
                v[a][1] = motion.v[1] + motion.spin * (x[a][0] - c[0]);
                v[a][2] = motion.v[2];
                w[a][0] = w[a][1] = 0.0;
                // The nodes must turn at the same rate as the plate, or the rotation would not be
                // a rigid one.
                w[a][2] = motion.spin;
                // Cleared in each step so that the checks below see the forces of that step alone.
                for (int k = 0; k < 3; ++k)
                    f[a][k] = m[a][k] = 0.0;
            }
            // Positions and velocities belong to the same instant here, which is why the nodes are
            // moved only afterwards. Moving along the tangent stretches the spinning plate by a
            // factor of about 1 + 2e-6 per step (an angle of 0.002), but the velocity field stays
            // a pure rotation of the current shape, so the strain rate is still zero.
            e.NodalForceShell201(x, v, w, &mat, false, 3, dt, 0, NoHourglass, f, m);
            for (int a = 0; a < 4; ++a)
                for (int k = 0; k < 3; ++k) {
                    // The bound is wide: increments below 1e-18 times the modulus of 1e9 add less
                    // than 1e-9 per call, so less than 1e-7 to a layer's stress over the 100
                    // steps.
                    EXPECT_NEAR(f[a][k], 0.0, 1e-3) << motion.name;
                    EXPECT_NEAR(m[a][k], 0.0, 1e-3) << motion.name;
                    x[a][k] += v[a][k] * dt;
                }
        }
        // 100 steps times 3 layers, which shows that the material was really asked at each layer
        // point.
        EXPECT_EQ(mat.Calls, 300) << motion.name;
        // Velocities of about 1 over 1e-5 s: round-off is some 1e-21.
        EXPECT_LT(mat.MaxIncrement, 1e-18) << motion.name;
    }
}

// The element's forces and moments do no work in a rigid rotation: they sum
// to zero and so do their moments about the centre. This fixes the sign of
// every term, among them the transverse shear on the node moments.
TEST(ShellElement, ForcesAndMomentsAreInEquilibrium)
{
    struct Case
    {
        const char* name;
        unsigned layers;
        double x[4][3];
    };
    // The triangle is written as a quadrilateral whose last two nodes coincide. The tilted case
    // lies at 45 degrees to the x axis, so a mix-up between local and global axes shows up in its
    // forces.
    const Case cases[] = {
        {"distorted quadrilateral", 3, {{0, 0, 0}, {1.2, 0.1, 0}, {1.0, 0.9, 0}, {-0.1, 1.1, 0}}},
        {"triangle", 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}}},
        {"tilted quadrilateral", 1, {{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}}},
    };
    for (const Case& c : cases) {
        OwnedElement e;
        MakeElement(e, c.layers, 0.1, 1.0);
        ProbeMaterial mat;
        // The nodes are at rest, so a linear material would see no strain and return no force; the
        // prescribed stress is what loads the element.
        mat.Fixed = true;
        // In the order xx, yy, zz, yz, zx, xy. The thickness component is zero, and the two
        // transverse shears differ so that swapping them would be noticed.
        const double stress[6] = {5e6, -2e6, 0, 3e6, 4e6, 2e6};
        std::copy(stress, stress + 6, mat.Stress);
        double f[4][3] = {}, m[4][3] = {};
        e.NodalForceShell201(c.x, Zero, Zero, &mat, false, static_cast<std::uint16_t>(c.layers), 1e-6, 0, NoHourglass, f,
                             m);
        // The centre is the plain mean of the four nodes, so the triangle's repeated node counts
        // twice and gives (0.25, 0.5). This does no harm: once the forces sum to zero, their total
        // moment is the same about any point.
        double F[3] = {0, 0, 0}, M[3] = {0, 0, 0}, centre[3] = {0, 0, 0};
        for (int a = 0; a < 4; ++a)
            for (int k = 0; k < 3; ++k)
                centre[k] += 0.25 * c.x[a][k];
        double scale = 0.0;
        for (int a = 0; a < 4; ++a) {
            double r[3], rf[3];
            for (int k = 0; k < 3; ++k)
                r[k] = c.x[a][k] - centre[k];
            Cross(r, f[a], rf);
            for (int k = 0; k < 3; ++k) {
                F[k] += f[a][k];
                // A node contributes the moment of its force about the centre and its own nodal
                // moment; neither part needs to vanish in the sum by itself.
                M[k] += rf[k] + m[a][k];
                scale = std::max(scale, std::fabs(f[a][k]));
            }
        }
        // Without this an element that returned no force at all would pass, since zero sums meet a
        // zero tolerance. It also gives the relative tolerances below a meaningful size.
        ASSERT_GT(scale, 1e4) << c.name;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(F[k], 0.0, 1e-9 * scale) << c.name;
            EXPECT_NEAR(M[k], 0.0, 1e-9 * scale) << c.name;
        }
        if (c.layers == 1) {
            // At z = 0 the moments come from the transverse shear alone:
            // A Q / 4 on every node about both in-plane axes.
            const double A = e.ShellArea, Q[2] = {3e6 * 0.1, 4e6 * 0.1};
            for (int a = 0; a < 4; ++a)
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(m[a][k], 0.25 * A * (Q[0] * e.E1[k] - Q[1] * e.E2[k]), 1e-6) << a;
        }
    }
}

// Half of the 2 by 1 rectangle is 1. The zero-length edge between the last two nodes must not
// upset the normal, which still points along +z.
TEST(ShellElement, TriangleHasHalfTheArea)
{
    CShellBLTElement e;
    const double x[4][3] = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 1, 0}};
    const ShellWork w = Frame(e, x);
    EXPECT_NEAR(w.Area, 1.0, 1e-14);
    EXPECT_NEAR(e.E3[2], 1.0, 1e-14);
}

// ------------------------------------------------------------ shell bodies

namespace {

// Keeps the body together with the streams its messages go to.
struct Built
{
    std::unique_ptr<CBody> Body;
    bool Ok = false;
    std::ostringstream Console, Log;
};

// prop is taken by value, so the name and type can be filled in without touching the caller's
// settings. The name B is the one that the expected messages quote.
std::unique_ptr<Built> Build(const std::string& keyword, CParseXMP::BodyProp prop, double density = 1000.0)
{
    // Held on the heap so that the address of Console, which the body keeps, stays the same when
    // the result is handed to the caller.
    auto b = std::make_unique<Built>();
    b->Body.reset(CreateBodyByKeyword(keyword));
    // Set before Initial, because the refusal messages are written during that call.
    b->Body->Console = &b->Console;
    prop.Name = "B";
    prop.Type = keyword;
    b->Ok = b->Body->Initial(prop, 1, density, b->Log);
    return b;
}

// The angle is in degrees despite its key: 90 gives a quarter and 360 a closed ring. Nodes lie on
// the mid-surface, at 1.05 - 0.1 / 2 = 1.0.
CParseXMP::BodyProp Cylinder(double radian, const std::string& type = "Shell201", int layers = 3)
{
    CParseXMP::BodyProp p;
    p.ElementType = type;
    p.nbGaussPoint = layers;
    p.Geometry = {{"radius", 1.05}, {"thickness", 0.1}, {"radian", radian}, {"height", 2.0},
                  {"dp", 0.25},     {"generatrix_direction", 2}};
    return p;
}

std::map<std::string, double> PointEntry(int id, double x, double y, int disp = 0, int rot = 0)
{
    return {{"node_id", id}, {"x", x}, {"y", y}, {"z", 0.0}, {"DispBC", disp}, {"RotBC", rot}};
}

// A right triangle with legs of 1. The element's id0 to id3 count points from 1 while node_id
// counts from 0, and naming point 3 twice is what makes it a triangle. Only the first point
// carries fix codes.
CParseXMP::BodyProp Triangle()
{
    CParseXMP::BodyProp p;
    p.Geometry = {{"Thickness", 0.01}};
    p.Points = {PointEntry(0, 0, 0, 4, 7), PointEntry(1, 1, 0), PointEntry(2, 0, 1)};
    p.Elements = {{{"element_id", 0}, {"id0", 1}, {"id1", 2}, {"id2", 3}, {"id3", 3}}};
    return p;
}

} // namespace

TEST(ShellBodies, CylinderMeshCountsAndIndices)
{
    // The arc length 1.571 over the spacing 0.25 is about 6.3, so 6 elements around; the height
    // 2.0 gives 8 along. That is 7 * 9 = 63 nodes and 6 * 8 = 48 elements.
    auto arc = Build("CylinderForFEM", Cylinder(90));
    ASSERT_TRUE(arc->Ok) << arc->Console.str();
    const CBody& a = *arc->Body;
    EXPECT_EQ(a.ElementType, BodyCode::Shells);
    EXPECT_EQ(a.RotNodes.size(), 63u);
    EXPECT_EQ(a.NodeCount, 63u);
    EXPECT_EQ(a.Shells.size(), 48u);
    EXPECT_EQ(a.ElementCount, 48u);
    EXPECT_EQ(a.ShellCount, 48u);
    EXPECT_EQ(a.nbGaussPoint, 3);
    // Nodes are numbered around the arc first, so index 6 is the seventh and last node of the
    // first row, at 90 degrees.
    EXPECT_NEAR(a.RotNodes[6].Position[0], 0.0, 1e-7);
    EXPECT_NEAR(a.RotNodes[6].Position[1], 1.0, 1e-12);
    // The mass of the elements is on the nodes; each layer holds its share
    // of the element volume.
    double nodeMass = 0.0, shellMass = 0.0;
    for (const CMPMFENodeRot& n : a.RotNodes)
        nodeMass += n.Mass;
    for (const CShellBLTElement& s : a.Shells) {
        shellMass += s.Mass;
        EXPECT_NEAR(s.GaussPoints[0].Volume + s.GaussPoints[1].Volume + s.GaussPoints[2].Volume, s.Volume, 1e-15);
    }
    EXPECT_NEAR(nodeMass, shellMass, 1e-9 * shellMass);

    // The circumference 6.283 gives 25 elements around. A closed ring has no second node at the
    // seam, so a row has 25 nodes and not 26: 25 * 9 = 225 nodes, 25 * 8 = 200 elements.
    auto ring = Build("CylinderForFEM", Cylinder(360));
    ASSERT_TRUE(ring->Ok);
    const CBody& r = *ring->Body;
    EXPECT_EQ(r.RotNodes.size(), 225u);
    EXPECT_EQ(r.Shells.size(), 200u);
    for (unsigned k = 0; k < 8; ++k) {
        // The last element of row k joins the row's end to its start. For k = 0 its nodes are 24,
        // 0, 25 and 49; for k = 7 they are 199, 175, 200 and 224, the last being the final node of
        // the mesh.
        const std::uint32_t* n = r.Shells[25 * k + 24].Node;
        EXPECT_EQ(n[0], 25 * k + 24);
        EXPECT_EQ(n[1], 25 * k);
        EXPECT_EQ(n[2], 25 * k + 25);
        EXPECT_EQ(n[3], 25 * k + 49);
    }

    // The same geometry with the membrane type succeeds too, but leaves the shell list empty and
    // counts no nodes.
    auto membrane = Build("CylinderForFEM", Cylinder(90, "Membrane2"));
    ASSERT_TRUE(membrane->Ok);
    EXPECT_EQ(membrane->Body->ElementType, BodyCode::CylinderMembranes);
    EXPECT_TRUE(membrane->Body->Shells.empty());
    EXPECT_EQ(membrane->Body->NodeCount, 0u);
}

TEST(ShellBodies, BadCylinderSettingsAreRefused)
{
    struct Row
    {
        const char* key;
        double value;
        int layers;
        const char* message;
        const char* why; // the reason line's text after the body's name
    };
    // Each row spoils one setting of a valid cylinder. A radius of 0.04 is below half the
    // thickness, 0.05, and a height of 0.1 is only 0.4 of a spacing, less than one element. The
    // two radian rows keep the valid 90 and vary the layer count instead.
    const Row rows[] = {
        {"generatrix_direction", 3, 3, "wrong direction for generatrix 3",
         "Geometry generatrix_direction must be one of 0, 1, 2: '3'"},
        {"dp", 0, 3, "dp must be specifed", "Geometry dp_cir and dp_gen must both be given when dp is 0"},
        {"thickness", 0, 3, "Wrong shell geometry of body B", "Geometry thickness must be a positive number: '0'"},
        {"radius", 0.04, 3, "Wrong shell geometry of body B", "Geometry radius must be above half the thickness: '0.04'"},
        {"height", 0.1, 3, "Wrong shell geometry of body B",
         "Geometry radius, radian, height and the spacings must give from 1 to 1e7 elements around and along"},
        {"radian", 90, 6, "nbGaussPoint must be 1 to 5 for body B", "nbGaussPoint must be from 1 to 5: '6'"},
        {"radian", 90, 0, "nbGaussPoint must be 1 to 5 for body B", "nbGaussPoint must be from 1 to 5: '0'"},
    };
    for (const Row& row : rows) {
        CParseXMP::BodyProp p = Cylinder(90, "Shell201", row.layers);
        p.Geometry[row.key] = row.value;
        // With dp at 0 the two separate spacings are needed, and giving just one of them must
        // still be refused.
        if (std::string(row.key) == "dp")
            p.Geometry["dp_cir"] = 0.25; // "dp_gen" stays 0
        auto b = Build("CylinderForFEM", p);
        EXPECT_FALSE(b->Ok) << row.message;
        EXPECT_NE(b->Console.str().find(row.message), std::string::npos) << b->Console.str();
        EXPECT_NE(b->Console.str().find(std::string("*** Input Error *** CylinderForFEM body B: ") + row.why),
                  std::string::npos)
            << b->Console.str();
        EXPECT_TRUE(b->Body->Shells.empty()) << row.message;
    }
}

// Codes 4 and 7 show the scheme: 4 fixes x and y but leaves z free, 7 fixes the three directions,
// and 0 fixes none.
TEST(ShellBodies, PointListsGiveFixCodesAndTriangleMass)
{
    auto b = Build("PointForShell", Triangle());
    ASSERT_TRUE(b->Ok) << b->Console.str();
    const CBody& body = *b->Body;
    ASSERT_EQ(body.Shells.size(), 1u);
    EXPECT_TRUE(body.Shells[0].Triangle);
    EXPECT_EQ(body.ElementCount, 1u);
    EXPECT_EQ(body.ShellCount, 1u);
    const double mass = 0.5 * 0.01 * 1000.0;
    EXPECT_NEAR(body.Shells[0].Mass, mass, 1e-12);
    for (const CMPMFENodeRot& n : body.RotNodes) {
        // The mass is 0.5 * 0.01 * 1000 = 5, and a node gets a third, about 1.667. The node named
        // twice by the element gets no double share.
        EXPECT_NEAR(n.Mass, mass / 3.0, 1e-12);
        // Mass times thickness squared over 12, shared by three nodes: 5 * 1e-4 / 36, about
        // 1.39e-5.
        EXPECT_NEAR(n.RotaryInertia, mass * 1e-4 / 12.0 / 3.0, 1e-15);
    }
    const CMPMFENodeRot& n0 = body.RotNodes[0];
    EXPECT_TRUE(n0.Fixed[0] && n0.Fixed[1] && !n0.Fixed[2]);
    EXPECT_TRUE(n0.RotFixed[0] && n0.RotFixed[1] && n0.RotFixed[2]);
    EXPECT_FALSE(body.RotNodes[1].Fixed[0] || body.RotNodes[1].RotFixed[2]);
}

TEST(ShellBodies, BadPointListsAreRefused)
{
    using Edit = void (*)(CParseXMP::BodyProp&);
    // Messages count points and elements from 1, so an edit of Points[1] is reported as Point 2.
    // The last two edits try the ids just outside the valid 1 to 3.
    const std::pair<Edit, const char*> edits[] = {
        {[](CParseXMP::BodyProp& p) { p.Points[1]["DispBC"] = 8; }, "Point 2 DispBC must be one of 0 to 7: '8'"},
        {[](CParseXMP::BodyProp& p) { p.Points[2]["RotBC"] = -1; }, "Point 3 RotBC must be one of 0 to 7: '-1'"},
        {[](CParseXMP::BodyProp& p) { p.Points[1]["node_id"] = 2; },
         "Point 2 node_id must be 1, its place in the list counted from 0: '2'"},
        {[](CParseXMP::BodyProp& p) { p.Elements[0]["element_id"] = 1; },
         "Element 1 element_id must be 0, its place in the list counted from 0: '1'"},
        {[](CParseXMP::BodyProp& p) { p.Elements[0]["id2"] = 4; },
         "Element 1 id2 must be a point of the list (1 to 3): '4'"},
        {[](CParseXMP::BodyProp& p) { p.Elements[0]["id0"] = 0; },
         "Element 1 id0 must be a point of the list (1 to 3): '0'"},
    };
    for (const auto& [edit, why] : edits) {
        CParseXMP::BodyProp p = Triangle();
        edit(p);
        auto b = Build("PointForShell", p);
        EXPECT_FALSE(b->Ok);
        // The whole output is compared, so one bad field must give exactly one reason line.
        EXPECT_EQ(b->Console.str(), std::string("There is error in the element list of body B\n"
                                                "*** Input Error *** PointForShell body B: ") +
                                        why + "\n");
    }
    CParseXMP::BodyProp p = Triangle();
    // The point list is still present and valid, yet an unreadable file refuses the body; the list
    // is no fallback.
    p.PointFile = "/nonexistent/shell.txt";
    auto b = Build("PointForShell", p);
    EXPECT_FALSE(b->Ok);
    EXPECT_EQ(b->Console.str(), "Can't read the file /nonexistent/shell.txt\n*** Input Error *** PointForShell body B: "
                                "Geometry file cannot be read: '/nonexistent/shell.txt'\n");
}

// ------------------------------------------------------------ shell particles

TEST(ShellParticleBodies, SettingsMarkTheBodyOrAreRefused)
{
    struct Row
    {
        const char* keyword;
        std::map<std::string, double> geometry;
        const char* model;
        bool ok;
        const char* message;
    };
    const std::map<std::string, double> cylinder = {{"radius", 1.0}, {"height", 1.0}, {"radian", 360},
                                                    {"dp", 0.1},     {"thickness", 0.01}};
    const std::map<std::string, double> rectangle = {{"dp", 0.1}, {"thickness", 0.01}, {"length", 1}, {"width", 1}};
    // Works on a copy of the map, so the calls can be nested and the two base geometries stay
    // valid for the other rows.
    auto with = [](std::map<std::string, double> g, const char* key, double v) {
        g[key] = v;
        return g;
    };
    // The base cylinder gives no generatrix_direction and is accepted. Here the direction may be 0
    // to 3, whereas the meshed cylinder above stops at 2.
    const Row rows[] = {
        {"CylinderForShellParticle", cylinder, "ShellParticle", true, ""},
        {"RectangluarForShellParticle", rectangle, "ShellParticle", true, ""},
        {"CylinderForShellParticle", with(with(cylinder, "dp", 0), "dp_cir", 0.1), "ShellParticle", false,
         "dp must be specifed\n*** Input Error *** CylinderForShellParticle body B: Geometry dp_cir and dp_gen must "
         "both be given when dp is 0\n"},
        {"CylinderForShellParticle", with(cylinder, "generatrix_direction", 4), "ShellParticle", false,
         "wrong direction for generatrix 4\n*** Input Error *** CylinderForShellParticle body B: Geometry "
         "generatrix_direction must be one of 0, 1, 2, 3: '4'\n"},
        {"RectangluarForShellParticle", with(rectangle, "thickness", 0), "ShellParticle", false,
         "Wrong Setting for dp or h\n*** Input Error *** RectangluarForShellParticle body B: Geometry thickness must "
         "be a positive number: '0'\n"},
        {"RectangluarForShellParticle", with(rectangle, "dp", -1), "ShellParticle", false,
         "Wrong Setting for dp or h\n*** Input Error *** RectangluarForShellParticle body B: Geometry dp must be a "
         "positive number: '-1'\n"},
    };
    for (const Row& row : rows) {
        CParseXMP::BodyProp p;
        p.Geometry = row.geometry;
        p.ElementType = row.model;
        p.nbGaussPoint = 3;
        auto b = Build(row.keyword, p);
        EXPECT_EQ(b->Ok, row.ok) << row.keyword << " " << row.message;
        // An accepted body must print nothing, as its expected message is empty.
        EXPECT_EQ(b->Console.str(), row.message);
        if (row.ok) {
            EXPECT_EQ(b->Body->ElementType, BodyCode::ShellParticles);
            EXPECT_EQ(b->Body->nbGaussPoint, 3);
            // Shell particles are not finite element nodes, so the node count stays 0.
            EXPECT_EQ(b->Body->NodeCount, 0u);
        }
    }
}

TEST(ShellParticle, FailureAndErosionFollowTheThroughThicknessPoints)
{
    CShellParticle s;
    s.Initial(3);
    s.Initial(3); // the first array is released
    // Failure needs the full set of points: two out of three leave the particle intact, and the
    // third one fails it.
    s.Points[0].Failed = s.Points[1].Failed = true;
    s.CheckFailure(3);
    EXPECT_FALSE(s.Failed);
    s.Points[2].Failed = true;
    s.CheckFailure(3);
    EXPECT_TRUE(s.Failed);
    // One point marked as eroded is enough to erode the particle, unlike failure.
    s.Points[1].Eroded = true;
    s.CheckEroded(3);
    EXPECT_TRUE(s.Eroded);
    for (unsigned i = 0; i < 3; ++i) {
        // The slot table is handed over first, then the storage for its slots is created, as in
        // MakeElement.
        s.SetPGP(Table.Pos, i);
        s.GetGaussPoint(i)->CreateExtraProp(Slots);
    }
    // Clearing comes before the array is deleted; in the other order Points would dangle during
    // Clear.
    s.Clear(3);
    delete[] s.Points;
}
