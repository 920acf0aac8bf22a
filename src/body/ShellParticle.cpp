#include "body/ShellParticle.h"

#include "domain/PointProperty.h"

namespace {

// Full stress of a point: deviator plus (mean stress - viscosity) on the
// diagonal, symmetric.
Tamrel::Matrix3 Stress(const CGaussPoint& g)
{
    Tamrel::Matrix3 s;
    const double p = g.MeanStress - g.ArtificialViscosity;
    s(0, 0) = g[MPM::DevStressXX] + p;
    s(1, 1) = g[MPM::DevStressYY] + p;
    s(2, 2) = g[MPM::DevStressZZ] + p;
    s(0, 1) = s(1, 0) = g[MPM::DevStressXY];
    s(1, 2) = s(2, 1) = g[MPM::DevStressYZ];
    s(0, 2) = s(2, 0) = g[MPM::DevStressXZ];
    return s;
}

} // namespace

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

Tamrel::Matrix3 CShellParticle::ProjectionOperator() const
{
    Tamrel::Matrix3 p;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p(i, j) = (i == j ? 1.0 : 0.0) - Normal[i] * Normal[j];
    return p;
}

bool CShellParticle::ComputeAverageStressAndMoment(Tamrel::Matrix3& mean, SCIRun::Vector& traction,
                                                   Tamrel::Matrix3& moment, Tamrel::Matrix3& projection,
                                                   unsigned n) const
{
    const double a = UpperDistance, b = LowerDistance;
    const double D = 2.0 * (a + b);
    if (!(D > 0.0))
        return false;
    if (n != 3)
        return true;
    const Tamrel::Matrix3 s1 = Stress(Points[0]), s2 = Stress(Points[1]), s3 = Stress(Points[2]);
    Tamrel::Matrix3 M;
    for (int k = 0; k < 9; ++k) {
        mean.mat[k] = (b * (s1.mat[k] + s2.mat[k]) + a * (s2.mat[k] + s3.mat[k])) / D;
        M.mat[k] = 0.5 / D * (a * a * s3.mat[k] - b * b * s1.mat[k]);
    }
    double t[3];
    Tamrel::Matrix3::Multiply(t, Normal, mean);
    traction.x = t[0];
    traction.y = t[1];
    traction.z = t[2];
    projection = ProjectionOperator();
    moment = projection * M * projection;
    return true;
}
