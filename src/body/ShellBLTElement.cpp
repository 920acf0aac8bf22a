/*
 * Computes the internal forces and moments of a four-node shell with one integration point in the
 * plane and up to five through the thickness. NodalForceShell201 runs a step: it builds a local
 * frame, finds strain increments, updates the stress of each layer, sums the layers into
 * resultants, and turns these into nodal loads in global axes. A ShellWork on the stack carries
 * values between the stages, so their order is fixed. The frame, the area and the hourglass
 * resistance stay in the element, which also owns its array of Gauss points.
 */
#include "body/ShellBLTElement.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "body/Vec3.h"
#include "domain/PointProperty.h"
#include "material/MatGeneric.h"
#include "material/MatPlastic.h"

CShellBLTElement::~CShellBLTElement()
{
    delete[] GaussPoints;
}

// The assignment deletes the current GaussPoints, so that member must already be null when this
// body runs.
CShellBLTElement::CShellBLTElement(CShellBLTElement&& other) noexcept
{
    *this = std::move(other);
}

CShellBLTElement& CShellBLTElement::operator=(CShellBLTElement&& other) noexcept
{
    // Without this test a self-move would free the array and then keep a pointer to the freed
    // memory.
    if (this == &other)
        return *this;
    std::copy(std::begin(other.Node), std::end(other.Node), Node);
    Thickness = other.Thickness;
    ShellArea = other.ShellArea;
    Volume = other.Volume;
    Mass = other.Mass;
    SizeRatio = other.SizeRatio;
    std::copy(std::begin(other.E1), std::end(other.E1), E1);
    std::copy(std::begin(other.E2), std::end(other.E2), E2);
    std::copy(std::begin(other.E3), std::end(other.E3), E3);
    std::copy(std::begin(other.HourglassResistance), std::end(other.HourglassResistance),
              HourglassResistance);
    Triangle = other.Triangle;
    delete[] GaussPoints;
    // The source is left with a null pointer and a count of 0, so its destructor frees nothing
    // that now belongs here.
    GaussPoints = std::exchange(other.GaussPoints, nullptr);
    GaussPointCount = std::exchange(other.GaussPointCount, 0u);
    return *this;
}

// Old points are cleared and deleted, and nothing of their state is carried over to the new ones.
void CShellBLTElement::AllocateGaussPoints(unsigned count)
{
    if (GaussPoints != nullptr) {
        ReleaseGaussPoints(static_cast<int>(GaussPointCount));
        delete[] GaussPoints;
    }
    GaussPoints = new CGaussPoint[count];
    GaussPointCount = count;
}

// Clears the first count points but keeps the array and GaussPointCount. The sign is tested before
// the cast, since a negative count would turn into a large unsigned one and clear them all.
void CShellBLTElement::ReleaseGaussPoints(int count)
{
    if (GaussPoints == nullptr || count <= 0)
        return;
    const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(count), GaussPointCount);
    for (std::uint32_t i = 0; i < n; ++i)
        GaussPoints[i].Clear();
}

// The vectors a and b are twice the lines joining midpoints of opposite sides, so their cross
// product is four times the area. For a unit square a = (2,0,0) and b = (0,2,0), the product has
// length 4, and a quarter of it gives 1.
double CShellBLTElement::Area(const double (&x)[4][3])
{
    double a[3], b[3];
    for (unsigned k = 0; k < 3; ++k) {
        a[k] = (x[1][k] + x[2][k]) - (x[0][k] + x[3][k]);
        b[k] = (x[2][k] + x[3][k]) - (x[0][k] + x[1][k]);
    }
    const double c0 = a[1] * b[2] - a[2] * b[1];
    const double c1 = a[2] * b[0] - a[0] * b[2];
    const double c2 = a[0] * b[1] - a[1] * b[0];
    ShellArea = std::sqrt(c0 * c0 + c1 * c1 + c2 * c2) * 0.25;
    return ShellArea;
}

// ------------------------------------------------------------ layer table

namespace {

// Gauss-Legendre points on -1 to 1, with the rule for n layers in row n - 1, ordered from one face
// to the other. The padding zeros must not be used as points.
constexpr double LayerPoints[5][5] = {
    {0.0, 0, 0, 0, 0},
    {-0.577350269189626, 0.577350269189626, 0, 0, 0},
    {-0.774596669241483, 0.0, 0.774596669241483, 0, 0},
    {-0.86113631159405, -0.33998104358486, 0.33998104358486, 0.86113631159405, 0},
    {-0.906179845938664, -0.538469310105683, 0.0, 0.538469310105683, 0.906179845938664}};
// The weights of a row sum to 2, the length of the interval. Callers therefore multiply by one
// half to get a share of the mass, or by half the thickness to integrate through it.
constexpr double LayerWeights[5][5] = {
    {2.0, 0, 0, 0, 0},
    {1.0, 1.0, 0, 0, 0},
    {0.5555555555555556, 0.8888888888888888, 0.5555555555555556, 0, 0},
    {0.347854845137454, 0.652145154862546, 0.652145154862546, 0.347854845137454, 0},
    {0.236926885056189, 0.478628670499366, 0.568888888888889, 0.478628670499366, 0.236926885056189}};

// Added to divisors so that a zero area or time step does not divide by zero.
constexpr double Tiny = 2.220446049250313e-16;

using vec3::Cross;
using vec3::Dot;

// The vector must not have zero length.
inline void Normalise(double* a)
{
    const double l = std::sqrt(Dot(a, a));
    a[0] /= l;
    a[1] /= l;
    a[2] /= l;
}

inline double Squared(double x, double y)
{
    return x * x + y * y;
}

// Adds v to the property's slot when the point has one.
inline void AddIfSlot(CGaussPoint& g, MPM::ExtraParticleProperty id, double v)
{
    if (g.HasExtraProp(id))
        g[id] += v;
}

} // namespace

// Null for a count outside the table. With n = 0 the caller's layer loop does not run, so the null
// is not dereferenced.
const double* ShellLayers::Points(unsigned n)
{
    return n >= 1 && n <= MaxLayers ? LayerPoints[n - 1] : nullptr;
}

const double* ShellLayers::Weights(unsigned n)
{
    return n >= 1 && n <= MaxLayers ? LayerWeights[n - 1] : nullptr;
}

// ------------------------------------------------------------ force stages

void CShellBLTElement::LocalFrame(const double (&x)[4][3], ShellWork& w)
{
    // g1 and g2 follow the two pairs of opposite sides and need not be perpendicular. E1 and E2
    // are therefore set 45 degrees either side of their bisector m, which shares the skew evenly
    // between them. For a square with g1 = (1,0,0) and g2 = (0,1,0) this gives back exactly those
    // two axes.
    double g1[3], g2[3], m[3], n[3];
    for (int k = 0; k < 3; ++k) {
        w.R21[k] = x[1][k] - x[0][k];
        w.R31[k] = x[2][k] - x[0][k];
        w.R41[k] = x[3][k] - x[0][k];
        w.R42[k] = x[3][k] - x[1][k];
        w.R34[k] = x[2][k] - x[3][k];
        g1[k] = w.R21[k] + w.R34[k];
        g2[k] = w.R31[k] + w.R42[k];
    }
    Normalise(g1);
    Normalise(g2);
    Cross(g1, g2, E3);
    Normalise(E3);
    for (int k = 0; k < 3; ++k)
        m[k] = 0.5 * (g1[k] + g2[k]);
    Normalise(m);
    Cross(E3, m, n);
    const double r = 1.0 / std::sqrt(2.0);
    for (int k = 0; k < 3; ++k) {
        E1[k] = (m[k] - n[k]) * r;
        E2[k] = (n[k] + m[k]) * r;
    }
}

void CShellBLTElement::StrainDisplacement(const double (&x)[4][3], const double (&v)[4][3],
                                          const double (&omega)[4][3], double dt, ShellWork& w)
{
    // Only two rotation components are kept: spin about the normal E3 has no stiffness here, and
    // NodalForceToGlobal returns no moment about it.
    for (int I = 0; I < 4; ++I) {
        w.Du[I][0] = dt * Dot(E1, v[I]);
        w.Du[I][1] = dt * Dot(E2, v[I]);
        w.Du[I][2] = dt * Dot(E3, v[I]);
        w.Dtheta[I][0] = dt * Dot(E1, omega[I]);
        w.Dtheta[I][1] = dt * Dot(E2, omega[I]);
    }
    // Local coordinates are measured from the first node and use the side vectors that LocalFrame
    // left in w, so that stage must have run.
    w.X[0] = w.Y[0] = 0.0;
    const double* r[3] = {w.R21, w.R31, w.R41};
    for (int I = 1; I < 4; ++I) {
        w.X[I] = Dot(E1, r[I - 1]);
        w.Y[I] = Dot(E2, r[I - 1]);
    }
    (void)x;
    // Shape function derivatives at the centre, times the area: P[0], P[1] for x and P[2], P[3]
    // for y. The third and fourth nodes have the negatives of the first and second, so four
    // numbers serve all four nodes. A unit square gives -0.5, 0.5, -0.5, -0.5 and an area of 2 *
    // (0.25 + 0.25) = 1.
    w.P[0] = 0.5 * (w.Y[1] - w.Y[3]);
    w.P[1] = 0.5 * w.Y[2];
    w.P[2] = 0.5 * (w.X[3] - w.X[1]);
    w.P[3] = -0.5 * w.X[2];
    w.Area = 2.0 * (w.P[3] * w.P[0] - w.P[2] * w.P[1]);
    ShellArea = w.Area;
    const double side = std::max(std::max(Squared(w.X[1], w.Y[1]), Squared(w.X[2] - w.X[1], w.Y[2] - w.Y[1])),
                                 std::max(Squared(w.X[3] - w.X[2], w.Y[3] - w.Y[2]), Squared(w.X[3], w.Y[3])));
    const double diagonal = std::max(Squared(w.X[2], w.Y[2]), Squared(w.X[3] - w.X[1], w.Y[3] - w.Y[1]));
    // Area over the smaller of the longest side squared and the longest diagonal squared. A 2 by 1
    // rectangle gives 2 / min(4, 5) = 0.5 and a square gives 1.
    SizeRatio = w.Area / std::min(side, diagonal);
    const double a = 1.0 / (w.Area + Tiny);
    const double bx1 = w.P[0] * a, bx2 = w.P[1] * a, by1 = w.P[2] * a, by2 = w.P[3] * a;
    for (int c = 0; c < 3; ++c) {
        // Nodes opposite each other enter as differences because their derivatives have opposite
        // signs. A rigid translation therefore cancels out.
        const double d13 = w.Du[0][c] - w.Du[2][c], d24 = w.Du[1][c] - w.Du[3][c];
        w.DuDx[c] = bx1 * d13 + bx2 * d24;
        w.DuDy[c] = by1 * d13 + by2 * d24;
    }
    for (int c = 0; c < 2; ++c) {
        const double d13 = w.Dtheta[0][c] - w.Dtheta[2][c], d24 = w.Dtheta[1][c] - w.Dtheta[3][c];
        w.DthDx[c] = bx1 * d13 + bx2 * d24;
        w.DthDy[c] = by1 * d13 + by2 * d24;
        w.MeanDtheta[c] = 0.25 * (w.Dtheta[0][c] + w.Dtheta[1][c] + w.Dtheta[2][c] + w.Dtheta[3][c]);
    }
}

// Adds one layer to the forces N, Q and moments M per unit length, so the caller must zero them
// first. layerWeight already contains half the thickness, and z is the height above the
// mid-surface. Equal stresses of 10 at z = 0.577 and z = -0.577 with layerWeight 1 give N = 20 and
// M = 0.
void CShellBLTElement::Resultants(const CGaussPoint& g, double layerWeight, double z, ShellWork& w)
{
    // The bulk viscosity acts in the layer's plane, where its work is booked.
    const double mean = g.MeanStress - g.ArtificialViscosity;
    const double sxx = g.ValueOrZero(MPM::DevStressXX) + mean;
    const double syy = g.ValueOrZero(MPM::DevStressYY) + mean;
    const double sxy = g.ValueOrZero(MPM::DevStressXY);
    w.N[0] += sxx * layerWeight;
    w.N[1] += syy * layerWeight;
    w.N[2] += sxy * layerWeight;
    w.Q[0] += g.ValueOrZero(MPM::DevStressYZ) * layerWeight;
    w.Q[1] += g.ValueOrZero(MPM::DevStressXZ) * layerWeight;
    w.M[0] += sxx * layerWeight * z;
    w.M[1] += syy * layerWeight * z;
    w.M[2] += sxy * layerWeight * z;
}

void CShellBLTElement::ResultantNodalForce(ShellWork& w)
{
    // The derivative of the element's internal power with respect to each
    // node's velocity and angular velocity; the transverse shear acts on
    // the mean rotation, a quarter of the area per node.
    const double qx = 0.25 * w.Area * w.Q[0];
    const double qy = 0.25 * w.Area * w.Q[1];
    for (int I = 0; I < 4; ++I) {
        // Restores the sign of the derivatives for the third and fourth nodes: for I = 2, P is
        // -w.P[0] and R is -w.P[2].
        const double s = I < 2 ? 1.0 : -1.0;
        const double P = s * w.P[I % 2], R = s * w.P[2 + I % 2];
        w.F[I][0] = w.N[0] * P + w.N[2] * R;
        w.F[I][1] = w.N[2] * P + w.N[1] * R;
        w.F[I][2] = w.Q[0] * R + w.Q[1] * P;
        // The signs mirror those of the rotation terms in the strain increments of
        // NodalForceShell201. Changing one side alone would break the balance between nodal work
        // and stress work.
        w.Mom[I][0] = -(w.M[1] * R + w.M[2] * P) - qx;
        w.Mom[I][1] = (w.M[0] * P + w.M[2] * R) + qy;
    }
}

// Resists the zigzag modes that a single in-plane point cannot see. Type 1 is viscous and sets the
// resistance afresh from the current rate; type 2 is elastic and adds to HourglassResistance,
// which thus carries history from step to step.
void CShellBLTElement::HourglassResistanceForce(int type, const double (&c)[3], const double (&s)[3], double density,
                                                double dt, ShellWork& w)
{
    if (type != 1 && type != 2)
        return;
    const double A = w.Area;
    const double h = Thickness;
    // Starts from the pattern 1, -1, 1, -1 and removes its linear part, so rigid motion and
    // uniform strain meet no resistance. In a parallelogram hx and hy are 0 and g is the plain
    // pattern. The entries sum to zero by construction.
    const double hx = (w.X[2] - w.X[1] - w.X[3]) / A, hy = (w.Y[2] - w.Y[1] - w.Y[3]) / A;
    double g[4];
    g[0] = 1.0 - hx * w.P[0] - hy * w.P[2];
    g[1] = -1.0 - hx * w.P[1] - hy * w.P[3];
    g[2] = 2.0 - g[0];
    g[3] = -2.0 - g[1];
    double q[5] = {0, 0, 0, 0, 0};
    for (int I = 0; I < 4; ++I) {
        q[0] += g[I] * w.Du[I][0];
        q[1] += g[I] * w.Du[I][1];
        q[2] += g[I] * w.Du[I][2];
        q[3] += g[I] * w.Dtheta[I][0];
        q[4] += g[I] * w.Dtheta[I][1];
    }
    double* r = HourglassResistance;
    if (type == 1) {
        // q holds increments over the step, so dividing by dt turns them into the rates that a
        // viscous force needs.
        const double C = density * s[2] / (dt + Tiny) * std::sqrt(A) * h;
        r[0] = c[0] * C * q[0];
        r[1] = c[0] * C * q[1];
        r[2] = c[1] * C * q[2];
        r[3] = 0.05 * c[2] * C * h * q[3];
        r[4] = 0.05 * c[2] * C * h * q[4];
    } else {
        const double S = (w.P[0] * w.P[0] + w.P[1] * w.P[1] + w.P[2] * w.P[2] + w.P[3] * w.P[3]) * h / A;
        r[0] += 0.125 * c[0] * s[0] * S * q[0];
        r[1] += 0.125 * c[0] * s[0] * S * q[1];
        r[2] += h * h * S * (c[1] * s[1] / 12.0) / A * q[2];
        r[3] += h * h * S * (c[2] * s[0] / 192.0) * q[3];
        r[4] += h * h * S * (c[2] * s[0] / 192.0) * q[4];
    }
    for (int I = 0; I < 4; ++I) {
        for (int k = 0; k < 3; ++k)
            w.F[I][k] += g[I] * r[k];
        w.Mom[I][0] += g[I] * r[3];
        w.Mom[I][1] += g[I] * r[4];
    }
}

void CShellBLTElement::NodalForceToGlobal(const ShellWork& w, double (&f)[4][3], double (&m)[4][3]) const
{
    for (int I = 0; I < 4; ++I)
        for (int k = 0; k < 3; ++k) {
            // Subtracts, because internal forces oppose the motion, and accumulates, so elements
            // sharing a node can add into the same arrays.
            f[I][k] -= w.F[I][0] * E1[k] + w.F[I][1] * E2[k] + w.F[I][2] * E3[k];
            m[I][k] -= w.Mom[I][0] * E1[k] + w.Mom[I][1] * E2[k];
        }
}

void CShellBLTElement::NodalForceShell201(const double (&x)[4][3], const double (&v)[4][3],
                                          const double (&omega)[4][3], CMatGeneric* mat, bool plasticWork,
                                          std::uint16_t layers, double dt, int hourglassType,
                                          const double (&hourglass)[3], double (&f)[4][3], double (&m)[4][3])
{
    ShellWork w;
    LocalFrame(x, w);
    StrainDisplacement(x, v, omega, dt, w);
    const double density = Mass / Volume;
    // Limits the rule to the points that exist and to the table. Asking for 3 layers with 2
    // allocated points uses the two-point rule.
    const unsigned n = std::min<unsigned>(std::min<unsigned>(layers, GaussPointCount), ShellLayers::MaxLayers);
    const double* zeta = ShellLayers::Points(n);
    const double* weight = ShellLayers::Weights(n);
    // Resultants only adds, so the sums must start from zero.
    for (int k = 0; k < 3; ++k)
        w.N[k] = w.M[k] = 0.0;
    w.Q[0] = w.Q[1] = 0.0;
    const double cellSize = std::sqrt(std::fabs(w.Area));
    // The plastic models book the viscosity born in a step over the whole
    // step; the layer books the mean of the one into and out of it, as the
    // hexahedron does.
    double dw[6] = {0, 0, 0, 0, 0, 0};
    for (unsigned i = 0; i < n; ++i) {
        const double z = zeta[i] * Thickness * 0.5;
        // The order is xx, yy, zz, yz, xz, xy. The shears are engineering strains, which is why
        // the strain slots below take half of them. The normal strain through the thickness is
        // passed to the material as zero.
        double de[6];
        de[0] = w.DuDx[0] + z * w.DthDx[1];
        de[1] = w.DuDy[1] - z * w.DthDy[0];
        de[2] = 0.0;
        de[3] = w.DuDy[2] - w.MeanDtheta[0];
        de[4] = w.DuDx[2] + w.MeanDtheta[1];
        de[5] = w.DuDx[1] - z * w.DthDx[0] + w.DuDy[0] + z * w.DthDy[1];
        CGaussPoint& g = GaussPoints[i];
        AddIfSlot(g, MPM::StrainXX, de[0]);
        AddIfSlot(g, MPM::StrainYY, de[1]);
        AddIfSlot(g, MPM::StrainZZ, de[2]);
        AddIfSlot(g, MPM::StrainXY, 0.5 * de[5]);
        AddIfSlot(g, MPM::StrainYZ, 0.5 * de[3]);
        AddIfSlot(g, MPM::StrainXZ, 0.5 * de[4]);
        // Kept because both the stress update and the viscosity correction need the volume before
        // the step. Only in-plane strains change it: increments of 0.01 and -0.002 scale it by
        // 1.008.
        const double oldVolume = g.Volume;
        g.Volume *= 1.0 + de[0] + de[1];
        // The layer's mass is its share of the volume, as its volume is.
        const double layerMass = Mass * weight[i] * 0.5;
        const double qOld = g.ArtificialViscosity;
        // Read before the update, so the correction is skipped both for a point that had already
        // failed and for one that fails in this step.
        const bool failedBefore = g.Failed;
        mat->UpdateStress(de, dw, &g, oldVolume, dt, density, layerMass, cellSize);
        if (plasticWork && !failedBefore && !g.Failed)
            g.InternalEnergy += ViscosityOverStepCorrection(qOld, g.ArtificialViscosity, g.Volume - oldVolume);
        Resultants(g, weight[i] * Thickness * 0.5, z, w);
    }
    ResultantNodalForce(w);
    if (hourglassType == 1 || hourglassType == 2) {
        // Membrane and bending stiffness from the first layer's wave speed.
        const double c = n > 0 ? GaussPoints[0].SoundSpeed : 0.0;
        // Type 2 reads the first two entries, density times wave speed squared, which act as
        // moduli. Type 1 reads only the third, the wave speed itself.
        const double s[3] = {density * c * c, density * c * c, c};
        HourglassResistanceForce(hourglassType, hourglass, s, density, dt, w);
    }
    // Must come last, once both the stress and the hourglass parts are in w.F and w.Mom.
    NodalForceToGlobal(w, f, m);
}
