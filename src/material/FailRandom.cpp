/*
 * Keeps the parameters of a random strength factor and draws that factor from a Gauss or Weibull
 * distribution. The constructor ties each parameter name to its member in ParameterMap. Input,
 * restart writing and restart reading all reach the members through that map, while GetRandom
 * reads them directly.
 */
#include "material/FailRandom.h"

#include "domain/GZFile.h"
#include "domain/MathHelpers.h"
#include "material/RecordIO.h"

CFailRandom::CFailRandom()
{
    ParticleProperties.push_back(MPM::RandomFailureCoefficient);
    ParameterMap["FailDistribution"] = &FailDistribution;
    ParameterMap["GaussMean"] = &GaussMean;
    ParameterMap["GaussStd"] = &GaussStd;
    ParameterMap["WeibMed"] = &WeibMed;
    ParameterMap["WeibMod"] = &WeibMod;
    ParameterMap["WeibRefVol"] = &WeibRefVol;
    ParameterMap["WeibPartVol"] = &WeibPartVol;
    ParameterMap["RandomType"] = &RandomType;
    ParameterMap["enable"] = &enable;
    ParameterMap["DamageRandom"] = &DamageRandom;
}

bool CFailRandom::Initialize(const std::map<std::string, double>& parameters)
{
    // Values are stored as the loop goes, so those ahead of an unknown name stay changed when
    // false is returned.
    for (const auto& entry : parameters) {
        auto it = ParameterMap.find(entry.first);
        if (it == ParameterMap.end()) {
            *Console << "Can't find the failure model parameter " << entry.first << " at FailureRandomParameter"
                     << "." << "\n";
            return false;
        }
        *it->second = entry.second;
    }
    return true;
}

double CFailRandom::GetRandom() const
{
    if (FailDistribution == 1.0)
        return GaussRandom(GaussMean, GaussStd);
    if (FailDistribution == 2.0)
        return WeibullRandom(WeibMed, WeibMod, WeibRefVol, WeibPartVol);
    return 1.0;
}

bool CFailRandom::Serialize(CDatabaseFile& f)
{
    // A name listed here must also be registered in the constructor: operator[] would otherwise
    // insert a null pointer, which is then dereferenced.
    static const char* const names[] = {"FailDistribution", "GaussMean", "GaussStd",   "WeibMed",
                                        "WeibMod",          "WeibRefVol", "WeibPartVol", "RandomType",
                                        "DamageRandom",     "enable"};
    for (const char* name : names)
        MatRecord::WriteDouble(f, name, *ParameterMap[name]);
    return MatRecord::EndGroup(f, true);
}

bool CFailRandom::Unserialize(CDatabaseFile& f)
{
    return MatRecord::ReadGroup(f, [&](const std::string& name, CDatabaseFile::DataType type) {
        return MatRecord::ReadRegistered(f, type, ParameterMap, name);
    });
}
