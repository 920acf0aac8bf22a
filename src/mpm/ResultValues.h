#pragma once
// The value every output variable gives for a particle, an element's
// integration point and a finite-element node: one table shared by the
// Tecplot, curve, VTK and H5Part files.

#include "body/Body.h"
#include "body/HexahedronElement.h"
#include "body/MembraneElement.h"
#include "body/ShellBLTElement.h"
#include "domain/Domain.h"
#include "domain/Point.h"
#include "domain/PointProperty.h"
#include "mpm/WriteResult.h"

#include <cstdint>
#include <vector>

namespace ResultValues {

// Extra value k of a point of body b, or def when the body has no slot for
// it (or the point has no array).
inline double Extra(const CBody& b, const CGaussPoint& p, std::uint8_t k, double def = 0.0)
{
    const std::int8_t slot = b.ExtraParticlePropPos[k];
    if (slot < 0 || p.ExtraProp == nullptr)
        return def;
    return p.ExtraProp[slot];
}

// True for the columns written as integers ("mate", "fail").
inline bool IntegerColumn(OutputVariable code)
{
    return code == OutputCode::Mate || code == OutputCode::Fail;
}

// Value of an integration point (a particle's or an element's) for the
// codes that depend on the point's state and its body only. `handled` is
// false for the codes that need position, velocity or mass.
inline double GaussValue(const CBody& b, const CGaussPoint& p, OutputVariable code, std::uint32_t bodyNumber,
                         bool& handled)
{
    using namespace OutputCode;
    handled = true;
    switch (code) {
    case Seqv: return Extra(b, p, MPM::EquivalentStress, -1.0);
    case Epef: return Extra(b, p, MPM::EffectivePlasticStrain);
    case Mate: return b.MatID;
    case Pres: return p.ArtificialViscosity - p.MeanStress;
    case Kelv: return Extra(b, p, MPM::Temperature, 293.0);
    case Fail: return p.Failed ? 1.0 : 0.0;
    case Sigy: return Extra(b, p, MPM::YieldStress);
    case Damg: return Extra(b, p, MPM::Damage);
    case Cp: return p.SoundSpeed;
    case Tria: {
        if (b.ExtraParticlePropPos[MPM::EquivalentStress] < 0 || p.ExtraProp == nullptr)
            return 0.0;
        const double s = Extra(b, p, MPM::EquivalentStress);
        return s > 0.0 ? (p.MeanStress - p.ArtificialViscosity) / s : 0.0;
    }
    case Exx: return Extra(b, p, MPM::StrainXX);
    case Eyy: return Extra(b, p, MPM::StrainYY);
    case Ezz: return Extra(b, p, MPM::StrainZZ);
    case Body: return bodyNumber;
    case Com: return b.ComIDForDisplay;
    default: handled = false; return 0.0;
    }
}

// Value of a particle for any code (body number as the caller gives it).
inline double ParticleValue(const CBody& b, const CParticle& p, OutputVariable code, std::uint32_t bodyNumber)
{
    using namespace OutputCode;
    bool handled;
    const double g = GaussValue(b, p, code, bodyNumber, handled);
    if (handled)
        return g;
    switch (code) {
    case Density: return p.Volume != 0.0 ? p.Mass / p.Volume : 0.0;
    case Engk:
        return 0.5 * p.Mass *
               (p.Velocity[0] * p.Velocity[0] + p.Velocity[1] * p.Velocity[1] + p.Velocity[2] * p.Velocity[2]);
    case Engi: return p.Mass != 0.0 ? p.InternalEnergy / p.Mass : 0.0;
    case Velocity0: return p.Velocity[0];
    case Velocity1: return p.Velocity[1];
    case Velocity2: return p.Velocity[2];
    case Posx: return p.Position[0];
    case Posy: return p.Position[1];
    case Posz: return p.Position[2];
    case Vol: return p.Volume;
    case Mass: return p.Mass;
    case PointIdFlags: return 0.0;
    case Fvoid: return Extra(b, p, MPM::VoidFraction);
    case Lam: return Extra(b, p, MPM::FoamLambda);
    case Shat: return Extra(b, p, MPM::FoamEquivalentStress);
    case SigmaX: return p.MeanStress + Extra(b, p, MPM::DevStressXX);
    case SigmaY: return p.MeanStress + Extra(b, p, MPM::DevStressYY);
    case SigmaZ: return p.MeanStress + Extra(b, p, MPM::DevStressZZ);
    case SigmaXY: return Extra(b, p, MPM::DevStressXY);
    case SigmaYZ: return Extra(b, p, MPM::DevStressYZ);
    case SigmaXZ: return Extra(b, p, MPM::DevStressXZ);
    default: return 0.0;
    }
}

// Value of an element's integration point (VTK cell values): the state
// codes as for a particle, every other code 0.
inline double ElementValue(const CBody& b, const CGaussPoint& p, OutputVariable code, std::uint32_t bodyNumber)
{
    bool handled;
    const double v = GaussValue(b, p, code, bodyNumber, handled);
    return handled ? v : 0.0;
}

// True for the codes of an element's integration-point state that element
// nodes show as the mean of their elements' values.
inline bool ElementStateCode(OutputVariable code)
{
    using namespace OutputCode;
    switch (code) {
    case Seqv:
    case Epef:
    case Pres:
    case Sigy:
    case Damg:
    case Cp:
    case Tria:
    case Exx:
    case Eyy:
    case Ezz: return true;
    default: return false;
    }
}

// Value of a shell element: the mean over its layer points.
inline double ShellValue(const CBody& b, const CShellBLTElement& s, OutputVariable code, std::uint32_t bodyNumber)
{
    if (!s.GaussPoints || s.GaussPointCount == 0)
        return 0.0;
    double sum = 0.0;
    for (std::uint32_t i = 0; i < s.GaussPointCount; ++i)
        sum += ElementValue(b, s.GaussPoints[i], code, bodyNumber);
    return sum / s.GaussPointCount;
}

// Mean of the element values of code at every node of an element body (the
// rotational nodes of a shell body): means[node], 0 at a node no live
// element uses.
inline void NodeMeans(const CBody& b, OutputVariable code, std::uint32_t bodyNumber, std::vector<double>& means)
{
    const bool shells = b.ElementType == BodyCode::Shells;
    const std::size_t count = shells ? b.RotNodes.size() : b.Nodes.size();
    means.assign(count, 0.0);
    std::vector<std::uint32_t> uses(count, 0);
    auto add = [&](const std::uint32_t* nodes, int n, double v) {
        for (int i = 0; i < n; ++i)
            if (nodes[i] < count && (i == 0 || nodes[i] != nodes[i - 1])) {
                means[nodes[i]] += v;
                ++uses[nodes[i]];
            }
    };
    switch (b.ElementType) {
    case BodyCode::Bars:
        for (const CMPMBarElement& e : b.Bars)
            if (!e.Eroded)
                add(e.Node, 2, ElementValue(b, e, code, bodyNumber));
        break;
    case BodyCode::Membranes:
        for (const CMembraneElement& e : b.Membranes)
            if (!e.Eroded)
                add(e.Node, e.Triangle ? 3 : 4, ElementValue(b, e, code, bodyNumber));
        break;
    case BodyCode::Hexahedra:
        for (const CHexahedronElement& h : b.Hexahedra)
            if (!h.Converted && h.GaussPoint && !h.GaussPoint->Eroded)
                add(h.Node, 8, ElementValue(b, *h.GaussPoint, code, bodyNumber));
        break;
    case BodyCode::Shells:
        for (const CShellBLTElement& s : b.Shells)
            add(s.Node, s.Triangle ? 3 : 4, ShellValue(b, s, code, bodyNumber));
        break;
    default: break;
    }
    for (std::size_t n = 0; n < count; ++n)
        if (uses[n])
            means[n] /= uses[n];
}

// Value of a finite-element node. The Tecplot rows give "fail" the node's
// element counter and "kelv" 0; the VTK files give "kelv" 293 and "fail" 0.
inline double NodeValue(const CBody& b, const CMPMFENode& n, OutputVariable code, std::uint32_t bodyNumber,
                        bool vtk)
{
    using namespace OutputCode;
    switch (code) {
    case Mate: return b.MatID;
    case Engk:
        return 0.5 * n.Mass *
               (n.Velocity[0] * n.Velocity[0] + n.Velocity[1] * n.Velocity[1] + n.Velocity[2] * n.Velocity[2]);
    case Velocity0: return vtk ? 0.0 : n.Velocity[0];
    case Velocity1: return vtk ? 0.0 : n.Velocity[1];
    case Velocity2: return vtk ? 0.0 : n.Velocity[2];
    case Fail: return vtk ? 0.0 : n.ElementCount;
    case Kelv: return vtk ? 293.0 : 0.0;
    case Body: return bodyNumber;
    case Com: return b.ComIDForDisplay;
    case Posx: return n.Position[0];
    case Posy: return n.Position[1];
    case Posz: return n.Position[2];
    default: return 0.0;
    }
}

// A time-history value: the domain's kinetic or internal energy for those
// codes, else value() of the recorded point.
template <class F> double CurveValue(const CDomain& domain, OutputVariable code, F value)
{
    if (code == OutputCode::Engk)
        return domain.KineticEnergy;
    if (code == OutputCode::Engi)
        return domain.InternalEnergy;
    return value();
}

} // namespace ResultValues
