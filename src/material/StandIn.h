/*
 * Material code reads and writes a point's optional state through these types. A property number
 * from the enum goes through the point's position table to a slot in its value array, so a point
 * needs storage only for the properties it carries. The parsed material input travels separately,
 * as names mapped to numbers.
 */
#pragma once
// Temporary stand-ins for the point records and the material input record
// until the model-core and input-reader work is merged. Removed on merge.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace MPM {
// The numbers index the position table, so inserting an entry shifts all later ones. Shear order
// differs between groups: stresses run XY, YZ, XZ (6 to 8), strains YZ, XZ, XY (12 to 14), so one
// loop offset cannot serve both.
enum ExtraParticleProperty : std::uint8_t {
    Reserved0 = 0, Reserved1, Reserved2,
    DevStressXX, DevStressYY, DevStressZZ, DevStressXY, DevStressYZ, DevStressXZ,
    StrainXX, StrainYY, StrainZZ, StrainYZ, StrainXZ, StrainXY,
    Temperature, Damage, BulkingPressure, SmoothedStrainRate, PeakPressure,
    DamagedShearModulus, YieldStress, EquivalentStress, EffectivePlasticStrain,
    ParticleSize, MaxVolumetricStrain, DetonationTime, FoamLambda, FoamEquivalentStress,
    ShearSoundSpeed, MaxVolumetricStrainRate, CrackDensity, TckMaxVolumetricStrain,
    TckPlasticVolumetricStrain, Reserved34, Reserved35,
    DispGrad11, DispGrad12, DispGrad13, DispGrad21, DispGrad22, DispGrad23,
    DispGrad31, DispGrad32, DispGrad33, ThermalX, ThermalY, ThermalZ,
    RandomFailureCoefficient, VoidFraction, GursonPlasticStrainRate,
    ViscoStressXX, ViscoStressYY, ViscoStressZZ, ViscoStressXY, ViscoStressYZ, ViscoStressXZ,
    SplitCount, ExtraParticlePropertyCount
};
}

class CGaussPoint
{
public:
    virtual ~CGaussPoint() = default;
    double Volume = 0;
    double Pressure = 0;
    double ArtificialViscosity = 0;
    double InternalEnergy = 0;
    double SoundSpeed = 0;
    bool Failed = false;
    bool Eroded = false;
    // Both arrays must be set before operator[] is used. The destructor does not free them, and a
    // copied point shares them with its source.
    double* ExtraProp = nullptr;
    const std::int8_t* ExtraPropPos = nullptr;
    // With ExtraPropPos[16] equal to 4, point[MPM::Damage] is ExtraProp[4]. Nothing is checked, so
    // the property must have a nonnegative position.
    double& operator[](std::uint8_t p) { return ExtraProp[ExtraPropPos[p]]; }
};

class CParticle : public CGaussPoint
{
public:
    double Mass = 0;
    double Position[3] = {0, 0, 0};
};

class CParseXMP
{
public:
    struct MaterialProp {
        std::string name;
        double ReferenceDensity = 0;
        std::string StrengthModel;
        // Look names up with find: operator[] would insert a missing name as 0.
        std::map<std::string, double> StrengthParameters;
        std::string EquationOfState;
        std::map<std::string, double> EOSParameters;
        std::vector<std::string> FailureModels;
        std::vector<std::map<std::string, double>> FailureParameters;
        std::map<std::string, double> RandomFailure;
    };
};
