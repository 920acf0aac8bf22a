/*
 * Updates pressure, energy and viscous stress for two models that rely on an equation of state: a
 * burning explosive and a fluid without strength. Both form a trial energy from the old mean
 * stress, hand it to the EOS together with the half volume change, and then complete the work with
 * the new mean stress. Viscous stress is rebuilt from the strain rate at each step, and its point
 * properties are registered when a viscosity is set. Initialize and Unserialize both fail without
 * an EOS.
 */
#include "material/MatFluid.h"

#include "domain/GZFile.h"
#include "material/MatHelpers.h"
#include "material/RecordIO.h"

#include <cmath>

namespace {

using MatPoint::LoadDeviator;

// Work of the viscous deviator over the step: 0.25 (V + Vold) sum (old + new) de.
inline double ViscousWork(CGaussPoint& p, const double (&old)[6], const double (&de)[6], double Vsum)
{
    double sn[6];
    LoadDeviator(p, sn);
    return MatPoint::DeviatoricWork(old, sn, de, Vsum);
}

const MPM::ExtraParticleProperty ViscousIds[6] = {MPM::DevStressXX, MPM::DevStressXY, MPM::DevStressXZ,
                                                  MPM::DevStressYY, MPM::DevStressYZ, MPM::DevStressZZ};

} // namespace

// ------------------------------------------------------------ HighExpBurn

CMatHighExpBurn::CMatHighExpBurn()
{
    ModelName = "Explosive: High explosive burn";
    ParameterMap["D"] = &D;
    ParameterMap["beta"] = &beta;
    ParameterMap["PCJ"] = &PCJ;
    ParameterMap["mu"] = &mu;
    ParticleProperties.push_back(MPM::DetonationTime);
}

void CMatHighExpBurn::AddDeviatoricProperties()
{
    ParticleProperties.insert(ParticleProperties.end(), std::begin(ViscousIds), std::end(ViscousIds));
}

bool CMatHighExpBurn::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatGeneric::Initialize(prop))
        return false;
    if (!EOS) {
        Out() << "*** EOS mandatory for Explosive material model" << "\n";
        return false;
    }
    // A beta of 2 leaves F2 at zero in UpdateStress, so PCJ is not needed then. Otherwise the
    // message is printed and the set-up goes on.
    if (beta != 2.0 && PCJ < 2.2250738585072014e-308)
        Out() << "*** Invalid PCJ value" << "\n";
    // Density 1630, D 6930 and PCJ 2.1e10 give about 3.73, so F2 would reach 1 at a compression of
    // about 0.27. A PCJ of zero or less leaves F2coeff as it was.
    if (PCJ > 0.0)
        F2coeff = Dens * D * D / PCJ;
    EOS->C0 = D;
    if (mu > 0.0)
        AddDeviatoricProperties();
    return true;
}

// Sets the deviator from the strain rate instead of adding to it. de[3] to de[5] are engineering
// shears, hence the 0.5. dt must be nonzero.
void CMatHighExpBurn::ViscosityDeviatoric(double (&de)[6], double dt, CGaussPoint* point)
{
    CGaussPoint& p = *point;
    const double m = (de[0] + de[1] + de[2]) / 3.0;
    p[MPM::DevStressXX] = mu * (de[0] - m) / dt;
    p[MPM::DevStressYY] = mu * (de[1] - m) / dt;
    p[MPM::DevStressZZ] = mu * (de[2] - m) / dt;
    p[MPM::DevStressYZ] = 0.5 * mu * de[3] / dt;
    p[MPM::DevStressXZ] = 0.5 * mu * de[4] / dt;
    p[MPM::DevStressXY] = 0.5 * mu * de[5] / dt;
}

void CMatHighExpBurn::UpdateStress(double (&de)[6], double (&)[6], CGaussPoint* point, double oldVolume, double dt,
                                   double density, double, double cellSize)
{
    CGaussPoint& p = *point;
    const double sigmaOld = p.MeanStress;
    const double V = p.Volume;
    // Half the volume change, so that old and new mean stress each take one half of the
    // trapezoidal work.
    const double h = (V - oldVolume) / 2.0;
    const double trace = de[0] + de[1] + de[2];
    if (VarSoundspeed != 0.0)
        p.SoundSpeed = SoundSpeed(density, point);

    const double detonation = p[MPM::DetonationTime];
    double F1 = detonation < cttime ? (cttime - detonation) * F1coeff : 0.0;
    double F2 = 0.0;
    // Volume of the same mass at the reference density, so V / V0 equals Dens / density.
    const double V0 = V * density / Dens;
    // Chooses the burn rule: 1 uses compression alone, 0 the larger of time and compression, and
    // other values such as 2 time alone.
    if (beta == 1.0) {
        F2 = (1.0 - V / V0) * F2coeff;
        F1 = 0.0;
    } else if (beta == 0.0) {
        F2 = (1.0 - V / V0) * F2coeff;
    }
    if (F1 > 1.0)
        F1 = 1.0;
    // Close to full burn the fraction jumps to 1: F1 = 0.4 and F2 = 0.97 give F = 1.
    if (F2 > 0.95)
        F2 = 1.0;
    const double F = F1 > F2 ? F1 : F2;

    if (F >= 0.0001) {
        double q = 0.0;
        if (sigmaOld < 0.0) {
            const double rate = trace / dt;
            q = BulkV->Bulkq(density, rate, p.SoundSpeed, cellSize);
            p.SoundSpeed = BulkV->SoundSpeedViscosity(rate, p.SoundSpeed, cellSize);
        }
        p.ArtificialViscosity = q;
        // Trial energy with the old half of the work: sigmaOld = -10, q = 1 and h = -0.05 add 0.6.
        // The new half follows once sigma is known; q is counted twice here since it acts on both
        // halves.
        const double E = (sigmaOld - 2.0 * q) * h + p.InternalEnergy;
        p.InternalEnergy = E;
        const double sigma = F * EOS->UpdatePressure(Dens, density, point, h, E);
        p.MeanStress = sigma;
        p.InternalEnergy = E + h * sigma;
    }

    if (mu > 0.0) {
        double old[6];
        LoadDeviator(p, old);
        ViscosityDeviatoric(de, dt, point);
        p.InternalEnergy += ViscousWork(p, old, de, V + oldVolume);
    }
}

bool CMatHighExpBurn::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatGeneric::Serialize(f);
    MatRecord::WriteDoubles(f, {{"D", &D}, {"F1coeff", &F1coeff}, {"cttime", &cttime}});
    // Stored as an 8-bit integer, enough for the values 0, 1 and 2; a fraction is lost.
    MatRecord::WriteInt8(f, "beta", MatRecord::TruncToInt8(beta));
    MatRecord::WriteDoubles(f, {{"PCJ", &PCJ}, {"mu", &mu}});
    return MatRecord::EndGroup(f, ok);
}

bool CMatHighExpBurn::Unserialize(CDatabaseFile& f)
{
    if (!CMatGeneric::Unserialize(f))
        return false;
    const bool ok = MatRecord::ReadGroup(f, [&](const std::string& name, CDatabaseFile::DataType type) {
        if (name == "beta" && type == CDatabaseFile::TypeInt8) {
            beta = f.ReadInt8();
            return true;
        }
        return MatRecord::ReadNamedDouble(
            f, type, name, {{"D", &D}, {"F1coeff", &F1coeff}, {"cttime", &cttime}, {"PCJ", &PCJ}, {"mu", &mu}});
    });
    if (!ok)
        return false;
    if (!EOS) // the burn needs its equation of state
        return false;
    // F2coeff, the EOS value and the viscous properties are not stored here, so the steps of
    // Initialize are repeated.
    if (PCJ > 0.0)
        F2coeff = Dens * D * D / PCJ;
    EOS->C0 = D;
    if (mu > 0.0)
        AddDeviatoricProperties();
    return true;
}

void CMatHighExpBurn::Write(std::ostream& os)
{
    WriteHeader(os);
    os << "Density     D           Viscosity  " << "\n";
    os << Dens << " " << D << " " << mu << " " << "\n";
    WriteVolumeLines(os);
    os << "\n";
    CMatGeneric::Write(os);
}

// ------------------------------------------------------------------- Null

CMatNull::CMatNull()
{
    ModelName = "Null: Null material model";
    ParameterMap["mu"] = &mu;
    ParameterMap["pmin"] = &pmin;
    ParameterMap["ck"] = &ck;
    ParameterMap["nn"] = &nn;
}

void CMatNull::AddDeviatoricProperties()
{
    ParticleProperties.insert(ParticleProperties.end(), std::begin(ViscousIds), std::end(ViscousIds));
}

bool CMatNull::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatGeneric::Initialize(prop))
        return false;
    if (!EOS) {
        Out() << "EOS needed for Null material model" << "\n";
        return false;
    }
    // ViscosityDeviatoric tests mu first, so with both set ck would have no effect.
    if (mu > 0.0 && ck > 0.0) {
        Out() << "You can't set the material as both Newton and non-Newton" << "\n";
        return false;
    }
    if (mu > 0.0 || ck > 0.0)
        AddDeviatoricProperties();
    return true;
}

void CMatNull::ViscosityDeviatoric(double (&de)[6], double dt, CGaussPoint* point)
{
    CGaussPoint& p = *point;
    const double m = (de[0] + de[1] + de[2]) / 3.0;
    if (mu > 0.0) {
        p[MPM::DevStressXX] = mu * (de[0] - m) / dt;
        p[MPM::DevStressYY] = mu * (de[1] - m) / dt;
        p[MPM::DevStressZZ] = mu * (de[2] - m) / dt;
        p[MPM::DevStressYZ] = 0.5 * mu * de[3] / dt;
        p[MPM::DevStressXZ] = 0.5 * mu * de[4] / dt;
        p[MPM::DevStressXY] = 0.5 * mu * de[5] / dt;
    } else if (ck > 0.0) {
        // The sign is taken out because pow of a negative base with a fractional exponent gives
        // NaN: ck = 2, nn = 0.5 and d / dt = -4 give -4.
        auto normal = [&](double d) { return (d >= 0.0 ? 1.0 : -1.0) * ck * std::pow(std::fabs(d) / dt, nn); };
        auto shear = [&](double g) { return (g >= 0.0 ? 1.0 : -1.0) * ck * std::pow(0.5 * std::fabs(g) / dt, nn); };
        p[MPM::DevStressXX] = normal(de[0] - m);
        p[MPM::DevStressYY] = normal(de[1] - m);
        p[MPM::DevStressZZ] = normal(de[2] - m);
        p[MPM::DevStressYZ] = shear(de[3]);
        p[MPM::DevStressXZ] = shear(de[4]);
        p[MPM::DevStressXY] = shear(de[5]);
    }
}

void CMatNull::UpdateStress(double (&de)[6], double (&)[6], CGaussPoint* point, double oldVolume, double dt,
                            double density, double, double cellSize)
{
    CGaussPoint& p = *point;
    const double sigmaOld = p.MeanStress;
    const double trace = de[0] + de[1] + de[2];
    const double h = (p.Volume - oldVolume) / 2.0;
    if (VarSoundspeed != 0.0)
        p.SoundSpeed = SoundSpeed(density, point);

    double q = 0.0;
    if (sigmaOld < 0.0) {
        const double rate = trace / dt;
        q = BulkV->Bulkq(density, rate, p.SoundSpeed, cellSize);
        p.SoundSpeed = BulkV->SoundSpeedViscosity(rate, p.SoundSpeed, cellSize);
    }
    p.ArtificialViscosity = q;

    const double Estar = (sigmaOld - 2.0 * q) * h + p.InternalEnergy;
    // A negative trial energy is cut to zero before the EOS gets it.
    const double Eplus = Estar >= 0.0 ? Estar : 0.0;
    p.MeanStress = EOS->UpdatePressure(Dens, density, point, h, Eplus);
    // Tension limit: a mean stress above -pmin is dropped to zero and the volume goes back to that
    // at the reference density Dens. With pmin = -1.0e100 the limit lies at 1.0e100 and is out of
    // reach in practice.
    if (p.MeanStress > -pmin) {
        p.Volume = p.Volume * density / Dens;
        p.MeanStress = 0.0;
    }
    double u = h * p.MeanStress + Eplus;
    if (mu > 0.0 || ck > 0.0) {
        double old[6];
        LoadDeviator(p, old);
        ViscosityDeviatoric(de, dt, point);
        u += ViscousWork(p, old, de, p.Volume + oldVolume);
    }
    p.InternalEnergy = u >= 0.0 ? u : 0.0;
}

bool CMatNull::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatGeneric::Serialize(f);
    if (mu > 0.0)
        MatRecord::WriteDouble(f, "mu", mu);
    // The value -1.0e100 marks an unset limit and gets no record; mu and ck likewise are written
    // just when positive.
    if (pmin != -1.0e100)
        MatRecord::WriteDouble(f, "pmin", pmin);
    if (ck > 0.0) {
        MatRecord::WriteDoubles(f, {{"ck", &ck}, {"nn", &nn}});
    }
    return MatRecord::EndGroup(f, ok);
}

bool CMatNull::Unserialize(CDatabaseFile& f)
{
    if (!CMatGeneric::Unserialize(f))
        return false;
    if (!MatRecord::ReadDoubles(f, {{"mu", &mu}, {"pmin", &pmin}, {"ck", &ck}, {"nn", &nn}}) || !EOS)
        return false;
    // Same condition as in Initialize, so a restarted viscous fluid also has its stress components
    // registered.
    if (mu > 0.0 || ck > 0.0)
        AddDeviatoricProperties();
    return true;
}

void CMatNull::Write(std::ostream& os)
{
    WriteHeader(os);
    os << "Density     " << "MaxVolFac   " << "MinVolFac   " << "\n";
    os << Dens << " " << MaxVolFactor << " " << MinVolFactor << "\n";
    os << "\n";
    CMatGeneric::Write(os);
}
