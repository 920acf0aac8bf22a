/*
 * Saves and restores the two viscosity coefficients and computes sound speeds enlarged by the
 * viscosity; SoundSpeedSwitch is not part of the record.
 */
#include "material/BulkV.h"

#include "domain/GZFile.h"

#include <cmath>

bool CBulkV::Serialize(CDatabaseFile& f)
{
    f.WriteFloat(Q1);
    f.WriteFloat(Q2);
    return !f.WriteFailed();
}

bool CBulkV::Unserialize(CDatabaseFile& f)
{
    // Both values go into locals first, so a failed read leaves the old coefficients untouched.
    const double q1 = f.ReadFloat();
    const double q2 = f.ReadFloat();
    if (f.Fail())
        return false;
    Q1 = q1;
    Q2 = q2;
    return true;
}

double CBulkV::SoundSpeedViscosity(double e, double c, double L) const
{
    if (e < 0.0 && SoundSpeedSwitch == 0.0) {
        const double d = Q2 * c - e * Q1 * L;
        return std::sqrt(d * d + c * c) + d;
    }
    return c;
}

double CBulkV::SoundSpeedForJump(double u, double c) const
{
    if (!(u > 0.0) || SoundSpeedSwitch != 0.0)
        return c;
    const double q = Q1 * u;
    return q + std::sqrt(q * q + c * c);
}
