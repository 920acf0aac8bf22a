// Model building on the adaptive grid, the root cells that hold the
// particles, and the refinement of the cell trees with the splitting of
// particles where internal energy gathers.

#include "domain/AGrid.h"
#include "domain/Domain.h"

#include "body/Body.h"
#include "input/ParseXMP.h"
#include "material/MatGeneric.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Body kinds an adaptive model is made of.
const char* const kAdaptiveBodyKinds[] = {"Block", "Cylinder", "Ogive", "Point", "Sphere", "Tri"};

// Strength models an adaptive model is made of.
const char* const kAdaptiveStrengthModels[] = {
    "IsoElastic",    "MooneyRivlin",         "ElaPlastic",       "Elastic_1D",    "IsoHarden",
    "LinHarElaPlastic_1D", "JohnsonCook",    "SimJohnsonCook_1D", "SimJohnsonCook", "JohnsonCook_1D",
    "HighExpBurn",   "Rigid",                "Null",             "Elastic_2D",    "HolmquistJohnsonCook",
    "DruckerPrager", "RHT",                  "DFFoam",           "JH2",           "Gurson",
    "CauchyElastic", "ShellIsoHarden"};

// Handed to AdaptiveGridPtr together with the new grid in InitialAdaptive, so that resetting AGrid
// ends here, where CAGrid is a complete type.
void DeleteAGrid(CAGrid* grid) { delete grid; }

// A particle that takes part in the refinement test and in splitting.
bool Live(const CBody& body, const CParticle& p) { return !body.Deactive && !p.Eroded && !p.OutOfGrid; }

// Empties the particle lists of every tree that may hold particles: the
// listed root cells' when they are known, else every one.
void EmptyListedTrees(CAGrid& grid)
{
    // The occupied leaves are dropped before the lists they refer to are emptied;
    // ListOccupiedLeaves hands the roots over again once the particles are back in the trees.
    grid.ForgetOccupied();
    // The size test guards the indexing below: a root number may be used on RootCells only when
    // that table has an entry for each of the RootCellNum roots. Otherwise the trees are walked
    // from the first root cell.
    if (!grid.RootsKnown || grid.RootCells.size() != grid.RootCellNum) {
        grid.ReInitialCellsforNormalStep(grid.FirstRootCell);
        return;
    }
    // ListedRoots must still be the list of the previous filling here. If
    // ArrangeParticlesToRootCells ran first, a root cell that its particles have left would no
    // longer be listed and would keep its old particle numbers.
    for (std::uint32_t r : grid.ListedRoots) {
        AdaptCell* cell = grid.RootCells[r];
        cell->EmptyParticleLists();
        grid.ReInitialCellsforNormalStep(cell->FirstChild);
    }
}

// Hands the grid the listed root cells, whose occupied leaves and nodes the
// step's passes then walk.
void ListOccupiedLeaves(CAGrid& grid)
{
    if (grid.RootsKnown)
        grid.ListOccupied(grid.ListedRoots);
    else
        grid.ForgetOccupied();
}

// Hands the particles of one cell down its tree (not its siblings'),
// splitting where they entered a refined cell.
void UpdateParInOneCell(CDomain& d, AdaptCell* cell)
{
    // A leaf needs no work, since its particles were already handed to it by its parent. The shape
    // of the tree is left alone: no energy test is made here, in contrast to UpdateOneCellTree.
    if (cell->FirstChild != nullptr) {
        // Splitting comes first because it appends the new pieces to this cell's own lists. ParNum
        // then counts them, and ParticleBelongTo hands them down with the others.
        d.SplitParticles(cell);
        d.ReinitialParIDBodyIDAtTheSameLevel(cell->FirstChild, static_cast<std::uint32_t>(cell->ParNum) + 1);
        d.ParticleBelongTo(cell, cell->FirstChild);
    }
    // Recursion into the next level: UpdateParInCellTree calls this function for each child. Under
    // a leaf the chain is null and its loop ends at once.
    d.UpdateParInCellTree(cell->FirstChild);
}

} // namespace

// Builds the whole model, or with reread only the grid, its mass cut-off and the deactivation
// switches. The stages depend on each other: creating the bodies sets the flags ChooseSolver
// reads, and gravity has to be known before the start values of the points are worked out. False
// means the set-up stopped part way.
bool CDomain::InitialAdaptive(CParseXMP* input, std::ostream& log, bool reread)
{
    std::ostream& err = *ErrorStream;
    if (input == nullptr)
        return false;

    // 1. Grid.
    const std::string cellType = input->Grids.empty() ? std::string() : input->Grids[0].CellType;
    // Reset before the type is looked at, so a null AGrid below means that the input names no
    // adaptive grid.
    AGrid.reset();
    if (cellType == "adaptive") {
        AGrid = AdaptiveGridPtr(new CAGrid, DeleteAGrid);
        AGrid->Console = Console;
        if (!AGrid->Initial(input, 0))
            return false;
    }
    // A reread keeps the existing bodies and materials. The cut-off has to be scaled again because
    // the grid was just made anew.
    if (reread) {
        if (AGrid)
            SetCutOffAdaptive();
        return TakeOverDeactivation(input);
    }
    if (!AGrid) {
        err << "Can't find the grid type " << cellType << std::endl;
        return false;
    }

    // 2. Bodies.
    ReleaseModel();
    BodyNum = 0;
    MaterialNum = 0;
    ParticleNum = 0;
    // BodyNum has 16 bits, so the size is tested before the cast; 65536 bodies would otherwise
    // become 0.
    if (input->Bodies.size() > 0xFFFF) {
        err << "*** Input Error *** Too many bodies" << std::endl;
        return false;
    }
    BodyNum = static_cast<std::uint16_t>(input->Bodies.size());
    // The parentheses set the slots to null, so after an early return a slot without a body can be
    // told from a filled one.
    Bodies = new CBody*[BodyNum]();
    for (std::uint16_t i = 0; i < BodyNum; ++i) {
        CParseXMP::BodyProp& r = input->Bodies[i];
        // This list is narrower than the table CreateModelBody searches: "BlockForFEM" or "Bool"
        // would be found there but is refused here. The comparison is by content, as r.Type is a
        // std::string.
        if (std::find(std::begin(kAdaptiveBodyKinds), std::end(kAdaptiveBodyKinds), r.Type) ==
            std::end(kAdaptiveBodyKinds)) {
            err << "Can't find the body type " << r.Type << std::endl;
            return false;
        }
        // Filled by CreateModelBody with a material number that starts at 1, hence the matId - 1
        // below. BodyMaterial has checked its range by then.
        unsigned matId = 0;
        CBody* body = CreateModelBody(input, i, i, false, matId);
        if (body == nullptr)
            return false;
        // Has to come before Initial, because it overwrites entries of r.Geometry and Initial gets
        // r.
        ApplyWorkPlane(input, i);
        if (!body->Initial(r, matId, input->Materials[matId - 1].ReferenceDensity, log)) {
            err << "Can't create body " << body->Title << " which is because the parameter for this body is wrong! "
                << std::endl;
            return false;
        }
        if (!MaterialServesBody(input, i, matId, *body))
            return false;
    }

    // 3. Solver switches.
    ChooseSolver(input);

    // 4. Materials.
    if (input->Materials.size() > 0xFFFF) {
        err << "*** Input Error *** Too many materials" << std::endl;
        return false;
    }
    if (!InitialMaterials(input, log, kAdaptiveStrengthModels, std::size(kAdaptiveStrengthModels)))
        return false;

    // 5-7. Volume limits, gravity; 8. the particles' start values.
    InitialVolumeLimitsAndGravity(input, log);
    const CAGrid& grid = *AGrid;
    // Adaptive makes InitialBodyPoints add the SplitCount slot and write ParticleSize where there
    // is a slot for it. SplitParticles passes over a particle that lacks either of the two.
    PointGrid settings;
    settings.FlagBoundaryCells = grid.CellFlagFace;
    settings.HeatCondition = grid.HeatCondition;
    settings.Contact = grid.Contact;
    settings.Adaptive = true;
    settings.MinCellSize = grid.MinCellSize;
    settings.MeanCellSize = grid.MeanCellSize;
    InitialPointStates(input, settings, log);

    // 9-11. Cut-off, statistics.
    SetCutOffAdaptive();
    InitialStatistics();
    return true;
}

// Raises the grid's mass cut-off by the mass that a block of size DCell has at the lightest
// density. With DCell 2 x 2 x 2 and density 3 that mass is 24, and a cut-off of 1e-6 becomes
// 2.4e-5; a mass of 1 or less leaves it alone. The factor is multiplied in, so a second call on
// the same grid would apply it twice.
void CDomain::SetCutOffAdaptive()
{
    bool any;
    const double rho = LightestDensity(any);
    if (!any || !AGrid)
        return;
    const double cellMass = AGrid->DCell[0] * AGrid->DCell[1] * AGrid->DCell[2] * rho;
    if (cellMass > 1.0)
        AGrid->MassCutOff *= cellMass;
}

// Sorts the particles into one pair of lists per root cell: entry k of RootParID[r] and entry k of
// RootBodyID[r] together name one particle. Deactivated bodies and eroded particles are sorted
// too, and are left out later where Live is asked. A particle in no root cell is marked OutOfGrid,
// and the mark is not taken back here.
void CDomain::ArrangeParticlesToRootCells()
{
    CAGrid& grid = *AGrid;
    // Only the lists filled last time need emptying.
    if (grid.RootsKnown && RootParID.size() == grid.RootCellNum && RootBodyID.size() == grid.RootCellNum) {
        // Goes by the list of the previous call, which is why ListedRoots is cleared only after
        // this loop.
        for (std::uint32_t r : grid.ListedRoots) {
            RootParID[r].clear();
            RootBodyID[r].clear();
        }
    } else {
        RootParID.assign(grid.RootCellNum);
        RootBodyID.assign(grid.RootCellNum);
    }
    grid.ListedRoots.clear();
    for (std::uint16_t b = 0; b < BodyNum; ++b) {
        CBody& body = *Bodies[b];
        // The smaller of the two counts is used, so a ParticleCount that runs ahead of the vector
        // cannot lead past its end.
        const std::size_t n = std::min<std::size_t>(body.ParticleCount, body.Particles.size());
        for (std::size_t i = 0; i < n; ++i) {
            CParticle& p = body.Particles[i];
            std::uint32_t root = 0;
            if (grid.InWhichCell(p.Position, root)) {
                // The list is still empty just before its first particle, so a root is listed once
                // however many particles it holds.
                if (RootParID[root].empty())
                    grid.ListedRoots.push_back(root);
                RootParID[root].push_back(static_cast<std::uint32_t>(i));
                RootBodyID[root].push_back(b);
            } else {
                p.OutOfGrid = true;
            }
        }
    }
    // The roots were listed in the order the particles met them. Particles in roots 7, 3, 7 give
    // 7, 3 and after sorting 3, 7, so the later walks follow the root order and not the particle
    // order.
    std::sort(grid.ListedRoots.begin(), grid.ListedRoots.end());
    // The list is filled in either case, but other methods may rely on it only when the grid
    // tracks its occupied cells.
    grid.RootsKnown = grid.TrackOccupied;
    // Root cells made on reach: those the particles entered since set-up.
    if (grid.RootsOnReach() && grid.FirstRootCell != nullptr)
        for (std::uint32_t r : grid.ListedRoots)
            grid.ReachRoot(r);
}

// Makes the root cells for a new grid. The particles are sorted first, because the length of a
// root's list is the capacity its cell is made with.
void CDomain::CreatBasicCellList()
{
    CAGrid& grid = *AGrid;
    grid.ResetRootCells();
    ArrangeParticlesToRootCells();
    const auto capacity = [this](std::uint32_t r) { return static_cast<std::int32_t>(RootParID[r].size()); };
    if (grid.RootsOnReach()) {
        // The first root cell stands for the trees being made; the others
        // are made where the particles are, and later where they reach.
        grid.FirstRootCell = grid.ReachRoot(0, capacity(0));
        for (std::uint32_t r : grid.ListedRoots)
            grid.ReachRoot(r, capacity(r));
        return;
    }
    // Links the root cells as siblings in the order of their numbers. The walks that start at
    // FirstRootCell and follow NextSibling depend on this chain.
    AdaptCell* last = nullptr;
    for (std::uint32_t r = 0; r < grid.RootCellNum; ++r) {
        AdaptCell* cell = grid.MakeRootCell(r, capacity(r));
        if (last == nullptr)
            grid.FirstRootCell = cell;
        else
            last->NextSibling = cell;
        last = cell;
    }
}

// Copies the sorted lists into the root cells, from where they are handed down the trees. ParNum
// is set with them because the loops over a cell's particles run to ParNum and not to the size of
// the lists.
void CDomain::ReInitialParticleInBasicCell(AdaptCell* firstRoot)
{
    // Root cells not listed are empty already (their trees were emptied).
    if (AGrid->RootsKnown && firstRoot == AGrid->FirstRootCell) {
        for (std::uint32_t r : AGrid->ListedRoots) {
            AdaptCell* cell = AGrid->RootCells[r];
            cell->ParID.assign(RootParID[r].begin(), RootParID[r].end());
            cell->BodyID.assign(RootBodyID[r].begin(), RootBodyID[r].end());
            cell->ParNum = static_cast<std::int32_t>(RootParID[r].size());
        }
        return;
    }
    for (AdaptCell* cell = firstRoot; cell != nullptr; cell = cell->NextSibling) {
        // For a root cell the ID is its root number, which is also the index into RootParID and
        // RootBodyID.
        const std::uint32_t r = static_cast<std::uint32_t>(cell->ID);
        cell->ParID.assign(RootParID[r].begin(), RootParID[r].end());
        cell->BodyID.assign(RootBodyID[r].begin(), RootBodyID[r].end());
        cell->ParNum = static_cast<std::int32_t>(RootParID[r].size());
    }
}

void CDomain::ReinitialPatcheTag()
{
    // Clears 64 bytes for each root cell, so 1000 root cells take 64000 bytes. Nothing happens
    // without the tags or without a grid.
    if (PatchTag && AGrid)
        std::memset(PatchTag.get(), 0, 64u * AGrid->RootCellNum);
}

// ---------------------------------------------------------------- refinement

void CDomain::UpdateAdaptiveGrid(std::uint32_t step)
{
    // Brings the trees up to date with the particles in a fixed order: empty the lists, sort the
    // particles into the root cells, hand them down. A rebuild also refines or merges cells by
    // energy on the way; an ordinary step keeps the shape of the trees and moves particles only,
    // splitting those that entered a refined cell.
    CAGrid& grid = *AGrid;
    const bool rebuild = RebuildsAdaptiveTrees(step);
    const bool full = step == 0 || rebuild;
    // A rebuild after the first walks only the root cells the particles
    // reach, those refined and their neighbours.
    // Trees made on reach are made at the first step as at a rebuild.
    const bool reached = (rebuild || (step == 0 && grid.RootsOnReach())) && grid.CanUpdateReachedTrees();
    if (reached) {
        grid.ReInitialReachedTrees();
    } else if (rebuild) {
        grid.ReInitialNodes();
        grid.LeafCells.clear();
        grid.ReInitialCells(grid.FirstRootCell);
    } else {
        if (step != 0)
            grid.ClearNodelistforNormalStep();
        EmptyListedTrees(grid);
    }
    // At step 0 the root lists are used as they stand, so CreatBasicCellList must have filled
    // them. Later this must follow the emptying above, which goes by the old ListedRoots.
    if (step != 0)
        ArrangeParticlesToRootCells();
    ReInitialParticleInBasicCell(grid.FirstRootCell);
    if (reached) {
        // The mean energy needs the refilled root cells and is needed by the CheckOneCell calls of
        // the tree update, so it stands between the two.
        PrepareForUpdateTree();
        UpdateReachedCellTrees();
        // Balancing can add children to root cells, so it runs on the finished trees and before
        // the cell list is built from them.
        BalanceCellTrees();
        grid.CreatReachedCellList();
    } else if (full) {
        PrepareForUpdateTree();
        UpdateCellTree(grid.FirstRootCell);
        BalanceCellTrees();
        grid.CreatCellList();
    } else if (grid.RootsKnown) {
        for (std::uint32_t r : grid.ListedRoots)
            UpdateParInOneCell(*this, grid.RootCells[r]);
    } else {
        UpdateParInCellTree(grid.FirstRootCell);
    }
    ListOccupiedLeaves(grid);
}

void CDomain::ListParticlesInTrees()
{
    // Does what an ordinary step of UpdateAdaptiveGrid does, whatever the step number: no cell is
    // refined or merged, but particles can still be split on their way down.
    CAGrid& grid = *AGrid;
    grid.ClearNodelistforNormalStep();
    EmptyListedTrees(grid);
    ArrangeParticlesToRootCells();
    ReInitialParticleInBasicCell(grid.FirstRootCell);
    if (grid.RootsKnown) {
        for (std::uint32_t r : grid.ListedRoots)
            UpdateParInOneCell(*this, grid.RootCells[r]);
    } else {
        UpdateParInCellTree(grid.FirstRootCell);
    }
    ListOccupiedLeaves(grid);
}

void CDomain::PrepareForUpdateTree()
{
    // Works out the yardstick for CheckOneCell, the internal energy of the live particles divided
    // by the number of occupied root cells. An energy of 12 over 4 occupied roots gives 3. A root
    // counts as occupied by its list, even if none of its particles is live.
    double energy = 0.0;
    for (std::uint16_t b = 0; b < BodyNum; ++b) {
        const CBody& body = *Bodies[b];
        if (body.Deactive)
            continue;
        const std::size_t n = std::min<std::size_t>(body.ParticleCount, body.Particles.size());
        for (std::size_t i = 0; i < n; ++i)
            if (Live(body, body.Particles[i]))
                energy += body.Particles[i].InternalEnergy;
    }
    std::uint32_t occupied = 0;
    AdaptCell* first = AGrid->FirstRootCell;
    if (AGrid->RootsKnown && first != nullptr) {
        // The listed root cells are those that hold particles.
        occupied = static_cast<std::uint32_t>(AGrid->ListedRoots.size());
    } else if (first != nullptr) {
        // The first root is counted here and the rest of the chain, from its sibling on, by the
        // call below.
        occupied = first->ParNum != 0 ? 1 : 0;
        PrepareForUpdateTreeOneCell(first->NextSibling, occupied);
    }
    // With no occupied root cell nothing is refined.
    MeanCellEnergy = occupied > 0 ? energy / occupied : 0.0;
}

void CDomain::PrepareForUpdateTreeOneCell(AdaptCell* chain, std::uint32_t& n)
{
    for (AdaptCell* cell = chain; cell != nullptr; cell = cell->NextSibling)
        if (cell->ParNum != 0)
            ++n;
}

// Tells whether a cell holds more internal energy than the average occupied root cell. The same
// mean serves for each level: with a mean of 3 a cell holding 3.5 is refined, at level 0 as at
// level 1, while one holding exactly 3 is not.
bool CDomain::CheckOneCell(AdaptCell* cell)
{
    if (cell->Level >= CAGrid::MaxLevel)
        return false;
    double energy = 0.0;
    for (std::int32_t k = 0; k < cell->ParNum; ++k) {
        const CBody& body = *Bodies[cell->BodyID[k]];
        const CParticle& p = body.Particles[cell->ParID[k]];
        if (Live(body, p))
            energy += p.InternalEnergy;
    }
    // The first test keeps the division away from a mean of zero, so a model without internal
    // energy stays unrefined.
    return MeanCellEnergy > 1.0e-10 && energy / MeanCellEnergy > 1.0;
}

void CDomain::UpdateCellTree(AdaptCell* chain)
{
    for (AdaptCell* cell = chain; cell != nullptr; cell = cell->NextSibling)
        UpdateOneCellTree(cell);
}

void CDomain::UpdateReachedCellTrees()
{
    CAGrid& grid = *AGrid;
    // A root cell neither refined nor holding particles stays a bare leaf;
    // the others are updated in root order, as UpdateCellTree does.
    std::vector<std::uint32_t>& roots = m_ReachedRoots;
    // A copy, because RefinedRoots is cleared and filled again while these roots are walked. With
    // refined roots 5, 2 and listed roots 2, 9 the walk is 2, 5, 9; without unique, root 2 would
    // be updated and split twice.
    roots = grid.RefinedRoots;
    roots.insert(roots.end(), grid.ListedRoots.begin(), grid.ListedRoots.end());
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    grid.RefinedRoots.clear();
    for (std::uint32_t r : roots) {
        AdaptCell* cell = grid.RootCells[r];
        // Remembered before the update, because afterwards a kept tree looks like a new one. A new
        // one is already in RefinedRoots and would be listed twice.
        const bool refined = cell->FirstChild != nullptr;
        UpdateOneCellTree(cell);
        // A root refined here is listed by CreatNewLev.
        if (refined && cell->FirstChild != nullptr)
            grid.RefinedRoots.push_back(r);
    }
}

void CDomain::UpdateOneCellTree(AdaptCell* cell)
{
    // Decides by energy among three cases: a refined cell stays refined, a refined cell is merged
    // again, or a leaf gets children. The particles are handed down before the children are looked
    // at, since their own energy test reads their lists.
    CAGrid& grid = *AGrid;
    if (cell->FirstChild != nullptr) {
        if (CheckOneCell(cell)) {
            SplitParticles(cell);
            ReinitialParIDBodyIDAtTheSameLevel(cell->FirstChild, static_cast<std::uint32_t>(cell->ParNum) + 1);
            ParticleBelongTo(cell, cell->FirstChild);
        } else {
            // Merging loses no particle, as the cell kept its own lists when it filled its
            // children. The pointer is set to null so that the recursion below finds nothing.
            grid.DeleteChidCells(cell->FirstChild);
            cell->FirstChild = nullptr;
        }
    } else if (CheckOneCell(cell)) {
        grid.CreatNewLev(cell);
        SplitParticles(cell);
        ParticleBelongTo(cell, cell->FirstChild);
    }
    UpdateCellTree(cell->FirstChild);
}

void CDomain::BalanceCellTrees()
{
    // Gives children to a root cell that touches a twice refined region but is itself unrefined.
    // One pass is enough: the children made here have no children of their own, so they ask
    // nothing of their neighbours.
    CAGrid& grid = *AGrid;
    // Level-1 cells with children, found before any root is refined here.
    std::vector<AdaptCell*>& fine = m_BalanceScratch;
    fine.clear();
    const auto collect = [&fine](AdaptCell* root) {
        for (AdaptCell* c = root->FirstChild; c != nullptr; c = c->NextSibling)
            if (c->FirstChild != nullptr)
                fine.push_back(c);
    };
    if (grid.CanUpdateReachedTrees()) {
        // Only refined root cells have level-1 cells; in root order.
        m_ReachedRoots = grid.RefinedRoots;
        std::sort(m_ReachedRoots.begin(), m_ReachedRoots.end());
        m_ReachedRoots.erase(std::unique(m_ReachedRoots.begin(), m_ReachedRoots.end()), m_ReachedRoots.end());
        for (std::uint32_t r : m_ReachedRoots)
            collect(grid.RootCells[r]);
    } else {
        for (AdaptCell* root = grid.FirstRootCell; root != nullptr; root = root->NextSibling)
            collect(root);
    }
    for (AdaptCell* c : fine)
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Probes the 26 directions around the cell. A step of 0.75 from the centre
                    // lies a quarter of the cell size past the face: with origin 1.0 and size 0.5
                    // the probes are at 0.875, 1.25 and 1.625 along an axis. The middle one of the
                    // 27 falls into the cell's own root and is passed over.
                    const int d[3] = {dx, dy, dz};
                    double probe[3];
                    for (int a = 0; a < 3; ++a)
                        probe[a] = c->Origin[a] + c->Size[a] * (0.5 + d[a] * 0.75);
                    std::uint32_t r = 0;
                    if (!grid.InWhichCell(probe, r) || static_cast<std::int32_t>(r) == c->Path[0])
                        continue;
                    AdaptCell* neighbour = grid.ReachRoot(r);
                    // Also true for a neighbour that was refined a moment ago for another cell of
                    // the list.
                    if (neighbour->FirstChild != nullptr)
                        continue;
                    grid.CreatNewLev(neighbour);
                    SplitParticles(neighbour);
                    ParticleBelongTo(neighbour, neighbour->FirstChild);
                }
}

void CDomain::UpdateParInCellTree(AdaptCell* chain)
{
    for (AdaptCell* cell = chain; cell != nullptr; cell = cell->NextSibling)
        UpdateParInOneCell(*this, cell);
}

void CDomain::SplitParticles(AdaptCell* cell)
{
    // The count is taken before the loop because the loop lengthens the lists. Pieces made here
    // are thus not split again in this pass, though they can be in a deeper cell.
    const std::int32_t count = cell->ParNum;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::uint32_t b = cell->BodyID[k];
        CBody& body = *Bodies[b];
        const std::uint32_t index = cell->ParID[k];
        CParticle& p = body.Particles[index];
        // SplitCount limits the splitting by level: at level 0 a particle with count 0 is split
        // and has count 1, so it stays whole until it reaches a cell of level 1.
        if (!Live(body, p) || !p.HasExtraProp(MPM::SplitCount) || !p.HasExtraProp(MPM::ParticleSize) ||
            p[MPM::SplitCount] > cell->Level)
            continue;
        const double s = p[MPM::ParticleSize];
        const double strain[3] = {p.HasExtraProp(MPM::StrainXX) ? p[MPM::StrainXX] : 0.0,
                                  p.HasExtraProp(MPM::StrainYY) ? p[MPM::StrainYY] : 0.0,
                                  p.HasExtraProp(MPM::StrainZZ) ? p[MPM::StrainZZ] : 0.0};
        double L[3], q[3];
        bool inside = true;
        // L is the particle's strained edge and q the centre of its lower piece; q + L/2 is the
        // centre of the upper one. With position 1.0 and L 0.4 they are 0.9 and 1.1. Both must lie
        // strictly inside the cell on the three axes, so that the eight pieces stay in it.
        for (int a = 0; a < 3; ++a) {
            L[a] = s * (1.0 + strain[a]);
            q[a] = p.Position[a] - L[a] / 4.0;
            inside = inside && q[a] > cell->Origin[a] && q[a] + L[a] / 2.0 < cell->Origin[a] + cell->Size[a];
        }
        if (!inside)
            continue;

        // The particle becomes one of eight equal pieces, so the sums of mass, volume and energy
        // are kept. Halving the edge fits this, since (s/2)^3 is s^3/8.
        p.Mass *= 0.125;
        p.Volume *= 0.125;
        p.InternalEnergy *= 0.125;
        p[MPM::ParticleSize] = 0.5 * s;
        for (int a = 0; a < 3; ++a)
            p.Position[a] = q[a];
        // Raised before the copies are made, so that the seven others carry the new count too.
        p[MPM::SplitCount] += 1.0;

        // The particle itself stays at offset 0, 0, 0, and these seven fill the remaining corners
        // of the 2 x 2 x 2 pattern.
        static const int offsets[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1},
                                          {1, 1, 0}, {0, 1, 1}, {1, 1, 1}};
        // The body's list may move while it grows: copies are made from the
        // particle by index, each with its own extra array.
        for (const int* o : offsets) {
            CParticle copy = body.Particles[index];
            copy.CopyExtraProp(body.ExtraPropCount, body.Particles[index].ExtraProp);
            for (int a = 0; a < 3; ++a)
                copy.Position[a] = q[a] + o[a] * L[a] / 2.0;
            body.Particles.push_back(copy);
            const std::uint32_t added = static_cast<std::uint32_t>(body.Particles.size() - 1);
            body.ParticleCount = static_cast<std::uint32_t>(body.Particles.size());
            // The new pieces go into this cell's lists but not into RootParID, which learns of
            // them when the particles are next sorted.
            cell->ParID.push_back(added);
            cell->BodyID.push_back(b);
            ++cell->ParNum;
        }
    }
}

int CDomain::ParticleBelongTo(AdaptCell* parent, AdaptCell* child)
{
    // Returns 1 when there are no children and 0 after the hand-down. The parent keeps its own
    // lists in either case.
    if (child == nullptr)
        return 1;
    AdaptCell* children[8] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    int count = 0;
    for (AdaptCell* c = child; c != nullptr && count < 8; c = c->NextSibling) {
        c->ParCapacity = parent->ParNum;
        c->EmptyParticleLists();
        children[count++] = c;
    }
    // The children's lower faces split the parent; a particle goes to the
    // child whose half-open box holds it, and one on the parent's upper face
    // (or past it by round-off) to the last child along that axis, so each
    // particle lands in exactly one child.
    const double* mid = children[count - 1]->Origin;
    for (std::int32_t k = 0; k < parent->ParNum; ++k) {
        const CParticle& p = Bodies[parent->BodyID[k]]->Particles[parent->ParID[k]];
        int c = 0;
        // The child number is a sum of 1 for x, 2 for y and 4 for z: upper in x and z but lower in
        // y gives 1 + 0 + 4 = 5. This needs the chain of children to run in that order, with the
        // last one starting at the parent's middle. With fewer than eight children the particles
        // go to the first.
        if (count == 8)
            c = (p.Position[0] >= mid[0] ? 1 : 0) + (p.Position[1] >= mid[1] ? 2 : 0) +
                (p.Position[2] >= mid[2] ? 4 : 0);
        AdaptCell* target = children[c];
        target->ParID.push_back(parent->ParID[k]);
        target->BodyID.push_back(parent->BodyID[k]);
        ++target->ParNum;
    }
    return 0;
}

void CDomain::ReinitialParIDBodyIDAtTheSameLevel(AdaptCell* chain, std::uint32_t n)
{
    // Each cell gets room for n entries, since a single child may receive the parent's whole list.
    for (AdaptCell* cell = chain; cell != nullptr; cell = cell->NextSibling) {
        cell->EmptyParticleLists();
        cell->ParID.reserve(n);
        cell->BodyID.reserve(n);
    }
}

AdaptCell* CDomain::GoToTheTargetCell(AdaptCell* chain, std::int32_t id)
{
    // Searches this one sibling chain, without going into children; null means that no cell of it
    // has the number.
    for (AdaptCell* cell = chain; cell != nullptr; cell = cell->NextSibling)
        if (cell->ID == id)
            return cell;
    return nullptr;
}
