/*
 * Checks the closed formula for the volume of a hexahedron given by its eight corners. The first
 * test uses shapes whose volume is known, including numberings that make it negative and cells
 * with no volume. The second compares the formula with TrilinearCellVolume of the solver on random
 * distorted cells, so that the two ways of computing a volume cannot drift apart.
 */
#include "body/ClosedHexVolume.h"
#include "solver/step/MPMStep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using Cell = double[8][3];

// Built-in arrays cannot be assigned to each other, hence the copy number by number.
void Fill(Cell& cell, const double (&corners)[8][3])
{
    for (int k = 0; k < 8; ++k)
        for (int d = 0; d < 3; ++d)
            cell[k][d] = corners[k][d];
}

TEST(ClosedHexVolume, TableOfShapes)
{
    const double unit[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                               {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    struct Case
    {
        const char* Name;
        Cell Corners;
        double Volume;
    };
    Case cases[6];
    cases[0] = {"unit cube", {}, 1.0};
    Fill(cases[0].Corners, unit);

    // A shift of all corners must not change the volume; a formula that measured from the origin
    // without cancelling would show it here.
    cases[1] = {"unit cube moved by (10, -3, 7)", {}, 1.0};
    for (int k = 0; k < 8; ++k) {
        cases[1].Corners[k][0] = unit[k][0] + 10;
        cases[1].Corners[k][1] = unit[k][1] - 3;
        cases[1].Corners[k][2] = unit[k][2] + 7;
    }

    cases[2] = {"box 2 x 3 x 5", {}, 30.0};
    for (int k = 0; k < 8; ++k) {
        cases[2].Corners[k][0] = 2 * unit[k][0];
        cases[2].Corners[k][1] = 3 * unit[k][1];
        cases[2].Corners[k][2] = 5 * unit[k][2];
    }

    // Corner k takes the place of corner k + 4, so the top face is named first. The shape is the
    // same but its orientation is reversed, and the volume turns from 30 to -30.
    cases[3] = {"box with its faces exchanged", {}, -30.0};
    for (int k = 0; k < 8; ++k)
        for (int d = 0; d < 3; ++d)
            cases[3].Corners[k][d] = cases[2].Corners[(k + 4) % 8][d];

    cases[4] = {"clockwise", {}, -1.0};
    const double clockwise[8][3] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0},
                                    {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
    Fill(cases[4].Corners, clockwise);

    cases[5] = {"prism: corner 4 on 3, 8 on 7", {}, 0.5};
    Fill(cases[5].Corners, unit);
    // Corner 3 moves onto corner 2 and corner 7 onto corner 6 (counted from 0), which leaves a
    // triangle as base and half the cube.
    for (int d = 0; d < 3; ++d) {
        cases[5].Corners[3][d] = unit[2][d];
        cases[5].Corners[7][d] = unit[6][d];
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The tolerance is relative to the volume; the fabs keeps it positive for the mirrored
        // shapes.
        EXPECT_NEAR(ClosedHexVolume(c.Corners), c.Volume, 1e-14 * std::fabs(c.Volume));
        // The pointer form reads the same corners.
        const double* const p[8] = {c.Corners[0], c.Corners[1], c.Corners[2], c.Corners[3],
                                    c.Corners[4], c.Corners[5], c.Corners[6], c.Corners[7]};
        // Compared exactly: both forms must do the same arithmetic in the same order.
        EXPECT_EQ(ClosedHexVolume(p), ClosedHexVolume(c.Corners));
    }

    // All eight corners in one (tilted) plane: no volume.
    Cell flat;
    // The third coordinate is a linear function of the other two, which puts every corner in one
    // plane. The check below needs an absolute tolerance because the expected value is zero.
    for (int k = 0; k < 8; ++k) {
        flat[k][0] = (k % 3) * 1.5 - 0.25 * k;
        flat[k][1] = (k / 3) * 0.75 + 0.125 * k;
        flat[k][2] = 2.0 * flat[k][0] - 3.0 * flat[k][1] + 1.0;
    }
    EXPECT_NEAR(ClosedHexVolume(flat), 0.0, 1e-13);
}

TEST(ClosedHexVolume, EqualsTheSolversTrilinearCellVolumeOnDistortedCells)
{
    const double unit[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                               {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // A fixed seed makes a failing cell number mean the same cell in a repeated run.
    std::mt19937_64 random(20261212);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3), scale(0.01, 100.0), shift(-2.0, 2.0);
    for (int n = 0; n < 200; ++n) {
        // Corners moved by up to 30 % of the edge, then scaled per axis and
        // moved by a few edge lengths: every cell stays clearly right side
        // out, and the coordinates stay near the edge length, so rounding
        // differs only in the last digits.
        const double s[3] = {scale(random), scale(random), scale(random)};
        const double o[3] = {shift(random) * s[0], shift(random) * s[1], shift(random) * s[2]};
        Cell cell;
        for (int k = 0; k < 8; ++k)
            for (int d = 0; d < 3; ++d)
                cell[k][d] = (unit[k][d] + jitter(random)) * s[d] + o[d];
        const double expected = TrilinearCellVolume(cell);
        // An expected volume of zero would also make the tolerance zero, so this is settled first.
        ASSERT_GT(std::fabs(expected), 0.0);
        EXPECT_NEAR(ClosedHexVolume(cell), expected, 1e-12 * std::fabs(expected)) << "cell " << n;
    }
}

} // namespace
