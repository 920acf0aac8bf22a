/*
 * Shared base of the material models: it turns parsed input into a ready object, saves and
 * restores that object, and gives derived models their volume limits and failed-point response.
 * Initialize checks the constants, stores them through ParameterMap, then builds the equation of
 * state, the random failure and the failure criteria in that order. Unserialize rebuilds the same
 * parts from named records instead. Extra point properties gather in ParticleProperties, and
 * ApplyParticleProperties later turns them into slots of a body, so it has to run after either of
 * them.
 */
#include "material/MatGeneric.h"

#include "body/Body.h"
#include "domain/GZFile.h"
#include "input/InputCheck.h"
#include "material/RecordIO.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <initializer_list>

CMatGeneric::CMatGeneric() : BulkV(std::make_unique<CBulkV>())
{
    // BulkV is created in the initializer list, so its members already have addresses here. The
    // map keeps those addresses, so the BulkV object must not be replaced later. Switches such as
    // ComputeTemperature are doubles so that the same map can reach them.
    ParameterMap["bq1"] = &BulkV->Q1;
    ParameterMap["bq2"] = &BulkV->Q2;
    ParameterMap["MaxVolFactor"] = &MaxVolFactor;
    ParameterMap["MinVolFactor"] = &MinVolFactor;
    ParameterMap["VarSoundspeed"] = &VarSoundspeed;
    ParameterMap["ComputeTemperature"] = &ComputeTemperature;
    ParameterMap["InitialTemprature"] = &InitialTemprature;
    ParameterMap["FailedType"] = &FailedType;
    ParameterMap["TensileCutoff"] = &TensileCutoff;
    ParameterMap["FailViscosity"] = &FailViscosity;
    ParameterMap["FailureDamageThreshold"] = &FailureDamageThreshold;
    ParameterMap["SHARTD"] = &SHARTD;
}

CMatGeneric::~CMatGeneric() = default;

// Reaches only the parts that exist now; parts created later receive Console when Initialize or
// Unserialize makes them.
void CMatGeneric::SetConsole(std::ostream& os)
{
    Console = &os;
    if (EOS)
        EOS->SetConsole(os);
    for (int i = 0; i < FailNum; ++i)
        FailModels[i]->SetConsole(os);
    if (FailRandom)
        FailRandom->SetConsole(os);
}

void CMatGeneric::PlacedError(int line, const std::string& message) const
{
    Out() << "MPM Error in " << "src/material/MatGeneric" << " line " << line << " (" << message << ")" << "\n";
}

namespace {

// The physical range of a strength constant: above (or at least) Low, for
// the strength models listed (all when the list is null).
struct ConstantRange
{
    const char* Key;
    double Low;
    bool Inclusive;
    std::initializer_list<const char*> Models;
};

// Row order matters: for each constant the first row whose model list fits decides. With
// JohnsonCook an m of 0.005 meets the 0.01 row and is refused, while for a model not listed there
// it falls through to the next row and passes. A narrower row must therefore stand before the
// general one, and a constant without a row is not range checked.
const ConstantRange kConstantRanges[] = {
    {"Yield0", 0.0, false, {"ElaPlastic", "IsoHarden", "ShellIsoHarden", "JohnsonCook", "SimJohnsonCook",
                            "LinHarElaPlastic_1D", "SimJohnsonCook_1D", "JohnsonCook_1D", "Gurson"}},
    {"TangMod", 0.0, true, {}},
    {"B", 0.0, true, {}},
    {"C", 0.0, true, {}},
    {"n", 0.0, true, {}},
    // The thermal softening exponent: below 0.01 any warming takes all strength.
    {"m", 0.01, true, {"JohnsonCook", "JohnsonCook_1D"}},
    {"m", 0.0, false, {}},
    // 0 is "not given": the models that need them say so.
    {"epso", 0.0, true, {}},
    {"melt", 0.0, false, {}},
    {"bq1", 0.0, true, {}},
    {"bq2", 0.0, true, {}},
};

// The constants the models listed cannot do without: missing, they would be
// 0, which their range excludes (no initial yield stress; every point
// losing all strength, T*^0 being 1).
const ConstantRange kRequiredConstants[] = {
    {"Yield0", 0.0, false, {"ElaPlastic", "IsoHarden", "ShellIsoHarden", "JohnsonCook", "SimJohnsonCook",
                            "LinHarElaPlastic_1D", "SimJohnsonCook_1D", "JohnsonCook_1D", "Gurson"}},
    {"m", 0.01, true, {"JohnsonCook", "JohnsonCook_1D"}},
};

// True when every given strength constant lies in its range and no required
// one is missing; otherwise prints the input error naming the material and
// the constant.
bool ConstantsInRange(std::ostream& os, const CParseXMP::MaterialProp& prop, const std::string& modelName)
{
    // The fallback name serves the messages only. The model lists are compared with
    // prop.StrengthModel itself, so an empty one matches no listed model.
    const std::string& type = prop.StrengthModel.empty() ? modelName : prop.StrengthModel;
    for (const ConstantRange& required : kRequiredConstants) {
        // This pass looks only at whether the constant was given; its value is judged in the loop
        // below.
        if (prop.StrengthParameters.count(required.Key) != 0 ||
            std::find_if(required.Models.begin(), required.Models.end(), [&prop](const char* model) {
                return prop.StrengthModel == model;
            }) == required.Models.end())
            continue;
        os << "*** Input Error *** Material " << prop.name << " (" << type << ") constant " << required.Key
           << " is missing: it must be " << (required.Inclusive ? "at least " : "above ")
           << InputCheck::Text(required.Low) << "\n";
        return false;
    }
    for (const auto& entry : prop.StrengthParameters) {
        for (const ConstantRange& range : kConstantRanges) {
            if (entry.first != range.Key)
                continue;
            if (range.Models.size() != 0 &&
                std::find_if(range.Models.begin(), range.Models.end(), [&prop](const char* model) {
                    return prop.StrengthModel == model;
                }) == range.Models.end())
                continue;
            const double v = entry.second;
            // Leaves the row search at the first fitting row, so a later, wider row is not
            // consulted. NaN fails both comparisons and is reported as out of range.
            if (range.Inclusive ? v >= range.Low : v > range.Low)
                break;
            os << "*** Input Error *** Material " << prop.name << " (" << type << ") constant " << entry.first
               << " must be " << (range.Inclusive ? "at least " : "above ") << InputCheck::Text(range.Low) << ": '" << InputCheck::Text(v) << "'" << "\n";
            return false;
        }
    }
    // The bar wave speed, sqrt(Young / density), the least of the elastic
    // wave speeds: the step size follows it.
    const auto young = prop.StrengthParameters.find("Young");
    // The first conditions keep the division and the root valid. Young 400 with density 4 gives a
    // wave speed of 10, which must lie below LightSpeed in the same units. The negated comparison
    // also refuses equality and NaN.
    if (young != prop.StrengthParameters.end() && young->second > 0.0 && prop.ReferenceDensity > 0.0 &&
        !(std::sqrt(young->second / prop.ReferenceDensity) < prop.LightSpeed)) {
        os << "*** Input Error *** Material " << prop.name << " (" << type
           << ") constant Young gives a wave speed sqrt(Young / density) above the speed of light ("
           << InputCheck::Text(prop.LightSpeed) << "): '" << InputCheck::Text(young->second) << "'" << "\n";
        return false;
    }
    // The bulk sound speed of a shock equation of state.
    const auto c0 = prop.EOSParameters.find("C0");
    // A missing C0 is passed over here, and other equations of state are not tested for it.
    if ((prop.EquationOfState == "Gruneisen" || prop.EquationOfState == "Table") && c0 != prop.EOSParameters.end() &&
        !(c0->second < prop.LightSpeed)) {
        os << "*** Input Error *** Material " << prop.name << " (" << type << ") constant C0 of "
           << prop.EquationOfState << " must be below the speed of light (" << InputCheck::Text(prop.LightSpeed)
           << "): '" << InputCheck::Text(c0->second) << "'" << "\n";
        return false;
    }
    return true;
}

} // namespace

// Call this once on a new object: properties and failure models are appended and FailNum is not
// reset, so a second call would add to the first. On failure it returns at once, leaving the
// object partly set up, and the caller must not go on using it.
bool CMatGeneric::Initialize(CParseXMP::MaterialProp& prop)
{
    std::ostream& os = Out();
    Dens = prop.ReferenceDensity;
    // A density of exactly 0 is passed as not given.
    if (!InputCheck::PositiveGiven(os, "ReferenceDensity", "value", Dens != 0.0, Dens))
        return false;
    // Runs before the constants are stored, so a refused input does not reach the members behind
    // ParameterMap.
    if (!ConstantsInRange(os, prop, ModelName))
        return false;

    // An unknown name ends the setup, so a misspelt constant cannot silently leave its default in
    // force.
    for (const auto& entry : prop.StrengthParameters) {
        auto it = ParameterMap.find(entry.first);
        if (it == ParameterMap.end()) {
            os << "Can't find the material parameter " << entry.first << " at " << ModelName << "." << "\n";
            return false;
        }
        *it->second = entry.second;
    }

    // A positive value for either limit switches the correction on for both.
    VolumeCorrection = MaxVolFactor > 0.0 || MinVolFactor > 0.0;
    // ComputeTemperature may have been set by the loop above, so the slot can be requested only
    // now.
    if (ComputeTemperature != 0.0)
        ParticleProperties.push_back(MPM::Temperature);

    const std::string& keyword = prop.EquationOfState;
    // Without a keyword EOS stays null, which is why the other methods here test it before use.
    if (!keyword.empty() && keyword != "none" && keyword != "None") {
        EOS = CreateEOSByKeyword(keyword);
        if (!EOS) {
            os << "Can't find the EOS " << keyword << " at " << ModelName << "." << "\n";
            return false;
        }
        // Console and folder are set before Initialize so that they are in place while it runs.
        EOS->Console = Console;
        EOS->InputFolder = InputFolder;
        if (!EOS->Initialize(prop.EOSParameters, Dens))
            return false;
        // A gas law gives the sound speed of the gas alone (0 for a cold
        // one): with a strength model of its own stiffness the time step no
        // longer sees that stiffness, and the step is too long for it (a
        // Johnson-Cook steel gained 40 % energy in its first steps).
        const auto young = prop.StrengthParameters.find("Young");
        // Only a warning, and the setup continues. With Young 400 and density 4 the bar speed is
        // 10, so a gas C0 of 3 triggers it.
        if (keyword == "IdealGas" && young != prop.StrengthParameters.end() && young->second > 0.0 &&
            EOS->C0 < std::sqrt(young->second / Dens)) {
            // A separate stream carries the four-digit precision, which leaves the number format
            // of os unchanged.
            const auto brief = [](double v) {
                std::ostringstream t;
                t.precision(4);
                t << v;
                return t.str();
            };
            os << "+++ Warning +++ Material " << prop.name << " (" << prop.StrengthModel
               << "): its IdealGas equation of state gives a sound speed of " << brief(EOS->C0)
               << ", below the bar wave speed " << brief(std::sqrt(young->second / Dens))
               << " of its strength model: the time step does not follow the material's stiffness and the run "
                  "may gain energy"
               << "\n";
        }
        // Cd still at 0 counts as not set; both speeds then start from the C0 of the equation of
        // state.
        if (Cd == 0.0) {
            Cd = EOS->C0;
            Cs = EOS->C0;
        }
        ParticleProperties.insert(ParticleProperties.end(), EOS->ParticleProperties.begin(),
                                  EOS->ParticleProperties.end());
    }

    // Must precede the failure models, because each criterion is told through RandomEnable whether
    // random failure is on. Only the value 1.0 enables it.
    auto enable = prop.RandomFailure.find("enable");
    if (enable != prop.RandomFailure.end() && enable->second == 1.0) {
        FailRandom = std::make_unique<CFailRandom>();
        FailRandom->Console = Console;
        RandomEnable = true;
        if (!FailRandom->Initialize(prop.RandomFailure))
            return false;
        RandomType = FailRandom->RandomType;
        DamageRandom = FailRandom->DamageRandom != 0.0;
        ParticleProperties.insert(ParticleProperties.end(), FailRandom->ParticleProperties.begin(),
                                  FailRandom->ParticleProperties.end());
    }

    const std::size_t count = prop.FailureModels.size();
    // A skipped entry still uses up its index, which keeps names and parameter sets paired. For
    // the names none and X, X reads FailureParameters[1] but is stored in FailModels[0].
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = prop.FailureModels[i];
        if (name.empty() || name == "none" || name == "None")
            continue;
        std::unique_ptr<CFailGeneric> criterion = CreateFailureByKeyword(name);
        if (!criterion) {
            os << "Can't find the failure model " << name << " at " << ModelName << "." << "\n";
            return false;
        }
        // Checked before storing, since FailNum is the next index into the fixed-size array.
        if (FailNum >= MaxFailModels) {
            os << "Too many failure models at " << ModelName << " (at most 10)." << "\n";
            return false;
        }
        criterion->Console = Console;
        // Static, so the reference below has a lasting empty map to bind to when a model came
        // without a parameter set.
        static const std::map<std::string, double> none;
        const std::map<std::string, double>& parameters =
            i < prop.FailureParameters.size() ? prop.FailureParameters[i] : none;
        if (!criterion->Initialize(parameters, RandomEnable ? 1.0 : 0.0))
            return false;
        ParticleProperties.insert(ParticleProperties.end(), criterion->ParticleProperties.begin(),
                                  criterion->ParticleProperties.end());
        // FailNum rises only after a successful Initialize, so the entries below it are non-null
        // and loops over them need no test.
        FailModels[FailNum++] = std::move(criterion);
    }
    return true;
}

// A missing constant is reported through the found flag; the 0.0 is only a placeholder value for
// that case.
bool CMatGeneric::RequirePositive(const CParseXMP::MaterialProp& prop, const char* key) const
{
    const auto it = prop.StrengthParameters.find(key);
    const bool found = it != prop.StrengthParameters.end();
    return InputCheck::PositiveGiven(Out(), "StrengthModel", key, found, found ? it->second : 0.0);
}

// Defaults for models without these features: empty hooks and zero values. CMatHighExpBurn, for
// example, overrides UpdatePara to keep the time.
void CMatGeneric::UpdatePara(double&) {}
double CMatGeneric::GetCoefficientOfThermalConductivity() { return 0.0; }
double CMatGeneric::GetSpecHeat() { return 0.0; }
void CMatGeneric::SetCellDamageRandomCoefficient(CGrid*) {}
void CMatGeneric::SetParticleDamageRandomCoefficient(CParticle*, CGrid*) {}
void CMatGeneric::InitializeFvoidEpdot(CBody*) {}

// Applies two separate limits relative to the reference volume V0. The erosion floor works even
// when VolumeCorrection is off, and it marks the point failed and eroded. The second part clamps
// the volume and also changes de and dw in the caller, so it must run before they are used for the
// stress.
void CMatGeneric::CorrectVolume(CGaussPoint* point, double (&de)[6], double (&dw)[6], double oldVolume,
                                double mass)
{
    const double V0 = mass / Dens;
    if (MinVolFactorErosion > 0.0 && MinVolFactorErosion * V0 >= point->Volume) {
        point->Failed = true;
        point->Eroded = true;
        point->Volume = MinVolFactorErosion * V0;
    }
    if (!VolumeCorrection)
        return;
    const double Vmin = MinVolFactor * V0;
    const double Vmax = MaxVolFactor * V0;
    double limit;
    if (point->Volume < Vmin)
        limit = Vmin;
    else if (point->Volume > Vmax)
        limit = Vmax;
    else
        return;
    // Rescales the strain to agree with the clamped volume. For an old volume of 1.0, a lower
    // limit of 0.5 and a trace of -0.6, t is -0.5 / -0.6 = 0.833 and the new trace is -0.5, the
    // actual relative change. With a zero trace no factor exists and only the volume is set.
    // oldVolume must be non-zero.
    const double trace = de[0] + de[1] + de[2];
    if (trace != 0.0) {
        const double t = ((limit - oldVolume) / oldVolume) / trace;
        for (double& d : de)
            d *= t;
        dw[0] *= t;
        dw[1] *= t;
        dw[2] *= t;
    }
    point->Volume = limit;
}

// Replaces the stress of a failed point: first the deviator, then the mean stress according to
// FailedType. Volume may be put back to oldVolume here, so a caller that needs the volume change
// must take it beforehand, as FoamUpdate does with halfDV.
void CMatGeneric::RespondFailure(CGaussPoint* point, double (&de)[6], double& oldVolume)
{
    CGaussPoint& p = *point;
    if (FailViscosity > 2.220446049250313e-16) {
        // Removing the mean strain keeps the result free of pressure. With de = (3, 0, 0) and
        // FailViscosity 2, m is 1 and the normal parts are 4, -2 and -2, which sum to 0.
        const double m = (de[0] + de[1] + de[2]) / 3.0;
        p[MPM::DevStressXX] = FailViscosity * (de[0] - m);
        p[MPM::DevStressYY] = FailViscosity * (de[1] - m);
        p[MPM::DevStressZZ] = FailViscosity * (de[2] - m);
        // The half converts engineering shear strain to tensor shear; de runs YZ, XZ, XY.
        p[MPM::DevStressYZ] = 0.5 * FailViscosity * de[3];
        p[MPM::DevStressXZ] = 0.5 * FailViscosity * de[4];
        p[MPM::DevStressXY] = 0.5 * FailViscosity * de[5];
    } else {
        p[MPM::DevStressXX] = 0.0;
        p[MPM::DevStressYY] = 0.0;
        p[MPM::DevStressZZ] = 0.0;
        p[MPM::DevStressXY] = 0.0;
        p[MPM::DevStressYZ] = 0.0;
        p[MPM::DevStressXZ] = 0.0;
    }
    // The range test comes before the cast because converting an out-of-range double to int is
    // undefined. NaN fails it too and becomes -1, which leaves the mean stress alone. Fractions
    // are cut off, so 1.9 selects case 1.
    const int type = (FailedType > -1.0e9 && FailedType < 1.0e9) ? static_cast<int>(FailedType) : -1;
    switch (type) {
    case 0:
        // Positive mean stress is dropped and compression is kept. Restoring the volume stops the
        // point from expanding while it carries no tension.
        if (p.MeanStress > 0.0) {
            p.MeanStress = 0.0;
            p.ArtificialViscosity = 0.0;
            p.Volume = oldVolume;
        }
        break;
    case 1:
        // Drops the mean stress whatever its sign, compression included.
        p.MeanStress = 0.0;
        p.ArtificialViscosity = 0.0;
        p.Volume = oldVolume;
        break;
    case 2:
        // With a TensileCutoff of 5, a mean stress of -3 becomes 0 while -7 stays. The volume
        // keeps its new value, unlike in cases 0 and 1.
        if (p.MeanStress > -TensileCutoff) {
            p.MeanStress = 0.0;
            p.ArtificialViscosity = 0.0;
        }
        break;
    default:
        break;
    }
}

void CMatGeneric::WriteHeader(std::ostream& os) const
{
    os << "Material Model: " << ModelName << "\n";
    if (!Title.empty())
        os << "Material Title: " << Title << "\n";
}

void CMatGeneric::WriteVolumeLines(std::ostream& os) const
{
    os << "MaxVolFac   " << "MinVolFac   " << "\n";
    os << MaxVolFactor << " " << MinVolFactor << "\n";
}

void CMatGeneric::WriteFailedType(std::ostream& os) const
{
    // Uses the same truncation as Serialize, so the printed type is the one a restart file holds.
    if (FailNum > 0)
        os << "Failed type: " << static_cast<int>(MatRecord::TruncToInt8(FailedType)) << "\n";
}

// Holds the part common to the models; a derived Write such as that of the foams prints its own
// constants first and then calls this.
void CMatGeneric::Write(std::ostream& os)
{
    os << "Bulk Viscosity" << "\n";
    os << "bq1         " << "bq2         " << "\n";
    os << BulkV->Q1 << " " << BulkV->Q2 << "\n" << "\n";
    if (EOS)
        EOS->Write(os);
    for (int i = 0; i < FailNum; ++i)
        FailModels[i]->Write(os);
    os << "\n" << "\n";
}

// Writes records by name, and Unserialize must know the same spelling, InitialTemprature included,
// because it skips names it does not recognise.
bool CMatGeneric::Serialize(CDatabaseFile& f)
{
    f.WriteNameAndType("Title", CDatabaseFile::TypeString);
    f.WriteString(Title);
    MatRecord::WriteDoubles(f, {{"Dens", &Dens},
                                {"Cd", &Cd},
                                {"Cs", &Cs},
                                {"MinVolFactorErosion", &MinVolFactorErosion},
                                {"SHARTD", &SHARTD}});
    // Written only when active, since the mere presence of either record switches the correction
    // on again at reading.
    if (VolumeCorrection) {
        MatRecord::WriteDoubles(f, {{"MaxVolFactor", &MaxVolFactor}, {"MinVolFactor", &MinVolFactor}});
    }
    MatRecord::WriteBool(f, "VarSoundspeed", VarSoundspeed != 0.0);
    MatRecord::WriteInt8(f, "FailedType", MatRecord::TruncToInt8(FailedType));
    MatRecord::WriteDoubles(f, {{"TensileCutoff", &TensileCutoff},
                                {"FailViscosity", &FailViscosity},
                                {"FailureDamageThreshold", &FailureDamageThreshold},
                                {"InitialTemprature", &InitialTemprature}});
    MatRecord::WriteBool(f, "ComputeTemperature", ComputeTemperature != 0.0);
    MatRecord::WriteBool(f, "Rigid", Rigid);
    MatRecord::WriteBool(f, "Transmit", Transmit);
    f.WriteNameAndType("CBulkV", CDatabaseFile::TypeObject);
    bool ok = BulkV->Serialize(f);
    if (EOS) {
        f.WriteNameAndType("EOS", CDatabaseFile::TypeObject);
        // The name goes before the data because the reader needs it to create the right object, so
        // CreateEOSByName must accept what Name returns.
        f.WriteString(EOS->Name());
        // The call stands before && ok on purpose: it is made even after an earlier failure, so
        // the record's data still follows its name.
        ok = EOS->Serialize(f) && ok;
    }
    if (FailNum > 0) {
        // The count goes first, as the reader loops by it. It fits in eight bits because
        // Initialize and Unserialize cap it at MaxFailModels.
        MatRecord::WriteInt8(f, "FailNum", static_cast<std::int8_t>(FailNum));
        for (int i = 0; i < FailNum; ++i) {
            f.WriteString(FailModels[i]->Name());
            ok = FailModels[i]->Serialize(f) && ok;
        }
    }
    // The flag must use the same condition as the data below, since the reader expects a
    // CFailRandom directly after a true value.
    MatRecord::WriteBool(f, "RandomEnable", RandomEnable && FailRandom);
    if (RandomEnable && FailRandom)
        ok = FailRandom->Serialize(f) && ok;
    return MatRecord::EndGroup(f, ok);
}

// Accepts the records in whatever order they come, up to the one named End. Members whose record
// is absent keep their present value. Console and InputFolder are not read from the file, so they
// must be set beforehand to reach the parts created here.
bool CMatGeneric::Unserialize(CDatabaseFile& f)
{
    std::string name;
    CDatabaseFile::DataType type;
    while (true) {
        f.ReadNameAndType(name, type);
        if (name == "End")
            break;
        if (name == "Title" && type == CDatabaseFile::TypeString) {
            Title = f.ReadString();
        } else if (name == "Dens") {
            MatRecord::ReadDouble(f, type, Dens);
        } else if (name == "Cd") {
            MatRecord::ReadDouble(f, type, Cd);
        } else if (name == "Cs") {
            MatRecord::ReadDouble(f, type, Cs);
        } else if (name == "MinVolFactorErosion") {
            MatRecord::ReadDouble(f, type, MinVolFactorErosion);
        } else if (name == "SHARTD") {
            MatRecord::ReadDouble(f, type, SHARTD);
        } else if (name == "TensileCutoff") {
            MatRecord::ReadDouble(f, type, TensileCutoff);
        } else if (name == "FailViscosity") {
            MatRecord::ReadDouble(f, type, FailViscosity);
        } else if (name == "FailureDamageThreshold") {
            MatRecord::ReadDouble(f, type, FailureDamageThreshold);
        } else if (name == "InitialTemprature") {
            MatRecord::ReadDouble(f, type, InitialTemprature);
        } else if (name == "MaxVolFactor") {
            // The active state has no record of its own; it is derived from a limit that was read
            // successfully.
            if (MatRecord::ReadDouble(f, type, MaxVolFactor))
                VolumeCorrection = true;
        } else if (name == "MinVolFactor") {
            if (MatRecord::ReadDouble(f, type, MinVolFactor))
                VolumeCorrection = true;
        } else if (name == "VarSoundspeed") {
            MatRecord::ReadBoolAsDouble(f, type, VarSoundspeed);
        } else if (name == "ComputeTemperature") {
            MatRecord::ReadBoolAsDouble(f, type, ComputeTemperature);
        } else if (name == "FailedType" && type == CDatabaseFile::TypeInt8) {
            FailedType = f.ReadInt8();
        } else if (name == "Rigid") {
            MatRecord::ReadBool(f, type, Rigid);
        } else if (name == "Transmit") {
            MatRecord::ReadBool(f, type, Transmit);
        } else if (name == "CBulkV" && type == CDatabaseFile::TypeObject) {
            // Reads into the existing object, which keeps the addresses in ParameterMap valid.
            if (!BulkV->Unserialize(f))
                return false;
        } else if (name == "EOS" && type == CDatabaseFile::TypeObject) {
            const std::string eosName = f.ReadString();
            // Tested before the name is used, so a broken read is not reported as an unknown
            // equation of state.
            if (f.Fail())
                return false;
            EOS = CreateEOSByName(eosName);
            if (!EOS) {
                PlacedError(334, "Can't find the '" + eosName + "' EOS.");
                return false;
            }
            EOS->Console = Console;
            EOS->InputFolder = InputFolder;
            if (!EOS->Unserialize(f))
                return false;
        } else if (name == "FailNum" && type == CDatabaseFile::TypeInt8) {
            const int count = f.ReadInt8();
            // The count comes from the file, so it is bounded here before it drives writes into
            // the fixed-size array.
            if (f.Fail() || count < 0 || count > MaxFailModels)
                return false;
            // Clears the whole array so that models from an earlier setup do not remain behind a
            // smaller count.
            for (int i = 0; i < MaxFailModels; ++i)
                FailModels[i].reset();
            FailNum = 0;
            for (int i = 0; i < count; ++i) {
                const std::string failName = f.ReadString();
                if (f.Fail())
                    return false;
                std::unique_ptr<CFailGeneric> criterion = CreateFailureByName(failName);
                if (!criterion) {
                    PlacedError(359, "Can't find the '" + failName + "' failure model.");
                    return false;
                }
                criterion->Console = Console;
                if (!criterion->Unserialize(f))
                    return false;
                // As in Initialize, only a completely read model is counted, so after an early
                // return FailNum still matches the stored models.
                FailModels[FailNum++] = std::move(criterion);
            }
        } else if (name == "RandomEnable" && type == CDatabaseFile::TypeBool) {
            RandomEnable = f.ReadBool();
            if (RandomEnable) {
                FailRandom = std::make_unique<CFailRandom>();
                FailRandom->Console = Console;
                if (!FailRandom->Unserialize(f))
                    return false;
                DamageRandom = FailRandom->DamageRandom != 0.0;
                RandomType = FailRandom->RandomType;
            }
        } else {
            // Steps over a record by its type, so the next name is read from the right position. A
            // known name whose type test fails above, such as Title with another type, also ends
            // up here.
            f.SkipData(type);
        }
    }
    // One test covers the plain values read above, whose own results were mostly not checked.
    if (f.Fail())
        return false;
    // Waits until after the loop because Cd and EOS may arrive in either order. A stored Cd of 0
    // falls back to C0, as in Initialize.
    if (EOS) {
        if (Cd == 0.0) {
            Cd = EOS->C0;
            Cs = EOS->C0;
        }
        ParticleProperties.insert(ParticleProperties.end(), EOS->ParticleProperties.begin(),
                                  EOS->ParticleProperties.end());
    }
    return true;
}

// Safe to repeat for several materials of one body, because a property that already has a slot
// keeps it. Starting from a count of 4, the list A, B, A gives A slot 4 and B slot 5, and the
// count ends at 6.
void CMatGeneric::ApplyParticleProperties(CBody* body)
{
    // Each property without a slot gets the body's next slot.
    for (MPM::ExtraParticleProperty id : ParticleProperties) {
        // ExtraParticlePropertySum bounds the valid ids, so larger ones are ignored instead of
        // indexing past the known properties.
        if (id >= MPM::ExtraParticlePropertySum)
            continue;
        std::int8_t& slot = body->ExtraParticlePropPos[id];
        // -1 marks a property without a slot. Slots are stored in eight bits, so the count must
        // stay within 127.
        if (slot == -1)
            slot = static_cast<std::int8_t>(body->ExtraPropCount++);
    }
}
