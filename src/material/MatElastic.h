/*
 * Declares strength models that a caller drives through UpdateStress, SoundSpeed and Write. The
 * stress history lives in the material point, while an object holds parameters and constants
 * derived from them, so one object can serve several points. These constants must be ready,
 * through Initialize or Unserialize, before an update or a wave speed is asked for. The elastic
 * wave speeds divide by the density, which must be positive.
 */
#pragma once
// Strength models without plasticity: rate-form isotropic elasticity (and its
// plane-stress shell form), Cauchy (St. Venant-Kirchhoff) elasticity,
// compressible Mooney-Rivlin rubber, linear viscoelasticity and the rigid
// material.

#include "material/MatIsotropic.h"
#include "material/RecordIO.h"

class CMatIsoElastic : public CMatIsotropic
{
public:
    CMatIsoElastic();
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    double SoundSpeed(double density, CGaussPoint*) override { return std::sqrt(ConstrainedModulus / density); }
    void Write(std::ostream& os) override { WriteElasticReport(os); }
};

// Inherits the sound speed and the report from the solid form and replaces the update. Lambda,
// TwoG and KappaG are derived values: Derive overwrites whatever was set by hand.
class CMatShellIsoElastic : public CMatIsoElastic
{
public:
    CMatShellIsoElastic();
    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    // Plane-stress update: writes the thickness strain increment into de[2]
    // and leaves szz + mean stress = 0.
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;

    double Lambda = 0;
    // Factor on the transverse shears yz and xz; 1.0 leaves them unscaled.
    double Kappa = 1.0;
    double TwoG = 0;
    double KappaG = 0;

protected:
    void ElasticDeviatoric(double (&de)[6], double (&dw)[6], CGaussPoint* point);

private:
    void Derive();
};

// Overrides Unserialize but not Serialize, because it adds no records and recomputes Lambda and
// TwoG after reading.
class CMatCauchyElastic : public CMatIsotropic
{
public:
    CMatCauchyElastic();
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    double SoundSpeed(double density, CGaussPoint*) override { return std::sqrt(ConstrainedModulus / density); }
    void Write(std::ostream& os) override { WriteElasticReport(os); }

    double Lambda = 0;
    double TwoG = 0;

private:
    void Derive();
};

// Rests on CMatGeneric rather than CMatIsotropic, so it brings its own Poisson and its own moduli
// M and Mu for the two wave speeds.
class CMatMooneyRivlin : public CMatGeneric
{
public:
    CMatMooneyRivlin();
    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    double SoundSpeed(double density, CGaussPoint*) override { return std::sqrt(M / density); }
    double ShearSoundSpeed(double density) override { return std::sqrt(Mu / density); }
    void Write(std::ostream& os) override;
    // Prints the constants on the console.
    void CheckPara();

    double Poisson = 0;
    // After Initialize, A2 and B2 hold twice the input factors and C2 holds A + 2 B.
    double A2 = 0, B2 = 0, C2 = 0, DD = 0;
    double Mu = 0;
    double M = 0;

private:
    // The model's own double restart records, in their order.
    std::vector<MatRecord::NamedDouble> OwnRecords();
};

class CMatViscoelastic : public CMatIsotropic
{
public:
    CMatViscoelastic();
    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    double SoundSpeed(double density, CGaussPoint*) override { return std::sqrt(ConstrainedModulus / density); }
    void Write(std::ostream& os) override;
    // Bulk modulus E / (3 (1 - 2 nu)) and constrained modulus
    // 2 G0 (1 - nu) / (1 - 2 nu) from the instantaneous shear modulus.
    virtual void GK();

    double G0 = 0;
    // Long-term shear modulus; G0 - Ginf is the part that decays with rate beta.
    double Ginf = 0;
    double beta = 0;
};

// The point's stress stays as it is, since the update does nothing. Both wave speeds are zero, so
// a caller must not divide by them.
class CMatRigid : public CMatGeneric
{
public:
    CMatRigid();
    void UpdateStress(double (&)[6], double (&)[6], CGaussPoint*, double, double, double, double,
                      double) override
    {
    }
    double SoundSpeed(double, CGaussPoint*) override { return 0.0; }
    double ShearSoundSpeed(double) override { return 0.0; }
    void Write(std::ostream& os) override;
};
