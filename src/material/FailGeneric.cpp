/*
 * Decides whether a material point has failed, with one class per criterion and shared code for
 * parameters, restart records and the principal-value test. Constructors register each limit by
 * name in ParameterMap; Initialize or Unserialize fills the limits through those pointers, and
 * CheckFailure then compares the point's state with them. A criterion can set a point's Failed
 * flag but does not clear it, so a point that failed earlier is still reported as failed. When
 * randomEnabled is not 0, the point must carry RandomFailureCoefficient, which no criterion here
 * adds to its ParticleProperties.
 */
#include "material/FailGeneric.h"

#include "material/RecordIO.h"

#include <algorithm>
#include <cmath>

// -------------------------------------------------------------------- base

CFailGeneric::CFailGeneric() { ParameterMap["Erosion"] = &Erosion; }

// Writes through the pointers in ParameterMap into the members. An unknown name stops the loop,
// but entries that sort before it have already been stored, so an object that returned false is
// partly filled.
bool CFailGeneric::InitializeBase(const std::map<std::string, double>& parameters)
{
    for (const auto& entry : parameters) {
        auto it = ParameterMap.find(entry.first);
        if (it == ParameterMap.end()) {
            *Console << "Can't find the failure model parameter " << entry.first << " at " << ModelName << "."
                     << "\n";
            return false;
        }
        *it->second = entry.second;
    }
    return true;
}

bool CFailGeneric::Initialize(const std::map<std::string, double>& parameters, double)
{
    return InitializeBase(parameters);
}

// Writes no record of its own; the criteria with limits override this with SerializeLimits.
bool CFailGeneric::Serialize(CDatabaseFile& f) { return !f.WriteFailed(); }

// Each name must be a key of ParameterMap, because the pointer found there is dereferenced without
// a test. Erosion is stored as a flag, so an input of 2.5 is kept only as on.
bool CFailGeneric::SerializeLimits(CDatabaseFile& f, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        MatRecord::WriteDouble(f, name, *ParameterMap[name]);
    MatRecord::WriteBool(f, "Erosion", Erosion != 0.0);
    return MatRecord::EndGroup(f, true);
}

// Serves every criterion, since the limits are found by name in ParameterMap. The range checks of
// Initialize are not repeated for values that come from a restart.
bool CFailGeneric::Unserialize(CDatabaseFile& f)
{
    return MatRecord::ReadGroup(f, [&](const std::string& name, CDatabaseFile::DataType type) {
        // Must come before the general lookup: Erosion is registered as a double like the limits,
        // but SerializeLimits stores it as a bool.
        if (name == "Erosion") {
            MatRecord::ReadBoolAsDouble(f, type, Erosion);
            return true;
        }
        return MatRecord::ReadRegistered(f, type, ParameterMap, name);
    });
}

bool CFailGeneric::CheckFailure(CGaussPoint*, double) { return false; }

// Lets a caller use the increment form on any criterion: unless overridden, the increment is
// ignored and the virtual point form decides.
bool CFailGeneric::CheckFailure(const double (&)[6], CGaussPoint* point, double randomEnabled)
{
    return CheckFailure(point, randomEnabled);
}

void CFailGeneric::Write(std::ostream&) {}

// Solves the cubic in closed form from the discriminant D of the three helper values A, B and C.
// The roots come out unsorted, so callers must search for the largest and smallest themselves.
void CFailGeneric::SovleEquation(double a, double b, double c, double d, double* out)
{
    const double A = b * b - 3.0 * a * c;
    const double B = b * c - 9.0 * a * d;
    const double C = c * c - 3.0 * b * d;
    const double D = B * B - 4.0 * A * C;
    // One double root and one single root. For x^3 - 4x^2 + 5x - 2, A = 1, B = -2, C = 1 and D =
    // 0, which gives 2, 1 and 1.
    if (D == 0.0 && A != 0.0 && a != 0.0) {
        out[0] = B / A - b / a;
        out[1] = out[2] = -B / (2.0 * A);
    } else if (D < 0.0 && A >= 0.0) {
        // Three different real roots, by the trigonometric form. For x^3 - 6x^2 + 11x - 6, A = 3,
        // B = -12 and D = -12, so T = 0, t / 3 is 30 degrees and the roots are 1, 3 and 2. The
        // results are divided by a, which PrincipalTest passes as 1.
        const double sA = std::sqrt(A);
        const double T = (2.0 * A * b - 3.0 * a * B) / (2.0 * A * sA);
        const double t = std::acos(T);
        const double m = std::cos(t / 3.0);
        const double n = std::sin(t / 3.0);
        out[0] = (-b - 2.0 * sA * m) / (3.0 * a);
        out[1] = (sA * (m + std::sqrt(3.0) * n) - b) / (3.0 * a);
        out[2] = (sA * (m - std::sqrt(3.0) * n) - b) / (3.0 * a);
    } else {
        out[0] = out[1] = out[2] = 0.0;
    }
}

namespace {

// Tests the three principal values of a symmetric tensor against the limits
// (a limit of 0 switches its test off); scale multiplies the limits.
bool PrincipalTest(double xx, double yy, double zz, double xy, double yz, double xz, double minLimit,
                   double maxLimit, double shearLimit, double scale)
{
    // The invariants are the coefficients of the characteristic equation s^3 - I1 s^2 + I2 s - I3
    // = 0, whose roots are the principal values; hence the alternating signs in the call below.
    const double I1 = xx + yy + zz;
    const double I2 = xx * yy + yy * zz + zz * xx - xy * xy - yz * yz - xz * xz;
    const double I3 = xx * (yy * zz - yz * yz) - xy * (xy * zz - yz * xz) + xz * (xy * yz - yy * xz);
    double s[3];
    CFailGeneric::SovleEquation(1.0, -I1, I2, -I3, s);
    const double smax = std::max(s[0], std::max(s[1], s[2]));
    const double smin = std::min(s[0], std::min(s[1], s[2]));
    // The sign of a limit also decides whether its test runs: the upper limit must be positive and
    // the lower one negative. Reaching a limit exactly is not failure.
    if (maxLimit > 0.0 && smax > 0.0 && smax > scale * maxLimit)
        return true;
    if (minLimit < 0.0 && smin < 0.0 && smin < scale * minLimit)
        return true;
    // The largest shear is half the largest difference between principal values: 100, 20 and -60
    // give 80, so a shear limit of 70 fails a point that a tensile limit of 120 would let pass.
    if (shearLimit > 0.0) {
        const double tau =
            std::max(std::fabs(s[0] - s[1]), std::max(std::fabs(s[0] - s[2]), std::fabs(s[1] - s[2]))) / 2.0;
        if (tau > 0.0 && tau > scale * shearLimit)
            return true;
    }
    return false;
}

} // namespace

// ------------------------------------------------------------ plastic strain

CFailPlaStrain::CFailPlaStrain()
{
    ModelName = "Effect Plastic Strain";
    ParameterMap["epmax"] = &epmax;
    ParticleProperties.push_back(MPM::EffectivePlasticStrain);
}

bool CFailPlaStrain::Initialize(const std::map<std::string, double>& parameters, double)
{
    if (!InitializeBase(parameters))
        return false;
    // The member starts at 0, so leaving epmax out of the input is rejected here as well.
    if (epmax <= 0.0) {
        *Console << "*** INPUT ERROR *** epmax should greater than 0.0" << "\n";
        return false;
    }
    return true;
}

bool CFailPlaStrain::CheckFailure(CGaussPoint* point, double randomEnabled)
{
    // The property can be read without a presence test because the constructor lists it in
    // ParticleProperties. A point that failed earlier but is within this limit is reported as
    // failed, yet this criterion's Erosion is not applied to it.
    if ((*point)[MPM::EffectivePlasticStrain] > Scale(point, randomEnabled) * epmax)
        return Fail(point);
    return point->Failed;
}

bool CFailPlaStrain::Serialize(CDatabaseFile& f) { return SerializeLimits(f, {"epmax"}); }

void CFailPlaStrain::Write(std::ostream& os)
{
    os << "Failure model: " << ModelName << "\n";
    WriteLine(os, "epmax: ", epmax);
    WriteLine(os, "Erosion: ", Erosion);
}

// ---------------------------------------------------------- minimum pressure

CFailPmin::CFailPmin()
{
    ModelName = "Pmin, Pressure Minimum";
    ParameterMap["pmin"] = &pmin;
}

bool CFailPmin::Initialize(const std::map<std::string, double>& parameters, double)
{
    if (!InitializeBase(parameters))
        return false;
    // Only tension can trigger this criterion, so the limit must be negative; the default of 0 is
    // refused too.
    if (pmin >= 0.0) {
        *Console << "*** INPUT ERROR *** pmin should less than 0.0" << "\n";
        return false;
    }
    return true;
}

bool CFailPmin::CheckFailure(CGaussPoint* point, double randomEnabled)
{
    // Mean stress is positive in tension, so its sign is turned to get a pressure, and artificial
    // viscosity adds to compression. A mean stress of 5 with viscosity 1 gives -4, which fails a
    // pmin of -3.
    const double pressure = point->ArtificialViscosity - point->MeanStress;
    // An already failed point goes through Fail again, so this criterion's Erosion also erodes
    // points that another criterion marked.
    if (pressure < Scale(point, randomEnabled) * pmin || point->Failed)
        return Fail(point);
    return point->Failed;
}

bool CFailPmin::Serialize(CDatabaseFile& f) { return SerializeLimits(f, {"pmin"}); }

void CFailPmin::Write(std::ostream& os)
{
    os << "Failure model: " << ModelName << "\n";
    WriteLine(os, "Pmin: ", pmin);
    WriteLine(os, "Erosion: ", Erosion);
}

// ---------------------------------------------------------------------- bulk

CFailBulk::CFailBulk()
{
    ModelName = "Bulk";
    ParameterMap["epmax"] = &epmax;
    ParameterMap["pmin"] = &pmin;
}

bool CFailBulk::Initialize(const std::map<std::string, double>& parameters, double)
{
    if (!InitializeBase(parameters))
        return false;
    // Both limits are required, since each default of 0 fails its half of the test.
    if (pmin >= 0.0 || epmax <= 0.0) {
        *Console << "*** INPUT ERROR *** pmin or epmax" << "\n";
        return false;
    }
    return true;
}

bool CFailBulk::CheckFailure(CGaussPoint* point, double randomEnabled)
{
    // One scale serves both limits: a coefficient of 0.8 turns pmin = -10 into -8 and epmax = 0.5
    // into 0.4, so a weaker point fails earlier in both ways.
    const double scale = Scale(point, randomEnabled);
    const double pressure = point->ArtificialViscosity - point->MeanStress;
    if (pressure < scale * pmin || point->Failed)
        return Fail(point);
    // Unlike CFailPlaStrain, this constructor does not request the plastic strain, so a point may
    // lack it. A negative position means it is absent, and then only the pressure test applies.
    if (point->ExtraPropPos[MPM::EffectivePlasticStrain] >= 0 &&
        (*point)[MPM::EffectivePlasticStrain] > scale * epmax)
        return Fail(point);
    return point->Failed;
}

bool CFailBulk::Serialize(CDatabaseFile& f) { return SerializeLimits(f, {"epmax", "pmin"}); }

void CFailBulk::Write(std::ostream& os)
{
    os << "Failure model: " << ModelName << "\n";
    WriteLine(os, "epmax: ", epmax);
    WriteLine(os, "Pmin: ", pmin);
    WriteLine(os, "Erosion: ", Erosion);
}

// ---------------------------------------------------------- principal stress

CFailPriStress::CFailPriStress()
{
    ModelName = "Principle Stress";
    ParameterMap["PriStressMin"] = &PriStressMin;
    ParameterMap["PriStressMax"] = &PriStressMax;
    ParameterMap["ShearStressMax"] = &ShearStressMax;
    // CheckFailure reads all six deviatoric components without testing for them, so they have to
    // be requested here.
    ParticleProperties = {MPM::DevStressXX, MPM::DevStressXY, MPM::DevStressXZ,
                          MPM::DevStressYY, MPM::DevStressYZ, MPM::DevStressZZ};
}

bool CFailPriStress::Initialize(const std::map<std::string, double>& parameters, double)
{
    if (!InitializeBase(parameters))
        return false;
    // Collects the result instead of returning at once, so one run reports every wrong limit. A
    // limit of 0 is accepted, because PrincipalTest takes it as switched off.
    bool ok = true;
    if (PriStressMin > 0.0) {
        *Console << "*** Input Error *** min_pris_strs should less than 0.0" << "\n";
        ok = false;
    }
    if (PriStressMax < 0.0) {
        *Console << "*** Inut Error *** max_pri_strs should greater than 0.0" << "\n";
        ok = false;
    }
    if (ShearStressMax < 0.0) {
        *Console << "*** Input Error *** max_shear_strs should greater than 0.0" << "\n";
        ok = false;
    }
    return ok;
}

bool CFailPriStress::CheckFailure(CGaussPoint* point, double randomEnabled)
{
    CGaussPoint& p = *point;
    // Rebuilds the full stress from its mean and deviatoric parts, with the viscosity as extra
    // compression. Mean stress 10, viscosity 4 and DevStressXX 3 give 9 on the xx diagonal; the
    // shear components need no such shift.
    const double mean = p.MeanStress - p.ArtificialViscosity;
    if (PrincipalTest(mean + p[MPM::DevStressXX], mean + p[MPM::DevStressYY], mean + p[MPM::DevStressZZ],
                      p[MPM::DevStressXY], p[MPM::DevStressYZ], p[MPM::DevStressXZ], PriStressMin, PriStressMax,
                      ShearStressMax, Scale(point, randomEnabled)))
        return Fail(point);
    return point->Failed;
}

bool CFailPriStress::Serialize(CDatabaseFile& f)
{
    return SerializeLimits(f, {"PriStressMin", "PriStressMax", "ShearStressMax"});
}

void CFailPriStress::Write(std::ostream& os)
{
    os << "Failure model: " << ModelName << "\n";
    WriteLine(os, "PriStressMin: ", PriStressMin);
    WriteLine(os, "PriStressMax: ", PriStressMax);
    WriteLine(os, "ShearStressMax: ", ShearStressMax);
    WriteLine(os, "Erosion: ", Erosion);
}

// ---------------------------------------------------------- principal strain

CFailPriStrain::CFailPriStrain()
{
    ModelName = "Principle Strain";
    ParameterMap["PriStrainMin"] = &PriStrainMin;
    ParameterMap["PriStrainMax"] = &PriStrainMax;
    ParameterMap["ShearStrainMax"] = &ShearStrainMax;
    // All six strain components are requested because CheckFailure reads them without testing for
    // them.
    ParticleProperties = {MPM::StrainXX, MPM::StrainYZ, MPM::StrainXY,
                          MPM::StrainYY, MPM::StrainXZ, MPM::StrainZZ};
}

bool CFailPriStrain::Initialize(const std::map<std::string, double>& parameters, double)
{
    if (!InitializeBase(parameters))
        return false;
    // As with the stress limits, all three are checked before returning, and 0 leaves a test
    // switched off.
    bool ok = true;
    if (PriStrainMin > 0.0) {
        *Console << "*** Input Error *** min_pris_strn should less than 0.0" << "\n";
        ok = false;
    }
    if (PriStrainMax < 0.0) {
        *Console << "*** Input Error *** max_pri_strn should greater than 0.0" << "\n";
        ok = false;
    }
    if (ShearStrainMax < 0.0) {
        *Console << "*** Input Error *** max_shear_strn should greater than 0.0" << "\n";
        ok = false;
    }
    return ok;
}

bool CFailPriStrain::CheckFailure(CGaussPoint* point, double randomEnabled)
{
    CGaussPoint& p = *point;
    // The strains are used as accumulated on the point; no mean or viscosity part is added as in
    // the stress criterion.
    if (PrincipalTest(p[MPM::StrainXX], p[MPM::StrainYY], p[MPM::StrainZZ], p[MPM::StrainXY], p[MPM::StrainYZ],
                      p[MPM::StrainXZ], PriStrainMin, PriStrainMax, ShearStrainMax, Scale(point, randomEnabled)))
        return Fail(point);
    return point->Failed;
}

bool CFailPriStrain::Serialize(CDatabaseFile& f)
{
    return SerializeLimits(f, {"PriStrainMin", "PriStrainMax", "ShearStrainMax"});
}

void CFailPriStrain::Write(std::ostream& os)
{
    os << "Failure model: " << ModelName << "\n";
    WriteLine(os, "PriStrainMin: ", PriStrainMin);
    WriteLine(os, "PriStrainMax: ", PriStrainMax);
    WriteLine(os, "ShearStrainMax: ", ShearStrainMax);
    WriteLine(os, "Erosion: ", Erosion);
}

// ------------------------------------------ instantaneous geometrical strain

CFailInstGeoStrain::CFailInstGeoStrain()
{
    ModelName = "Instantaneous Geometrical Strain";
    ParameterMap["ErosionStrain"] = &ErosionStrain;
    ParticleProperties = {MPM::StrainXX, MPM::StrainYZ, MPM::StrainXY,
                          MPM::StrainYY, MPM::StrainXZ, MPM::StrainZZ};
}

bool CFailInstGeoStrain::Initialize(const std::map<std::string, double>& parameters, double)
{
    if (!InitializeBase(parameters))
        return false;
    // Zero is accepted, but here it does not switch the test off: any geometric strain above 0
    // then exceeds the limit.
    if (ErosionStrain < 0.0) {
        *Console << "*** Input Error *** eroe should greater than 0.0" << "\n";
        return false;
    }
    return true;
}

double CFailInstGeoStrain::GeometricStrain(CGaussPoint* point)
{
    CGaussPoint& p = *point;
    const double a = p[MPM::StrainXX], b = p[MPM::StrainYY], c = p[MPM::StrainZZ];
    const double d = p[MPM::StrainYZ], e = p[MPM::StrainXZ], f = p[MPM::StrainXY];
    // The sum under the root equals I1^2 + 3 I2 of the strain tensor, so it does not depend on the
    // axes. It can be negative, which is why the absolute value is needed: a = 0.1 and b = -0.1
    // give -0.03 and a result of about 0.115. A single strain of 0.3 gives 0.2.
    return 2.0 / 3.0 *
           std::sqrt(std::fabs(a * a + b * b + c * c + 5.0 * (a * b + b * c + c * a) - 3.0 * (d * d + e * e + f * f)));
}

bool CFailInstGeoStrain::CheckFailure(CGaussPoint* point, double randomEnabled)
{
    if (GeometricStrain(point) > Scale(point, randomEnabled) * ErosionStrain)
        return Fail(point);
    return point->Failed;
}

bool CFailInstGeoStrain::Serialize(CDatabaseFile& f) { return SerializeLimits(f, {"ErosionStrain"}); }

void CFailInstGeoStrain::Write(std::ostream& os)
{
    os << "Failure model: " << ModelName << "\n";
    WriteLine(os, "epmax: ", ErosionStrain);
    WriteLine(os, "Erosion: ", Erosion);
}

// -------------------------------------------------------- volumetric strain

CFailVolumStrain::CFailVolumStrain()
{
    ModelName = "Volumetric Strain";
    ParameterMap["volstrain"] = &volstrain;
    // Tells the material to call the increment form. The point form is not overridden here, so it
    // would return false from the base class.
    UsesIncrement = true;
}

bool CFailVolumStrain::Initialize(const std::map<std::string, double>& parameters, double)
{
    if (!InitializeBase(parameters))
        return false;
    if (volstrain <= 0.0) {
        *Console << "*** INPUT ERROR *** volstrain should greater than 0.0" << "\n";
        return false;
    }
    return true;
}

bool CFailVolumStrain::CheckFailure(const double (&de)[6], CGaussPoint* point, double randomEnabled)
{
    // The sum of the three normal increments is the relative volume change of this step only;
    // nothing is accumulated. With a limit of 0.005, increments of 0.004, 0.003 and -0.001 sum to
    // 0.006 and fail, while compression gives a negative sum and passes.
    if (de[0] + de[1] + de[2] > Scale(point, randomEnabled) * volstrain)
        return Fail(point);
    return point->Failed;
}

bool CFailVolumStrain::Serialize(CDatabaseFile& f) { return SerializeLimits(f, {"volstrain"}); }

void CFailVolumStrain::Write(std::ostream& os)
{
    os << "Failure model: " << ModelName << "\n";
    WriteLine(os, "volstrain: ", volstrain);
    WriteLine(os, "Erosion: ", Erosion);
}

// -------------------------------------------------------------------- table

namespace {
// Gives each constructor the same plain function type, so its address fits the Create field.
template <class T> std::unique_ptr<CFailGeneric> Make() { return std::make_unique<T>(); }
} // namespace

const std::vector<FailKind>& FailKinds()
{
    // Each display name repeats the ModelName set in the class's constructor, spelling included.
    // As it is the restart key, changing either one alone would break the lookup by name. Bulk has
    // no keyword and can be created only by its display name.
    static const std::vector<FailKind> kinds = {
        {"PlaStrain", "Effect Plastic Strain", &Make<CFailPlaStrain>},
        {"Pmin", "Pmin, Pressure Minimum", &Make<CFailPmin>},
        {"PriStress", "Principle Stress", &Make<CFailPriStress>},
        {"PriStrain", "Principle Strain", &Make<CFailPriStrain>},
        {"InstGeoStrain", "Instantaneous Geometrical Strain", &Make<CFailInstGeoStrain>},
        {"VolumStrain", "Volumetric Strain", &Make<CFailVolumStrain>},
        {nullptr, "Bulk", &Make<CFailBulk>},
    };
    return kinds;
}

std::unique_ptr<CFailGeneric> CreateFailureByKeyword(const std::string& keyword)
{
    // The null test must come first, because comparing a string with a null pointer is undefined
    // and the Bulk row has no keyword.
    for (const FailKind& kind : FailKinds())
        if (kind.Keyword && keyword == kind.Keyword)
            return kind.Create();
    return nullptr;
}

// Searches every row, Bulk included. The new criterion still has its default limits of 0, so
// Unserialize has to run before it is used.
std::unique_ptr<CFailGeneric> CreateFailureByName(const std::string& name)
{
    for (const FailKind& kind : FailKinds())
        if (name == kind.DisplayName)
            return kind.Create();
    return nullptr;
}
