#pragma once
// Von Mises plasticity: the elastic-perfectly plastic base of every plastic
// model, linear isotropic hardening (and its plane-stress shell form), and
// the Johnson-Cook and simplified Johnson-Cook models for metals.
//
// The stress update of the plastic family is one skeleton (rotation, trial
// deviator, plastic correction, sound speed, viscosity, mean stress and
// energy, failure, heating). A model supplies its steps as plain member
// functions that the skeleton calls on the concrete type, so a point costs
// one virtual call (UpdateStress) besides the equation of state.
//
// Threads: one material object serves one thread (see CMatGeneric).

#include "material/JohnsonCookFlow.h"
#include "material/MatHelpers.h"
#include "material/MatIsotropic.h"

#include <cmath>

class CMatElaPlastic : public CMatIsotropic
{
public:
    CMatElaPlastic();

    // The isotropic set-up; a computed temperature needs a positive SpecHeat
    // (the plastic heating divides by it).
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    double SoundSpeed(double density, CGaussPoint* point) override { return PlasticSoundSpeed(density, point); }
    void Write(std::ostream& os) override;

    double Yield0 = 0;
    double PlasticWorkCoefficient = 0.9;

protected:
    // Sound speed of the plastic family: the equation of state's, given the
    // energy per initial volume, or sqrt(M / rho) without one.
    double PlasticSoundSpeed(double density, CGaussPoint* point)
    {
        if (EOS) {
            const double V0 = point->Volume * density / Dens;
            return EOS->SoundSpeed(Dens, density, ShearModulus, point->InternalEnergy / V0, point);
        }
        return std::sqrt(ConstrainedModulus / density);
    }

    // Energy of the step of a point that may fail in it. The work of the
    // step (old and new stress, WorkIncrement with viscosity workQ) is taken
    // before the failure criteria run; a point that fails gets the failure
    // response and only the work of its mean stresses with the viscosity q.
    void FailureCheckedEnergy(CGaussPoint* point, double (&de)[6], const double (&so)[6], double pOld, double q,
                              double workQ, double& oldVolume, double halfDV, double sumV)
    {
        CGaussPoint& p = *point;
        double sn[6];
        MatPoint::LoadDeviator(p, sn);
        const double W = MatPoint::WorkIncrement(so, sn, pOld, p.MeanStress, workQ, de, sumV);
        CheckFailure(point, de);
        if (p.Failed) {
            RespondFailure(point, de, oldVolume);
            p.InternalEnergy += (p.MeanStress + pOld - 2.0 * q) * halfDV;
        } else {
            p.InternalEnergy += W;
        }
    }

    // Plastic heating of a point that yielded and has not failed.
    void UpdateTemperature(CGaussPoint* point, double, double density, bool plastic, double dEp)
    {
        CGaussPoint& p = *point;
        if (!p.Failed && plastic)
            p[MPM::Temperature] += p[MPM::EquivalentStress] * PlasticWorkCoefficient * dEp / density / SpecHeat;
    }

    // Johnson-Cook models: when the trial equivalent stress lies above the
    // static flow stress of law, returns the point onto the flow stress at
    // its own plastic strain and rate (deviator, EquivalentStress,
    // YieldStress, EffectivePlasticStrain; dEp the increment) and is true.
    // An elastic step changes nothing.
    bool JohnsonCookReturn(CGaussPoint& p, const JohnsonCookFlow::Law& law, double& dEp);

    // Adds dD to the point's damage (at most 1) and degrades the shear
    // modulus and the deviator towards the residual fraction.
    void UpdateDamage(CGaussPoint* point, double dD, double residual);

    // Elastic deviatoric increment with the damaged shear modulus in
    // tension (mean stress minus viscosity not negative), G otherwise.
    void DamageDeviatoric(double (&de)[6], double (&dw)[6], CGaussPoint* point)
    {
        (void)dw;
        CGaussPoint& p = *point;
        const double G = (p.MeanStress - p.ArtificialViscosity >= 0.0) ? p[MPM::DamagedShearModulus] : ShearModulus;
        const double m = (de[0] + de[1] + de[2]) / 3.0;
        p[MPM::DevStressXX] += 2.0 * G * (de[0] - m);
        p[MPM::DevStressYY] += 2.0 * G * (de[1] - m);
        p[MPM::DevStressZZ] += 2.0 * G * (de[2] - m);
        p[MPM::DevStressYZ] += G * de[3];
        p[MPM::DevStressXZ] += G * de[4];
        p[MPM::DevStressXY] += G * de[5];
    }

    // The shared stress update; Model supplies TrialDeviatoric,
    // FlowCorrection, AfterFailureCheck and Heat, and the constant
    // ViscousSoundSpeed.
    template <class Model>
    void PlasticUpdate(Model& model, double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume,
                       double dt, double density, double mass, double cellSize);

    // Hooks of the elastic-perfectly plastic model.
    static constexpr bool ViscousSoundSpeed = false;
    void TrialDeviatoric(double (&de)[6], double (&dw)[6], CGaussPoint* point)
    {
        CMatIsotropic::ElasticDeviatoric(de, dw, point);
    }
    bool FlowCorrection(CGaussPoint& p, double dt, double& dEp, double& Tstar);
    void AfterFailureCheck(CGaussPoint&, double, double) {}
    void Heat(CGaussPoint& p, double dv, double density, bool plastic, double dEp)
    {
        if (ComputeTemperature != 0.0)
            UpdateTemperature(&p, dv, density, plastic, dEp);
    }

    // Report lines shared by the plastic models (with the volume limits and
    // failed type of CMatGeneric): thermal constants (when on).
    void WriteTemperatureLines(std::ostream& os);
    // "Density     E           Poisson     " and the three values.
    void WriteDensityLines(std::ostream& os);
};

class CMatIsoHarden : public CMatElaPlastic
{
    friend class CMatElaPlastic;

public:
    CMatIsoHarden();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    void Write(std::ostream& os) override;

    double TangMod = 0;
    double PlaMod = 0;

protected:
    static constexpr bool ViscousSoundSpeed = true;
    bool FlowCorrection(CGaussPoint& p, double dt, double& dEp, double& Tstar);
    // The hardening report header and values.
    void WriteHardeningLines(std::ostream& os);
};

class CMatShellIsoHarden : public CMatIsoHarden
{
public:
    CMatShellIsoHarden();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    // Plane-stress update: chooses the thickness strain increment de[2]
    // (returned to the caller) so that szz + mean stress vanishes.
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    double SoundSpeed(double density, CGaussPoint*) override { return std::sqrt(ConstrainedModulus / density); }
    void Write(std::ostream& os) override;

    // Trial deviator and mean stress for an increment (arrays in the order
    // xx, yy, zz, yz, xz, xy).
    void ElasticStressTrial(const double (&de)[6], const double (&sOld)[6], double smOld, double (&sOut)[6],
                            double& smOut) const;
    void ElasticDeviatoric(double (&de)[6], double (&dw)[6], CGaussPoint* point);
    void ExtractStress(CGaussPoint* point, double (&s)[6], double& sm) const;
    void DepositStress(const double (&s)[6], double sm, CGaussPoint* point) const;
    static double EquivalentStress6(const double (&s)[6]) { return MatPoint::VonMises(s); }

    static constexpr int MaxSecantPasses = 20;
    // Secant passes of the last plastic update (working value).
    int SecantPasses = 0;

    double Lambda = 0;
    double Kappa = 1.0;
    double TwoG = 0;
    double KappaG = 0;

private:
    void Derive();
};

class CMatJohnsonCook : public CMatElaPlastic
{
    friend class CMatElaPlastic;

public:
    CMatJohnsonCook();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    void Write(std::ostream& os) override;

    double B = 0;
    double n = 0;
    double C = 0;
    double m = 0;
    double epso = 0;
    double melt = 0;
    double D1 = 0, D2 = 0, D3 = 0, D4 = 0, D5 = 0;

protected:
    static constexpr bool ViscousSoundSpeed = true;
    void TrialDeviatoric(double (&de)[6], double (&dw)[6], CGaussPoint* point) { DamageDeviatoric(de, dw, point); }
    bool FlowCorrection(CGaussPoint& p, double dt, double& dEp, double& Tstar);
    void AfterFailureCheck(CGaussPoint& p, double dEp, double Tstar);
    void Heat(CGaussPoint& p, double dv, double density, bool plastic, double dEp)
    {
        UpdateTemperature(&p, dv, density, plastic, dEp);
    }
};

class CMatSimJohnsonCook : public CMatElaPlastic
{
    friend class CMatElaPlastic;

public:
    CMatSimJohnsonCook();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    void Write(std::ostream& os) override;

    double B = 0;
    double n = 0;
    double C = 0;
    double epso = 0;

protected:
    static constexpr bool ViscousSoundSpeed = true;
    bool FlowCorrection(CGaussPoint& p, double dt, double& dEp, double& Tstar);
};

// ------------------------------------------------------------------------

template <class Model>
void CMatElaPlastic::PlasticUpdate(Model& model, double (&de)[6], double (&dw)[6], CGaussPoint* point,
                                   double oldVolume, double dt, double density, double mass, double cellSize)
{
    CGaussPoint& p = *point;
    double so[6];
    MatPoint::LoadDeviator(p, so);
    const double smOld = p.MeanStress;
    const double dv = de[0] + de[1] + de[2];
    const double halfDV = 0.5 * (p.Volume - oldVolume);
    const double Vsum = p.Volume + oldVolume;

    StressRotation(dw, point);
    model.TrialDeviatoric(de, dw, point);
    p[MPM::EquivalentStress] = EquivalentStress(point);

    double dEp = 0.0;
    double Tstar = 0.0;
    const bool plastic = model.FlowCorrection(p, dt, dEp, Tstar);

    double c = StepSoundSpeed(p, density, ShearModulus, [&] { return PlasticSoundSpeed(density, point); });
    // The bulk viscosity acts while the point's volume shrinks in the step
    // (Bulkq is zero in expansion), whatever the sign of the mean stress it
    // brings from the step before. Gated on that mean stress, a point at rest
    // struck by a shock took no viscosity in the step the shock reached it,
    // and a point whose mean stress was a rounding residue took it or not by
    // the residue's sign: a sphere struck squarely into a Johnson-Cook plate
    // at 2 km/s went off sideways at 1.2e-3 of its speed and the energy of
    // the same strike at 3 km/s rose to 1.0625 of its start.
    double q = 0.0;
    if (dv < 0.0) {
        const double rate = dv / dt;
        q = BulkV->Bulkq(density, rate, c, cellSize);
        if (Model::ViscousSoundSpeed)
            c = BulkV->SoundSpeedViscosity(rate, c, cellSize);
    }
    p.ArtificialViscosity = q;
    p.SoundSpeed = c;

    double dE;
    double sn[6];
    if (!EOS) {
        ElasticPressure(dv, de, point, mass);
        MatPoint::LoadDeviator(p, sn);
        dE = MatPoint::WorkIncrement(so, sn, smOld, p.MeanStress, q, de, Vsum);
    } else if (p.Failed) {
        dE = halfDV * (smOld - 2.0 * q);
        p.MeanStress = UpdatePressure(density, point, halfDV, p.InternalEnergy + dE);
    } else {
        MatPoint::LoadDeviator(p, sn);
        const double W = MatPoint::DeviatoricWork(so, sn, de, Vsum) + halfDV * (smOld - 2.0 * q);
        p.MeanStress = UpdatePressure(density, point, halfDV, p.InternalEnergy + W);
        dE = halfDV * p.MeanStress + W;
    }

    CheckFailure(point, de);
    model.AfterFailureCheck(p, dEp, Tstar);
    if (p.Failed) {
        RespondFailure(point, de, oldVolume);
        dE = halfDV * (smOld + p.MeanStress - 2.0 * q);
    }
    p.InternalEnergy += dE;
    model.Heat(p, dv, density, plastic, dEp);
}

// Whether the material takes plastic work (and so heat) in its internal
// energy; an elastic material's internal energy is its strain energy alone.
inline bool TakesPlasticWork(const CMatGeneric* mat)
{
    return dynamic_cast<const CMatElaPlastic*>(mat) != nullptr;
}

// What the plastic update's booking of a step's bulk viscosity work differs
// from the mean of the viscosity into (qOld) and out of (qNew) the step by,
// over a volume change dV: PlasticUpdate books the work with qNew over the
// whole step.
inline double ViscosityOverStepCorrection(double qOld, double qNew, double dV)
{
    return (MatPoint::ViscosityOverStep(qOld, qNew) - qNew) * -dV;
}
