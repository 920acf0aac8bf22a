#pragma once
// Failure criteria of a material: after each stress update the material asks
// every criterion whether the point has failed; a failing point is marked
// failed and, with "Erosion" set, eroded. With random failure strength each
// limit is scaled per point by its RandomFailureCoefficient; the members
// always keep the input limits.
//
// Threads: criteria keep no working values, but they belong to a material,
// which serves one thread.

#include "domain/ConsoleStream.h"
#include "domain/Point.h"

#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CDatabaseFile;
class FFI;

class CFailGeneric
{
public:
    CFailGeneric();
    virtual ~CFailGeneric() = default;
    CFailGeneric(const CFailGeneric&) = delete;
    CFailGeneric& operator=(const CFailGeneric&) = delete;

    virtual bool Serialize(CDatabaseFile& f);
    virtual bool Unserialize(CDatabaseFile& f);
    // True when the point is failed after the call.
    virtual bool CheckFailure(CGaussPoint* point, double randomEnabled);
    // Reading from the free-format token reader: no criterion reads anything.
    virtual void Get(FFI&) {}
    virtual void Write(std::ostream& os);
    // Copies the parameters and checks their values; false after a message.
    virtual bool Initialize(const std::map<std::string, double>& parameters, double randomEnabled);
    // The test on the step's strain increment (only the volumetric-strain
    // criterion has one; see UsesIncrement).
    virtual bool CheckFailure(const double (&de)[6], CGaussPoint* point, double randomEnabled);

    std::string Name() const { return ModelName; }
    void SetConsole(std::ostream& os) { Console = &os; }

    // The three real roots of a x^3 + b x^2 + c x + d = 0 (all 0 when the
    // discriminant does not give three real roots).
    static void SovleEquation(double a, double b, double c, double d, double* out);

    std::string ModelName;
    double Erosion = 0;
    std::map<std::string, double*> ParameterMap;
    std::vector<MPM::ExtraParticleProperty> ParticleProperties;
    // Set by criteria whose test needs the strain increment; the material
    // then calls the increment form instead of the point form.
    bool UsesIncrement = false;
    std::ostream* Console = &Tolva::ConsoleStream();

protected:
    bool InitializeBase(const std::map<std::string, double>& parameters);
    // Marks the point failed (and eroded when erosion is on); returns true.
    bool Fail(CGaussPoint* point) const
    {
        point->Failed = true;
        if (Erosion != 0.0)
            point->Eroded = true;
        return true;
    }
    static double Scale(CGaussPoint* point, double randomEnabled)
    {
        return randomEnabled != 0.0 ? (*point)[MPM::RandomFailureCoefficient] : 1.0;
    }
    // Writes the limits named in order, then "Erosion" and "End".
    bool SerializeLimits(CDatabaseFile& f, std::initializer_list<const char*> names);
    void WriteLine(std::ostream& os, const char* label, double v) const { os << label << v << "\n"; }
};

class CFailPlaStrain : public CFailGeneric
{
public:
    CFailPlaStrain();
    using CFailGeneric::CheckFailure;
    bool Serialize(CDatabaseFile& f) override;
    bool CheckFailure(CGaussPoint* point, double randomEnabled) override;
    void Write(std::ostream& os) override;
    bool Initialize(const std::map<std::string, double>& parameters, double randomEnabled) override;
    double epmax = 0;
};

class CFailPmin : public CFailGeneric
{
public:
    CFailPmin();
    using CFailGeneric::CheckFailure;
    bool Serialize(CDatabaseFile& f) override;
    bool CheckFailure(CGaussPoint* point, double randomEnabled) override;
    void Write(std::ostream& os) override;
    bool Initialize(const std::map<std::string, double>& parameters, double randomEnabled) override;
    double pmin = 0;
};

class CFailBulk : public CFailGeneric
{
public:
    CFailBulk();
    using CFailGeneric::CheckFailure;
    bool Serialize(CDatabaseFile& f) override;
    bool CheckFailure(CGaussPoint* point, double randomEnabled) override;
    void Write(std::ostream& os) override;
    bool Initialize(const std::map<std::string, double>& parameters, double randomEnabled) override;
    double epmax = 0;
    double pmin = 0;
};

class CFailPriStress : public CFailGeneric
{
public:
    CFailPriStress();
    using CFailGeneric::CheckFailure;
    bool Serialize(CDatabaseFile& f) override;
    bool CheckFailure(CGaussPoint* point, double randomEnabled) override;
    void Write(std::ostream& os) override;
    bool Initialize(const std::map<std::string, double>& parameters, double randomEnabled) override;
    double PriStressMin = 0, PriStressMax = 0, ShearStressMax = 0;
};

class CFailPriStrain : public CFailGeneric
{
public:
    CFailPriStrain();
    using CFailGeneric::CheckFailure;
    bool Serialize(CDatabaseFile& f) override;
    bool CheckFailure(CGaussPoint* point, double randomEnabled) override;
    void Write(std::ostream& os) override;
    bool Initialize(const std::map<std::string, double>& parameters, double randomEnabled) override;
    double PriStrainMin = 0, PriStrainMax = 0, ShearStrainMax = 0;
};

class CFailInstGeoStrain : public CFailGeneric
{
public:
    CFailInstGeoStrain();
    using CFailGeneric::CheckFailure;
    bool Serialize(CDatabaseFile& f) override;
    bool CheckFailure(CGaussPoint* point, double randomEnabled) override;
    void Write(std::ostream& os) override;
    bool Initialize(const std::map<std::string, double>& parameters, double randomEnabled) override;
    // (2/3) sqrt(|a^2 + b^2 + c^2 + 5(ab + bc + ca) - 3(d^2 + e^2 + f^2)|) of the accumulated strains.
    static double GeometricStrain(CGaussPoint* point);
    double ErosionStrain = 0;
};

class CFailVolumStrain : public CFailGeneric
{
public:
    CFailVolumStrain();
    using CFailGeneric::CheckFailure;
    bool Serialize(CDatabaseFile& f) override;
    void Write(std::ostream& os) override;
    bool Initialize(const std::map<std::string, double>& parameters, double randomEnabled) override;
    bool CheckFailure(const double (&de)[6], CGaussPoint* point, double randomEnabled) override;
    double volstrain = 0;
};

// One registered failure criterion: input keyword (null when the criterion
// has none), display name (the restart key) and factory.
struct FailKind {
    const char* Keyword;
    const char* DisplayName;
    std::unique_ptr<CFailGeneric> (*Create)();
};

const std::vector<FailKind>& FailKinds();
std::unique_ptr<CFailGeneric> CreateFailureByKeyword(const std::string& keyword);
std::unique_ptr<CFailGeneric> CreateFailureByName(const std::string& name);
