/*
 * Supplies the default behaviour that concrete models inherit: parameter lookup by name, a common
 * record group, zero pressure and a constant sound speed.
 */
#include "material/EOSGeneric.h"

#include "material/RecordIO.h"

CEOSGeneric::CEOSGeneric()
{
    // The map holds addresses of this object's fields, so a memberwise copy would still write into
    // the original.
    ParameterMap["C0"] = &C0;
    ParameterMap["E0"] = &E0;
}

bool CEOSGeneric::SerializeBase(CDatabaseFile& f)
{
    MatRecord::WriteDoubles(f, {{"C0", &C0}, {"E0", &E0}, {"PlasticVolumetricStrain", &PlasticVolumetricStrain}});
    return MatRecord::EndGroup(f, true);
}

bool CEOSGeneric::Serialize(CDatabaseFile& f) { return SerializeBase(f); }

bool CEOSGeneric::Unserialize(CDatabaseFile& f)
{
    return MatRecord::ReadDoubles(f, {{"C0", &C0}, {"E0", &E0}, {"PlasticVolumetricStrain", &PlasticVolumetricStrain}});
}

double CEOSGeneric::UpdatePressure(double, double, CGaussPoint*, double, double) { return 0.0; }

void CEOSGeneric::InitialPressure(CGaussPoint*, double, const double[3], const double[3]) {}

void CEOSGeneric::Write(std::ostream&) {}

double CEOSGeneric::SoundSpeed(double, double, CGaussPoint*, double) { return C0; }

double CEOSGeneric::SoundSpeed() { return C0; }

// The overloads are independent: a model that overrides one still answers C0 through the others.
double CEOSGeneric::SoundSpeed(double, double, double, double, CGaussPoint*) { return C0; }

// Unknown names are skipped without an error and absent ones keep their current value, which lets
// CEOSPAlpha pass one map to itself and its solid.
bool CEOSGeneric::Initialize(const std::map<std::string, double>& parameters, double)
{
    for (const auto& entry : parameters) {
        auto it = ParameterMap.find(entry.first);
        if (it != ParameterMap.end())
            *it->second = entry.second;
    }
    return true;
}
