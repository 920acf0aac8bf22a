/*
 * Two strengthless materials that take their sound speed from the equation of state and report a
 * shear wave speed of zero. The EOS object must exist before SoundSpeed is called, so a successful
 * Initialize or Unserialize with an equation of state has to come first. The burn material also
 * carries the run time, which stays 0 until UpdatePara stores one.
 */
#pragma once
// Materials without strength: the high-explosive burn material and the null
// (fluid-like) material. Their mean stress comes from the equation of
// state; a viscosity gives them deviatoric stress.

#include "material/MatGeneric.h"

class CMatHighExpBurn : public CMatGeneric
{
public:
    CMatHighExpBurn();
    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    // Keeps the current time of the run for the programmed burn.
    void UpdatePara(double& time) override { cttime = time; }
    // Volume times density is the point's mass, so the energy argument is internal energy per
    // reference volume. With Dens 2, density 4 and Volume 3 the mass is 12, the reference volume
    // 6, and the argument InternalEnergy / 6. Volume and density must be non-zero.
    double SoundSpeed(double density, CGaussPoint* point) override
    {
        return EOS->SoundSpeed(Dens, density, 0.0, point->InternalEnergy * Dens / (point->Volume * density), point);
    }
    double ShearSoundSpeed(double) override { return 0.0; }
    void Write(std::ostream& os) override;

    double D = 0;
    double F1coeff = 0;
    double F2coeff = 0;
    double cttime = 0;
    double beta = 2.0;
    double PCJ = 0;
    double mu = 0;

protected:
    void ViscosityDeviatoric(double (&de)[6], double dt, CGaussPoint* point);

private:
    void AddDeviatoricProperties();
};

class CMatNull : public CMatGeneric
{
public:
    CMatNull();
    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    double SoundSpeed(double density, CGaussPoint* point) override
    {
        // Unlike the burn material, this passes zero energy.
        return EOS->SoundSpeed(Dens, density, 0.0, 0.0, point);
    }
    double ShearSoundSpeed(double) override { return 0.0; }
    void Write(std::ostream& os) override;

    double mu = 0;
    double pmin = -1.0e100;
    double ck = 0;
    double nn = 1.0;

protected:
    void ViscosityDeviatoric(double (&de)[6], double dt, CGaussPoint* point);

private:
    void AddDeviatoricProperties();
};
