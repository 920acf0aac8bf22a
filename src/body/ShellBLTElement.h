#pragma once
// Four-node shell element (body model code 201) with layer integration points.

#include "domain/Point.h"

#include <cstdint>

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
