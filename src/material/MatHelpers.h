#pragma once
// Small inline helpers shared by the strength models: the deviator of a
// point as an array and the work of a step. The reading and writing of a
// model's own restart group is in RecordIO.h (included here).

#include "domain/GZFile.h"
#include "domain/Point.h"
#include "material/RecordIO.h"

#include <cmath>

namespace MatPoint {

// Deviatoric stress of a point in the order of the strain increment:
// xx, yy, zz, yz, zx, xy.
inline void LoadDeviator(const CGaussPoint& p, double (&s)[6])
{
    s[0] = p[MPM::DevStressXX];
    s[1] = p[MPM::DevStressYY];
    s[2] = p[MPM::DevStressZZ];
    s[3] = p[MPM::DevStressYZ];
    s[4] = p[MPM::DevStressXZ];
    s[5] = p[MPM::DevStressXY];
}

inline void StoreDeviator(CGaussPoint& p, const double (&s)[6])
{
    p[MPM::DevStressXX] = s[0];
    p[MPM::DevStressYY] = s[1];
    p[MPM::DevStressZZ] = s[2];
    p[MPM::DevStressYZ] = s[3];
    p[MPM::DevStressXZ] = s[4];
    p[MPM::DevStressXY] = s[5];
}

inline void ScaleDeviator(CGaussPoint& p, double k)
{
    p[MPM::DevStressXX] *= k;
    p[MPM::DevStressYY] *= k;
    p[MPM::DevStressZZ] *= k;
    p[MPM::DevStressYZ] *= k;
    p[MPM::DevStressXZ] *= k;
    p[MPM::DevStressXY] *= k;
}

inline void ZeroDeviator(CGaussPoint& p)
{
    p[MPM::DevStressXX] = 0.0;
    p[MPM::DevStressYY] = 0.0;
    p[MPM::DevStressZZ] = 0.0;
    p[MPM::DevStressYZ] = 0.0;
    p[MPM::DevStressXZ] = 0.0;
    p[MPM::DevStressXY] = 0.0;
}

// Von Mises stress of a deviator in increment order.
inline double VonMises(const double (&s)[6])
{
    return std::sqrt(3.0 * (0.5 * (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) + s[3] * s[3] + s[4] * s[4] +
                            s[5] * s[5]));
}

// Work of a step by the trapezoidal rule over the old and new stress; the
// mean stresses and the viscosity enter the normal components only.
inline double WorkIncrement(const double (&so)[6], const double (&sn)[6], double smOld, double smNew, double q,
                            const double (&de)[6], double Vsum)
{
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        sum += (so[i] + sn[i] + smOld + smNew - 2.0 * q) * de[i];
    for (int i = 3; i < 6; ++i)
        sum += (so[i] + sn[i]) * de[i];
    return 0.25 * Vsum * sum;
}

// The bulk viscosity whose work a step's strain increment books: the mean of
// the one the point's forces carried into the step (qOld, from its last
// update) and the one they carry out of it (qNew). Each acts on the motion
// over two steps' strain increments, half on each, as the stresses do; with
// qNew alone a damper that slows the compression within the step books more
// heat than the motion loses.
inline double ViscosityOverStep(double qOld, double qNew)
{
    return 0.5 * (qOld + qNew);
}

// Deviatoric work of a step over all six components.
inline double DeviatoricWork(const double (&so)[6], const double (&sn)[6], const double (&de)[6], double Vsum)
{
    double sum = 0.0;
    for (int i = 0; i < 6; ++i)
        sum += (so[i] + sn[i]) * de[i];
    return 0.25 * Vsum * sum;
}

} // namespace MatPoint
