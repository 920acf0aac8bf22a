/*
 * Computes strain rates, nodal forces and the stable time step of an eight-node hexahedron with
 * one integration point at its centre, and moves, saves and restores the element. Coordinates and
 * velocities arrive as [component][node] arrays. ComputeJacobian yields the inverse Jacobian G,
 * ComputeBMatrix turns G into shape-function derivatives, and InternalNodalForce combines those
 * with the stresses. They share the volume stored in the integration point, which must match the
 * current geometry before forces are formed. At the centre, opposite corners have equal and
 * opposite derivatives, so four rows of B serve eight nodes.
 */
#include "body/HexahedronElement.h"

#include "domain/GZFile.h"
#include "domain/MathHelpers.h"

#include <algorithm>
#include <cmath>
#include <utility>

// The integration point is allocated as an array of one exact CGaussPoint and
// released the same way.
CHexahedronElement::CHexahedronElement() : GaussPoint(new CGaussPoint[1]) {}

// A moved-from element holds null here, and delete[] on null does nothing.
CHexahedronElement::~CHexahedronElement()
{
    delete[] GaussPoint;
}

// Takes over the integration point and leaves the source with null. The source may then be
// destroyed or assigned to, but the element methods that dereference the point must not be called
// on it.
CHexahedronElement::CHexahedronElement(CHexahedronElement&& other) noexcept
    : Converted(other.Converted), Surface(other.Surface), FaceAreaRatio(other.FaceAreaRatio),
      Mass(other.Mass), CharacteristicLength(other.CharacteristicLength),
      GaussPoint(std::exchange(other.GaussPoint, nullptr))
{
    for (unsigned i = 0; i < 8; ++i)
        Node[i] = other.Node[i];
}

CHexahedronElement& CHexahedronElement::operator=(CHexahedronElement&& other) noexcept
{
    // Without this test, self-assignment would free the point and then keep the dangling pointer.
    if (this != &other) {
        for (unsigned i = 0; i < 8; ++i)
            Node[i] = other.Node[i];
        Converted = other.Converted;
        Surface = other.Surface;
        FaceAreaRatio = other.FaceAreaRatio;
        Mass = other.Mass;
        CharacteristicLength = other.CharacteristicLength;
        delete[] GaussPoint;
        GaussPoint = std::exchange(other.GaussPoint, nullptr);
    }
    return *this;
}

// ------------------------------------------------------------ element work

namespace {

// J[r][c]: derivative of coordinate c along natural coordinate r at the
// centre, from the four diagonals 1-7, 2-8, 3-5 and 4-6.
inline void CentreJacobian(const double (&x)[3][8], double (&J)[9])
{
#pragma GCC unroll 3
    // The signs follow the corners' natural coordinates, -1 or +1. For an axis-aligned brick with
    // x edge 2 the diagonals give 2, -2, -2, 2, so J[0] = 0.125 * 8 = 1, half the edge.
    for (int c = 0; c < 3; ++c) {
        const double d71 = x[c][6] - x[c][0];
        const double d82 = x[c][7] - x[c][1];
        const double d53 = x[c][4] - x[c][2];
        const double d64 = x[c][5] - x[c][3];
        J[c] = 0.125 * (d71 - d82 - d53 + d64);
        J[3 + c] = 0.125 * (d71 + d82 - d53 - d64);
        J[6 + c] = 0.125 * (d71 + d82 + d53 + d64);
    }
}

} // namespace

// The reference cube has side 2, hence volume 8, which scales the determinant at the centre. This
// is one-point integration, so a distorted element's value can differ from its exact trilinear
// volume.
void CHexahedronElement::ComputeJacobian(const double (&x)[3][8], double (&G)[9])
{
    GaussPoint->Volume = 8.0 * InverseJacobian(x, G);
}

// Fills G[3 * i + k] with the derivative of natural coordinate k along x_i and returns the
// determinant. The stored volume is untouched.
double CHexahedronElement::InverseJacobian(const double (&x)[3][8], double (&G)[9])
{
    double J[9];
    CentreJacobian(x, J);
    // The cofactor routine gives the transpose of the inverse.
    double T[9], det = 0.0;
    InverseMatrix3(J, T, det);
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i)
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            G[3 * i + k] = T[3 * k + i];
    return det;
}

void CHexahedronElement::ComputeBMatrix(const double (&v)[3][8], const double (&G)[9], double (&strainRate)[6],
                                        double (&spin)[3], double (&B)[4][3])
{
#pragma GCC unroll 3
    // Rows are nodes 1 to 4, columns x, y, z; the signs are those nodes' natural coordinates.
    for (int i = 0; i < 3; ++i) {
        const double g0 = G[3 * i], g1 = G[3 * i + 1], g2 = G[3 * i + 2];
        B[0][i] = 0.125 * (-g0 - g1 - g2);
        B[1][i] = 0.125 * (g0 - g1 - g2);
        B[2][i] = 0.125 * (g0 + g1 - g2);
        B[3][i] = 0.125 * (-g0 + g1 - g2);
    }
    // L[c][j] = d v_c / d x_j over the four diagonals (a, opposite a).
    static constexpr int Opposite[4] = {6, 7, 4, 5};
    double L[3][3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c)
#pragma GCC unroll 3
        for (int j = 0; j < 3; ++j) {
            // Subtracting the opposite node's velocity accounts for its negated derivative, so
            // four terms cover all eight nodes.
            double sum = 0.0;
#pragma GCC unroll 4
            for (int a = 0; a < 4; ++a)
                sum += B[a][j] * (v[c][a] - v[c][Opposite[a]]);
            L[c][j] = sum;
        }
    strainRate[0] = L[0][0];
    strainRate[1] = L[1][1];
    strainRate[2] = L[2][2];
    // Shears are full sums, not halves, in the order yz, xz, xy. Spin is likewise the undivided
    // difference, twice the angular velocity: rigid rotation about z at rate 3 gives strainRate[5]
    // = 3 - 3 = 0 and spin[2] = 3 + 3 = 6.
    strainRate[3] = L[2][1] + L[1][2];
    strainRate[4] = L[2][0] + L[0][2];
    strainRate[5] = L[1][0] + L[0][1];
    spin[0] = L[2][1] - L[1][2];
    spin[1] = L[0][2] - L[2][0];
    spin[2] = L[1][0] - L[0][1];
}

// Uses the stored volume, so that must already belong to these coordinates.
double CHexahedronElement::CriticalTimeStep(const double (&x)[3][8])
{
    return CriticalTimeStep(x, GaussPoint->Volume);
}

// Divides the volume by the largest face area to get a length, then by the sound speed, which must
// be nonzero. A 1 x 2 x 3 brick gives 6 / 6 = 1, its shortest edge. Also updates FaceAreaRatio and
// CharacteristicLength.
double CHexahedronElement::CriticalTimeStep(const double (&x)[3][8], double volume)
{
    static constexpr int Faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                        {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    double largest = 0.0, smallest = 1e20;
#pragma GCC unroll 6
    for (const auto& f : Faces) {
        double s[3], t[3];
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            const double d1 = x[c][f[2]] - x[c][f[0]];
            const double d2 = x[c][f[3]] - x[c][f[1]];
            // Sum and difference of the face diagonals: their cross product has four times the
            // face area as its length, which the factor 4 below cancels.
            s[c] = d1 + d2;
            t[c] = d1 - d2;
        }
        const double ss = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
        const double tt = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
        const double st = s[0] * t[0] + s[1] * t[1] + s[2] * t[2];
        // |s x t|^2: sixteen times the squared face area.
        const double e = ss * tt - st * st;
        largest = std::max(largest, e);
        smallest = std::min(smallest, e);
    }
    // A ratio of squared areas: faces of 2 and 6 give 64 / 576 = 1/9, not 1/3.
    FaceAreaRatio = smallest / largest;
    CharacteristicLength = 4.0 * volume / std::sqrt(largest);
    return CharacteristicLength / GaussPoint->SoundSpeed;
}

// Same centre-point volume as ComputeJacobian, without the inverse and without storing it. The
// sign is kept, so an inside-out element can give a negative value.
double CHexahedronElement::PresentVolume(const double (&x)[3][8])
{
    double J[9];
    CentreJacobian(x, J);
    return 8.0 * (J[0] * (J[4] * J[8] - J[5] * J[7]) - J[1] * (J[3] * J[8] - J[5] * J[6]) +
                  J[2] * (J[3] * J[7] - J[4] * J[6]));
}

// Overwrites f with -V times B times stress; B and the stored volume must come from the same
// geometry.
void CHexahedronElement::InternalNodalForce(const double (&B)[4][3], double (&f)[3][8]) const
{
    const CGaussPoint& g = *GaussPoint;
    const double V = g.Volume;
    // Stress is positive in tension, so a positive viscosity acts as added pressure.
    const double m = g.MeanStress - g.ArtificialViscosity;
    const double sxx = g.ValueOrZero(MPM::DevStressXX) + m;
    const double syy = g.ValueOrZero(MPM::DevStressYY) + m;
    const double szz = g.ValueOrZero(MPM::DevStressZZ) + m;
    const double sxy = g.ValueOrZero(MPM::DevStressXY);
    const double syz = g.ValueOrZero(MPM::DevStressYZ);
    const double szx = g.ValueOrZero(MPM::DevStressXZ);
#pragma GCC unroll 4
    for (int a = 0; a < 4; ++a) {
        const double bx = B[a][0], by = B[a][1], bz = B[a][2];
        f[0][a] = -V * (bx * sxx + by * sxy + bz * szx);
        f[1][a] = -V * (bx * sxy + by * syy + bz * syz);
        f[2][a] = -V * (bx * szx + by * syz + bz * szz);
    }
#pragma GCC unroll 3
    // Opposite corners get opposite forces, so the eight sum to zero and add no net momentum.
    for (int c = 0; c < 3; ++c) {
        f[c][4] = -f[c][2];
        f[c][5] = -f[c][3];
        f[c][6] = -f[c][0];
        f[c][7] = -f[c][1];
    }
}

// ------------------------------------------------------------ restart record

bool CHexahedronElement::Serialize(CDatabaseFile& file, std::uint8_t n) const
{
    // Nodes, mass and Gauss values precede the point's own record; changing this order changes the
    // file layout.
    WriteNodeIndices(file, Node, 8);
    file.WriteFloat64(Mass);
    GaussPoint->WriteGaussValues(file);
    return GaussPoint->CGaussPoint::Serialize(file, n);
}

bool CHexahedronElement::Unserialize(CDatabaseFile& file, const std::uint8_t* ids, std::uint8_t idCount,
                                     std::uint8_t tableLength, std::uint8_t slotCount)
{
    // The callback handles the element's own ids: 1 means read, -1 a failed node read, 0 an id it
    // does not handle.
    return ReadElementRecord(file, *GaussPoint, ids, idCount, tableLength, slotCount, [&](std::uint8_t id) {
        switch (id) {
        case MPM::PropElementNodes: return ReadNodeIndices(file, Node, 8) ? 1 : -1;
        case MPM::PropElementMass: Mass = file.ReadFloat64(); return 1;
        default: return 0;
        }
    });
}
