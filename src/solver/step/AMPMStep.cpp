#include "solver/step/AMPMStep.h"

#include "body/Body.h"
#include "body/Vec3.h"
#include "domain/AGrid.h"
#include "domain/Domain.h"
#include "domain/GridNode.h"
#include "material/MatGeneric.h"
#include "solver/Solver.h"
#include "solver/step/MPMStep.h"

#include <cmath>

namespace {

inline std::uint16_t ComponentOf(const CParticle& p, const CBody& body)
{
    return p.ComponentZero ? 0 : body.ComIDForContact;
}

// A node whose mapped |shape| times mass stands at this many times its mass
// or more counts as cut down.
constexpr double kFirmShare = 2.0;

inline bool Live(const CParticle& p) { return !p.Eroded && !p.OutOfGrid; }

inline CMatGeneric& MaterialOf(CDomain* domain, const CBody& body) { return *domain->Materials[body.MatID - 1]; }

using vec3::Cross;

// Whether the step reads a node's velocity and force: its mass stands above
// the cut-off and is not mostly the remainder of positive and negative shape
// values. Points outside their leaf have negative shape values there and cut
// a node's mass down to a sliver of what they mapped; the momentum over that
// sliver made such a node move at 3e4 m/s where its points moved at 1e3 and
// crushed them in one step. Such a node counts as light.
inline bool Firm(const CGridNodeProperty* prop, double cutoff)
{
    return prop && prop->Mass > cutoff && prop->ShapeMass < kFirmShare * prop->Mass;
}

// Corner slots in brick order: (0,0,0), (1,0,0), (1,1,0), (0,1,0), then z + 1.
const int kCornerSlots[8] = {6, 7, 4, 5, 2, 3, 0, 1};

} // namespace

void CAMPMStep::CommunicateWithSolution(CSolver* solver)
{
    DTn1 = solver->DTn1;
    DTn1h = solver->DTn1h;
    DTx = solver->DTx;
    CurrentTime = solver->CurrentTime.load(std::memory_order_relaxed);
    CounterWarnIE = 0;
    CounterWarnVol = 0;
}

template <class F> void CAMPMStep::ForEachParticle(CDomain* domain, F&& f)
{
    CAGrid& grid = *domain->AGrid;
    grid.ForEachOccupiedLeaf([&](std::uint32_t l) {
        AdaptCell& leaf = *grid.LeafCells[l];
        for (std::int32_t k = 0; k < leaf.ParNum; ++k) {
            const std::uint32_t b = leaf.BodyID[k];
            CBody& body = *domain->Bodies[b];
            if (body.Deactive)
                continue;
            const std::uint32_t i = leaf.ParID[k];
            f(leaf, l, b, body, i, body.Particles[i]);
        }
    });
}

void CAMPMStep::Shape(const CParticle& p, const AdaptCell& leaf, std::uint8_t mode)
{
    CAGrid::ShapeFunction(p.NaturalCoord, m_Ids, m_N, m_Dx, m_Dy, m_Dz, mode, &leaf);
}

void CAMPMStep::GridMomentumInitial(CDomain* domain)
{
    CAGrid& grid = *domain->AGrid;
    m_BodyDone.assign(domain->BodyNum, 0);
    ForEachParticle(domain, [&](AdaptCell& leaf, std::uint32_t l, std::uint32_t b, CBody& body, std::uint32_t,
                                CParticle& p) {
        if (!Live(p))
            return;
        CMatGeneric& mat = MaterialOf(domain, body);
        bool rigid = false;
        if (mat.Rigid) {
            // Once per body and pass: inertia and cleared force sums.
            if (!m_BodyDone[b]) {
                body.ComputeMomentumOfInertia();
                for (int d = 0; d < 3; ++d)
                    body.ResultantForce[d] = body.ResultantMoment[d] = 0.0;
                m_BodyDone[b] = 1;
            }
            rigid = body.ConstrainRigidPosition;
        }
        if (grid.FailedParticleToCom &&
            (p.Failed || (p.HasExtraProp(MPM::Damage) && p[MPM::Damage] >= mat.FailureDamageThreshold)))
            p.ComponentZero = true;
        const std::uint16_t com = ComponentOf(p, body);
        p.Cell = l;
        for (int a = 0; a < 3; ++a)
            p.NaturalCoord[a] = (p.Position[a] - leaf.Origin[a]) * leaf.InvHalfSize[a] - 1.0;
        Shape(p, leaf, 0);
        for (int s = 0; s < 26; ++s) {
            if (m_Ids[s] < 0)
                continue;
            CGridNodeProperty* prop = grid.Nodes[m_Ids[s]]->FirstGetGridNodeByCom(com, p.Failed, rigid);
            const double wm = m_N[s] * p.Mass;
            prop->Mass += wm;
            prop->ShapeMass += std::fabs(wm);
            for (int d = 0; d < 3; ++d)
                prop->Momentum[d] += wm * p.Velocity[d];
        }
    });
}

void CAMPMStep::GridMomentumUpdate(CDomain* domain)
{
    CAGrid& grid = *domain->AGrid;
    const double cutoff = grid.MassCutOff;
    const bool gravity = domain->GravityEnabled;
    const double* g = domain->GravityAcceleration;
    ForEachParticle(domain, [&](AdaptCell& leaf, std::uint32_t, std::uint32_t, CBody& body, std::uint32_t,
                                CParticle& p) {
        if (!Live(p))
            return;
        CMatGeneric& mat = MaterialOf(domain, body);
        double load[6];
        body.LoadAt(CurrentTime, load);
        const bool bodyForce = body.ExternalForce != nullptr || gravity || DampingOn;
        double bf[3] = {load[0], load[1], load[2]};
        for (int d = 0; d < 3; ++d) {
            if (gravity)
                bf[d] += g[d];
            if (DampingOn)
                bf[d] -= Damping * p.Velocity[d] / p.Mass;
        }
        const std::uint16_t com = ComponentOf(p, body);
        if (!mat.Rigid) {
            const double P = p.MeanStress - p.ArtificialViscosity;
            double s[6] = {P, P, P, 0.0, 0.0, 0.0}; // xx, yy, zz, xy, yz, xz
            for (int i = 0; i < 6; ++i) {
                const auto id = static_cast<std::uint8_t>(MPM::DevStressXX + i);
                if (p.HasExtraProp(id))
                    s[i] += p[id];
            }
            Shape(p, leaf, 2);
            const double V = p.Volume;
            // The particle update reads no node at or below the mass cut-off.
            // The point's force on such a node goes to the point's nodes
            // above it instead, in their shape values, along every axis the
            // light node is free on, so that the forces of a body on itself
            // still sum to none (dropped, they move the body's momentum; held
            // at the light node and handed to its points over its sliver of
            // mass, they kick them). Along a held axis the face takes it.
            CGridNodeProperty* props[26];
            double heavy = 0.0;
            for (int k = 0; k < 26; ++k) {
                props[k] = m_Ids[k] < 0 ? nullptr : grid.Nodes[m_Ids[k]]->GetGridNodeByCom(com);
                if (Firm(props[k], cutoff) && m_N[k] > 0.0)
                    heavy += m_N[k];
            }
            double spill[3] = {0.0, 0.0, 0.0};
            for (int k = 0; k < 26; ++k) {
                CGridNodeProperty* prop = props[k];
                if (!prop)
                    continue;
                const double gx = m_Dx[k], gy = m_Dy[k], gz = m_Dz[k];
                double f[3] = {-V * (s[0] * gx + s[3] * gy + s[5] * gz), -V * (s[3] * gx + s[1] * gy + s[4] * gz),
                               -V * (s[5] * gx + s[4] * gy + s[2] * gz)};
                if (bodyForce)
                    for (int d = 0; d < 3; ++d)
                        f[d] += p.Mass * m_N[k] * bf[d];
                const bool light = heavy > 0.0 && !Firm(prop, cutoff);
                const CGridPoint* node = grid.Nodes[m_Ids[k]];
                for (int d = 0; d < 3; ++d) {
                    if (light && !node->IsConstrained(d))
                        spill[d] += f[d];
                    else
                        prop->Force[d] += f[d];
                }
            }
            if (spill[0] != 0.0 || spill[1] != 0.0 || spill[2] != 0.0)
                for (int k = 0; k < 26; ++k) {
                    CGridNodeProperty* prop = props[k];
                    if (!Firm(prop, cutoff) || !(m_N[k] > 0.0))
                        continue;
                    const double w = m_N[k] / heavy;
                    for (int d = 0; d < 3; ++d)
                        prop->Force[d] += w * spill[d];
                }
            return;
        }
        double acc[3];
        if (body.ConstrainRigidPosition) {
            // Prescribed rigid motion: a + alpha x r + omega x (omega x r).
            const double alpha[3] = {load[3], load[4], load[5]};
            double r[3], t1[3], t2[3], t3[3];
            for (int d = 0; d < 3; ++d)
                r[d] = p.Position[d] - body.Centroid[d];
            Cross(alpha, r, t1);
            Cross(body.AngularVelocity, r, t2);
            Cross(body.AngularVelocity, t2, t3);
            for (int d = 0; d < 3; ++d)
                acc[d] = load[d] + t1[d] + t3[d];
        } else if (bodyForce) {
            for (int d = 0; d < 3; ++d)
                acc[d] = bf[d];
        } else {
            return;
        }
        Shape(p, leaf, 0);
        for (int k = 0; k < 26; ++k) {
            if (m_Ids[k] < 0)
                continue;
            CGridNodeProperty* prop = grid.Nodes[m_Ids[k]]->GetGridNodeByCom(body.ComIDForContact);
            for (int d = 0; d < 3; ++d)
                prop->Force[d] += p.Mass * m_N[k] * acc[d];
        }
    });
}

void CAMPMStep::GridMomentumMUSL(CDomain* domain)
{
    CAGrid& grid = *domain->AGrid;
    ForEachParticle(domain, [&](AdaptCell& leaf, std::uint32_t, std::uint32_t, CBody& body, std::uint32_t,
                                CParticle& p) {
        if (!Live(p))
            return;
        const std::uint16_t com = ComponentOf(p, body);
        Shape(p, leaf, 0);
        for (int k = 0; k < 26; ++k) {
            if (m_Ids[k] < 0)
                continue;
            CGridNodeProperty* prop = grid.Nodes[m_Ids[k]]->GetGridNodeByCom(com);
            const double wm = m_N[k] * p.Mass;
            for (int d = 0; d < 3; ++d)
                prop->Momentum[d] += wm * p.Velocity[d];
        }
    });
}

void CAMPMStep::SumRigidResultant(CAGrid& grid, CBody& body)
{
    for (const CParticle& p : body.Particles) {
        if (!Live(p))
            continue;
        Shape(p, *grid.LeafCells[p.Cell], 0);
        const std::uint16_t com = ComponentOf(p, body);
        for (int k = 0; k < 26; ++k) {
            if (m_Ids[k] < 0)
                continue;
            CGridPoint* node = grid.Nodes[m_Ids[k]];
            CGridNodeProperty* prop = node->GetGridNodeByCom(com);
            if (!prop || !(prop->Mass > 0.0))
                continue;
            AddRigidShare(body, node->Position, prop->Force, m_N[k] * p.Mass / prop->Mass);
        }
    }
}

void CAMPMStep::ParticlePositionUpdate(CDomain* domain)
{
    CAGrid& grid = *domain->AGrid;
    const bool usf = MPMScheme == MPMUpdate::USF;
    const double cutoff = grid.MassCutOff;
    m_BodyDone.assign(domain->BodyNum, 0);
    m_BodySum.assign(domain->BodyNum, 0.0);
    ForEachParticle(domain, [&](AdaptCell& leaf, std::uint32_t, std::uint32_t b, CBody& body, std::uint32_t,
                                CParticle& p) {
        if (MaterialOf(domain, body).Rigid) {
            if (!m_BodyDone[b]) {
                if (!body.ConstrainRigidPosition)
                    SumRigidResultant(grid, body);
                AdvanceRigidBody(body, CurrentTime, RigidDTx > 0.0 ? RigidDTx : DTx, DTn1, usf);
                m_BodyDone[b] = 1;
            }
            return;
        }
        if (!Live(p))
            return;
        double* target = usf ? p.Position : p.NewPosition;
        if (body.ConstantVelocity) {
            for (int d = 0; d < 3; ++d)
                target[d] = p.Position[d] + DTn1 * p.Velocity[d];
            return;
        }
        const std::uint16_t com = ComponentOf(p, body);
        Shape(p, leaf, 0);
        double v[3] = {0, 0, 0}, a[3] = {0, 0, 0};
        for (int k = 0; k < 26; ++k) {
            if (m_Ids[k] < 0)
                continue;
            CGridNodeProperty* prop = grid.Nodes[m_Ids[k]]->GetGridNodeByCom(com);
            if (!Firm(prop, cutoff))
                continue;
            const double w = m_N[k] / prop->Mass;
            for (int d = 0; d < 3; ++d) {
                v[d] += w * prop->Momentum[d];
                a[d] += w * prop->Force[d];
            }
        }
        const double v0[3] = {p.Velocity[0], p.Velocity[1], p.Velocity[2]};
        for (int d = 0; d < 3; ++d) {
            target[d] = p.Position[d] + DTn1 * v[d];
            p.Velocity[d] += DTx * a[d];
            if (MaxVelocity > 0.0 && std::fabs(p.Velocity[d]) > MaxVelocity)
                p.Velocity[d] = p.Velocity[d] > 0.0 ? MaxVelocity : -MaxVelocity;
        }
        const double* u = p.Velocity;
        m_BodySum[b] += 0.5 * p.Mass * (u[0] * (v0[0] - u[0]) + u[1] * (v0[1] - u[1]) + u[2] * (v0[2] - u[2]));
    });
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        domain->Bodies[b]->KineticShift = m_BodySum[b];
}

void CAMPMStep::ParticleVelocityUpdate(CDomain* domain)
{
    CAGrid& grid = *domain->AGrid;
    const double cutoff = grid.MassCutOff;
    ForEachParticle(domain, [&](AdaptCell& leaf, std::uint32_t, std::uint32_t, CBody& body, std::uint32_t,
                                CParticle& p) {
        if (MaterialOf(domain, body).Rigid || !Live(p) || body.ConstantVelocity)
            return;
        const std::uint16_t com = ComponentOf(p, body);
        Shape(p, leaf, 0);
        double a[3] = {0, 0, 0};
        for (int k = 0; k < 26; ++k) {
            if (m_Ids[k] < 0)
                continue;
            const CGridNodeProperty* prop = grid.Nodes[m_Ids[k]]->GetGridNodeByCom(com);
            if (!Firm(prop, cutoff))
                continue;
            const double w = m_N[k] / prop->Mass;
            for (int d = 0; d < 3; ++d)
                a[d] += w * prop->Force[d];
        }
        for (int d = 0; d < 3; ++d) {
            p.Velocity[d] += DTx * a[d];
            if (MaxVelocity > 0.0 && std::fabs(p.Velocity[d]) > MaxVelocity)
                p.Velocity[d] = p.Velocity[d] > 0.0 ? MaxVelocity : -MaxVelocity;
        }
    });
}

void CAMPMStep::ParticleStressUpdate(CDomain* domain)
{
    CAGrid& grid = *domain->AGrid;
    const bool usl = MPMScheme != MPMUpdate::USF;
    const double cutoff = grid.MassCutOff;
    for (std::uint16_t m = 0; m < domain->MaterialNum; ++m) {
        double t = CurrentTime;
        domain->Materials[m]->UpdatePara(t);
    }
    m_BodySum.assign(domain->BodyNum, 0.0);
    ForEachParticle(domain, [&](AdaptCell& leaf, std::uint32_t, std::uint32_t b, CBody& body, std::uint32_t i,
                                CParticle& p) {
        CMatGeneric& mat = MaterialOf(domain, body);
        if (!Live(p))
            return;
        if (mat.Rigid) {
            if (usl)
                for (int d = 0; d < 3; ++d)
                    p.Position[d] = p.NewPosition[d];
            return;
        }
        const double e0 = p.InternalEnergy;
        const bool strain = p.HasExtraProp(MPM::StrainXX), shear = p.HasExtraProp(MPM::StrainYZ);
        const bool grad = p.HasExtraProp(MPM::DispGrad11);
        const bool full = grad || MPMVolType == 3;
        const std::uint16_t com = ComponentOf(p, body);
        Shape(p, leaf, 1);
        // A node at or below the mass cut-off has no velocity of its own
        // (the point may lie on the far face of its leaf, where its shape
        // value is 0 but its gradient is not). The velocity the point's nodes
        // above the cut-off give it stands in for it: the force the point put
        // on that node went to those nodes in the same shares, so the strain
        // rate is the one that force does its work on (with the point's own
        // velocity instead, the two differ and the light nodes pump energy
        // in). A body moving as a whole is not strained by the missing node
        // either way; with no node above the cut-off the point's own velocity
        // stands in.
        // It is worked out only for a point that has such a node (few do):
        // the shape values it needs come with a second pass.
        double vh[3] = {p.Velocity[0], p.Velocity[1], p.Velocity[2]};
        bool anyLight = false;
        for (int k = 0; k < 26 && !anyLight; ++k) {
            if (m_Ids[k] < 0)
                continue;
            const CGridNodeProperty* prop = grid.Nodes[m_Ids[k]]->GetGridNodeByCom(com);
            anyLight = !Firm(prop, cutoff);
        }
        if (anyLight) {
            Shape(p, leaf, 2);
            double heavy = 0.0, sum[3] = {0.0, 0.0, 0.0};
            for (int k = 0; k < 26; ++k) {
                if (m_Ids[k] < 0 || !(m_N[k] > 0.0))
                    continue;
                const CGridNodeProperty* prop = grid.Nodes[m_Ids[k]]->GetGridNodeByCom(com);
                if (!Firm(prop, cutoff))
                    continue;
                heavy += m_N[k];
                for (int d = 0; d < 3; ++d)
                    sum[d] += m_N[k] * prop->Momentum[d] / prop->Mass;
            }
            if (heavy > 0.0)
                for (int d = 0; d < 3; ++d)
                    vh[d] = sum[d] / heavy;
        }
        double de[6] = {0, 0, 0, 0, 0, 0}, w[6] = {0, 0, 0, 0, 0, 0}, L[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        for (int k = 0; k < 26; ++k) {
            if (m_Ids[k] < 0)
                continue;
            double u[3] = {vh[0], vh[1], vh[2]};
            const CGridNodeProperty* prop = grid.Nodes[m_Ids[k]]->GetGridNodeByCom(com);
            if (Firm(prop, cutoff))
                for (int d = 0; d < 3; ++d)
                    u[d] = prop->Momentum[d] / prop->Mass;
            const double gx = m_Dx[k], gy = m_Dy[k], gz = m_Dz[k];
            de[0] += gx * u[0];
            de[1] += gy * u[1];
            de[2] += gz * u[2];
            de[3] += gy * u[2] + gz * u[1];
            de[4] += gz * u[0] + gx * u[2];
            de[5] += gx * u[1] + gy * u[0];
            w[0] += gy * u[2] - gz * u[1];
            w[1] += gz * u[0] - gx * u[2];
            w[2] += gx * u[1] - gy * u[0];
            if (full) {
                const double gr[3] = {gx, gy, gz};
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        L[r][c] += gr[c] * u[r];
            }
        }
        for (int e = 0; e < 6; ++e) {
            de[e] *= DTn1;
            w[e] *= DTn1h;
        }
        for (auto& row : L)
            for (double& e : row)
                e *= DTn1;
        if (grad) {
            double H[3][3], HN[3][3];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    H[r][c] = p[static_cast<std::uint8_t>(MPM::DispGrad11 + 3 * r + c)];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    double lh = 0.0;
                    for (int k = 0; k < 3; ++k)
                        lh += L[r][k] * H[k][c];
                    HN[r][c] = H[r][c] + L[r][c] + lh;
                }
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    p[static_cast<std::uint8_t>(MPM::DispGrad11 + 3 * r + c)] = HN[r][c];
        }
        double vOld = p.Volume;
        switch (MPMVolType) {
        case 0: p.Volume = UpdateVolume(vOld, de); break;
        case 1: p.Volume = UpdateVolume1(vOld, com, grid, m_Ids, DTx, leaf); break;
        case 2: p.Volume = UpdateVolume2(vOld, de); break;
        case 3: p.Volume = UpdateVolume3(vOld, L); break;
        case 4: {
            double rho0 = mat.Dens;
            p.Volume = UpdateVolume4(rho0, de, &p);
            break;
        }
        default: break;
        }
        const double m = p.Mass;
        mat.CorrectVolume(&p, de, w, vOld, m);
        if (strain) {
            p[MPM::StrainXX] += de[0];
            p[MPM::StrainYY] += de[1];
            p[MPM::StrainZZ] += de[2];
        }
        if (shear) {
            p[MPM::StrainYZ] += 0.5 * de[3];
            p[MPM::StrainXZ] += 0.5 * de[4];
            p[MPM::StrainXY] += 0.5 * de[5];
        }
        // The bulk viscosity's length is the size of the leaf the strain
        // rate was taken over: with the root cell's (up to four times a
        // refined leaf's) its quadratic term outgrew the step the leaf
        // allows and a shock in refined leaves gained energy.
        const double leafSize = (leaf.Size[0] + leaf.Size[1] + leaf.Size[2]) / 3.0;
        mat.UpdateStress(de, w, &p, vOld, DTn1, m / p.Volume, m, leafSize);
        m_BodySum[b] += p.InternalEnergy - e0;
        if (WarnIE || WarnVol) {
            int index = static_cast<int>(i);
            unsigned bodyIndex = b;
            Warning_msg(&p, index, bodyIndex);
        }
        if (usl)
            for (int d = 0; d < 3; ++d)
                p.Position[d] = p.NewPosition[d];
    });
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        domain->Bodies[b]->WorkAhead = usl || StrainAhead ? m_BodySum[b] : 0.0;
}

double CAMPMStep::UpdateVolume1(double volume, std::uint16_t com, CAGrid& grid, const std::int32_t* ids, double dt,
                                const AdaptCell& leaf)
{
    CGridPoint* corners[8];
    for (int k = 0; k < 8; ++k)
        corners[k] = grid.Nodes[ids[kCornerSlots[k]]];
    return volume * MovedCellVolume(corners, com, dt, "src/solver/step/AMPMStep") /
           (leaf.Size[0] * leaf.Size[1] * leaf.Size[2]);
}
