#include "solver/ConservationWatch.h"

#include "body/Body.h"
#include "domain/AGrid.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "material/MatGeneric.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <vector>

namespace {

// The axes a face of the box with this code acts on: a fixed face (1) holds
// all three, a face fixed normal to itself (2) or one-sided (4) its normal,
// a transmitting one (3) damps the particles beside it along all three, a
// free one (0) none.
void FaceActs(std::uint8_t code, int axis, bool (&free)[3])
{
    if (code == 0)
        return;
    if (code == 2 || code == 4) {
        free[axis] = false;
        return;
    }
    free[0] = free[1] = free[2] = false;
}

std::string Share(double x)
{
    std::ostringstream s;
    s << std::setprecision(3) << 100.0 * x << " %";
    return s.str();
}

const char* const kAxis[3] = {"x", "y", "z"};

template <class Record>
double PotentialOf(const std::vector<Record>& records, std::size_t count, const CDomain& domain)
{
    double e = 0.0;
    const std::size_t n = std::min(count, records.size());
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            e += (domain.GravityPoint[k] - records[i].Position[k]) * domain.GravityAcceleration[k] * records[i].Mass;
    return e;
}

// The gravity potential the statistics add to the bodies' internal energy.
double GravityPotential(const CDomain& domain)
{
    if (!domain.GravityEnabled)
        return 0.0;
    double e = 0.0;
    for (unsigned b = 0; b < domain.BodyNum; ++b) {
        if (!domain.Bodies[b])
            continue;
        const CBody& body = *domain.Bodies[b];
        if (body.ElementType == 0)
            e += PotentialOf(body.Particles, body.ParticleCount, domain);
        else if (body.ElementType <= 200)
            e += PotentialOf(body.Nodes, body.NodeCount, domain) +
                 (body.ElementType == 101 ? PotentialOf(body.Particles, body.ParticleCount, domain) : 0.0);
        else
            e += PotentialOf(body.RotNodes, body.NodeCount, domain);
    }
    return e;
}

double TotalMass(const CDomain& domain)
{
    double mass = 0.0;
    for (unsigned b = 0; b < domain.BodyNum; ++b)
        if (domain.Bodies[b])
            mass += domain.Bodies[b]->Mass;
    return mass;
}

} // namespace

bool CConservationWatch::Drift::Reached(double share, double value, std::uint32_t step, double growth)
{
    if (share > Worst) {
        Worst = share;
        WorstValue = value;
        WorstStep = step;
    }
    if (Warned > 0.0 && share < growth * Warned)
        return false;
    Warned = share;
    return true;
}

void CConservationWatch::Prepare(CDomain& domain, const Model& model)
{
    m_Kind = model.Solver;
    m_WaveSpeed = model.WaveSpeed;
    m_Closed = !domain.GravityEnabled;
    m_Balanced = true;
    // Damping takes energy the watch does not book: a gain beside it is
    // warned of, never stopped.
    m_Exact = !model.Damping;
    m_SchemeLoses = model.SchemeLoses;
    m_Loaded.clear();
    for (bool& f : m_Free)
        f = !(model.RigidWall || model.Damping);
    if (domain.GravityEnabled)
        for (int a = 0; a < 3; ++a)
            if (domain.GravityAcceleration[a] != 0.0)
                m_Free[a] = false;
    for (unsigned m = 0; m < domain.MaterialNum; ++m)
        if (domain.Materials[m]->ModelName.find("Explosive") != std::string::npos)
            m_Closed = m_Balanced = false;
    for (unsigned b = 0; b < domain.BodyNum; ++b) {
        if (!domain.Bodies[b] || domain.Bodies[b]->Deactive)
            continue;
        const CBody& body = *domain.Bodies[b];
        bool loaded = false;
        if (body.ExternalForce)
            for (int k = 0; k < 3; ++k)
                loaded = loaded || body.ExternalForce[k] != 0.0;
        if (body.ConstantVelocity || body.ConstrainRigidPosition || body.PlaneConstrained) {
            // A held body's impulse acts on every axis; at rest it does no
            // work. A moving one's work is not booked.
            m_Free[0] = m_Free[1] = m_Free[2] = false;
            bool still = !body.PlaneConstrained && !(body.ConstrainRigidPosition && body.ExternalForce);
            for (int k = 0; k < 3; ++k)
                still = still && body.RigidVelocity[k] == 0.0 && body.AngularVelocity[k] == 0.0;
            if (!still)
                m_Closed = m_Balanced = false;
            continue;
        }
        // Nodes held in a direction (the finite element bodies' own).
        for (const CMPMFENode& n : body.Nodes)
            for (int k = 0; k < 3; ++k)
                if (n.Fixed[k])
                    m_Free[k] = false;
        for (const CMPMFENodeRot& n : body.RotNodes)
            for (int k = 0; k < 3; ++k)
                if (n.Fixed[k] || n.RotFixed[k])
                    m_Free[k] = false;
        // The rotational amplitudes move only a prescribed rigid motion.
        if (!loaded)
            continue;
        m_Closed = false;
        for (int k = 0; k < 3; ++k)
            if (body.ExternalForce[k] != 0.0)
                m_Free[k] = false;
        Loaded l;
        l.Body = b;
        switch (body.ElementType) {
        case BodyCode::Particles:
            // The finite element solver steps no particle body.
            if (m_Kind == Kind::FiniteElement)
                continue;
            l.PerMass = true;
            // The implicit step's load enters its solve at the step's end.
            if (m_Kind == Kind::Implicit)
                m_Exact = false;
            break;
        case BodyCode::Hexahedra:
            l.PerNode = m_Kind == Kind::FiniteElement || m_Kind == Kind::Coupled;
            // The coupled step's converted elements are particles of the body.
            l.PerMass = m_Kind == Kind::Coupled;
            break;
        case BodyCode::Shells:
            l.PerNode = m_Kind == Kind::FiniteElement;
            break;
        case BodyCode::Bars:
            // The load acts on each bar's mass, half at each node; the nodes
            // move with the grid, whose velocities the watch does not read.
            l.PerMass = m_Kind == Kind::Coupled || m_Kind == Kind::Hybrid;
            m_Exact = false;
            break;
        default:
            // A membrane's load acts along its elements' turning axes.
            m_Closed = m_Balanced = false;
            break;
        }
        if (l.PerMass || l.PerNode)
            m_Loaded.push_back(l);
    }
    const std::uint8_t* codes = domain.Grid ? domain.Grid->Boundary : domain.AGrid ? domain.AGrid->Boundary : nullptr;
    if (codes)
        for (int f = 0; f < 6; ++f) {
            FaceActs(codes[f], f / 2, m_Free);
            // A transmitting face damps the particles beside it along every
            // axis; its work is not booked.
            if (codes[f] == 3)
                m_Exact = false;
        }
    m_Floor = FloorShare * TotalMass(domain) * m_WaveSpeed * m_WaveSpeed;
}

void CConservationWatch::Sums(CDomain& domain, const Loaded& l, double (&momentum)[3], double (&velocity)[3]) const
{
    for (int k = 0; k < 3; ++k)
        momentum[k] = velocity[k] = 0.0;
    CBody& body = *domain.Bodies[l.Body];
    if (l.PerMass) {
        if (body.ElementType == BodyCode::Bars) {
            for (const CMPMFENode& n : body.Nodes)
                if (n.ElementCount != 0 && !n.OutOfGrid)
                    for (int k = 0; k < 3; ++k)
                        momentum[k] += n.Mass * n.Velocity[k];
        } else {
            for (const CParticle& p : body.Particles)
                if (!p.Eroded && !p.OutOfGrid)
                    for (int k = 0; k < 3; ++k)
                        momentum[k] += p.Mass * p.Velocity[k];
        }
    }
    if (l.PerNode) {
        // The nodes the finite element step loads.
        auto add = [&](const auto& nodes) {
            const std::size_t count = std::min<std::size_t>(body.NodeCount, nodes.size());
            for (std::size_t i = 0; i < count; ++i)
                if (nodes[i].ElementCount >= 1 && !nodes[i].OutOfGrid)
                    for (int k = 0; k < 3; ++k)
                        velocity[k] += nodes[i].Velocity[k];
        };
        if (body.ElementType == BodyCode::Shells)
            add(body.RotNodes);
        else
            add(body.Nodes);
    }
}

void CConservationWatch::BeforeStep(CDomain& domain, double t)
{
    for (Loaded& l : m_Loaded) {
        CBody& body = *domain.Bodies[l.Body];
        double a[6];
        body.LoadAt(t, a);
        for (int k = 0; k < 3; ++k)
            l.Load[k] = a[k];
        if ((l.Load[0] == 0.0 && l.Load[1] == 0.0 && l.Load[2] == 0.0) || l.Carried)
            continue;
        Sums(domain, l, l.Momentum0, l.Velocity0);
    }
}

double CConservationWatch::AfterStep(CDomain& domain, double dt)
{
    const double before = m_Work;
    for (Loaded& l : m_Loaded) {
        l.Carried = false;
        if (l.Load[0] == 0.0 && l.Load[1] == 0.0 && l.Load[2] == 0.0)
            continue;
        if (domain.Bodies[l.Body]->Deactive)
            continue;
        double momentum[3], velocity[3];
        Sums(domain, l, momentum, velocity);
        // A uniform force F on each node (or acceleration a on each mass)
        // over the velocity step dt does F dt (v0 + v1) / 2 on each node.
        for (int k = 0; k < 3; ++k) {
            m_Work += 0.5 * dt * l.Load[k] * (momentum[k] + l.Momentum0[k] + velocity[k] + l.Velocity0[k]);
            l.Momentum0[k] = momentum[k];
            l.Velocity0[k] = velocity[k];
        }
        l.Carried = true;
    }
    return m_Work - before;
}

double CConservationWatch::EnergyInPlay() const
{
    return std::max(std::max(m_Own0, 0.0) + m_GravityWork + m_WorkMax, m_Floor);
}

CConservationWatch::Finding CConservationWatch::Check(CDomain& domain, std::uint32_t step, const std::ostream& format)
{
    Finding found;
    const double potential = GravityPotential(domain);
    if (!m_Started) {
        m_Started = true;
        m_E0 = domain.TotalEnergy;
        m_Potential0 = potential;
        m_Own0 = m_E0 - m_Potential0;
        m_GravityWork = m_Work = m_WorkMax = 0.0;
        for (int a = 0; a < 3; ++a)
            m_P0[a] = domain.Momentum[a];
        m_Mass = TotalMass(domain);
        m_Rising = false;
        return found;
    }
    m_WorkMax = std::max(m_WorkMax, std::fabs(m_Work));
    m_GravityWork = std::max(m_GravityWork, std::fabs(potential - m_Potential0));
    const double inPlay = EnergyInPlay();

    std::ostringstream text;
    text.copyfmt(format);
    // Below this the energy in play is the rounding of the potential.
    const bool judged = m_Balanced && inPlay > 0.0 && inPlay > 1.0e-9 * std::fabs(m_Potential0);
    if (judged) {
        // The total holds gravity's potential: its work is in the total's
        // change, and the loads' booked work is all that is added.
        const bool loads = !m_Loaded.empty();
        const double gain = domain.TotalEnergy - m_E0 - m_Work;
        const double share = gain / inPlay;
        if (share > WarnShare && m_Gain.Reached(share, gain, step, RewarnGrowth)) {
            text << "+++ Warning +++  The total energy " << domain.TotalEnergy << " exceeds its start " << m_E0;
            if (loads)
                text << " plus the work done on the model " << m_Work;
            text << " by " << gain << " (" << Share(share) << " of the energy in play) at step " << step << "\n";
        }
        const bool atOnce = share > 2.0 * RunawayShare;
        if (share > RunawayShare) {
            if (!m_Rising) {
                m_Rising = true;
                m_RisingSince = step;
            }
        } else {
            m_Rising = false;
        }
        if (m_Exact && (atOnce || (m_Rising && step - m_RisingSince >= LastingSteps))) {
            std::ostringstream msg;
            msg.copyfmt(format);
            std::ostringstream factor;
            factor << 1.0 + RunawayShare;
            if (m_Closed && m_E0 > m_Floor)
                msg << "*** ERROR *** The total energy " << domain.TotalEnergy << " is more than " << factor.str()
                    << " times its start " << m_E0 << " at step " << step
                    << " in a model that has no source of energy: the step ran away";
            else if (m_Closed)
                msg << "*** ERROR *** The total energy " << domain.TotalEnergy << " exceeds its start " << m_E0
                    << " by " << gain << " at step " << step
                    << " in a model that has no source of energy: the step ran away";
            else {
                msg << "*** ERROR *** The total energy " << domain.TotalEnergy << " exceeds its start " << m_E0;
                if (loads)
                    msg << " plus the work done on the model " << m_Work;
                msg << " by " << gain << ", " << Share(share) << " of the energy in play " << inPlay << ", at step "
                    << step << ": the step ran away";
            }
            found.Stop = msg.str();
        }
        // A sink the watch does not book (damping, a transmitting face)
        // takes energy of its own.
        if (m_SchemeLoses && m_Exact && -share > LossShare && m_Loss.Reached(-share, -gain, step, RewarnGrowth)) {
            text << "+++ Warning +++  The total energy " << domain.TotalEnergy << " is below its start " << m_E0;
            if (loads)
                text << " plus the work done on the model " << m_Work;
            text << " by " << -gain << " (" << Share(-share) << " of the energy in play) at step " << step
                 << ": USL loses the energy of a deforming body; MUSL keeps it\n";
        }
        // The statistics add gravity's potential to the internal energy.
        const double internal = domain.InternalEnergy - potential;
        if (internal < -NegativeInternalShare * inPlay &&
            m_Internal.Reached(-internal / inPlay, internal, step, RewarnGrowth)) {
            text << "+++ Warning +++  The total internal energy " << internal << " is below zero ("
                 << Share(-internal / inPlay) << " of the energy in play) at step " << step
                 << ": the bodies gave back more work than they took\n";
        }
    }

    // Momentum that leaves the statistics with mass (eroded or out of the
    // grid) leaves the balance: the reference is taken anew.
    const double mass = TotalMass(domain);
    if (std::fabs(mass - m_Mass) > 1.0e-12 * std::fabs(mass)) {
        m_Mass = mass;
        for (int a = 0; a < 3; ++a)
            m_P0[a] = domain.Momentum[a];
    }
    const double momentumInPlay = std::sqrt(2.0 * std::max(inPlay, 0.0) * std::max(mass, 0.0));
    if (momentumInPlay > 0.0) {
        // The axis that drifted most speaks for the momentum.
        int worst = -1;
        double largest = 0.0;
        for (int a = 0; a < 3; ++a) {
            const double change = std::fabs(domain.Momentum[a] - m_P0[a]);
            if (m_Free[a] && change > MomentumShare * momentumInPlay && change > largest) {
                worst = a;
                largest = change;
            }
        }
        const int a = worst;
        const double change = a < 0 ? 0.0 : domain.Momentum[a] - m_P0[a];
        const double before = m_Momentum.Worst;
        if (a >= 0 && m_Momentum.Reached(largest / momentumInPlay, change, step, RewarnGrowth)) {
            text << "+++ Warning +++  The total momentum along " << kAxis[a] << " changed by " << change
                 << " from " << m_P0[a] << " (" << Share(std::fabs(change) / momentumInPlay)
                 << " of the momentum in play) at step " << step << ", where nothing external acts along "
                 << kAxis[a] << "\n";
        }
        if (m_Momentum.Worst > before)
            m_Momentum.Axis = a;
    }
    found.Warnings = text.str();
    return found;
}

std::string CConservationWatch::Summary(const std::ostream& format) const
{
    std::ostringstream text;
    text.copyfmt(format);
    const auto beyond = [](const Drift& d) { return d.Warned > 0.0 && d.Worst > d.Warned; };
    if (beyond(m_Gain))
        text << "+++ Warning +++  The largest gain of the total energy over the run was " << m_Gain.WorstValue << " ("
             << Share(m_Gain.Worst) << " of the energy in play) at step " << m_Gain.WorstStep << "\n";
    if (beyond(m_Loss))
        text << "+++ Warning +++  The largest loss of the total energy over the run was " << m_Loss.WorstValue << " ("
             << Share(m_Loss.Worst) << " of the energy in play) at step " << m_Loss.WorstStep << "\n";
    if (beyond(m_Internal))
        text << "+++ Warning +++  The lowest total internal energy over the run was " << m_Internal.WorstValue << " ("
             << Share(m_Internal.Worst) << " of the energy in play) at step " << m_Internal.WorstStep << "\n";
    if (beyond(m_Momentum))
        text << "+++ Warning +++  The largest change of the total momentum along " << kAxis[m_Momentum.Axis]
             << " over the run was " << m_Momentum.WorstValue << " (" << Share(m_Momentum.Worst)
             << " of the momentum in play) at step " << m_Momentum.WorstStep << "\n";
    return text.str();
}
