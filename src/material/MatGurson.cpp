/*
 * Advances a point of porous metal by an elastic trial stress followed by a Newton iteration on
 * one plastic multiplier, which corrects the deviator, mean stress, plastic strain and void
 * fraction together. The small evaluation methods supply the yield function and its derivatives to
 * that iteration in UpdateStress. State that lasts between steps sits in the point, while the
 * material holds the parameters and the values derived from them. Initialize or Unserialize must
 * run before the first stress update, because both derive the hardening law, the linear modulus
 * and the failure test. InitializeFvoidEpdot gives particles their starting voids.
 */
#include "material/MatGurson.h"

#include "body/Body.h"
#include "domain/MathHelpers.h"

#include <cmath>

CMatGurson::CMatGurson()
{
    ModelName = "ISO-Plasticity: Gurson";
    ParameterMap["q1"] = &q1;
    ParameterMap["q2"] = &q2;
    ParameterMap["N_hard"] = &N_hard;
    ParameterMap["TangMod"] = &TangMod;
    ParameterMap["fc"] = &fc;
    ParameterMap["ffa"] = &ffa;
    ParameterMap["f0"] = &f0;
    ParameterMap["fN"] = &fN;
    ParameterMap["sN"] = &sN;
    ParameterMap["eN"] = &eN;
    ParameterMap["epmax"] = &epmax;
    ParameterMap["Gauss_f0"] = &Gauss_f0;
    ParameterMap["Gauss_sn"] = &Gauss_sn;
    ParameterMap["B"] = &B;
    ParameterMap["C"] = &C;
    ParameterMap["n"] = &n;
    ParameterMap["epso"] = &epso;
    // UpdateStress reads and writes these three through the point, so they must be registered on a
    // body before its points are updated.
    ParticleProperties.insert(ParticleProperties.end(),
                              {MPM::EffectivePlasticStrain, MPM::VoidFraction, MPM::GursonPlasticStrainRate});
}

bool CMatGurson::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatElaPlastic::Initialize(prop))
        return false;
    // Each nonzero parameter selects one matrix hardening law. TangMod and B both given count 2
    // and are rejected; none given leaves the constant Yield0.
    const int laws = (TangMod != 0.0) + (N_hard != 0.0) + (B != 0.0);
    if (laws > 1) {
        Out() << "can't define two matrix material strength models in gurson flow model" << "\n";
        return false;
    }
    HardeningLaw = 0;
    if (TangMod != 0.0) {
        // Keeps the denominator of the plastic modulus below positive.
        if (TangMod >= Young) {
            Out() << "*** Input Error *** TangMod must be less than Young" << "\n";
            return false;
        }
        HardeningLaw = 1;
        // Converts the total stress-strain slope to a slope against plastic strain: Young 200000
        // and TangMod 2000 give about 2020.
        LinearHardeningModulus = Young * TangMod / (Young - TangMod);
    } else if (N_hard != 0.0) {
        HardeningLaw = 2;
    } else if (B != 0.0) {
        HardeningLaw = 3;
    }
    // With epmax at its default of -1, failure depends on the void fraction alone.
    UseStrainLimit = epmax > 0.0;
    return true;
}

void CMatGurson::InitializeFvoidEpdot(CBody* body)
{
    for (std::uint32_t i = 0; i < body->ParticleCount && i < body->Particles.size(); ++i) {
        CParticle& p = body->Particles[i];
        if (!p.HasExtraProp(MPM::VoidFraction) || p.ExtraProp == nullptr)
            continue;
        // A negative Gauss_f0, the default, selects the uniform f0. Random draws below zero are
        // raised to zero, since a void fraction can't be negative.
        if (Gauss_f0 >= 0.0) {
            const double f = GaussRandom(Gauss_f0, Gauss_sn);
            p[MPM::VoidFraction] = f < 0.0 ? 0.0 : f;
        } else {
            p[MPM::VoidFraction] = f0;
        }
    }
}

// Above fc the effective void fraction grows faster than f, reaching 1/q1 at ffa, and it is
// continuous at both ends. With q1 1.5, fc 0.15 and ffa 0.25, f = 0.20 gives 0.15 + 0.5167 * 0.5 =
// 0.408.
void CMatGurson::Update_FStar_r0(double& fstar, double& r0, double sm, double f, double sy) const
{
    if (f <= fc)
        fstar = f;
    else if (f <= ffa)
        fstar = fc + (1.0 / q1 - fc) * (f - fc) / (ffa - fc);
    else
        fstar = 1.0 / q1;
    // The limit keeps cosh and sinh bounded under high mean stress and preserves the sign: q2 1,
    // sm 3000 and sy 400 give 11.25, cut to 9.
    r0 = 1.5 * q2 * sm / sy;
    if (std::fabs(r0) > CoshArgumentLimit)
        r0 = r0 > 0.0 ? CoshArgumentLimit : -CoshArgumentLimit;
}

// Laws 1 and 2 start from Yield0 at zero plastic strain. For law 2, Yield0 400, Young 200000,
// N_hard 10 and ep 0.018 give 400 * 10^0.1, about 504.
double CMatGurson::update_flow_stress(double ep, double epdot) const
{
    switch (HardeningLaw) {
    case 1:
        return Yield0 + ep * LinearHardeningModulus;
    case 2:
        return Yield0 * std::pow(ep * Young / Yield0 + 1.0, 1.0 / N_hard);
    case 3:
        return (Yield0 + B * std::pow(ep, n)) * RateFactor(epdot);
    default:
        return Yield0;
    }
}

double CMatGurson::eval_sigy_dep(double ep, double epdot) const
{
    switch (HardeningLaw) {
    case 1:
        return LinearHardeningModulus;
    case 2:
        return std::pow(ep * Young / Yield0 + 1.0, 1.0 / N_hard - 1.0) * (Yield0 / N_hard) * Young / Yield0;
    case 3:
        // The small offset on ep keeps the power finite at zero plastic strain when n is below 1.
        return n * B * std::pow(ep + 9.999999747378752e-05, n - 1.0) * RateFactor(epdot);
    default:
        return 0.0;
    }
}

// Differentiates RateFactor, so its branch must change at the same rate of 1.0 as there.
double CMatGurson::eval_sigy_depdot(double ep, double epdot) const
{
    if (HardeningLaw != 3)
        return 0.0;
    const double base = Yield0 + B * std::pow(ep, n);
    if (epdot < 1.0)
        return C * std::pow(epdot + 1.0, C - 1.0) * base;
    return base * C / epdot;
}

// Positive means outside the yield surface. Without voids this is (seq/sy)^2 - 1, so seq 440 and
// sy 400 give 0.21. At fstar = 1/q1 it can't fall below zero, so no strength is left. The mean
// stress enters through r0, hence the unnamed argument.
double CMatGurson::evalYieldCondition(double seq, double fstar, double, double sy, double r0) const
{
    if (sy == 0.0) {
        Out() << "sigy=0" << "\n";
        sy = 1.0;
    }
    const double a = seq / sy;
    return a * a + 2.0 * q1 * fstar * std::cosh(r0) - (1.0 + (q1 * fstar) * (q1 * fstar));
}

void CMatGurson::Set_derivative_stress(double (&s)[6], CGaussPoint* point) const { MatPoint::LoadDeviator(*point, s); }

// Counts each shear twice, as the full tensor product does, and scales by 1.5, so a deviator with
// itself gives its von Mises stress squared.
double CMatGurson::Sdev_dot_Sdev(const double (&a)[6], const double (&b)[6])
{
    return 3.0 * (0.5 * (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) + a[3] * b[3] + a[4] * b[4] + a[5] * b[5]);
}

void CMatGurson::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                              double density, double mass, double cellSize)
{
    CGaussPoint& p = *point;
    double so[6];
    // The old deviator and mean stress are saved before rotation and trial stress overwrite them;
    // the energy increment needs both.
    MatPoint::LoadDeviator(p, so);
    const double smOld = p.MeanStress;
    const double dv = de[0] + de[1] + de[2];
    const double halfDV = 0.5 * (p.Volume - oldVolume);
    const double Vsum = p.Volume + oldVolume;
    const double G = ShearModulus;
    const double K = BulkModulus;

    StressRotation(dw, point);
    CMatIsotropic::ElasticDeviatoric(de, dw, point);
    if (!EOS)
        ElasticPressure(dv, de, point, mass);

    // These are references into the point, so changes made during the iteration are stored at
    // once.
    double& f = p[MPM::VoidFraction];
    double& ep = p[MPM::EffectivePlasticStrain];
    double& epdot = p[MPM::GursonPlasticStrainRate];
    double sy = ep == 0.0 ? Yield0 : update_flow_stress(ep, epdot);

    double st[6];
    Set_derivative_stress(st, point);
    double seq = MatPoint::VonMises(st);
    const double seqTrial = seq;

    double fstar, r0;
    Update_FStar_r0(fstar, r0, p.MeanStress, f, sy);
    double phi = evalYieldCondition(seq, fstar, p.MeanStress, sy, r0);
    // A yield value up to 0.001 counts as elastic; without voids that is about 0.05 percent above
    // the flow stress.
    if (phi > 0.0 && std::fabs(phi) > 0.001) {
        const double qq = 3.0 * q1 * q2;
        // Plastic strain per unit multiplier, from equating the plastic work of the matrix, (1 -
        // f) * yield * strain, with that of the macroscopic stress.
        auto plasticPerLambda = [&](double sm, double s, double yield, double phiP) {
            return (2.0 * s * s / (yield * yield) + phiP * sm) / ((1.0 - f) * yield);
        };
        // Normal distribution of nucleation strain around eN with deviation sN. Returning early
        // for zero fN also avoids dividing by an unset sN.
        auto nucleation = [&]() {
            if (fN == 0.0)
                return 0.0;
            const double x = (ep - eN) / sN;
            return fN / (sN * 2.5066282746310002) * std::exp(-0.5 * x * x); // sqrt(2 pi)
        };
        double phiP = qq * fstar * std::sinh(r0) / sy;
        double Kp = plasticPerLambda(p.MeanStress, seq, sy, phiP);
        double A = nucleation();
        double Df = (1.0 - f) * phiP + A * Kp;
        const double Kp0 = Kp;
        double Lambda = 0.0;
        int pass = 1;
        double syPrev = sy;
        double phiPPrev = phiP;
        double sPrev[6], sCur[6];
        for (int i = 0; i < 6; ++i)
            sPrev[i] = sCur[i] = st[i];
        while (true) {
            Update_FStar_r0(fstar, r0, p.MeanStress, f, sy);
            const double sm = p.MeanStress;
            phiP = qq * fstar * std::sinh(r0) / sy;
            const double dPhidSy = -2.0 * seq * seq / (sy * sy * sy) - qq * fstar * std::sinh(r0) * sm / (sy * sy);
            const double dSydEp = eval_sigy_dep(ep, epdot);
            const double dSydRate = eval_sigy_depdot(ep, epdot);
            const double dFstar = f > fc ? (1.0 / q1 - fc) / (ffa - fc) : 1.0;
            const double dPhidF = (2.0 * q1 * std::cosh(r0) - 2.0 * q1 * q1 * fstar) * dFstar;

            // Tp, Tq, Tf and Tr are the slopes of the yield function with the multiplier through
            // mean stress, deviator with hardening, voids and strain rate. Stress terms pair this
            // pass with the previous one; on the first pass both are the trial state.
            const double Tp = -phiP * K * phiPPrev;
            const double Tq = -12.0 * G * Sdev_dot_Sdev(sCur, sPrev) / (sy * sy * syPrev * syPrev) +
                              dPhidSy * dSydEp * Kp;
            const double Tf = dPhidF * Df;
            const double Tr = dPhidSy * dSydRate * Kp / dt;
            double dLambda = -phi / (Tp + Tq + Tf + Tr);
            // Softening can outweigh the other terms and turn the step negative. The first pass
            // then retries without the void and rate terms; a later pass stops with the state
            // already reached.
            if (dLambda < 0.0) {
                if (Lambda != 0.0)
                    break;
                dLambda = -phi / (Tp + Tq);
            }
            const double LambdaNew = Lambda + dLambda;
            Kp = plasticPerLambda(sm, seq, sy, phiP);
            A = nucleation();

            epdot = Kp0 * LambdaNew / dt / epso;
            ep += Kp * dLambda;
            const double growth = (1.0 - f) * phiP + A * Kp;
            f += dLambda * growth;
            Df = growth;
            if (f < 0.0)
                f = 0.0;
            else if (f > 1.0)
                f = 1.0;
            if (Fails(f, ep)) {
                p.Failed = true;
                break;
            }

            Update_FStar_r0(fstar, r0, sm, f, sy);
            const double smNew = sm - dLambda * K * qq * fstar * std::sinh(r0) / sy;
            // A correction that would flip the sign of the mean stress is dropped: 50 less 60
            // leaves 50.
            if (!((smNew > 0.0 && sm < 0.0) || (smNew < 0.0 && sm > 0.0)))
                p.MeanStress = smNew;
            const double seqNew = seq - 3.0 * G * dLambda * 2.0 * seq / (sy * sy);
            if (seqNew >= 0.0)
                seq = seqNew;
            // Scales the trial deviator, not the current one, because seq already holds the total
            // reduction: 400 of a trial 500 multiplies the components by 0.8. A zero trial stress
            // gives a NaN ratio, which fails the test.
            if (seq / seqTrial < 1.0) {
                double s[6];
                for (int i = 0; i < 6; ++i)
                    s[i] = st[i] * seq / seqTrial;
                MatPoint::StoreDeviator(p, s);
            }

            if (std::fabs(LambdaNew - Lambda) < 1e-4 || pass > MaxNewtonPasses)
                break;
            const double syNew = update_flow_stress(ep, epdot);
            Update_FStar_r0(fstar, r0, p.MeanStress, f, syNew);
            phi = evalYieldCondition(seq, fstar, p.MeanStress, syNew, r0);
            if (phi < 0.0)
                break;
            ++pass;
            // The negated comparison also leaves the loop when phi is NaN.
            if (!(std::fabs(phi) > 0.001))
                break;
            // History must shift before sCur is reloaded, or sPrev would lose the deviator of this
            // pass.
            syPrev = sy;
            sy = syNew;
            Lambda = LambdaNew;
            phiPPrev = phiP;
            for (int i = 0; i < 6; ++i)
                sPrev[i] = sCur[i];
            MatPoint::LoadDeviator(p, sCur);
        }
    }
    p[MPM::EquivalentStress] = seq;

    double c = StepSoundSpeed(p, density, G, [&] { return PlasticSoundSpeed(density, point); });
    // Runs after the plastic return because viscosity depends on the sign of the corrected mean
    // stress.
    const double q = CompressionViscosity(p, c, dv, dt, density, cellSize);

    double sn[6];
    MatPoint::LoadDeviator(p, sn);
    double dE;
    if (EOS) {
        if (p.Failed) {
            dE = halfDV * (smOld - 2.0 * q);
            p.MeanStress = UpdatePressure(density, point, halfDV, p.InternalEnergy + dE);
        } else {
            // The pressure update needs an energy, so it gets the work known so far; the half due
            // to the new mean stress is added afterwards. With halfDV -0.5, old and new mean
            // stress -100 and -120 and q 5, the volumetric part totals 115.
            const double W = MatPoint::DeviatoricWork(so, sn, de, Vsum) + halfDV * (smOld - 2.0 * q);
            p.MeanStress = UpdatePressure(density, point, halfDV, p.InternalEnergy + W);
            dE = halfDV * p.MeanStress + W;
        }
    } else {
        dE = MatPoint::WorkIncrement(so, sn, smOld, p.MeanStress, 0.0, de, Vsum);
    }
    CheckFailure(point, de);
    // Covers failure found in the iteration or by the criteria. The energy increment is replaced,
    // not extended, so deviatoric work of this step is left out.
    if (p.Failed) {
        RespondFailure(point, de, oldVolume);
        p.MeanStress = 0.0;
        dE = halfDV * (smOld - 2.0 * q);
    }
    p.InternalEnergy += dE;
}

// One list serves writing and reading, which keeps names and order the same in both. Derived
// values are absent and must be rebuilt after reading.
std::vector<MatRecord::NamedDouble> CMatGurson::OwnRecords()
{
    return {{"q1", &q1},
            {"q2", &q2},
            {"N_hard", &N_hard},
            {"fc", &fc},
            {"ff", &ffa},
            {"f0", &f0},
            {"fN", &fN},
            {"sN", &sN},
            {"eN", &eN},
            {"TangMod", &TangMod},
            {"epmax", &epmax},
            {"Gauss_f0", &Gauss_f0},
            {"Gauss_sn", &Gauss_sn},
            {"B", &B},
            {"C", &C},
            {"n", &n},
            {"epso", &epso}};
}

bool CMatGurson::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatElaPlastic::Serialize(f);
    MatRecord::WriteDoubles(f, OwnRecords());
    return MatRecord::EndGroup(f, ok);
}

bool CMatGurson::Unserialize(CDatabaseFile& f)
{
    // The base part is read first, matching Serialize, and the modulus below needs its Young.
    if (!CMatElaPlastic::Unserialize(f) || !MatRecord::ReadDoubles(f, OwnRecords()))
        return false;
    // The law of the record written last wins, as when reading in order.
    HardeningLaw = 0;
    if (N_hard != 0.0)
        HardeningLaw = 2;
    if (TangMod != 0.0) {
        HardeningLaw = 1;
        LinearHardeningModulus = Young * TangMod / (Young - TangMod);
    }
    if (B != 0.0)
        HardeningLaw = 3;
    UseStrainLimit = epmax > 0.0;
    return true;
}

// Labels and values are separate hand-spaced rows, so a changed column must be changed in both.
void CMatGurson::Write(std::ostream& os)
{
    WriteHeader(os);
    WriteDensityLines(os);
    os << "q1          " << "q2             " << "N_hard         " << "fc            " << "\n";
    os << q1 << "      " << q2 << "      " << N_hard << "     " << fc << "         " << "\n";
    os << "ff          " << "f0            " << "MaxVolFac        " << "MinVolFac   " << "\n";
    os << ffa << "      " << f0 << "          " << MaxVolFactor << "  " << MinVolFactor << "\n";
    os << "fN          " << "sN            " << "eN               " << "TangMod          " << "\n";
    os << fN << "      " << sN << "          " << eN << "            " << TangMod << "           " << "\n";
    os << "epmax       " << "Gauss_f0      " << "Gauss_sn          " << "B               " << "\n";
    os << epmax << "   " << Gauss_f0 << "      " << Gauss_sn << "       " << B << "           " << "\n";
    os << "C           " << "n              " << "epso" << "             " << "\n";
    os << C << "   " << n << "         " << epso << "               " << "\n";
    WriteTemperatureLines(os);
    WriteFailedType(os);
    os << "\n";
}
