/*
 * Computes the plastic part of the stress update for a family of metal-like materials, and reads,
 * checks, saves and reports their parameters. Initialize must succeed before any update, because
 * it derives or checks the values the updates divide by. Except for the shell model, UpdateStress
 * passes its own object to PlasticUpdate, which builds an elastic trial stress and calls back
 * FlowCorrection to pull it onto the yield surface. The shell model runs its own iteration on the
 * thickness strain instead. History such as yield stress, plastic strain, damage and temperature
 * lives in the point, while the material holds the constants.
 */
#include "material/MatPlastic.h"

#include "material/JohnsonCookRecords.h"

#include <algorithm>

// ------------------------------------------------------------- ElaPlastic

CMatElaPlastic::CMatElaPlastic()
{
    ModelName = "ISO-Plasticity: Elastic-perfectly plasticity";
    // The map holds the addresses of the fields, so a value stored through it lands directly in
    // this object. A copied map would still point at the fields of the object it was copied from.
    ParameterMap["Yield0"] = &Yield0;
    ParameterMap["PlasticWorkCoefficient"] = &PlasticWorkCoefficient;
    ParticleProperties.push_back(MPM::YieldStress);
    ParticleProperties.push_back(MPM::EffectivePlasticStrain);
}

bool CMatElaPlastic::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatIsotropic::Initialize(prop))
        return false;
    // Written as a negated comparison so that zero, negative and NaN all fail. UpdateTemperature
    // divides by SpecHeat, hence the check applies only when heating is on.
    if (ComputeTemperature != 0.0 && !(SpecHeat > 0.0)) {
        Out() << "*** Input Error *** SpecHeat is mandatory for " << ModelName << " when ComputeTemperature is on"
              << "\n";
        return false;
    }
    return true;
}

void CMatElaPlastic::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume,
                                  double dt, double density, double mass, double cellSize)
{
    PlasticUpdate(*this, de, dw, point, oldVolume, dt, density, mass, cellSize);
}

// Radial return without hardening: the trial deviator keeps its direction and is shrunk until its
// equivalent stress is Yield0. With Yield0 = 200 and a trial of 250, r is 0.8 and the equivalent
// stress ends at 200. The mean stress is left alone, since this yield condition does not depend on
// it.
bool CMatElaPlastic::FlowCorrection(CGaussPoint& p, double, double& dEp, double&)
{
    const double seq = p[MPM::EquivalentStress];
    // A trial exactly on the yield surface counts as elastic. So does a NaN trial, because the
    // comparison is then false.
    if (!(Yield0 < seq))
        return false;
    dEp = (seq - p[MPM::YieldStress]) / (3.0 * ShearModulus);
    p[MPM::EffectivePlasticStrain] += dEp;
    const double r = Yield0 / seq;
    MatPoint::ScaleDeviator(p, r);
    p[MPM::EquivalentStress] = seq * r;
    return true;
}

// Shared by both Johnson-Cook models, which differ only in the law they pass in. Y is a reference
// into the point, so after a successful Step it is already the new flow stress and Y / seq is the
// ratio that brings the trial deviator onto it. seq must therefore be read before Step and kept as
// the trial value.
bool CMatElaPlastic::JohnsonCookReturn(CGaussPoint& p, const JohnsonCookFlow::Law& law, double& dEp)
{
    const double seq = p[MPM::EquivalentStress];
    double& Y = p[MPM::YieldStress];
    if (!JohnsonCookFlow::Step(law, seq, 3.0 * ShearModulus, p[MPM::EffectivePlasticStrain], Y, dEp))
        return false;
    MatPoint::ScaleDeviator(p, Y / seq);
    p[MPM::EquivalentStress] = Y;
    return true;
}

// The stored deviator already carries the reduction for the old damage, so only the ratio of new
// to old reduction is applied. With residual 0, damage going from 0.2 to 0.4 gives now = 0.6,
// before = 0.8 and k = 0.75. The modulus is instead recomputed from the undamaged ShearModulus,
// here to 0.6 of it.
void CMatElaPlastic::UpdateDamage(CGaussPoint* point, double dD, double residual)
{
    CGaussPoint& p = *point;
    const double D0 = p[MPM::Damage];
    // Besides saving work, this keeps the division below sound: with D0 under 1 and a residual
    // that is not negative, before is greater than zero.
    if (D0 >= 1.0)
        return;
    double D = D0 + dD;
    // The clamp stores exactly 1.0, which CMatJohnsonCook::AfterFailureCheck relies on when it
    // compares the damage with == to decide on erosion.
    if (D >= 1.0)
        D = 1.0;
    p[MPM::Damage] = D;
    // A residual of 1 or more means damage is recorded without softening the material.
    if (residual >= 1.0)
        return;
    const double now = residual * D + 1.0 - D;
    const double before = residual * D0 + 1.0 - D0;
    p[MPM::DamagedShearModulus] = ShearModulus * now;
    const double k = now / before;
    MatPoint::ScaleDeviator(p, k);
    p[MPM::EquivalentStress] *= k;
}

bool CMatElaPlastic::Serialize(CDatabaseFile& f)
{
    // The base group goes first and this class's values follow, the order in which Unserialize
    // reads them. A failure in the base does not stop the writing here; it is carried on to
    // EndGroup through ok.
    const bool ok = CMatIsotropic::Serialize(f);
    MatRecord::WriteDoubles(f, {{"Yield0", &Yield0}, {"PlasticWorkCoefficient", &PlasticWorkCoefficient}});
    return MatRecord::EndGroup(f, ok);
}

bool CMatElaPlastic::Unserialize(CDatabaseFile& f)
{
    return CMatIsotropic::Unserialize(f) &&
           MatRecord::ReadDoubles(f, {{"Yield0", &Yield0}, {"PlasticWorkCoefficient", &PlasticWorkCoefficient}});
}

void CMatElaPlastic::WriteDensityLines(std::ostream& os)
{
    os << "Density     " << "E           " << "Poisson     " << "\n";
    os << Dens << " " << Young << " " << Poisson << " " << "\n";
}

void CMatElaPlastic::WriteTemperatureLines(std::ostream& os)
{
    if (ComputeTemperature == 0.0)
        return;
    os << "RoomT       TemperatureCoefficient PlasticWorkCoefficient" << "\n";
    os << roomt << " " << TemperatureCoefficient << "            " << PlasticWorkCoefficient << "\n";
}

void CMatElaPlastic::Write(std::ostream& os)
{
    // Each title line must list its columns in the order of the value line after it. The blank
    // line separates the model's own block from what CMatGeneric::Write adds.
    WriteHeader(os);
    os << "Density     E           Poisson         SigY" << "\n";
    os << Dens << " " << Young << " " << Poisson << " " << Yield0 << "\n";
    WriteVolumeLines(os);
    WriteTemperatureLines(os);
    WriteFailedType(os);
    os << "\n";
    CMatGeneric::Write(os);
}

// -------------------------------------------------------------- IsoHarden

CMatIsoHarden::CMatIsoHarden()
{
    ModelName = "ISO-Plasticity: Isotropic hardening plasticity";
    ParameterMap["TangMod"] = &TangMod;
}

bool CMatIsoHarden::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatElaPlastic::Initialize(prop))
        return false;
    // PlaMod divides by Young - TangMod, which would be zero for equal moduli and negative for a
    // larger TangMod.
    if (TangMod >= Young) {
        Out() << "*** Input Error *** TangMod must be less than Young" << "\n";
        return false;
    }
    // Turns the slope of the total stress-strain curve into the slope against plastic strain
    // alone, which is what FlowCorrection needs. Young = 200 and TangMod = 40 give 200 * 40 / 160
    // = 50; TangMod = 0 gives 0, which is perfect plasticity.
    PlaMod = Young * TangMod / (Young - TangMod);
    return true;
}

// The body repeats the base's, but *this has another type here, so PlasticUpdate picks up this
// class's FlowCorrection and ViscousSoundSpeed. These are not virtual; without this override the
// base's versions would run.
void CMatIsoHarden::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume,
                                 double dt, double density, double mass, double cellSize)
{
    PlasticUpdate(*this, de, dw, point, oldVolume, dt, density, mass, cellSize);
}

bool CMatIsoHarden::FlowCorrection(CGaussPoint& p, double, double& dEp, double&)
{
    const double seq = p[MPM::EquivalentStress];
    double& Y = p[MPM::YieldStress];
    if (!(Y < seq))
        return false;
    // The excess stress is shared between the elastic drop, 3G per unit of plastic strain, and the
    // rise of the yield stress, PlaMod per unit. With 3G = 300, PlaMod = 100, Y = 200 and a trial
    // of 240, dEp is 40 / 400 = 0.1, Y becomes 210 and r is 0.875, so both meet at 210.
    dEp = (seq - Y) / (3.0 * ShearModulus + PlaMod);
    p[MPM::EffectivePlasticStrain] += dEp;
    Y += PlaMod * dEp;
    const double r = Y / seq;
    if (!(r < 1.0))
        return false;
    MatPoint::ScaleDeviator(p, r);
    p[MPM::EquivalentStress] = seq * r;
    return true;
}

bool CMatIsoHarden::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatElaPlastic::Serialize(f);
    MatRecord::WriteDoubles(f, {{"TangMod", &TangMod}, {"PlaMod", &PlaMod}});
    return MatRecord::EndGroup(f, ok);
}

bool CMatIsoHarden::Unserialize(CDatabaseFile& f)
{
    return CMatElaPlastic::Unserialize(f) && MatRecord::ReadDoubles(f, {{"TangMod", &TangMod}, {"PlaMod", &PlaMod}});
}

void CMatIsoHarden::WriteHardeningLines(std::ostream& os)
{
    os << "Density     " << "E           " << "Poisson     " << "SigY        " << "TangMod " << "\n";
    os << Dens << " " << Young << " " << Poisson << " " << Yield0 << " " << TangMod << "\n";
}

void CMatIsoHarden::Write(std::ostream& os)
{
    WriteHeader(os);
    WriteHardeningLines(os);
    WriteVolumeLines(os);
    WriteTemperatureLines(os);
    WriteFailedType(os);
    os << "\n";
    CMatGeneric::Write(os);
}

// --------------------------------------------------------- ShellIsoHarden

CMatShellIsoHarden::CMatShellIsoHarden()
{
    ModelName = "ISO-Plasticity: Isotropic hardening plasticity for shell";
    ParameterMap["Kappa"] = &Kappa;
}

// These constants are not part of the saved record, so Initialize and Unserialize both call this
// once ShearModulus and Poisson are set. A shear modulus of 80 with a Poisson ratio of 0.25 gives
// Lambda = 40 / 0.5 = 80. The ratio must stay below 0.5, where the divisor vanishes.
void CMatShellIsoHarden::Derive()
{
    TwoG = 2.0 * ShearModulus;
    KappaG = Kappa * ShearModulus;
    Lambda = 2.0 * ShearModulus * Poisson / (1.0 - 2.0 * Poisson);
}

bool CMatShellIsoHarden::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatIsoHarden::Initialize(prop))
        return false;
    Derive();
    return true;
}

// Works only on its arguments and always starts from the old stress, so the secant loop can call
// it again with another de[2] without increments piling up. Kappa scales only the two transverse
// shears, yz and xz. Shear terms use G rather than 2G because de[3] to de[5] are engineering
// strains.
void CMatShellIsoHarden::ElasticStressTrial(const double (&de)[6], const double (&sOld)[6], double smOld,
                                            double (&sOut)[6], double& smOut) const
{
    const double dv = de[0] + de[1] + de[2];
    smOut = smOld + BulkModulus * dv;
    const double G = ShearModulus;
    for (int i = 0; i < 3; ++i)
        sOut[i] = sOld[i] + 2.0 * G * (de[i] - dv / 3.0);
    sOut[3] = sOld[3] + KappaG * de[3];
    sOut[4] = sOld[4] + KappaG * de[4];
    sOut[5] = sOld[5] + G * de[5];
}

// Applies the same deviatoric increments as ElasticStressTrial, but straight to the point and
// without the mean stress. A change to one formula needs the same change in the other.
void CMatShellIsoHarden::ElasticDeviatoric(double (&de)[6], double (&)[6], CGaussPoint* point)
{
    CGaussPoint& p = *point;
    const double G = ShearModulus;
    const double m = (de[0] + de[1] + de[2]) / 3.0;
    p[MPM::DevStressXX] += 2.0 * G * (de[0] - m);
    p[MPM::DevStressYY] += 2.0 * G * (de[1] - m);
    p[MPM::DevStressZZ] += 2.0 * G * (de[2] - m);
    p[MPM::DevStressYZ] += KappaG * de[3];
    p[MPM::DevStressXZ] += KappaG * de[4];
    p[MPM::DevStressXY] += G * de[5];
}

void CMatShellIsoHarden::ExtractStress(CGaussPoint* point, double (&s)[6], double& sm) const
{
    MatPoint::LoadDeviator(*point, s);
    sm = point->MeanStress;
}

void CMatShellIsoHarden::DepositStress(const double (&s)[6], double sm, CGaussPoint* point) const
{
    MatPoint::StoreDeviator(*point, s);
    point->MeanStress = sm;
}

// The incoming de[2] is overwritten, since the thickness strain is the unknown here, and the spin
// is not used. Everything that depends on the volume change (viscosity, work, heating) therefore
// has to come after the thickness strain is settled.
void CMatShellIsoHarden::UpdateStress(double (&de)[6], double (&)[6], CGaussPoint* point, double oldVolume,
                                      double dt, double density, double, double cellSize)
{
    CGaussPoint& p = *point;
    double so[6];
    double smOld;
    ExtractStress(point, so, smOld);
    const double halfDV = 0.5 * (p.Volume - oldVolume);
    const double Vsum = p.Volume + oldVolume;

    // Solves the elastic condition szz + mean stress = 0 for de[2] in closed form. From zero
    // stress, with Lambda = 80, a constrained modulus of 240 and de[0] = 0.003 alone, the sheet
    // thins by 80 * 0.003 / 240 = 0.001. If this trial does not yield, the answer is final.
    const double x0 = -(so[2] + smOld + Lambda * (de[0] + de[1])) / ConstrainedModulus;
    de[2] = x0;
    double st[6];
    double smt;
    ElasticStressTrial(de, so, smOld, st, smt);
    double seq = EquivalentStress6(st);
    double dEp = 0.0;
    bool plastic = false;
    double& Y = p[MPM::YieldStress];
    double sn[6];
    if (seq > Y) {
        // First secant point: the residual at the elastic guess once the deviator is scaled back
        // to yield. The mean stress is not scaled, so the elastic balance no longer holds.
        double fPrev = (Y / seq) * st[2] + smt;
        double xPrev = x0;
        // Second secant point: the thickness strain that keeps the volume constant, as fully
        // plastic flow would. The two guesses bracket the range between elastic and incompressible
        // response.
        de[2] = -(de[0] + de[1]);
        double r = 1.0;
        SecantPasses = 0;
        while (SecantPasses < MaxSecantPasses) {
            ++SecantPasses;
            const double xCur = de[2];
            ElasticStressTrial(de, so, smOld, st, smt);
            seq = EquivalentStress6(st);
            dEp = (seq - Y) / (3.0 * ShearModulus + PlaMod);
            r = Y / seq;
            const double f = r * st[2] + smt;
            // Secant step towards a zero residual. Residuals of 4 at -0.001 and -4 at -0.003 give
            // -0.002. The small addend keeps the divisor from being zero when two residuals
            // coincide.
            const double xNext = xPrev - (xCur - xPrev) * fPrev / (f - fPrev + 1e-12);
            de[2] = xNext;
            xPrev = xCur;
            fPrev = f;
            // The test is relative to the new strain, with 1e-6 added so that a strain near zero
            // can still pass. The stresses of the final pass belong to xCur while de[2] already
            // holds xNext, so at convergence they differ by no more than this tolerance. If the
            // pass limit is reached first, the last iterate is taken.
            if (std::fabs(xNext - xCur) / (std::fabs(xNext) + 1e-6) < 1e-4)
                break;
        }
        for (int i = 0; i < 6; ++i)
            sn[i] = r * st[i];
        // History is changed only after the loop, so each pass measures against the yield stress
        // at the start of the step.
        p[MPM::EffectivePlasticStrain] += dEp;
        Y += PlaMod * dEp;
        p[MPM::EquivalentStress] = r * seq;
        plastic = true;
    } else {
        for (int i = 0; i < 6; ++i)
            sn[i] = st[i];
        p[MPM::EquivalentStress] = seq;
    }
    DepositStress(sn, smt, point);

    double c = ModulusSoundSpeed(p, density, ConstrainedModulus, ShearModulus);
    const double dv = de[0] + de[1] + de[2];
    const double q = CompressionViscosity(p, c, dv, dt, density, cellSize);

    const double Msum = p.MeanStress + smOld - 2.0 * q;
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        sum += (so[i] + sn[i] + Msum) * de[i];
    for (int i = 3; i < 6; ++i)
        sum += (so[i] + sn[i]) * de[i];
    // The factor 0.25 is one half for averaging old and new stress times one half for averaging
    // old and new volume. Viscosity enters Msum twice for the same reason: it acts over the whole
    // step.
    double dE = 0.25 * Vsum * sum;
    CheckFailure(point, de);
    // A failed point books only the work of its mean stresses, replacing the full work above. Msum
    // was formed before RespondFailure runs, so it is not affected by what that call does to the
    // stress.
    if (p.Failed) {
        RespondFailure(point, de, oldVolume);
        dE = Msum * halfDV;
    }
    p.InternalEnergy += dE;
    if (ComputeTemperature != 0.0)
        UpdateTemperature(point, dv, density, plastic, dEp);
}

bool CMatShellIsoHarden::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatIsoHarden::Serialize(f);
    MatRecord::WriteDoubles(f, {{"TangMod", &TangMod}, {"PlaMod", &PlaMod}, {"Kappa", &Kappa}});
    return MatRecord::EndGroup(f, ok);
}

bool CMatShellIsoHarden::Unserialize(CDatabaseFile& f)
{
    if (!CMatIsoHarden::Unserialize(f) ||
        !MatRecord::ReadDoubles(f, {{"TangMod", &TangMod}, {"PlaMod", &PlaMod}, {"Kappa", &Kappa}}))
        return false;
    // The derived constants must be rebuilt after loading, because KappaG and Lambda enter every
    // trial stress.
    Derive();
    return true;
}

void CMatShellIsoHarden::Write(std::ostream& os)
{
    WriteHeader(os);
    WriteHardeningLines(os);
    os << "Shear Coefficient   " << "\n";
    os << Kappa << "\n";
    WriteVolumeLines(os);
    WriteTemperatureLines(os);
    WriteFailedType(os);
    os << "\n";
    CMatGeneric::Write(os);
}

// ------------------------------------------------------------ JohnsonCook

namespace {
// Smallest positive normal double. AfterFailureCheck compares D1 with it, so a D1 that is zero,
// negative or subnormal switches damage off.
constexpr double SmallestNormal = 2.2250738585072014e-308;
}

CMatJohnsonCook::CMatJohnsonCook()
{
    ModelName = "ISO-Plasticity: Johnson-Cook plasticity";
    ParameterMap["B"] = &B;
    ParameterMap["n"] = &n;
    ParameterMap["C"] = &C;
    ParameterMap["m"] = &m;
    ParameterMap["epso"] = &epso;
    ParameterMap["melt"] = &melt;
    ParameterMap["D1"] = &D1;
    ParameterMap["D2"] = &D2;
    ParameterMap["D3"] = &D3;
    ParameterMap["D4"] = &D4;
    ParameterMap["D5"] = &D5;
    // Zero marks the specific heat as not given; Initialize then insists on a positive value.
    SpecHeat = 0.0;
    ComputeTemperature = 1.0;
    ParticleProperties.push_back(MPM::Damage);
    ParticleProperties.push_back(MPM::DamagedShearModulus);
    ParticleProperties.push_back(MPM::Temperature);
}

bool CMatJohnsonCook::Initialize(CParseXMP::MaterialProp& prop)
{
    // Calls the isotropic set-up directly, because SpecHeat is needed here even with
    // ComputeTemperature off: this model's Heat calls UpdateTemperature without looking at that
    // switch. Both checks run before returning, so one run reports both mistakes.
    if (!CMatIsotropic::Initialize(prop))
        return false;
    bool ok = true;
    if (epso == 0.0) {
        Out() << "*** Input Error *** epso is mandatory for Johnson-Cook material model" << "\n";
        ok = false;
    }
    if (!(SpecHeat > 0.0)) {
        Out() << "*** Input Error *** SpecHeat is mandatory for Johnson-Cook material model" << "\n";
        ok = false;
    }
    return ok;
}

void CMatJohnsonCook::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume,
                                   double dt, double density, double mass, double cellSize)
{
    PlasticUpdate(*this, de, dw, point, oldVolume, dt, density, mass, cellSize);
}

// The law is rebuilt on each call because it depends on the step length and the point's
// temperature. With roomt = 293, melt = 1793 and T = 1043, the ratio passed to Homologous is 750 /
// 1500 = 0.5. On an elastic step Tstar keeps the caller's zero.
bool CMatJohnsonCook::FlowCorrection(CGaussPoint& p, double dt, double& dEp, double& Tstar)
{
    const double T = p[MPM::Temperature];
    bool melted;
    const double homologous = JohnsonCookFlow::Homologous((T - roomt) / (melt - roomt), melted);
    const JohnsonCookFlow::Law law{Yield0, B, n, C, epso * dt, JohnsonCookFlow::Softening(homologous, m)};
    if (!JohnsonCookReturn(p, law, dEp))
        return false;
    // Set only when the point also yields in this step. PlasticUpdate tests Failed right
    // afterwards, so a melted point takes the volumetric energy branch and then the failure
    // response in the same step.
    if (melted)
        p.Failed = true;
    Tstar = homologous;
    const double Y = p[MPM::YieldStress];
    if (Y <= 0.0 && Warnings.First("!!! warning: yield stress less than ZERO in JC"))
        Out() << "!!! warning: yield stress less than ZERO in JC: " << Y << " " << T << "\n";
    return true;
}

void CMatJohnsonCook::AfterFailureCheck(CGaussPoint& p, double dEp, double Tstar)
{
    if (p.Failed || !(D1 > SmallestNormal))
        return;
    // Strain to failure at the current stress state; each step uses up the fraction dEp / ef. With
    // D2 = 0, D5 = 0 and D1 = 0.05, an increment of 0.01 adds 0.2 to the damage. The 1e-20 avoids
    // dividing by a zero equivalent stress.
    const double ef =
        (D1 + D2 * std::exp(D3 * p.MeanStress / (p[MPM::EquivalentStress] + 1e-20))) * (1.0 + D5 * Tstar);
    // An elastic step comes here too with dEp = 0: the damage stays as it is, but
    // DamagedShearModulus is still refreshed. The residual of 0 lets the shear strength vanish
    // completely at full damage.
    UpdateDamage(&p, dEp / ef, 0.0);
    if (p[MPM::Damage] == 1.0)
        p.Eroded = true;
}

bool CMatJohnsonCook::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatElaPlastic::Serialize(f);
    JohnsonCookRecords::Write(f, *this);
    return MatRecord::EndGroup(f, ok);
}

bool CMatJohnsonCook::Unserialize(CDatabaseFile& f)
{
    return CMatElaPlastic::Unserialize(f) && MatRecord::ReadDoubles(f, JohnsonCookRecords::All(*this));
}

void CMatJohnsonCook::Write(std::ostream& os)
{
    WriteHeader(os);
    WriteDensityLines(os);
    os << "SigY        " << "B           " << "C           " << "n           " << "m           " << "\n";
    os << Yield0 << " " << B << " " << C << " " << n << " " << m << "\n";
    os << "RoomT       " << "MeltT       " << "SpecHeat    " << "epso        " << "\n";
    os << roomt << " " << melt << " " << SpecHeat << " " << epso << "\n";
    WriteVolumeLines(os);
    // Does not use WriteTemperatureLines, which would print the room temperature a second time.
    if (ComputeTemperature != 0.0) {
        os << "TemperatureCoefficient PlasticWorkCoefficient" << "\n";
        os << TemperatureCoefficient << "            " << PlasticWorkCoefficient << "\n";
    }
    WriteFailedType(os);
    os << "\n";
    CMatGeneric::Write(os);
}

// --------------------------------------------------------- SimJohnsonCook

CMatSimJohnsonCook::CMatSimJohnsonCook()
{
    ModelName = "ISO-Plasticity: Simplified JC";
    ParameterMap["B"] = &B;
    ParameterMap["n"] = &n;
    ParameterMap["C"] = &C;
    ParameterMap["epso"] = &epso;
}

bool CMatSimJohnsonCook::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatElaPlastic::Initialize(prop))
        return false;
    if (epso == 0.0) {
        Out() << "*** Input Error *** epso is mandatory for SJC material model" << "\n";
        return false;
    }
    return true;
}

void CMatSimJohnsonCook::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume,
                                      double dt, double density, double mass, double cellSize)
{
    PlasticUpdate(*this, de, dw, point, oldVolume, dt, density, mass, cellSize);
}

bool CMatSimJohnsonCook::FlowCorrection(CGaussPoint& p, double dt, double& dEp, double&)
{
    // The softening factor is fixed at 1, so temperature does not lower the flow stress, even when
    // ComputeTemperature is on and the point heats up.
    const JohnsonCookFlow::Law law{Yield0, B, n, C, epso * dt, 1.0};
    if (!JohnsonCookReturn(p, law, dEp))
        return false;
    const double Y = p[MPM::YieldStress];
    if (Y < 0.0 && Warnings.First("!!! warning: yield stress less than ZERO in SJC"))
        Out() << "!!! warning: yield stress less than ZERO in SJC: " << Y << "\n";
    return true;
}

bool CMatSimJohnsonCook::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatElaPlastic::Serialize(f);
    MatRecord::WriteDoubles(f, JohnsonCookRecords::Simplified(*this));
    return MatRecord::EndGroup(f, ok);
}

bool CMatSimJohnsonCook::Unserialize(CDatabaseFile& f)
{
    return CMatElaPlastic::Unserialize(f) && MatRecord::ReadDoubles(f, JohnsonCookRecords::Simplified(*this));
}

void CMatSimJohnsonCook::Write(std::ostream& os)
{
    WriteHeader(os);
    WriteDensityLines(os);
    os << "SigY        " << "B           " << "C           " << "n           " << "epso        " << "\n";
    os << Yield0 << " " << B << " " << C << " " << n << " " << epso << " " << "\n";
    WriteVolumeLines(os);
    WriteTemperatureLines(os);
    WriteFailedType(os);
    os << "\n";
    CMatGeneric::Write(os);
}
