#pragma once
// Single-point driver of the material tests: one point, set up the way
// model building sets up a particle of the material, is driven through a
// sequence of (de, dw, dt). Its volume follows the volumetric strain
// increment. The point carries only the extra properties that the material
// registers (plus the strains the steps add), like a point of a body; an
// absent property reads and writes a guard value ahead of the slots, so a
// model that touches one is caught by GuardIntact().

#include "material/EOSCrush.h"
#include "material/MatGeneric.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// Start values that model building takes from a material.
struct StartValues {
    bool HasYield0 = false;
    double Yield0 = 0;
    double ShearModulus = 0;
    bool HasRoomT = false;
    double RoomT = 293.0;
    bool HasVsrMin = false;
    double VsrMin = 0;
};

// Filled per model family in PointDriver.cpp.
StartValues MaterialStartValues(CMatGeneric& material);

class PointDriver
{
public:
    explicit PointDriver(CMatGeneric& material, double volume = 1.0e-6, double cellSize = 1.0e-3)
        : Material(material), CellSize(cellSize)
    {
        for (int i = 0; i < MPM::ExtraParticlePropertySum; ++i)
            Table[i] = -1;
        int count = 0;
        auto add = [&](int id) {
            if (Table[id] == -1)
                Table[id] = static_cast<std::int8_t>(count++);
        };
        add(MPM::StrainXX);
        add(MPM::StrainYY);
        add(MPM::StrainZZ);
        for (MPM::ExtraParticleProperty id : material.ParticleProperties)
            add(id);
        // Slot -1 (an absent property) lands on the guard in front.
        Storage.assign(static_cast<std::size_t>(count) + 1, 0.0);
        Storage[0] = std::numeric_limits<double>::quiet_NaN();
        std::memcpy(&Guard, &Storage[0], sizeof Guard);
        P.ExtraPropPos = Table;
        P.ExtraProp = Storage.data() + 1;
        if (Has(MPM::Temperature))
            P[MPM::Temperature] = 293.0;

        const double density = material.Dens;
        P.Volume = volume;
        Mass = density * volume;
        const std::string name = material.Name();
        const StartValues start = MaterialStartValues(material);
        if (material.EOS) {
            CEOSGeneric& eos = *material.EOS;
            if (auto* palpha = dynamic_cast<CEOSPAlpha*>(&eos); palpha && Has(MPM::PeakPressure))
                P[MPM::PeakPressure] = palpha->Pcrush;
            P.InternalEnergy = eos.E0 * P.Volume;
            if (eos.Name().rfind("JWL", 0) != 0)
                P.MeanStress = eos.UpdatePressure(material.Dens, density, &P, 0.0, P.InternalEnergy);
        }
        const bool iso = name.rfind("ISO-", 0) == 0;
        if (iso && Has(MPM::Temperature) && start.HasRoomT)
            P[MPM::Temperature] = start.RoomT;
        P.SoundSpeed = material.SoundSpeed(density, &P);
        if (name.rfind("ISO-Plasticity: TCK", 0) == 0 && Has(MPM::MaxVolumetricStrainRate) && start.HasVsrMin)
            P[MPM::MaxVolumetricStrainRate] = start.VsrMin;
        if (iso && Has(MPM::DamagedShearModulus))
            P[MPM::DamagedShearModulus] = start.ShearModulus;
        if (name.rfind("ISO-Plasticity", 0) == 0 && Has(MPM::YieldStress) && start.HasYield0)
            P[MPM::YieldStress] = start.Yield0;
    }

    PointDriver(const PointDriver&) = delete;
    PointDriver& operator=(const PointDriver&) = delete;

    // Copies the whole point state of another driver (same material kind).
    void CopyStateFrom(const PointDriver& o)
    {
        Storage = o.Storage;
        std::memcpy(Table, o.Table, sizeof Table);
        P.ExtraProp = Storage.data() + 1;
        P.ExtraPropPos = Table;
        P.Volume = o.P.Volume;
        P.MeanStress = o.P.MeanStress;
        P.ArtificialViscosity = o.P.ArtificialViscosity;
        P.InternalEnergy = o.P.InternalEnergy;
        P.SoundSpeed = o.P.SoundSpeed;
        P.Failed = o.P.Failed;
        P.Eroded = o.P.Eroded;
        Mass = o.Mass;
    }

    // One step of the strain increment de, spin dw and time step dt.
    void Step(const double (&deIn)[6], const double (&dwIn)[6], double dt)
    {
        for (int i = 0; i < 6; ++i) {
            de[i] = deIn[i];
            dw[i] = dwIn[i];
        }
        const double oldVolume = P.Volume;
        P.Volume = oldVolume * (1.0 + de[0] + de[1] + de[2]);
        P[MPM::StrainXX] += de[0];
        P[MPM::StrainYY] += de[1];
        P[MPM::StrainZZ] += de[2];
        Material.CorrectVolume(&P, de, dw, oldVolume, Mass);
        Material.UpdateStress(de, dw, &P, oldVolume, dt, Mass / P.Volume, Mass, CellSize);
    }

    void Step(const double (&deIn)[6], double dt)
    {
        const double zero[6] = {0, 0, 0, 0, 0, 0};
        Step(deIn, zero, dt);
    }

    bool Has(int id) const { return Table[id] >= 0; }
    double& operator[](std::uint8_t id) { return P[id]; }
    double Total(std::uint8_t dev) { return P[dev] + P.MeanStress; }
    double Density() const { return Mass / P.Volume; }

    // True when no absent property was read into a result or written.
    bool GuardIntact() const
    {
        std::uint64_t now;
        std::memcpy(&now, &Storage[0], sizeof now);
        return now == Guard;
    }

    // Bitwise equality of the point state.
    bool SameState(const PointDriver& o) const
    {
        return Storage.size() == o.Storage.size() &&
               std::memcmp(Storage.data() + 1, o.Storage.data() + 1, (Storage.size() - 1) * sizeof(double)) == 0 &&
               Bits(P.Volume) == Bits(o.P.Volume) && Bits(P.MeanStress) == Bits(o.P.MeanStress) &&
               Bits(P.ArtificialViscosity) == Bits(o.P.ArtificialViscosity) &&
               Bits(P.InternalEnergy) == Bits(o.P.InternalEnergy) && Bits(P.SoundSpeed) == Bits(o.P.SoundSpeed) &&
               P.Failed == o.P.Failed && P.Eroded == o.P.Eroded;
    }

    CMatGeneric& Material;
    CGaussPoint P;
    double Mass = 0;
    double CellSize;
    // The increments of the last step as the material left them.
    double de[6] = {};
    double dw[6] = {};

private:
    static std::uint64_t Bits(double v)
    {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }

    std::int8_t Table[MPM::ExtraParticlePropertySum];
    std::vector<double> Storage;
    std::uint64_t Guard = 0;
};

// A material created by its keyword and initialised from the given
// parameters; the console text goes into *console when given. Null when the
// keyword is unknown or Initialize fails.
#include "input/ParseXMP.h"
#include <map>
#include <memory>
#include <iostream>
#include <sstream>

inline std::unique_ptr<CMatGeneric> MakeMaterial(const std::string& keyword, double density,
                                                 const std::map<std::string, double>& strength,
                                                 const std::string& eos = "",
                                                 const std::map<std::string, double>& eosParameters = {},
                                                 std::string* console = nullptr)
{
    std::unique_ptr<CMatGeneric> m = CreateMaterialByKeyword(keyword);
    if (!m)
        return nullptr;
    std::ostringstream out;
    m->SetConsole(out);
    CParseXMP::MaterialProp prop;
    prop.name = "m";
    prop.ReferenceDensity = density;
    prop.StrengthParameters = strength;
    prop.EquationOfState = eos;
    prop.EOSParameters = eosParameters;
    const bool ok = m->Initialize(prop);
    if (console)
        *console = out.str();
    m->SetConsole(std::cout);
    return ok ? std::move(m) : nullptr;
}
