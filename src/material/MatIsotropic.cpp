/*
 * Sets up the elastic constants shared by the isotropic models and saves, restores and reports
 * them. Young and Poisson are the input; GK turns them into moduli and wave speeds, and it runs
 * after Initialize has read the input and after Unserialize has restored it. Two longer point
 * calculations, the Truesdell stress update and the effective strain, are here as well.
 */
#include "material/MatIsotropic.h"

#include "domain/GZFile.h"
#include "input/InputCheck.h"
#include "material/RecordIO.h"

CMatIsotropic::CMatIsotropic()
{
    ParameterMap["Young"] = &Young;
    ParameterMap["Poisson"] = &Poisson;
    ParameterMap["TemperatureCoefficient"] = &TemperatureCoefficient;
    ParameterMap["roomt"] = &roomt;
    ParameterMap["CoefficientOfThermalConductivity"] = &CoefficientOfThermalConductivity;
    ParameterMap["SpecHeat"] = &SpecHeat;
    // Storage asked for at each point: the six deviatoric components and the equivalent stress.
    // The mean stress is a plain member of the point and needs no entry.
    ParticleProperties.insert(ParticleProperties.end(),
                              {MPM::DevStressXX, MPM::DevStressYY, MPM::DevStressZZ, MPM::DevStressXY,
                               MPM::DevStressYZ, MPM::DevStressXZ, MPM::EquivalentStress});
}

// Needs Young, Poisson and a nonzero Dens. Young = 200 and Poisson = 0.25 give a shear modulus of
// 80, a bulk modulus of 133.3 and a constrained modulus of 240, which equals K + 4/3 G. The wave
// speeds belong to the reference density.
void CMatIsotropic::GK()
{
    ShearModulus = Young / (2.0 * (1.0 + Poisson));
    BulkModulus = Young / (3.0 * (1.0 - 2.0 * Poisson));
    ConstrainedModulus = 2.0 * ShearModulus * (1.0 - Poisson) / (1.0 - 2.0 * Poisson);
    Cd = std::sqrt(ConstrainedModulus / Dens);
    Cs = std::sqrt(ShearModulus / Dens);
}

// Tests the range of Poisson through the moduli it produces. Young is known to be positive by
// then, so a modulus of the wrong sign comes from Poisson: 0.6 makes 1 - 2 * 0.6 negative and with
// it the bulk modulus. The negated comparisons also reject NaN.
bool CMatIsotropic::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatGeneric::Initialize(prop) || !RequirePositive(prop, "Young"))
        return false;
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

// Adds L S + S L^T - S tr(D) to the total stress, so stretching and volume change alter it as well
// as spin. For a stress of 100 along x and a strain increment of 0.01 in the same direction, xx
// becomes 100 + 1 + 1 - 1 = 101. The mean stress can therefore change here, unlike in
// StressRotation.
void CMatIsotropic::TruesdellStressRotation(double (&de)[6], double (&dw)[6], CGaussPoint* point)
{
    CGaussPoint& p = *point;
    const double mean = p.MeanStress;
    const double S[3][3] = {
        {p[MPM::DevStressXX] + mean, p[MPM::DevStressXY], p[MPM::DevStressXZ]},
        {p[MPM::DevStressXY], p[MPM::DevStressYY] + mean, p[MPM::DevStressYZ]},
        {p[MPM::DevStressXZ], p[MPM::DevStressYZ], p[MPM::DevStressZZ] + mean},
    };
    // Shear increments are engineering strains, so half of each goes to either side of the
    // diagonal.
    const double D[3][3] = {
        {de[0], 0.5 * de[5], 0.5 * de[4]},
        {0.5 * de[5], de[1], 0.5 * de[3]},
        {0.5 * de[4], 0.5 * de[3], de[2]},
    };
    // The three spins form an antisymmetric matrix; added to D it gives the displacement gradient
    // of the step.
    const double W[3][3] = {
        {0.0, -dw[2], dw[1]},
        {dw[2], 0.0, -dw[0]},
        {-dw[1], dw[0], 0.0},
    };
    double L[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            L[i][j] = D[i][j] + W[i][j];
    const double trD = de[0] + de[1] + de[2];
    double N[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double ls = 0.0, sl = 0.0;
            for (int k = 0; k < 3; ++k) {
                ls += L[i][k] * S[k][j];
                sl += S[i][k] * L[j][k];
            }
            N[i][j] = S[i][j] + ls + sl - S[i][j] * trD;
        }
    // Splits the result into mean and deviator again, the form in which the point stores stress.
    const double pm = (N[0][0] + N[1][1] + N[2][2]) / 3.0;
    p.MeanStress = pm;
    p[MPM::DevStressXX] = N[0][0] - pm;
    p[MPM::DevStressYY] = N[1][1] - pm;
    p[MPM::DevStressZZ] = N[2][2] - pm;
    p[MPM::DevStressYZ] = N[1][2];
    p[MPM::DevStressXZ] = N[0][2];
    p[MPM::DevStressXY] = N[0][1];
}

double CMatIsotropic::GetEffectiveStrain(CGaussPoint* point)
{
    CGaussPoint& p = *point;
    const double exx = p[MPM::StrainXX], eyy = p[MPM::StrainYY], ezz = p[MPM::StrainZZ];
    const double exy = p[MPM::StrainXY], eyz = p[MPM::StrainYZ], exz = p[MPM::StrainXZ];
    // Each shear component occurs twice in the symmetric tensor, hence the factor 2 on the shear
    // squares.
    return std::sqrt(2.0 / 3.0 * (exx * exx + eyy * eyy + ezz * ezz + 2.0 * (exy * exy + eyz * eyz + exz * exz)));
}

// The names written here must agree with those Unserialize accepts and with the keys of
// ParameterMap.
bool CMatIsotropic::Serialize(CDatabaseFile& f)
{
    bool ok = CMatGeneric::Serialize(f);
    MatRecord::WriteDoubles(f, {{"Young", &Young},
                                {"Poisson", &Poisson},
                                {"SpecHeat", &SpecHeat},
                                {"TemperatureCoefficient", &TemperatureCoefficient},
                                {"roomt", &roomt},
                                {"CoefficientOfThermalConductivity", &CoefficientOfThermalConductivity}});
    return MatRecord::EndGroup(f, ok);
}

bool CMatIsotropic::Unserialize(CDatabaseFile& f)
{
    if (!CMatGeneric::Unserialize(f))
        return false;
    const bool ok = MatRecord::ReadGroup(f, [&](const std::string& name, CDatabaseFile::DataType type) {
        // Derived models register their own parameters in the same map, so the names are limited
        // to the six of this group.
        const bool own = name == "Young" || name == "Poisson" || name == "SpecHeat" ||
                         name == "TemperatureCoefficient" || name == "roomt" ||
                         name == "CoefficientOfThermalConductivity";
        return own && MatRecord::ReadRegistered(f, type, ParameterMap, name);
    });
    if (!ok)
        return false;
    // The moduli are not in the records. They must be rebuilt before the bulk modulus can be
    // handed to the equation of state.
    GK();
    if (EOS)
        EOS->SetK(BulkModulus);
    // The temperature property is asked for only when temperatures are computed, so it has to be
    // added again after a restart.
    if (ComputeTemperature != 0.0)
        ParticleProperties.push_back(MPM::Temperature);
    return true;
}

// Thermal constants appear only when temperatures are computed. The common tail comes last.
void CMatIsotropic::WriteElasticReport(std::ostream& os)
{
    WriteHeader(os);
    os << "Density     E           Poisson" << "\n";
    os << Dens << " " << Young << " " << Poisson << "\n";
    WriteVolumeLines(os);
    if (ComputeTemperature != 0.0) {
        os << "RoomT       TemperatureCoefficient" << "\n";
        os << roomt << " " << TemperatureCoefficient << "\n";
    }
    os << "\n";
    CMatGeneric::Write(os);
}
