#pragma once
// Concrete and ceramic strength models: Holmquist-Johnson-Cook concrete
// (pressure-, rate- and damage-dependent strength with the crush curve of
// its equation of state) and the JH2 ceramic model (intact and fractured
// strength, bulking pressure).
//
// Threads: one material object serves one thread (see CMatGeneric).

#include "material/MatPlastic.h"

class CMatHolmquistJohnsonCook : public CMatElaPlastic
{
public:
    CMatHolmquistJohnsonCook();
    using CMatElaPlastic::SoundSpeed;

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    void Write(std::ostream& os) override;
    // The equation of state's sound speed for a volume change x.
    double SoundSpeed(double density, CGaussPoint* point, double x)
    {
        return EOS->SoundSpeed(Dens, density, point, x);
    }

    double A = 0, B = 0, N = 0, C = 0, fc = 0, SMax = 0, EFMin = 0, D1 = 0, D2 = 0, T = 0;
    double epso = 0;
    // Damage at which the point fails, of the last point checked (working value).
    double FailureDamageInUse = 0;
    double ErosionByDamage = 0;
    double ErosionByPressure = 0;
    double TensileFailure = 0;
    double DrackerPrager = 0;
    double TensileDamage = 0;
    double DPSlope = 0;
    double DPCohesion = 0;
    double Threshold = 0;
    double DamageToFail = 0;

private:
    void DeriveDruckerPrager();
};

class CMatJH2 : public CMatElaPlastic
{
public:
    CMatJH2();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    // Throws CException (after the message) for a density that is not positive.
    double SoundSpeed(double density, CGaussPoint* point) override;
    void Write(std::ostream& os) override;

    double A = 0, B = 0, C = 0, M = 0, N = 0;
    double epso = 0;
    double T = 0;
    double SFMax = 1.0e20;
    double Shel = 0, Phel = 0, beta = 0, D1 = 0, D2 = 0, K2 = 0, K3 = 0;
    double Tstar = 0, AShel = 0, BShel = 0, SFMaxShel = 0;

private:
    void Derive();

    // The model's own double restart records, in their order.
    std::vector<MatRecord::NamedDouble> OwnRecords();
};
