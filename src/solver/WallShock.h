#pragma once
// The planes that stop the nodes or points moving into them (a rigid wall,
// the grid's held faces) and the bulk viscosity of a body's material: the
// step scans count the shock such a plane drives into what moves towards it.

#include "domain/Grid.h"
#include "material/BulkV.h"

#include <algorithm>
#include <cstdint>

namespace StepSizeScan {

// Planes that stop the nodes moving into them (a rigid wall, the grid's
// held faces), and the bulk viscosity of the body's material: with both,
// the scans count the shock a plane drives into an element or a point that
// moves towards it from within Reach of it.
struct WallShock
{
    const CBulkV* Viscosity = nullptr;
    int Count = 0;
    int Axis[6] = {};     // 0, 1, 2
    double Into[6] = {};  // +1 or -1: the sign of a velocity into the plane
    double Plane[6] = {}; // its coordinate along Axis
    // The way ahead of an element's nodes or a point to a plane within
    // which it counts. 0 for a hexahedron: the element's own length and the
    // way its fastest node moves in the element's step of its sound speed
    // (an element farther away meets no plane before the next scan); a
    // point then counts no plane.
    double Reach = 0.0;

    void Add(int axis, double into, double plane)
    {
        Axis[Count] = axis;
        Into[Count] = into;
        Plane[Count] = plane;
        ++Count;
    }
    // Raises into to the speed of a node at x moving at v into a plane, and
    // lowers ahead to its way ahead to that plane.
    void Approach(const double* x, const double* v, double& into, double& ahead) const
    {
        for (int w = 0; w < Count; ++w) {
            const double u = Into[w] * v[Axis[w]];
            const double d = Into[w] * (Plane[w] - x[Axis[w]]);
            into = std::max(into, u);
            ahead = u > 0.0 ? std::min(ahead, d) : ahead;
        }
    }
    // The sound speed c of a point at x moving at v, enlarged by the
    // viscosity (its material's) of the shock of a plane it moves into from
    // within Reach of it.
    double PointSoundSpeed(const CBulkV* viscosity, const double* x, const double* v, double c) const
    {
        if (!viscosity || Count == 0)
            return c;
        double into = 0.0, ahead = 1.0e30;
        Approach(x, v, into, ahead);
        return into > 0.0 && ahead < Reach ? viscosity->SoundSpeedForJump(into, c) : c;
    }
};

// The planes of held faces (codes 1 fixed, 2 slip, 4 one-sided, in the
// order x low, x high, y low, ...; the low planes at lo, the high ones at
// hi), counted within reach of them.
inline WallShock HeldFaceShock(const std::uint8_t* codes, const double* lo, const double* hi, double reach)
{
    WallShock w;
    for (int f = 0; f < 6; ++f)
        if (codes[f] == 1 || codes[f] == 2 || codes[f] == 4)
            w.Add(f / 2, f % 2 == 0 ? -1.0 : 1.0, f % 2 == 0 ? lo[f / 2] : hi[f / 2]);
    w.Reach = reach;
    return w;
}

// The planes of the grid's held faces (with GIMP a cell in from the span's
// ends), counted within a cell of them.
inline WallShock HeldFaceShock(const CGrid& grid)
{
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        const double pad = grid.GIMP ? grid.DCell[a] : 0.0;
        lo[a] = grid.SpanL[a] + pad;
        hi[a] = grid.SpanU[a] - pad;
    }
    return HeldFaceShock(grid.Boundary, lo, hi, std::max({grid.DCell[0], grid.DCell[1], grid.DCell[2]}));
}

} // namespace StepSizeScan
