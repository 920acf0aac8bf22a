/*
 * Declares two compaction models that share the CEOSGeneric interface but keep their history in
 * the Gauss point. The small inline functions are the curves themselves, and the pressure and
 * sound speed methods combine them. They rely on constants set during Initialize or Unserialize.
 */
#pragma once
// History-dependent equations of state: the three-stage crush curve of
// concrete and the P-alpha compaction model of a porous material.

#include "material/EOSGeneric.h"

#include <cmath>

class CEOSHolmquistJohnsonCook : public CEOSGeneric
{
public:
    CEOSHolmquistJohnsonCook();
    using CEOSGeneric::SoundSpeed;

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    double UpdatePressure(double referenceDensity, double density, CGaussPoint* point, double halfDV,
                          double energy) override;
    void Write(std::ostream& os) override;
    double SoundSpeed(double referenceDensity, double density, CGaussPoint* point, double halfDV) override;
    bool Initialize(const std::map<std::string, double>& parameters, double density) override;

    double PCrush = 0, MuCrush = 0, K1 = 0, K2 = 0, K3 = 0, PLock = 0, MuLock = 0, Poisson = 0;
    // Derived values, absent from the parameter map; Mu is overwritten with the compression of the
    // latest call.
    double ElasticBulk = 0, CrushSlope = 0, MuPlock = 0, Mu = 0;

private:
    // Derives the crush-curve constants; false (after a message) when the
    // curve is degenerate.
    bool Derive();
    // Position in the crushing stage, 0 at MuCrush and 1 at MuPlock. It is not clamped, so callers
    // choose the range.
    double Fraction(double x) const { return (x - MuCrush) / (MuPlock - MuCrush); }
    // Unloading modulus, blended linearly from ElasticBulk to K1 as crushing proceeds: halfway
    // between 1900 and 2000 it is 1950.
    double Ku(double x) const
    {
        const double F = Fraction(x);
        return (1.0 - F) * ElasticBulk + F * K1;
    }
    // Pressure of the locked material, a cubic in compression measured from MuLock. For MuLock =
    // 0.05, x = 0.155 gives xb = 0.105 / 1.05 = 0.1.
    double Pd(double x) const
    {
        const double xb = (x - MuLock) / (1.0 + MuLock);
        return K1 * xb + K2 * xb * xb + K3 * xb * xb * xb;
    }
    double Pc(double x) const { return PCrush + CrushSlope * (x - MuCrush); }
    double PlasticPart(double x) const;
};

class CEOSPAlpha : public CEOSGeneric
{
public:
    CEOSPAlpha();
    using CEOSGeneric::SoundSpeed;

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    double UpdatePressure(double referenceDensity, double density, CGaussPoint* point, double halfDV,
                          double energy) override;
    void Write(std::ostream& os) override;
    double SoundSpeed(double referenceDensity, double density, double shearModulus,
                      double energyPerReferenceVolume, CGaussPoint* point) override;
    bool Initialize(const std::map<std::string, double>& parameters, double density) override;

    double Plock = 0, Pcrush = 0, n = 0, rho0s = 0;
    std::unique_ptr<CEOSGeneric> Solid;
    // Held as a double because the parameter map stores pointers to double; SolidNumber is the
    // checked integer.
    double EOSID = 0;
    double alpha0 = 0;
    int SolidNumber = 0;
    double AlphaFactor = 0;

protected:
    // Equals alpha0 at Pcrush and 1 at Plock. With alpha0 = 1.5, Pcrush = 10, Plock = 110 and n =
    // 2, a pressure of 60 gives 1 + 0.5 * 2500 / 10000 = 1.125.
    double CalcAlpha(double p) const { return 1.0 + AlphaFactor * std::pow(Plock - p, n); }

private:
    double Distension(CGaussPoint* point) const;
    // Creates the solid model of the number (2 for any unknown number).
    void CreateSolid(int number);
};
