/*
 * Frees the arrays the domain holds by raw pointer and works out where its material lies relative
 * to the background grid, in order to move or stretch the grid, count lost points, check the input
 * and scale the mass cut-off. Passes over points go through ScanBodies, which takes a rule that
 * turns a body's element type into the point lists to read, and a 0-based grid index or -1 for all
 * bodies. Bounds reduces such a scan to a box, and MoveGrid compares that box with the grid's
 * faces. Single-grid methods work on Grid, the others on Grids, and both share the ExpandGridWait
 * countdown.
 */
#include "domain/Domain.h"

#include "body/Body.h"
#include "domain/ConsoleStream.h"
#include "domain/Grid.h"
#include "material/MatGeneric.h"

#include <cmath>
#include <sstream>
#include <iostream>

namespace {

// The rules below draw their type limits differently and cannot stand in for one another: type 150
// gives nodes in ExpandLists but particles in NearLists and ExpandListsG.
typedef CDomain::PointLists Lists;

// Lists scanned by the single-grid moving-grid box and region.
Lists ExpandLists(std::uint16_t et) { return {et == 0, et >= 1 && et <= 200, et > 200}; }
// Lists scanned by the single-grid near-boundary test.
Lists NearLists(std::uint16_t et) { return {et == 0 || et >= 100, et >= 1 && et <= 99, false}; }
// Lists counted by the single-grid out-of-grid count (shell particles count nothing).
Lists OutLists(std::uint16_t et) { return {et == 0 || et >= 100, et >= 1 && et <= 99 && et != 3, false}; }
// Grid forms: region and near-boundary test.
Lists RegionListsG(std::uint16_t et) { return {et == 0, et != 0, false}; }
// Grid form of the moving-grid box.
Lists ExpandListsG(std::uint16_t et) { return {et == 0 || et > 100, et >= 1 && et <= 100, false}; }
// Grid form of the out-of-grid count.
Lists OutListsG(std::uint16_t et) { return {et == 0 || et >= 100, et >= 1 && et <= 99, false}; }
// The overlapped grid follows the particles only.
Lists ParticleLists(std::uint16_t) { return {true, false, false}; }

// The first point sets both corners, so lo and hi need no start values; until any is true their
// contents are undefined.
void Widen(const double* p, bool& any, double lo[3], double hi[3])
{
    if (!any) {
        for (int a = 0; a < 3; ++a)
            lo[a] = hi[a] = p[a];
        any = true;
        return;
    }
    for (int a = 0; a < 3; ++a) {
        if (p[a] < lo[a])
            lo[a] = p[a];
        if (p[a] > hi[a])
            hi[a] = p[a];
    }
}

} // namespace

CDomain::CDomain()
{
    // Title has no initialiser in the class, so it is made an empty string here.
    Title[0] = '\0';
}

CDomain::~CDomain()
{
    ReleaseModel();
    delete Grid;
    Grid = nullptr;
    if (Grids) {
        for (std::uint8_t i = 0; i < GridNum; ++i)
            delete Grids[i];
        delete[] Grids;
        Grids = nullptr;
    }
    // The remaining members (operand bodies, the adaptive grid, the grid
    // particle lists, output marks) free themselves.
}

// The pointers are nulled but BodyNum and MaterialNum keep their values, so later code must test
// the arrays for null before looping, as ScanBodies and LightestDensity do.
void CDomain::ReleaseModel()
{
    MaterialBodies.clear();
    MaterialStatistic.clear();
    MaterialStatisticF.clear();
    BodyStatisticF.clear();
    if (Bodies) {
        for (std::uint16_t i = 0; i < BodyNum; ++i)
            delete Bodies[i];
        delete[] Bodies;
        Bodies = nullptr;
    }
    if (Materials) {
        for (std::uint16_t i = 0; i < MaterialNum; ++i)
            delete Materials[i];
        delete[] Materials;
        Materials = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Scans

template <class Visit> bool CDomain::ScanBodies(ListRule rule, int grid, Visit visit) const
{
    if (!Bodies)
        return false;
    for (std::uint16_t b = 0; b < BodyNum; ++b) {
        const CBody* body = Bodies[b];
        if (!body || body->Deactive)
            continue;
        // GridIndex is 1-based while grid is 0-based: grid 0 takes the bodies whose GridIndex is
        // 1.
        if (grid >= 0 && body->GridIndex != grid + 1)
            continue;
        if (visit(*body, rule(body->ElementType)))
            return true;
    }
    return false;
}

// Leaves lo and hi unset when it returns false, so callers must test the result first. The visitor
// returns false for each body to keep the scan going to the end.
bool CDomain::Bounds(ListRule rule, int grid, bool skipFailed, double lo[3], double hi[3]) const
{
    bool any = false;
    ScanBodies(rule, grid, [&](const CBody& body, const Lists& l) {
        if (l.particles)
            for (const CParticle& p : body.Particles) {
                if (p.OutOfGrid || p.Eroded || (skipFailed && p.Failed))
                    continue;
                Widen(p.Position, any, lo, hi);
            }
        if (l.nodes)
            for (const CMPMFENode& n : body.Nodes)
                if (!n.OutOfGrid)
                    Widen(n.Position, any, lo, hi);
        if (l.rotNodes)
            for (const CMPMFENodeRot& n : body.RotNodes)
                if (!n.OutOfGrid)
                    Widen(n.Position, any, lo, hi);
        return false;
    });
    return any;
}

// Adds up the flags alone, so an eroded particle that left the grid still counts, although Bounds
// would skip it.
unsigned CDomain::CountOutOfGrid(ListRule rule, int grid) const
{
    unsigned count = 0;
    ScanBodies(rule, grid, [&](const CBody& body, const Lists& l) {
        if (l.particles)
            for (const CParticle& p : body.Particles)
                count += p.OutOfGrid;
        if (l.nodes)
            for (const CMPMFENode& n : body.Nodes)
                count += n.OutOfGrid;
        return false;
    });
    return count;
}

bool CDomain::NearFreeFace(ListRule rule, int gridNumber, const CGrid& g) const
{
    // Boundary holds the lower face of axis a at 2a and the upper one at 2a + 1, and 0 marks a
    // free face. With SpanL 0 and a cell of 2, a point at 1.9 is near and one at exactly 2 is not.
    auto near = [&g](const double* x) {
        for (int a = 0; a < 3; ++a) {
            if (g.Boundary[2 * a] == 0 && x[a] < g.SpanL[a] + g.DCell[a])
                return true;
            if (g.Boundary[2 * a + 1] == 0 && x[a] > g.SpanU[a] - g.DCell[a])
                return true;
        }
        return false;
    };
    return ScanBodies(rule, gridNumber, [&](const CBody& body, const Lists& l) {
        if (l.particles)
            for (const CParticle& p : body.Particles)
                if (!p.OutOfGrid && !p.Eroded && near(p.Position))
                    return true;
        if (l.nodes)
            for (const CMPMFENode& n : body.Nodes)
                if (!n.OutOfGrid && near(n.Position))
                    return true;
        return false;
    });
}

double CDomain::LightestDensity(bool& any) const
{
    any = false;
    double m = 0.0;
    if (!Materials)
        return m;
    for (std::uint16_t i = 0; i < MaterialNum; ++i) {
        if (!Materials[i])
            continue;
        if (!any || Materials[i]->Dens < m)
            m = Materials[i]->Dens;
        any = true;
    }
    return m;
}

// ---------------------------------------------------------------------------
// Moving grid

bool CDomain::MoveGrid(CGrid& g, double scale, const double lo[3], const double hi[3])
{
    // For each axis, s is the number of calls to wait before the next check and e tells whether a
    // free face was crossed.
    const double factor = g.MovingTimeFactor * scale;
    std::uint32_t s[3] = {0, 0, 0};
    bool e[3] = {false, false, false};
    for (int a = 0; a < 3; ++a) {
        const double d = g.DCell[a];
        if (!g.NoMoving[2 * a]) {
            if (lo[a] <= g.MovingSpanL[a]) {
                // Points that reach the moving limit lock this face for good. The lock stays even
                // when the method returns false, and ExpandGridOf stops checking once all six
                // faces are locked.
                g.NoMoving[2 * a] = true;
            } else if (lo[a] < g.SpanL[a]) {
                e[a] = true;
            } else {
                // Distance left to the face in cells, rounded up: lo 2.5 over SpanL 0 with cells
                // of 1 gives 3. The value is capped because converting a double beyond the 32-bit
                // range is undefined.
                const double v = std::ceil((lo[a] - g.SpanL[a]) / d);
                if (v >= 1.0)
                    s[a] = v < 4294967295.0 ? static_cast<std::uint32_t>(v) : 4294967295u;
            }
        }
        if (!g.NoMoving[2 * a + 1]) {
            if (hi[a] >= g.MovingSpanU[a]) {
                g.NoMoving[2 * a + 1] = true;
            } else if (hi[a] > g.SpanU[a]) {
                e[a] = true;
            } else {
                const double v = std::ceil((g.SpanU[a] - hi[a]) / d);
                if (v > 0.0) {
                    const std::uint32_t vi = v < 4294967295.0 ? static_cast<std::uint32_t>(v) : 4294967295u;
                    // The nearer face decides, so an upper distance of 2 replaces a lower one of
                    // 3; 0 means no distance was set yet.
                    if (s[a] == 0 || vi < s[a])
                        s[a] = vi;
                }
            }
        }
    }

    const std::uint32_t n[3] = {g.NumCellX, g.NumCellY, g.NumCellZ};
    bool changed = false;
    for (int a = 0; a < 3; ++a) {
        if (!e[a])
            continue;
        changed = true;
        double d = g.DCell[a];
        // The margin is a tenth of the points' extent but at least one cell.
        double margin = 0.1 * (hi[a] - lo[a]);
        if (margin < d)
            margin = d;
        // At least one of the two faces is free here, since a locked face cannot set e.
        const bool fixLow = g.NoMoving[2 * a], fixHigh = g.NoMoving[2 * a + 1];
        // A crossed face moves past the points by the margin, while a free face that was not
        // crossed is drawn in to touch them.
        if (!fixLow)
            g.SpanL[a] = lo[a] < g.SpanL[a] ? lo[a] - margin : lo[a];
        if (!fixHigh)
            g.SpanU[a] = hi[a] > g.SpanU[a] ? hi[a] + margin : hi[a];
        // The number of cells stays fixed, so the cell size follows the new length. It may not
        // fall below InitDCell. Example: 10 cells over 0 to 10, InitDCell 1, points from -0.5 to
        // 7.5, both faces free: the margin is 1, the span becomes -1.5 to 7.5 and d 0.9, so d is
        // reset to 1 and each face moves out 0.5, giving -2 to 8.
        d = (g.SpanU[a] - g.SpanL[a]) / n[a];
        if (d < g.InitDCell[a]) {
            d = g.InitDCell[a];
            const double length = n[a] * d;
            if (fixLow) {
                g.SpanU[a] = g.SpanL[a] + length;
            } else if (fixHigh) {
                g.SpanL[a] = g.SpanU[a] - length;
            } else {
                const double grow = (length - (g.SpanU[a] - g.SpanL[a])) / 2.0;
                g.SpanL[a] -= grow;
                g.SpanU[a] += grow;
            }
        }
        g.DCell[a] = d;
        // Replaces the wait found above, which was measured on the old span. A margin of one cell
        // with a factor of 2.5 gives 3; a result below 1 gives 0, which leaves this axis out of
        // the minimum below.
        const double steps = std::trunc(std::ceil(margin / d * factor));
        s[a] = steps >= 1.0 ? (steps < 4294967295.0 ? static_cast<std::uint32_t>(steps) : 4294967295u) : 0;
    }
    // Without a change ExpandGridWait is not set, so the next call checks the points again.
    if (!changed)
        return false;
    // Takes the shortest non-zero wait of the three axes, including those that were not stretched.
    std::uint32_t wait = 0;
    for (int a = 0; a < 3; ++a)
        if (s[a] != 0 && (wait == 0 || s[a] < wait))
            wait = s[a];
    ExpandGridWait = wait;
    return true;
}

bool CDomain::ExpandGridOf(CGrid& g, ListRule rule, int grid, double scale)
{
    bool all = true;
    for (int f = 0; f < 6; ++f)
        all = all && g.NoMoving[f];
    if (all)
        return false;
    if (ExpandGridWait > 0) {
        // A wait of 3 makes three calls return here, and the fourth scans the points.
        --ExpandGridWait;
        return false;
    }
    double lo[3], hi[3];
    if (!Bounds(rule, grid, g.MovingWithoutFailedParticle, lo, hi))
        return false;
    return MoveGrid(g, scale, lo, hi);
}

bool CDomain::ExpandGrid(double scale)
{
    return Grid && ExpandGridOf(*Grid, ExpandLists, -1, scale);
}

bool CDomain::NearBoundary()
{
    return Grid && NearFreeFace(NearLists, -1, *Grid);
}

void CDomain::RegionOf(ListRule rule, int grid, double lower[3], double upper[3]) const
{
    double lo[3], hi[3];
    if (!Bounds(rule, grid, false, lo, hi))
        return;
    for (int a = 0; a < 3; ++a) {
        lower[a] = lo[a];
        upper[a] = hi[a];
    }
}

void CDomain::GetParticleRegion(double lower[3], double upper[3])
{
    RegionOf(ExpandLists, -1, lower, upper);
}

// Only reports, without stopping the caller. A point exactly on a face passes, and points already
// flagged as out of the grid are not in the box.
void CDomain::CheckGridInput()
{
    if (!Grid)
        return;
    double lo[3], hi[3];
    if (!Bounds(ExpandLists, -1, false, lo, hi))
        return;
    for (int a = 0; a < 3; ++a)
        if (Grid->SpanL[a] > lo[a] || Grid->SpanU[a] < hi[a])
            Tolva::ConsoleStream() << "*** INPUT ERROR ***: Particle out of the computational region!" << std::endl;
}

unsigned CDomain::ParticlesOutGrid()
{
    return CountOutOfGrid(OutLists, -1);
}

// Each call multiplies the current cut-off again, so a repeated call on the same grid scales it
// twice. Cells of 2 by 2 by 2 at density 7.8 weigh 62.4, turning a cut-off of 1e-6 into 6.24e-5.
void CDomain::SetCutOff()
{
    bool any;
    const double m = LightestDensity(any);
    if (!any || !Grid)
        return;
    const double cellMass = Grid->DCell[0] * Grid->DCell[1] * Grid->DCell[2] * m;
    if (cellMass > 1.0)
        Grid->MassCutOff = Grid->MassCutOff * cellMass;
}

void CDomain::WarnMassCutOff(std::ostream& log)
{
    bool any;
    const double density = LightestDensity(any);
    if (!any || !Grid)
        return;
    // A full cell shares its mass among its 8 corner nodes.
    const double nodeMass = Grid->DCell[0] * Grid->DCell[1] * Grid->DCell[2] * density / 8.0;
    if (!(Grid->MassCutOff > nodeMass))
        return;
    // Building the text in its own stream keeps the four-digit precision from sticking to the
    // console or the log.
    std::ostringstream s;
    s.precision(4);
    s << "+++ Warning +++ The grid's mass cut-off " << Grid->MassCutOff << " is above the mass " << nodeMass
      << " a node takes from a full cell of the lightest material (density " << density
      << "): nodes of such cells take no part in the step";
    // A warning: on the console, as the others are (the error stream may
    // copy its lines into the log as well).
    *Console << s.str() << std::endl;
    log << s.str() << std::endl;
}

// ---------------------------------------------------------------------------
// Several grids

void CDomain::SetCutOff_multigrid()
{
    bool any;
    // The lightest material of the whole domain serves every grid, whichever materials its bodies
    // use.
    const double m = LightestDensity(any);
    if (!any || !Grids)
        return;
    for (std::uint8_t i = 0; i < GridNum; ++i) {
        CGrid* g = Grids[i];
        if (!g)
            continue;
        const double cellMass = g->DCell[0] * g->DCell[1] * g->DCell[2] * m;
        if (cellMass > 1.0)
            g->MassCutOff = g->MassCutOff * cellMass;
    }
}

void CDomain::GetParticleRegion(double lower[3], double upper[3], std::uint8_t g)
{
    RegionOf(RegionListsG, g, lower, upper);
}

unsigned CDomain::ParticlesOutGrid(std::uint8_t g)
{
    return CountOutOfGrid(OutListsG, g);
}

bool CDomain::ExpandGrid(double scale, std::uint8_t gi)
{
    // The index is checked because it picks both the grid and, through ScanBodies, the bodies
    // numbered gi + 1.
    if (!Grids || gi >= GridNum || !Grids[gi])
        return false;
    return ExpandGridOf(*Grids[gi], ExpandListsG, gi, scale);
}

bool CDomain::MoveOverlapedGrid(double scale, std::uint8_t gi)
{
    if (!Grids || gi >= GridNum || !Grids[gi])
        return false;
    CGrid& g = *Grids[gi];
    if (ExpandGridWait > 0) {
        --ExpandGridWait;
        return false;
    }
    double lo[3], hi[3];
    if (!Bounds(ParticleLists, gi, g.MovingWithoutFailedParticle, lo, hi))
        return false;
    for (int a = 0; a < 3; ++a) {
        // Half the extent is added on each side: particles from 2 to 6 give a box from 0 to 8.
        // MoveGrid then sees a face as crossed before the particles themselves reach it.
        const double h = (hi[a] - lo[a]) / 2.0;
        lo[a] -= h;
        hi[a] += h;
    }
    return MoveGrid(g, scale, lo, hi);
}

// The index g selects the bodies and the faces come from the grid passed in, so the two must
// belong together.
bool CDomain::NearBoundary(CGrid* grid, std::uint8_t g)
{
    return grid && NearFreeFace(RegionListsG, g, *grid);
}

void CDomain::CheckGridInput_multigrid()
{
    if (!Grids)
        return;
    for (std::uint8_t gi = 0; gi < GridNum; ++gi) {
        const CGrid* g = Grids[gi];
        double lo[3], hi[3];
        if (!g || !Bounds(RegionListsG, gi, false, lo, hi))
            continue;
        // The cast to unsigned below makes the stream print the index as a number; an 8-bit value
        // would come out as a character.
        for (int a = 0; a < 3; ++a)
            if (g->SpanL[a] > lo[a] || g->SpanU[a] < hi[a])
                Tolva::ConsoleStream() << "*** INPUT ERROR ***: Particle out of the" << static_cast<unsigned>(gi)
                          << "th computational region!" << std::endl;
    }
}
