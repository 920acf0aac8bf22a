#pragma once
// Crushable foams after Deshpande and Fleck: a yield surface on a foam
// equivalent stress that mixes the von Mises stress and the mean stress, a
// return that scales the deviator and the pressure separately, and
// hardening that rises steeply towards the densification strain. DFFoam
// hardens with a modulus fixed over the step, LSFoam with an explicit law of
// the accumulated multiplier.
//
// Threads: one material object serves one thread (see CMatGeneric).

#include "material/MatPlastic.h"

class CMatFoamBase : public CMatElaPlastic
{
public:
    static constexpr int MaxNewtonPasses = 100;

    void Write(std::ostream& os) override;

    double alfa = 0;
    double epsud = 0;
    double alal = 0;
    double gama = 0;
    double bebe = 0;
    // Newton passes of the last plastic return (working value).
    int NewtonPasses = 0;

protected:
    CMatFoamBase();

    struct Trial {
        double S[6];
        double Seq;
        double P;
    };
    double C() const { return 1.0 + (alfa / 3.0) * (alfa / 3.0); }
    double FoamStress(double seq, double p) const { return std::sqrt((seq * seq + alfa * alfa * p * p) / C()); }
    // Scales the trial state for the multiplier lambda and yield stress Y;
    // returns the foam equivalent stress of the result.
    double Scale(CGaussPoint& p, const Trial& t, double lambda, double Y) const;
    // Prints the non-convergence warning once per material.
    void WarnNotConverged();
    // The elastic trial, the return (by the model's Return), sound speed,
    // viscosity, energy, failure and heating.
    template <class Model>
    void FoamUpdate(Model& model, double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                    double density, double mass, double cellSize);

    bool Warned = false;
};

class CMatDFFoam : public CMatFoamBase
{
    friend class CMatFoamBase;

public:
    CMatDFFoam();
    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;

    double vole = 0;

private:
    void Return(CGaussPoint& p, const Trial& t);
    bool FailsByVolume(double dEv) const { return dEv > vole; }

    // The model's own double restart records, in their order.
    std::vector<MatRecord::NamedDouble> OwnRecords();
};

class CMatLSFoam : public CMatFoamBase
{
    friend class CMatFoamBase;

public:
    CMatLSFoam();
    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    // Yield stress for an accumulated multiplier L.
    double YieldOf(double L) const
    {
        const double x = L / epsud;
        return Yield0 + gama * x + alal * std::log(1.0 / (1.0 - std::pow(x, bebe)));
    }

    // A constant of the model, not used.
    double Small = 1.0e-4;

private:
    void Return(CGaussPoint& p, const Trial& t);
    bool FailsByVolume(double) const { return false; }

    // The model's own double restart records, in their order.
    std::vector<MatRecord::NamedDouble> OwnRecords();
};

template <class Model>
void CMatFoamBase::FoamUpdate(Model& model, double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume,
                              double dt, double density, double mass, double cellSize)
{
    CGaussPoint& p = *point;
    double so[6];
    MatPoint::LoadDeviator(p, so);
    const double pOld = p.MeanStress;
    const double dEv = de[0] + de[1] + de[2];
    const double halfDV = 0.5 * (p.Volume - oldVolume);
    const double sumV = p.Volume + oldVolume;

    StressRotation(dw, point);
    CMatIsotropic::ElasticDeviatoric(de, dw, point);
    ElasticPressure(dEv, de, point, mass);
    Trial t;
    MatPoint::LoadDeviator(p, t.S);
    t.Seq = EquivalentStress(point);
    t.P = p.MeanStress;
    p[MPM::EquivalentStress] = t.Seq;
    const double sHat = FoamStress(t.Seq, t.P);
    p[MPM::FoamEquivalentStress] = sHat;
    const double epBefore = p[MPM::EffectivePlasticStrain];
    bool plastic = false;
    if (sHat - p[MPM::YieldStress] > 0.0) {
        plastic = true;
        model.Return(p, t);
    }

    double c = StepSoundSpeed(p, density, ShearModulus, [&] { return PlasticSoundSpeed(density, point); });
    const double q = CompressionViscosity(p, c, dEv, dt, density, cellSize);
    double sn[6];
    MatPoint::LoadDeviator(p, sn);
    const double W = MatPoint::WorkIncrement(so, sn, pOld, p.MeanStress, 0.0, de, sumV);
    CheckFailure(point, de);
    if (!p.Failed && model.FailsByVolume(dEv))
        p.Failed = true;
    if (p.Failed) {
        RespondFailure(point, de, oldVolume);
        p.InternalEnergy += (p.MeanStress + pOld - 2.0 * q) * halfDV;
    } else {
        p.InternalEnergy += W;
    }
    if (ComputeTemperature != 0.0)
        UpdateTemperature(point, dEv, density, plastic, p[MPM::EffectivePlasticStrain] - epBefore);
}
