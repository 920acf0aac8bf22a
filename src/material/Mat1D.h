#pragma once
// Reduced models of bar and plane bodies: the elastic bar, plane-stress
// elasticity, and the bilinear, Johnson-Cook and simplified Johnson-Cook
// bars. A bar keeps its axial stress in the point's mean-stress member.
//
// Threads: one material object serves one thread (see CMatGeneric).

#include "material/JohnsonCookFlow.h"
#include "material/MatGeneric.h"

#include <cmath>
#include <sstream>

class CMatElastic_1D : public CMatGeneric
{
public:
    CMatElastic_1D();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    double SoundSpeed(double density, CGaussPoint*) override { return std::sqrt(ConstrainedModulus / density); }
    double ShearSoundSpeed(double density) override { return std::sqrt(ShearModulus / density); }
    void Write(std::ostream& os) override;
    // G, K and M from E and nu.
    virtual void GK();

    double Young = 0;
    double Poisson = 0;
    double ShearModulus = 0;
    double BulkModulus = 0;
    double ConstrainedModulus = 0;
    double roomt = 0;

protected:
    // Sound speed, viscosity, energy and failure check after a bar's stress
    // step; the new axial stress is already stored in the point, sigmaOld
    // is the one before the step. The work of the step takes the mid-step
    // stress, as the solid models do, over the length change times the
    // section: de0 is the change over the old length, so that is de0 times
    // the volume before the step.
    void BarTail(CGaussPoint& p, double sigmaOld, double oldVolume, double de0, double dt, double density,
                 double cellSize, const double (&de)[6])
    {
        double c = ModulusSoundSpeed(p, density, ConstrainedModulus, ShearModulus);
        const double q = CompressionViscosity(p, c, de0, dt, density, cellSize);
        p.InternalEnergy += (0.5 * (sigmaOld + p.MeanStress) - q) * de0 * oldVolume;
        CheckFailure(&p, de);
    }
};

class CMatElastic_2D : public CMatElastic_1D
{
public:
    CMatElastic_2D();

    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    void GK() override;

    double PlaneModulus = 0;
};

class CMatLinHarElaPlastic_1D : public CMatElastic_1D
{
public:
    CMatLinHarElaPlastic_1D();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    using CMatElastic_1D::Write;
    // The hardening report (the string stream is not used).
    virtual void Write(std::ostream& os, std::ostringstream& unused);

    double Yield0 = 0;
    double TangMod = 0;

protected:
    // The Johnson-Cook bars: when the axial trial stress sigma lies above the
    // static flow stress of law, returns it onto the flow stress at the
    // bar's own plastic strain and rate with the modulus 3G of the solid
    // models (sigma, YieldStress, EffectivePlasticStrain; dEp the
    // increment) and is true.
    bool JohnsonCookReturn(CGaussPoint& p, const JohnsonCookFlow::Law& law, double& sigma, double& dEp);
};

class CMatJohnsonCook_1D : public CMatLinHarElaPlastic_1D
{
public:
    CMatJohnsonCook_1D();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    void Write(std::ostream& os) override;
    using CMatLinHarElaPlastic_1D::Write;

    // Heats a plastic, not failed point by its plastic work (the bar's
    // equivalent stress is |sigma|).
    void UpdateTemperature(CGaussPoint* point, double, double density, bool plastic, double dEp);
    // Adds dD to the damage (at most 1); degrades G and the axial stress.
    void UpdateDamage(CGaussPoint* point, double dD, double residual);

    double B = 0;
    double n = 0;
    double C = 0;
    double m = 0;
    double epso = 0;
    // The melting temperature as input; 1 / (melt - roomt) after Initialize.
    double melt = 0;
    double plaworkcoef = 0;
    double D1 = 0, D2 = 0, D3 = 0, D4 = 0, D5 = 0;
};

class CMatSimJohnsonCook_1D : public CMatLinHarElaPlastic_1D
{
public:
    CMatSimJohnsonCook_1D();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    void Write(std::ostream& os) override;
    using CMatLinHarElaPlastic_1D::Write;

    double B = 0;
    double n = 0;
    double C = 0;
    double epso = 0;
};
