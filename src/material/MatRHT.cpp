/*
 * Advances the stress of material points for concrete and rock models that pair a
 * pressure-dependent strength in compression with damage. Mean stress is positive in tension, and
 * the strength formulas work with its negative. A stress update saves the old deviator and mean
 * stress, rotates and updates the stress, then derives sound speed, viscosity and internal energy
 * from the result. The TCK models pick the crack law or the compression law from the sign of the
 * mean stress on entry. History such as damage lives in the point, while constants derived from
 * the input live in the material and must be rebuilt after input or a restart read.
 */
#include "material/MatRHT.h"

#include "material/EOSCrush.h"

#include <algorithm>
#include <cmath>

namespace {

// Floor for the divisor of the tensile limit in SurfaceStep, so a zero or negative strength
// difference gives a huge positive limit instead of a division by zero or a flipped sign.
constexpr double SmallestNormal = 2.2250738585072014e-308;

// Tensile crack-density damage of a point in tension: crack density from
// the tensile pressure and the largest volumetric strain rate, damage from
// the crack density, and the damaged elastic increment.
void TensileDamageLaw(CGaussPoint& p, const TCKCrackLaw& law, bool incremental, double K, double G, double nu,
                      const double (&de)[6], double dt, double density)
{
    // D refers to the point's own slot, so assignments below change the stored damage. Do keeps
    // the entry value, which the stress rescaling at the end needs.
    double& D = p[MPM::Damage];
    const double Do = D;
    // A fully damaged point carries no stress at all. Leaving here also keeps the divisor 1 - Do
    // below from being zero.
    if (Do >= 1.0) {
        p.MeanStress = 0.0;
        MatPoint::ZeroDeviator(p);
        return;
    }
    const double dEv = de[0] + de[1] + de[2];
    double& rate = p[MPM::MaxVolumetricStrainRate];
    // The rate is a history maximum, so a slower later step, or one that closes the cracks, never
    // lowers it.
    rate = std::max(dEv / dt, rate);
    const double a = law.KIC / (p.SoundSpeed * density * rate);
    const double a2 = a * a;
    double& crack = p[MPM::CrackDensity];
    const double ratio = p.MeanStress / K;
    // The total form computes crack density directly from the current tension; the incremental
    // form below adds the growth of this step to the stored value.
    if (!incremental) {
        double Cd = 2.5 * law.k * std::pow(ratio, law.m) * a2;
        // The negated comparison also sends infinity and NaN to the upper bound.
        if (!(Cd < law.MaxCrackDensity))
            Cd = law.MaxCrackDensity;
        // Crack density only grows. When the tension drops, the lower value is ignored and the
        // stored damage stays.
        if (Cd > crack) {
            crack = Cd;
            const double nuBar = (1.0 - law.SixteenNinths * Cd) * nu;
            D = Cd * law.SixteenNinths * (1.0 - nuBar * nuBar) / (1.0 - 2.0 * nuBar);
        }
    } else {
        // Derivative of the total form with respect to strain, taking MeanStress / K as the
        // volumetric strain. It relies on km already holding k * m, which the models set while
        // deriving their constants.
        const double dCd = 2.5 * law.km * std::pow(ratio, law.m - 1.0) * a2 * dEv;
        // Closing strain makes dCd negative and leaves crack density and damage as they were; a
        // NaN fails the test as well.
        if (dCd > 0.0) {
            crack = std::min(crack + dCd, law.MaxCrackDensity);
            const double Cd = crack;
            const double nuBar = (1.0 - law.SixteenNinths * Cd) * nu;
            const double den = 1.0 - 2.0 * nuBar;
            // Derivative of the total form's damage with respect to Cd, times dCd. The second term
            // arises because nuBar itself falls as Cd grows. With nu = 0 it vanishes and dD is
            // just SixteenNinths * dCd.
            const double dD = law.SixteenNinths *
                              ((1.0 - nuBar * nuBar) / den -
                               2.0 * (nuBar * nuBar + 1.0 - nuBar) / (den * den) * law.SixteenNinths * nu * Cd) *
                              dCd;
            if (dD > 0.0)
                D = std::min(D + dD, 1.0);
        }
    }
    const double Dn = D;
    // Brings stress from the old damage level to the new one. If damage goes from 0.2 to 0.6, f is
    // 0.4 / 0.8 = 0.5, so the old stress is halved; the new increment uses the damaged modulus and
    // is scaled by f too.
    const double f = (1.0 - Dn) / (1.0 - Do);
    p.MeanStress = f * ((1.0 - Dn) * K * dEv + p.MeanStress);
    const double m = dEv / 3.0;
    const double Gd = (1.0 - Dn) * G;
    p[MPM::DevStressXX] = f * (2.0 * Gd * (de[0] - m) + p[MPM::DevStressXX]);
    p[MPM::DevStressYY] = f * (2.0 * Gd * (de[1] - m) + p[MPM::DevStressYY]);
    p[MPM::DevStressZZ] = f * (2.0 * Gd * (de[2] - m) + p[MPM::DevStressZZ]);
    // Strain entries 3 to 5 are engineering shears in the order yz, xz, xy, so they take Gd where
    // the normal entries take 2 * Gd.
    p[MPM::DevStressYZ] = f * (Gd * de[3] + p[MPM::DevStressYZ]);
    p[MPM::DevStressXZ] = f * (Gd * de[4] + p[MPM::DevStressXZ]);
    p[MPM::DevStressXY] = f * (Gd * de[5] + p[MPM::DevStressXY]);
}

// Undamaged constrained modulus 3K (1 - nu) / (1 + nu).
inline double Constrained(double K, double nu) { return 3.0 * K * (1.0 - nu) / (1.0 + nu); }

void WriteCrackLine(std::ostream& os, const TCKCrackLaw& law)
{
    os << "k     " << "m           " << "KIC     " << "\n";
    os << law.k << " " << law.m << " " << law.KIC << " " << "\n";
}

} // namespace

// ------------------------------------------------------------ RHT surfaces

CMatRHTSurfaces::CMatRHTSurfaces()
{
    // The map receives the addresses of this object's fields, so a value stored through it lands
    // directly in the member. CapFlag is the input switch; DeriveCap turns it into CapOn.
    const MatRecord::NamedDouble params[] = {
        {"fc", &fc},           {"ft_fc", &ft_fc},     {"fs_fc", &fs_fc},     {"A", &A},     {"N", &N},
        {"Q20", &Q20},         {"BQ", &BQ},           {"TENSRAT", &TENSRAT}, {"COMPRAT", &COMPRAT},
        {"PREFACT", &PREFACT}, {"B", &B},             {"M", &M},             {"alpha", &alpha},
        {"delta", &delta},     {"epso", &epso},       {"SFMax", &SFMax},     {"CapFlag", &CapFlag},
        {"D1", &D1},           {"D2", &D2},           {"EFMin", &EFMin},     {"SHRATD", &SHRATD}};
    for (const auto& p : params)
        ParameterMap[p.Name] = p.Value;
}

// Caches every constant that follows from the strength parameters and the shear modulus. It must
// run after those are final and again whenever one changes, since SurfaceStep reads the cached
// values.
void CMatRHTSurfaces::DeriveSurfaces()
{
    const double G = ShearModulus;
    Sqrt3Half = std::sqrt(3.0) / 2.0;
    ft = ft_fc * fc;
    fs = fs_fc * fc;
    fc3 = fc / 3.0;
    ft3 = ft / 3.0;
    Bfc = B * fc;
    SFMaxfc = SFMax * fc;
    TensRatft3 = TENSRAT * ft / 3.0;
    CompRatfc3 = COMPRAT * fc / 3.0;
    // Chosen so that the power branch of FailureFunction equals 1 at x = fc / 3, where the linear
    // branch ends. With A = 4 and N = 0.5 the offset is 1/3 - 0.0625, and 4 * sqrt(0.0625) = 1.
    SurfaceOffset = 1.0 / 3.0 - std::pow(1.0 / A, 1.0 / N);
    RateRefC = 3.0e-5 * epso;
    RateRefT = 3.0e-6 * epso;
    ResidualG = SHRATD * G;
    ThreeG = 3.0 * G;
    PrefactOver3G = PREFACT / (3.0 * G);
}

// Needs the equation of state to be in place. The cap works only with a CEOSPAlpha; for another
// type, or none, it is switched off whatever CapFlag says.
void CMatRHTSurfaces::DeriveCap()
{
    CapOn = CapFlag != 0.0 ? 1 : 0;
    CapPu = fc / 3.0;
    if (auto* palpha = dynamic_cast<CEOSPAlpha*>(EOS.get())) {
        // Taking the maximum keeps CapPo from falling below CapPu. If they are equal, the curved
        // part of the cap has no range, so its division by CapPo - CapPu is never reached.
        CapPo = std::max(palpha->Pcrush, fc / 3.0);
    } else {
        CapOn = 0;
        CapPo = fc / 3.0;
    }
}

// Returns an angle from 0 to pi/3, taken from the current deviator. A point without equivalent
// stress uses the direction of the strain increment instead: for a = (-3, 0, 0) the deviator is
// (-2, 1, 1), s is 3, det is -2, so cos3 is -1 and the angle is pi/3.
double CMatRHTSurfaces::Lode_angle(CGaussPoint* point, const double (&a)[6])
{
    const double seq = (*point)[MPM::EquivalentStress];
    double cos3;
    if (seq > 0.0) {
        cos3 = 13.5 * GetJ3(point) / (seq * seq * seq);
    } else {
        const double m = (a[0] + a[1] + a[2]) / 3.0;
        const double dxx = a[0] - m, dyy = a[1] - m, dzz = a[2] - m;
        // Engineering shears are halved to give tensor components, which the determinant requires.
        const double yz = 0.5 * a[3], zx = 0.5 * a[4], xy = 0.5 * a[5];
        const double s =
            std::sqrt(1.5 * (dxx * dxx + dyy * dyy + dzz * dzz) + 0.75 * (a[3] * a[3] + a[4] * a[4] + a[5] * a[5]));
        // With neither stress nor deviatoric strain there is no direction, so pi/3 is returned
        // instead of dividing by zero.
        if (s <= 0.0)
            return 1.0471975511966;
        const double det = dxx * (dyy * dzz - yz * yz) - xy * (xy * dzz - yz * zx) + zx * (xy * yz - dyy * zx);
        cos3 = 13.5 * det / (s * s * s);
    }
    // Rounding can push the ratio slightly past 1 in size, and acos would then return NaN.
    cos3 = std::min(1.0, std::max(-1.0, cos3));
    return std::acos(cos3) / 3.0;
}

// Adds the elastic shear increment using the DamagedG member, which SurfaceStep sets for the
// current point just before the call. That makes the member a hidden argument whose value belongs
// to the last point processed.
void CMatRHTSurfaces::DamageDeviatoric(double (&de)[6], double (&)[6], CGaussPoint* point)
{
    CGaussPoint& p = *point;
    const double Gd = DamagedG;
    const double m = (de[0] + de[1] + de[2]) / 3.0;
    p[MPM::DevStressXX] += 2.0 * Gd * (de[0] - m);
    p[MPM::DevStressYY] += 2.0 * Gd * (de[1] - m);
    p[MPM::DevStressZZ] += 2.0 * Gd * (de[2] - m);
    p[MPM::DevStressXY] += Gd * de[5];
    p[MPM::DevStressYZ] += Gd * de[3];
    p[MPM::DevStressXZ] += Gd * de[4];
}

// Strength divided by fc as a function of a pressure x in stress units. The pieces join: ft_fc / Q
// at x = -ft3, fs_fc / r0 at x = 0 and 1 at x = fc3. In stronger tension the line is cut off at
// zero so the strength can't turn negative.
double CMatRHTSurfaces::FailureFunction(double x, double r0, double Q) const
{
    if (x <= 0.0) {
        const double v = ((x + ft3) / ft3) * fs_fc / r0 - (ft_fc / Q) * (x / ft3);
        return v < 0.0 ? 0.0 : v;
    }
    if (x <= fc3)
        return x / fc3 - ((x - fc3) / fc3) * fs_fc / r0;
    return A * std::pow(x / fc - SurfaceOffset, N);
}

// Performs the whole stress step for the strength surfaces: trial stress, rate factor, tensile
// limit, then hardening or softening. dEp and plastic are written only when the point yields, so
// the caller must pass them in as zero and false.
void CMatRHTSurfaces::SurfaceStep(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume,
                                  double dt, double density, double mass, bool tensileDamage, bool capVolume,
                                  double& dEp, bool& plastic)
{
    CGaussPoint& p = *point;
    const double dEv = de[0] + de[1] + de[2];
    const double halfDV = 0.5 * (p.Volume - oldVolume);
    const double D = p[MPM::Damage];
    double Ds = D;

    // Taken before the deviator changes, while the stored equivalent stress still belongs to it.
    const double cosT = std::cos(Lode_angle(point, de));
    // Blends the full and the residual modulus by damage. With SHRATD = 0.2 and D = 0.5 the result
    // is 0.6 times ShearModulus.
    DamagedG = (1.0 - D) * ShearModulus + D * ResidualG;
    StressRotation(dw, point);
    DamageDeviatoric(de, dw, point);
    double seq = EquivalentStress(point);

    if (EOS)
        p.MeanStress = UpdatePressure(density, point, halfDV, p.InternalEnergy);
    else
        ElasticPressure(dEv, de, point, mass);
    const double P = -p.MeanStress;

    // This rate was smoothed at the end of the previous step, so the strength follows the loading
    // rate one step late.
    const double er = p[MPM::SmoothedStrainRate];
    const double Fcomp = std::pow(er / RateRefC, alpha);
    const double Ften = std::pow(er / RateRefT, delta);
    double F;
    // Between -ft3 and fc3 the rate factor is a straight line in P, giving Ften at the lower end
    // and Fcomp at the upper, so it has no jump at either.
    if (P >= fc3)
        F = Fcomp;
    else if (P <= -ft3)
        F = Ften;
    else
        F = Fcomp * (ft3 + P) / (ft3 + fc3) + Ften * (P - fc3) / (-ft3 - fc3);
    // Slow loading gives powers below 1, and a point that has not yet yielded may give zero. The
    // floor keeps the static strength and prevents a division by zero in P / F.
    if (F < 1.0)
        F = 1.0;

    double Q = BQ * P / fc + Q20;
    Q = std::min(1.0, std::max(0.5, Q));
    const double rTheta = R3theta(cosT, Q);
    // Shape value at 30 degrees, whose cosine is Sqrt3Half. Dividing by it cancels rTheta at that
    // angle, so the failure strength at P = 0 is then fs * F.
    const double r0 = R3theta(Sqrt3Half, Q);
    // Tension at which the first branch of FailureFunction reaches zero, raised by the rate factor
    // and reduced by damage. With fs_fc / r0 = 0.3 and ft_fc / Q = 0.2, an undamaged point at F =
    // 1 gets 0.3 / 0.1 = 3 times ft3, which is ft.
    double pT = (fs_fc / r0) * ft3 * (1.0 - D) / std::max(fs_fc / r0 - ft_fc / Q, SmallestNormal) * F;
    if (p.MeanStress > pT) {
        if (tensileDamage) {
            // Treats the point as fully damaged for the rest of this step: stress-free in volume,
            // reset to its reference volume, and sent past the hardening branch below.
            Ds = 1.0;
            pT = 0.0;
            p.MeanStress = 0.0;
            p.Volume = mass / Dens;
        } else {
            p.MeanStress = pT;
            if (capVolume)
                p.Volume = (mass / Dens) / (1.0 - pT / BulkModulus);
        }
    }

    // Dividing the pressure by F and multiplying the result by F enlarges the surface evenly about
    // the origin.
    const double Yfail = FailureFunction(P / F, r0, Q) * fc * rTheta * F;
    double& ep = p[MPM::EffectivePlasticStrain];
    bool soften = true;
    // Hardening applies only to a point with no damage; once damage is above zero the softening
    // branch takes over.
    if (Ds == 0.0) {
        double Fe;
        if (P >= CompRatfc3)
            Fe = COMPRAT;
        else if (P <= -TensRatft3)
            Fe = TENSRAT;
        else
            Fe = (P - CompRatfc3) / (-CompRatfc3 - TensRatft3) * TENSRAT +
                 (P + TensRatft3) / (CompRatfc3 + TensRatft3) * COMPRAT;
        // Factor that closes the elastic surface under high pressure: 1 up to CapPu, then a
        // quarter ellipse down to 0 at CapPo. At x = 0.6 it is sqrt(1 - 0.36) = 0.8.
        double cap = 1.0;
        if (CapOn) {
            if (P >= CapPo) {
                cap = 0.0;
            } else if (P > CapPu) {
                const double x = (P - CapPu) / (CapPo - CapPu);
                cap = std::sqrt(1.0 - x * x);
            }
        }
        const double Yel = cap * FailureFunction(P / (F * Fe), r0, Q) * fc * rTheta * F * Fe;
        // Plastic strain at which hardening is complete and the failure surface is reached. A
        // strength gap of 30 with 3G = 30000 and PREFACT = 2 gives 0.002, so a point at 0.001 sits
        // halfway between Yel and Yfail.
        const double h = (Yfail - Yel) * PrefactOver3G;
        if (ep <= h) {
            soften = false;
            const double Y = h > 0.0 ? Yel + (Yfail - Yel) * ep / h : Yfail;
            if (Y < seq) {
                plastic = true;
                // The undamaged modulus is right here because this branch is entered only with
                // zero damage, where DamagedG equals ShearModulus.
                dEp = (seq - Y) / ThreeG;
                ep += dEp;
                MatPoint::ScaleDeviator(p, Y / seq);
                seq = Y;
            }
        }
    }
    if (soften) {
        const double Pstar = P / fc;
        // Residual friction strength exists only under compression. The maximum keeps pow from
        // receiving a negative base in tension.
        double Yres = Bfc * std::pow(std::max(Pstar, 0.0), M);
        if (!(Yres < SFMaxfc))
            Yres = SFMaxfc;
        double Y = (1.0 - Ds) * Yfail + Ds * Yres;
        if (seq > Y) {
            plastic = true;
            dEp = (seq - Y) / (3.0 * DamagedG);
            const double ef = D1 * std::pow(std::max(pT / fc + Pstar, 0.0), D2);
            double Dn = Ds;
            if (ef >= EFMin)
                Dn = std::min(Ds + dEp / ef, 1.0);
            p[MPM::Damage] = Dn;
            // The strength is evaluated again with the new damage before the stress is scaled, so
            // the point ends the step on the surface that matches its stored damage.
            Y = (1.0 - Dn) * Yfail + Dn * Yres;
            ep += dEp;
            MatPoint::ScaleDeviator(p, Y / seq);
            seq = Y;
        }
    }
    p[MPM::EquivalentStress] = seq;
    // Moving average that the next step reads. A steady plastic rate of 100 starting from zero
    // gives 10, then 19; elastic steps, where dEp is zero, let it decay by a tenth each.
    p[MPM::SmoothedStrainRate] = 0.1 * dEp / dt + 0.9 * er;
}

void CMatRHTSurfaces::WriteSurfaceRecords(CDatabaseFile& f)
{
    MatRecord::WriteDoubles(f, {{"fc", &fc},
                                {"ft_fc", &ft_fc},
                                {"fs_fc", &fs_fc},
                                {"A", &A},
                                {"N", &N},
                                {"Q20", &Q20},
                                {"BQ", &BQ},
                                {"PREFACT", &PREFACT},
                                {"TENSRAT", &TENSRAT},
                                {"COMPRAT", &COMPRAT},
                                {"B", &B},
                                {"M", &M},
                                {"alpha", &alpha},
                                {"delta", &delta},
                                {"epso", &epso},
                                {"SFMax", &SFMax}});
    // Stores the resolved switch under the input keyword, so a restart doesn't depend on examining
    // the equation of state again.
    MatRecord::WriteBool(f, "CapFlag", CapOn != 0);
    MatRecord::WriteDoubles(f, {{"CapPu", &CapPu},
                                {"CapPo", &CapPo},
                                {"D1", &D1},
                                {"D2", &D2},
                                {"EFMin", &EFMin},
                                {"SHRATD", &SHRATD}});
}

// Returns true when the name belongs to the strength surfaces and false otherwise, so a model can
// handle its own records first and pass on the rest.
bool CMatRHTSurfaces::ReadSurfaceRecord(CDatabaseFile& f, const std::string& name, CDatabaseFile::DataType type)
{
    if (name == "CapFlag") {
        bool on = false;
        if (MatRecord::ReadBool(f, type, on))
            CapOn = on ? 1 : 0;
        return true;
    }
    const MatRecord::NamedDouble records[] = {
        {"fc", &fc},       {"ft_fc", &ft_fc},     {"fs_fc", &fs_fc},     {"A", &A},         {"N", &N},
        {"Q20", &Q20},     {"BQ", &BQ},           {"PREFACT", &PREFACT}, {"TENSRAT", &TENSRAT},
        {"COMPRAT", &COMPRAT}, {"B", &B},         {"M", &M},             {"alpha", &alpha}, {"delta", &delta},
        {"epso", &epso},   {"SFMax", &SFMax},     {"CapPu", &CapPu},     {"CapPo", &CapPo}, {"D1", &D1},
        {"D2", &D2},       {"EFMin", &EFMin},     {"SHRATD", &SHRATD}};
    for (const auto& r : records)
        if (name == r.Name) {
            MatRecord::ReadDouble(f, type, *r.Value);
            return true;
        }
    return false;
}

// -------------------------------------------------------------------- RHT

CMatRHT::CMatRHT()
{
    ModelName = "ISO-Plasticity: RHT concrete";
    // So large a default leaves the residual strength practically uncapped unless the input sets
    // SFMax.
    SFMax = 1.0e20;
    ParameterMap["TensileDamage"] = &TensileDamage;
    ParticleProperties.push_back(MPM::Damage);
    ParticleProperties.push_back(MPM::SmoothedStrainRate);
}

bool CMatRHT::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatElaPlastic::Initialize(prop))
        return false;
    // Must follow the base initialization because it uses ShearModulus. DeriveCap comes after the
    // check below because it inspects the equation of state.
    DeriveSurfaces();
    if (!EOS) {
        Out() << "*** Input Error *** EOS is mandatory for RHT material model" << "\n";
        return false;
    }
    DeriveCap();
    return true;
}

void CMatRHT::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                           double density, double mass, double cellSize)
{
    CGaussPoint& p = *point;
    double so[6];
    // The old deviator and mean stress are saved before SurfaceStep overwrites them; the energy
    // sums below need both ends of the step.
    MatPoint::LoadDeviator(p, so);
    const double pOld = p.MeanStress;
    const double dEv = de[0] + de[1] + de[2];
    const double halfDV = 0.5 * (p.Volume - oldVolume);
    const double sumV = oldVolume + p.Volume;
    double dEp = 0.0;
    bool plastic = false;
    SurfaceStep(de, dw, point, oldVolume, dt, density, mass, TensileDamage != 0.0, true, dEp, plastic);

    double c = StepSoundSpeed(p, density, ShearModulus, [&] { return PlasticSoundSpeed(density, point); });
    const double q = CompressionViscosity(p, c, dEv, dt, density, cellSize);

    CheckFailure(point, de);
    if (p.Failed) {
        RespondFailure(point, de, oldVolume);
        // Trapezoidal work: the sum of old and new mean stress times half the volume change, with
        // q counted twice for the same reason. Going from -10 to -20 while the volume shrinks by
        // 0.1 adds 30 * 0.05 = 1.5 when q is zero.
        p.InternalEnergy += (p.MeanStress + pOld - 2.0 * q) * halfDV;
    } else {
        double sn[6];
        MatPoint::LoadDeviator(p, sn);
        p.InternalEnergy += MatPoint::DeviatoricWork(so, sn, de, sumV) + (pOld - 2.0 * q + p.MeanStress) * halfDV;
    }
    if (ComputeTemperature != 0.0)
        UpdateTemperature(point, dEv, density, plastic, dEp);
}

bool CMatRHT::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatElaPlastic::Serialize(f);
    WriteSurfaceRecords(f);
    MatRecord::WriteDouble(f, "TensileDamage", TensileDamage);
    return MatRecord::EndGroup(f, ok);
}

bool CMatRHT::Unserialize(CDatabaseFile& f)
{
    if (!CMatElaPlastic::Unserialize(f))
        return false;
    const bool ok = MatRecord::ReadGroup(f, [&](const std::string& name, CDatabaseFile::DataType type) {
        if (name == "TensileDamage") {
            MatRecord::ReadDouble(f, type, TensileDamage);
            return true;
        }
        return ReadSurfaceRecord(f, name, type);
    });
    if (!ok)
        return false;
    // Only the surface constants are rebuilt. CapOn, CapPu and CapPo come from the records, so
    // DeriveCap is not called.
    DeriveSurfaces();
    return true;
}

void CMatRHT::Write(std::ostream& os)
{
    WriteHeader(os);
    os << "Density      " << "G           " << "Poisson     " << "\n";
    os << Dens << " " << ShearModulus << " " << Poisson << " " << "\n";
    // Prints the derived strengths ft and fs, not the ratios given as input.
    os << "fc           " << "ft          " << "fs          " << "\n";
    os << fc << " " << ft << " " << fs << " " << "\n";
    os << "A            " << "N           " << "B           " << "M           " << "\n";
    os << A << " " << N << " " << B << " " << M << " " << "\n";
    os << "Q20          " << "BQ          " << "\n";
    os << Q20 << " " << BQ << " " << "\n";
    os << "alpha        " << "delta       " << "epso         " << "\n";
    os << alpha << " " << delta << " " << epso << " " << "\n";
    os << "TENSRAT         " << "COMPRAT        " << "PREFACT      " << "\n";
    os << TENSRAT << " " << COMPRAT << " " << PREFACT << " " << "\n";
    os << "D1           " << "D2          " << "EFMin       " << "SHRATD     " << "\n";
    os << D1 << " " << D2 << " " << EFMin << " " << SHRATD << " " << "\n";
    os << "CapFlag         " << "CapPu       " << "CapPo       " << "TensileDamage       " << "\n";
    os << static_cast<unsigned>(CapOn) << " " << CapPu << " " << CapPo << " " << TensileDamage << " " << "\n";
    WriteTemperatureLines(os);
    WriteFailedType(os);
    os << "\n";
    CMatGeneric::Write(os);
}

// -------------------------------------------------------------------- TCK

namespace {

// km is not offered as an input because it is the product of k and m and is computed later.
void RegisterCrack(std::map<std::string, double*>& map, TCKCrackLaw& law, double& vsrmin)
{
    map["k"] = &law.k;
    map["m"] = &law.m;
    map["KIC"] = &law.KIC;
    map["vsrmin"] = &vsrmin;
}

void WriteKFamilyFooter(std::ostream& os, CMatElaPlastic& m)
{
    m.WriteVolumeLines(os);
    if (m.ComputeTemperature != 0.0) {
        os << "RoomT       TemperatureCoefficient PlasticWorkCoefficient" << "\n";
        os << m.roomt << " " << m.TemperatureCoefficient << "            " << m.PlasticWorkCoefficient << "\n";
    }
    m.WriteFailedType(os);
    os << "\n";
}

} // namespace

CMatTaylorChenKuszmaul::CMatTaylorChenKuszmaul()
{
    ModelName = "ISO-Plasticity: TCK for Rock";
    ParameterMap["Cohesion"] = &Cohesion;
    ParameterMap["FrictionAngle"] = &FrictionAngle;
    ParameterMap["OuterVertex"] = &OuterVertex;
    RegisterCrack(ParameterMap, Crack, vsrmin);
    ParticleProperties.insert(ParticleProperties.end(),
                              {MPM::MaxVolumetricStrainRate, MPM::Damage, MPM::CrackDensity});
}

// Fits the linear strength kc - alphaDP * MeanStress to cohesion and friction angle, which must be
// in radians. OuterVertex above 0.5 selects the larger cone: at 30 degrees s is 0.5, so alphaDP is
// 3 / 2.5 = 1.2, against 3 / 3.5 = 0.857 for the smaller one.
void CMatTaylorChenKuszmaul::Derive()
{
    const double s = std::sin(FrictionAngle);
    const double c = std::cos(FrictionAngle);
    const double d = OuterVertex > 0.5 ? 3.0 - s : 3.0 + s;
    kc = 6.0 * Cohesion * c / d;
    alphaDP = 6.0 * s / d;
    Crack.km = Crack.k * Crack.m;
}

bool CMatTaylorChenKuszmaul::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatElaPlastic::Initialize(prop))
        return false;
    Derive();
    return true;
}

void CMatTaylorChenKuszmaul::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume,
                                          double dt, double density, double mass, double cellSize)
{
    CGaussPoint& p = *point;
    double so[6];
    MatPoint::LoadDeviator(p, so);
    const double pOld = p.MeanStress;
    const double dEv = de[0] + de[1] + de[2];
    const double halfDV = 0.5 * (p.Volume - oldVolume);
    const double sumV = p.Volume + oldVolume;
    double dEp = 0.0;
    bool plastic = false;
    // The branch is chosen by the mean stress before this step changes it. Zero counts as
    // compression, so an unstressed point starts in the plastic branch.
    const double pEntry = p.MeanStress;
    // Rotation comes before the branch because TensileDamageLaw adds its increments without
    // rotating the old stress.
    StressRotation(dw, point);
    if (pEntry <= 0.0) {
        ElasticPressure(dEv, de, point, mass);
        CMatIsotropic::ElasticDeviatoric(de, dw, point);
        const double seq = EquivalentStress(point);
        p[MPM::EquivalentStress] = seq;
        // MeanStress is negative in compression, so pressure raises the strength.
        const double Y = kc - alphaDP * p.MeanStress;
        if (Y < seq) {
            plastic = true;
            dEp = (seq - Y) / (3.0 * ShearModulus);
            p[MPM::EffectivePlasticStrain] += dEp;
            MatPoint::ScaleDeviator(p, Y / seq);
            p[MPM::EquivalentStress] = Y;
        }
    } else {
        TensileDamageLaw(p, Crack, false, BulkModulus, ShearModulus, Poisson, de, dt, density);
    }

    double c = ModulusSoundSpeed(p, density, ConstrainedModulus, ShearModulus);
    const double q = CompressionViscosity(p, c, dEv, dt, density, cellSize);
    FailureCheckedEnergy(point, de, so, pOld, q, q, oldVolume, halfDV, sumV);
    if (ComputeTemperature != 0.0)
        UpdateTemperature(point, dEv, density, plastic, dEp);
}

// One list serves both writing and reading, which keeps names and fields matched. Derived values
// are left out because Derive rebuilds them after a read.
std::vector<MatRecord::NamedDouble> CMatTaylorChenKuszmaul::OwnRecords()
{
    return {{"Cohesion", &Cohesion},
            {"FrictionAngle", &FrictionAngle},
            {"OuterVertex", &OuterVertex},
            {"k", &Crack.k},
            {"m", &Crack.m},
            {"KIC", &Crack.KIC}};
}

bool CMatTaylorChenKuszmaul::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatElaPlastic::Serialize(f);
    MatRecord::WriteDoubles(f, OwnRecords());
    return MatRecord::EndGroup(f, ok);
}

bool CMatTaylorChenKuszmaul::Unserialize(CDatabaseFile& f)
{
    if (!CMatElaPlastic::Unserialize(f) || !MatRecord::ReadDoubles(f, OwnRecords()))
        return false;
    Derive();
    return true;
}

void CMatTaylorChenKuszmaul::Write(std::ostream& os)
{
    WriteHeader(os);
    WriteDensityLines(os);
    os << "Cohesion     " << "FrictionAngle           " << "OuterVertex     " << "\n";
    os << Cohesion << " " << FrictionAngle << " " << OuterVertex << " " << "\n";
    WriteCrackLine(os, Crack);
    WriteKFamilyFooter(os, *this);
    CMatGeneric::Write(os);
}

// ---------------------------------------------------------------- TCK_HJC

CMatTCK_HJC::CMatTCK_HJC()
{
    ModelName = "ISO-Plasticity: TCK_HJC for Concrete";
    const MatRecord::NamedDouble params[] = {
        {"A", &A},           {"B", &B},       {"C", &C},         {"N", &N},     {"epso", &epso}, {"SFMax", &SFMax},
        {"fc", &fc},         {"T", &T},       {"D1", &D1},       {"D2", &D2},   {"EFMin", &EFMin},
        {"PCrush", &PCrush}, {"MuCrush", &MuCrush}, {"PLock", &PLock}, {"MuLock", &MuLock}, {"K1", &K1},
        {"K2", &K2},         {"K3", &K3}};
    for (const auto& p : params)
        ParameterMap[p.Name] = p.Value;
    RegisterCrack(ParameterMap, Crack, vsrmin);
    ParticleProperties.insert(ParticleProperties.end(),
                              {MPM::TckMaxVolumetricStrain, MPM::TckPlasticVolumetricStrain,
                               MPM::MaxVolumetricStrainRate, MPM::Damage, MPM::CrackDensity});
}

// Kc is the slope up to the crush point. MuPlock is the compression at which the fully compacted
// line reaches PLock: for MuLock = 0.1 and PLock / K1 = 0.01 it is 0.1 + 0.01 * 1.1 = 0.111.
// MuCrush, K1 and fc are divisors and must not be zero.
void CMatTCK_HJC::Derive()
{
    Kc = PCrush / MuCrush;
    MuPlock = MuLock + (PLock / K1) * (1.0 + MuLock);
    Tstar = T / fc;
    Crack.km = Crack.k * Crack.m;
}

bool CMatTCK_HJC::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatElaPlastic::Initialize(prop))
        return false;
    Derive();
    return true;
}

// Returns the mean stress, the growth of plastic compaction in dMu and the stiffness for the sound
// speed. The regime depends on the largest compression ever reached, not the current one, so an
// unloading point stays on the path it was crushed to.
double CMatTCK_HJC::UpdatePressure(double density, CGaussPoint* point, double& dMu, double* pointModulus)
{
    CGaussPoint& p = *point;
    const double mu = density / Dens - 1.0;
    double& mmax = p[MPM::TckMaxVolumetricStrain];
    double& muP = p[MPM::TckPlasticVolumetricStrain];
    const double muP0 = muP;
    if (mmax < mu) {
        mmax = mu;
        if (MuPlock <= mmax) {
            muP = MuLock;
        } else if (MuCrush < mmax) {
            const double xi = (mmax - MuCrush) / (MuPlock - MuCrush);
            // Elastic strain left at this point of the crush line, from the blended pressure over
            // the blended stiffness. The next line solves (mu - muP) / (1 + muP) = r for muP,
            // which gives 0 at MuCrush and MuLock at MuPlock, so compaction joins both
            // neighbouring regimes without a jump.
            const double r = ((1.0 - xi) * PCrush + xi * PLock) / ((1.0 - xi) * Kc + xi * K1);
            muP = (mu - r) / (r + 1.0);
        }
    }
    dMu = muP - muP0;
    double e, P;
    if (mmax <= MuCrush) {
        e = 0.0;
        P = Kc * mu;
    } else if (mmax <= MuPlock) {
        // Compression measured from the compacted state. Unloading below it turns muBar negative,
        // and only the linear stiffness is then used.
        const double muBar = (mu - muP) / (muP + 1.0);
        e = (mmax - MuCrush) / (MuPlock - MuCrush);
        if (muBar >= 0.0)
            P = muBar * (e * (K1 + muBar * (K2 + muBar * K3))) + muBar * (1.0 - e) * Kc;
        else
            P = ((1.0 - e) * Kc + e * K1) * muBar;
    } else {
        const double muBar = (mu - MuLock) / (MuLock + 1.0);
        e = 1.0;
        P = muBar >= 0.0 ? (K1 + muBar * (K2 + muBar * K3)) * muBar : K1 * muBar;
    }
    *pointModulus = VarSoundspeed != 0.0 ? (Kc * (1.0 - e) + e * K1) * 3.0 * (1.0 - Poisson) / (1.0 + Poisson)
                                         : ConstrainedModulus;
    // Tension is limited to the part of T that damage has left, so a fully damaged point can carry
    // none.
    const double h = (1.0 - p[MPM::Damage]) * T;
    if (P + h < 0.0)
        P = -h;
    // Pressure here is positive in compression, so the sign is turned back for MeanStress.
    return -P;
}

void CMatTCK_HJC::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                               double density, double, double cellSize)
{
    CGaussPoint& p = *point;
    double so[6];
    MatPoint::LoadDeviator(p, so);
    const double pOld = p.MeanStress;
    const double dEv = de[0] + de[1] + de[2];
    const double halfDV = 0.5 * (p.Volume - oldVolume);
    const double sumV = p.Volume + oldVolume;
    double dEp = 0.0;
    bool plastic = false;
    const double pEntry = p.MeanStress;
    double pointModulus = ConstrainedModulus;
    StressRotation(dw, point);
    if (pEntry <= 0.0) {
        CMatIsotropic::ElasticDeviatoric(de, dw, point);
        const double seq = EquivalentStress(point);
        p[MPM::EquivalentStress] = seq;
        double dMu = 0.0;
        p.MeanStress = UpdatePressure(density, point, dMu, &pointModulus);
        // Only the shear increments measure the rate.
        const double e = std::sqrt(1.5 * (de[3] * de[3] + de[4] * de[4] + de[5] * de[5]));
        double rate = e / dt / epso;
        // Keeps the logarithm finite when there is no shear increment; the negated test catches
        // NaN too. At the floor the logarithm is about -13.8, so C = 0.007 gives R of about 0.90.
        if (!(rate > 1.0e-6))
            rate = 1.0e-6;
        const double R = std::fabs(1.0 + C * std::log(rate));
        const double D = p[MPM::Damage];
        const double Pstar = -p.MeanStress / fc;
        // Both forms give (1 - D) * A at zero pressure. The tensile one falls to zero at a mean
        // stress of (1 - D) * T, the limit UpdatePressure has just applied, so the strength does
        // not turn negative.
        double S = Pstar >= 0.0 ? B * std::pow(Pstar, N) + (1.0 - D) * A : (1.0 - D - p.MeanStress / T) * A;
        S *= R;
        if (!(S < SFMax))
            S = SFMax;
        const double Y = S * fc;
        if (Y < seq) {
            plastic = true;
            dEp = (seq - Y) / (3.0 * ShearModulus);
            p[MPM::EffectivePlasticStrain] += dEp;
            MatPoint::ScaleDeviator(p, Y / seq);
            p[MPM::EquivalentStress] = Y;
        }
        // The tensile limit keeps Pstar at or above -Tstar, so pow never sees a negative base.
        const double ef = D1 * std::pow(Pstar + Tstar, D2);
        if (ef >= EFMin)
            p[MPM::Damage] = std::min(D + (dMu + dEp) / ef, 1.0);
    } else {
        TensileDamageLaw(p, Crack, true, BulkModulus, ShearModulus, Poisson, de, dt, density);
        pointModulus = Constrained(BulkModulus, Poisson);
    }

    double c = ModulusSoundSpeed(p, density, pointModulus, ShearModulus);
    const double q = CompressionViscosity(p, c, dEv, dt, density, cellSize);
    FailureCheckedEnergy(point, de, so, pOld, q, q, oldVolume, halfDV, sumV);
    if (ComputeTemperature != 0.0)
        UpdateTemperature(point, dEv, density, plastic, dEp);
}

std::vector<MatRecord::NamedDouble> CMatTCK_HJC::OwnRecords()
{
    return {{"A", &A},
            {"B", &B},
            {"C", &C},
            {"N", &N},
            {"fc", &fc},
            {"T", &T},
            {"epso", &epso},
            {"EFMin", &EFMin},
            {"SFMax", &SFMax},
            {"PCrush", &PCrush},
            {"MuCrush", &MuCrush},
            {"PLock", &PLock},
            {"MuLock", &MuLock},
            {"D1", &D1},
            {"D2", &D2},
            {"K1", &K1},
            {"K2", &K2},
            {"K3", &K3},
            {"k", &Crack.k},
            {"m", &Crack.m},
            {"KIC", &Crack.KIC}};
}

bool CMatTCK_HJC::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatElaPlastic::Serialize(f);
    MatRecord::WriteDoubles(f, OwnRecords());
    return MatRecord::EndGroup(f, ok);
}

bool CMatTCK_HJC::Unserialize(CDatabaseFile& f)
{
    if (!CMatElaPlastic::Unserialize(f) || !MatRecord::ReadDoubles(f, OwnRecords()))
        return false;
    Derive();
    return true;
}

void CMatTCK_HJC::Write(std::ostream& os)
{
    WriteHeader(os);
    WriteDensityLines(os);
    os << "A     " << "B           " << "C     " << "N           " << "SFMax     " << "\n";
    os << A << " " << B << " " << C << " " << N << " " << SFMax << "\n";
    os << "epso     " << "fc           " << "T     " << "D1           " << "D2     " << "EFMin     " << "\n";
    os << epso << " " << fc << " " << T << " " << D1 << " " << D2 << " " << EFMin << "\n";
    os << "PCrush     " << "MuCrush           " << "PLock     " << "MuLock           " << "\n";
    os << PCrush << " " << MuCrush << " " << PLock << " " << MuLock << "\n";
    os << "K1     " << "K2           " << "K3     " << "\n";
    os << K1 << " " << K2 << " " << K3 << "\n";
    WriteCrackLine(os, Crack);
    WriteKFamilyFooter(os, *this);
    CMatGeneric::Write(os);
}

// ---------------------------------------------------------------- TCK_RHT

CMatTCK_RHT::CMatTCK_RHT()
{
    ModelName = "ISO-Plasticity: TCK_RHT for Concrete";
    RegisterCrack(ParameterMap, Crack, vsrmin);
    ParticleProperties.insert(ParticleProperties.end(),
                              {MPM::Damage, MPM::SmoothedStrainRate, MPM::MaxVolumetricStrainRate,
                               MPM::CrackDensity});
}

bool CMatTCK_RHT::Initialize(CParseXMP::MaterialProp& prop)
{
    if (!CMatElaPlastic::Initialize(prop))
        return false;
    DeriveSurfaces();
    Crack.km = Crack.k * Crack.m;
    if (!EOS) {
        Out() << "*** Input Error *** EOS is mandatory for TCK_RHT material model" << "\n";
        return false;
    }
    // Runs after the check above, since the cap pressure is taken from the equation of state.
    DeriveCap();
    return true;
}

void CMatTCK_RHT::UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                               double density, double mass, double cellSize)
{
    CGaussPoint& p = *point;
    double so[6];
    MatPoint::LoadDeviator(p, so);
    const double pOld = p.MeanStress;
    const double dEv = de[0] + de[1] + de[2];
    const double halfDV = 0.5 * (p.Volume - oldVolume);
    const double sumV = p.Volume + oldVolume;
    double dEp = 0.0;
    bool plastic = false;
    const bool compression = p.MeanStress <= 0.0;
    // The stored sound speed is kept unless VarSoundspeed asks for a new one in either branch.
    double c = p.SoundSpeed;
    if (compression) {
        // The two false flags mean that excess tension is only cut back to the limit, with no
        // forced damage and no change of volume. Both branches share the same damage slot, so
        // cracking in tension also lowers the later compressive strength.
        SurfaceStep(de, dw, point, oldVolume, dt, density, mass, false, false, dEp, plastic);
        if (VarSoundspeed != 0.0)
            c = PlasticSoundSpeed(density, point);
    } else {
        StressRotation(dw, point);
        TensileDamageLaw(p, Crack, true, BulkModulus, ShearModulus, Poisson, de, dt, density);
        if (VarSoundspeed != 0.0)
            c = std::sqrt((1.0 - p[MPM::Damage]) * Constrained(BulkModulus, Poisson) / density);
    }
    if (VarSoundspeed != 0.0 && Transmit)
        p[MPM::ShearSoundSpeed] = CMatIsotropic::ShearSoundSpeed(density);
    const double q = CompressionViscosity(p, c, dEv, dt, density, cellSize);
    FailureCheckedEnergy(point, de, so, pOld, q, q, oldVolume, halfDV, sumV);
    if (ComputeTemperature != 0.0)
        UpdateTemperature(point, dEv, density, plastic, dEp);
}

bool CMatTCK_RHT::Serialize(CDatabaseFile& f)
{
    const bool ok = CMatElaPlastic::Serialize(f);
    WriteSurfaceRecords(f);
    MatRecord::WriteDoubles(f, {{"k", &Crack.k}, {"m", &Crack.m}, {"KIC", &Crack.KIC}});
    return MatRecord::EndGroup(f, ok);
}

bool CMatTCK_RHT::Unserialize(CDatabaseFile& f)
{
    if (!CMatElaPlastic::Unserialize(f))
        return false;
    const bool ok = MatRecord::ReadGroup(f, [&](const std::string& name, CDatabaseFile::DataType type) {
        // The comparison is case-sensitive: m belongs to the crack law, while M is a surface
        // exponent handled by ReadSurfaceRecord.
        if (name == "k" || name == "m" || name == "KIC") {
            MatRecord::ReadDouble(f, type, name == "k" ? Crack.k : name == "m" ? Crack.m : Crack.KIC);
            return true;
        }
        return ReadSurfaceRecord(f, name, type);
    });
    if (!ok)
        return false;
    DeriveSurfaces();
    // km is not stored in the records, and the tensile branch needs it on the first step after a
    // restart.
    Crack.km = Crack.k * Crack.m;
    return true;
}

void CMatTCK_RHT::Write(std::ostream& os)
{
    WriteHeader(os);
    WriteDensityLines(os);
    WriteCrackLine(os, Crack);
    WriteKFamilyFooter(os, *this);
    CMatGeneric::Write(os);
}
