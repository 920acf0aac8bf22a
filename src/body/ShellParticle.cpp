/*
 * Manages the raw array of layer points behind a shell particle. Initial must run first, since the
 * other methods index Points up to the caller's n without a check.
 */
#include "body/ShellParticle.h"

#include "domain/PointProperty.h"

void CShellParticle::Initial(unsigned n)
{
    delete[] Points;
    Points = new CGaussPoint[n];
}

void CShellParticle::Clear(unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        Points[i].Clear();
}

void CShellParticle::CheckEroded(unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        if (Points[i].Eroded)
            Eroded = true;
}

void CShellParticle::CheckFailure(unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        if (!Points[i].Failed)
            return;
    Failed = true;
}
