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

void CPassThroughWatch::FindCells(const CDomain& domain, Body& s)
{
    if (s.CellsFound)
        return;
    s.CellsFound = true;
    CGrid* grid = domain.Grid;
    const std::size_t begin = m_CellCounts.size();
    std::uint32_t points = 0;
    // Points next to each other in a body mostly share a cell: a run is
    // one entry before the sort.
    for (const CParticle& p : domain.Bodies[s.Index]->Particles) {
        unsigned cell;
        if (p.Eroded || p.OutOfGrid || !grid->InWhichCell(p.Position, cell))
            continue;
        ++points;
        if (m_CellCounts.size() > begin && m_CellCounts.back().Cell == cell)
            ++m_CellCounts.back().Points;
        else
            m_CellCounts.push_back({cell, 1});
    }
    const auto first = m_CellCounts.begin() + static_cast<std::ptrdiff_t>(begin);
    std::sort(first, m_CellCounts.end(), [](const CellCount& x, const CellCount& y) { return x.Cell < y.Cell; });
    // One entry a cell.
    auto out = first;
    for (auto it = first; it != m_CellCounts.end(); ++it) {
        if (out != first && (out - 1)->Cell == it->Cell)
            (out - 1)->Points += it->Points;
        else
            *out++ = *it;
    }
    m_CellCounts.erase(out, m_CellCounts.end());
    s.CellsBegin = static_cast<std::uint32_t>(begin);
    s.CellsEnd = static_cast<std::uint32_t>(m_CellCounts.size());
    s.Points = points;
}

void CPassThroughWatch::SharedCells(const CDomain& domain, unsigned a, unsigned b, double& shareA, double& shareB)
{
    shareA = shareB = 0.0;
    if (!domain.Grid)
        return;
    Body& A = m_Bodies[m_Slot[a]];
    Body& B = m_Bodies[m_Slot[b]];
    FindCells(domain, A);
    FindCells(domain, B);
    // The cells of the body that holds fewer are looked up in the other's.
    const bool aFewer = A.CellsEnd - A.CellsBegin <= B.CellsEnd - B.CellsBegin;
    const Body& few = aFewer ? A : B;
    const Body& many = aFewer ? B : A;
    const CellCount* const manyBegin = m_CellCounts.data() + many.CellsBegin;
    const CellCount* const manyEnd = m_CellCounts.data() + many.CellsEnd;
    std::size_t inFew = 0, inMany = 0;
    const CellCount* from = manyBegin;
    for (std::uint32_t i = few.CellsBegin; i < few.CellsEnd; ++i) {
        const CellCount& c = m_CellCounts[i];
        // Both lists are sorted: each search starts where the last ended.
        from = std::lower_bound(from, manyEnd, c.Cell,
                                [](const CellCount& x, unsigned cell) { return x.Cell < cell; });
        if (from == manyEnd)
            break;
        if (from->Cell == c.Cell) {
            inFew += c.Points;
            inMany += from->Points;
        }
    }
    const double fewShare = few.Points ? static_cast<double>(inFew) / static_cast<double>(few.Points) : 0.0;
    const double manyShare = many.Points ? static_cast<double>(inMany) / static_cast<double>(many.Points) : 0.0;
    shareA = aFewer ? fewShare : manyShare;
    shareB = aFewer ? manyShare : fewShare;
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
    m_CellCounts.clear();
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
