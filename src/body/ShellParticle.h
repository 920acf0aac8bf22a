#pragma once
// Shell particle (body model code 3): a point with through-thickness
// integration points. Copies share the point array.

#include "domain/MathHelpers.h"
#include "domain/Point.h"

#include <cstdint>

class CShellParticle : public CPoint
{
public:
    CShellParticle() = default;

    // Creates an array of n default points; an array made by an earlier
    // call is released first.
    void Initial(unsigned n);
    CGaussPoint* GetGaussPoint(unsigned i) { return &Points[i]; }
    // Gives point i the body's extra-property slot table.
    void SetPGP(const std::int8_t* table, unsigned i) { Points[i].ExtraPropPos = table; }
    // Releases the extra arrays of the first n points.
    void Clear(unsigned n);
    // Eroded when any of the first n points is eroded.
    void CheckEroded(unsigned n);
    // Failed when all of the first n points failed (n = 0 counts as all).
    void CheckFailure(unsigned n);
    // I - normal (x) normal: projection onto the mid-surface plane.
    Tamrel::Matrix3 ProjectionOperator() const;
    // Distance-weighted mean stress of the lower, middle and upper points,
    // its traction on the normal, the projected bending moment and the
    // projection. False, nothing written, when the distances sum to 0 or
    // less; true, nothing written, unless n is 3.
    bool ComputeAverageStressAndMoment(Tamrel::Matrix3& mean, SCIRun::Vector& traction, Tamrel::Matrix3& moment,
                                       Tamrel::Matrix3& projection, unsigned n) const;

    // Distance from the middle through-thickness point to the upper one.
    double UpperDistance = 0.0;
    // Distance from the lower through-thickness point to the middle one.
    double LowerDistance = 0.0;
    // Unit normal of the mid-surface.
    double Normal[3] = {0.0, 0.0, 0.0};
    // Some through-thickness point is eroded.
    bool Eroded = false;
    // All through-thickness points have failed.
    bool Failed = false;
    // Through-thickness points; shared by copies.
    CGaussPoint* Points = nullptr;
};
