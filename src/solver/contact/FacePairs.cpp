// A driver (a body moving at a given velocity) and the other body: the
// nodes where the other body's trace moves with the driver, and the pairs
// of nodes around a driver's face inside a cell.

#include "solver/Contact.h"

#include "solver/contact/ContactCommon.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "material/MatGeneric.h"

#include <algorithm>
#include <cmath>

using ContactDetail::ComponentOf;
using ContactDetail::kEps;
using ContactDetail::PairOf;

void CMPMContact::CarryWithDriver(CGridPoint* node, bool momentum, bool force)
{
    CContactGridNodeProperty *A, *B;
    std::uint16_t kA = 0, kB = 0;
    CContactProperty* cp = node->GetContactProp();
    if (!cp || !PairOf(cp->Map, A, B, kA, kB) || A->ConstantRigid == B->ConstantRigid)
        return;
    const CContactGridNodeProperty& driver = A->ConstantRigid ? *A : *B;
    CContactGridNodeProperty& other = A->ConstantRigid ? *B : *A;
    if (!(driver.Mass > 0.0))
        return;
    const double share = other.Mass / driver.Mass;
    for (int d = 0; d < 3; ++d) {
        if (node->IsConstrained(d))
            continue;
        if (momentum)
            other.Momentum[d] = share * driver.Momentum[d];
        if (force)
            other.Force[d] = share * driver.Force[d];
    }
}

void CMPMContact::FindFacePairs(CDomain* domain)
{
    m_FacePairs.clear();
    m_PairedNodes.clear();
    CGrid* grid = domain->Grid;
    if (DistanceType != 0 || ContactNodes.empty())
        return;
    const double epsLen = grid->MeanCellSize * kEps;
    // How far each driver's surface reaches past its contact nodes along
    // its normal there: its points' farthest reach, each point reaching
    // half its width beyond its centre.
    bool driver = false;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        CBody& body = *domain->Bodies[b];
        if (body.Deactive || body.ElementType != 0)
            continue;
        const CMatGeneric* mat = body.MatID >= 1 && body.MatID <= domain->MaterialNum
                                     ? domain->Materials[body.MatID - 1]
                                     : nullptr;
        if (!body.ConstantVelocity && !(mat && mat->Rigid && body.ConstrainRigidPosition))
            continue;
        driver = true;
        for (const CParticle& p : body.Particles) {
            if (p.Eroded || p.OutOfGrid || p.Cell >= grid->NumCell || p.Cell >= m_ContactCellMark.size() ||
                !m_ContactCellMark[p.Cell])
                continue;
            const CBrickCell* cell = grid->Cells[p.Cell];
            if (!cell)
                continue;
            const double r = 0.5 * std::cbrt(p.Volume);
            for (int k = 0; k < 8; ++k) {
                CGridPoint* nd = grid->Nodes[cell->Node[k]];
                CContactProperty* cp = nd ? nd->GetContactProp() : nullptr;
                if (!cp || cp->ContactComs != 2)
                    continue;
                CContactGridNodeProperty* s = cp->Map.find(ComponentOf(p, body));
                if (!s || !s->MayContact || !s->Normal || !s->ConstantRigid)
                    continue;
                const double* n = s->Normal;
                const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                if (!(l > epsLen))
                    continue;
                // A point's cube reaches r (|n_x| + |n_y| + |n_z|) along n.
                double reach = 0.0;
                for (int d = 0; d < 3; ++d)
                    reach += ((p.Position[d] - nd->Position[d]) * n[d] + r * std::fabs(n[d])) / l;
                s->ContactValue = std::max(s->ContactValue, reach);
            }
        }
    }
    if (!driver)
        return;
    const std::uint32_t count[3] = {grid->NumNodeX, grid->NumNodeY, grid->NumNodeZ};
    const std::uint32_t stride[3] = {1u, grid->NumNodeX, grid->NumNodeXY};
    for (unsigned id : ContactNodes) {
        CGridPoint* node = grid->Nodes[id];
        CContactProperty* cp = node->GetContactProp();
        if (!cp || cp->ContactComs != 2)
            continue;
        CContactGridNodeProperty *A, *B;
        std::uint16_t kA = 0, kB = 0;
        if (!PairOf(cp->Map, A, B, kA, kB) || A->ConstantRigid == B->ConstantRigid)
            continue;
        CContactGridNodeProperty* D = A->ConstantRigid ? A : B;
        CContactGridNodeProperty* O = A->ConstantRigid ? B : A;
        // Only a node ahead of the driver's face (with a known reach; a
        // node on the face, up to rounding, is held as before).
        if (!D->Normal || !O->Normal || !(D->ContactValue < -1.0e-9 * grid->MeanCellSize) ||
            !(D->ContactValue > -1.0e300))
            continue;
        double n[3];
        for (int d = 0; d < 3; ++d)
            n[d] = node->IsConstrained(d) ? 0.0 : D->Normal[d];
        const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(l > epsLen))
            continue;
        int k = 0;
        for (int d = 0; d < 3; ++d) {
            n[d] /= l;
            if (std::fabs(n[d]) > std::fabs(n[k]))
                k = d;
        }
        // The face crosses the grid line through the node along axis k at
        // t of the way from the node behind to this one.
        const double t = 1.0 + D->ContactValue / (std::fabs(n[k]) * grid->DCell[k]);
        const std::uint32_t j = (id / stride[k]) % count[k];
        const bool back = n[k] > 0.0;
        if (!(t > 0.0) || (back ? j == 0 : j + 1 >= count[k]))
            continue;
        const unsigned a = back ? id - stride[k] : id + stride[k];
        FacePair pair;
        pair.A = a;
        pair.B = id;
        pair.Driver = A->ConstantRigid ? kA : kB;
        pair.Other = A->ConstantRigid ? kB : kA;
        pair.T = std::min(t, 1.0);
        for (int d = 0; d < 3; ++d)
            pair.N[d] = n[d];
        CContactGridNodeProperty *oa, *ob, *drv;
        if (!FacePairStates(grid, pair, oa, ob, drv))
            continue;
        // Only inside a driver's face: node a lies inside the driver, all
        // around it, so its normal there cancels. Next to the driver's
        // edges and corners it does not, the normal has no one direction
        // and the node rules hold.
        const CContactGridNodeProperty* da =
            grid->Nodes[a] && grid->Nodes[a]->GetContactProp() ? grid->Nodes[a]->GetContactProp()->Map.find(pair.Driver)
                                                                : nullptr;
        if (!da || !da->Normal)
            continue;
        const double la = std::sqrt(da->Normal[0] * da->Normal[0] + da->Normal[1] * da->Normal[1] +
                                    da->Normal[2] * da->Normal[2]);
        if (!(la <= 1.0e-6 * l))
            continue;
        // The impulse's shares: with linear shape functions, the other
        // body's own surface at the two nodes (its normals along the face's
        // normal, from its points' shape gradients), so that a uniform
        // stress in its points is in equilibrium with the push at both
        // nodes; the shape values at the face where they give no share.
        pair.W[0] = 1.0 - pair.T;
        pair.W[1] = pair.T;
        if (!grid->GIMP && oa->Normal && ob->Normal) {
            double g[2] = {0.0, 0.0};
            for (int d = 0; d < 3; ++d) {
                g[0] -= oa->Normal[d] * pair.N[d];
                g[1] -= ob->Normal[d] * pair.N[d];
            }
            g[0] = std::max(0.0, g[0]);
            g[1] = std::max(0.0, g[1]);
            if (g[0] + g[1] > 0.0) {
                pair.W[0] = g[0] / (g[0] + g[1]);
                pair.W[1] = g[1] / (g[0] + g[1]);
            }
        }
        m_FacePairs.push_back(pair);
        m_PairedNodes.push_back(a);
        m_PairedNodes.push_back(id);
    }
    std::sort(m_PairedNodes.begin(), m_PairedNodes.end());
    m_PairedNodes.erase(std::unique(m_PairedNodes.begin(), m_PairedNodes.end()), m_PairedNodes.end());
}

bool CMPMContact::FacePairStates(CGrid* grid, const FacePair& pair, CContactGridNodeProperty*& oa,
                                 CContactGridNodeProperty*& ob, CContactGridNodeProperty*& drv) const
{
    oa = ob = drv = nullptr;
    if (pair.A >= grid->NumNode || pair.B >= grid->NumNode || !grid->Nodes[pair.A] || !grid->Nodes[pair.B])
        return false;
    CContactProperty* ca = grid->Nodes[pair.A]->GetContactProp();
    CContactProperty* cb = grid->Nodes[pair.B]->GetContactProp();
    if (!ca || !cb)
        return false;
    oa = ca->Map.find(pair.Other);
    ob = cb->Map.find(pair.Other);
    // The driver's velocity from its larger share, behind its face.
    drv = ca->Map.find(pair.Driver);
    if (!drv || !(drv->Mass > 0.0))
        drv = cb->Map.find(pair.Driver);
    return oa && ob && drv && oa->MayContact && ob->MayContact && oa->Mass > 0.0 && ob->Mass > 0.0 &&
           drv->Mass > 0.0;
}

void CMPMContact::FacePairShift(CGrid* grid, const FacePair& pair, double impulse, bool momentum, double force)
{
    CContactGridNodeProperty *oa, *ob, *drv;
    if (!FacePairStates(grid, pair, oa, ob, drv))
        return;
    const double* w = pair.W;
    CGridPoint* nodes[2] = {grid->Nodes[pair.A], grid->Nodes[pair.B]};
    CContactGridNodeProperty* states[2] = {oa, ob};
    for (int k = 0; k < 2; ++k)
        for (int d = 0; d < 3; ++d) {
            if (nodes[k]->IsConstrained(d))
                continue;
            if (momentum)
                states[k]->Momentum[d] += impulse * w[k] * pair.N[d];
            states[k]->Force[d] += force * w[k] * pair.N[d];
        }
}

double CMPMContact::FacePairLag(CGrid* grid, const FacePair& pair, double dt) const
{
    CContactGridNodeProperty *oa, *ob, *drv;
    if (!FacePairStates(grid, pair, oa, ob, drv))
        return 0.0;
    const double s = pair.W[0], t = pair.W[1], ma = oa->Mass, mb = ob->Mass;
    double lag = 0.0;
    for (int d = 0; d < 3; ++d) {
        const double vd = (drv->Momentum[d] + dt * drv->Force[d]) / drv->Mass;
        const double va = (oa->Momentum[d] + dt * oa->Force[d]) / ma;
        const double vb = (ob->Momentum[d] + dt * ob->Force[d]) / mb;
        lag += (vd - s * va - t * vb) * pair.N[d];
    }
    // The least impulse in the mass norm that removes the lag, shared by
    // the pair's weights (the same weights measure the velocity it
    // brings to the driver's, so its force works at the driver's
    // velocity).
    return lag / (s * s / ma + t * t / mb);
}

void CMPMContact::FacePairMomentum(CGrid* grid, FacePair& pair, bool plain, bool force)
{
    const double impulse = FacePairLag(grid, pair, 0.0);
    if (!plain && !(impulse > kEps))
        return;
    const bool withForce = force && DTxValue != 0.0;
    FacePairShift(grid, pair, impulse, true, withForce ? impulse / DTxValue : 0.0);
    if (!plain)
        pair.Active = true;
}

void CMPMContact::FacePairForce(CGrid* grid, FacePair& pair, double dt)
{
    if (dt == 0.0)
        return;
    const double push = FacePairLag(grid, pair, dt) / dt;
    pair.Active = push > 0.0;
    if (pair.Active)
        FacePairShift(grid, pair, 0.0, false, push);
}
