#pragma once
// Four-node shell element (body model code 201) with layer integration points.

#include "domain/Point.h"

#include <cstdint>

class CMatGeneric;

// Through-thickness layer table: n-point Gauss-Legendre points and weights
// on [-1, 1] for n = 1..5 (a layer sits at z = point x thickness / 2).
namespace ShellLayers {
constexpr unsigned MaxLayers = 5;
// Points and weights of the n-layer rule; null for n outside 1..5.
const double* Points(unsigned n);
const double* Weights(unsigned n);
} // namespace ShellLayers

// Intermediate values of one shell force evaluation; lives on the stack.
struct ShellWork
{
    // Edge vectors r21, r31, r41, r42, r34.
    double R21[3], R31[3], R41[3], R42[3], R34[3];
    // Local coordinates of the nodes, node 1 at the origin.
    double X[4], Y[4];
    // Area-weighted shape derivatives p1..p4 and the area.
    double P[4];
    double Area;
    // Local displacement increments (x, y, z) and rotation increments
    // (about e1, e2) of the nodes.
    double Du[4][3], Dtheta[4][2];
    // d(u_c)/dx, d(u_c)/dy; d(theta_c)/dx, d(theta_c)/dy; mean rotation
    // increments.
    double DuDx[3], DuDy[3], DthDx[2], DthDy[2], MeanDtheta[2];
    // Resultants: N_xx, N_yy, N_xy, Q_yz, Q_zx, M_xx, M_yy, M_xy.
    double N[3], Q[2], M[3];
    // Local internal (resisting) node forces and moments.
    double F[4][3], Mom[4][2];
};

class CShellBLTElement
{
public:
    // Everything zero, no layer points, not a triangle.
    CShellBLTElement() = default;
    // Releases the layer-point array (not the points' extra arrays, which the
    // body frees with ReleaseGaussPoints first).
    ~CShellBLTElement();

    // Each element is the one owner of its layer points: elements move
    // (vector growth moves them) but are never duplicated.
    CShellBLTElement(const CShellBLTElement&) = delete;
    CShellBLTElement& operator=(const CShellBLTElement&) = delete;
    CShellBLTElement(CShellBLTElement&& other) noexcept;
    CShellBLTElement& operator=(CShellBLTElement&& other) noexcept;

    // Creates count default layer points. Layer points the element held
    // before are released with their extra arrays.
    void AllocateGaussPoints(unsigned count);
    // Releases the extra arrays of the first count layer points (at most the
    // points the element holds).
    void ReleaseGaussPoints(int count);
    // Area from the four node positions (node-major); stored and returned.
    // Exact for a parallelogram.
    double Area(const double (&x)[4][3]);

    // Stages of one force evaluation (see NodalForceShell201).
    // Co-rotational frame E1, E2, E3 and the edge vectors.
    void LocalFrame(const double (&x)[4][3], ShellWork& w);
    // Local increments, p terms, area, size ratio and the in-plane
    // derivatives of the increments.
    void StrainDisplacement(const double (&x)[4][3], const double (&v)[4][3], const double (&omega)[4][3],
                            double dt, ShellWork& w);
    // Adds the contribution of one layer (stress of point g, weight
    // layerWeight = w_i h / 2, height z) to the resultants.
    static void Resultants(const CGaussPoint& g, double layerWeight, double z, ShellWork& w);
    // Local internal node forces and moments from the resultants.
    static void ResultantNodalForce(ShellWork& w);
    // Hourglass resistance of kind type (1 viscous, 2 stiffness, else none)
    // with coefficients c, inputs s, added to the local forces and moments.
    void HourglassResistanceForce(int type, const double (&c)[3], const double (&s)[3], double density, double dt,
                                  ShellWork& w);
    // Subtracts the internal forces and moments, in global axes, from f and m.
    void NodalForceToGlobal(const ShellWork& w, double (&f)[4][3], double (&m)[4][3]) const;
    // One force evaluation: updates the layers' stresses through mat and
    // adds the node forces and moments to f and m (the caller zeroes them).
    // plasticWork: whether mat books plastic work (TakesPlasticWork), found
    // once for the body by the caller.
    void NodalForceShell201(const double (&x)[4][3], const double (&v)[4][3], const double (&omega)[4][3],
                            CMatGeneric* mat, bool plasticWork, std::uint16_t layers, double dt, int hourglassType,
                            const double (&hourglass)[3], double (&f)[4][3], double (&m)[4][3]);

    // Indices of the four nodes in the body's rotational-node list.
    std::uint32_t Node[4] = {0, 0, 0, 0};
    double Thickness = 0.0;
    // Area of the element, as Area stores it.
    double ShellArea = 0.0;
    double Volume = 0.0;
    double Mass = 0.0;
    // Area over the smaller of the largest squared side and diagonal.
    double SizeRatio = 0.0;
    // Co-rotational unit vectors; E3 is the normal.
    double E1[3] = {0.0, 0.0, 0.0};
    double E2[3] = {0.0, 0.0, 0.0};
    double E3[3] = {0.0, 0.0, 0.0};
    // Generalised hourglass forces: in-plane x, in-plane y, out-of-plane z,
    // rotation about E1, rotation about E2.
    double HourglassResistance[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    // One point per layer.
    CGaussPoint* GaussPoints = nullptr;
    // The third and fourth node indices are equal.
    bool Triangle = false;
    // Number of layer points held in GaussPoints.
    std::uint32_t GaussPointCount = 0;
};
