#pragma once
// The particle-grid operations of one explicit step on the adaptive grid:
// every operation walks the leaf cells and, in each, its particles, and maps
// each particle to the up to 26 nodes of its leaf (corners and hanging
// nodes). The adaptive solver calls them in the order of its update scheme.

#include "solver/step/Step.h"

#include <cstdint>
#include <vector>

struct AdaptCell;
class CAGrid;
class CBody;
class CDomain;
class CParticle;
class CSolver;

class CAMPMStep : public CStep
{
public:
    CAMPMStep() = default;
    ~CAMPMStep() override = default;

    // Takes the solver's step sizes and time; clears the warning counters.
    void CommunicateWithSolution(CSolver* solver);

    // Mass and momentum of the live particles to the nodes of their leaves.
    void GridMomentumInitial(CDomain* domain);
    // Internal forces, body loads, gravity and damping to the nodes.
    void GridMomentumUpdate(CDomain* domain);
    // Momentum again from the updated particle velocities (MUSL).
    void GridMomentumMUSL(CDomain* domain);
    // Particle velocities and positions from the grid solution; rigid bodies
    // move once per step. Each body's CBody::KineticShift becomes that of
    // the velocity update of its deformable points (the kinetic energy of
    // the instant, 1/2 m v.v' of the velocities before and after it, less
    // 1/2 m v'.v'); rigid bodies book none, as in the explicit solver.
    void ParticlePositionUpdate(CDomain* domain);
    // Velocities of the deformable particles by DTx times the nodal
    // accelerations; positions and rigid bodies stay.
    void ParticleVelocityUpdate(CDomain* domain);
    // Strain, volume and stress through the material models. Under USL and
    // MUSL, which follow the velocity update, the internal energy it books
    // is that of the coming instant: each body's CBody::WorkAhead (0 under
    // USF unless StrainAhead).
    void ParticleStressUpdate(CDomain* domain);
    // Volume times the ratio of the leaf moved by dt times the nodal
    // velocities to its undeformed volume (corners only). Throws CException
    // for a non-positive moved volume.
    double UpdateVolume1(double volume, std::uint16_t com, CAGrid& grid, const std::int32_t* ids, double dt,
                         const AdaptCell& leaf);

    // 0 USL, 1 MUSL, 2 USF.
    unsigned char MPMScheme = MPMUpdate::MUSL;
    // The velocity step of rigid bodies when it differs from DTx (0: DTx).
    double RigidDTx = 0.0;
    // The USF stress update is taken ahead of the step whose instant it
    // belongs to (before a tree rebuild): it books its internal energy as
    // CBody::WorkAhead, as USL and MUSL do.
    bool StrainAhead = false;
    // Velocity limit per component (0: none).
    double MaxVelocity = 0.0;

private:
    // Calls f(leaf, leaf index, body index, body, particle index, particle)
    // for every particle of a body that is not deactivated, leaf by leaf.
    template <class F> void ForEachParticle(CDomain* domain, F&& f);
    // Shape values (mode 0, 1 or 2) of particle p in leaf into the scratch.
    void Shape(const CParticle& p, const AdaptCell& leaf, std::uint8_t mode);
    // Sums a free rigid body's share of its nodes' forces (AddRigidShare).
    void SumRigidResultant(CAGrid& grid, CBody& body);

    // Scratch of one particle: slot node ids, values and gradients.
    std::int32_t m_Ids[26];
    double m_N[26];
    double m_Dx[26];
    double m_Dy[26];
    double m_Dz[26];
    // Per body: its rigid motion was advanced in this pass.
    std::vector<std::uint8_t> m_BodyDone;
    // Per body: the pass's sums for the energy of the instant.
    std::vector<double> m_BodySum;
};
