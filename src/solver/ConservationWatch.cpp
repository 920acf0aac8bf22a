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
// a free (0) or transmitting (3) one none.
void FaceActs(std::uint8_t code, int axis, bool (&free)[3])
{
    if (code == 0 || code == 3)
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

void CConservationWatch::Prepare(CDomain& domain, const Model& model)
{
    m_Closed = !domain.GravityEnabled;
    m_Balanced = true;
    for (bool& f : m_Free)
        f = !model.ActsOnAllAxes;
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
        if (body.ConstantVelocity || body.ConstrainRigidPosition || body.PlaneConstrained) {
            m_Closed = m_Balanced = false;
            m_Free[0] = m_Free[1] = m_Free[2] = false;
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
        if (body.ExternalForce) {
            m_Closed = false;
            for (int k = 0; k < 3; ++k)
                if (body.ExternalForce[k] != 0.0)
                    m_Free[k] = false;
            for (int k = 3; k < 6; ++k)
                if (body.ExternalForce[k] != 0.0) {
                    m_Balanced = false;
                    m_Free[0] = m_Free[1] = m_Free[2] = false;
                }
        }
    }
    const std::uint8_t* codes = domain.Grid ? domain.Grid->Boundary : domain.AGrid ? domain.AGrid->Boundary : nullptr;
    if (codes)
        for (int f = 0; f < 6; ++f)
            FaceActs(codes[f], f / 2, m_Free);
}

double CConservationWatch::EnergyInPlay() const
{
    return std::max(m_Own0, 0.0) + m_GravityWork + m_LoadWorkMax;
}

double CConservationWatch::LoadPower(CDomain& domain, double t) const
{
    if (m_Closed || !m_Balanced)
        return 0.0;
    double power = 0.0;
    for (unsigned b = 0; b < domain.BodyNum; ++b) {
        if (!domain.Bodies[b] || domain.Bodies[b]->Deactive || !domain.Bodies[b]->ExternalForce)
            continue;
        CBody& body = *domain.Bodies[b];
        double a[6];
        body.LoadAt(t, a);
        for (int k = 0; k < 3; ++k)
            power += a[k] * body.Momentum[k];
    }
    return power;
}

CConservationWatch::Finding CConservationWatch::Check(CDomain& domain, std::uint32_t step, double t,
                                                      const std::ostream& format)
{
    Finding found;
    const double power = LoadPower(domain, t);
    const double potential = GravityPotential(domain);
    if (!m_Started) {
        m_Started = true;
        m_E0 = domain.TotalEnergy;
        m_Potential0 = potential;
        m_Own0 = m_E0 - m_Potential0;
        m_GravityWork = m_LoadWork = m_LoadWorkMax = 0.0;
        m_LastPower = power;
        m_LastTime = t;
        for (int a = 0; a < 3; ++a)
            m_P0[a] = domain.Momentum[a];
        m_Mass = TotalMass(domain);
        m_Rising = false;
        return found;
    }
    // A load's work from the last report: its power at both ends.
    m_LoadWork += 0.5 * (power + m_LastPower) * (t - m_LastTime);
    m_LastPower = power;
    m_LastTime = t;
    m_LoadWorkMax = std::max(m_LoadWorkMax, std::fabs(m_LoadWork));
    m_GravityWork = std::max(m_GravityWork, std::fabs(potential - m_Potential0));
    const double inPlay = EnergyInPlay();

    std::ostringstream text;
    text.copyfmt(format);
    // Below this the energy in play is the rounding of the potential.
    const bool judged = m_Balanced && inPlay > 0.0 && inPlay > 1.0e-9 * std::fabs(m_Potential0);
    if (judged) {
        // Gravity's work is the fall of the potential the total holds.
        const double work = m_Potential0 - potential + m_LoadWork;
        const double gain = domain.TotalEnergy - m_E0 - m_LoadWork;
        const double share = gain / inPlay;
        if (share > WarnShare && !m_EnergyWarned) {
            m_EnergyWarned = true;
            text << "+++ Warning +++  The total energy " << domain.TotalEnergy << " exceeds its start " << m_E0;
            if (!m_Closed)
                text << " plus the work done on the model " << work;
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
        if (atOnce || (m_Rising && step - m_RisingSince >= LastingSteps)) {
            std::ostringstream msg;
            msg.copyfmt(format);
            std::ostringstream factor;
            factor << 1.0 + RunawayShare;
            if (m_Closed)
                msg << "*** ERROR *** The total energy " << domain.TotalEnergy << " is more than " << factor.str()
                    << " times its start " << m_E0 << " at step " << step
                    << " in a model that has no source of energy: the step ran away";
            else
                msg << "*** ERROR *** The total energy " << domain.TotalEnergy << " exceeds its start " << m_E0
                    << " plus the work done on the model " << work
                    << " by " << gain << ", " << Share(share) << " of the energy in play " << inPlay << ", at step "
                    << step << ": the step ran away";
            found.Stop = msg.str();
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
    if (!m_MomentumWarned && momentumInPlay > 0.0)
        for (int a = 0; a < 3; ++a) {
            const double change = domain.Momentum[a] - m_P0[a];
            if (!m_Free[a] || !(std::fabs(change) > MomentumShare * momentumInPlay))
                continue;
            m_MomentumWarned = true;
            text << "+++ Warning +++  The total momentum along " << kAxis[a] << " changed by " << change
                 << " from " << m_P0[a] << " (" << Share(std::fabs(change) / momentumInPlay)
                 << " of the momentum in play) at step " << step << ", where nothing external acts along "
                 << kAxis[a] << "\n";
            break;
        }
    found.Warnings = text.str();
    return found;
}
