#pragma once
// Helpers of the material tests: a point that carries every extra property,
// material records, and restart round trips through a real database file.

#include "domain/GZFile.h"
#include "domain/Point.h"
#include "input/ParseXMP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>

// An integration point whose table gives every extra property its own slot.
struct TestPoint {
    std::int8_t Table[MPM::ExtraParticlePropertySum];
    double Values[MPM::ExtraParticlePropertySum] = {};
    CGaussPoint P;

    TestPoint()
    {
        for (int i = 0; i < MPM::ExtraParticlePropertySum; ++i)
            Table[i] = static_cast<std::int8_t>(i);
        P.ExtraPropPos = Table;
        P.ExtraProp = Values;
    }
    TestPoint(const TestPoint& other) : TestPoint()
    {
        std::copy(std::begin(other.Values), std::end(other.Values), Values);
        CopyState(other.P);
    }
    TestPoint& operator=(const TestPoint&) = delete;

    double& operator[](std::uint8_t id) { return P[id]; }
    CGaussPoint* operator->() { return &P; }
    CGaussPoint* Ptr() { return &P; }

private:
    void CopyState(const CGaussPoint& o)
    {
        P.Volume = o.Volume;
        P.MeanStress = o.MeanStress;
        P.ArtificialViscosity = o.ArtificialViscosity;
        P.InternalEnergy = o.InternalEnergy;
        P.SoundSpeed = o.SoundSpeed;
        P.Failed = o.Failed;
        P.Eroded = o.Eroded;
    }
};

inline CParseXMP::MaterialProp MakeMaterialProp(double density, const std::map<std::string, double>& strength = {},
                                                const std::string& eos = "",
                                                const std::map<std::string, double>& eosParameters = {})
{
    CParseXMP::MaterialProp prop;
    prop.name = "m";
    prop.ReferenceDensity = density;
    prop.StrengthParameters = strength;
    prop.EquationOfState = eos;
    prop.EOSParameters = eosParameters;
    return prop;
}

// A scratch file removed at the end of the test.
class TempFile
{
public:
    explicit TempFile(const std::string& suffix = ".xq")
    {
        char name[] = "/tmp/orvantide_matXXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        Base = name;
        Path = Base + suffix;
    }
    ~TempFile()
    {
        std::remove(Path.c_str());
        std::remove(Base.c_str());
    }
    std::string Base;
    std::string Path;
};

// Writes with the writer, then reads the file back with the reader.
// Returns the reader's result; the writer's result must be true.
inline bool RoundTrip(const std::function<bool(CDatabaseFile&)>& writer,
                      const std::function<bool(CDatabaseFile&)>& reader)
{
    TempFile file;
    {
        CDatabaseFile out;
        EXPECT_TRUE(out.Open(file.Path, CGZFile::Write));
        EXPECT_TRUE(writer(out));
        EXPECT_TRUE(out.Close());
    }
    CDatabaseFile in;
    EXPECT_TRUE(in.Open(file.Path, CGZFile::Read));
    return reader(in);
}

// Relative difference, for closed-form checks.
inline double RelDiff(double a, double b)
{
    const double scale = std::max(std::fabs(a), std::fabs(b));
    return scale == 0.0 ? 0.0 : std::fabs(a - b) / scale;
}
