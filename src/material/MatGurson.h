#pragma once
// Porous ductile-metal plasticity of the Gurson-Tvergaard-Needleman kind:
// the yield function depends on the von Mises stress, the mean stress and
// the void fraction of each point; voids grow with plastic dilatation and
// nucleate with plastic strain.
//
// Threads: one material object serves one thread (see CMatGeneric).

#include "material/MatPlastic.h"

#include <cstdint>

class CMatGurson : public CMatElaPlastic
{
public:
    static constexpr int MaxNewtonPasses = 100;

    CMatGurson();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    void Write(std::ostream& os) override;
    // Seeds the void fraction of every particle of the body.
    void InitializeFvoidEpdot(CBody* body) override;

    // Effective void fraction and argument of the hyperbolic terms.
    void Update_FStar_r0(double& fstar, double& r0, double sm, double f, double sy) const;
    double update_flow_stress(double ep, double epdot) const;
    double eval_sigy_dep(double ep, double epdot) const;
    double eval_sigy_depdot(double ep, double epdot) const;
    double evalYieldCondition(double seq, double fstar, double sm, double sy, double r0) const;
    void Set_derivative_stress(double (&s)[6], CGaussPoint* point) const;
    static double Sdev_dot_Sdev(const double (&a)[6], const double (&b)[6]);

    double q1 = 0;
    double q2 = 0;
    double N_hard = 0;
    double TangMod = 0;
    double LinearHardeningModulus = 0;
    double fc = 0;
    double ffa = 0;
    double f0 = 0;
    double fN = 0;
    double sN = 0;
    double eN = 0;
    double epmax = -1.0;
    double Gauss_f0 = -1.0;
    double Gauss_sn = 0;
    double CoshArgumentLimit = 9.0;
    // 0 none (constant Yield0), 1 linear, 2 power, 3 rate-dependent.
    std::uint8_t HardeningLaw = 0;
    bool UseStrainLimit = false;
    double B = 0;
    double C = 0;
    double n = 1.0;
    double epso = 1.0;

private:
    double RateFactor(double epdot) const
    {
        return epdot < 1.0 ? std::pow(epdot + 1.0, C) : 1.0 + C * std::log(epdot);
    }
    bool Fails(double f, double ep) const
    {
        if (UseStrainLimit)
            return (f / ffa) * (f / ffa) + (ep / epmax) * (ep / epmax) > 1.0;
        return f > ffa;
    }

    // The model's own double restart records, in their order.
    std::vector<MatRecord::NamedDouble> OwnRecords();
};
