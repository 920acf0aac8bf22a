// Step operations for models of several background grids: the multigrid
// family (the single-grid operations body by body on one chosen grid) and the
// overlap-grid family (one grid for all bodies, over the particles the domain
// lists for that grid, with per-grid scratch arrays).

#include "solver/step/MPMStep.h"
#include "solver/step/MPMStepParticle.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "material/MatGeneric.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Runs material point steps on one chosen background grid at a time. The multigrid entry points go
// through RunOnGrid, which uses this scope object to point the step at the grid while the matching
// single-grid operation runs. The overlap-grid operations instead open an Overlap view of the
// grid's lists and scratch arrays and walk it with ForEachListed. The initial overlap pass must
// come before the others, because it stores the natural coordinates that the force, MUSL, position
// and stress passes read back. Splitting works on a body's particles and takes only cell sizes
// from the grids.
struct CMPMStep::GridScope
{
    // A node table filled for another grid is never taken over.
    GridScope(CMPMStep& step, CGrid* grid) : Step(step)
    {
        Step.m_Grid = grid;
        Step.m_MultigridCall = true;
        Step.m_MotionValid = false;
    }
    ~GridScope()
    {
        // The grid goes back to null, not to its earlier value, so these scopes must not be
        // nested: an inner one would leave the outer operation without a grid.
        Step.m_Grid = nullptr;
        Step.m_MultigridCall = false;
        Step.m_MotionValid = false;
    }
    CMPMStep& Step;
};

namespace {

// Grid g of the domain's grids, or null.
CGrid* GridAt(CDomain* domain, unsigned char g)
{
    // The order of the tests matters, since GridNum and the grid array are read only once the
    // domain is known to exist. The result can still be null when the slot itself is empty.
    if (!domain || !domain->Grids || g >= domain->GridNum)
        return nullptr;
    return domain->Grids[g];
}

// MatID counts from 1, so material m sits at Materials[m - 1]. With 3 materials the IDs 1 to 3
// pass, and 0 or 4 makes the body invalid; the setup steps below index Materials without a further
// check.
bool ValidBody(CDomain* domain, unsigned b)
{
    return domain && b < domain->BodyNum && domain->Bodies[b] && domain->Bodies[b]->MatID >= 1 &&
           domain->Bodies[b]->MatID <= domain->MaterialNum;
}

std::uint16_t ComponentOf(const CParticle& p, const CBody* body)
{
    // ComponentZero belongs to the particle and overrides the body's contact component, so
    // particles of one body can map to two different components.
    return p.ComponentZero ? 0 : body->ComIDForContact;
}

// The run of body b in a per-grid particle list: [first, last).
bool BodyRun(const std::vector<std::uint32_t>& ends, const std::vector<std::uint32_t>& list, unsigned b,
             std::size_t& first, std::size_t& last)
{
    if (b >= ends.size())
        return false;
    // The ends are cumulative over the bodies. With ends {3, 3, 7}, body 0 owns entries 0 to 2,
    // body 1 has an empty run and body 2 owns entries 3 to 6.
    first = b == 0 ? 0 : ends[b - 1];
    last = ends[b];
    // An empty run is still valid. Ends that decrease or reach past the list make the caller skip
    // the body instead of reading out of range.
    return first <= last && last <= list.size();
}

// The cell of a listed particle on grid g: its stored index when not 0,
// otherwise the grid's search. False when the particle lies in no cell.
bool CellOf(CGrid& grid, const CParticle& p, unsigned& cell)
{
    // Index 0 doubles as the mark for "not stored", so a particle in cell 0 goes through the
    // search as well. A stored index that is out of range gives false and does not fall back to
    // the search.
    if (p.Cell != 0) {
        cell = p.Cell;
        return cell < grid.NumCell && grid.Cells[cell] != nullptr;
    }
    return grid.InWhichCell(p.Position, cell) && cell < grid.NumCell && grid.Cells[cell] != nullptr;
}

// Grid g of an overlap-grid operation: its particle lists and the step's
// scratch arrays for it.
struct Overlap
{
    // These pointers are borrowed. They hold only until the domain's lists are resized or the
    // step's scratch arrays are freed or grown, so an Overlap should not outlive the operation
    // that opened it.
    CGrid* grid;
    const std::vector<std::uint32_t>* list;
    const std::vector<std::uint32_t>* ends;
    unsigned* ids;
    double *N, *gx, *gy, *gz;
};

// Opens grid g over its mapping lists (its update lists when second); false
// when the domain has no such grid or lists.
inline bool OpenOverlap(CMPMStep& step, CDomain* domain, unsigned char g, bool second, Overlap& o)
{
    o.grid = GridAt(domain, g);
    const auto& lists = second ? domain->GridParticles2 : domain->GridParticles;
    const auto& ends = second ? domain->GridBodyEnds2 : domain->GridBodyEnds;
    if (!o.grid || g >= lists.size() || g >= ends.size())
        return false;
    // Room is made for all grids at once, so later calls for other grids find their arrays in
    // place. GridAt has already shown that g is below GridNum, which keeps the indexing below in
    // range.
    step.AllocateGridScratch(domain->GridNum);
    o.list = &lists[g];
    o.ends = &ends[g];
    o.ids = step.GridNodeIds[g];
    o.N = step.GridShapeN[g];
    o.gx = step.GridShapeDx[g];
    o.gy = step.GridShapeDy[g];
    o.gz = step.GridShapeDz[g];
    return true;
}

// A listed particle still mapped, and its cell on the grid.
inline bool Mapped(CGrid& grid, const CParticle& p, unsigned& cell)
{
    // The flags are tested first, so eroded and lost particles never cost a cell search.
    return !p.Eroded && !p.OutOfGrid && CellOf(grid, p, cell);
}

// The entry of component com at node id of the grid, or null.
inline CGridNodeProperty* ComEntry(CGrid& grid, unsigned id, std::uint16_t com)
{
    // Null is an ordinary answer here: a node may hold no entry for this component, and callers
    // skip it.
    if (id >= grid.NumNode || !grid.Nodes[id])
        return nullptr;
    return grid.Nodes[id]->GetGridNodeByCom(com);
}

// Walks the particle list of an overlap grid body by body: setup(b, body)
// for each valid, active body, then visit(b, body, p, i, cell) for each
// particle of the body's run (with MappedOnly, only those still mapped, with
// their cell on the grid).
template <bool MappedOnly, class Setup, class Visit>
inline void ForEachListed(CDomain* domain, const Overlap& o, Setup&& setup, Visit&& visit)
{
    const std::vector<std::uint32_t>& list = *o.list;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        if (!ValidBody(domain, b) || domain->Bodies[b]->Deactive)
            continue;
        CBody* body = domain->Bodies[b];
        // Setup runs before the run is looked up, so a body with no particles on this grid still
        // gets its per-body work, such as the clearing of rigid resultants. It also fills the
        // locals that visit reads, so it must precede the body's first particle.
        setup(b, body);
        std::size_t first = 0, end = 0;
        if (!BodyRun(*o.ends, list, b, first, end))
            continue;
        for (std::size_t i = first; i < end; ++i) {
            // List entries are indices into this body's own particle array, not into a global one.
            // An entry past the end is skipped.
            if (list[i] >= body->Particles.size())
                continue;
            CParticle& p = body->Particles[list[i]];
            unsigned cell = 0;
            // Without MappedOnly the cell handed to visit is just 0 and means nothing; the visitor
            // then has to find the cell itself.
            if (MappedOnly && !Mapped(*o.grid, p, cell))
                continue;
            visit(b, body, p, i, cell);
        }
    }
}

} // namespace

// ------------------------------------------------------------- multigrid family

void CMPMStep::RunOnGrid(CDomain* domain, unsigned body, unsigned char g, bool skipDeactive,
                         void (CMPMStep::*operation)(CDomain*, unsigned))
{
    CGrid* grid = GridAt(domain, g);
    // Only callers that pass skipDeactive stop here for an inactive body; for the others the
    // operation itself receives it.
    if (!grid || !ValidBody(domain, body) || (skipDeactive && domain->Bodies[body]->Deactive))
        return;
    AllocateScratch(27);
    // The scope ends with this function, so the step's grid is cleared however the operation
    // returns. It is opened after the checks, so a rejected call leaves the step's state
    // untouched.
    GridScope scope(*this, grid);
    (this->*operation)(domain, body);
}

void CMPMStep::GridMomentumInitial_multigrid(CDomain* domain, unsigned body, unsigned char g)
{
    RunOnGrid(domain, body, g, false, &CMPMStep::GridMomentumInitial);
}

void CMPMStep::GridMomentumUpdate_multigrid(CDomain* domain, unsigned body, unsigned char g)
{
    RunOnGrid(domain, body, g, false, &CMPMStep::GridMomentumUpdate);
}

void CMPMStep::GridMomentumMUSL_multigrid(CDomain* domain, unsigned body, unsigned char g)
{
    RunOnGrid(domain, body, g, false, &CMPMStep::GridMomentumMUSL);
}

void CMPMStep::ParticlePositionUpdate_multigrid(CDomain* domain, unsigned body, unsigned char g)
{
    RunOnGrid(domain, body, g, false, &CMPMStep::ParticlePositionUpdate);
}

void CMPMStep::ParticleStressUpdate_multigrid(CDomain* domain, unsigned body, unsigned char g)
{
    // Among these wrappers, only the stress update asks for inactive bodies to be skipped.
    RunOnGrid(domain, body, g, true, &CMPMStep::ParticleStressUpdate);
}

// ---------------------------------------------------------- overlap-grid family

void CMPMStep::FreeGridScratch()
{
    // GridNodeIds stands for the whole set: all five tables are allocated and freed together, so
    // one test covers them.
    if (GridNodeIds) {
        for (unsigned g = 0; g < GridCount; ++g) {
            delete[] GridNodeIds[g];
            delete[] GridShapeN[g];
            delete[] GridShapeDx[g];
            delete[] GridShapeDy[g];
            delete[] GridShapeDz[g];
        }
        delete[] GridNodeIds;
        delete[] GridShapeN;
        delete[] GridShapeDx;
        delete[] GridShapeDy;
        delete[] GridShapeDz;
    }
    // Clearing the pointers and the count makes a second call harmless and lets
    // AllocateGridScratch see that nothing is held.
    GridNodeIds = nullptr;
    GridShapeN = GridShapeDx = GridShapeDy = GridShapeDz = nullptr;
    GridCount = 0;
}

void CMPMStep::AllocateGridScratch(unsigned count)
{
    // The set only grows. After a call for 4 grids, a call for 2 keeps the arrays, while a call
    // for 5 frees them and starts again with zeroed ones, which invalidates pointers taken
    // earlier.
    if (GridNodeIds && GridCount >= count)
        return;
    FreeGridScratch();
    // The grid routines write up to 27 entries whatever the grid's count.
    const unsigned n = 27;
    GridNodeIds = new unsigned*[count];
    GridShapeN = new double*[count];
    GridShapeDx = new double*[count];
    GridShapeDy = new double*[count];
    GridShapeDz = new double*[count];
    for (unsigned g = 0; g < count; ++g) {
        GridNodeIds[g] = new unsigned[n]();
        GridShapeN[g] = new double[n]();
        GridShapeDx[g] = new double[n]();
        GridShapeDy[g] = new double[n]();
        GridShapeDz[g] = new double[n]();
    }
    GridCount = count;
}

void CMPMStep::GridMomentumInitial_overlapgrid(CDomain* domain, unsigned char g)
{
    Overlap o;
    if (!OpenOverlap(*this, domain, g, false, o))
        return;
    // The pass over the highest-numbered grid is the one that may declare a particle lost; on
    // other grids a miss only skips the particle.
    const bool last = g + 1u == domain->GridNum;
    CMatGeneric* mat = nullptr;
    bool rigidFlag = false, hasDamage = false;
    auto setup = [&](unsigned, CBody* body) {
        mat = domain->Materials[body->MatID - 1];
        rigidFlag = false;
        if (mat->Rigid) {
            rigidFlag = body->ConstrainRigidPosition;
            // The inertia and the resultants belong to the body, not to a grid, so they are
            // handled in the pass over grid 0 alone. Doing this for each grid would wipe what had
            // been gathered since.
            if (g == 0) {
                body->ComputeMomentumOfInertia();
                for (int d = 0; d < 3; ++d)
                    body->ResultantForce[d] = body->ResultantMoment[d] = 0.0;
            }
        }
        // A negative slot position means the body's particles carry no such extra property, and
        // reading it through p[...] would then be invalid. The other slot tests here follow the
        // same rule.
        hasDamage = body->ExtraParticlePropPos[MPM::Damage] >= 0;
    };
    auto visit = [&](unsigned, CBody* body, CParticle& p, std::size_t, unsigned cell) {
        if (p.Eroded || p.OutOfGrid)
            return;
        if (!CellOf(*o.grid, p, cell)) {
            if (last) {
                // Setting OutOfGrid makes later passes skip the particle, and the early return
                // above keeps it from being counted twice.
                p.OutOfRegion = true;
                p.OutOfGrid = true;
                ++body->OutOfGridCount;
            }
            return;
        }
        // This must come before ComponentOf, which reads the flag. The flag is not cleared here,
        // so a particle moved to component 0 stays there in later steps. Damage is read only when
        // the body stores it.
        if (o.grid->FailedParticleToCom &&
            (p.Failed || (hasDamage && p[MPM::Damage] >= mat->FailureDamageThreshold)))
            p.ComponentZero = true;
        const std::uint16_t com = ComponentOf(p, body);
        CBrickCell* c = o.grid->Cells[cell];
        c->HasParticle = true;
        const double* x0 = o.grid->Nodes[c->Node[0]]->Position;
        // The offset from the cell's first node is scaled and shifted so that this node lies at
        // -1. With a scale of 4, a particle 0.5 past the node gets 0.5 * 4 - 1 = 1. The result is
        // kept in the particle because the later passes do not compute it again.
        for (int k = 0; k < 3; ++k)
            p.NaturalCoord[k] = (p.Position[k] - x0[k]) * o.grid->NaturalScale[k] - 1.0;
        std::uint8_t count = 0;
        // The argument before the cell is 0 where only shape values are used, 1 where only
        // gradients are used and 2 where both are.
        o.grid->ShapeFunction(p.NaturalCoord, o.ids, count, o.N, o.gx, o.gy, o.gz, 0, cell);
        for (unsigned k = 0; k < count; ++k) {
            if (o.ids[k] >= o.grid->NumNode || !o.grid->Nodes[o.ids[k]])
                continue;
            CGridNodeProperty* prop = o.grid->Nodes[o.ids[k]]->FirstGetGridNodeByCom(com, p.Failed, rigidFlag);
            if (!prop)
                continue;
            // Each node takes its share of the particle's mass, and momentum uses the same weight.
            // With N = 0.25, mass 2 and velocity 3, the node gains mass 0.5 and momentum 1.5, so
            // momentum over mass gives back 3.
            const double wm = o.N[k] * p.Mass;
            prop->Mass += wm;
            for (int d = 0; d < 3; ++d)
                prop->Momentum[d] += wm * p.Velocity[d];
        }
    };
    // Unmapped particles have to be visited too, since this pass is where a particle without a
    // cell is found and marked.
    ForEachListed<false>(domain, o, setup, visit);
}

void CMPMStep::GridMomentumUpdate_overlapgrid(CDomain* domain, unsigned char g)
{
    Overlap o;
    if (!OpenOverlap(*this, domain, g, false, o))
        return;
    const bool gravity = domain->GravityEnabled;
    double load[6];
    bool hasDev = false, hasCs = false;
    auto setup = [&](unsigned, CBody* body) {
        // The array is shared by all bodies, so it is cleared first; otherwise a body without
        // external force would inherit the load of the one before it.
        for (double& l : load)
            l = 0.0;
        if (body->ExternalForce) {
            double curve[6] = {0, 0, 0, 0, 0, 0};
            body->TimeFunction.CurrentValue(CurrentTime, curve);
            for (int k = 0; k < 6; ++k)
                load[k] = body->ExternalForce[k] * curve[k];
        }
        hasDev = body->HasDeviatoricSlots();
        hasCs = body->ExtraParticlePropPos[MPM::ShearSoundSpeed] >= 0;
    };
    auto visit = [&](unsigned, CBody* body, CParticle& p, std::size_t, unsigned cell) {
        // Artificial viscosity is taken off the mean stress, so a positive value makes the stress
        // more compressive. It acts equally on the three normal components.
        const double P = p.MeanStress - p.ArtificialViscosity;
        double s[6] = {P, P, P, 0.0, 0.0, 0.0}; // xx, yy, zz, xy, yz, xz
        if (hasDev) {
            s[0] += p[MPM::DevStressXX];
            s[1] += p[MPM::DevStressYY];
            s[2] += p[MPM::DevStressZZ];
            s[3] = p[MPM::DevStressXY];
            s[4] = p[MPM::DevStressYZ];
            s[5] = p[MPM::DevStressXZ];
        }
        // gb is a force per unit mass: it is multiplied by the node's mass share below, so loads
        // and gravity act as accelerations.
        double gb[3] = {load[0], load[1], load[2]};
        if (gravity)
            for (int d = 0; d < 3; ++d)
                gb[d] += domain->GravityAcceleration[d];
        if (o.grid->FlagBoundaryCells) {
            const CBrickCell* c = o.grid->Cells[cell];
            const double cs = hasCs ? p[MPM::ShearSoundSpeed] : 0.0;
            for (int d = 0; d < 3; ++d) {
                // On a flagged boundary cell a drag against the velocity absorbs outgoing waves.
                // Motion along the boundary's axis d is resisted with the sound speed, motion
                // across it with the shear sound speed, or not at all when the body stores none. A
                // cell flagged on two axes gets both contributions.
                if (!c->Boundary[d])
                    continue;
                for (int e = 0; e < 3; ++e)
                    gb[e] -= p.Velocity[e] * (e == d ? p.SoundSpeed : cs) * o.grid->InvDCell[d];
            }
        }
        if (DampingOn)
            for (int d = 0; d < 3; ++d)
                gb[d] -= Damping * p.Velocity[d] / p.Mass;
        std::uint8_t count = 0;
        o.grid->ShapeFunction(p.NaturalCoord, o.ids, count, o.N, o.gx, o.gy, o.gz, 2, cell);
        const std::uint16_t com = ComponentOf(p, body);
        const double V = p.Volume;
        for (unsigned k = 0; k < count; ++k) {
            CGridNodeProperty* prop = ComEntry(*o.grid, o.ids[k], com);
            if (!prop)
                continue;
            const double wm = o.N[k] * p.Mass;
            // The first term is the internal force, minus volume times gradient times stress, and
            // the second the body force. The index pattern follows the order of s, where 3 is xy,
            // 4 is yz and 5 is xz; the strain increments in the stress update use another order.
            prop->Force[0] += -V * (o.gx[k] * s[0] + o.gy[k] * s[3] + o.gz[k] * s[5]) + wm * gb[0];
            prop->Force[1] += -V * (o.gx[k] * s[3] + o.gy[k] * s[1] + o.gz[k] * s[4]) + wm * gb[1];
            prop->Force[2] += -V * (o.gx[k] * s[5] + o.gy[k] * s[4] + o.gz[k] * s[2]) + wm * gb[2];
        }
    };
    ForEachListed<true>(domain, o, setup, visit);
}

void CMPMStep::GridMomentumMUSL_overlapgrid(CDomain* domain, unsigned char g)
{
    Overlap o;
    if (!OpenOverlap(*this, domain, g, false, o))
        return;
    auto visit = [&](unsigned, CBody* body, CParticle& p, std::size_t, unsigned cell) {
        std::uint8_t count = 0;
        o.grid->ShapeFunction(p.NaturalCoord, o.ids, count, o.N, o.gx, o.gy, o.gz, 0, cell);
        const std::uint16_t com = ComponentOf(p, body);
        for (unsigned k = 0; k < count; ++k) {
            CGridNodeProperty* prop = ComEntry(*o.grid, o.ids[k], com);
            if (!prop)
                continue;
            const double wm = o.N[k] * p.Mass;
            // Momentum is added to what the node already holds, and mass is left alone. The node
            // momenta therefore have to be cleared before this pass, or the earlier mapping would
            // count twice.
            for (int d = 0; d < 3; ++d)
                prop->Momentum[d] += wm * p.Velocity[d];
        }
    };
    ForEachListed<true>(domain, o, [](unsigned, CBody*) {}, visit);
}

void CMPMStep::ParticlePositionUpdate_overlapgrid(CDomain* domain, unsigned char g)
{
    Overlap o;
    // This is the one operation that walks the update lists; the others use the mapping lists.
    if (!OpenOverlap(*this, domain, g, true, o))
        return;
    const bool usf = MPMScheme == MPMUpdate::USF;
    const double cutoff = o.grid->MassCutOff;
    auto visit = [&](unsigned, CBody* body, CParticle& p, std::size_t, unsigned cell) {
        std::uint8_t count = 0;
        o.grid->ShapeFunction(p.NaturalCoord, o.ids, count, o.N, o.gx, o.gy, o.gz, 0, cell);
        const std::uint16_t com = ComponentOf(p, body);
        double V[3] = {0, 0, 0}, A[3] = {0, 0, 0};
        for (unsigned k = 0; k < count; ++k) {
            CGridNodeProperty* prop = ComEntry(*o.grid, o.ids[k], com);
            // Written as a negated comparison, the test also rejects a mass that is not a number.
            // Nodes at or below the cutoff are left out because dividing by a tiny mass would give
            // huge velocities.
            if (!prop || !(prop->Mass > cutoff))
                continue;
            const double w = o.N[k] / prop->Mass;
            for (int d = 0; d < 3; ++d) {
                V[d] += w * prop->Momentum[d];
                A[d] += w * prop->Force[d];
            }
        }
        // Under USF the particle moves at once. In the other schemes Position must stay put until
        // the stress pass has run, because that pass may search the cell by Position and pairs it
        // with the stored natural coordinates; it then copies NewPosition over.
        double* target = usf ? p.Position : p.NewPosition;
        for (int d = 0; d < 3; ++d) {
            // The position follows the velocity interpolated from the grid, while the particle's
            // own velocity is only incremented by the grid acceleration and so keeps detail the
            // grid cannot hold.
            target[d] = p.Position[d] + DTn1 * V[d];
            p.Velocity[d] += DTx * A[d];
        }
        if (MaxVelocity > 0.0)
            for (double& v : p.Velocity)
                v = std::max(-MaxVelocity, std::min(MaxVelocity, v));
    };
    ForEachListed<true>(domain, o, [](unsigned, CBody*) {}, visit);
}

void CMPMStep::ParticleStressUpdate_overlapgrid(CDomain* domain, unsigned char g)
{
    Overlap o;
    if (!OpenOverlap(*this, domain, g, false, o))
        return;
    const bool usl = MPMScheme != MPMUpdate::USF;
    const double cutoff = o.grid->MassCutOff;
    CMatGeneric* mat = nullptr;
    bool hasStrain = false, hasShear = false, hasGrad = false, needL = false;
    double rho0 = 0.0;
    auto setup = [&](unsigned, CBody* body) {
        mat = domain->Materials[body->MatID - 1];
        double t = CurrentTime;
        mat->UpdatePara(t);
        const std::int8_t* table = body->ExtraParticlePropPos;
        hasStrain = table[MPM::StrainXX] >= 0;
        hasShear = table[MPM::StrainYZ] >= 0;
        hasGrad = table[MPM::DispGrad11] >= 0;
        // The full velocity gradient is gathered only for bodies that store displacement gradients
        // or for volume type 3; otherwise L stays zero.
        needL = hasGrad || MPMVolType == 3;
        rho0 = mat->Dens;
    };
    auto visit = [&](unsigned b, CBody* body, CParticle& p, std::size_t i, unsigned cell) {
        double de[6] = {0, 0, 0, 0, 0, 0};
        double w[6] = {0, 0, 0, 0, 0, 0};
        double L[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        std::uint8_t count = 0;
        o.grid->ShapeFunction(p.NaturalCoord, o.ids, count, o.N, o.gx, o.gy, o.gz, 1, cell);
        const std::uint16_t com = ComponentOf(p, body);
        for (unsigned k = 0; k < count; ++k) {
            // A node where the point's component has no mass (the point lies
            // on the far face of its cell, where its shape value is 0 but its
            // gradient is not) has no velocity of that component: the point's
            // own velocity stands in for it, so that a body moving as a whole
            // is not strained by the missing node.
            if (o.ids[k] >= o.grid->NumNode || !o.grid->Nodes[o.ids[k]])
                continue;
            // With gradients -1 and +1 and both velocities 5, the sum is 0; dropping the second
            // node would leave a false strain rate of -5.
            double v[3] = {p.Velocity[0], p.Velocity[1], p.Velocity[2]};
            const CGridNodeProperty* prop = ComEntry(*o.grid, o.ids[k], com);
            if (prop && prop->Mass > cutoff)
                for (int d = 0; d < 3; ++d)
                    v[d] = prop->Momentum[d] / prop->Mass;
            const double a[3] = {o.gx[k], o.gy[k], o.gz[k]};
            de[0] += a[0] * v[0];
            de[1] += a[1] * v[1];
            de[2] += a[2] * v[2];
            // Entries 3 to 5 are the shears yz, xz and xy, each the sum of both cross derivatives
            // and not half of it.
            de[3] += a[2] * v[1] + a[1] * v[2];
            de[4] += a[2] * v[0] + a[0] * v[2];
            de[5] += a[1] * v[0] + a[0] * v[1];
            // These are the components of the curl of the velocity about x, y and z, so a rigid
            // spin shows up here and not in de.
            w[0] += a[1] * v[2] - a[2] * v[1];
            w[1] += a[2] * v[0] - a[0] * v[2];
            w[2] += a[0] * v[1] - a[1] * v[0];
            if (needL)
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        L[r][c] += v[r] * a[c];
        }
        // Rates become increments over the step here. The spin is scaled by DTn1h instead of DTn1,
        // so the two must not be merged into one loop.
        for (double& e : de)
            e *= DTn1;
        for (int r = 0; r < 3; ++r)
            w[r] *= DTn1h;
        if (needL)
            for (auto& row : L)
                for (double& e : row)
                    e *= DTn1;
        const StressExtras extras{hasStrain, hasShear, hasGrad, rho0, o.grid->MeanCellSize};
        ApplyIncrements(p, mat, de, w, L, extras, com, o.ids, o.grid);
        if (WarnIE || WarnVol) {
            int position = static_cast<int>(i);
            Warning_msg(&p, position, b);
        }
        // This comes last, after the stress update has used the old position. It relies on the
        // position pass having filled NewPosition in this step.
        if (usl)
            for (int d = 0; d < 3; ++d)
                p.Position[d] = p.NewPosition[d];
    };
    ForEachListed<true>(domain, o, setup, visit);
}

void CMPMStep::ParticleSplit_overlapgrid(CDomain* domain, unsigned b)
{
    if (!domain || b >= domain->BodyNum || !domain->Bodies[b])
        return;
    CBody& body = *domain->Bodies[b];
    if (body.Deactive || !body.Adaptive)
        return;
    const std::int8_t* table = body.ExtraParticlePropPos;
    // The table is checked before the loop because the particle size and the three normal strains
    // are read below without further tests.
    if (table[MPM::ParticleSize] < 0 || table[MPM::StrainXX] < 0 || table[MPM::StrainYY] < 0 ||
        table[MPM::StrainZZ] < 0)
        return;
    // The count is taken before splitting, so copies appended during the loop are not visited as
    // particles of their own.
    const std::size_t n = body.Particles.size();
    std::size_t copies = 0;
    // The particle being split and the copies made from it in this call.
    std::vector<std::size_t> family;
    for (std::size_t i = 0; i < n; ++i) {
        const CParticle& p = body.Particles[i];
        // A particle is split only when it names both a grid it lies in and one it passes to; a
        // negative entry means there is none.
        if (p.Eroded || p.OutOfGrid || !p.OverlapGrid || p.OverlapGrid[0] < 0 || p.OverlapGrid[1] < 0)
            continue;
        const CGrid* from = GridAt(domain, static_cast<unsigned char>(p.OverlapGrid[0]));
        const CGrid* to = GridAt(domain, static_cast<unsigned char>(p.OverlapGrid[1]));
        if (!from || !to)
            continue;
        // The ratio of the cells the particle passes to over those it lies
        // in; each halving along an axis doubles it. A ratio that is not a
        // positive number splits nothing.
        double r[3];
        for (int d = 0; d < 3; ++d)
            r[d] = to->DCell[d] / from->DCell[d];
        family.assign(1, i);
        for (bool split = true; split;) {
            split = false;
            for (int d = 0; d < 3; ++d) {
                // A ratio of 0.25 is halved twice and ends at 1, while 0.3 is halved once and ends
                // at 0.6. The lower bound is needed because doubling 0 would never end the loop,
                // and a value that is not a number fails both tests.
                if (!(r[d] > 0.0 && r[d] <= 0.5))
                    continue;
                const std::uint8_t strain = static_cast<std::uint8_t>(MPM::StrainXX + d);
                // The size is fixed before the loop so that copies made along this axis are not
                // split again in the same round. Ratios of 0.5 on all three axes take the family
                // from 1 to 2, 4 and 8.
                const std::size_t members = family.size();
                for (std::size_t k = 0; k < members; ++k) {
                    const CParticle& q = body.Particles[family[k]];
                    // The current length along the axis is the stored size stretched by the
                    // strain. It is computed before the split, since q refers into an array that
                    // may move when it grows.
                    const double extent = q[MPM::ParticleSize] * (1.0 + q[strain]);
                    // The copy is expected at the end of the array, so its index is the size
                    // before the split; recording it afterwards would be one too high.
                    family.push_back(body.Particles.size());
                    // A quarter of the length is the distance from the old centre to the centre of
                    // each half: a length of 2 gives halves centred 0.5 to either side.
                    SplitParticleAlong(body, family[k], d, 0.25 * extent);
                }
                r[d] *= 2.0;
                split = true;
            }
        }
        // The family includes the original particle, so a family of 8 adds 7 to the body's count.
        copies += family.size() - 1;
    }
    body.ParticleCount += static_cast<std::uint32_t>(copies);
}
