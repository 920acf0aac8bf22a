/*
 * Steps a material point through time for two brittle strength models whose limit depends on
 * pressure, strain rate and accumulated damage. Each UpdateStress rotates the old stress, adds a
 * trial deviatoric increment, scales it back to the strength if it lies outside, and then books
 * the step's work as internal energy. Damage is stored on the point, so one step's damage lowers
 * the strength of the next. The first model takes its pressure from the equation of state, the
 * second from its own polynomial. Constants derived from the input are not written to restart
 * records, so Initialize and Unserialize both recompute them before any update.
 */
#include "material/MatHJC.h"

#include "domain/Exception.h"

#include <algorithm>
#include <cmath>

// ------------------------------------------------------------------- HJC

CMatHolmquistJohnsonCook::CMatHolmquistJohnsonCook()
{
    ModelName = "ISO-Plasticity: Holmquist Johnson-Cook plasticity";
    // The map holds the addresses of this object's own fields, so input read by name lands
    // directly in them. Switches are doubles too and count as on when they are not 0.
    ParameterMap["A"] = &A;
    ParameterMap["B"] = &B;
    ParameterMap["N"] = &N;
    ParameterMap["C"] = &C;
    ParameterMap["fc"] = &fc;
    ParameterMap["SMax"] = &SMax;
    ParameterMap["EFMin"] = &EFMin;
    ParameterMap["D1"] = &D1;
    ParameterMap["D2"] = &D2;
    ParameterMap["T"] = &T;
    ParameterMap["epso"] = &epso;
    ParameterMap["ErosionByDamage"] = &ErosionByDamage;
    ParameterMap["ErosionByPressure"] = &ErosionByPressure;
    ParameterMap["TensileFailure"] = &TensileFailure;
    ParameterMap["DrackerPrager"] = &DrackerPrager;
    ParameterMap["TensileDamage"] = &TensileDamage;
    ParameterMap["Threshold"] = &Threshold;
    ParameterMap["DamageToFail"] = &DamageToFail;
    ParameterMap["SpecHeat"] = &SpecHeat;
    ParticleProperties.push_back(MPM::Damage);
    ParticleProperties.push_back(MPM::DamagedShearModulus);
}

// Turns fc and T into the slope and cohesion passed to DruckerPragerStress. With fc = 30 and T = 3
// the slope is 27/33 = 0.818 and the cohesion 180/33 = 5.45. With the switch off both keep their
// values, and UpdateStress does not read them.
void CMatHolmquistJohnsonCook::DeriveDruckerPrager()
{
    if (DrackerPrager != 0.0) {
        DPSlope = (fc - T) / (fc + T);
        DPCohesion = 2.0 * fc * T / (fc + T);
    }
}

// Checks both mandatory inputs before returning, so one run reports both if both are absent. epso
// divides the strain rate, and UpdateStress uses EOS without a null test.
bool CMatHolmquistJohnsonCook::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatElaPlastic::Initialize(prop))
        return false;
    bool ok = true;
    if (epso == 0.0) {
        Out() << "*** Input Error *** epso is mandatory for HJC material model" << "\n";
        ok = false;
    }
    if (!EOS) {
        Out() << "*** Input Error *** EOS is mandatory for HJC material model" << "\n";
        ok = false;
    }
    // A is a multiple of fc, so the product is a stress: A = 0.8 and fc = 50 give 40.
    Yield0 = A * fc;
    DeriveDruckerPrager();
    return ok;
}

// Strength comes first, using last step's pressure; then the new pressure, viscosity, tensile
// limit, damage and energy follow. Mean stress is positive in tension, so pressure is its
// negative. A point that has already failed skips the strength part and goes through
// RespondFailure instead.
void CMatHolmquistJohnsonCook::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume,
                                            double dt, double density, double, double cellSize)
{
    CGaussPoint& p = *point;
    const double dEv = de[0] + de[1] + de[2];
    // Taken before the tensile limit below can put the old volume back, so the energy terms use
    // the volume change the step arrived with.
    const double halfDV = 0.5 * (p.Volume - oldVolume);
    const double sumV = oldVolume + p.Volume;
    double dEp = 0.0;
    const double pOld = p.MeanStress;
    // The deviator is copied before rotation and scaling overwrite it, because the work at the end
    // averages old and new stress.
    double so[6];
    MatPoint::LoadDeviator(p, so);
    const double G = ShearModulus;

    if (!p.Failed) {
        StressRotation(dw, point);
        DamageDeviatoric(de, dw, point);
        const double seq = DrackerPrager != 0.0 ? DruckerPragerStress(point, DPSlope, DPCohesion)
                                                : EquivalentStress(point);
        p[MPM::EquivalentStress] = seq;
        // A reference to the yield stress stored by an earlier step. The new strength is worked
        // out only if the trial stress exceeds this stored value.
        double& Y = p[MPM::YieldStress];
        if (Y < seq) {
            double& ep = p[MPM::EffectivePlasticStrain];
            // An elastic shear increment raises the equivalent stress by 3G per unit of strain, so
            // the excess divided by 3G is plastic strain. For seq = 50, Y = 44 and G = 10000 it is
            // 6/30000 = 0.0002.
            dEp = (seq - Y) / (3.0 * G);
            ep += dEp;
            // The bounds keep the logarithm between about -6.9 and 9.2. A strain of 0.0002 in dt =
            // 1e-6 with epso = 1 gives a rate of 200.
            const double rate = std::min(std::max(dEp / (epso * dt), 0.001), 10000.0);
            const double Pstar = -pOld / fc;
            // In tension the pressure term is dropped, which also keeps pow away from a negative
            // base.
            const double hardening = Pstar > 0.0 ? B * std::pow(Pstar, N) : 0.0;
            // Damage reduces only the A term; the pressure term keeps its full value. With A =
            // 0.8, damage 0.5, B = 1.6, N = 0.5 and Pstar = 0.25 the bracket is 0.4 + 0.8 = 1.2
            // before the rate factor. S is in units of fc, and so is its cap SMax.
            double S = ((1.0 - p[MPM::Damage]) * A + hardening) * (1.0 + C * std::log(rate));
            if (SMax < S)
                S = SMax;
            Y = fc * S;
            const double ratio = Y / seq;
            if (ratio < 1.0) {
                MatPoint::ScaleDeviator(p, ratio);
                p[MPM::EquivalentStress] = Y;
            } else {
                // The new strength is not below the trial stress, so the step was elastic after
                // all: the plastic strain is taken back and the stress stays unscaled. The new
                // yield stress remains stored for the next step.
                ep -= dEp;
                dEp = 0.0;
            }
        }
    }

    double c = StepSoundSpeed(p, density, ShearModulus, [&] { return SoundSpeed(density, point, halfDV); });
    // The energy passed in is still that of the last step; this step's work is added at the end.
    p.MeanStress = UpdatePressure(density, point, halfDV, p.InternalEnergy);
    double q = 0.0;
    if (p.MeanStress < 0.0) {
        const double rate = dEv / dt;
        // Viscosity needs the sound speed before its correction, so q is computed first and c
        // replaced afterwards. Outside compression q stays 0.
        q = BulkV->Bulkq(density, rate, c, cellSize);
        c = BulkV->SoundSpeedViscosity(rate, c, cellSize);
    }
    p.SoundSpeed = c;

    CheckFailure(point, de);

    double& D = p[MPM::Damage];
    // The tensile limit shrinks with damage: T = 4 at damage 0.25 leaves 3, and at damage 1 no
    // tension is carried. This is a copy, so damage added further down does not change it within
    // the step.
    const double cut = (1.0 - D) * T;
    // With the switch off, tension is clipped at the reduced limit and the point lives on. With it
    // on, reaching the full T fails the point at once.
    if (TensileFailure == 0.0) {
        if (p.MeanStress > cut) {
            p.MeanStress = cut;
            q = 0.0;
            p.Volume = oldVolume;
        }
    } else if (p.MeanStress >= T) {
        p.Failed = true;
        D = 1.0;
        if (ErosionByPressure != 0.0)
            p.Eroded = true;
    }
    // Stored only now, because clipping the tension also clears q.
    p.ArtificialViscosity = q;

    // D refers to the stored damage, so a point that failed just above, or is already fully
    // damaged, skips this block.
    if (!p.Failed && D < 1.0) {
        double dMu = 0.0;
        // Crushing adds to damage only for points with a positive recorded maximum volumetric
        // strain. The property is optional, so its presence is tested before it is read.
        if (p.HasExtraProp(MPM::MaxVolumetricStrain) && p[MPM::MaxVolumetricStrain] > 0.0 &&
            EOS->PlasticVolumetricStrain > 0.0)
            dMu = EOS->PlasticVolumetricStrain;
        const double pr = p.MeanStress;
        double ef;
        bool accrue = true;
        // Both branches get the strain to fracture from pressure, but treat small values
        // differently. With D1 = 0.04, D2 = 1, T = 4, fc = 48 and a mean stress of 1.6 the curve
        // gives 0.04 * 2.4/48 = 0.002. If EFMin is 0.01, this branch raises the result to 0.01,
        // while the other adds no damage in this step.
        if (Threshold == 0.0) {
            const double X = TensileDamage != 0.0 ? cut : T;
            // At or beyond the tensile limit the base of pow would be zero or negative, so the
            // floor is used directly.
            if (X - pr <= 0.0) {
                ef = EFMin;
            } else {
                ef = D1 * std::pow((X - pr) / fc, D2);
                if (ef < EFMin)
                    ef = EFMin;
            }
        } else {
            ef = D1 * std::pow((T - pr) / fc, D2);
            // Written as a negation so that a NaN, which pow gives for a negative base and
            // fractional exponent, also stops the damage.
            if (!(ef >= EFMin))
                accrue = false;
        }
        if (accrue)
            UpdateDamage(point, (dEp + dMu) / ef, 1.0);
        if (DamageToFail != 0.0) {
            // A working value set anew for each point that gets here. A random coefficient may
            // scale it, but it is capped at 1 so that full damage still reaches it: 0.9 * 1.2 =
            // 1.08 becomes 1.
            FailureDamageInUse = FailureDamageThreshold;
            if (DamageRandom) {
                FailureDamageInUse *= p[MPM::RandomFailureCoefficient];
                if (FailureDamageInUse > 1.0)
                    FailureDamageInUse = 1.0;
            }
            if (D >= FailureDamageInUse) {
                p.Failed = true;
                if (ErosionByDamage != 0.0)
                    p.Eroded = true;
            }
        }
    }

    // Also taken by points that failed during this step. Only the volume work is booked here, with
    // the mean stress and viscosity read after RespondFailure.
    if (p.Failed) {
        RespondFailure(point, de, oldVolume);
        p.InternalEnergy += (p.MeanStress + pOld - 2.0 * p.ArtificialViscosity) * halfDV;
    } else {
        double sn[6];
        MatPoint::LoadDeviator(p, sn);
        // Compression has negative stress and negative halfDV, so it adds energy: -10 before, -14
        // after, q = 1 and halfDV = -0.5 give 13.
        p.InternalEnergy += MatPoint::DeviatoricWork(so, sn, de, sumV) + (pOld - 2.0 * q + p.MeanStress) * halfDV;
    }
    // Plastic work does not heat this model.
}

// Writes the base records first, then this model's group. Switches are stored as booleans, which
// is enough because they are only compared with 0.
bool CMatHolmquistJohnsonCook::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatElaPlastic::Serialize(f);
    MatRecord::WriteDoubles(f, {{"A", &A},
                                {"B", &B},
                                {"N", &N},
                                {"C", &C},
                                {"fc", &fc},
                                {"SMax", &SMax},
                                {"EFMin", &EFMin},
                                {"D1", &D1},
                                {"D2", &D2},
                                {"T", &T},
                                {"epso", &epso},
                                {"SpecHeat", &SpecHeat}});
    MatRecord::WriteBool(f, "DrackerPrager", DrackerPrager != 0.0);
    MatRecord::WriteBool(f, "ErosionByDamage", ErosionByDamage != 0.0);
    MatRecord::WriteBool(f, "ErosionByPressure", ErosionByPressure != 0.0);
    MatRecord::WriteBool(f, "TensileFailure", TensileFailure != 0.0);
    MatRecord::WriteBool(f, "Threshold", Threshold != 0.0);
    MatRecord::WriteBool(f, "TensileDamage", TensileDamage != 0.0);
    MatRecord::WriteBool(f, "DamageToFail", DamageToFail != 0.0);
    return MatRecord::EndGroup(f, ok);
}

// Reads in the order Serialize wrote: base records, then the own group. Within the group a record
// finds its field by name, so a name added to Serialize also needs an entry in one of these
// tables.
bool CMatHolmquistJohnsonCook::Unserialize(CDatabaseFile& f)
{
    if (!CMatElaPlastic::Unserialize(f))
        return false;
    const MatRecord::NamedDouble doubles[] = {{"A", &A},   {"B", &B},       {"N", &N},    {"C", &C},
                                              {"fc", &fc}, {"SMax", &SMax}, {"EFMin", &EFMin},
                                              {"D1", &D1}, {"D2", &D2},     {"T", &T},    {"epso", &epso},
                                              {"SpecHeat", &SpecHeat}};
    const MatRecord::NamedDouble flags[] = {{"DrackerPrager", &DrackerPrager},
                                            {"ErosionByDamage", &ErosionByDamage},
                                            {"ErosionByPressure", &ErosionByPressure},
                                            {"TensileFailure", &TensileFailure},
                                            {"Threshold", &Threshold},
                                            {"TensileDamage", &TensileDamage},
                                            {"DamageToFail", &DamageToFail}};
    const bool ok = MatRecord::ReadGroup(f, [&](const std::string& name, CDatabaseFile::DataType type) {
        for (const auto& d : doubles)
            if (name == d.Name) {
                MatRecord::ReadDouble(f, type, *d.Value);
                return true;
            }
        for (const auto& b : flags)
            if (name == b.Name) {
                MatRecord::ReadBoolAsDouble(f, type, *b.Value);
                return true;
            }
        return false;
    });
    if (!ok)
        return false;
    DeriveDruckerPrager();
    return true;
}

// Each heading line is followed by its values in the same order, so a new column must be added to
// both.
void CMatHolmquistJohnsonCook::Write(std::ostream& os)
{
    WriteHeader(os);
    WriteDensityLines(os);
    os << "SigY        " << "A           " << "B           " << "C           " << "N           "
       << "epso        " << "\n";
    os << Yield0 << " " << A << " " << B << " " << C << " " << N << " " << epso << " " << "\n";
    os << "SMax        " << "fc          " << "D1          " << "D2          " << "EFMin       "
       << "T           " << "SpecHeat    " << "\n";
    os << SMax << " " << fc << " " << D1 << " " << D2 << " " << EFMin << " " << T << " " << SpecHeat << "\n";
    WriteVolumeLines(os);
    os << "ErosByDam   " << "ErosByPre  " << "DrackerPrager" << "Threshold   " << "DamageToFail  " << "\n";
    os << ErosionByDamage << "    " << ErosionByPressure << "    " << DrackerPrager << "    " << Threshold << "    "
       << DamageToFail << "\n";
    WriteTemperatureLines(os);
    WriteFailedType(os);
    os << "\n";
    CMatGeneric::Write(os);
}

// ------------------------------------------------------------------- JH2

CMatJH2::CMatJH2()
{
    ModelName = "ISO-Plasticity: JH2 ceramics";
    ParameterMap["A"] = &A;
    ParameterMap["B"] = &B;
    ParameterMap["C"] = &C;
    ParameterMap["M"] = &M;
    ParameterMap["N"] = &N;
    ParameterMap["epso"] = &epso;
    ParameterMap["T"] = &T;
    ParameterMap["SFMax"] = &SFMax;
    ParameterMap["Shel"] = &Shel;
    ParameterMap["Phel"] = &Phel;
    ParameterMap["beta"] = &beta;
    ParameterMap["D1"] = &D1;
    ParameterMap["D2"] = &D2;
    ParameterMap["K2"] = &K2;
    ParameterMap["K3"] = &K3;
    // Both values carry over from step to step: damage weights the strength, and the bulking
    // pressure enters the next pressure.
    ParticleProperties.push_back(MPM::Damage);
    ParticleProperties.push_back(MPM::BulkingPressure);
}

// Scales the input once so the update need not repeat it; Phel must not be 0. T = 0.2 and Phel = 2
// give Tstar = 0.1. The default SFMax is so large that the cap has practically no effect.
void CMatJH2::Derive()
{
    Tstar = T / Phel;
    AShel = A * Shel;
    BShel = B * Shel;
    SFMaxShel = SFMax * Shel;
}

bool CMatJH2::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatElaPlastic::Initialize(prop))
        return false;
    Derive();
    if (epso == 0.0) {
        Out() << "*** Input Error *** epso is mandatory for JH2 material model" << "\n";
        return false;
    }
    return true;
}

double CMatJH2::SoundSpeed(double density, CGaussPoint*)
{
    if (density <= 0.0) {
        const char* message = "***error: particle volume is negative!";
        Out() << message << "\n";
        throw TOLVA_EXCEPTION(message).Shown(true, false);
    }
    const double K = BulkModulus;
    const double mu = density / Dens - 1.0;
    double c2;
    // The slope of the pressure polynomial over density plus the shear part. With K = 100, K2 =
    // 50, K3 = 200 and mu = 0.1 the bracket is 0.1 * (60 + 100) + 100 = 116. In expansion only the
    // linear term remains.
    if (mu >= 0.0)
        c2 = (mu * (3.0 * K3 * mu + 2.0 * K2) + K) / Dens + 4.0 / 3.0 * ShearModulus / density;
    else
        c2 = K / Dens + 4.0 / 3.0 * ShearModulus / density;
    return std::sqrt(c2);
}

// Unlike the concrete model, this one computes the new pressure before the strength, so the
// strength sees the current pressure. Damage and bulking found afterwards act on the pressure from
// the next step on.
void CMatJH2::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                           double density, double mass, double cellSize)
{
    CGaussPoint& p = *point;
    double so[6];
    MatPoint::LoadDeviator(p, so);
    const double pOld = p.MeanStress;
    // Copied because the tension branch may reset the point's volume; the energy below uses this
    // value.
    const double V = p.Volume;
    const double G = ShearModulus;
    const double K = BulkModulus;

    StressRotation(dw, point);
    CMatIsotropic::ElasticDeviatoric(de, dw, point);
    const double seq = EquivalentStress(point);
    p[MPM::EquivalentStress] = seq;

    double& D = p[MPM::Damage];
    double& bulking = p[MPM::BulkingPressure];
    const double mu = density / Dens - 1.0;
    double P;
    if (mu >= 0.0) {
        P = K3 * mu * mu * mu + K2 * mu * mu + K * mu + bulking;
    } else {
        P = K * mu;
        // Tension beyond T breaks the point: full damage, no pressure, and its volume set back to
        // the reference value. The next test does the same in every later expansion, so a broken
        // point carries pressure only in compression.
        if (P + T < 0.0) {
            p.Volume = mass / Dens;
            D = 1.0;
            P = 0.0;
        }
        if (D >= 1.0) {
            p.Volume = mass / Dens;
            P = 0.0;
        }
    }
    p.MeanStress = -P;

    // The floor keeps the logarithm finite when there is no shear strain: ln(1e-20) is about -46,
    // so C = 0.03 gives 1 - 1.38 = -0.38, and fabs makes the factor 0.38.
    const double R = std::fabs(1.0 + C * std::log(std::max(GetEffectiveStrainIncrement(de) / (epso * dt), 1.0e-20)));
    const double Pstar = P / Phel;
    const double Si = AShel * std::pow(Pstar + Tstar, N) * R;
    double Sf = 0.0;
    // Broken material has strength only under pressure. The negated comparison also sends a NaN to
    // the cap.
    if (Pstar > 0.0) {
        Sf = BShel * std::pow(Pstar, M) * R;
        if (!(Sf < SFMaxShel))
            Sf = SFMaxShel;
    }
    // Blends intact and broken strength by damage: Si = 4, Sf = 2 and damage 0.25 give 3.5.
    const double S = (1.0 - D) * Si + D * Sf;
    double dEp = 0.0;
    bool plastic = false;
    if (seq > S) {
        dEp = (seq - S) / (3.0 * G);
        p[MPM::EffectivePlasticStrain] += dEp;
        plastic = true;
        if (mu >= 0.0) {
            D = D + dEp / (D1 * std::pow(Pstar + Tstar, D2));
            if (D > 1.0)
                D = 1.0;
        }
        // The strength is taken again with the new damage, so the stress lands on the softened
        // limit and not on the one used for the test.
        const double Sn = (1.0 - D) * Si + D * Sf;
        MatPoint::ScaleDeviator(p, Sn / seq);
        p[MPM::EquivalentStress] = Sn;
        if (mu >= 0.0) {
            // The elastic shear energy lost by softening: S = 5, Sn = 4 and G = 100 give 9/600 =
            // 0.015. The share beta of it becomes bulking pressure. With beta = 1, K = 200, mu =
            // 0.01 and no earlier bulking that is sqrt(6 + 4) - 2 = 1.16.
            const double dU = (S - Sn) * (S + Sn) / (6.0 * G);
            const double kmu = K * mu;
            bulking = std::sqrt(dU * 2.0 * beta * K + (bulking + kmu) * (bulking + kmu)) - kmu;
        }
    }

    double c = StepSoundSpeed(p, density, ShearModulus, [&] { return CMatJH2::SoundSpeed(density, point); });
    const double dEv = de[0] + de[1] + de[2];
    const double q = CompressionViscosity(p, c, dEv, dt, density, cellSize);

    CheckFailure(point, de);
    const double halfDV = 0.5 * (V - oldVolume);
    if (p.Failed) {
        RespondFailure(point, de, oldVolume);
        p.InternalEnergy += (pOld + p.MeanStress - 2.0 * q) * halfDV;
    } else {
        double sn[6];
        MatPoint::LoadDeviator(p, sn);
        p.InternalEnergy +=
            MatPoint::DeviatoricWork(so, sn, de, V + oldVolume) + (pOld - 2.0 * q + p.MeanStress) * halfDV;
    }
    if (ComputeTemperature != 0.0)
        UpdateTemperature(point, dEv, density, plastic, dEp);
}

// Serialize and Unserialize share this list, so names and order cannot drift apart.
std::vector<MatRecord::NamedDouble> CMatJH2::OwnRecords()
{
    return {{"A", &A},       {"B", &B},   {"C", &C},         {"M", &M},       {"N", &N},
            {"epso", &epso}, {"T", &T},   {"SFMax", &SFMax}, {"Shel", &Shel}, {"Phel", &Phel},
            {"beta", &beta}, {"D1", &D1}, {"D2", &D2},       {"K2", &K2},     {"K3", &K3}};
}

bool CMatJH2::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatElaPlastic::Serialize(f);
    MatRecord::WriteDoubles(f, OwnRecords());
    return MatRecord::EndGroup(f, ok);
}

bool CMatJH2::Unserialize(CDatabaseFile& f)
{
    if (!CMatElaPlastic::Unserialize(f) || !MatRecord::ReadDoubles(f, OwnRecords()))
        return false;
    // Must follow the reading, since the scaled constants depend on the restored values.
    Derive();
    return true;
}

void CMatJH2::Write(std::ostream& os)
{
    WriteHeader(os);
    WriteDensityLines(os);
    os << "A         " << "B         " << "C         " << "M         " << "N      " << "\n";
    os << A << " " << B << " " << C << " " << M << " " << N << " " << "\n";
    os << "epso     " << "T       " << "SFMax      " << "Shel      " << "Phel      " << "beta     " << "\n";
    os << epso << " " << T << " " << SFMax << " " << Shel << " " << Phel << " " << beta << " " << "\n";
    os << "D1          " << "D2          " << "K2          " << "K3       " << "\n";
    os << D1 << " " << D2 << " " << K2 << " " << K3 << " " << "\n";
    WriteTemperatureLines(os);
    WriteFailedType(os);
    os << "\n";
    CMatGeneric::Write(os);
}
