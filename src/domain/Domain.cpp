#include "domain/Domain.h"

#include "body/Body.h"
#include "domain/Grid.h"
#include "material/MatGeneric.h"

CDomain::CDomain() = default;

CDomain::~CDomain()
{
    if (Bodies) {
        for (unsigned b = 0; b < BodyNum; ++b)
            delete Bodies[b];
        delete[] Bodies;
    }
    if (Materials) {
        for (unsigned m = 0; m < MaterialNum; ++m)
            delete Materials[m];
        delete[] Materials;
    }
    delete Grid;
}

void BodyStatistic(CBody& body)
{
    body.InternalEnergy = body.KineticEnergy = body.Mass = 0.0;
    for (int d = 0; d < 3; ++d)
        body.Momentum[d] = body.MeanVelocity[d] = 0.0;
    body.ErodedCount = body.FailedCount = 0;
    if (body.ElementType == 0) {
        const std::size_t n = std::min<std::size_t>(body.ParticleCount, body.Particles.size());
        for (std::size_t i = 0; i < n; ++i) {
            const CParticle& p = body.Particles[i];
            if (p.Eroded)
                ++body.ErodedCount;
            if (p.Failed)
                ++body.FailedCount;
            for (int d = 0; d < 3; ++d) {
                body.KineticEnergy += 0.5 * p.Mass * p.Velocity[d] * p.Velocity[d];
                body.Momentum[d] += p.Mass * p.Velocity[d];
            }
            body.InternalEnergy += p.InternalEnergy;
            body.Mass += p.Mass;
        }
    }
    if (body.Mass > 0.0)
        for (int d = 0; d < 3; ++d)
            body.MeanVelocity[d] = body.Momentum[d] / body.Mass;
}

void FindCentroid(CBody& body)
{
    double s[3] = {0.0, 0.0, 0.0};
    const std::size_t n = std::min<std::size_t>(body.ParticleCount, body.Particles.size());
    for (std::size_t i = 0; i < n; ++i)
        for (int d = 0; d < 3; ++d)
            s[d] += body.Particles[i].Mass * body.Particles[i].Position[d];
    for (int d = 0; d < 3; ++d)
        body.Centroid[d] = body.Mass > 0.0 ? s[d] / body.Mass : 0.0;
}

void ComputeMomentumOfInertia(CBody& body)
{
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            body.Inertia[j][k] = 0.0;
    const std::size_t n = std::min<std::size_t>(body.ParticleCount, body.Particles.size());
    for (std::size_t i = 0; i < n; ++i) {
        const CParticle& p = body.Particles[i];
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                body.Inertia[j][k] += p.Mass * p.Position[j] * p.Position[k];
    }
}

void CDomain::Statistic(std::uint8_t /*mode*/)
{
    KineticEnergy = InternalEnergy = 0.0;
    Momentum[0] = Momentum[1] = Momentum[2] = 0.0;
    ParticleNum = ErodedParticleNum = FailedParticleNum = OutParticleNum = 0;
    for (unsigned b = 0; b < BodyNum; ++b) {
        CBody& body = *Bodies[b];
        ParticleNum += body.ParticleCount + body.NodeCount - body.ErodedCount - body.OutOfGridCount;
        ErodedParticleNum += body.ErodedCount;
        OutParticleNum += body.OutOfGridCount;
        if (!body.Deactive)
            BodyStatistic(body);
        FailedParticleNum += body.FailedCount;
        KineticEnergy += body.KineticEnergy;
        if (GravityEnabled && body.ElementType == 0)
            for (const CParticle& p : body.Particles)
                for (int k = 0; k < 3; ++k)
                    body.InternalEnergy += (GravityPoint[k] - p.Position[k]) * GravityAcceleration[k] * p.Mass;
        InternalEnergy += body.InternalEnergy;
        for (int d = 0; d < 3; ++d)
            Momentum[d] += body.Momentum[d];
    }
    TotalEnergy = InternalEnergy + KineticEnergy;
    MaterialStatistic.assign(MaterialNum, std::vector<double>(10, 0.0));
    for (unsigned b = 0; b < BodyNum; ++b) {
        const CBody& body = *Bodies[b];
        if (body.MatID < 1 || body.MatID > MaterialNum)
            continue;
        std::vector<double>& s = MaterialStatistic[body.MatID - 1];
        s[0] += body.InternalEnergy + body.KineticEnergy;
        s[1] += body.InternalEnergy;
        s[2] += body.KineticEnergy;
        s[3] += body.Mass;
        for (int d = 0; d < 3; ++d)
            s[4 + d] += body.Momentum[d];
    }
    for (std::vector<double>& s : MaterialStatistic)
        if (s[3] > 0.0)
            for (int d = 0; d < 3; ++d)
                s[7 + d] = s[4 + d] / s[3];
}

bool CDomain::ExpandGrid(double /*dtScale*/)
{
    return false;
}

bool CDomain::NearBoundary()
{
    if (!Grid)
        return false;
    for (unsigned b = 0; b < BodyNum; ++b) {
        const CBody& body = *Bodies[b];
        if (body.Deactive || body.ElementType != 0)
            continue;
        for (const CParticle& p : body.Particles) {
            if (p.Eroded || p.OutOfGrid)
                continue;
            for (int a = 0; a < 3; ++a) {
                if (Grid->Boundary[2 * a] == 0 && p.Position[a] - Grid->SpanL[a] < Grid->DCell[a])
                    return true;
                if (Grid->Boundary[2 * a + 1] == 0 && Grid->SpanU[a] - p.Position[a] < Grid->DCell[a])
                    return true;
            }
        }
    }
    return false;
}
