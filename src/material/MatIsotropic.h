/*
 * Works in place on a point that keeps its mean stress and deviator apart, with tension positive.
 * A strain increment holds xx, yy, zz, yz, zx and xy, the shears as engineering strains. An update
 * rotates the old stress first, then adds the elastic increment and replaces the mean stress,
 * while the invariants read whatever deviator the point holds at the time. The helpers rely on the
 * moduli, so GK must have run before them.
 */
#pragma once
// Base of the three-dimensional isotropic strength models: elastic and
// thermal constants, derived moduli and wave speeds, and the building blocks
// of a stress update (Jaumann rotation, elastic increments, pressure from
// the equation of state, invariants).

#include "material/MatGeneric.h"

#include <cmath>

class CMatIsotropic : public CMatGeneric
{
public:
    CMatIsotropic();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    // Uses the current density, while Cs is fixed at the reference density.
    double ShearSoundSpeed(double density) override { return std::sqrt(ShearModulus / density); }
    double GetCoefficientOfThermalConductivity() override { return CoefficientOfThermalConductivity; }
    double GetSpecHeat() override { return SpecHeat; }

    double Young = 0;
    double Poisson = 0;
    double SpecHeat = 0;
    // A stress per degree: it multiplies the temperature difference and is subtracted directly
    // from the mean stress.
    double TemperatureCoefficient = 0;
    double roomt = 293.0;
    double CoefficientOfThermalConductivity = 0;
    // This and the next two are results of GK and are overwritten whenever it runs.
    double ShearModulus = 0;
    double BulkModulus = 0;
    double ConstrainedModulus = 0;

protected:
    // G, K, M and the two wave speeds from E, nu and the density.
    void GK();

    // Without temperature the mean stress grows by the increment K * dv. With temperature it is
    // rebuilt from the total volume and dv is not used, since subtracting the full thermal stress
    // in every step would pile it up. With K = 100, V0 = 1, a volume of 1.01, 10 degrees above
    // roomt and a coefficient of 0.02 it is 1 - 0.2 = 0.8.
    void ElasticPressure(double dv, double (&de)[6], CGaussPoint* point, double mass)
    {
        (void)de;
        CGaussPoint& p = *point;
        if (ComputeTemperature == 0.0) {
            p.MeanStress += BulkModulus * dv;
        } else {
            const double V0 = mass / Dens;
            p.MeanStress = BulkModulus * (p.Volume - V0) / V0 - (p[MPM::Temperature] - roomt) * TemperatureCoefficient;
        }
    }

    // Returns the new mean stress without storing it here; the caller assigns it. EOS must be set.
    double UpdatePressure(double density, CGaussPoint* point, double halfDV, double energy)
    {
        double sigma = EOS->UpdatePressure(Dens, density, point, halfDV, energy);
        if (ComputeTemperature != 0.0)
            sigma -= ((*point)[MPM::Temperature] - roomt) * TemperatureCoefficient;
        return sigma;
    }

    // Adds the trial increment without any yield check. Normal strains lose their mean, so the
    // deviator's trace does not change: G = 100 and 0.003 along x add 0.4, -0.2 and -0.2. Shears
    // take G and not 2G because they are engineering strains.
    void ElasticDeviatoric(double (&de)[6], double (&dw)[6], CGaussPoint* point)
    {
        (void)dw;
        CGaussPoint& p = *point;
        const double G = ShearModulus;
        const double m = (de[0] + de[1] + de[2]) / 3.0;
        p[MPM::DevStressXX] += 2.0 * G * (de[0] - m);
        p[MPM::DevStressYY] += 2.0 * G * (de[1] - m);
        p[MPM::DevStressZZ] += 2.0 * G * (de[2] - m);
        p[MPM::DevStressYZ] += G * de[3];
        p[MPM::DevStressXZ] += G * de[4];
        p[MPM::DevStressXY] += G * de[5];
    }

    // Jaumann rotation of the total stress for the spin of the step.
    void StressRotation(double (&dw)[6], CGaussPoint* point)
    {
        CGaussPoint& p = *point;
        // Spins and stresses are all copied first, because each new component mixes several old
        // ones.
        const double w0 = dw[0], w1 = dw[1], w2 = dw[2];
        const double mean = p.MeanStress;
        const double sxx = p[MPM::DevStressXX] + mean;
        const double syy = p[MPM::DevStressYY] + mean;
        const double szz = p[MPM::DevStressZZ] + mean;
        const double syz = p[MPM::DevStressYZ];
        const double szx = p[MPM::DevStressXZ];
        const double sxy = p[MPM::DevStressXY];
        const double nxx = sxx + 2.0 * (szx * w1 - sxy * w2);
        const double nyy = syy + 2.0 * (sxy * w2 - syz * w0);
        const double nzz = szz + 2.0 * (syz * w0 - szx * w1);
        const double nyz = syz + w0 * (syy - szz) + szx * w2 - sxy * w1;
        const double nzx = szx + w1 * (szz - sxx) + sxy * w0 - syz * w2;
        const double nxy = sxy + w2 * (sxx - syy) + syz * w1 - szx * w0;
        // The spin terms of the three normal stresses cancel in the sum, so the mean stress stays
        // the same up to rounding. The rotation is first order in the spin: w2 = 0.01 on a pure xx
        // stress of 100 gives xy = 1 and leaves xx at 100.
        const double pm = (nxx + nyy + nzz) / 3.0;
        p.MeanStress = pm;
        p[MPM::DevStressXX] = nxx - pm;
        p[MPM::DevStressYY] = nyy - pm;
        p[MPM::DevStressZZ] = nzz - pm;
        p[MPM::DevStressYZ] = nyz;
        p[MPM::DevStressXZ] = nzx;
        p[MPM::DevStressXY] = nxy;
    }

    void TruesdellStressRotation(double (&de)[6], double (&dw)[6], CGaussPoint* point);

    // The determinant of the deviator: normal parts 2, -1, -1 without shear give 2.
    double GetJ3(CGaussPoint* point)
    {
        CGaussPoint& p = *point;
        const double dxx = p[MPM::DevStressXX], dyy = p[MPM::DevStressYY], dzz = p[MPM::DevStressZZ];
        const double sxy = p[MPM::DevStressXY], syz = p[MPM::DevStressYZ], szx = p[MPM::DevStressXZ];
        return dxx * (dyy * dzz - syz * syz) - sxy * (sxy * dzz - syz * szx) + szx * (sxy * syz - dyy * szx);
    }

    // The von Mises stress. A uniaxial stress of 3 has the deviator 2, -1, -1, and sqrt(3 * 0.5 *
    // 6) gives 3 again. It is 0 for a zero deviator, so a caller that divides by it must rule that
    // out.
    double EquivalentStress(CGaussPoint* point)
    {
        CGaussPoint& p = *point;
        const double dxx = p[MPM::DevStressXX], dyy = p[MPM::DevStressYY], dzz = p[MPM::DevStressZZ];
        const double sxy = p[MPM::DevStressXY], syz = p[MPM::DevStressYZ], szx = p[MPM::DevStressXZ];
        return std::sqrt(3.0 * (0.5 * (dxx * dxx + dyy * dyy + dzz * dzz) + sxy * sxy + syz * syz + szx * szx));
    }

    double GetEffectiveStrain(CGaussPoint* point);

    // The mean is removed, so pure volume change counts as 0. The factor 0.5 turns squared
    // engineering shears into the two tensor entries each stands for. An increment of 0.003 along
    // x alone gives 0.002.
    double GetEffectiveStrainIncrement(double (&de)[6])
    {
        const double m = (de[0] + de[1] + de[2]) / 3.0;
        const double a = de[0] - m, b = de[1] - m, c = de[2] - m;
        return std::sqrt(2.0 / 3.0 * (a * a + b * b + c * c + 0.5 * (de[3] * de[3] + de[4] * de[4] + de[5] * de[5])));
    }

    // With alpha and k both 0 this is EquivalentStress; otherwise the result can be negative, so
    // it is not a magnitude. The viscosity is the one stored on the point, which during the
    // strength part of an update is still last step's.
    double DruckerPragerStress(CGaussPoint* point, double alpha, double k)
    {
        return EquivalentStress(point) - 3.0 * alpha * (point->MeanStress - point->ArtificialViscosity) - k;
    }

    // Writes the shared report of the elastic models (density, E, Poisson,
    // volume limits, thermal constants) and the common tail.
    void WriteElasticReport(std::ostream& os);
};
