/*
 * Turns strain increments or a deformation gradient into a new particle volume, and counts and
 * reports particles whose energy or volume has gone negative. The volume functions return their
 * result and leave storing it to the caller, while the warnings follow the flags and level held in
 * CStep.
 */
#include "solver/step/Step.h"

#include "domain/ConsoleStream.h"
#include "domain/Point.h"

#include <cmath>
#include <iostream>

CStep::CStep() : WarnIE(false), WarnVol(false), CounterWarnIE(0), CounterWarnVol(0), WarnLevel(0), Console(&Tolva::ConsoleStream())
{
}

double CStep::UpdateVolume2(double& v, double (&de)[6])
{
    return std::exp(de[1] + de[0] + de[2]) * v;
}

double CStep::UpdateVolume3(double& v, double (&f)[3][3])
{
    // The caller's array is changed: it comes in as the gradient increment and leaves as F.
    f[0][0] += 1.0;
    f[1][1] += 1.0;
    f[2][2] += 1.0;
    const double det = f[0][0] * f[1][1] * f[2][2] - f[1][2] * f[0][0] * f[2][1] - f[1][0] * f[0][1] * f[2][2] +
                       f[1][0] * f[0][2] * f[2][1] + f[2][0] * f[0][1] * f[1][2] - f[2][0] * f[0][2] * f[1][1];
    return det * v;
}

double CStep::UpdateVolume4(double& rho0, double (&de)[6], const CParticle* p)
{
    // Old strain and increment are summed per axis before the product: with StrainXX 0.1, de[0]
    // 0.1 and the rest 0, the volume is 1.2 m / rho0.
    const double e9 = (*p)[MPM::StrainXX], e10 = (*p)[MPM::StrainYY], e11 = (*p)[MPM::StrainZZ];
    return p->Mass / rho0 * (e9 + de[0] + 1.0) * (e10 + de[1] + 1.0) * (e11 + de[2] + 1.0);
}

void CStep::Warning_msg(const CParticle* p, int& i, unsigned& b)
{
    std::ostream& out = *Console;
    // Negative energies down to -0.01 pass without a warning. The counter rises at any WarnLevel,
    // which governs only the printing.
    if (WarnIE && p->InternalEnergy < -0.01) {
        ++CounterWarnIE;
        if (WarnLevel > 0)
            out << "### Warning: ie < -0.01 at particle " << i << ", body " << b << std::endl;
        if (WarnLevel > 1)
            out << "*** ERROR ***: Negative internal energy, STOP! " << std::endl;
    }
    if (WarnVol && p->Volume < 0.0) {
        ++CounterWarnVol;
        if (WarnLevel > 0)
            out << "### Warning: Negative volume at particle " << i << ", body " << b << std::endl;
        if (WarnLevel > 1)
            out << "*** ERROR ***: Negative volume, STOP! " << std::endl;
    }
}
