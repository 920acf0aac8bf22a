#pragma once
// Material (strength model) interface. A material is created by keyword from
// a parsed Material record or by restart key from a restart database, owns
// its equation of state, up to ten failure criteria, the optional random
// failure strength and its bulk viscosity, and updates the stress,
// pressure, sound speed and failure state of every point of its bodies.
//
// Threads: a material (with its equation of state) keeps the working values
// of its last call in members. One material object serves one thread only.

#include "domain/ConsoleStream.h"
#include "domain/Point.h"
#include "input/ParseXMP.h"
#include "material/BulkV.h"
#include "material/EOSGeneric.h"
#include "material/FailGeneric.h"
#include "material/FailRandom.h"
#include "material/RepeatedWarnings.h"

#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CDatabaseFile;
class CGrid;
class CBody;

class CMatGeneric
{
public:
    static constexpr int MaxFailModels = 10;

    CMatGeneric();
    virtual ~CMatGeneric();
    CMatGeneric(const CMatGeneric&) = delete;
    CMatGeneric& operator=(const CMatGeneric&) = delete;

    virtual bool Serialize(CDatabaseFile& f);
    virtual bool Unserialize(CDatabaseFile& f);
    virtual bool Initialize(CParseXMP::MaterialProp& prop);
    // de: strain increment xx, yy, zz, yz, zx, xy (engineering shears);
    // dw: spin increment, entries 0-2 about x, y, z.
    virtual void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                              double density, double mass, double cellSize) = 0;
    virtual void UpdatePara(double& time);
    virtual double SoundSpeed(double density, CGaussPoint* point) = 0;
    virtual double ShearSoundSpeed(double density) = 0;
    virtual double GetCoefficientOfThermalConductivity();
    virtual double GetSpecHeat();
    // The common tail of the report: bulk viscosity, equation of state and
    // failure criteria.
    virtual void Write(std::ostream& os);
    virtual void SetCellDamageRandomCoefficient(CGrid* grid);
    virtual void SetParticleDamageRandomCoefficient(CParticle* particle, CGrid* grid);
    virtual void InitializeFvoidEpdot(CBody* body);

    std::string Name() const { return ModelName; }
    bool IsType(const std::string& name) const { return ModelName == name; }
    double Density() const { return Dens; }
    unsigned char GetFailNum() const { return FailNum; }
    bool GetComputeTemperature() const { return ComputeTemperature != 0.0; }
    // The name under which a restart database stores the material: the
    // display name, unless another kind shares it.
    std::string RestartKey() const { return RestartName.empty() ? ModelName : RestartName; }

    // Limits the point's new volume and erodes points compressed below the
    // erosion limit; rescales de and dw to a clamped volume change.
    void CorrectVolume(CGaussPoint* point, double (&de)[6], double (&dw)[6], double oldVolume, double mass);

    // Registers the extra particle properties of the material on a body.
    void ApplyParticleProperties(CBody* body);

    // Where messages go (the console by default); handed to the owned parts.
    void SetConsole(std::ostream& os);
    std::ostream& Out() const { return *Console; }
    // The repeated warnings of the stress updates (see CRepeatedWarnings).
    CRepeatedWarnings Warnings;
    // Prints the counts of this material's and its equation of state's
    // repeated warnings.
    void ReportRepeatedWarnings(std::ostream& os)
    {
        Warnings.Report(os);
        if (EOS)
            EOS->Warnings.Report(os);
    }
    // True when the strength parameter key is given and above 0; otherwise
    // prints the input error naming it.
    bool RequirePositive(const CParseXMP::MaterialProp& prop, const char* key) const;
    // The job's input folder ("Null" when none), where files named by the
    // input are looked for first.
    void SetInputFolder(const std::string& folder) { InputFolder = folder; }

    std::map<std::string, double*> ParameterMap;
    std::string ModelName;
    double Dens = 0;
    double Cd = 0;
    double Cs = 0;
    double InitialTemprature = 293.0;
    double ComputeTemperature = 0;
    bool Rigid = false;
    bool Transmit = false;
    double MinVolFactorErosion = 0;
    std::unique_ptr<CEOSGeneric> EOS;
    std::uint8_t FailNum = 0;
    std::unique_ptr<CFailGeneric> FailModels[MaxFailModels];
    std::unique_ptr<CFailRandom> FailRandom;
    double RandomType = 0;
    bool RandomEnable = false;
    std::unique_ptr<CBulkV> BulkV;
    double SHARTD = 0;
    bool VolumeCorrection = false;
    double MaxVolFactor = 0;
    double MinVolFactor = 0;
    double VarSoundspeed = 1.0;
    double FailedType = 0;
    double TensileCutoff = 0;
    double FailViscosity = 0;
    double FailureDamageThreshold = 1.0;
    bool DamageRandom = false;
    std::vector<MPM::ExtraParticleProperty> ParticleProperties;
    std::string Title;

    // Report lines the models share: "MaxVolFac   MinVolFac   " with the
    // two volume factors; "Failed type: " when there are failure criteria.
    void WriteVolumeLines(std::ostream& os) const;
    void WriteFailedType(std::ostream& os) const;

protected:
    // Runs every failure criterion on the point; de is the step's strain
    // increment (for criteria that test it).
    void CheckFailure(CGaussPoint* point, const double (&de)[6])
    {
        const double random = RandomEnable ? 1.0 : 0.0;
        for (int i = 0; i < FailNum; ++i) {
            CFailGeneric* c = FailModels[i].get();
            if (c->UsesIncrement)
                c->CheckFailure(de, point, random);
            else
                c->CheckFailure(point, random);
        }
    }
    // Sound speed of a point for this step: speed() when the sound speed
    // varies (with the shear sound speed of shearModulus for transmitting
    // boundaries), else the point's own.
    template <class Speed> double StepSoundSpeed(CGaussPoint& p, double density, double shearModulus, Speed speed)
    {
        if (VarSoundspeed == 0.0)
            return p.SoundSpeed;
        const double c = speed();
        if (Transmit)
            p[MPM::ShearSoundSpeed] = std::sqrt(shearModulus / density);
        return c;
    }
    // StepSoundSpeed from a constrained and a shear modulus.
    double ModulusSoundSpeed(CGaussPoint& p, double density, double constrained, double shear)
    {
        return StepSoundSpeed(p, density, shear, [&] { return std::sqrt(constrained / density); });
    }
    // Bulk viscosity of a point under compression (mean stress below zero):
    // q from the rate of the volumetric strain increment dEv and the sound
    // speed c, which the viscosity raises. Stores q and c in the point and
    // returns q.
    double CompressionViscosity(CGaussPoint& p, double& c, double dEv, double dt, double density, double cellSize)
    {
        double q = 0.0;
        if (p.MeanStress < 0.0) {
            const double rate = dEv / dt;
            q = BulkV->Bulkq(density, rate, c, cellSize);
            c = BulkV->SoundSpeedViscosity(rate, c, cellSize);
        }
        p.ArtificialViscosity = q;
        p.SoundSpeed = c;
        return q;
    }
    // Response of a failed point: viscous or zero deviator, and the mean
    // stress by FailedType.
    void RespondFailure(CGaussPoint* point, double (&de)[6], double& oldVolume);
    // Writes "Material Model: ..." and, when there is a title, "Material Title: ...".
    void WriteHeader(std::ostream& os) const;
    // Prints a placed error of this source on the console.
    void PlacedError(int line, const std::string& message) const;

    std::string RestartName;
    std::ostream* Console = &Tolva::ConsoleStream();
    std::string InputFolder = "Null";
};

// One registered material kind: input keyword, display name, restart key and factory.
// The kinds of points a material's stress update serves, one bit each: the
// three-dimensional material points of particle bodies (on the regular and
// the adaptive grid), the one point of a hexahedron, the layer points of a
// shell, the point of a bar and the point of a membrane.
namespace PointKind {
constexpr unsigned Particle = 1u;
constexpr unsigned Hexahedron = 2u;
constexpr unsigned ShellLayer = 4u;
constexpr unsigned Bar = 8u;
constexpr unsigned Membrane = 16u;
// A body without points of its own (a shell-particle body, an unmeshed cylinder).
constexpr unsigned None = 0u;
} // namespace PointKind

struct MaterialKind {
    const char* Keyword;
    const char* DisplayName;
    const char* RestartKey;
    std::unique_ptr<CMatGeneric> (*Create)();
    // PointKind bits of the points the material serves.
    unsigned Serves;
};

const std::vector<MaterialKind>& MaterialKinds();
// New material for a strength-model keyword of the input, or null.
std::unique_ptr<CMatGeneric> CreateMaterialByKeyword(const std::string& keyword);
// New material for the restart key stored in a restart database, or null.
// A display name that several kinds share is the restart key of one of them,
// so it restores that kind.
std::unique_ptr<CMatGeneric> CreateMaterialByRestartKey(const std::string& name);
// PointKind bits that the strength-model keyword serves; 0 for an unknown keyword.
unsigned MaterialServes(const std::string& keyword);
// Whether a strength model of the input file has this keyword.
bool MaterialKeywordKnown(const std::string& keyword);
