/*
 * Computes the stress of a material point for models without plasticity. The isotropic, shell and
 * viscoelastic updates rotate the stored stress and add increments from the strain step, while the
 * Cauchy and Mooney-Rivlin updates rebuild the whole stress from the deformation gradient. Each of
 * these updates adds the work of the step to the internal energy, so the old stress must be picked
 * up before it is overwritten. Constants derived in Initialize or after a restart read must exist
 * before the first update.
 */
#include "material/MatElastic.h"

#include "domain/GZFile.h"
#include "material/MatHelpers.h"
#include "material/RecordIO.h"

namespace {

using MatPoint::LoadDeviator;
using MatPoint::StoreDeviator;
using MatPoint::VonMises;
using MatPoint::ViscosityOverStep;
using MatPoint::WorkIncrement;

// F = I + displacement gradient (row by row).
inline void DeformationGradient(CGaussPoint& p, double (&F)[3][3])
{
    // Relies on the nine gradient ids being consecutive and row by row: i = 1, j = 2 reads first +
    // 5.
    const std::uint8_t first = MPM::DispGrad11;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            F[i][j] = p[static_cast<std::uint8_t>(first + 3 * i + j)] + (i == j ? 1.0 : 0.0);
}

inline double Det3(const double (&A)[3][3])
{
    return A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) - A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
           A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
}

// Cauchy stress (1/J) F S F^T split into mean stress and deviator.
inline void PushForward(const double (&F)[3][3], const double (&S)[3][3], double J, double& mean, double (&dev)[6])
{
    // First the product F S; the loop below multiplies it by the transpose of F and divides by J,
    // so J must not be zero.
    double FS[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            FS[i][j] = F[i][0] * S[0][j] + F[i][1] * S[1][j] + F[i][2] * S[2][j];
    double sig[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            sig[i][j] = (FS[i][0] * F[j][0] + FS[i][1] * F[j][1] + FS[i][2] * F[j][2]) / J;
    mean = (sig[0][0] + sig[1][1] + sig[2][2]) / 3.0;
    dev[0] = sig[0][0] - mean;
    dev[1] = sig[1][1] - mean;
    dev[2] = sig[2][2] - mean;
    dev[3] = sig[1][2];
    dev[4] = sig[0][2];
    dev[5] = sig[0][1];
}

// C = F^T F, summed over the rows of F, so a pure rotation gives the identity and no strain.
inline void RightCauchyGreen(const double (&F)[3][3], double (&C)[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            C[i][j] = F[0][i] * F[0][j] + F[1][i] * F[1][j] + F[2][i] * F[2][j];
}

} // namespace

// ------------------------------------------------------------- IsoElastic

CMatIsoElastic::CMatIsoElastic() { ModelName = "ISO-Elasticity: Isotropic elasticity"; }

void CMatIsoElastic::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                                  double density, double mass, double cellSize)
{
    CGaussPoint& p = *point;
    double so[6];
    LoadDeviator(p, so);
    const double smOld = p.MeanStress;
    const double Vsum = p.Volume + oldVolume;
    const double dv = de[0] + de[1] + de[2];

    StressRotation(dw, point);
    CMatIsotropic::ElasticDeviatoric(de, dw, point);
    ElasticPressure(dv, de, point, mass);
    p[MPM::EquivalentStress] = EquivalentStress(point);

    double c = ModulusSoundSpeed(p, density, ConstrainedModulus, ShearModulus);
    // Read before CompressionViscosity receives the point, so that ViscosityOverStep gets the
    // values of both steps.
    const double qOld = p.ArtificialViscosity;
    const double q = CompressionViscosity(p, c, dv, dt, density, cellSize);

    double sn[6];
    LoadDeviator(p, sn);
    p.InternalEnergy += WorkIncrement(so, sn, smOld, p.MeanStress, ViscosityOverStep(qOld, q), de, Vsum);
}

// --------------------------------------------------------- ShellIsoElastic

CMatShellIsoElastic::CMatShellIsoElastic()
{
    ModelName = "ISO-Elastic: Isotropic hardening plasticity for shell";
    ParameterMap["Kappa"] = &Kappa;
}

void CMatShellIsoElastic::Derive()
{
    TwoG = 2.0 * ShearModulus;
    KappaG = ShearModulus * Kappa;
    Lambda = 2.0 * ShearModulus * Poisson / (1.0 - 2.0 * Poisson);
}

bool CMatShellIsoElastic::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatIsotropic::Initialize(prop))
        return false;
    Derive();
    return true;
}

// Adds the deviatoric increment to the stored stress. de[2] must already hold the thickness
// strain, because it enters the mean m. Kappa scales the two transverse shears yz and xz but not
// the in-plane shear xy.
void CMatShellIsoElastic::ElasticDeviatoric(double (&de)[6], double (&)[6], CGaussPoint* point)
{
    CGaussPoint& p = *point;
    const double m = (de[0] + de[1] + de[2]) / 3.0;
    p[MPM::DevStressXX] += TwoG * (de[0] - m);
    p[MPM::DevStressYY] += TwoG * (de[1] - m);
    p[MPM::DevStressZZ] += TwoG * (de[2] - m);
    // de holds engineering shears: the shear stress increment is G times them.
    p[MPM::DevStressYZ] += KappaG * de[3];
    p[MPM::DevStressXZ] += KappaG * de[4];
    p[MPM::DevStressXY] += ShearModulus * de[5];
}

void CMatShellIsoElastic::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume,
                                       double, double density, double mass, double)
{
    CGaussPoint& p = *point;
    double so[6];
    LoadDeviator(p, so);
    const double smOld = p.MeanStress;
    StressRotation(dw, point);
    // Thickness strain that cancels the normal stress increment: with Lambda 1 and a constrained
    // modulus of 3, in-plane strains of 0.003 and 0 give -0.001. It has to precede dv and
    // ElasticDeviatoric, which both use de[2].
    de[2] = -Lambda * (de[0] + de[1]) / ConstrainedModulus;
    const double dv = de[0] + de[1] + de[2];
    ElasticDeviatoric(de, dw, point);
    if (VarSoundspeed != 0.0)
        p.SoundSpeed = std::sqrt(ConstrainedModulus / density);
    p.ArtificialViscosity = 0.0;
    ElasticPressure(dv, de, point, mass);
    CheckFailure(point, de);
    if (p.Failed)
        RespondFailure(point, de, oldVolume);
    // Done after the pressure, the failure check and the failure response, so that it cancels the
    // mean stress they leave behind.
    p[MPM::DevStressZZ] = -p.MeanStress;
    // Von Mises stress of the plane stress state (the normal stress is 0).
    const double sx = p.MeanStress + p[MPM::DevStressXX], sy = p.MeanStress + p[MPM::DevStressYY];
    const double txy = p[MPM::DevStressXY], tyz = p[MPM::DevStressYZ], tzx = p[MPM::DevStressXZ];
    p[MPM::EquivalentStress] = std::sqrt(sx * sx + sy * sy - sx * sy + 3.0 * (txy * txy + tyz * tyz + tzx * tzx));
    // Work of the step on the layer (plane stress: the normal stress does
    // none).
    double sn[6];
    LoadDeviator(p, sn);
    p.InternalEnergy += WorkIncrement(so, sn, smOld, p.MeanStress, 0.0, de, p.Volume + oldVolume);
}

bool CMatShellIsoElastic::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatIsotropic::Serialize(f);
    // Kappa is the one own value stored; TwoG, KappaG and Lambda follow from it and the base class
    // constants.
    MatRecord::WriteDouble(f, "Kappa", Kappa);
    return MatRecord::EndGroup(f, ok);
}

bool CMatShellIsoElastic::Unserialize(CDatabaseFile& f)
{
    if (!CMatIsotropic::Unserialize(f))
        return false;
    // Resets to the neutral factor first, so a value left in the object from before cannot survive
    // a read that sets none.
    Kappa = 1.0;
    if (!MatRecord::ReadDoubles(f, {{"Kappa", &Kappa}}))
        return false;
    Derive();
    return true;
}

// ---------------------------------------------------------- CauchyElastic

CMatCauchyElastic::CMatCauchyElastic()
{
    ModelName = "ISO-Elasticity: Cauchy elasticity";
    for (int i = MPM::DispGrad11; i <= MPM::DispGrad33; ++i)
        ParticleProperties.push_back(static_cast<MPM::ExtraParticleProperty>(i));
}

// Lame constants: Young 2.5 and Poisson 0.25 give TwoG = 2 and Lambda = 0.625 / 0.625 = 1. Poisson
// must stay away from 0.5 and -1, where a denominator vanishes.
void CMatCauchyElastic::Derive()
{
    TwoG = Young / (1.0 + Poisson);
    Lambda = Young * Poisson / ((1.0 - 2.0 * Poisson) * (1.0 + Poisson));
}

bool CMatCauchyElastic::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatIsotropic::Initialize(prop))
        return false;
    Derive();
    return true;
}

// No own records are read, since both constants are recomputed from Young and Poisson.
bool CMatCauchyElastic::Unserialize(CDatabaseFile& f)
{
    if (!CMatIsotropic::Unserialize(f))
        return false;
    Derive();
    return true;
}

// Total form: the new stress depends on the gradient held by the point and not on the old stress,
// which serves for the work alone. No spin correction is needed, because F carries the rotation
// itself.
void CMatCauchyElastic::UpdateStress(double (&de)[6], double (&)[6], CGaussPoint* point, double oldVolume,
                                     double dt, double density, double, double cellSize)
{
    CGaussPoint& p = *point;
    double so[6];
    LoadDeviator(p, so);
    const double smOld = p.MeanStress;
    const double Vsum = p.Volume + oldVolume;

    double F[3][3];
    DeformationGradient(p, F);
    const double J = Det3(F);
    double C[3][3];
    RightCauchyGreen(F, C);
    double Eg[3][3];
    // Green-Lagrange strain (C - I) / 2; a stretch of 1.1 along one axis gives (1.21 - 1) / 2 =
    // 0.105.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            Eg[i][j] = 0.5 * (C[i][j] - (i == j ? 1.0 : 0.0));
    const double trE = Eg[0][0] + Eg[1][1] + Eg[2][2];
    // Second Piola-Kirchhoff stress, linear in Eg. It refers to the undeformed state, so
    // PushForward has to convert it before it is stored.
    double S[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            S[i][j] = TwoG * Eg[i][j] + (i == j ? Lambda * trE : 0.0);
    double sn[6];
    double mean;
    PushForward(F, S, J, mean, sn);
    p.MeanStress = mean;
    StoreDeviator(p, sn);
    p[MPM::EquivalentStress] = VonMises(sn);

    double c = ModulusSoundSpeed(p, density, ConstrainedModulus, ShearModulus);
    const double dv = de[0] + de[1] + de[2];
    const double qOld = p.ArtificialViscosity;
    const double q = CompressionViscosity(p, c, dv, dt, density, cellSize);
    p.InternalEnergy += WorkIncrement(so, sn, smOld, p.MeanStress, ViscosityOverStep(qOld, q), de, Vsum);
}

// ----------------------------------------------------------- MooneyRivlin

CMatMooneyRivlin::CMatMooneyRivlin()
{
    ModelName = "Incompressible Mooney-Rivlin Rubber";
    // A2 and B2 first receive the plain input factors A and B; Initialize then replaces them by
    // twice these values, so it must not run again without new input.
    ParameterMap["Mr_A2"] = &A2;
    ParameterMap["Mr_B2"] = &B2;
    ParameterMap["Poisson"] = &Poisson;
    ParticleProperties.insert(ParticleProperties.end(),
                              {MPM::DevStressXX, MPM::DevStressYY, MPM::DevStressZZ, MPM::DevStressXY,
                               MPM::DevStressYZ, MPM::DevStressXZ, MPM::EquivalentStress});
    for (int i = MPM::DispGrad11; i <= MPM::DispGrad33; ++i)
        ParticleProperties.push_back(static_cast<MPM::ExtraParticleProperty>(i));
}

bool CMatMooneyRivlin::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatGeneric::Initialize(prop))
        return false;
    // Copies are required, since A2 and B2 are overwritten next while the later formulas need the
    // undoubled input.
    const double A = A2;
    const double B = B2;
    A2 = 2.0 * A;
    B2 = 2.0 * B;
    C2 = A + 2.0 * B;
    // With A = 1, B = 0.5 and Poisson 0.49 this is (0.39 + 0.9) / 0.08 = 16.125. For positive A
    // and B it grows without bound as Poisson nears 0.5, where it divides by zero.
    DD = (2.0 * B * (11.0 * Poisson - 5.0) + 2.0 * A * (5.0 * Poisson - 2.0)) / (4.0 - 8.0 * Poisson);
    Mu = 2.0 * A + 2.0 * B;
    M = 2.0 * Mu * (1.0 - Poisson) / (1.0 - 2.0 * Poisson);
    return true;
}

void CMatMooneyRivlin::UpdateStress(double (&de)[6], double (&)[6], CGaussPoint* point, double oldVolume,
                                    double dt, double density, double, double cellSize)
{
    CGaussPoint& p = *point;
    double so[6];
    LoadDeviator(p, so);
    const double smOld = p.MeanStress;
    const double Vsum = p.Volume + oldVolume;

    double F[3][3];
    DeformationGradient(p, F);
    const double J = Det3(F);
    double C[3][3];
    RightCauchyGreen(F, C);
    const double I1 = C[0][0] + C[1][1] + C[2][2];
    const double J2 = J * J;
    // Factor of the inverse of C. In the undeformed state J2 = 1 leaves R = -2 C2 = -2 A - 4 B,
    // which cancels A2 + 2 B2 and makes the stress zero.
    const double R = 4.0 * DD * J2 * (J2 - 1.0) - 2.0 * C2 / (J2 * J2);
    // Inverse of the symmetric C by cofactors.
    const double detC = Det3(C);
    double Ci[3][3];
    Ci[0][0] = (C[1][1] * C[2][2] - C[1][2] * C[2][1]) / detC;
    Ci[0][1] = (C[0][2] * C[2][1] - C[0][1] * C[2][2]) / detC;
    Ci[0][2] = (C[0][1] * C[1][2] - C[0][2] * C[1][1]) / detC;
    Ci[1][0] = (C[1][2] * C[2][0] - C[1][0] * C[2][2]) / detC;
    Ci[1][1] = (C[0][0] * C[2][2] - C[0][2] * C[2][0]) / detC;
    Ci[1][2] = (C[0][2] * C[1][0] - C[0][0] * C[1][2]) / detC;
    Ci[2][0] = (C[1][0] * C[2][1] - C[1][1] * C[2][0]) / detC;
    Ci[2][1] = (C[0][1] * C[2][0] - C[0][0] * C[2][1]) / detC;
    Ci[2][2] = (C[0][0] * C[1][1] - C[0][1] * C[1][0]) / detC;
    double S[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double delta = i == j ? 1.0 : 0.0;
            S[i][j] = A2 * delta + B2 * (I1 * delta - C[i][j]) + R * Ci[i][j];
        }
    double sn[6];
    double mean;
    PushForward(F, S, J, mean, sn);
    p.MeanStress = mean;
    StoreDeviator(p, sn);
    p[MPM::EquivalentStress] = VonMises(sn);

    double c = ModulusSoundSpeed(p, density, M, Mu);
    const double dv = de[0] + de[1] + de[2];
    const double qOld = p.ArtificialViscosity;
    const double q = CompressionViscosity(p, c, dv, dt, density, cellSize);
    p.InternalEnergy += WorkIncrement(so, sn, smOld, p.MeanStress, ViscosityOverStep(qOld, q), de, Vsum);
}

// One list serves both writing and reading, so names and order agree. It points into this object
// and covers the already doubled factors.
std::vector<MatRecord::NamedDouble> CMatMooneyRivlin::OwnRecords()
{
    return {{"Poisson", &Poisson}, {"Mr_A2", &A2}, {"Mr_B2", &B2}, {"Mr_C2", &C2}, {"Mr_DD", &DD}};
}

bool CMatMooneyRivlin::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatGeneric::Serialize(f);
    MatRecord::WriteDoubles(f, OwnRecords());
    return MatRecord::EndGroup(f, ok);
}

bool CMatMooneyRivlin::Unserialize(CDatabaseFile& f)
{
    if (!CMatGeneric::Unserialize(f) || !MatRecord::ReadDoubles(f, OwnRecords()))
        return false;
    // A2 and B2 come back doubled, so their plain sum equals the 2 A + 2 B of Initialize.
    // Initialize itself must not run on them.
    Mu = A2 + B2;
    M = 2.0 * Mu * (1.0 - Poisson) / (1.0 - 2.0 * Poisson);
    return true;
}

void CMatMooneyRivlin::Write(std::ostream& os)
{
    WriteHeader(os);
    os << "Density     E           Poisson" << "\n";
    os << Dens << " " << Poisson << "\n";
    os << "Mooney-Rivlin Factor A  " << "Mooney-Rivlin Factor B" << "\n";
    os << A2 << " " << B2 << "\n";
    os << "\n";
    CMatGeneric::Write(os);
}

void CMatMooneyRivlin::CheckPara()
{
    std::ostream& os = Out();
    os << "--------------------- Check para for Mooney_Rivlin Rubber --------------------------------" << "\n";
    os << " You input A is : " << A2 / 2.0 << "\n";
    os << " You input B is : " << B2 / 2.0 << "\n";
    os << " You input C is : " << C2 / 2.0 << "\n";
    os << " You input D is : " << DD << "\n";
    os << " Sound Speed is : " << 2.0 * (A2 + B2) * (1.0 + Poisson) / (3.0 - 6.0 * Poisson) << "\n";
}

// ----------------------------------------------------------- Viscoelastic

CMatViscoelastic::CMatViscoelastic()
{
    ModelName = "Viscoelastic: V";
    ParameterMap["G0"] = &G0;
    ParameterMap["Ginf"] = &Ginf;
    ParameterMap["beta"] = &beta;
    ParticleProperties.insert(ParticleProperties.end(),
                              {MPM::ViscoStressXX, MPM::ViscoStressYY, MPM::ViscoStressZZ, MPM::ViscoStressYZ,
                               MPM::ViscoStressXZ, MPM::ViscoStressXY});
}

void CMatViscoelastic::GK()
{
    BulkModulus = Young / (3.0 * (1.0 - 2.0 * Poisson));
    ConstrainedModulus = 2.0 * G0 * (1.0 - Poisson) / (1.0 - 2.0 * Poisson);
}

// Linear viscoelastic step in two parts: a long-term elastic part with Ginf, and a history
// variable that relaxes with rate beta and is weighted with 2 (G0 - Ginf). dt and beta both act as
// divisors and must be nonzero.
void CMatViscoelastic::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume,
                                    double dt, double density, double mass, double cellSize)
{
    CGaussPoint& p = *point;
    const double Vsum = p.Volume + oldVolume;
    const double w0 = dw[0], w1 = dw[1], w2 = dw[2];
    const double dv = de[0] + de[1] + de[2];

    // History: rotate, then relax and load.
    double& hxx = p[MPM::ViscoStressXX];
    double& hyy = p[MPM::ViscoStressYY];
    double& hzz = p[MPM::ViscoStressZZ];
    double& hyz = p[MPM::ViscoStressYZ];
    double& hxz = p[MPM::ViscoStressXZ];
    double& hxy = p[MPM::ViscoStressXY];
    {
        // hxx and the others are references into the point, so copies are needed for the new
        // components to use the values before rotation.
        const double xx = hxx, yy = hyy, yz = hyz, xz = hxz, xy = hxy;
        const double zz = -(xx + yy);
        hxx = xx + 2.0 * xz * w1 - 2.0 * xy * w2;
        hyy = yy + 2.0 * xy * w2 - 2.0 * yz * w0;
        hyz = yz + w0 * (yy - zz) + xz * w2 - w1 * xy;
        hxz = xz + w1 * (zz - xx) + xy * w0 - yz * w2;
        hxy = xy + w2 * (xx - yy) + w1 * yz - xz * w0;
    }
    // Taken after the rotation, so hNew - hOld holds just the change by relaxation and loading.
    const double hOld[6] = {hxx, hyy, hzz, hyz, hxz, hxy};
    // Exact solution of dh/dt = rate - beta h for a constant strain rate over the step. With beta
    // 10 and dt 0.01, r is about 0.905 and g about 0.00952, close to dt.
    const double r = std::exp(-beta * dt);
    const double g = (1.0 - r) / beta;
    const double third = dv / (3.0 * dt);
    hxx = r * hxx + g * (de[0] / dt - third);
    hyy = r * hyy + g * (de[1] / dt - third);
    hzz = r * hzz + g * (de[2] / dt - third);
    hyz = r * hyz + g * 0.5 * de[3] / dt;
    hxz = r * hxz + g * 0.5 * de[4] / dt;
    hxy = r * hxy + g * 0.5 * de[5] / dt;
    const double hNew[6] = {hxx, hyy, hzz, hyz, hxz, hxy};

    StressRotation(dw, point);
    double so[6];
    // Unlike in the isotropic and shell updates, the old deviator is read after the rotation.
    LoadDeviator(p, so);
    const double smOld = p.MeanStress;

    const double m = dv / 3.0;
    p[MPM::DevStressXX] += 2.0 * Ginf * (de[0] - m);
    p[MPM::DevStressYY] += 2.0 * Ginf * (de[1] - m);
    p[MPM::DevStressZZ] += 2.0 * Ginf * (de[2] - m);
    p[MPM::DevStressYZ] += Ginf * de[3];
    p[MPM::DevStressXZ] += Ginf * de[4];
    p[MPM::DevStressXY] += Ginf * de[5];
    ElasticPressure(dv, de, point, mass);

    double c = ModulusSoundSpeed(p, density, ConstrainedModulus, ShearModulus);
    const double rate = dv / dt;
    // The order matters: Bulkq needs c before SoundSpeedViscosity replaces it, and qOld must be
    // read before the point gets q.
    const double qOld = p.ArtificialViscosity;
    const double q = BulkV->Bulkq(density, rate, c, cellSize);
    c = BulkV->SoundSpeedViscosity(rate, c, cellSize);
    p.ArtificialViscosity = q;
    p.SoundSpeed = c;

    CheckFailure(point, de);
    double dE;
    if (p.Failed) {
        RespondFailure(point, de, oldVolume);
        // A failed point gets volume work and no deviatoric work: smOld = -10, a new mean stress
        // of -12, q = 1 and a volume change of -0.1 give 1.2.
        dE = (smOld + p.MeanStress - 2.0 * q) * 0.5 * (p.Volume - oldVolume);
    } else {
        double sn[6];
        LoadDeviator(p, sn);
        dE = WorkIncrement(so, sn, smOld, p.MeanStress, ViscosityOverStep(qOld, q), de, Vsum);
    }
    p.InternalEnergy += dE;

    // The viscous stress joins after the failure check and the work, which see this step's Ginf
    // increment without it. The shears take the same factor, since the history holds tensor
    // shears.
    const double k = 2.0 * (G0 - Ginf);
    p[MPM::DevStressXX] += k * (hNew[0] - hOld[0]);
    p[MPM::DevStressYY] += k * (hNew[1] - hOld[1]);
    p[MPM::DevStressZZ] += k * (hNew[2] - hOld[2]);
    p[MPM::DevStressYZ] += k * (hNew[3] - hOld[3]);
    p[MPM::DevStressXZ] += k * (hNew[4] - hOld[4]);
    p[MPM::DevStressXY] += k * (hNew[5] - hOld[5]);
    p[MPM::EquivalentStress] = EquivalentStress(point);
}

bool CMatViscoelastic::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatIsotropic::Serialize(f);
    MatRecord::WriteDoubles(f, {{"G0_V", &G0}, {"Ginf_V", &Ginf}, {"beta_V", &beta}});
    return MatRecord::EndGroup(f, ok);
}

bool CMatViscoelastic::Unserialize(CDatabaseFile& f)
{
    return CMatIsotropic::Unserialize(f) &&
           MatRecord::ReadDoubles(f, {{"G0_V", &G0}, {"Ginf_V", &Ginf}, {"beta_V", &beta}});
}

void CMatViscoelastic::Write(std::ostream& os)
{
    WriteHeader(os);
    os << "Density     " << "E           " << "Poisson     " << "\n";
    os << Dens << " " << Young << " " << Poisson << " " << "\n";
    os << "G0           " << "Ginf           " << "beta           " << "\n";
    os << G0 << " " << Ginf << " " << beta << " " << " " << "\n";
    WriteVolumeLines(os);
    WriteFailedType(os);
    os << "\n";
    CMatGeneric::Write(os);
}

// ------------------------------------------------------------------ Rigid

CMatRigid::CMatRigid()
{
    ModelName = "Rigid";
    // The stress update of this class is empty, so the flag lets other code tell the material
    // apart.
    Rigid = true;
}

void CMatRigid::Write(std::ostream& os)
{
    WriteHeader(os);
    os << "Density" << "\n";
    os << Dens << "\n";
    os << "\n";
    CMatGeneric::Write(os);
}
