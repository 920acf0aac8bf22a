// Element-to-particle conversion of hexahedron bodies: a surface element
// that reaches the conversion strain becomes eight particles of its body,
// and the body's surface lists are rebuilt from the node and element flags.

#include "solver/step/FEMPStep.h"

#include "body/Body.h"
#include "domain/Domain.h"

#include <cstddef>

namespace {

// Natural-coordinate signs of the eight element nodes.
constexpr double Corner[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

// Trilinear weight of node j at the centre of the octant of node k.
constexpr double OctantWeight(int k, int j)
{
    return 0.125 * (1.0 + 0.5 * Corner[k][0] * Corner[j][0]) * (1.0 + 0.5 * Corner[k][1] * Corner[j][1]) *
           (1.0 + 0.5 * Corner[k][2] * Corner[j][2]);
}

} // namespace

bool CFEMPStep::ConvertElement2Particle(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    const std::int8_t slot = body.ExtraParticlePropPos[MPM::EffectivePlasticStrain];
    if (slot < 0 || slot >= static_cast<int>(body.ExtraPropCount))
        return false;
    const std::size_t nodeCount = body.Nodes.size();
    const std::size_t before = body.Particles.size();
    for (std::uint32_t e : body.SurfaceElements) {
        if (e >= body.Hexahedra.size())
            continue;
        CHexahedronElement& h = body.Hexahedra[e];
        const CGaussPoint* g = h.GaussPoint;
        if (h.Converted || !g || !g->ExtraProp || g->ExtraProp[slot] < ConversionStrain)
            continue;
        bool inside = true;
        for (std::uint32_t i : h.Node)
            inside = inside && i < nodeCount;
        if (!inside)
            continue;
        h.Converted = true;
        const double share = h.Mass * 0.125;
        double x[8][3], v[8][3];
        for (int k = 0; k < 8; ++k) {
            CMPMFENode& node = body.Nodes[h.Node[k]];
            for (int d = 0; d < 3; ++d) {
                x[k][d] = node.Position[d];
                v[k][d] = node.Velocity[d];
            }
            if (node.ElementCount > 0)
                --node.ElementCount;
            if (node.ElementCount > 0) {
                node.Mass -= share;
                node.Transition = true;
                node.Surface = true;
            } else {
                // Its whole mass went to the particles.
                node.Mass = 0.0;
                node.Transition = false;
                node.Surface = false;
            }
        }
        // The vector may move while it grows: each particle is taken by
        // index after its append.
        const std::size_t first = body.Particles.size();
        body.Particles.resize(first + 8);
        for (int k = 0; k < 8; ++k) {
            CParticle& p = body.Particles[first + static_cast<std::size_t>(k)];
            p.Mass = share;
            p.Volume = g->Volume * 0.125;
            p.InternalEnergy = g->InternalEnergy * 0.125;
            p.MeanStress = g->MeanStress;
            p.ArtificialViscosity = g->ArtificialViscosity;
            p.SoundSpeed = g->SoundSpeed;
            p.Failed = g->Failed;
            p.Eroded = g->Eroded;
            p.ExtraPropPos = body.ExtraParticlePropPos;
            p.CopyExtraProp(body.ExtraPropCount, g->ExtraProp);
            for (int d = 0; d < 3; ++d) {
                p.Velocity[d] = v[k][d];
                double s = 0.0;
                for (int j = 0; j < 8; ++j)
                    s += OctantWeight(k, j) * x[j][d];
                p.Position[d] = s;
            }
        }
    }
    body.ParticleCount = static_cast<std::uint32_t>(body.Particles.size());
    return body.Particles.size() != before;
}

void CFEMPStep::RebuildSurfaceLists(CBody& body)
{
    body.SurfaceNodes.clear();
    body.TransitionNodes.clear();
    const std::uint32_t n = static_cast<std::uint32_t>(body.Nodes.size());
    const std::uint32_t m = static_cast<std::uint32_t>(body.Hexahedra.size());
    // A node of the transition-node list: one that a converted element left
    // with elements (a node of the transition box inside the body is none).
    auto transition = [](const CMPMFENode& node) { return node.Surface && node.Transition; };
    for (std::uint32_t i = 0; i < n; ++i) {
        const CMPMFENode& node = body.Nodes[i];
        if (node.Surface)
            body.SurfaceNodes.push_back(i);
        if (transition(node))
            body.TransitionNodes.push_back(i);
    }
    body.SurfaceElements.clear();
    for (std::uint32_t e = 0; e < m; ++e) {
        CHexahedronElement& h = body.Hexahedra[e];
        if (h.Converted)
            continue;
        if (!h.Surface)
            for (std::uint32_t i : h.Node)
                if (i < n && body.Nodes[i].Surface) {
                    h.Surface = true;
                    break;
                }
        if (h.Surface)
            body.SurfaceElements.push_back(e);
    }
}
