/*
 * Return mapping, printing and restart records of two crushable foam models. Each UpdateStress
 * hands its own object to FoamUpdate, which builds the elastic trial state and calls back the
 * model's Return when the foam stress exceeds the yield stress. Return searches for the plastic
 * multiplier, and Scale writes the stress for each attempt into the point. Yield stress, plastic
 * strain and accumulated multiplier live in the point, so one material object can serve many
 * points in turn.
 */
#include "material/MatFoam.h"

#include <cmath>

// ------------------------------------------------------------- foam base

CMatFoamBase::CMatFoamBase()
{
    // The map holds addresses of members, through which the base Initialize stores the input
    // values by name.
    ParameterMap["alfa"] = &alfa;
    ParameterMap["epsud"] = &epsud;
    ParameterMap["alal"] = &alal;
    ParameterMap["gama"] = &gama;
    ParameterMap["bebe"] = &bebe;
    ParticleProperties.insert(ParticleProperties.end(), {MPM::EffectivePlasticStrain, MPM::YieldStress,
                                                         MPM::FoamLambda, MPM::FoamEquivalentStress});
}

// Starts from the stored trial state on each call, so repeated passes do not compound the scaling.
// With 3 * ShearModulus * lambda equal to Y * c, ks is 0.5 and the trial deviator is halved. Y
// must be non-zero, and lambda 0 gives back the trial state.
double CMatFoamBase::Scale(CGaussPoint& p, const Trial& t, double lambda, double Y) const
{
    const double c = C();
    const double ks = 1.0 / (1.0 + 3.0 * ShearModulus * lambda / (Y * c));
    const double kp = 1.0 / (1.0 + alfa * alfa * BulkModulus * lambda / (Y * c));
    double s[6];
    for (int i = 0; i < 6; ++i)
        s[i] = t.S[i] * ks;
    MatPoint::StoreDeviator(p, s);
    p[MPM::EquivalentStress] = t.Seq * ks;
    p.MeanStress = t.P * kp;
    const double sHat = FoamStress(p[MPM::EquivalentStress], p.MeanStress);
    p[MPM::FoamEquivalentStress] = sHat;
    return sHat;
}

void CMatFoamBase::WarnNotConverged()
{
    if (Warned)
        return;
    Warned = true;
    Out() << "+++ Warning +++ Foam return did not converge in 100 iterations" << "\n";
}

void CMatFoamBase::Write(std::ostream& os)
{
    WriteHeader(os);
    os << "Density     " << "E           " << "Poisson     " << "\n";
    os << Dens << " " << Young << " " << Poisson << " " << "\n";
    const std::pair<const char*, double> rows[] = {{"alfa        ", alfa},
                                                   {"epsud        ", epsud},
                                                   {"alal        ", alal},
                                                   {"gama        ", gama},
                                                   {"bebe        ", bebe}};
    for (const auto& r : rows) {
        os << r.first << "\n";
        os << r.second << " " << "\n";
    }
    WriteVolumeLines(os);
    if (ComputeTemperature != 0.0) {
        os << "TemperatureCoefficient PlasticWorkCoefficient" << "\n";
        os << TemperatureCoefficient << "            " << PlasticWorkCoefficient << "\n";
    }
    WriteFailedType(os);
    os << "\n";
    CMatGeneric::Write(os);
}

// ----------------------------------------------------------------- DFFoam

CMatDFFoam::CMatDFFoam()
{
    ModelName = "ISO-Plasticity: DFFoam";
    ParameterMap["vole"] = &vole;
}

// The base runs first because it fills vole from the input. The negated test rejects the default
// 0, negative values and NaN alike.
bool CMatDFFoam::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatElaPlastic::Initialize(prop))
        return false;
    if (!(vole > 0.0)) {
        Out() << "*** Input Error *** vole is mandatory for DFFoam material model" << "\n";
        return false;
    }
    return true;
}

void CMatDFFoam::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                              double density, double mass, double cellSize)
{
    FoamUpdate(*this, de, dw, point, oldVolume, dt, density, mass, cellSize);
}

// Expects the trial stress, mean stress and equivalent stress already stored in the point, since
// the first pass reads them there. The loop ends once the foam stress is at or below the yield
// stress, without a tolerance.
void CMatDFFoam::Return(CGaussPoint& p, const Trial& t)
{
    const double G = ShearModulus, K = BulkModulus, c = C();
    const double a2K = alfa * alfa * K;
    const double x = p[MPM::EffectivePlasticStrain] / epsud;
    const double xb = std::pow(x, bebe);
    // The modulus comes from the plastic strain at the start of the step. With epsud 2, bebe 2,
    // alal 3, gama 4 and x 0.5 it is 2 + 3 / 0.75 / 2 = 4. x must stay below 1, where the
    // denominator vanishes.
    const double H = gama / epsud + alal * bebe * std::pow(x, bebe - 1.0) / (1.0 - xb) / epsud;
    // Copied before the loop because Y refers to the same slot and is overwritten on each pass.
    const double Yn = p[MPM::YieldStress];
    double& Y = p[MPM::YieldStress];
    double lambda = 0.0;
    double sHat = FoamStress(t.Seq, t.P);
    double r = sHat - Y;
    NewtonPasses = 0;
    while (r > 0.0) {
        // At the cap the last scaled stress stays in the point, and its multiplier is still added
        // below.
        if (NewtonPasses == MaxNewtonPasses) {
            WarnNotConverged();
            break;
        }
        ++NewtonPasses;
        const double a = (1.0 + 3.0 * G * lambda / (c * Y)) * (1.0 + 3.0 * G * lambda / (c * Y));
        const double b = (1.0 + a2K * lambda / (c * Y)) * (1.0 + a2K * lambda / (c * Y));
        const double r1 = p[MPM::EquivalentStress] / (c * sHat);
        const double r2 = alfa * alfa * p.MeanStress / (c * sHat);
        // Slope of r with respect to lambda. At lambda 0 the terms in front of H reduce to -1,
        // which makes d negative for positive H, so the first correction raises lambda.
        const double d = (a2K * t.P * lambda / (c * b * Y * Y) * r2 + 3.0 * G * t.Seq * lambda / (c * a * Y * Y) * r1 -
                          1.0) * H -
                         a2K * t.P / (Y * c * b) * r2 - 3.0 * G * t.Seq / (Y * c * a) * r1;
        lambda -= r / d;
        // The yield stress grows with the multiplier of this step, counted once.
        Y = Yn + H * lambda;
        sHat = Scale(p, t, lambda, Y);
        r = sHat - Y;
    }
    // Added only after the loop, so that intermediate multipliers are not accumulated.
    p[MPM::EffectivePlasticStrain] += lambda;
    p[MPM::FoamLambda] += lambda;
}

// Writing and reading share this list, which keeps the record names and their members in step.
std::vector<MatRecord::NamedDouble> CMatDFFoam::OwnRecords()
{
    return {{"alfa", &alfa}, {"epsud", &epsud}, {"alal", &alal}, {"gama", &gama}, {"bebe", &bebe}, {"vole", &vole}};
}

bool CMatDFFoam::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatElaPlastic::Serialize(f);
    MatRecord::WriteDoubles(f, OwnRecords());
    return MatRecord::EndGroup(f, ok);
}

bool CMatDFFoam::Unserialize(CDatabaseFile& f)
{
    return CMatElaPlastic::Unserialize(f) && MatRecord::ReadDoubles(f, OwnRecords());
}

// ----------------------------------------------------------------- LSFoam

CMatLSFoam::CMatLSFoam() { ModelName = "ISO-Plasticity: LSFoam"; }

void CMatLSFoam::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                              double density, double mass, double cellSize)
{
    FoamUpdate(*this, de, dw, point, oldVolume, dt, density, mass, cellSize);
}

// Here the accumulated multiplier is updated inside the loop, because the yield stress is computed
// directly from it.
void CMatLSFoam::Return(CGaussPoint& p, const Trial& t)
{
    const double G = ShearModulus, K = BulkModulus, c = C();
    // The start value must be kept: with Ln 0.02 and successive lambdas 0.01 and 0.012, L becomes
    // 0.03 and then 0.032, not 0.042.
    const double Ln = p[MPM::FoamLambda];
    double& L = p[MPM::FoamLambda];
    double& Y = p[MPM::YieldStress];
    double lambda = 0.0;
    double sHat = FoamStress(t.Seq, t.P);
    double r = sHat - Y;
    NewtonPasses = 0;
    while (r > 0.0) {
        if (NewtonPasses == MaxNewtonPasses) {
            WarnNotConverged();
            break;
        }
        ++NewtonPasses;
        const double x = L / epsud;
        const double pm = p.MeanStress, se = p[MPM::EquivalentStress];
        const double d = -(pm * pm * K * alfa * alfa * alfa * alfa + 3.0 * G * se * se) / (c * c * sHat * sHat) -
                         gama / epsud - bebe * alal * std::pow(x, bebe - 1.0) * (1.0 - std::pow(x, bebe)) / epsud;
        lambda -= r / d;
        // The accumulated multiplier counts this step's multiplier once.
        L = Ln + lambda;
        // YieldOf needs L below epsud, since its logarithm has no finite value at x = 1.
        Y = YieldOf(L);
        sHat = Scale(p, t, lambda, Y);
        r = sHat - Y;
    }
    // Uses the final stress and yield stress, so it must follow the loop. Under pure pressure the
    // equivalent stress is 0 and no plastic strain is added, although FoamLambda still grows.
    p[MPM::EffectivePlasticStrain] += p[MPM::EquivalentStress] * lambda / (Y * c);
}

std::vector<MatRecord::NamedDouble> CMatLSFoam::OwnRecords()
{
    return {{"alfa", &alfa}, {"epsud", &epsud}, {"alal", &alal}, {"gama", &gama}, {"bebe", &bebe}};
}

bool CMatLSFoam::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatElaPlastic::Serialize(f);
    MatRecord::WriteDoubles(f, OwnRecords());
    return MatRecord::EndGroup(f, ok);
}

bool CMatLSFoam::Unserialize(CDatabaseFile& f)
{
    return CMatElaPlastic::Unserialize(f) && MatRecord::ReadDoubles(f, OwnRecords());
}
