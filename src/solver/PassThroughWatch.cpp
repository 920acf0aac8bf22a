#include "solver/PassThroughWatch.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <utility>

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

CPassThroughWatch::CPassThroughWatch(std::string contact, std::string advice)
    : m_Contact(std::move(contact)), m_Advice(std::move(advice))
{
}

void CPassThroughWatch::FindCandidates(const CDomain& domain)
{
    m_Candidates.clear();
    const double* cell = domain.Grid->DCell;
    // Sweep along the axis over which the bodies' boxes spread most: a
    // body meets only those whose boxes start before its own ends there.
    double lo[3], hi[3];
    for (int d = 0; d < 3; ++d) {
        lo[d] = m_Bodies[0].Box[2 * d];
        hi[d] = m_Bodies[0].Box[2 * d + 1];
    }
    for (const Body& s : m_Bodies)
        for (int d = 0; d < 3; ++d) {
            lo[d] = std::min(lo[d], s.Box[2 * d]);
            hi[d] = std::max(hi[d], s.Box[2 * d + 1]);
        }
    int axis = 0;
    for (int d = 1; d < 3; ++d)
        if ((hi[d] - lo[d]) / cell[d] > (hi[axis] - lo[axis]) / cell[axis])
            axis = d;
    m_Order.resize(m_Bodies.size());
    for (unsigned i = 0; i < m_Order.size(); ++i)
        m_Order[i] = i;
    std::sort(m_Order.begin(), m_Order.end(), [&](unsigned x, unsigned y) {
        return m_Bodies[x].Box[2 * axis] < m_Bodies[y].Box[2 * axis];
    });
    for (std::size_t i = 0; i < m_Order.size(); ++i) {
        const Body& A = m_Bodies[m_Order[i]];
        const std::uint16_t com = domain.Bodies[A.Index]->ComIDForContact;
        for (std::size_t j = i + 1; j < m_Order.size(); ++j) {
            const Body& B = m_Bodies[m_Order[j]];
            if (B.Box[2 * axis] > A.Box[2 * axis + 1] + cell[axis])
                break;
            if (domain.Bodies[B.Index]->ComIDForContact == com)
                continue;
            bool overlap = true;
            for (int d = 0; d < 3 && overlap; ++d)
                overlap = A.Box[2 * d] <= B.Box[2 * d + 1] + cell[d] && B.Box[2 * d] <= A.Box[2 * d + 1] + cell[d];
            if (overlap)
                m_Candidates.push_back(Key(std::min(A.Index, B.Index), std::max(A.Index, B.Index)));
        }
    }
    std::sort(m_Candidates.begin(), m_Candidates.end());
}

void CPassThroughWatch::Check(const CDomain& domain, std::uint32_t step, double time, std::ostream& log,
                              std::ostream& console)
{
    const unsigned count = domain.BodyNum;
    m_Bodies.clear();
    m_Slot.resize(count);
    for (unsigned b = 0; b < count; ++b) {
        const CBody& body = *domain.Bodies[b];
        if (!Live(body))
            continue;
        Body s;
        s.Index = b;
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
        m_Slot[b] = static_cast<unsigned>(m_Bodies.size());
        m_Bodies.push_back(s);
    }
    if (m_Bodies.size() < 2 || !domain.Grid) {
        m_Met.clear();
        return;
    }
    FindCandidates(domain);
    // A met pair whose boxes parted is met again only when they close anew.
    m_NextMet.clear();
    std::size_t old = 0;
    for (const std::uint64_t key : m_Candidates) {
        while (old < m_Met.size() && m_Met[old].Key < key)
            ++old;
        const bool met = old < m_Met.size() && m_Met[old].Key == key;
        if (std::binary_search(m_Warned.begin(), m_Warned.end(), key))
            continue;
        const unsigned a = static_cast<unsigned>(key >> 32), b = static_cast<unsigned>(key & 0xffffffffu);
        const Body& A = m_Bodies[m_Slot[a]];
        const Body& B = m_Bodies[m_Slot[b]];
        double gap[3], length = 0.0;
        for (int d = 0; d < 3; ++d) {
            gap[d] = A.Centre[d] - B.Centre[d];
            length += gap[d] * gap[d];
        }
        length = std::sqrt(length);
        if (!met) {
            if (!(length > 0.0))
                continue;
            double closing = 0.0;
            for (int d = 0; d < 3; ++d)
                closing += (B.Velocity[d] - A.Velocity[d]) * gap[d] / length;
            if (!(closing > 0.0))
                continue;
            Met pair;
            pair.Key = key;
            for (int d = 0; d < 3; ++d)
                pair.Normal[d] = gap[d] / length;
            m_NextMet.push_back(pair);
            continue;
        }
        const Met& pair = m_Met[old];
        m_NextMet.push_back(pair);
        // Along the line on which they met: where the first body's centre
        // is now, and how fast it moves on through the second.
        double side = 0.0, through = 0.0;
        for (int d = 0; d < 3; ++d) {
            side += gap[d] * pair.Normal[d];
            through += (B.Velocity[d] - A.Velocity[d]) * pair.Normal[d];
        }
        if (!(side < 0.0) || !(through > 0.0))
            continue;
        double shareA, shareB;
        SharedCells(domain, a, b, shareA, shareB);
        // Through a hole the one made in the other, or into a larger body:
        // the larger one holds few of its points in the other's cells.
        // Watched on while the centres stay crossed.
        if (shareA < SharedShare || shareB < SharedShare)
            continue;
        m_NextMet.pop_back();
        m_Warned.insert(std::lower_bound(m_Warned.begin(), m_Warned.end(), key), key);
        const std::string warning = "+++ Warning +++  Bodies " + domain.Bodies[a]->Title + " and " +
                                    domain.Bodies[b]->Title + " go through each other at step " +
                                    std::to_string(step) + " (t = " + TimeText(time) + " s): " + m_Contact +
                                    " cannot hold them at these cells; " + m_Advice;
        log << warning << std::endl;
        console << warning << std::endl;
    }
    m_Met.swap(m_NextMet);
}
