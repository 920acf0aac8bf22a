#pragma once
// Shell particle (body model code 3): a point with through-thickness
// integration points. Copies share the point array.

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

    // Some through-thickness point is eroded.
    bool Eroded = false;
    // All through-thickness points have failed.
    bool Failed = false;
    // Through-thickness points; shared by copies.
    CGaussPoint* Points = nullptr;
};
