#pragma once
// Shell particle (body model code 3): a point with through-thickness
// integration points. Copies share the point array.

#include "domain/Point.h"

class CShellParticle : public CPoint
{
public:
    CShellParticle() = default;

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
