// Body statistics, rigid-body properties and the body report.

#include "body/Body.h"

#include <algorithm>
#include <iomanip>

namespace {

// Adds one record to running totals: half m v squared, m v and m. It accumulates into its outputs,
// so the caller zeroes them first. The template serves particles and both node types, which all
// have Mass and Velocity.
template <class Record>
void AddMotion(const Record& r, double& kinetic, double (&momentum)[3], double& mass)
{
    for (int k = 0; k < 3; ++k) {
        kinetic += 0.5 * r.Mass * r.Velocity[k] * r.Velocity[k];
        momentum[k] += r.Mass * r.Velocity[k];
    }
    mass += r.Mass;
}

} // namespace

// Rebuilds every total from zero, so it can be called repeatedly without drift. ElementType
// decides which arrays are summed. The pass is not read-only: it may correct stored hexahedron
// energies on the way.
void CBody::BodyStatistic()
{
    InternalEnergy = 0.0;
    KineticEnergy = 0.0;
    Mass = 0.0;
    for (int k = 0; k < 3; ++k) {
        Momentum[k] = 0.0;
        MeanVelocity[k] = 0.0;
    }
    ErodedCount = 0;
    FailedCount = 0;

    // A hexahedron body's converted elements live on as its particles.
    if (ElementType == BodyCode::Particles || ElementType == BodyCode::Hexahedra) {
        // The smaller of count and vector size is the bound, so a count ahead of its storage
        // cannot index past the end and spare entries beyond the count stay out.
        const std::size_t n = std::min<std::size_t>(ParticleCount, Particles.size());
        for (std::size_t i = 0; i < n; ++i) {
            const CParticle& p = Particles[i];
            if (p.Eroded)
                ++ErodedCount;
            if (p.Failed)
                ++FailedCount;
            AddMotion(p, KineticEnergy, Momentum, Mass);
            InternalEnergy += p.InternalEnergy;
        }
    }
    // A hexahedron body passes through this block as well as the particle block, so its mass,
    // momentum and kinetic energy are sums over both particles and nodes.
    if (ElementType != BodyCode::Particles) {
        // Codes above 200 keep their nodes in RotNodes, whose records also carry rotary inertia
        // and angular velocity.
        if (ElementType > 200) {
            const std::size_t n = std::min<std::size_t>(NodeCount, RotNodes.size());
            for (std::size_t i = 0; i < n; ++i) {
                const CMPMFENodeRot& r = RotNodes[i];
                AddMotion(r, KineticEnergy, Momentum, Mass);
                // The energy of the node's spin belongs to its motion too.
                for (int c = 0; c < 3; ++c)
                    KineticEnergy += 0.5 * r.RotaryInertia * r.AngularVelocity[c] * r.AngularVelocity[c];
            }
        } else {
            const std::size_t n = std::min<std::size_t>(NodeCount, Nodes.size());
            for (std::size_t i = 0; i < n; ++i)
                AddMotion(Nodes[i], KineticEnergy, Momentum, Mass);
        }
        switch (ElementType) {
        case BodyCode::Bars: {
            const std::size_t n = std::min<std::size_t>(ElementCount, Bars.size());
            for (std::size_t i = 0; i < n; ++i)
                InternalEnergy += Bars[i].InternalEnergy;
            break;
        }
        case BodyCode::Membranes: {
            const std::size_t n = std::min<std::size_t>(MembraneCount, Membranes.size());
            for (std::size_t i = 0; i < n; ++i)
                InternalEnergy += Membranes[i].InternalEnergy;
            break;
        }
        case BodyCode::Hexahedra: {
            const std::size_t n = std::min<std::size_t>(ElementCount, Hexahedra.size());
            for (std::size_t i = 0; i < n; ++i) {
                // The pointer is null in an element that has been moved from, hence the test
                // before use.
                CGaussPoint* g = Hexahedra[i].GaussPoint;
                // A converted element's energy went to its particles.
                if (g == nullptr || Hexahedra[i].Converted)
                    continue;
                // The clamp is written back to the element, not just applied to the sum: a stored
                // -3 becomes 0 for later readers too.
                if (g->InternalEnergy < 0.0)
                    g->InternalEnergy = 0.0;
                InternalEnergy += g->InternalEnergy;
            }
            // Hourglass energy is one body-wide figure, so it is added once, after the element
            // loop.
            InternalEnergy += HourglassEnergy;
            break;
        }
        case BodyCode::Shells: {
            const std::size_t n = std::min<std::size_t>(ShellCount, Shells.size());
            for (std::size_t i = 0; i < n; ++i) {
                // A shell may hold fewer points than the body's setting: with nbGaussPoint 5 and
                // GaussPointCount 3, three layers are read.
                const unsigned layers = std::min<unsigned>(nbGaussPoint, Shells[i].GaussPointCount);
                for (unsigned k = 0; k < layers; ++k)
                    InternalEnergy += Shells[i].GaussPoints[k].InternalEnergy;
            }
            break;
        }
        default:
            break;
        }
    }

    // Both corrections go in after the sums. Because the totals started from zero, a second call
    // does not apply them twice.
    KineticEnergy += KineticShift;
    InternalEnergy -= WorkAhead;

    // A massless body keeps the zero mean velocity set at the top instead of dividing by zero.
    if (Mass > 0.0)
        for (int k = 0; k < 3; ++k)
            MeanVelocity[k] = Momentum[k] / Mass;
}

// Mass-weighted mean position of the particles. Mass is read here, not summed, so it must already
// be current, for example from BodyStatistic. Masses 1 and 3 at x = 0 and x = 4 give 12 / 4 = 3.
void CBody::FindCentroid()
{
    double sum[3] = {0.0, 0.0, 0.0};
    const std::size_t n = std::min<std::size_t>(ParticleCount, Particles.size());
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            sum[k] += Particles[i].Mass * Particles[i].Position[k];
    for (int k = 0; k < 3; ++k)
        Centroid[k] = Mass != 0.0 ? sum[k] / Mass : 0.0;
}

namespace {
// Accumulates m x_j x_k, the second moments about the coordinate origin, not the classical inertia
// tensor. Mass 2 at (1, 3, 0) adds 2 to [0][0], 18 to [1][1] and 6 to [0][1]; the classical moment
// about z would be 2 + 18 = 20.
template <class Record>
void AddInertia(const Record& r, double (&inertia)[3][3])
{
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            inertia[j][k] += r.Mass * r.Position[j] * r.Position[k];
}
} // namespace

// Clears the tensor, then sums over particles or nodes according to ElementType. A hexahedron body
// is taken from its nodes alone.
void CBody::ComputeMomentumOfInertia()
{
    for (auto& row : Inertia)
        for (double& v : row)
            v = 0.0;
    if (ElementType == BodyCode::Particles) {
        const std::size_t n = std::min<std::size_t>(ParticleCount, Particles.size());
        for (std::size_t i = 0; i < n; ++i)
            AddInertia(Particles[i], Inertia);
    } else if (ElementType > 200) {
        for (const CMPMFENodeRot& node : RotNodes)
            AddInertia(node, Inertia);
    } else {
        const std::size_t n = std::min<std::size_t>(NodeCount, Nodes.size());
        for (std::size_t i = 0; i < n; ++i)
            AddInertia(Nodes[i], Inertia);
    }
}

// The adaptive setting and particle count go to both log and console, the totals and positions to
// the log only. Console is dereferenced at once, so it must be set before the call.
void CBody::Write(std::ostream& log, bool detail)
{
    std::ostream& out = *Console;
    if (Adaptive) {
        log << "Adaptive is on with alpha = " << Alpha << std::endl;
        out << "Adaptive is on with alpha = " << Alpha << std::endl;
    }
    log << "      Particles:" << std::setw(12) << ParticleCount << std::endl;
    out << "      Particles:" << std::setw(12) << ParticleCount << std::endl;

    // Refreshes the members printed below; without it the report would show the totals of an
    // earlier state.
    BodyStatistic();

    log << "           Mass:" << std::setw(12) << Mass << std::endl;
    log << "Internal Energy:" << std::setw(12) << InternalEnergy << std::endl;
    log << " Kinetic Energy:" << std::setw(12) << KineticEnergy << std::endl;
    log << "Momentum(x y z):" << std::setw(12) << Momentum[0] << " " << Momentum[1] << " " << Momentum[2]
        << std::endl;
    log << std::endl;

    if (!detail)
        return;
    // setw holds for just the next item written, so it is repeated for each column.
    const auto line = [&log](std::size_t i, const double* x) {
        log << std::setw(8) << i << std::setw(13) << x[0] << std::setw(13) << x[1] << std::setw(13) << x[2]
            << std::endl;
    };
    if (ElementType == BodyCode::Particles) {
        const std::size_t n = std::min<std::size_t>(ParticleCount, Particles.size());
        for (std::size_t i = 0; i < n; ++i)
            line(i, Particles[i].Position);
    } else if (ElementType > 200) {
        // Shell bodies keep their nodes in RotNodes.
        const std::size_t n = std::min<std::size_t>(NodeCount, RotNodes.size());
        for (std::size_t i = 0; i < n; ++i)
            line(i, RotNodes[i].Position);
    } else {
        const std::size_t n = std::min<std::size_t>(NodeCount, Nodes.size());
        for (std::size_t i = 0; i < n; ++i)
            line(i, Nodes[i].Position);
    }
}
