#include "solver/PassThroughWatch.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <ostream>

namespace {

bool Live(const CBody& body)
{
    return !body.Deactive && body.ElementType == BodyCode::Particles && !body.Particles.empty();
}

std::string TimeText(double t)
{
    std::ostringstream o;
    o << std::setprecision(4) << t;
    return o.str();
}

// A share of a body's points in cells the other body holds as well that
// the contact's own layer of a cell or two where they meet stays below for
// the larger one of a rod or sphere and its target.
constexpr double SharedShare = 0.25;

} // namespace

void CPassThroughWatch::SharedCells(const CDomain& domain, unsigned a, unsigned b, double& shareA, double& shareB)
{
    shareA = shareB = 0.0;
    CGrid* grid = domain.Grid;
    if (!grid)
        return;
    // The smaller body's cells, sorted, with a flag for those the larger
    // one holds too; the larger body is walked once.
    const bool aSmaller = domain.Bodies[a]->Particles.size() <= domain.Bodies[b]->Particles.size();
    const CBody& small = *domain.Bodies[aSmaller ? a : b];
    const CBody& large = *domain.Bodies[aSmaller ? b : a];
    std::vector<unsigned>& cells = m_Cells;
    cells.clear();
    for (const CParticle& p : small.Particles) {
        unsigned cell;
        if (!p.Eroded && !p.OutOfGrid && grid->InWhichCell(p.Position, cell))
            cells.push_back(cell);
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    m_Shared.assign(cells.size(), 0);
    std::size_t inLarge = 0, allLarge = 0;
    for (const CParticle& p : large.Particles) {
        unsigned cell;
        if (p.Eroded || p.OutOfGrid || !grid->InWhichCell(p.Position, cell))
            continue;
        ++allLarge;
        const auto it = std::lower_bound(cells.begin(), cells.end(), cell);
        if (it != cells.end() && *it == cell) {
            ++inLarge;
            m_Shared[static_cast<std::size_t>(it - cells.begin())] = 1;
        }
    }
    std::size_t inSmall = 0, allSmall = 0;
    for (const CParticle& p : small.Particles) {
        unsigned cell;
        if (p.Eroded || p.OutOfGrid || !grid->InWhichCell(p.Position, cell))
            continue;
        ++allSmall;
        inSmall += m_Shared[static_cast<std::size_t>(std::lower_bound(cells.begin(), cells.end(), cell) - cells.begin())];
    }
    const double smallShare = allSmall ? static_cast<double>(inSmall) / static_cast<double>(allSmall) : 0.0;
    const double largeShare = allLarge ? static_cast<double>(inLarge) / static_cast<double>(allLarge) : 0.0;
    shareA = aSmaller ? smallShare : largeShare;
    shareB = aSmaller ? largeShare : smallShare;
}

void CPassThroughWatch::Check(const CDomain& domain, std::uint32_t step, double time, std::ostream& log,
                              std::ostream& console)
{
    const unsigned count = domain.BodyNum;
    m_Bodies.assign(count, Body());
    if (m_Pairs.size() != static_cast<std::size_t>(count) * count)
        m_Pairs.assign(static_cast<std::size_t>(count) * count, Pair());
    unsigned live = 0;
    for (unsigned b = 0; b < count; ++b) {
        const CBody& body = *domain.Bodies[b];
        if (!Live(body))
            continue;
        Body& s = m_Bodies[b];
        bool first = true;
        for (const CParticle& p : body.Particles) {
            if (p.Eroded || p.OutOfGrid)
                continue;
            s.Mass += p.Mass;
            for (int d = 0; d < 3; ++d) {
                s.Centre[d] += p.Mass * p.Position[d];
                s.Velocity[d] += p.Mass * p.Velocity[d];
                s.Box[2 * d] = first ? p.Position[d] : std::min(s.Box[2 * d], p.Position[d]);
                s.Box[2 * d + 1] = first ? p.Position[d] : std::max(s.Box[2 * d + 1], p.Position[d]);
            }
            first = false;
        }
        if (!(s.Mass > 0.0))
            continue;
        for (int d = 0; d < 3; ++d) {
            s.Centre[d] /= s.Mass;
            s.Velocity[d] /= s.Mass;
        }
        ++live;
    }
    if (live < 2 || !domain.Grid)
        return;
    const double* cell = domain.Grid->DCell;
    for (unsigned a = 0; a < count; ++a)
        for (unsigned b = a + 1; b < count; ++b) {
            const Body& A = m_Bodies[a];
            const Body& B = m_Bodies[b];
            Pair& pair = m_Pairs[static_cast<std::size_t>(a) * count + b];
            if (pair.Warned || !(A.Mass > 0.0) || !(B.Mass > 0.0) ||
                domain.Bodies[a]->ComIDForContact == domain.Bodies[b]->ComIDForContact)
                continue;
            bool overlap = true;
            for (int d = 0; d < 3; ++d)
                overlap = overlap && A.Box[2 * d] <= B.Box[2 * d + 1] + cell[d] &&
                          B.Box[2 * d] <= A.Box[2 * d + 1] + cell[d];
            double gap[3], length = 0.0, closing = 0.0;
            for (int d = 0; d < 3; ++d) {
                gap[d] = A.Centre[d] - B.Centre[d];
                length += gap[d] * gap[d];
            }
            length = std::sqrt(length);
            if (!pair.Met) {
                if (!overlap || !(length > 0.0))
                    continue;
                for (int d = 0; d < 3; ++d)
                    closing += (B.Velocity[d] - A.Velocity[d]) * gap[d] / length;
                if (!(closing > 0.0))
                    continue;
                pair.Met = true;
                for (int d = 0; d < 3; ++d)
                    pair.Normal[d] = gap[d] / length;
                continue;
            }
            if (!overlap) {
                pair.Met = false;
                continue;
            }
            // Along the line on which they met: where the first body's
            // centre is now, and how fast it moves on through the second.
            double side = 0.0, through = 0.0;
            for (int d = 0; d < 3; ++d) {
                side += gap[d] * pair.Normal[d];
                through += (B.Velocity[d] - A.Velocity[d]) * pair.Normal[d];
            }
            if (!(side < 0.0) || !(through > 0.0))
                continue;
            double shareA, shareB;
            SharedCells(domain, a, b, shareA, shareB);
            // Through a hole the one made in the other, or into a larger
            // body: the larger one holds few of its points in the other's
            // cells. Watched on while the centres stay crossed.
            if (shareA < SharedShare || shareB < SharedShare)
                continue;
            pair.Warned = true;
            const std::string warning = "+++ Warning +++  Bodies " + domain.Bodies[a]->Title + " and " +
                                        domain.Bodies[b]->Title + " go through each other at step " +
                                        std::to_string(step) + " (t = " + TimeText(time) +
                                        " s): contact type 0 cannot hold them at these cells; use contact type 1 "
                                        "or 2, or finer cells";
            log << warning << std::endl;
            console << warning << std::endl;
        }
}
