#pragma once
// Artificial bulk viscosity of a material: the viscous pressure q that damps
// shocks and the sound speed enlarged by it.

class CDatabaseFile;

class CBulkV
{
public:
    CBulkV() = default;
    CBulkV(const CBulkV&) = default;
    CBulkV& operator=(const CBulkV&) = default;
    virtual ~CBulkV() = default;

    virtual bool Serialize(CDatabaseFile& f);
    virtual bool Unserialize(CDatabaseFile& f);

    // Viscous pressure for density rho, volumetric strain rate e, sound speed
    // c and length L; positive in compression, 0 when e >= 0.
    double Bulkq(double rho, double e, double c, double L) const
    {
        if (e >= 0.0)
            return 0.0;
        return (e * Q1 * L - Q2 * c) * (e * L * rho);
    }

    // Sound speed enlarged by the viscosity (unchanged in expansion or when
    // the switch is on).
    double SoundSpeedViscosity(double e, double c, double L) const;

    // Sound speed enlarged by the quadratic viscosity of a shock across
    // which the velocity jumps by u (c when u is 0 or the switch is on): the
    // speed an element moving at u needs in its step where a wall or another
    // body stops its face. The linear term is left out, so that a body at
    // rest keeps its step.
    double SoundSpeedForJump(double u, double c) const;

    double Q1 = 1.5;            // quadratic coefficient ("bq1")
    double Q2 = 0.06;           // linear coefficient ("bq2")
    double SoundSpeedSwitch = 0; // 1.0: the viscosity does not enlarge the sound speed
};
