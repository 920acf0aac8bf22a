/*
 * Steps the stress of bar and plane-stress points and handles the input, restart and report of
 * their models. Initialize checks the input and calls GK for the moduli the stress steps need;
 * Unserialize calls GK too, because only input constants are stored. A bar's UpdateStress puts the
 * new axial stress in MeanStress and then calls BarTail with the stress before the step. The
 * Johnson-Cook bars share JohnsonCookReturn for the plastic part, and the full model adds damage
 * and heating after BarTail.
 */
#include "material/Mat1D.h"

#include "input/InputCheck.h"
#include "material/JohnsonCookRecords.h"
#include "material/MatHelpers.h"

#include <algorithm>

namespace {
// D1 must exceed this for damage to run. JohnsonCookRecords::Write applies the same limit, so a
// model that runs damage also stores its constants.
constexpr double SmallestNormal = 2.2250738585072014e-308;
} // namespace

bool CMatLinHarElaPlastic_1D::JohnsonCookReturn(CGaussPoint& p, const JohnsonCookFlow::Law& law, double& sigma,
                                                double& dEp)
{
    double& Y = p[MPM::YieldStress];
    // Step updates the plastic strain and Y in the point through references. With A = 100, B = C =
    // 0, no softening and 3G = 300, a trial of 130 gives dEp = 30 / 300 = 0.1 and a stress of 100.
    if (!JohnsonCookFlow::Step(law, sigma, 3.0 * ShearModulus, p[MPM::EffectivePlasticStrain], Y, dEp))
        return false;
    sigma = Y;
    return true;
}

// -------------------------------------------------------------- Elastic_1D

CMatElastic_1D::CMatElastic_1D()
{
    ModelName = "ISO-Elasticity_1D: One dimension elasticity";
    ParameterMap["Young"] = &Young;
    ParameterMap["Poisson"] = &Poisson;
    ParameterMap["roomt"] = &roomt;
}

// Young = 200 and Poisson = 0.25 give G = 80, K = 133.3 and M = 240.
void CMatElastic_1D::GK()
{
    ShearModulus = Young / (2.0 * (1.0 + Poisson));
    BulkModulus = Young / (3.0 * (1.0 - 2.0 * Poisson));
    ConstrainedModulus = 2.0 * ShearModulus * (1.0 - Poisson) / (1.0 - 2.0 * Poisson);
}

bool CMatElastic_1D::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatGeneric::Initialize(prop) || !RequirePositive(prop, "Young"))
        return false;
    // GK is virtual, so a plane-stress material gets its PlaneModulus here as well. It runs before
    // the check because Poisson is judged by the moduli it yields.
    GK();
    // At -1 the shear modulus is infinite, at 0.5 the bulk modulus.
    if (!(BulkModulus > 0.0) || !std::isfinite(BulkModulus) || !(ShearModulus > 0.0) ||
        !std::isfinite(ShearModulus)) {
        Out() << "*** Input Error *** StrengthModel Poisson must lie between -1 and 0.5: '"
              << InputCheck::Text(Poisson) << "'" << std::endl;
        return false;
    }
    return true;
}

void CMatElastic_1D::UpdateStress(double (&de)[6], double (&)[6], CGaussPoint* point, double oldVolume, double dt,
                                  double density, double, double cellSize)
{
    CGaussPoint& p = *point;
    // Kept for the mid-step stress in BarTail, since the next line overwrites it.
    const double old = p.MeanStress;
    p.MeanStress += Young * de[0];
    BarTail(p, old, oldVolume, de[0], dt, density, cellSize, de);
}

bool CMatElastic_1D::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatGeneric::Serialize(f);
    MatRecord::WriteDoubles(f, {{"Young", &Young}, {"Poisson", &Poisson}, {"roomt", &roomt}});
    return MatRecord::EndGroup(f, ok);
}

bool CMatElastic_1D::Unserialize(CDatabaseFile& f)
{
    if (!CMatGeneric::Unserialize(f) ||
        !MatRecord::ReadDoubles(f, {{"Young", &Young}, {"Poisson", &Poisson}, {"roomt", &roomt}}))
        return false;
    GK();
    return true;
}

void CMatElastic_1D::Write(std::ostream& os)
{
    WriteHeader(os);
    os << "Density     E      Poisson" << "\n";
    os << Dens << " " << Young << " " << Poisson << "\n";
    WriteVolumeLines(os);
    os << "\n";
    CMatGeneric::Write(os);
}

// -------------------------------------------------------------- Elastic_2D

CMatElastic_2D::CMatElastic_2D()
{
    RestartName = "ISO-Elasticity_2D: Two dimension elasticity";
    ParticleProperties.insert(ParticleProperties.end(), {MPM::DevStressXX, MPM::DevStressYY, MPM::DevStressXY});
}

void CMatElastic_2D::GK()
{
    CMatElastic_1D::GK();
    // Needs the shear modulus from the base GK. The result equals E / (1 - nu^2): Young = 200 and
    // Poisson = 0.25 give 160 / 0.75 = 213.3.
    PlaneModulus = 2.0 * ShearModulus / (1.0 - Poisson);
}

void CMatElastic_2D::UpdateStress(double (&de)[6], double (&)[6], CGaussPoint* point, double oldVolume, double dt,
                                  double density, double, double cellSize)
{
    CGaussPoint& p = *point;
    // Copied out before the point is overwritten, because the energy sum below needs the stresses
    // at both ends of the step.
    const double sxxOld = p[MPM::DevStressXX];
    const double syyOld = p[MPM::DevStressYY];
    const double sxyOld = p[MPM::DevStressXY];
    const double smOld = p.MeanStress;

    // Deviator plus mean restores the full old stress. From zero stress, with PlaneModulus = 213.3
    // and Poisson = 0.25, de[0] = 0.003 alone gives sxx = 0.64 and syy = 0.16.
    const double sxx = sxxOld + smOld + PlaneModulus * (de[0] + Poisson * de[1]);
    const double syy = syyOld + smOld + PlaneModulus * (de[1] + Poisson * de[0]);
    // The mean covers the two in-plane stresses only, so the xx and yy deviators are equal and
    // opposite: 0.64 and 0.16 give a mean of 0.4 and deviators of 0.24 and -0.24.
    const double sm = 0.5 * (sxx + syy);
    p.MeanStress = sm;
    p[MPM::DevStressXX] = sxx - sm;
    p[MPM::DevStressYY] = syy - sm;
    // In-plane shear: de[5] is the engineering shear strain.
    p[MPM::DevStressXY] = sxyOld + ShearModulus * de[5];

    double c = ModulusSoundSpeed(p, density, ConstrainedModulus, ShearModulus);
    double q = 0.0;
    // Viscosity acts only while the mean stress is not tensile. Bulkq must come before c is
    // replaced, as both calls take the sound speed without viscosity.
    if (sm <= 0.0) {
        const double rate = (de[0] + de[1] + de[2]) / dt;
        q = BulkV->Bulkq(density, rate, c, cellSize);
        c = BulkV->SoundSpeedViscosity(rate, c, cellSize);
    }
    p.ArtificialViscosity = q;
    p.SoundSpeed = c;
    // The factor 0.25 joins two halves, one for the mean of the old and new volume and one for the
    // mean of the old and new stress. Taking 2q off the stress sum therefore charges q once.
    p.InternalEnergy += 0.25 * (p.Volume + oldVolume) *
                        ((syyOld + p[MPM::DevStressYY] + smOld + sm - 2.0 * q) * de[1] +
                         (sxxOld + p[MPM::DevStressXX] + smOld + sm - 2.0 * q) * de[0] +
                         (sxyOld + p[MPM::DevStressXY]) * de[5]);
    CheckFailure(point, de);
}

// ------------------------------------------------------ LinHarElaPlastic_1D

CMatLinHarElaPlastic_1D::CMatLinHarElaPlastic_1D()
{
    ModelName = "ISO-Plasticity: Linear Harden ElsPlastic";
    ParameterMap["Yield0"] = &Yield0;
    ParameterMap["TangMod"] = &TangMod;
    ParticleProperties.insert(ParticleProperties.end(), {MPM::YieldStress, MPM::EffectivePlasticStrain});
}

// The stress before the step picks the case: below Yield0 an elastic trial is corrected, at or
// above it further loading follows TangMod, and unloading is elastic.
void CMatLinHarElaPlastic_1D::UpdateStress(double (&de)[6], double (&)[6], CGaussPoint* point, double oldVolume,
                                           double dt, double density, double, double cellSize)
{
    CGaussPoint& p = *point;
    const double d = de[0];
    const double old = p.MeanStress;
    const double ratio = TangMod / Young;
    double& Y = p[MPM::YieldStress];
    if (std::fabs(old) < Yield0) {
        const double trial = old + Young * d;
        double sigma = trial;
        if (std::fabs(trial) > Y) {
            const double sign = trial >= 0.0 ? 1.0 : -1.0;
            // The part of the step beyond Y runs at the tangent slope. With Young = 200, TangMod =
            // 20 and Y = 100, a trial of 110 gives 0.9 * 100 + 0.1 * 110 = 101, and the plastic
            // strain grows by 9 / 200 = 0.045.
            sigma = (1.0 - ratio) * sign * Y + trial * ratio;
            Y = std::fabs(sigma);
            p[MPM::EffectivePlasticStrain] += (trial - sigma) / Young;
        }
        p.MeanStress = sigma;
    } else if (old * d > 0.0) {
        // With the same moduli, d = 0.01 in tension adds 0.2 to the stress and 0.009 to the
        // plastic strain.
        p.MeanStress = old + TangMod * d;
        Y = std::fabs(p.MeanStress);
        p[MPM::EffectivePlasticStrain] += (1.0 - ratio) * d;
    } else {
        p.MeanStress = old + Young * d;
    }
    BarTail(p, old, oldVolume, d, dt, density, cellSize, de);
}

bool CMatLinHarElaPlastic_1D::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatElastic_1D::Serialize(f);
    MatRecord::WriteDoubles(f, {{"TangMod", &TangMod}, {"Yield0", &Yield0}});
    return MatRecord::EndGroup(f, ok);
}

bool CMatLinHarElaPlastic_1D::Unserialize(CDatabaseFile& f)
{
    if (!CMatElastic_1D::Unserialize(f) || !MatRecord::ReadDoubles(f, {{"TangMod", &TangMod}, {"Yield0", &Yield0}}))
        return false;
    GK();
    return true;
}

void CMatLinHarElaPlastic_1D::Write(std::ostream& os, std::ostringstream&)
{
    WriteHeader(os);
    os << "Density     " << "E           " << "SigY        " << "TangMod " << "\n";
    os << Dens << " " << Young << " " << Yield0 << " " << TangMod << "\n";
    WriteFailedType(os);
}

// ----------------------------------------------------------- JohnsonCook_1D

CMatJohnsonCook_1D::CMatJohnsonCook_1D()
{
    ModelName = "ISO-Plasticity: Johnson-Cook plasticity";
    RestartName = "ISO-Plasticity_1D: Johnson-Cook plasticity";
    ParameterMap["B"] = &B;
    ParameterMap["n"] = &n;
    ParameterMap["C"] = &C;
    ParameterMap["m"] = &m;
    ParameterMap["melt"] = &melt;
    ParameterMap["epso"] = &epso;
    ParameterMap["D1"] = &D1;
    ParameterMap["D2"] = &D2;
    ParameterMap["D3"] = &D3;
    ParameterMap["D4"] = &D4;
    ParameterMap["D5"] = &D5;
    ParameterMap["plaworkcoef"] = &plaworkcoef;
    ComputeTemperature = 1.0;
    ParticleProperties.insert(ParticleProperties.end(), {MPM::Damage, MPM::DamagedShearModulus, MPM::Temperature});
}

bool CMatJohnsonCook_1D::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatElastic_1D::Initialize(prop))
        return false;
    bool ok = true;
    // The flow law divides by epso * dt, so a zero epso cannot be used. A failure here does not
    // return at once, so one call can report both input errors.
    if (epso < SmallestNormal) {
        Out() << "*** Input Error *** (epso) is mandatory for Johnson-Cook material model" << "\n";
        ok = false;
    }
    if (roomt < melt) {
        // Stored as a reciprocal so that UpdateStress gets T* by multiplying: roomt = 300 and melt
        // = 1800 give 1 / 1500, and a temperature of 1050 then gives T* = 0.5.
        melt = 1.0 / (melt - roomt);
    } else {
        Out() << "*** Input Error *** melt temperature (tmpm) is manatory for Johnson-Cook model" << "\n";
        ok = false;
    }
    return ok;
}

void CMatJohnsonCook_1D::UpdateTemperature(CGaussPoint* point, double, double density, bool plastic, double dEp)
{
    CGaussPoint& p = *point;
    // UpdateStress calls this after the damage step, so the work uses the degraded stress. A
    // stress of 400, dEp = 0.01, plaworkcoef = 0.5 and density 2 raise the temperature by 1.
    if (!p.Failed && plastic)
        p[MPM::Temperature] += std::fabs(p.MeanStress) * plaworkcoef * dEp / density;
}

void CMatJohnsonCook_1D::UpdateDamage(CGaussPoint* point, double dD, double residual)
{
    CGaussPoint& p = *point;
    const double D0 = p[MPM::Damage];
    // With residual 0 the divisor in the last line would be zero for D0 = 1.
    if (D0 >= 1.0)
        return;
    double D = D0 + dD;
    // The cap gives exactly 1, which the equality test in UpdateStress relies on.
    if (D >= 1.0)
        D = 1.0;
    p[MPM::Damage] = D;
    if (residual >= 1.0)
        return;
    const double now = residual * D + 1.0 - D;
    p[MPM::DamagedShearModulus] = ShearModulus * now;
    // The stress already carries the loss from D0, so only the ratio of new to old factor is
    // applied. With residual 0, going from D0 = 0.2 to D = 0.4 multiplies it by 0.6 / 0.8 = 0.75.
    p.MeanStress *= now / (residual * D0 + 1.0 - D0);
}

void CMatJohnsonCook_1D::UpdateStress(double (&de)[6], double (&)[6], CGaussPoint* point, double oldVolume, double dt,
                                      double density, double, double cellSize)
{
    CGaussPoint& p = *point;
    const double d = de[0];
    const double old = p.MeanStress;
    double sigma = old + Young * d;
    double Tstar = 0.0;
    double dEp = 0.0;
    bool plastic = false;
    // The temperature at the start of the step sets the softening; the heat of this step is added
    // last and acts from the next step on.
    const double T = p[MPM::Temperature];
    bool melted;
    const double homologous = JohnsonCookFlow::Homologous((T - roomt) * melt, melted);
    // epso * dt is the plastic strain of one step at the reference rate: with epso = 1 and dt =
    // 1e-6, dEp = 1e-5 is a rate ratio of 10.
    const JohnsonCookFlow::Law law{Yield0, B, n, C, epso * dt, JohnsonCookFlow::Softening(homologous, m)};
    if (JohnsonCookReturn(p, law, sigma, dEp)) {
        if (melted)
            p.Eroded = true;
        Tstar = homologous;
        if (sigma <= 0.0 && Warnings.First("!!! warning: yield stress less than ZERO in JC"))
            Out() << "!!! warning: yield stress less than ZERO in JC: " << sigma << " " << T << "\n";
        plastic = true;
    }
    p.MeanStress = sigma;
    BarTail(p, old, oldVolume, d, dt, density, cellSize, de);
    // A point that has failed by now takes neither damage nor heat from this step.
    if (p.Failed)
        return;
    if (D1 > SmallestNormal) {
        // The bar's equivalent stress is the magnitude of its axial stress.
        const double seq = std::fabs(p.MeanStress);
        // The stress ratio is 1 in tension and -1 in compression, and 1e-20 avoids 0 / 0 at zero
        // stress. For ef = 0.5, dEp = 0.01 adds 0.02 to the damage; an elastic step has dEp = 0
        // and adds nothing.
        const double ef = (D1 + D2 * std::exp(D3 * p.MeanStress / (seq + 1e-20))) * (1.0 + D5 * Tstar);
        UpdateDamage(point, dEp / ef, 0.0);
        if (p[MPM::Damage] == 1.0)
            p.Eroded = true;
    }
    UpdateTemperature(point, d, density, plastic, dEp);
}

bool CMatJohnsonCook_1D::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatLinHarElaPlastic_1D::Serialize(f);
    // After Initialize, melt is written in its reciprocal form. Unserialize does not convert it,
    // so it comes back ready for UpdateStress.
    JohnsonCookRecords::Write(f, *this);
    MatRecord::WriteDouble(f, "plaworkcoef", plaworkcoef);
    return MatRecord::EndGroup(f, ok);
}

bool CMatJohnsonCook_1D::Unserialize(CDatabaseFile& f)
{
    std::vector<MatRecord::NamedDouble> records = JohnsonCookRecords::All(*this);
    records.push_back({"plaworkcoef", &plaworkcoef});
    return CMatLinHarElaPlastic_1D::Unserialize(f) && MatRecord::ReadDoubles(f, records);
}

void CMatJohnsonCook_1D::Write(std::ostream& os)
{
    WriteHeader(os);
    os << "Density     " << "E           " << "Poisson     " << "\n";
    os << Dens << " " << Young << " " << Poisson << " " << "\n";
    os << "SigY        " << "B           " << "C           " << "n           " << "m           " << "\n";
    os << Yield0 << " " << B << " " << C << " " << n << " " << m << "\n";
    os << "RoomT       " << "MeltT       " << "epso        " << "\n";
    os << roomt << " " << melt << "  " << epso << "\n";
    WriteVolumeLines(os);
    if (ComputeTemperature != 0.0) {
        os << "PlasticWorkCoefficient" << "\n";
        os << plaworkcoef << "\n";
    }
    WriteFailedType(os);
    os << "\n";
    CMatGeneric::Write(os);
}

// -------------------------------------------------------- SimJohnsonCook_1D

CMatSimJohnsonCook_1D::CMatSimJohnsonCook_1D()
{
    ModelName = "ISO-Plasticity: Simplified JC";
    RestartName = "ISO-Plasticity_1D: Simplified JC";
    ParameterMap["B"] = &B;
    ParameterMap["n"] = &n;
    ParameterMap["C"] = &C;
    ParameterMap["epso"] = &epso;
}

bool CMatSimJohnsonCook_1D::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatElastic_1D::Initialize(prop))
        return false;
    if (epso == 0.0) {
        Out() << "*** Input Error *** epso is mandatory for SJC material model" << "\n";
        return false;
    }
    return true;
}

void CMatSimJohnsonCook_1D::UpdateStress(double (&de)[6], double (&)[6], CGaussPoint* point, double oldVolume,
                                         double dt, double density, double, double cellSize)
{
    CGaussPoint& p = *point;
    const double d = de[0];
    const double old = p.MeanStress;
    double sigma = old + Young * d;
    // Softening is fixed at 1, so this model neither reads nor changes the temperature.
    const JohnsonCookFlow::Law law{Yield0, B, n, C, epso * dt, 1.0};
    double dEp = 0.0;
    // JohnsonCookReturn must stay the first operand: it does the plastic update itself, and the
    // tests after it need the returned sigma.
    if (JohnsonCookReturn(p, law, sigma, dEp) && sigma < 0.0 &&
        Warnings.First("!!! warning: yield stress less than ZERO in SJC"))
        Out() << "!!! warning: yield stress less than ZERO in SJC: " << sigma << "\n";
    p.MeanStress = sigma;
    BarTail(p, old, oldVolume, d, dt, density, cellSize, de);
}

bool CMatSimJohnsonCook_1D::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatLinHarElaPlastic_1D::Serialize(f);
    // Unserialize uses the same Simplified list, so a constant added there is both written and
    // read.
    MatRecord::WriteDoubles(f, JohnsonCookRecords::Simplified(*this));
    return MatRecord::EndGroup(f, ok);
}

bool CMatSimJohnsonCook_1D::Unserialize(CDatabaseFile& f)
{
    return CMatLinHarElaPlastic_1D::Unserialize(f) && MatRecord::ReadDoubles(f, JohnsonCookRecords::Simplified(*this));
}

void CMatSimJohnsonCook_1D::Write(std::ostream& os)
{
    WriteHeader(os);
    os << "Density     " << "E           " << "Poisson     " << "\n";
    os << Dens << " " << Young << " " << Poisson << " " << "\n";
    os << "SigY        " << "B           " << "C           " << "n           " << "epso        " << "\n";
    os << Yield0 << " " << B << " " << C << " " << n << " " << epso << " " << "\n";
    WriteFailedType(os);
    os << "\n";
    CMatGeneric::Write(os);
}
