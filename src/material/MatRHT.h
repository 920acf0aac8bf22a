#pragma once
// The RHT concrete model (elastic, failure and residual surfaces with a
// Lode-angle dependence, rate factors, compaction cap and damage) and the
// Taylor-Chen-Kuszmaul family of tensile crack-density damage models (rock
// with a Drucker-Prager cone, concrete with the Holmquist-Johnson-Cook or
// the RHT strength in compression).
//
// Threads: one material object serves one thread (see CMatGeneric).

#include "material/MatPlastic.h"

// Surfaces, Lode angle and Willam-Warnke routines shared by CMatRHT and
// CMatTCK_RHT.
class CMatRHTSurfaces : public CMatElaPlastic
{
public:
    // Parameters.
    double fc = 0, ft_fc = 0, fs_fc = 0, A = 0, N = 0, Q20 = 0, BQ = 0, TENSRAT = 0, COMPRAT = 0, PREFACT = 0;
    double B = 0, M = 0, alpha = 0, delta = 0, epso = 0, SFMax = 0, CapFlag = 0, D1 = 0, D2 = 0, EFMin = 0;
    double SHRATD = 0;
    // Derived values.
    double Sqrt3Half = 0, ft = 0, fs = 0, fc3 = 0, ft3 = 0, Bfc = 0, SFMaxfc = 0, TensRatft3 = 0, CompRatfc3 = 0;
    double SurfaceOffset = 0, RateRefC = 0, RateRefT = 0;
    std::uint8_t CapOn = 1;
    double CapPu = 0, CapPo = 0;
    double ResidualG = 0, ThreeG = 0, PrefactOver3G = 0;
    // Damaged shear modulus of the point being updated (working value).
    double DamagedG = 0;

protected:
    CMatRHTSurfaces();

    // The Lode angle of the point's deviator, or of the increment a while
    // the point carries no equivalent stress yet.
    double Lode_angle(CGaussPoint* point, const double (&a)[6]);
    // Willam-Warnke ratio for the cosine c of the Lode angle and the
    // meridian ratio e.
    static double R3theta(double c, double e)
    {
        const double e2 = e * e;
        const double a = 4.0 * (1.0 - e2) * c * c;
        return (2.0 * (1.0 - e2) * c + (2.0 * e - 1.0) * std::sqrt(a + 5.0 * e2 - 4.0 * e)) /
               (a + (2.0 * e - 1.0) * (2.0 * e - 1.0));
    }
    // Elastic deviatoric increment with the damaged shear modulus.
    void DamageDeviatoric(double (&de)[6], double (&dw)[6], CGaussPoint* point);
    // Normalised failure function of a pressure x.
    double FailureFunction(double x, double r0, double Q) const;

    // Derived values; with the cap from the equation of state on Initialize.
    void DeriveSurfaces();
    void DeriveCap();
    // The RHT compression update up to the stored equivalent stress, plastic
    // strain and smoothed rate. tensileDamage: tension beyond the limit
    // destroys the strength (RHT) instead of only capping the pressure.
    void SurfaceStep(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                     double density, double mass, bool tensileDamage, bool capVolume, double& dEp, bool& plastic);

    void WriteSurfaceRecords(CDatabaseFile& f);
    bool ReadSurfaceRecord(CDatabaseFile& f, const std::string& name, CDatabaseFile::DataType type);
};

class CMatRHT : public CMatRHTSurfaces
{
public:
    CMatRHT();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    void Write(std::ostream& os) override;

    double TensileDamage = 1.0;
};

// Constants of the tensile crack-density law.
struct TCKCrackLaw {
    double k = 0;
    double m = 0;
    double KIC = 0;
    double SixteenNinths = 1.7777777777777777;
    double MaxCrackDensity = 0.5625;
    double km = 0;
};

class CMatTaylorChenKuszmaul : public CMatElaPlastic
{
public:
    CMatTaylorChenKuszmaul();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    double SoundSpeed(double density, CGaussPoint*) override { return std::sqrt(ConstrainedModulus / density); }
    void Write(std::ostream& os) override;

    double Cohesion = 0;
    double FrictionAngle = 0;
    double OuterVertex = 1.0;
    double kc = 0;
    double alphaDP = 0;
    TCKCrackLaw Crack;
    double vsrmin = 1.0e-20;

private:
    void Derive();

    // The model's own double restart records, in their order.
    std::vector<MatRecord::NamedDouble> OwnRecords();
};

class CMatTCK_HJC : public CMatElaPlastic
{
public:
    CMatTCK_HJC();
    using CMatElaPlastic::UpdatePressure;

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    double SoundSpeed(double density, CGaussPoint*) override { return std::sqrt(ConstrainedModulus / density); }
    void Write(std::ostream& os) override;
    // Compaction pressure: returns the new mean stress, the increment of the
    // plastic volumetric strain and the point's constrained modulus.
    double UpdatePressure(double density, CGaussPoint* point, double& dMu, double* pointModulus);

    double A = 0, B = 0, C = 0, N = 0, epso = 0, SFMax = 0, fc = 0, T = 0, D1 = 0, D2 = 0, EFMin = 0;
    double PCrush = 0, MuCrush = 0, PLock = 0, MuLock = 0, K1 = 0, K2 = 0, K3 = 0;
    double Kc = 0, MuPlock = 0, Tstar = 0;
    TCKCrackLaw Crack;
    double vsrmin = 1.0e-20;

private:
    void Derive();

    // The model's own double restart records, in their order.
    std::vector<MatRecord::NamedDouble> OwnRecords();
};

class CMatTCK_RHT : public CMatRHTSurfaces
{
public:
    CMatTCK_RHT();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    bool Initialize(CParseXMP::MaterialProp& prop) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    void Write(std::ostream& os) override;

    TCKCrackLaw Crack;
    double vsrmin = 1.0e-20;
};
