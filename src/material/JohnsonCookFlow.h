#pragma once
// The Johnson-Cook flow stress and its consistent return, shared by the
// solid, bar and simplified Johnson-Cook models.
//
// The flow stress of a step that adds dEp to the plastic strain ep is
//   sy(dEp) = S * (A + B (ep + dEp)^n) * (1 + C ln max(dEp / (epso dt), 0.001))
// with S = 1 - T*^m the thermal softening (1 for the simplified models).
// A plastic step finds dEp >= 0 with  seq - K dEp = sy(dEp)  (K = 3G), so the
// returned stress is the flow stress at the step's own plastic strain and
// rate. The residual falls monotonically in dEp; it is solved by Newton
// steps inside a bracket that every step narrows, with bisection whenever a
// Newton step would leave the bracket, and a fixed pass limit. Nothing is
// allocated.

#include <algorithm>
#include <cmath>

namespace JohnsonCookFlow
{

// The lowest plastic strain-rate ratio the rate term sees.
constexpr double RateFloor = 0.001;
// The plastic strain offset at which the hardening slope is evaluated (the
// slope of ep^n is unbounded at ep = 0).
constexpr double SlopeOffset = 1e-4;
constexpr int MaxPasses = 60;

// The homologous temperature T* taken into [0, 1]; melted when above 1.
inline double Homologous(double Tstar, bool& melted)
{
    melted = Tstar > 1.0;
    return std::min(std::max(Tstar, 0.0), 1.0);
}

// Thermal softening 1 - T*^m at the homologous temperature T* in [0, 1].
inline double Softening(double homologous, double m)
{
    return (homologous == 0.0 && m > 0.0) ? 1.0 : 1.0 - std::pow(homologous, m);
}

struct Law {
    double A;         // initial yield stress
    double B;         // hardening coefficient
    double n;         // hardening exponent
    double C;         // strain-rate coefficient
    double RateScale; // epso * dt: the plastic strain per step at the reference rate
    double Softening; // 1 - T*^m

    // Flow stress after a step that takes the plastic strain ep to e with
    // the increment dEp.
    double Stress(double e, double dEp) const
    {
        return Softening * (A + B * std::pow(e, n)) * (1.0 + C * std::log(std::max(dEp / RateScale, RateFloor)));
    }
    // The static flow stress at ep: the rate term at its floor.
    double FloorStress(double ep) const { return Stress(ep, 0.0); }
};

// True when the trial equivalent stress seq lies above the static flow
// stress at ep (and there is a deviator to return). Y is the flow stress
// the point kept from its last plastic step (Yield0 before any): with
// hardening and rate terms that never lower the stress, Y is not below
// the static flow stress (the temperature only rises), and A times the
// static rate factor is not above it, so most points are decided without
// evaluating ep^n.
inline bool Yields(const Law& law, double seq, double ep, double Y)
{
    if (!(seq > 0.0))
        return false;
    const double floorFactor = 1.0 + law.C * std::log(RateFloor);
    if (law.B >= 0.0 && law.C >= 0.0 && floorFactor >= 0.0) {
        if (seq <= law.Softening * law.A * floorFactor)
            return false;
        if (seq > Y)
            return true;
    }
    return seq > law.FloorStress(ep);
}

// The tangent estimate of the increment from the flow stress Y of the last
// plastic step: a close start when the rate changes little between steps.
// At the onset of yield (Y above the trial) the excess over the static flow
// stress is taken instead.
inline double TangentGuess(const Law& law, double seq, double Y, double K, double ep)
{
    const double H = law.Softening * law.n * law.B * std::pow(ep + SlopeOffset, law.n - 1.0);
    const double excess = seq > Y ? seq - Y : seq - law.FloorStress(ep);
    return excess / (H + K);
}

struct Return {
    double dEp;   // plastic strain increment
    double Yield; // the flow stress at ep + dEp and the step's rate
    int Passes;   // Newton or bisection passes taken
};

// Plastic strain increment of a step whose trial equivalent stress seq lies
// above the static flow stress at ep (the caller checks that). K is the
// elastic modulus of the return (3G). guess is a first estimate of dEp
// (taken when it lies inside the bracket).
inline Return ConsistentReturn(const Law& law, double seq, double K, double ep, double guess)
{
    double lo = 0.0;
    double hi = seq / K;
    // The flow stress at the largest increment is negative only for rate
    // coefficients that make the static flow stress negative: then the
    // whole trial stress is plastic strain.
    const double yHi = law.Stress(ep + hi, hi);
    if (!(yHi > 0.0))
        return {hi, yHi, 0};
    double x = (guess > lo && guess < hi) ? guess : 0.5 * hi;
    // The residual is known to about 1e-13 of the trial stress; an
    // increment known to 1e-10 of itself moves the flow stress by less.
    const double residualTolerance = 1e-13 * seq;
    double y = 0.0;
    int pass = 0;
    while (pass < MaxPasses) {
        ++pass;
        const double e = ep + x;
        const double hardening = law.A + law.B * std::pow(e, law.n);
        const double ratio = x / law.RateScale;
        const bool aboveFloor = ratio > RateFloor;
        const double rateFactor = 1.0 + law.C * std::log(aboveFloor ? ratio : RateFloor);
        y = law.Softening * hardening * rateFactor;
        const double g = seq - K * x - y;
        if (std::fabs(g) <= residualTolerance)
            break;
        if (g > 0.0)
            lo = x;
        else
            hi = x;
        // Slope of the residual: the elastic modulus, the hardening slope
        // (taken at the offset where the plastic strain is 0) and the rate
        // term. The residual is convex, so Newton steps close in from below.
        const double H = e > 0.0 ? law.n * (hardening - law.A) / e
                                 : law.n * law.B * std::pow(SlopeOffset, law.n - 1.0);
        double dy = law.Softening * H * rateFactor;
        if (aboveFloor)
            dy += law.Softening * hardening * law.C / x;
        double next = x + g / (K + dy);
        if (!(next > lo && next < hi))
            next = 0.5 * (lo + hi);
        if (std::fabs(next - x) <= 1e-10 * x)
            break;
        x = next;
    }
    return {x, y, pass};
}

// One plastic step of a point: when the trial equivalent stress seq yields
// (Yields), returns it with the modulus K onto the flow stress, adds the
// increment dEp to ep, stores the new flow stress in Y and is true; an
// elastic step changes nothing.
inline bool Step(const Law& law, double seq, double K, double& ep, double& Y, double& dEp)
{
    if (!Yields(law, seq, ep, Y))
        return false;
    const Return r = ConsistentReturn(law, seq, K, ep, TangentGuess(law, seq, Y, K, ep));
    dEp = r.dEp;
    ep += dEp;
    Y = r.Yield;
    return true;
}

} // namespace JohnsonCookFlow
