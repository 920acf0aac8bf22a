#pragma once
// Equation-of-state interface: turns a point's density and internal energy
// into its mean stress (tension positive, so a compressed point gets a
// negative value) and its sound speed.
//
// Threads: an equation of state keeps the working values of its last call in
// members, so one object serves one thread only (the thread of its job).

#include "domain/ConsoleStream.h"
#include "material/RepeatedWarnings.h"
#include "domain/GZFile.h"
#include "domain/Point.h"

#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CEOSGeneric
{
public:
    CEOSGeneric();
    virtual ~CEOSGeneric() = default;
    CEOSGeneric(const CEOSGeneric&) = delete;
    CEOSGeneric& operator=(const CEOSGeneric&) = delete;

    virtual bool Serialize(CDatabaseFile& f);
    virtual bool Unserialize(CDatabaseFile& f);
    // New mean stress of the point.
    virtual double UpdatePressure(double referenceDensity, double density, CGaussPoint* point,
                                  double halfDV, double energy);
    virtual void InitialPressure(CGaussPoint* point, double density, const double gravity[3],
                                 const double position[3]);
    virtual void Write(std::ostream& os);
    virtual double SoundSpeed(double referenceDensity, double density, CGaussPoint* point,
                              double halfDV);
    virtual double SoundSpeed();
    virtual double SoundSpeed(double referenceDensity, double density, double shearModulus,
                              double energyPerReferenceVolume, CGaussPoint* point);
    // Copies the known parameters of the map; unknown names are ignored.
    virtual bool Initialize(const std::map<std::string, double>& parameters, double density);

    std::string Name() const { return ModelName; }
    void SetK(double k) { K = k; }

    // Where messages go (the console by default) and the job's input folder
    // ("Null" when none), used by models that read a file of their own.
    void SetConsole(std::ostream& os) { Console = &os; }
    std::ostream& Out() const { return *Console; }
    // The repeated warnings of the stress updates (see CRepeatedWarnings).
    CRepeatedWarnings Warnings;

    std::map<std::string, double*> ParameterMap;
    std::string ModelName;
    double C0 = 0;
    double E0 = 0;
    double K = 0;
    bool InitialPressureOn = false;
    double PlasticVolumetricStrain = 0;
    std::vector<MPM::ExtraParticleProperty> ParticleProperties;

    std::ostream* Console = &Tolva::ConsoleStream();
    std::string InputFolder = "Null";

protected:
    bool SerializeBase(CDatabaseFile& f);
};

// One registered equation of state: input keyword, display name (the
// restart key) and factory.
struct EOSKind {
    const char* Keyword;
    const char* DisplayName;
    std::unique_ptr<CEOSGeneric> (*Create)();
};

// The registered equations of state, in the order of the input keywords.
const std::vector<EOSKind>& EOSKinds();
// New equation of state for an input keyword, or null.
std::unique_ptr<CEOSGeneric> CreateEOSByKeyword(const std::string& keyword);
// New equation of state for a display name stored in a restart database, or null.
std::unique_ptr<CEOSGeneric> CreateEOSByName(const std::string& name);
