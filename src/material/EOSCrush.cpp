/*
 * Evaluates mean stress and sound speed for two materials that remember how far they were
 * compacted. That memory lives in the Gauss point, as the largest compression or the peak
 * pressure, and each constructor requests its variable through ParticleProperties. Initialize or
 * Unserialize must run before any update, because both compute constants that the formulas divide
 * by or scale with. Pressures are positive in compression inside the formulas and change sign on
 * return. The P-alpha model leaves the actual pressure law to a separate solid model that it owns.
 */
#include "material/EOSCrush.h"

#include "material/EOSAnalytic.h"
#include "material/RecordIO.h"

#include <algorithm>
#include <cmath>

// ------------------------------------------------- Holmquist-Johnson-Cook

CEOSHolmquistJohnsonCook::CEOSHolmquistJohnsonCook()
{
    ModelName = "HolmquistJohnsonCook";
    ParameterMap["PCrush"] = &PCrush;
    ParameterMap["MuCrush"] = &MuCrush;
    ParameterMap["K1"] = &K1;
    ParameterMap["K2"] = &K2;
    ParameterMap["K3"] = &K3;
    ParameterMap["PLock"] = &PLock;
    ParameterMap["MuLock"] = &MuLock;
    ParameterMap["Poisson"] = &Poisson;
    ParticleProperties.push_back(MPM::MaxVolumetricStrain);
}

// Turns the input into the constants of the crush curve. With PCrush = 19, MuCrush = 0.01, K1 =
// 2000, PLock = 100 and MuLock = 0.05, ElasticBulk is 1900, MuPlock is 100 / 2000 + 0.05 = 0.1 and
// CrushSlope is 81 / 0.09 = 900.
bool CEOSHolmquistJohnsonCook::Derive()
{
    if (MuCrush == 0.0) {
        Out() << "*** INPUT ERROR *** MuCrush is mandatory for HJC material model" << "\n";
        return false;
    }
    ElasticBulk = PCrush / MuCrush;
    if (K1 == 0.0) {
        Out() << "*** INPUT ERROR *** Invalid crush curve for HJC EOS" << "\n";
        return false;
    }
    MuPlock = PLock / K1 + MuLock;
    // Equal strains would make the divisor zero both in CrushSlope and in Fraction.
    if (MuPlock == MuCrush) {
        Out() << "*** INPUT ERROR *** Invalid crush curve for HJC EOS" << "\n";
        return false;
    }
    CrushSlope = (PLock - PCrush) / (MuPlock - MuCrush);
    return true;
}

bool CEOSHolmquistJohnsonCook::Initialize(const std::map<std::string, double>& parameters, double density)
{
    if (!CEOSGeneric::Initialize(parameters, density))
        return false;
    // Must follow the base call, which fills the fields that Derive reads, and precede C0, which
    // needs ElasticBulk.
    if (!Derive())
        return false;
    // Longitudinal wave speed from bulk modulus and Poisson's ratio. For Poisson = 0.2 the factor
    // 3 * 0.8 / 1.2 is 2, so C0 is sqrt(2 * ElasticBulk / density); this replaces a C0 given as a
    // parameter.
    C0 = std::sqrt(3.0 * ElasticBulk * (1.0 - Poisson) / (density * (1.0 + Poisson)));
    return true;
}

// Compression that remains after unloading from x to zero pressure along the local unloading
// modulus. With the constants of the Derive example, x = 0.055 gives Pc = 59.5 and Ku = 1950, so
// about 0.0245 remains. At MuCrush the result is zero, which joins the elastic range without a
// jump.
double CEOSHolmquistJohnsonCook::PlasticPart(double x) const
{
    if (x <= MuCrush)
        return 0.0;
    if (x < MuPlock)
        return x - Pc(x) / Ku(x);
    return x - Pd(x) / K1;
}

// Picks the elastic, crushing or locked stage from both the current and the largest past
// compression, so a point that has once locked stays on the locked branch. A positive halfDV means
// expansion and selects the unloading line, which leaves the history untouched.
// PlasticVolumetricStrain receives only the increment of this call, hence the reset to zero at the
// start.
double CEOSHolmquistJohnsonCook::UpdatePressure(double rho0, double rho, CGaussPoint* point, double halfDV,
                                                double)
{
    const double mu = rho / rho0 - 1.0;
    Mu = mu;
    PlasticVolumetricStrain = 0.0;
    double& mmax = (*point)[MPM::MaxVolumetricStrain];

    // Within the elastic range the history is not raised, so loading and unloading follow the same
    // line.
    if (mu <= MuCrush && mmax <= MuCrush)
        return -ElasticBulk * mu;

    if (mu < MuPlock && mmax < MuPlock) {
        if (halfDV > 0.0) {
            // The lower clamp matters for a point that has not recorded any crushing: at MuCrush
            // the line starts from PCrush with slope ElasticBulk, which continues the elastic
            // line.
            const double mm = std::min(std::max(mmax, MuCrush), MuPlock);
            return -(Pc(mm) + Ku(mm) * (mu - mm));
        }
        const double result = -Pc(mu);
        // The increment below is measured from the onset of crushing, where the plastic part is
        // zero.
        if (mmax < MuCrush)
            mmax = MuCrush;
        if (mmax < mu) {
            // Has to be computed before mmax is overwritten, or the difference would be zero.
            PlasticVolumetricStrain = PlasticPart(mu) - PlasticPart(mmax);
            mmax = mu;
        }
        return result;
    }

    // Locked material unloads with the constant modulus K1 from the pressure at its largest
    // compression.
    if (halfDV > 0.0)
        return -(Pd(mmax) + K1 * (mu - mmax));
    const double result = -Pd(mu);
    if (mmax < MuCrush)
        mmax = MuCrush;
    if (mmax < mu) {
        PlasticVolumetricStrain = (mu - Pd(mu) / K1) - PlasticPart(mmax);
        mmax = mu;
    }
    return result;
}

// Repeats the stage selection of UpdatePressure but does not change the history. Here x has the
// role of halfDV: zero or negative counts as loading.
double CEOSHolmquistJohnsonCook::SoundSpeed(double rho0, double rho, CGaussPoint* point, double x)
{
    const double mu = rho / rho0 - 1.0;
    Mu = mu;
    const double mmax = (*point)[MPM::MaxVolumetricStrain];
    auto L = [&](double k) { return 3.0 * k * (1.0 - Poisson) / (rho * (1.0 + Poisson)); };
    // Shear share of the squared wave speed, (4/3) G / rho, with G expressed through K1 and
    // Poisson. It is added where the bulk share is taken from a tangent or an unloading modulus.
    const double S = 2.0 * K1 * (1.0 - 2.0 * Poisson) / (rho * (1.0 + Poisson));
    if (mu <= MuCrush && mmax <= MuCrush)
        return std::sqrt(L(ElasticBulk));
    const bool loading = x <= 0.0;
    if (mu < MuPlock && mmax < MuPlock) {
        if (loading)
            return std::sqrt(L(CrushSlope));
        return std::sqrt(S + Ku(mmax) / rho0);
    }
    if (loading) {
        // The bulk share below is the derivative of Pd with respect to density; the chain rule
        // through mubar and mu brings in the divisors 1 + MuLock and rho0.
        const double mubar = (mu - MuLock) / (1.0 + MuLock);
        return std::sqrt((3.0 * K3 * mubar * mubar + 2.0 * K2 * mubar + K1) / (rho0 * (1.0 + MuLock)) + S);
    }
    return std::sqrt(L(K1));
}

// Writes the base group first and then its own, the order in which Unserialize reads them. Derived
// constants are not stored.
bool CEOSHolmquistJohnsonCook::Serialize(CDatabaseFile& f)
{
    SerializeBase(f);
    MatRecord::WriteDoubles(f, {{"PCrush", &PCrush},
                                {"MuCrush", &MuCrush},
                                {"K1", &K1},
                                {"K2", &K2},
                                {"K3", &K3},
                                {"PLock", &PLock},
                                {"MuLock", &MuLock},
                                {"Poisson", &Poisson}});
    return MatRecord::EndGroup(f, true);
}

bool CEOSHolmquistJohnsonCook::Unserialize(CDatabaseFile& f)
{
    if (!CEOSGeneric::Unserialize(f))
        return false;
    const bool ok = MatRecord::ReadGroup(f, [&](const std::string& name, CDatabaseFile::DataType type) {
        auto it = ParameterMap.find(name);
        // C0 and E0 are in the map because the base constructor registers them, but they belong to
        // the base group and are refused here.
        if (it == ParameterMap.end() || name == "C0" || name == "E0")
            return false;
        MatRecord::ReadDouble(f, type, *it->second);
        return true;
    });
    // Rebuilds the constants missing from the record, so a degenerate crush curve makes the
    // restart fail as it does the set-up.
    return ok && Derive();
}

void CEOSHolmquistJohnsonCook::Write(std::ostream& os)
{
    os << "EOS Type: " << ModelName << "\n";
    os << "PCrush          MuCrush          K1          K2          K3          PLock           MuLock         E0"
       << "\n";
    os << PCrush << " " << MuCrush << " " << K1 << " " << K2 << " " << K3 << " " << PLock << " " << MuLock << " "
       << E0 << "\n";
}

// ------------------------------------------------------------------ P-alpha

CEOSPAlpha::CEOSPAlpha()
{
    ModelName = "PAlpha";
    ParameterMap["Plock"] = &Plock;
    ParameterMap["Pcrush"] = &Pcrush;
    ParameterMap["n"] = &n;
    ParameterMap["rho0s"] = &rho0s;
    ParameterMap["EOSID"] = &EOSID;
    ParticleProperties.push_back(MPM::PeakPressure);
}

// Any earlier solid is destroyed by the assignment. The new one holds no parameters until its own
// Initialize or Unserialize has run.
void CEOSPAlpha::CreateSolid(int number)
{
    switch (number) {
    case 1:
        Solid = std::make_unique<CEOSPolynomial>();
        break;
    case 3:
        Solid = std::make_unique<CEOSGruneisen>();
        break;
    default:
        Solid = std::make_unique<CEOSPolynomial2>();
        break;
    }
    Solid->Console = Console;
    Solid->InputFolder = InputFolder;
}

bool CEOSPAlpha::Initialize(const std::map<std::string, double>& parameters, double density)
{
    if (!CEOSGeneric::Initialize(parameters, density))
        return false;
    // Truncation toward zero; values outside the int range are simply invalid.
    const int id = (EOSID > -1.0e9 && EOSID < 1.0e9) ? static_cast<int>(EOSID) : 0;
    SolidNumber = id;
    if (id < 1 || id > 3) {
        Out() << "Incorret EOS type number  " << id << "!" << "\n";
        Out() << "Polynomial 2 will be used!" << "\n";
        SolidNumber = 2;
    }
    CreateSolid(SolidNumber);
    // The solid reads its parameters from the same map as this model, so both sets are given
    // together.
    if (!Solid->Initialize(parameters, density))
        return false;
    // Initial distension, the ratio of solid to porous density: 2.7 / 1.8 gives 1.5. AlphaFactor
    // then scales the curve so that CalcAlpha returns alpha0 at Pcrush, which requires Plock above
    // Pcrush.
    alpha0 = rho0s / density;
    AlphaFactor = (alpha0 - 1.0) / std::pow(Plock - Pcrush, n);
    C0 = Solid->SoundSpeed();
    return true;
}

// Works from the mean stress the point holds on entry, not from the pressure about to be computed,
// so no iteration is needed.
double CEOSPAlpha::Distension(CGaussPoint* point) const
{
    const double p = -point->MeanStress;
    const double pm = (*point)[MPM::PeakPressure];
    // Below the peak the distension stays at the value the peak produced, since closed pores do
    // not reopen on unloading.
    if (p <= pm)
        return CalcAlpha(pm);
    if (p >= Plock)
        return 1.0;
    return CalcAlpha(p);
}

double CEOSPAlpha::UpdatePressure(double, double rho, CGaussPoint* point, double halfDV, double energy)
{
    const double alpha = Distension(point);
    // Scaling by alpha converts the bulk density to that of the solid: 1.5 * 1.8 = 2.7 equals
    // rho0s, so the solid starts uncompressed.
    const double result = Solid->UpdatePressure(rho0s, alpha * rho, point, halfDV, energy);
    double& pm = (*point)[MPM::PeakPressure];
    // The upper bound keeps Plock - pm from turning negative through this update; pow would return
    // NaN for that with a fractional n.
    if (-result > pm && -result <= Plock)
        pm = -result;
    return result;
}

double CEOSPAlpha::SoundSpeed(double, double rho, double G, double e, CGaussPoint* point)
{
    const double alpha = Distension(point);
    // At fixed distension the derivative of pressure by bulk density is alpha times that of the
    // solid, hence the square root.
    return std::sqrt(alpha) * Solid->SoundSpeed(rho0s, alpha * rho, G, e, point);
}

bool CEOSPAlpha::Serialize(CDatabaseFile& f)
{
    SerializeBase(f);
    MatRecord::WriteDoubles(
        f, {{"Plock", &Plock}, {"Pcrush", &Pcrush}, {"n", &n}, {"rho0s", &rho0s}, {"alpha0", &alpha0}});
    f.WriteNameAndType("EOSID", CDatabaseFile::TypeUInt8);
    f.WriteUInt8(static_cast<std::uint8_t>(SolidNumber));
    MatRecord::WriteEnd(f);
    // The solid appends its own records after this group, and Unserialize expects them there.
    if (Solid)
        Solid->Serialize(f);
    return !f.WriteFailed();
}

bool CEOSPAlpha::Unserialize(CDatabaseFile& f)
{
    if (!CEOSGeneric::Unserialize(f))
        return false;
    const bool ok = MatRecord::ReadGroup(f, [&](const std::string& name, CDatabaseFile::DataType type) {
        if (name == "Plock")
            MatRecord::ReadDouble(f, type, Plock);
        else if (name == "Pcrush")
            MatRecord::ReadDouble(f, type, Pcrush);
        else if (name == "n")
            MatRecord::ReadDouble(f, type, n);
        else if (name == "rho0s")
            MatRecord::ReadDouble(f, type, rho0s);
        else if (name == "alpha0")
            MatRecord::ReadDouble(f, type, alpha0);
        else if (name == "EOSID" && type == CDatabaseFile::TypeUInt8)
            SolidNumber = f.ReadUInt8();
        else
            return false;
        return true;
    });
    if (!ok)
        return false;
    // Recomputed from the stored alpha0, because the initial density is not in the record.
    AlphaFactor = (alpha0 - 1.0) / std::pow(Plock - Pcrush, n);
    if (SolidNumber < 1 || SolidNumber > 3)
        SolidNumber = 2;
    EOSID = SolidNumber;
    // The solid must exist, with the type given by the number just read, before it can read its
    // part.
    CreateSolid(SolidNumber);
    return Solid->Unserialize(f);
}

void CEOSPAlpha::Write(std::ostream& os)
{
    os << "EOS P-Alpha" << "\n";
    os << "Plock       Pcrush      n           rho0s       alpha0" << "\n";
    os << Plock << " " << Pcrush << " " << n << " " << rho0s << " " << alpha0 << "\n";
    os << "Solid EOS Number: " << SolidNumber << "\n";
    if (Solid)
        Solid->Write(os);
}
