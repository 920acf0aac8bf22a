/*
 * Checks how a domain fits its background grids to the material: moving and stretching a box,
 * holding faces fixed, the countdown between checks, the mass cut-off, and the tests for points
 * outside or near a face. The fixtures assemble a domain by hand from a grid, bodies with points
 * placed directly in them and, where needed, materials, without going through an input job. A case
 * then moves points or sets flags and compares the new box with numbers worked out by hand.
 * ExpandGrid changes only the box and the cell size; the nodes follow when the grid is created
 * again.
 */
#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "domain/GridTestUtil.h"
#include "material/MatElastic.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

using namespace gridtest;

namespace {

// Gives CBody the Create it needs to be instantiated. It makes nothing, as the tests fill the
// particles or nodes themselves.
class PlainBody : public CBody
{
public:
    bool Create(CParseXMP::BodyProp&) override { return true; }
};

struct P {
    double x, y, z;
};

// A domain owning one grid 0..hi (cell d) and bodies added by the tests.
class DomainGridTest : public ::testing::Test
{
protected:
    // Builds a cube from lo to hi and hands it to dom as a raw pointer. The time factor is set to
    // 1 so that the waits in the tests depend only on distance, cell size and the argument of
    // ExpandGrid. The assertions here end this helper only, not the test that called it.
    void MakeSingleGrid(double lo, double hi, double d)
    {
        CParseXMP in;
        FillInput(in, lo, hi, d);
        // A moving grid, as its record asks (its storage is then made whole).
        in.Grids[0].Cells["MovingGrid"]["enable"] = 1.0;
        dom.Grid = MakeGrid(in).release();
        ASSERT_NE(dom.Grid, nullptr);
        ASSERT_FALSE(dom.Grid->FixedGridSize);
        dom.Grid->MovingTimeFactor = 1.0;
    }

    // Element type 0 stores the points as particles, any other type as finite element nodes. The
    // grid number stays 0 for a single grid; with several, 1 stands for Grids[0] and 2 for
    // Grids[1]. The body is handed to dom, and the returned pointer is for changing its points
    // afterwards.
    PlainBody* AddBody(std::initializer_list<P> points, std::uint16_t elementType = 0, std::uint16_t grid = 0)
    {
        PlainBody* b = new PlainBody;
        b->ElementType = elementType;
        b->GridIndex = grid;
        for (const P& p : points) {
            if (elementType == 0) {
                CParticle q;
                q.Position[0] = p.x;
                q.Position[1] = p.y;
                q.Position[2] = p.z;
                b->Particles.push_back(q);
            } else {
                CMPMFENode n;
                n.Position[0] = p.x;
                n.Position[1] = p.y;
                n.Position[2] = p.z;
                b->Nodes.push_back(n);
            }
        }
        // The domain keeps a plain array of pointers, so it is copied into one a place longer.
        // Only the old array is freed, not the bodies, and pointers returned earlier stay valid.
        CBody** bodies = new CBody*[dom.BodyNum + 1];
        for (unsigned i = 0; i < dom.BodyNum; ++i)
            bodies[i] = dom.Bodies[i];
        bodies[dom.BodyNum] = b;
        delete[] dom.Bodies;
        dom.Bodies = bodies;
        ++dom.BodyNum;
        return b;
    }

    // Meant for one call per domain, since it sets Materials to a new array outright. Only the
    // density matters to the cut-off.
    void AddMaterials(std::initializer_list<double> densities)
    {
        dom.MaterialNum = static_cast<std::uint16_t>(densities.size());
        dom.Materials = new CMatGeneric*[dom.MaterialNum];
        unsigned i = 0;
        for (double d : densities) {
            dom.Materials[i] = new CMatRigid;
            dom.Materials[i++]->Dens = d;
        }
    }

    CDomain dom;
};

TEST_F(DomainGridTest, FixedFacesNeverMove)
{
    MakeSingleGrid(0.0, 1.0, 0.1);
    AddBody({{5.0, 5.0, 5.0}});
    for (bool& f : dom.Grid->NoMoving)
        f = true;
    dom.ExpandGridWait = 3;
    EXPECT_FALSE(dom.ExpandGrid(1.0));
    EXPECT_EQ(dom.ExpandGridWait, 3u); // returned before the countdown
    EXPECT_EQ(dom.Grid->SpanU[0], 1.0);
}

TEST_F(DomainGridTest, CrossingTheHighFaceStretchesTheBox)
{
    MakeSingleGrid(0.0, 2.0, 0.1); // 20 cells per axis
    PlainBody* b = AddBody({{0.5, 0.5, 0.5}, {2.5, 1.5, 1.5}});
    // Points that take no part do not widen the box.
    CParticle eroded;
    // Placed first in the list, so that a box started from the first particle without looking at
    // its flags would reach down to -50.
    eroded.Position[0] = -50.0;
    eroded.Eroded = true;
    b->Particles.insert(b->Particles.begin(), eroded);
    CParticle out;
    out.Position[0] = 50.0;
    out.OutOfGrid = true;
    b->Particles.push_back(out);

    ASSERT_TRUE(dom.ExpandGrid(1.0));
    CGrid& g = *dom.Grid;
    EXPECT_DOUBLE_EQ(g.SpanU[0], 2.5 + 0.2); // margin 0.1 x span 2.0
    EXPECT_DOUBLE_EQ(g.SpanL[0], 0.5);       // the low face moves in
    EXPECT_DOUBLE_EQ(g.DCell[0], (2.7 - 0.5) / 20);
    EXPECT_EQ(g.NumCellX, 20u);
    // y and z did not move; their nearest face is 5 cells away.
    EXPECT_EQ(g.SpanL[1], 0.0);
    EXPECT_EQ(g.SpanU[2], 2.0);
    // x: ceil(0.2 / 0.11) = 2 steps, the smallest of 2, 5, 5.
    EXPECT_EQ(dom.ExpandGridWait, 2u);

    // The grid's own refresh moves the nodes.
    g.Create(false);
    // Read only after Create, because ExpandGrid leaves the nodes where they were.
    EXPECT_DOUBLE_EQ(g.Nodes[g.NumNodeX - 1]->Position[0], 0.5 + 20 * g.DCell[0]);
}

TEST_F(DomainGridTest, CountdownSkipsTheNextChecks)
{
    MakeSingleGrid(0.0, 2.0, 0.1);
    // Fixes the y and z faces, so the wait comes from x alone.
    for (int f = 2; f < 6; ++f)
        dom.Grid->NoMoving[f] = true;
    PlainBody* b = AddBody({{0.5, 0.5, 0.5}, {2.5, 1.5, 1.5}});
    ASSERT_TRUE(dom.ExpandGrid(2.0)); // ceil(0.2 / 0.11 x 2) = 4
    ASSERT_EQ(dom.ExpandGridWait, 4u);
    b->Particles[1].Position[0] = 10.0;
    // The point is already at x = 10, far outside, yet four calls return false and only count
    // down. The fifth looks at the points again and moves the grid.
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(dom.ExpandGrid(2.0)) << k;
    EXPECT_EQ(dom.ExpandGridWait, 0u);
    EXPECT_TRUE(dom.ExpandGrid(2.0));
}

TEST_F(DomainGridTest, ShrinkingBelowTheInputCellSize)
{
    // Both x faces movable: material 1.0 .. 2.05 gives 0.895 .. 2.155 and
    // cells of 0.058 < 0.1, so the box keeps 20 x 0.1, grown equally.
    MakeSingleGrid(0.0, 2.0, 0.1);
    AddBody({{1.0, 0.5, 0.5}, {2.05, 1.5, 1.5}});
    ASSERT_TRUE(dom.ExpandGrid(1.0));
    CGrid& g = *dom.Grid;
    EXPECT_DOUBLE_EQ(g.DCell[0], 0.1);
    // The material with its margin on the crossed side runs from 1.0 to 2.155, a width of 1.155.
    // The missing 0.845 is split evenly, 0.4225 a side, so the box becomes 0.5775 to 2.5775.
    EXPECT_NEAR(g.SpanL[0], 1.0 - (2.0 - (2.155 - 1.0)) / 2, 1e-12);
    EXPECT_NEAR(g.SpanU[0] - g.SpanL[0], 2.0, 1e-12);
}

TEST_F(DomainGridTest, SmallCellsAnchorAtTheFaceThatStays)
{
    MakeSingleGrid(0.0, 2.0, 0.1);
    CGrid& g = *dom.Grid;
    g.NoMoving[0] = true;
    // Twenty cells of 0.2 need a width of 4, much more than the material does. As the low face is
    // fixed at 0, the whole growth goes to the high side.
    g.InitDCell[0] = 0.2;
    AddBody({{1.9, 0.5, 0.5}, {2.05, 1.5, 1.5}});
    ASSERT_TRUE(dom.ExpandGrid(1.0));
    EXPECT_EQ(g.DCell[0], 0.2);
    EXPECT_EQ(g.SpanL[0], 0.0);
    EXPECT_DOUBLE_EQ(g.SpanU[0], 4.0);
}

TEST_F(DomainGridTest, MovingLimitStopsAFaceForGood)
{
    MakeSingleGrid(0.0, 2.0, 0.1);
    CGrid& g = *dom.Grid;
    g.MovingSpanL[0] = -1.0;
    AddBody({{-1.5, 1.0, 1.0}});
    // The point at -1.5 would take the face past its limit of -1. The face is then marked as fixed
    // and stays at 0; it is not moved up to the limit.
    EXPECT_FALSE(dom.ExpandGrid(1.0)); // only the x-low face was crossed
    EXPECT_TRUE(g.NoMoving[0]);
    EXPECT_EQ(g.SpanL[0], 0.0);
    EXPECT_FALSE(dom.ExpandGrid(1.0));
    EXPECT_EQ(g.SpanL[0], 0.0);
}

TEST_F(DomainGridTest, FailedParticlesFollowTheSetting)
{
    MakeSingleGrid(0.0, 2.0, 0.1);
    PlainBody* b = AddBody({{0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}, {3.0, 1.0, 1.0}});
    b->Particles[2].Failed = true;
    EXPECT_FALSE(dom.ExpandGrid(1.0)); // left out: nothing crosses
    // Clears any countdown left by the first call, which would make the second return before it
    // looks at the failed particle.
    dom.ExpandGridWait = 0;
    dom.Grid->MovingWithoutFailedParticle = false;
    EXPECT_TRUE(dom.ExpandGrid(1.0));
}

TEST_F(DomainGridTest, NoActivePointChangesNothing)
{
    MakeSingleGrid(0.0, 1.0, 0.1);
    PlainBody* b = AddBody({{3.0, 3.0, 3.0}});
    b->Particles[0].OutOfGrid = true;
    AddBody({{4.0, 4.0, 4.0}})->Deactive = true;
    EXPECT_FALSE(dom.ExpandGrid(1.0));
    EXPECT_EQ(dom.ExpandGridWait, 0u);
    EXPECT_EQ(dom.Grid->SpanU[0], 1.0);
    // Odd starting values show that the bounds are left as they were passed in when no point takes
    // part, so a caller must set them beforehand.
    double lo[3] = {7, 7, 7}, hi[3] = {8, 8, 8};
    dom.GetParticleRegion(lo, hi);
    EXPECT_EQ(lo[0], 7.0);
    EXPECT_EQ(hi[2], 8.0);
    testing::internal::CaptureStdout();
    dom.CheckGridInput();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(dom.ParticlesOutGrid(), 1u);
}

TEST_F(DomainGridTest, RegionCheckAndNearBoundary)
{
    MakeSingleGrid(0.0, 1.0, 0.1);
    AddBody({{0.5, 0.5, 0.5}, {0.6, 0.4, 1.2}});
    AddBody({{-0.5, 0.5, 0.5}}, 1); // finite-element nodes count too
    double lo[3], hi[3];
    dom.GetParticleRegion(lo, hi);
    EXPECT_EQ(lo[0], -0.5);
    EXPECT_EQ(hi[2], 1.2);
    testing::internal::CaptureStdout();
    dom.CheckGridInput();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "*** INPUT ERROR ***: Particle out of the computational region!\n"
              "*** INPUT ERROR ***: Particle out of the computational region!\n");

    // Near-boundary: only free faces count.
    CDomain d;
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.1);
    // With a boundary on the high x face, the point at x = 0.95 does not count as near, although
    // it is half a cell away.
    in.Grids[0].Cells["XMax"]["boundary"] = 2;
    d.Grid = MakeGrid(in).release();
    PlainBody* b = new PlainBody;
    CParticle p;
    p.Position[0] = 0.95;
    p.Position[1] = p.Position[2] = 0.5;
    b->Particles.push_back(p);
    d.BodyNum = 1;
    d.Bodies = new CBody*[1]{b};
    EXPECT_FALSE(d.NearBoundary());
    b->Particles[0].Position[1] = 0.05; // near the free y-low face
    EXPECT_TRUE(d.NearBoundary());
    b->Particles[0].Eroded = true;
    EXPECT_FALSE(d.NearBoundary());
}

TEST_F(DomainGridTest, CutOffScalesByTheLightestCellMass)
{
    MakeSingleGrid(0.0, 1.0, 0.1);
    const double base = dom.Grid->MassCutOff;
    dom.SetCutOff(); // no material: unchanged
    EXPECT_EQ(dom.Grid->MassCutOff, base);
    AddMaterials({7800.0, 9000.0});
    // The lightest material decides: a cell of volume 0.001 at density 7800 weighs 7.8, which is
    // the factor. Density 9000 would give 9.
    dom.SetCutOff();
    EXPECT_NEAR(dom.Grid->MassCutOff, base * 7.8, base * 1e-12);

    CDomain light;
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.1);
    light.Grid = MakeGrid(in).release();
    light.MaterialNum = 1;
    light.Materials = new CMatGeneric*[1]{new CMatRigid};
    light.Materials[0]->Dens = 1000.0; // one cell weighs 1.0
    light.SetCutOff();
    EXPECT_DOUBLE_EQ(light.Grid->MassCutOff, base);
}

// --- several grids -----------------------------------------------------------------

class MultiGridTest : public DomainGridTest
{
protected:
    // Two grids over the same cube with cells of 0.1 and 0.2, so their cell volumes are 0.001 and
    // 0.008. The bodies and materials are left to each test.
    void SetUp() override
    {
        dom.GridNum = 2;
        dom.Grids = new CGrid*[2];
        const double d[2] = {0.1, 0.2};
        for (int i = 0; i < 2; ++i) {
            CParseXMP in;
            FillInput(in, 0.0, 2.0, d[i]);
            dom.Grids[i] = MakeGrid(in).release();
            dom.Grids[i]->MovingTimeFactor = 1.0;
        }
    }
};

TEST_F(MultiGridTest, CutOffPerGrid)
{
    AddMaterials({500.0, 2000.0});
    const double base = dom.Grids[0]->MassCutOff;
    // The lightest density, 500, gives 0.5 a cell in the first grid and 4 in the second. A factor
    // below 1 is not applied, so the cut-off is raised but not lowered.
    dom.SetCutOff_multigrid();
    EXPECT_DOUBLE_EQ(dom.Grids[0]->MassCutOff, base);       // 0.5 per cell: unchanged
    EXPECT_DOUBLE_EQ(dom.Grids[1]->MassCutOff, base * 4.0); // 0.008 x 500
}

TEST_F(MultiGridTest, OperationsLookAtTheirOwnBodies)
{
    AddBody({{0.5, 0.5, 0.5}}, 0, 1);
    // The point at x = 5 is flagged as out of the grid, so it is left out of the region, which
    // shrinks to the single point at 1, but it is counted by ParticlesOutGrid.
    AddBody({{1.0, 1.0, 1.0}, {5.0, 1.0, 1.0}}, 0, 2)->Particles[1].OutOfGrid = true;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    dom.GetParticleRegion(lo, hi, 1);
    EXPECT_EQ(lo[0], 1.0);
    EXPECT_EQ(hi[0], 1.0);
    EXPECT_EQ(dom.ParticlesOutGrid(0), 0u);
    EXPECT_EQ(dom.ParticlesOutGrid(1), 1u);
    EXPECT_FALSE(dom.NearBoundary(dom.Grids[0], 0));
    dom.Bodies[0]->Particles[0].Position[2] = 1.95;
    EXPECT_TRUE(dom.NearBoundary(dom.Grids[0], 0));
    EXPECT_FALSE(dom.NearBoundary(dom.Grids[1], 1));

    // Grid 0's material leaves its box; grid 1 stays.
    dom.Bodies[0]->Particles[0].Position[0] = 2.5;
    EXPECT_TRUE(dom.ExpandGrid(1.0, 0));
    // One point: margin one cell, the low face moves in, and the 20 cells of
    // 0.1 are kept about 2.5 .. 2.6.
    EXPECT_DOUBLE_EQ(dom.Grids[0]->SpanL[0], 2.55 - 1.0);
    EXPECT_DOUBLE_EQ(dom.Grids[0]->SpanU[0], 2.55 + 1.0);
    EXPECT_EQ(dom.Grids[1]->SpanU[0], 2.0);

    testing::internal::CaptureStdout();
    dom.CheckGridInput_multigrid();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The first grid now spans 1.55 to 3.55 in x, so the point at 2.5 gave no message and the one
    // at -1 does.
    dom.Bodies[0]->Particles[0].Position[0] = -1.0;
    testing::internal::CaptureStdout();
    dom.CheckGridInput_multigrid();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "*** INPUT ERROR ***: Particle out of the0th computational region!\n");
}

TEST_F(MultiGridTest, OverlappedGridFollowsTheDoubledBox)
{
    // Particles spanning 0..1 count as -0.5..1.5.
    CGrid& g = *dom.Grids[0];
    for (int a = 0; a < 3; ++a) {
        g.SpanL[a] = -0.2;
        g.SpanU[a] = 1.2;
    }
    for (bool& f : g.NoMoving)
        f = true;
    g.NoMoving[0] = g.NoMoving[1] = false;
    // The particles are centred at 0.5 with half-width 0.5, which is doubled to 1. The margin is a
    // tenth of the doubled span of 2, so the x faces go to -0.7 and 1.7, while the fixed y face
    // stays at 1.2.
    AddBody({{0.0, 0.5, 0.5}, {1.0, 0.5, 0.5}}, 0, 1);
    ASSERT_TRUE(dom.MoveOverlapedGrid(1.0, 0)); // no early return for fixed faces
    EXPECT_DOUBLE_EQ(g.SpanL[0], -0.5 - 0.2);
    EXPECT_DOUBLE_EQ(g.SpanU[0], 1.5 + 0.2);
    EXPECT_EQ(g.SpanU[1], 1.2);
}

TEST(Domain, FreshDomainAndRelease)
{
    CDomain d;
    EXPECT_EQ(d.getBodyNum(), 0);
    EXPECT_EQ(d.getMaterialNum(), 0);
    EXPECT_EQ(d.Grid, nullptr);
    EXPECT_EQ(d.ExpandGridWait, 0u);
    // A domain without grids, bodies or materials must take each of these calls without reading
    // through a null pointer, and report that nothing moved or came near.
    EXPECT_FALSE(d.ExpandGrid(1.0));
    EXPECT_FALSE(d.NearBoundary());
    d.SetCutOff();
    d.SetCutOff_multigrid();
    d.CheckGridInput_multigrid();
    EXPECT_FALSE(d.MoveOverlapedGrid(1.0, 0));
}

} // namespace
