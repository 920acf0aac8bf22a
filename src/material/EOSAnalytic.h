/*
 * Declares seven stress-free-standing pressure models behind the CEOSGeneric interface, so a
 * caller can drive any of them through a base pointer, as CEOSPAlpha does with the first three.
 * Parameters arrive through Initialize or Unserialize, and only then can UpdatePressure and
 * SoundSpeed be evaluated for a Gauss point. Models that leave a virtual method out fall back on
 * the base class, whose InitialPressure does nothing and whose SoundSpeed returns the constant C0.
 */
#pragma once
// Closed-form equations of state: Mie-Gruneisen, the two polynomial models,
// JWL, ideal gas, incompressible flow and Murnaghan.

#include "material/EOSGeneric.h"

// Serves as solid number 3 of CEOSPAlpha, which calls it with the density of the pore-free
// material instead of the bulk density.
class CEOSGruneisen : public CEOSGeneric
{
public:
    CEOSGruneisen();
    using CEOSGeneric::SoundSpeed;

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    // The result must carry the sign of a mean stress, negative in compression: CEOSPAlpha negates
    // it before comparing it with the recorded peak pressure.
    double UpdatePressure(double referenceDensity, double density, CGaussPoint* point, double halfDV,
                          double energy) override;
    // Replaces an empty base method, so a model without this override leaves the point as it was.
    void InitialPressure(CGaussPoint* point, double density, const double gravity[3],
                         const double position[3]) override;
    void Write(std::ostream& os) override;
    // Overriding this one overload would hide the other SoundSpeed overloads of the base for calls
    // on this type; the using declaration above keeps them visible.
    double SoundSpeed(double referenceDensity, double density, double shearModulus,
                      double energyPerReferenceVolume, CGaussPoint* point) override;
    bool Initialize(const std::map<std::string, double>& parameters, double density) override;

    // Fixes the compression limit. With S1 = 1.5 the limit is 0.5 / 0.5 = 1.0, half the
    // compression of 2.0 at which the denominator 1 - (S1 - 1) mu of a linear Hugoniot reaches
    // zero.
    double S1 = 0;
    double gamma0 = 0;
    double simplified = 0;
    double c1 = 0, S1m1 = 0, c1S1p1 = 0, MuLimit = 0, PressureAtLimit = 0, SlopeAtLimit = 0;
    double Shape = 0, Shape2 = 0, SimpleB = 0, SimpleC = 0;
    double Gamma = 0, Mu = 0, PH = 0, DPH = 0;
    double PressureReferencePoint[3] = {0, 0, 0};

protected:
    // Constants that follow from S1 and c1 (the compression limit is
    // 0.5 / (S1 - 1) after set-up and after a restart alike).
    void DeriveConstants();
    // Hugoniot pressure of a compressed state (mu > 0); sets the failed flag
    // beyond the compression limit.
    double HugoniotPressure(double mu, CGaussPoint* point);
    // These helpers are protected and separate from the virtual pair, so a derived class can reuse
    // the record and the report under its own title.
    bool ReadOwnGroup(CDatabaseFile& f);
    void WriteOwnGroup(CDatabaseFile& f);
    void WriteReport(std::ostream& os, const char* title);
};

// Solid number 1 of CEOSPAlpha. Like the Gruneisen model it overrides InitialPressure.
class CEOSPolynomial : public CEOSGeneric
{
public:
    CEOSPolynomial();
    using CEOSGeneric::SoundSpeed;

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    double UpdatePressure(double referenceDensity, double density, CGaussPoint* point, double halfDV,
                          double energy) override;
    void InitialPressure(CGaussPoint* point, double density, const double gravity[3],
                         const double position[3]) override;
    void Write(std::ostream& os) override;
    double SoundSpeed(double referenceDensity, double density, double shearModulus,
                      double energyPerReferenceVolume, CGaussPoint* point) override;
    bool Initialize(const std::map<std::string, double>& parameters, double density) override;

    double c[7] = {0, 0, 0, 0, 0, 0, 0};
    double Mu = 0;
    double PressureReferencePoint[3] = {0, 0, 0};
};

// Solid number 2 of CEOSPAlpha and its fallback for an unknown number. It has no InitialPressure
// of its own, so the empty base version applies.
class CEOSPolynomial2 : public CEOSGeneric
{
public:
    CEOSPolynomial2();
    using CEOSGeneric::SoundSpeed;

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    double UpdatePressure(double referenceDensity, double density, CGaussPoint* point, double halfDV,
                          double energy) override;
    void Write(std::ostream& os) override;
    double SoundSpeed(double referenceDensity, double density, double shearModulus,
                      double energyPerReferenceVolume, CGaussPoint* point) override;
    bool Initialize(const std::map<std::string, double>& parameters, double density) override;

    double A1 = 0, A2 = 0, A3 = 0, B0 = 0, B1 = 0, T1 = 0, T2 = 0;
    double Mu = 0;
};

// Has no Initialize override: the base version copies the named parameters and derives nothing
// from them.
class CEOSJWL : public CEOSGeneric
{
public:
    CEOSJWL();
    using CEOSGeneric::SoundSpeed;

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    double UpdatePressure(double referenceDensity, double density, CGaussPoint* point, double halfDV,
                          double energy) override;
    void Write(std::ostream& os) override;
    double SoundSpeed(double referenceDensity, double density, double shearModulus,
                      double energyPerReferenceVolume, CGaussPoint* point) override;

    double A = 0, B = 0, R1 = 0, R2 = 0, w = 0;
    double RelativeVolume = 0, R1V = 0, R2V = 0, TermA = 0, TermB = 0;
};

// Overrides Initialize, which also receives the density that the base version ignores.
class CEOSIdealGas : public CEOSGeneric
{
public:
    CEOSIdealGas();
    using CEOSGeneric::SoundSpeed;

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    double UpdatePressure(double referenceDensity, double density, CGaussPoint* point, double halfDV,
                          double energy) override;
    void Write(std::ostream& os) override;
    double SoundSpeed(double referenceDensity, double density, double shearModulus,
                      double energyPerReferenceVolume, CGaussPoint* point) override;
    bool Initialize(const std::map<std::string, double>& parameters, double density) override;

    double gamma0 = 0, p0 = 0;
};

// Overrides neither SoundSpeed nor Initialize, so every sound speed overload returns C0 and the
// parameters are only copied. With no overload declared here, nothing is hidden and no using
// declaration is needed.
class CEOSIncompressibleFlow : public CEOSGeneric
{
public:
    CEOSIncompressibleFlow();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    double UpdatePressure(double referenceDensity, double density, CGaussPoint* point, double halfDV,
                          double energy) override;
    void Write(std::ostream& os) override;

    double p0 = 0;
};

class CEOSMurnaghan : public CEOSGeneric
{
public:
    CEOSMurnaghan();
    using CEOSGeneric::SoundSpeed;

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    double UpdatePressure(double referenceDensity, double density, CGaussPoint* point, double halfDV,
                          double energy) override;
    void Write(std::ostream& os) override;
    double SoundSpeed(double referenceDensity, double density, double shearModulus,
                      double energyPerReferenceVolume, CGaussPoint* point) override;
    bool Initialize(const std::map<std::string, double>& parameters, double density) override;

    double B = 0, Gamma = 0, p0 = 0, pcutoff = 0;
    double p0MinusB = 0, BGamma = 0, GammaMinus1 = 0, Mu = 0;

private:
    // Takes no arguments and returns nothing, so the parameters must be in their fields before the
    // call, and a failure cannot be reported through a result as CEOSHolmquistJohnsonCook::Derive
    // does.
    void Derive();
};
