#pragma once
// The walks over the points near the contact nodes that several passes
// share: the points of a body in the contact cells, and the test whether
// the points of a node's pair approach at the end of the step.

#include "solver/Contact.h"

#include "body/Body.h"
#include "domain/Grid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

template <class F> void CMPMContact::ForEachPointInContactCells(const CGrid* grid, CBody& body, unsigned b, F&& f)
{
    const std::uint8_t* mark = m_ContactCellMark.data();
    const std::uint32_t numCell =
        static_cast<std::uint32_t>(std::min<std::size_t>(grid->NumCell, m_ContactCellMark.size()));
    const std::size_t n = body.Particles.size();
    std::size_t start = static_cast<std::size_t>(-1);
    if (PointCells && PointCellStart && b < PointCellStart->size())
        start = (*PointCellStart)[b];
    if (start != static_cast<std::size_t>(-1) && start <= PointCells->size() && n <= PointCells->size() - start) {
        const std::uint32_t* cellOf = PointCells->data() + start;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t ci = cellOf[i];
            if (ci >= numCell || !mark[ci])
                continue;
            CParticle& p = body.Particles[i];
            if (p.Eroded || p.OutOfGrid || p.Cell != ci)
                continue;
            f(p);
        }
        return;
    }
    const CParticle* const end = body.Particles.data() + n;
    for (CParticle& p : body.Particles) {
        // The loop reads every point for a few: ask for the records ahead
        // (the flags and the cell number only).
        if (end - &p > 8) {
            const CParticle& ahead = *(&p + 8);
            __builtin_prefetch(&ahead.Eroded);
            __builtin_prefetch(&ahead.Cell);
        }
        if (p.Eroded || p.OutOfGrid)
            continue;
        // A contact cell's record exists (the marks are set only for
        // existing cells).
        if (p.Cell >= numCell || !mark[p.Cell])
            continue;
        f(p);
    }
}

// Inline, as the next: the normal pass asks them at every contact node.
inline bool CMPMContact::PointsJudge(std::size_t k, const CContactGridNodeProperty& a,
                                     const CContactGridNodeProperty& b) const
{
    if (2 * k + 1 >= m_PointSides.size())
        return false;
    const PointSide& pa = m_PointSides[2 * k];
    const PointSide& pb = m_PointSides[2 * k + 1];
    return std::fabs(pa.Mass - a.Mass) <= 1.0e-9 * a.Mass && std::fabs(pb.Mass - b.Mass) <= 1.0e-9 * b.Mass;
}

inline bool CMPMContact::PointsApproach(std::size_t k, const CContactGridNodeProperty& a,
                                        const CContactGridNodeProperty& b, const double* n, bool known) const
{
    if (!PointsJudge(k, a, b))
        return true;
    const PointSide& pa = m_PointSides[2 * k];
    const PointSide& pb = m_PointSides[2 * k + 1];
    const double* qa = known ? pa.Known : pa.Momentum;
    const double* qb = known ? pb.Known : pb.Momentum;
    double rate = 0.0;
    for (int d = 0; d < 3; ++d)
        rate += (qa[d] / pa.Mass - qb[d] / pb.Mass) * n[d];
    return rate > 0.0;
}
