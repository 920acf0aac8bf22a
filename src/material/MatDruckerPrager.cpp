/*
 * Advances the stress of a material point by one step: an elastic trial first, then a return to
 * either the shear cone or the tension cut-off, then sound speed, bulk viscosity, energy and, if
 * asked for, temperature. The point carries stress and plastic strain between steps, while the
 * object holds the four parameters and the state flag of the last update. The restart methods
 * handle these parameters after the base class records.
 */
#include "material/MatDruckerPrager.h"

#include <algorithm>
#include <cmath>

CMatDruckerPrager::CMatDruckerPrager()
{
    ModelName = "ISO-Plasticity: Drucker Prager";
    ParameterMap["qfai"] = &qfai;
    ParameterMap["kfai"] = &kfai;
    ParameterMap["qpsi"] = &qpsi;
    ParameterMap["ten_f"] = &ten_f;
    ParticleProperties.push_back(MPM::EffectivePlasticStrain);
}

void CMatDruckerPrager::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume,
                                     double dt, double density, double mass, double cellSize)
{
    CGaussPoint& p = *point;
    double so[6];
    // Taken before StressRotation, so the energy step gets the unrotated old deviator.
    MatPoint::LoadDeviator(p, so);
    const double pOld = p.MeanStress;
    const double dEv = de[0] + de[1] + de[2];
    const double halfDV = 0.5 * (p.Volume - oldVolume);
    const double sumV = p.Volume + oldVolume;
    const double G = ShearModulus, K = BulkModulus;

    StressRotation(dw, point);
    // The cut-off cannot lie beyond the cone apex kfai / qfai: with kfai 3, qfai 0.3 and ten_f 20
    // it is 10. A zero qfai would divide by zero and takes 0 instead.
    const double sT = qfai == 0.0 ? 0.0 : std::min(kfai / qfai, ten_f);
    CMatIsotropic::ElasticDeviatoric(de, dw, point);
    ElasticPressure(dEv, de, point, mass);
    FailureState = 0;
    const double seq = EquivalentStress(point);
    p[MPM::EquivalentStress] = seq;
    const double tau = seq / std::sqrt(3.0);
    const double fs = tau + qfai * p.MeanStress - kfai;
    const double d = p.MeanStress - sT;
    bool plastic = false;
    double dEp = 0.0;
    int ret = 0; // 1 shear return, 2 tension return
    if (d < 0.0) {
        if (fs > 0.0)
            ret = 1;
    } else {
        const double tauP = kfai - qfai * sT;
        const double alphaP = std::sqrt(1.0 + qfai * qfai) - qfai;
        // Above the cut-off, a line from the corner (sT, tauP) separates the two returns. fs
        // equals h + sqrt(1 + qfai^2) d, so a positive h also means a positive fs.
        const double h = (tau - tauP) - alphaP * d;
        ret = h > 0.0 ? 1 : 2;
    }
    if (ret == 1) {
        plastic = true;
        FailureState = 1;
        const double dLambda = fs / (G + K * qfai * qpsi);
        p.MeanStress -= dLambda * qpsi * K;
        // tau is still the trial value, so k scales the deviator onto the cone at the corrected
        // mean stress.
        const double k = (kfai - qfai * p.MeanStress) / tau;
        MatPoint::ScaleDeviator(p, k);
        p[MPM::EquivalentStress] *= k;
        dEp = dLambda * std::sqrt(1.0 / 3.0 + 2.0 / 9.0 * qpsi * qpsi);
        p[MPM::EffectivePlasticStrain] += dEp;
    } else if (ret == 2) {
        plastic = true;
        FailureState = 2;
        const double dLambda = (p.MeanStress - sT) / K;
        p.MeanStress = sT;
        dEp = dLambda * std::sqrt(2.0) / 3.0;
        p[MPM::EffectivePlasticStrain] += dEp;
    }

    double c = ModulusSoundSpeed(p, density, ConstrainedModulus, ShearModulus);
    const double q = CompressionViscosity(p, c, dEv, dt, density, cellSize);
    FailureCheckedEnergy(point, de, so, pOld, q, 0.0, oldVolume, halfDV, sumV);
    if (ComputeTemperature != 0.0)
        UpdateTemperature(point, dEv, density, plastic, dEp);
}

bool CMatDruckerPrager::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatElaPlastic::Serialize(f);
    MatRecord::WriteDoubles(f, {{"qfai", &qfai}, {"kfai", &kfai}, {"qpsi", &qpsi}, {"ten_f", &ten_f}});
    return MatRecord::EndGroup(f, ok);
}

bool CMatDruckerPrager::Unserialize(CDatabaseFile& f)
{
    return CMatElaPlastic::Unserialize(f) &&
           MatRecord::ReadDoubles(f, {{"qfai", &qfai}, {"kfai", &kfai}, {"qpsi", &qpsi}, {"ten_f", &ten_f}});
}

void CMatDruckerPrager::Write(std::ostream& os)
{
    WriteHeader(os);
    WriteDensityLines(os);
    os << "qfai        " << "kfai           " << "qpsi           " << "ten_f           " << "\n";
    os << qfai << " " << kfai << " " << qpsi << " " << ten_f << " " << "\n";
    WriteVolumeLines(os);
    WriteTemperatureLines(os);
    WriteFailedType(os);
    os << "\n";
    CMatGeneric::Write(os);
}
