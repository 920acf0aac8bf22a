#pragma once
// The wave-speed and element scans of the solvers' stable step: one speed
// per bar, membrane element or particle (its sound speed plus its largest
// velocity component), and the critical step of each hexahedron. The
// finite element, hybrid and coupled solvers share them.

#include "body/Body.h"
#include "domain/Domain.h"
#include "material/MatGeneric.h"
#include "solver/ContactApproach.h"
#include "solver/WallShock.h"
#include "solver/step/FEMStep.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>

namespace StepSizeScan {

// Largest velocity component of a point (0 when the step takes the sound
// speed alone).
inline double Drift(const double* v, bool byCp)
{
    return byCp ? 0.0 : std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
}

// take(speed, index) for each bar whose point is not eroded, with the mean
// velocity of its two nodes.
template <class Take> void Bars(const CBody& body, bool byCp, Take take)
{
    const std::size_t nodes = body.Nodes.size();
    for (std::size_t i = 0; i < body.Bars.size(); ++i) {
        const CMPMBarElement& e = body.Bars[i];
        if (e.Eroded || e.Node[0] >= nodes || e.Node[1] >= nodes)
            continue;
        double v[3];
        for (int d = 0; d < 3; ++d)
            v[d] = 0.5 * (body.Nodes[e.Node[0]].Velocity[d] + body.Nodes[e.Node[1]].Velocity[d]);
        take(e.SoundSpeed + Drift(v, byCp), i);
    }
}

// take(speed, index) for each membrane element whose point is not eroded,
// with the mean velocity of its distinct nodes (a slot whose id comes again
// in a later slot is left out; a triangle averages three nodes).
template <class Take> void Membranes(const CBody& body, bool byCp, Take take)
{
    const std::size_t nodes = body.Nodes.size();
    for (std::size_t i = 0; i < body.Membranes.size(); ++i) {
        const CMembraneElement& e = body.Membranes[i];
        if (e.Eroded)
            continue;
        double v[3] = {0.0, 0.0, 0.0};
        bool repeated = false, inside = true;
        for (int k = 0; k < 4; ++k) {
            bool later = false;
            for (int j = k + 1; j < 4 && k < 3; ++j)
                later = later || e.Node[j] == e.Node[k];
            if (later) {
                repeated = true;
                continue;
            }
            if (e.Node[k] >= nodes) {
                inside = false;
                break;
            }
            for (int d = 0; d < 3; ++d)
                v[d] += body.Nodes[e.Node[k]].Velocity[d];
        }
        if (!inside)
            continue;
        for (double& c : v)
            c /= repeated ? 3.0 : 4.0;
        take(e.SoundSpeed + Drift(v, byCp), i);
    }
}

// The hexahedron that limits the step: its step, body, index and the speed
// that set it (Found clear while no element was seen).
struct HexahedronLimit
{
    double Step = 1.0e10;
    std::uint16_t Body = 0;
    std::uint32_t Element = 0;
    double Speed = 0.0;
    bool Found = false;
};

// take(speed, index) for each particle that is neither eroded nor off the
// grid, a particle moving into a plane of shock from within its Reach
// taking the sound speed of the shock the plane drives into it.
template <class Take> void Particles(const CBody& body, bool byCp, const WallShock& shock, Take take)
{
    for (std::size_t i = 0; i < body.Particles.size(); ++i) {
        const CParticle& p = body.Particles[i];
        if (p.Eroded || p.OutOfGrid)
            continue;
        const double c = shock.PointSoundSpeed(shock.Viscosity, p.Position, p.Velocity, p.SoundSpeed);
        take(c + Drift(p.Velocity, byCp), i);
    }
}

// The bulk viscosity of a body's material (null without one).
inline const CBulkV* Viscosity(const CDomain& domain, const CBody& body)
{
    if (body.MatID < 1 || body.MatID > domain.MaterialNum)
        return nullptr;
    const CMatGeneric* mat = domain.Materials[body.MatID - 1];
    return mat ? mat->BulkV.get() : nullptr;
}

// On a grid of one velocity field, the point's sound speed c where its
// neighbouring nodes close at u (a mark of CContactApproach::MarkClosing):
// the sound speed of the shock of u where u exceeds ClosingShare of c.
inline double ClosingSoundSpeed(const CBulkV* viscosity, double u, double c)
{
    if (viscosity && u > CContactApproach::ClosingShare * c)
        return std::max(c, viscosity->SoundSpeedForJump(u, c));
    return c;
}

// The bounds of the closings that can count: the largest velocity
// component of the live points (two close along an axis at most at twice
// it) and their lowest sound speed.
inline void ClosingBounds(const CDomain& domain, double& fastest, double& slowest)
{
    fastest = 0.0;
    slowest = 1.0e30;
    for (unsigned b = 0; b < domain.BodyNum; ++b) {
        const CBody& body = *domain.Bodies[b];
        if (body.Deactive)
            continue;
        for (const CParticle& p : body.Particles)
            if (!p.Eroded && !p.OutOfGrid) {
                fastest = std::max({fastest, std::fabs(p.Velocity[0]), std::fabs(p.Velocity[1]),
                                    std::fabs(p.Velocity[2])});
                slowest = std::min(slowest, p.SoundSpeed);
            }
    }
}

// The rigid wall of a direction code (+-1..3: the normal's axis, its sign
// the side the bodies keep to) at coordinate coor, for body's material.
inline WallShock RigidWallShock(const CDomain& domain, const CBody& body, int direction, double coor)
{
    WallShock w;
    if (direction == 0)
        return w;
    w.Viscosity = Viscosity(domain, body);
    w.Add((direction > 0 ? direction : -direction) - 1, direction > 0 ? -1.0 : 1.0, coor);
    return w;
}

// Critical steps of the elements of hexahedron body b (its point not
// eroded; converted elements left out when asked) from the current node
// positions; ratio falls to the smallest face-area ratio seen. An element
// whose volume is not positive fails (CFEMStep::InvertedElement).
// With a wall (shock), an element moving into it from near it takes its
// length from the volume its nodes enclose now, and its sound speed
// enlarged by the viscosity of a shock of its fastest node's speed into the
// wall: the wall stops a face at once and crushes the element behind it
// within the step, so the next step must hold that crush's pressure and
// viscosity. Only the speed into the wall counts (a rim flung along it, a
// body leaving it or still far from it keeps the step of its sound speed).
// With the marks of bodies about to meet (meet), an element with a marked
// node in its cells counts the shock of the marked speed alike.
inline void Hexahedra(CBody& body, unsigned b, std::ostream& console, bool skipConverted, HexahedronLimit& limit,
                      double& ratio, const WallShock& shock = WallShock(), const CContactApproach* meet = nullptr)
{
    double x[3][8];
    const std::uint32_t count =
        std::min<std::uint32_t>(body.ElementCount, static_cast<std::uint32_t>(body.Hexahedra.size()));
    for (std::uint32_t e = 0; e < count; ++e) {
        CHexahedronElement& h = body.Hexahedra[e];
        // Loads only: the integration point of the element two on comes in
        // while this one works.
        if (e + 2 < count)
            __builtin_prefetch(body.Hexahedra[e + 2].GaussPoint);
        if (h.GaussPoint->Eroded || (skipConverted && h.Converted))
            continue;
        // An element given inside out has no step size of its own.
        if (!(h.GaussPoint->Volume > 0.0))
            CFEMStep::InvertedElement(console, e, b);
        // The fastest speed into a plane and the nearest way ahead to it.
        double into = 0.0, ahead = 1.0e30;
        for (int a = 0; a < 8; ++a) {
            const CMPMFENode& n = body.Nodes[h.Node[a]];
            x[0][a] = n.Position[0];
            x[1][a] = n.Position[1];
            x[2][a] = n.Position[2];
            shock.Approach(n.Position, n.Velocity, into, ahead);
        }
        double step = h.CriticalTimeStep(x), speed = h.GaussPoint->SoundSpeed;
        if (into > 0.0) {
            const bool own = !(shock.Reach > 0.0);
            if (!(ahead < (own ? h.CharacteristicLength + into * step : shock.Reach)))
                into = 0.0;
        }
        if (meet)
            for (int a = 0; a < 8; ++a)
                into = std::max(into, meet->At(body.Nodes[h.Node[a]].Position));
        if (into > 0.0) {
            // An element turned inside out since keeps the measured volume
            // here: the stress update reports it.
            const double now = CHexahedronElement::PresentVolume(x);
            step = h.CriticalTimeStep(x, now > 0.0 ? now : h.GaussPoint->Volume);
            if (shock.Viscosity) {
                speed = shock.Viscosity->SoundSpeedForJump(into, speed);
                step = h.CharacteristicLength / speed;
            }
        }
        if (step < limit.Step) {
            limit.Step = step;
            limit.Body = static_cast<std::uint16_t>(b);
            limit.Element = e;
            limit.Speed = speed;
            limit.Found = true;
        }
        if (h.FaceAreaRatio <= ratio)
            ratio = h.FaceAreaRatio;
    }
}

} // namespace StepSizeScan
