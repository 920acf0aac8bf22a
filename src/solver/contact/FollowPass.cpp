// Particle bodies following hexahedron bodies at their contact nodes (see
// CMPMContact::ParticlesFollowHexahedra): the contact test and the first
// step's exchange in the normal pass, the hand-over of the particles'
// press in the force pass.

#include "solver/Contact.h"

#include "solver/contact/ContactCommon.h"
#include "solver/contact/PointWalks.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "domain/GridNode.h"
#include "material/MatPlastic.h"

#include <algorithm>
#include <cmath>

namespace {

// A press below this share of the force that stops the node's momenta in
// a step is rounding.
const double kPressRounding = 1.0e-10;
// The rounding of the sums that place a front and a face, of the size of
// their terms.
const double kReachRounding = 1.0e-12;

} // namespace

void CMPMContact::StartFollowPass(const CGrid* grid)
{
    ClearFollowHeat();
    m_FollowHeatIndex.Grow(grid->NumNode);
    m_Follow.Grow(grid->NumNode);
    m_FollowStep = 1.0e30;
    // A node stays listed while it keeps a state for the next step.
    std::size_t kept = 0;
    for (std::uint32_t id : m_FollowNodes) {
        FollowNode& f = m_Follow[id];
        f.Before = f.Now;
        f.Now = f.Took = false;
        f.WasFollowing = f.Mode == 1 || f.Mode == 2;
        f.Mode = 0;
        f.Impulse = 0.0;
        f.Force[0] = f.Force[1] = f.Force[2] = 0.0;
        f.Listed = f.Before || f.Pressed;
        if (f.Listed)
            m_FollowNodes[kept++] = id;
    }
    m_FollowNodes.resize(kept);
}

const CContactGridNodeProperty* CMPMContact::HexahedraMetByParticles(unsigned id, const CContactGridNodeProperty* A,
                                                                     const CContactGridNodeProperty* B,
                                                                     std::uint16_t kA, std::uint16_t kB) const
{
    // A rigid body meets the hexahedra through the exchange.
    if (!ParticlesFollowHexahedra || DistanceType != 0 || !HexahedronSurface || id >= HexahedronSurface->size() ||
        A->ConstantRigid || B->ConstantRigid)
        return nullptr;
    if (ParticlesOnly(kA) && HexahedraComponent(kB))
        return B;
    if (ParticlesOnly(kB) && HexahedraComponent(kA))
        return A;
    return nullptr;
}

bool CMPMContact::FollowingPair(unsigned id, const CContactGridNodeProperty* A, const CContactGridNodeProperty* B,
                                std::uint16_t kA, std::uint16_t kB) const
{
    const CContactGridNodeProperty* H = HexahedraMetByParticles(id, A, B, kA, kB);
    // Where the body's particles (its converted elements) hold most of its
    // mass at the node, the two meet as bodies of particles do.
    return H && (*HexahedronSurface)[id].Mass >= FollowSurfaceShare * H->Mass;
}

bool CMPMContact::ParticlesReachSurface(const CContactGridNodeProperty& P, const SurfaceShare& surface, double s,
                                        const double (&n)[3])
{
    // The box around the cubes of the particles within half a cell of the
    // node is empty where none lies there. Read over the node's cells, the
    // box reached a curved front early: a sphere's lowest points a cell to
    // the side of the node.
    const double* e = P.NearExtent;
    if (e[0] > e[3] || e[1] > e[4] || e[2] > e[5])
        return false;
    // A front that ends on the face reaches it: the two are compared to
    // their rounding (a particle bar's end laid on a hexahedron bar's face
    // reached it at the edge nodes on one side and not at their mirror
    // images, and the bars went sideways at 3e-4 of the impact speed).
    double front = 0.0, face = 0.0, size = 0.0;
    for (int d = 0; d < 3; ++d) {
        const double t = s * n[d];
        const double a = t * (t > 0.0 ? e[d + 3] : e[d]), b = t * surface.Moment[d] / surface.Mass;
        front += a;
        face += b;
        size += std::fabs(a) + std::fabs(b);
    }
    return front >= face - kReachRounding * size;
}

bool CMPMContact::ParticlesReachBeside(const CGrid* grid, unsigned id, std::uint16_t kP,
                                       const CContactGridNodeProperty* P, double s, const double (&n)[3]) const
{
    int along = 0;
    for (int d = 1; d < 3; ++d)
        if (std::fabs(n[d]) > std::fabs(n[along]))
            along = d;
    const SurfaceShare& here = (*HexahedronSurface)[id];
    const long long stride[3] = {1, static_cast<long long>(grid->NumNodeX), static_cast<long long>(grid->NumNodeXY)};
    const double* x = grid->Nodes[id]->Position;
    for (int d = 0; d < 3; ++d) {
        if (d == along || !(std::fabs(n[d]) > FollowReachLean))
            continue;
        for (const int side : {-1, 1}) {
            // The grid's neighbour along d, where the grid has one there.
            const long long next = static_cast<long long>(id) + side * stride[d];
            if (next < 0 || next >= static_cast<long long>(grid->NumNode) || !grid->Nodes[next] ||
                std::fabs(grid->Nodes[next]->Position[d] - x[d] - side * grid->DCell[d]) > 1.0e-6 * grid->DCell[d])
                continue;
            // Where the hexahedra do not reach that node it holds no contact
            // record, only the particles' own property: the plate beyond a
            // cube's rim is there all the same. Read from the contact record
            // alone, the rim node joined or not as the hexahedra's rounding
            // put a trace of their mass at the node beside it or not, on one
            // side of a symmetric strike and not on the other.
            const CGridNodeForContact* node = static_cast<const CGridNodeForContact*>(grid->Nodes[next]);
            const CContactGridNodeProperty* Q =
                node->ContactProp && !node->SingleProp ? node->ContactProp->Map.find(kP) : nullptr;
            double besideMass = Q ? Q->Mass : 0.0;
            if (node->SingleProp && node->FirstCom == static_cast<std::int32_t>(kP))
                besideMass = node->SingleProp->Mass;
            const bool particles = besideMass > FollowReachBesideShare * P->Mass;
            const SurfaceShare& there = (*HexahedronSurface)[next];
            const bool face = there.Mass > FollowReachBesideShare * here.Mass;
            // A bar's edge: the particles end with it. A sphere's rim: its
            // points beside lie above the face. A cube's rim on a plate of
            // particles: the plate goes on where the face ends.
            if (particles && !(face && Q && ParticlesReachSurface(*Q, there, s, n)))
                return false;
        }
    }
    return true;
}

void CMPMContact::FollowPair(CGrid* grid, unsigned id, const bool (&con)[3], CContactProperty* cp,
                             CContactGridNodeProperty* A, CContactGridNodeProperty* B, std::uint16_t kA,
                             std::uint16_t kB, const double (&n)[3])
{
    if (!(A->Mass > 0.0) || !(B->Mass > 0.0))
        return;
    const bool particlesA = ParticlesOnly(kA);
    CContactGridNodeProperty* P = particlesA ? A : B;
    CContactGridNodeProperty* H = particlesA ? B : A;
    // n runs from A to B: s n from the particles towards the hexahedra.
    const double s = particlesA ? 1.0 : -1.0;
    double w = 0.0, speeds = 0.0;
    for (int d = 0; d < 3; ++d) {
        w += (P->Momentum[d] / P->Mass - H->Momentum[d] / H->Mass) * s * n[d];
        speeds += std::fabs(P->Momentum[d] / P->Mass) + std::fabs(H->Momentum[d] / H->Mass);
    }
    FollowNode& f = m_Follow[id];
    const bool held = f.Pressed;
    f.Pressed = false;
    if (!held) {
        // FollowingPair found the surface table. An approach at the
        // rounding of the two velocities is none: where both bodies move
        // alike at a node its sign is the rounding's, and the nodes on one
        // side of a symmetric strike joined where their mirror images did
        // not (a particle bar striking a hexahedron bar with GIMP went
        // sideways at 9e-4 of the impact speed).
        if (!(w > kReachRounding * speeds))
            return;
        // How far the node lies outside the surface along the hexahedra's
        // outward normal (-s n), measured from the mean place of the surface
        // nodes that reach it; a node within the box of those nodes (to
        // FollowInBox of a cell) lies inside the body, since the mean place
        // is not the surface where a face and the side nodes behind it both
        // reach the node (a bar's struck end off a node plane).
        const SurfaceShare& surface = (*HexahedronSurface)[id];
        if (!(surface.Mass > 0.0))
            return;
        const double* x = grid->Nodes[id]->Position;
        double out = 0.0;
        for (int d = 0; d < 3; ++d)
            out -= (x[d] - surface.Moment[d] / surface.Mass) * s * n[d];
        double outBox = 0.0;
        for (int d = 0; d < 3; ++d)
            outBox = std::max(outBox, std::max(surface.Box[d] - x[d], x[d] - surface.Box[d + 3]));
        if (surface.Boxed && outBox <= FollowInBox * grid->MeanCellSize)
            out = std::min(out, 0.0);
        // Farther out, up to FollowReachDepth, the node is in contact from
        // the step at which the front of the particles around it reaches
        // the surface's place while they close on it slowly: end points a
        // fifth to a half of a cell outside a face press it through that
        // node alone. Not at the rim of one body's front on the other's
        // wider face (ParticlesReachBeside), which would tie the rim to it.
        const double h = grid->MeanCellSize;
        if (!(out <= FollowDepth * h) &&
            !(out <= FollowReachDepth * h && w * DTxValue <= FollowReachApproach * h &&
              ParticlesReachSurface(*P, surface, s, n) && ParticlesReachBeside(grid, id, particlesA ? kA : kB, P, s, n)))
            return;
    }
    if (w > 0.0) {
        const double share = std::max(H->Mass / (P->Mass + H->Mass), FollowStepLeastShare);
        m_FollowStep = std::min(m_FollowStep, FollowStepShare * share * grid->MeanCellSize / w);
    }
    if (!f.Listed) {
        f.Listed = true;
        m_FollowNodes.push_back(id);
    }
    f.Now = true;
    cp->ContactFlag = true;
    cp->DetMomentum = 0.0;
    for (int d = 0; d < 3; ++d) {
        A->Normal[d] = n[d];
        B->Normal[d] = -n[d];
    }
    if (!f.Before && w > 0.0) {
        // The first step: a share of the approach, as an inelastic
        // collision.
        f.Mode = particlesA ? 3 : 4;
        const double mu = P->Mass * H->Mass / (P->Mass + H->Mass);
        f.Impulse = FollowFirstShare * mu * w;
        // The kinetic energy the impulse J takes, J (w - J / (2 mu)); each
        // side's share is that of J^2 over its mass.
        const double loss = f.Impulse * (w - 0.5 * f.Impulse / mu);
        if (loss > 0.0 && id < m_FollowHeatIndex.size() && m_FollowHeatIndex[id] == 0) {
            FollowHeat heat;
            heat.Com[0] = particlesA ? kA : kB;
            heat.Com[1] = particlesA ? kB : kA;
            heat.Mass[0] = P->Mass;
            heat.Mass[1] = H->Mass;
            heat.Heat[0] = loss * H->Mass / (P->Mass + H->Mass);
            heat.Heat[1] = loss * P->Mass / (P->Mass + H->Mass);
            m_FollowHeat.push_back(heat);
            m_FollowHeatIndex[id] = static_cast<std::int32_t>(m_FollowHeat.size());
            m_FollowHeatNodes.push_back(id);
        }
        return;
    }
    f.Mode = particlesA ? 1 : 2;
    // The swing of the approach about its running mean (see
    // FollowRelaxShare).
    if (f.WasFollowing)
        f.MeanApproach += FollowRelaxMean * (w - f.MeanApproach);
    else
        f.MeanApproach = w;
    // Only a swing along the approach is taken, and never beyond the whole
    // of it: an impulse J between bodies approaching at w changes their
    // energy by J (J / (2 mu) - w), which is then never above zero.
    const double mu = P->Mass * H->Mass / (P->Mass + H->Mass), swing = w - f.MeanApproach;
    f.Impulse = swing * w > 0.0 ? (w > 0.0 ? 1.0 : -1.0) * mu * std::min(FollowRelaxShare * std::fabs(swing), std::fabs(w))
                                : 0.0;
    for (int d = 0; d < 3; ++d)
        if (!con[d])
            P->Momentum[d] -= P->Mass * w * s * n[d];
}

bool CMPMContact::FollowForcePass(unsigned id, const bool (&con)[3], CContactGridNodeProperty* A,
                                  CContactGridNodeProperty* B, double dt)
{
    if (id >= m_Follow.size() || m_Follow[id].Mode == 0)
        return false;
    FollowNode& f = m_Follow[id];
    const bool particlesA = f.Mode == 1 || f.Mode == 3;
    CContactGridNodeProperty* P = particlesA ? A : B;
    CContactGridNodeProperty* H = particlesA ? B : A;
    const double* n = A->Normal;
    const double s = particlesA ? 1.0 : -1.0;
    double push = 0.0;
    if (f.Mode >= 3) {
        push = dt > 0.0 ? f.Impulse / dt : 0.0;
        // The next step follows.
        f.Pressed = true;
    } else {
        for (int d = 0; d < 3; ++d)
            if (!con[d])
                push += P->Force[d] * s * n[d];
        // A press at rounding size is none (measured against the force that
        // would stop the node's two momenta in the step): as the bodies part
        // its sign is the rounding's, and would hold a node and let its
        // mirror image go.
        double momentum = 0.0;
        for (int d = 0; d < 3; ++d)
            momentum += std::fabs(P->Momentum[d]) + std::fabs(H->Momentum[d]);
        if (!(push > kPressRounding * (dt > 0.0 ? momentum / dt : 0.0)))
            push = 0.0;
        f.Pressed = push > 0.0;
        // A pull stays with the particles.
        if (!(push > 0.0))
            push = 0.0;
        // The particles' mapped momentum here is the hexahedra's, while
        // their own normal velocity takes only what the grid's other nodes
        // give them; left alone that difference swings ever wider where
        // they press a face off the node. FollowPair's impulse on the swing
        // of the approach about its mean, over the reduced mass and never
        // beyond the whole approach, damps it without adding energy.
        if (dt > 0.0)
            push += f.Impulse / dt;
    }
    for (int d = 0; d < 3; ++d) {
        if (con[d])
            continue;
        const double F = push * s * n[d];
        P->Force[d] -= F;
        H->Force[d] += F;
        f.Force[d] += F;
    }
    f.Took = true;
    return true;
}

double CMPMContact::FollowHeatAt(unsigned id, std::uint16_t com, double& mass) const
{
    mass = 0.0;
    if (id >= m_FollowHeatIndex.size() || m_FollowHeatIndex[id] == 0)
        return 0.0;
    const FollowHeat& h = m_FollowHeat[static_cast<std::size_t>(m_FollowHeatIndex[id] - 1)];
    for (int side = 0; side < 2; ++side)
        if (h.Com[side] == com) {
            mass = h.Mass[side];
            return h.Heat[side];
        }
    return 0.0;
}

void CMPMContact::BookFollowHeatOnPoints(CDomain* domain)
{
    if (m_FollowHeat.empty())
        return;
    const CGrid* grid = domain->Grid;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        CBody& body = *domain->Bodies[b];
        if (body.Deactive || body.Particles.empty() ||
            (body.ElementType != BodyCode::Particles && body.ElementType != BodyCode::Hexahedra))
            continue;
        // An elastic body's internal energy is its strain energy alone.
        if (body.MatID < 1 || body.MatID > domain->MaterialNum ||
            !TakesPlasticWork(domain->Materials[body.MatID - 1]))
            continue;
        ForEachPointInContactCells(grid, body, b, [&](CParticle& p) {
            std::uint8_t count = 0;
            grid->ShapeFunction(p.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, p.Cell);
            const std::uint16_t com = ContactDetail::ComponentOf(p, body);
            for (unsigned k = 0; k < count; ++k) {
                double mass = 0.0;
                const double heat = FollowHeatAt(NodeIds[k], com, mass);
                if (heat > 0.0 && mass > 0.0)
                    p.InternalEnergy += heat * ShapeN[k] * p.Mass / mass;
            }
        });
    }
}

void CMPMContact::ClearFollowHeat()
{
    for (unsigned id : m_FollowHeatNodes)
        if (id < m_FollowHeatIndex.size())
            m_FollowHeatIndex[id] = 0;
    m_FollowHeatNodes.clear();
    m_FollowHeat.clear();
}
