#pragma once
// Identifiers of the optional per-point values (extra particle properties) and
// of the fixed point members as the restart records name them.

#include <cstdint>

namespace MPM {

// Optional per-point values. A body maps each one to a slot of its points'
// extra arrays (or -1 when the body does not carry it). Stress-like values
// 3-8 and 51-56 are in the order XX, YY, ZZ, XY, YZ, XZ; strains 9-14 in the
// order XX, YY, ZZ, YZ, XZ, XY.
enum ExtraParticleProperty : std::uint8_t {
    Reserved0 = 0,
    Reserved1 = 1,
    Reserved2 = 2,
    DevStressXX = 3,
    DevStressYY = 4,
    DevStressZZ = 5,
    DevStressXY = 6,
    DevStressYZ = 7,
    DevStressXZ = 8,
    StrainXX = 9,
    StrainYY = 10,
    StrainZZ = 11,
    StrainYZ = 12,
    StrainXZ = 13,
    StrainXY = 14,
    Temperature = 15,
    Damage = 16,
    BulkingPressure = 17,
    SmoothedStrainRate = 18,
    PeakPressure = 19,
    DamagedShearModulus = 20,
    YieldStress = 21,
    EquivalentStress = 22,
    EffectivePlasticStrain = 23,
    ParticleSize = 24,
    MaxVolumetricStrain = 25,
    DetonationTime = 26,
    FoamLambda = 27,
    FoamEquivalentStress = 28,
    ShearSoundSpeed = 29,
    MaxVolumetricStrainRate = 30,
    CrackDensity = 31,
    TckMaxVolumetricStrain = 32,
    TckPlasticVolumetricStrain = 33,
    Reserved34 = 34,
    Reserved35 = 35,
    DispGrad11 = 36,
    DispGrad12 = 37,
    DispGrad13 = 38,
    DispGrad21 = 39,
    DispGrad22 = 40,
    DispGrad23 = 41,
    DispGrad31 = 42,
    DispGrad32 = 43,
    DispGrad33 = 44,
    ThermalX = 45,
    ThermalY = 46,
    ThermalZ = 47,
    RandomFailureCoefficient = 48,
    VoidFraction = 49,
    GursonPlasticStrainRate = 50,
    ViscoStressXX = 51,
    ViscoStressYY = 52,
    ViscoStressZZ = 53,
    ViscoStressXY = 54,
    ViscoStressYZ = 55,
    ViscoStressXZ = 56,
    SplitCount = 57
};

// Number of extra particle properties (length of every body's slot table).
constexpr std::uint8_t ExtraParticlePropertySum = 58;

// Ids of the fixed point members in restart records. Each record reads and
// writes exactly the members of the ids in the list its body stores.
enum PointPropertyId : std::uint8_t {
    PropPosition = 0,           // 3 doubles
    PropVelocity = 1,           // 3 doubles
    PropOutOfRegion = 2,        // 1 byte
    PropOutOfGrid = 3,          // 1 byte
    PropComponentZero = 4,      // 1 byte
    PropMass = 5,               // double
    PropVolume = 6,             // double
    PropMeanStress = 7,         // double
    PropArtificialViscosity = 8, // double
    PropInternalEnergy = 9,     // double
    PropSoundSpeed = 10,        // double
    PropFailed = 12,            // 1 byte
    PropEroded = 13,            // 1 byte
    PropElementNodes = 14,      // node indices, 8-byte unsigned each
    PropBarVector = 15,         // 3 doubles
    PropBarLength = 16,         // double
    PropElementMass = 17,       // double
    PropNodeElementCount = 18,  // 1 unsigned byte
    PropNodeDetached = 20,      // 1 byte
    PropMembraneArea = 21,      // double
    PropMembraneThickness = 22, // double
    PropMembraneTriangle = 24,  // 1 byte
    PropNodeFixed = 25,         // 3 bytes
    PropRotScalar = 26,         // double
    PropRotTriple = 27,         // 3 doubles
    PropRotFixed = 28           // 3 bytes
};

// Number of point property ids the restart header states.
constexpr std::uint8_t PointPropertySum = 28;

// The id lists a body stores ahead of each kind of record, in record order.
constexpr std::uint8_t ParticlePropIds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13};
constexpr std::uint8_t BarElementPropIds[] = {15, 14, 16, 17, 6, 7, 8, 9, 10, 12, 13};
constexpr std::uint8_t FENodePropIds[] = {0, 1, 2, 3, 4, 5, 18, 20, 25};
constexpr std::uint8_t MembraneElementPropIds[] = {14, 21, 17, 22, 24, 6, 7, 8, 9, 10, 12, 13};
constexpr std::uint8_t HexahedronElementPropIds[] = {14, 17, 6, 7, 8, 9, 10, 12, 13};

} // namespace MPM
