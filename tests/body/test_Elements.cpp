/*
 * Checks the element records themselves: the shell area and who owns the integration points.
 * Shells and hexahedra hold their points by pointer, so the tests move elements, let vectors grow
 * and look whether the pointer went along and the source was left empty. A membrane is its own
 * integration point and has no pointer to follow.
 */
#include "body/HexahedronElement.h"
#include "body/MembraneElement.h"
#include "body/ShellBLTElement.h"
#include "body/ShellParticle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <vector>

namespace {

static_assert(!std::is_copy_constructible<CHexahedronElement>::value, "one owner of the Gauss point");
// With a move that cannot throw, a growing std::vector hands the pointers over and cannot fail
// halfway through.
static_assert(std::is_nothrow_move_constructible<CHexahedronElement>::value, "vector growth moves");
static_assert(!std::is_copy_constructible<CShellBLTElement>::value, "one owner of the layers");
static_assert(std::is_nothrow_move_constructible<CShellBLTElement>::value, "vector growth moves");
static_assert(std::is_copy_constructible<CShellParticle>::value, "shell particles share their points");

TEST(ShellElement, AreaOfSquareAndParallelogram)
{
    CShellBLTElement e;
    const double square[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    EXPECT_DOUBLE_EQ(e.Area(square), 1.0);
    EXPECT_DOUBLE_EQ(e.ShellArea, 1.0);
    // Base (3, 0, 0), side (1, 2, 0): area 6, tilted out of the x-y plane.
    const double para[4][3] = {{1, 1, 1}, {4, 1, 1}, {5, 1, 3}, {2, 1, 3}};
    // The cross product (3, 0, 0) x (1, 0, 2) is (0, -6, 0), whose length is 6.
    EXPECT_DOUBLE_EQ(e.Area(para), 6.0);
    // Sides (2, 0, 0) and (1, 1, 1): |(0, -2, 2)| = 2 sqrt(2).
    const double skew[4][3] = {{0, 0, 0}, {2, 0, 0}, {3, 1, 1}, {1, 1, 1}};
    EXPECT_DOUBLE_EQ(e.Area(skew), 2.0 * std::sqrt(2.0));
}

TEST(ShellElement, LayersHaveOneOwnerThroughVectorGrowth)
{
    std::vector<CShellBLTElement> shells;
    std::vector<const CGaussPoint*> arrays;
    // Seventeen appended elements make the vector reallocate along the way. The addresses noted
    // here must still be the same afterwards, which shows that the layers were handed over and not
    // copied.
    for (int i = 0; i < 17; ++i) {
        shells.emplace_back();
        shells.back().AllocateGaussPoints(3);
        shells.back().GaussPoints[1].Volume = i;
        arrays.push_back(shells.back().GaussPoints);
    }
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(shells[i].GaussPoints, arrays[i]);
        EXPECT_EQ(shells[i].GaussPoints[1].Volume, i);
        EXPECT_EQ(shells[i].GaussPointCount, 3u);
    }
    CShellBLTElement moved = std::move(shells[0]);
    // The source must be left with a null pointer, or two destructors would release the same
    // array.
    EXPECT_EQ(shells[0].GaussPoints, nullptr);
    EXPECT_EQ(moved.GaussPoints, arrays[0]);

    // Releasing more layers than the element holds stops at its own count.
    moved.GaussPoints[0].CreateExtraProp(2);
    moved.GaussPoints[2].CreateExtraProp(2);
    // Five layers are asked for and three exist. The count kept in the element sets the limit, and
    // the last valid layer is still released.
    moved.ReleaseGaussPoints(5);
    EXPECT_EQ(moved.GaussPoints[0].ExtraProp, nullptr);
    EXPECT_EQ(moved.GaussPoints[2].ExtraProp, nullptr);
}

TEST(HexahedronElement, GaussPointHasOneOwner)
{
    CHexahedronElement h;
    ASSERT_NE(h.GaussPoint, nullptr);
    EXPECT_EQ(h.GaussPoint->Volume, 0.0);
    EXPECT_EQ(h.GaussPoint->ExtraProp, nullptr);
    EXPECT_EQ(h.GaussPoint->ExtraPropPos, nullptr);
    EXPECT_FALSE(h.Converted);
    EXPECT_EQ(h.Node[7], 0u);

    std::vector<CHexahedronElement> hexes(1);
    hexes[0].GaussPoint->Volume = 2.0;
    hexes[0].Mass = 3.0;
    const CGaussPoint* first = hexes[0].GaussPoint;
    for (int i = 0; i < 20; ++i)
        hexes.emplace_back();
    EXPECT_EQ(hexes[0].GaussPoint, first);
    EXPECT_EQ(hexes[0].GaussPoint->Volume, 2.0);
    EXPECT_EQ(hexes[0].Mass, 3.0);

    CHexahedronElement other;
    // The target already owns a point from its construction, so this covers move assignment onto a
    // non-empty element as well as emptying the source.
    other = std::move(hexes[0]);
    EXPECT_EQ(other.GaussPoint, first);
    EXPECT_EQ(hexes[0].GaussPoint, nullptr);
}

TEST(MembraneElement, IsItsOwnIntegrationPoint)
{
    CMembraneElement m;
    EXPECT_EQ(m.Area, 0.0);
    EXPECT_FALSE(m.Triangle);
    // The base reference and the element share one Volume, so code written for Gauss points works
    // on a membrane directly.
    CGaussPoint& g = m;
    g.Volume = 0.5;
    EXPECT_EQ(m.Volume, 0.5);
}

} // namespace
