#pragma once
// Base of every time-step class: the per-step copies of the solver's step
// sizes and time, volume-update type, velocity damping, the particle checks
// for negative volume and internal energy, and the volume updates that work
// from a strain increment.

#include <cstdint>
#include <iosfwd>

class CParticle;

// The update scheme of a material point step, as the solution record and the
// restart database hold it: when the particles' stresses are updated.
namespace MPMUpdate {
enum Scheme : std::uint8_t {
    USL = 0,  // update stress last, from the integrated nodal velocities
    MUSL = 1, // modified update stress last, from the velocities mapped again
    USF = 2,  // update stress first, from the mapped velocities
};
} // namespace MPMUpdate

class CStep
{
public:
    CStep();
    virtual ~CStep() = default;
    CStep(const CStep&) = delete;
    CStep& operator=(const CStep&) = delete;

    // V (1 + de_xx + de_yy + de_zz).
    static double UpdateVolume(double& v, double (&de)[6]) { return ((de[0] + 1.0) + de[1] + de[2]) * v; }
    // V exp(de_xx + de_yy + de_zz).
    static double UpdateVolume2(double& v, double (&de)[6]);
    // Adds 1 to the diagonal of F in place, then returns det(F) V.
    static double UpdateVolume3(double& v, double (&f)[3][3]);
    // m / rho0 (1 + e9 + de_xx)(1 + e10 + de_yy)(1 + e11 + de_zz), with the
    // particle's accumulated normal strains before this step's increment.
    static double UpdateVolume4(double& rho0, double (&de)[6], const CParticle* particle);

    // Counts (and at WarnLevel 1 or more prints) a particle with negative
    // internal energy or negative volume.
    void Warning_msg(const CParticle* particle, int& index, unsigned& body);

    // Stream of the warning lines (the console by default).
    void SetConsole(std::ostream& os) { Console = &os; }

    bool WarnIE;
    bool WarnVol;
    int CounterWarnIE;
    int CounterWarnVol;
    unsigned char WarnLevel;
    unsigned char MPMVolType = 0;
    double DTn1 = 0.0;
    double DTn1h = 0.0;
    double DTx = 0.0;
    double CurrentTime = 0.0;
    double Damping = 0.0;
    bool DampingOn = false;

protected:
    std::ostream* Console;
};
