#pragma once
// The balance every solver kind keeps at its status reports and at its last
// row, from the sums the listing makes: the total energy against its start
// plus the work done on the model, and the total momentum on the axes where
// nothing external acts.
//
// Work booked: gravity's through its potential, which the statistics add to
// the internal energy (the total holds it); a load's in every step, around
// the step that applies it: the force that step applies (an acceleration on
// each particle's or bar node's mass, a force on each hexahedron or shell
// node) times the step's velocity change interval and the mean of the
// velocities before and after it, which is the work of that force on the
// step's velocities. A held face of the grid, a rigid wall and a held body at
// rest do none. Agents the watch cannot book exactly (damping, transmitting
// faces, a bar's load, the implicit step's loads) leave it a warning only; a
// model with one it cannot book at all (a moving held body or prescribed
// rigid motion, an explosive, a membrane's load) has no energy balance; its
// momentum is still watched where nothing acts.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class CDomain;

class CConservationWatch
{
public:
    // A gain of this share of the energy in play that lasts LastingSteps
    // steps at successive reports, or of twice it at one report, has run
    // away and stops the run. A first contact's passing swing stays below
    // both: the listing gives the energy of the instant, which a first
    // contact at the default step factor moves by a few per cent at most.
    double RunawayShare = 0.1;
    std::uint32_t LastingSteps = 20;
    // A gain of this share is warned of once: the physics sweep's sound rows
    // peak at 1.064.
    double WarnShare = 0.07;
    // A change of the momentum on a free axis of this share of the momentum
    // in play (all the mass at the speed of the energy in play) is warned of
    // once; the sweep's rows keep it within 4e-14.
    double MomentumShare = 1.0e-3;
    // Under a scheme that loses the energy of a deforming body (USL), a
    // loss of this share of the energy in play is warned of once: the same
    // runs under MUSL keep within 0.94-1.10 of their start.
    double LossShare = 0.1;
    // A total internal energy below zero by this share of the energy in
    // play (the bodies gave back more work than they took) is warned of
    // once, whatever the scheme.
    double NegativeInternalShare = 0.005;
    // The least energy in play, as a share of all the mass times the square
    // of the start's largest wave speed: a model that starts with no energy
    // is judged against it. The rounding of a model at rest strains it by
    // about 1e-16 (an energy of 1e-32 of it); this floor is the whole model
    // strained by 4.5e-5, or moving at 4.5e-5 of its wave speed.
    double FloorShare = 1.0e-9;

    // A warned drift is warned of again each time it grows to this many
    // times the share it was last warned at, so that a run's last word on a
    // balance is never much smaller than the worst it reached.
    double RewarnGrowth = 10.0;

    // What a report found.
    struct Finding
    {
        // Lines to write on the console and in the log (one each for
        // energy and momentum at the most: a drift's first warning, or its
        // growth by RewarnGrowth since the last).
        std::string Warnings;
        // Not empty when the run has run away: the error that stops it.
        std::string Stop;
    };

    // The solver kinds' ways of applying a load.
    enum class Kind : std::uint8_t { Particle, Implicit, FiniteElement, Coupled, Hybrid };

    // What the solver knows of the model beyond the domain.
    struct Model
    {
        Kind Solver = Kind::Particle;
        // A rigid wall acts on every axis (and does no work while it stands).
        bool RigidWall = false;
        // The velocity damping acts on every axis and takes energy the watch
        // does not book.
        bool Damping = false;
        // The start's largest wave speed (for the floor of the energy in play).
        double WaveSpeed = 0.0;
        // The particles are stepped under USL (see LossShare).
        bool SchemeLoses = false;
    };
    // The model's sources: whether its energy can be balanced and which
    // axes nothing external acts on.
    void Prepare(CDomain& domain, const Model& model);

    // The loads' work of one step, booked around it: BeforeStep with the
    // time at which the step evaluates its loads, AfterStep with the step
    // over which it changes the velocities (it returns the work booked).
    // Nothing is done for a model without loads.
    void BeforeStep(CDomain& domain, double t);
    double AfterStep(CDomain& domain, double dt);
    // Takes back work booked for a velocity change that was undone.
    void Unbook(double work)
    {
        m_Work -= work;
        for (Loaded& l : m_Loaded)
            l.Carried = false;
    }

    // The balance at a report (or the last row) of step `step`, after the
    // domain's statistics; numbers written as `format` writes them. The
    // first call takes the reference.
    Finding Check(CDomain& domain, std::uint32_t step, const std::ostream& format);
    // The closing lines of a run: for each drift warned of, the largest it
    // reached where that is beyond the share last warned; empty otherwise.
    std::string Summary(const std::ostream& format) const;
    // The next report takes a new reference (a resumed run).
    void Reset()
    {
        m_Started = false;
        m_Gain = m_Loss = m_Internal = m_Momentum = Drift();
    }
    bool Started() const { return m_Started; }

private:
    // A loaded body and the sums of its velocities before the step.
    struct Loaded
    {
        unsigned Body = 0;
        // Whether the load acts per unit mass on particles or bar nodes
        // (PerMass) and as a force on each finite element node (PerNode).
        bool PerMass = false;
        bool PerNode = false;
        double Load[3] = {0.0, 0.0, 0.0};
        double Momentum0[3] = {0.0, 0.0, 0.0};
        double Velocity0[3] = {0.0, 0.0, 0.0};
        // The sums are those after the last booked step, which nothing has
        // changed since: the next step starts from them.
        bool Carried = false;
    };
    void Sums(CDomain& domain, const Loaded& l, double (&momentum)[3], double (&velocity)[3]) const;
    double EnergyInPlay() const;

    bool m_Started = false;
    bool m_Closed = true;
    bool m_Balanced = true;
    // Every term of the energy balance is booked exactly: a runaway stops.
    bool m_Exact = true;
    bool m_Free[3] = {true, true, true};
    bool m_SchemeLoses = false;
    // A drift the watch warns of: the share of the quantity in play it was
    // last warned at (0 before its first warning), and its largest share,
    // value and step so far.
    struct Drift
    {
        double Warned = 0.0;
        double Worst = 0.0;
        double WorstValue = 0.0;
        std::uint32_t WorstStep = 0;
        int Axis = 0;
        // Records a share beyond the threshold; true when it is to be warned.
        bool Reached(double share, double value, std::uint32_t step, double growth);
    };
    Drift m_Gain, m_Loss, m_Internal, m_Momentum;
    Kind m_Kind = Kind::Particle;
    std::vector<Loaded> m_Loaded;
    double m_Floor = 0.0;
    double m_WaveSpeed = 0.0;
    double m_E0 = 0.0;
    double m_Potential0 = 0.0;
    // The kinetic and internal energy at the reference, without the potential.
    double m_Own0 = 0.0;
    // Largest fall or rise of the potential so far.
    double m_GravityWork = 0.0;
    // The loads' work since the reference, and its largest size so far.
    double m_Work = 0.0;
    double m_WorkMax = 0.0;
    double m_P0[3] = {0.0, 0.0, 0.0};
    double m_Mass = 0.0;
    // Step of the first report of a lasting gain, while it lasts.
    bool m_Rising = false;
    std::uint32_t m_RisingSince = 0;
};
