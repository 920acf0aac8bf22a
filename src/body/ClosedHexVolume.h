#pragma once
// Signed volume of an 8-node hexahedron in closed form: the exact volume of
// the trilinear cell through the eight corners, with no test of its shape.
//
// Corners 1 to 4 run around one face, 5 to 8 around the opposite face in the
// same sense, corner k + 4 shares an edge with corner k. The volume is
// positive when 1, 2, 3, 4 run counter-clockwise seen from the side of face
// 5, 6, 7, 8 (the unit cube (0,0,0), (1,0,0), (1,1,0), (0,1,0) and the same
// at z = 1 gives 1), negative for the mirrored numbering.
//
// Header-only and free of Qt, so the converters and the workbench dialogs
// share it without linking a library.

namespace closedhex {

// V = sum over the corners of x_i * B_i, each B_i the same expression in y
// and z taken with the corners relabelled by row i of this table.
constexpr int Relabel[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 0, 5, 6, 7, 4}, {2, 3, 0, 1, 6, 7, 4, 5}, {3, 0, 1, 2, 7, 4, 5, 6},
    {4, 7, 6, 5, 0, 3, 2, 1}, {5, 4, 7, 6, 1, 0, 3, 2}, {6, 5, 4, 7, 2, 1, 0, 3}, {7, 6, 5, 4, 3, 2, 1, 0},
};

// The y-z factor of corner r[0], with the corners relabelled by r.
inline double CornerFactor(const double* const (&c)[8], const int (&r)[8])
{
    auto y = [&](int k) { return c[r[k - 1]][1]; };
    auto z = [&](int k) { return c[r[k - 1]][2]; };
    return y(2) * ((z(6) - z(3)) - (z(4) - z(5))) + y(3) * (z(2) - z(4)) + y(4) * ((z(3) - z(8)) - (z(5) - z(2))) +
           y(5) * ((z(8) - z(6)) - (z(2) - z(4))) + y(6) * (z(5) - z(2)) + y(8) * (z(4) - z(5));
}

} // namespace closedhex

// Signed volume of the hexahedron whose corner k points at its x, y, z.
inline double ClosedHexVolume(const double* const (&corner)[8])
{
    double sum = 0.0;
    for (int i = 0; i < 8; ++i)
        sum += corner[i][0] * closedhex::CornerFactor(corner, closedhex::Relabel[i]);
    return sum / 12.0;
}

// The same for corners stored as eight rows of x, y, z.
inline double ClosedHexVolume(const double (&cell)[8][3])
{
    const double* const corner[8] = {cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], cell[6], cell[7]};
    return ClosedHexVolume(corner);
}
