#pragma once
// Eight-node solid element with one integration point (body model code 101).

#include "domain/Point.h"

#include <cstdint>

class CDatabaseFile;

// Eight nodes numbered 1..8 at the natural corners (-1,-1,-1), (1,-1,-1),
// (1,1,-1), (-1,1,-1), then the same four at zeta = +1. Per-node arrays are
// component-major: three rows (x, y, z) of eight values in node order. Only
// the B rows of nodes 1..4 are formed: nodes 5, 6, 7, 8 take the negatives
// of nodes 3, 4, 1, 2 (their diagonal opposites are 7, 8, 5, 6 of 1..4).
class CHexahedronElement
{
public:
    // All node indices 0, flags clear, and a new integration point with all
    // values zero, no extra array and no table.
    CHexahedronElement();
    // Releases the integration point (not its extra array, which the body
    // frees).
    ~CHexahedronElement();

    // Each element is the one owner of its integration point: elements move
    // (vector growth moves them) but are never duplicated.
    CHexahedronElement(const CHexahedronElement&) = delete;
    CHexahedronElement& operator=(const CHexahedronElement&) = delete;
    CHexahedronElement(CHexahedronElement&& other) noexcept;
    CHexahedronElement& operator=(CHexahedronElement&& other) noexcept;

    // One-point Jacobian at the centre from the node coordinates; G gets
    // its inverse by rows (G[3 i + k] = d xi_k / d x_i) and the integration
    // point the volume 8 det J. Nothing is checked: the caller tests the
    // volume.
    void ComputeJacobian(const double (&x)[3][8], double (&G)[9]);
    // The same inverse Jacobian without touching the element; returns det J.
    static double InverseJacobian(const double (&x)[3][8], double (&G)[9]);
    // Shape-function derivatives B[a][i] of nodes 1..4 at the centre, the
    // strain rate (xx, yy, zz, yz, zx, xy, engineering shears) and the spin
    // (curl of the velocity: twice the rotation rate about x, y, z).
    static void ComputeBMatrix(const double (&v)[3][8], const double (&G)[9], double (&strainRate)[6],
                               double (&spin)[3], double (&B)[4][3]);
    // Refreshes the characteristic length (volume over the largest face
    // area: the volume the stress update measured, or the one given) and
    // the face-area ratio; returns length / sound speed.
    double CriticalTimeStep(const double (&x)[3][8]);
    double CriticalTimeStep(const double (&x)[3][8], double volume);
    // Volume the nodes enclose (eight times the Jacobian's determinant at
    // the centre, as ComputeJacobian takes it).
    static double PresentVolume(const double (&x)[3][8]);
    // Stress-divergence forces of the eight nodes (overwrites f).
    void InternalNodalForce(const double (&B)[4][3], double (&f)[3][8]) const;
    // Node indices (8 bytes each), mass, the five point values, failed,
    // eroded, then the first n extra values.
    bool Serialize(CDatabaseFile& file, std::uint8_t n) const;
    // Reads the members of the stored ids in list order, then the point's
    // extra values (the point's table pointer must be set). False when a
    // stored index does not fit 32 bits or the stream fails.
    bool Unserialize(CDatabaseFile& file, const std::uint8_t* ids, std::uint8_t idCount, std::uint8_t tableLength,
                     std::uint8_t slotCount);

    // Indices of the element's nodes in the body's node list.
    std::uint32_t Node[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // The element has been turned into particles.
    bool Converted = false;
    // The element touches the body surface.
    bool Surface = false;
    // Square of smallest over largest face area.
    double FaceAreaRatio = 0.0;
    double Mass = 0.0;
    double CharacteristicLength = 0.0;
    // The element's integration point; null only in a moved-from element.
    CGaussPoint* GaussPoint = nullptr;
};
