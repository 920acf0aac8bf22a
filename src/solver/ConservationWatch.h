#pragma once
// The balance every solver kind keeps at its status reports, from the sums
// the listing makes: the total energy against its start plus the work done
// on the model, and the total momentum on the axes where nothing external
// acts.
//
// Work booked: gravity's on every particle and node (the fall of the
// potential the statistics add to the internal energy, summed again at each
// report), and a load's (its acceleration times the body's momentum, summed
// from report to report). A
// face of the grid or a rigid wall stands still and does none. A model with
// a source the watch cannot book (a prescribed velocity or rigid motion, an
// explosive, a rotational load) has no energy balance; its momentum is
// still watched where nothing acts.

#include <cstdint>
#include <iosfwd>
#include <string>

class CDomain;

class CConservationWatch
{
public:
    // A gain of this share of the energy in play that lasts LastingSteps
    // steps at successive reports, or of twice it at one report, has run
    // away and stops the run. A first contact's swing stays below both: a
    // steel block striking a held face at 400 m/s under USF peaks at 1.102
    // for 2 steps (over 1.09 for 8) and falls back to 1.000 (then it runs
    // away: 1.21 at step 36, 3.2 later).
    double RunawayShare = 0.1;
    std::uint32_t LastingSteps = 20;
    // A gain of this share is warned of once: the physics sweep's sound rows
    // peak at 1.064.
    double WarnShare = 0.07;
    // A change of the momentum on a free axis of this share of the momentum
    // in play (all the mass at the speed of the energy in play) is warned of
    // once; the sweep's rows keep it within 4e-14.
    double MomentumShare = 1.0e-3;

    // What a report found.
    struct Finding
    {
        // Lines to write on the console and in the log (at most one each
        // for energy and momentum, once per run).
        std::string Warnings;
        // Not empty when the run has run away: the error that stops it.
        std::string Stop;
    };

    // What the solver knows of the model beyond the domain.
    struct Model
    {
        // Something acts on every axis: a rigid wall, the damping.
        bool ActsOnAllAxes = false;
    };
    // The model's sources: whether its energy can be balanced and which
    // axes nothing external acts on.
    void Prepare(CDomain& domain, const Model& model);
    // The balance at a report of step `step` at time t, after the domain's
    // statistics; numbers written as `format` writes them. The first call
    // takes the reference.
    Finding Check(CDomain& domain, std::uint32_t step, double t, const std::ostream& format);
    // The next report takes a new reference (a resumed run).
    void Reset()
    {
        m_Started = false;
        m_EnergyWarned = m_MomentumWarned = false;
    }
    bool Started() const { return m_Started; }

    // The model has no source of energy at all (no gravity or load either).
    bool Closed() const { return m_Closed; }
    bool EnergyBalanced() const { return m_Balanced; }
    bool AxisFree(int a) const { return m_Free[a]; }
    // Work booked since the reference (without gravity's, which the total
    // energy holds as its potential).
    double LoadWork() const { return m_LoadWork; }

private:
    double EnergyInPlay() const;
    double LoadPower(CDomain& domain, double t) const;

    bool m_Started = false;
    bool m_Closed = true;
    bool m_Balanced = true;
    bool m_Free[3] = {true, true, true};
    bool m_EnergyWarned = false;
    bool m_MomentumWarned = false;
    double m_E0 = 0.0;
    double m_Potential0 = 0.0;
    // The kinetic and internal energy at the reference, without the potential.
    double m_Own0 = 0.0;
    // Largest fall or rise of the potential and largest load work so far.
    double m_GravityWork = 0.0;
    double m_LoadWork = 0.0;
    double m_LoadWorkMax = 0.0;
    double m_LastPower = 0.0;
    double m_LastTime = 0.0;
    double m_P0[3] = {0.0, 0.0, 0.0};
    double m_Mass = 0.0;
    // Step of the first report of a lasting gain, while it lasts.
    bool m_Rising = false;
    std::uint32_t m_RisingSince = 0;
};
