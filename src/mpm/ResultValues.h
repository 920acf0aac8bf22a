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

#include <cmath>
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

// What an element adds to the state of its integration point: its mass and
// volume, and the axes its stress is given in.
struct ElementFacts
{
    double Mass = 0.0;
    double Volume = 0.0;
    // Unit vectors of the stress's local x, y, z axes in global axes (rows);
    // the global axes when not Local.
    double Axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    bool Local = false;
    // A bar: its stress is the mean-stress slot, along Axes[0].
    bool Axial = false;
};

// Stress of a point (positive in tension, without the bulk viscosity) in
// global axes: xx, yy, zz, xy, yz, xz.
inline void GlobalStress(const CBody& b, const CGaussPoint& p, const ElementFacts& e, double (&out)[6])
{
    double s[3][3];
    if (e.Axial) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                s[i][j] = i == 0 && j == 0 ? p.MeanStress : 0.0;
    } else {
        s[0][0] = p.MeanStress + Extra(b, p, MPM::DevStressXX);
        s[1][1] = p.MeanStress + Extra(b, p, MPM::DevStressYY);
        s[2][2] = p.MeanStress + Extra(b, p, MPM::DevStressZZ);
        s[0][1] = s[1][0] = Extra(b, p, MPM::DevStressXY);
        s[1][2] = s[2][1] = Extra(b, p, MPM::DevStressYZ);
        s[0][2] = s[2][0] = Extra(b, p, MPM::DevStressXZ);
    }
    double g[3][3];
    if (e.Local || e.Axial) {
        // sigma_ij = sum_ab s_ab A_a,i A_b,j
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double v = 0.0;
                for (int a = 0; a < 3; ++a)
                    for (int c = 0; c < 3; ++c)
                        v += s[a][c] * e.Axes[a][i] * e.Axes[c][j];
                g[i][j] = v;
            }
    } else {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                g[i][j] = s[i][j];
    }
    out[0] = g[0][0];
    out[1] = g[1][1];
    out[2] = g[2][2];
    out[3] = g[0][1];
    out[4] = g[1][2];
    out[5] = g[0][2];
}

// Value of an element's integration point (VTK cell values): the state
// codes as for a particle, density, mass, volume and specific internal
// energy of the element, its stress in global axes. Codes of the nodes
// (velocity, kinetic energy, position) give 0 here.
inline double ElementValue(const CBody& b, const CGaussPoint& p, OutputVariable code, std::uint32_t bodyNumber,
                           const ElementFacts& e)
{
    using namespace OutputCode;
    bool handled;
    const double v = GaussValue(b, p, code, bodyNumber, handled);
    if (handled)
        return v;
    switch (code) {
    case Density: return e.Volume > 0.0 ? e.Mass / e.Volume : 0.0;
    case Mass: return e.Mass;
    case Vol: return e.Volume;
    case Engi: return e.Mass > 0.0 ? p.InternalEnergy / e.Mass : 0.0;
    case Fvoid: return Extra(b, p, MPM::VoidFraction);
    case Lam: return Extra(b, p, MPM::FoamLambda);
    case Shat: return Extra(b, p, MPM::FoamEquivalentStress);
    case SigmaX:
    case SigmaY:
    case SigmaZ:
    case SigmaXY:
    case SigmaYZ:
    case SigmaXZ: {
        double s[6];
        GlobalStress(b, p, e, s);
        return s[code - SigmaX];
    }
    default: return 0.0;
    }
}

// The facts of each element kind.
inline ElementFacts HexahedronFacts(const CHexahedronElement& h)
{
    ElementFacts e;
    e.Mass = h.Mass;
    e.Volume = h.GaussPoint ? h.GaussPoint->Volume : 0.0;
    return e;
}

inline ElementFacts BarFacts(const CMPMBarElement& bar)
{
    ElementFacts e;
    e.Mass = bar.Mass;
    e.Volume = bar.Volume;
    e.Axial = true;
    for (int i = 0; i < 3; ++i)
        e.Axes[0][i] = bar.Direction[i];
    return e;
}

// A membrane's stress is given in its own frame: x along the edge from the
// first node to the second, z the normal of its diagonals (of its first
// three nodes for a triangle), as its stress update builds it.
inline ElementFacts MembraneFacts(const CBody& b, const CMembraneElement& m)
{
    ElementFacts e;
    e.Mass = m.Mass;
    e.Volume = m.Volume;
    const std::size_t count = b.Nodes.size();
    const int nodes = m.Triangle ? 3 : 4;
    for (int k = 0; k < nodes; ++k)
        if (m.Node[k] >= count)
            return e;
    const double* x[4];
    for (int k = 0; k < nodes; ++k)
        x[k] = b.Nodes[m.Node[k]].Position;
    double p[3], q[3], e1[3], e3[3];
    for (int d = 0; d < 3; ++d) {
        p[d] = m.Triangle ? x[1][d] - x[0][d] : x[2][d] - x[0][d];
        q[d] = m.Triangle ? x[2][d] - x[0][d] : x[3][d] - x[1][d];
        e1[d] = x[1][d] - x[0][d];
    }
    e3[0] = p[1] * q[2] - p[2] * q[1];
    e3[1] = p[2] * q[0] - p[0] * q[2];
    e3[2] = p[0] * q[1] - p[1] * q[0];
    const double n3 = std::sqrt(e3[0] * e3[0] + e3[1] * e3[1] + e3[2] * e3[2]);
    if (!(n3 > 0.0))
        return e;
    for (double& c : e3)
        c /= n3;
    const double along = e1[0] * e3[0] + e1[1] * e3[1] + e1[2] * e3[2];
    for (int d = 0; d < 3; ++d)
        e1[d] -= along * e3[d];
    const double n1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    if (!(n1 > 0.0))
        return e;
    for (double& c : e1)
        c /= n1;
    const double e2[3] = {e3[1] * e1[2] - e3[2] * e1[1], e3[2] * e1[0] - e3[0] * e1[2],
                          e3[0] * e1[1] - e3[1] * e1[0]};
    for (int d = 0; d < 3; ++d) {
        e.Axes[0][d] = e1[d];
        e.Axes[1][d] = e2[d];
        e.Axes[2][d] = e3[d];
    }
    e.Local = true;
    return e;
}

// A shell's layers hold their stress in the element's co-rotational frame.
inline ElementFacts ShellFacts(const CShellBLTElement& s)
{
    ElementFacts e;
    e.Mass = s.Mass;
    e.Volume = s.Volume;
    const double n = s.E1[0] * s.E1[0] + s.E1[1] * s.E1[1] + s.E1[2] * s.E1[2];
    if (n > 0.0) {
        for (int d = 0; d < 3; ++d) {
            e.Axes[0][d] = s.E1[d];
            e.Axes[1][d] = s.E2[d];
            e.Axes[2][d] = s.E3[d];
        }
        e.Local = true;
    }
    return e;
}

// True for the codes of an element's state that element nodes show as the
// mean of their elements' values.
inline bool ElementStateCode(OutputVariable code)
{
    using namespace OutputCode;
    switch (code) {
    case Seqv:
    case Epef:
    case Pres:
    case Density:
    case Engi:
    case Sigy:
    case Damg:
    case Cp:
    case Tria:
    case Exx:
    case Eyy:
    case Ezz:
    case Fvoid:
    case Lam:
    case Shat:
    case SigmaX:
    case SigmaY:
    case SigmaZ:
    case SigmaXY:
    case SigmaYZ:
    case SigmaXZ: return true;
    default: return false;
    }
}

// Value of a shell element: the element's density, mass, volume and
// specific internal energy (its layers' energy over its mass), every other
// state code the mean over its layer points.
inline double ShellValue(const CBody& b, const CShellBLTElement& s, OutputVariable code, std::uint32_t bodyNumber)
{
    using namespace OutputCode;
    const ElementFacts e = ShellFacts(s);
    switch (code) {
    case Density: return e.Volume > 0.0 ? e.Mass / e.Volume : 0.0;
    case Mass: return e.Mass;
    case Vol: return e.Volume;
    case Engi: {
        double energy = 0.0;
        for (std::uint32_t i = 0; s.GaussPoints && i < s.GaussPointCount; ++i)
            energy += s.GaussPoints[i].InternalEnergy;
        return e.Mass > 0.0 ? energy / e.Mass : 0.0;
    }
    default: break;
    }
    if (!s.GaussPoints || s.GaussPointCount == 0)
        return 0.0;
    double sum = 0.0;
    for (std::uint32_t i = 0; i < s.GaussPointCount; ++i)
        sum += ElementValue(b, s.GaussPoints[i], code, bodyNumber, e);
    return sum / s.GaussPointCount;
}

// Walks the live elements of an element body: f(value, nodes, nodeCount,
// facts) for each with the element's value of code.
template <class F> void ForEachLiveElement(const CBody& b, OutputVariable code, std::uint32_t bodyNumber, F f)
{
    switch (b.ElementType) {
    case BodyCode::Bars:
        for (const CMPMBarElement& e : b.Bars)
            if (!e.Eroded) {
                const ElementFacts facts = BarFacts(e);
                f(ElementValue(b, e, code, bodyNumber, facts), e.Node, 2, facts);
            }
        break;
    case BodyCode::Membranes:
        for (const CMembraneElement& e : b.Membranes)
            if (!e.Eroded) {
                const ElementFacts facts = MembraneFacts(b, e);
                f(ElementValue(b, e, code, bodyNumber, facts), e.Node, e.Triangle ? 3 : 4, facts);
            }
        break;
    case BodyCode::Hexahedra:
        for (const CHexahedronElement& h : b.Hexahedra)
            if (!h.Converted && h.GaussPoint && !h.GaussPoint->Eroded) {
                const ElementFacts facts = HexahedronFacts(h);
                f(ElementValue(b, *h.GaussPoint, code, bodyNumber, facts), h.Node, 8, facts);
            }
        break;
    case BodyCode::Shells:
        for (const CShellBLTElement& s : b.Shells)
            f(ShellValue(b, s, code, bodyNumber), s.Node, s.Triangle ? 3 : 4, ShellFacts(s));
        break;
    default: break;
    }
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
    ForEachLiveElement(b, code, bodyNumber, [&](double v, const std::uint32_t* nodes, int n, const ElementFacts&) {
        for (int i = 0; i < n; ++i)
            if (nodes[i] < count && (i == 0 || nodes[i] != nodes[i - 1])) {
                means[nodes[i]] += v;
                ++uses[nodes[i]];
            }
    });
    for (std::size_t n = 0; n < count; ++n)
        if (uses[n])
            means[n] /= uses[n];
}

// The volume a node stands for: an equal share of each of its live
// elements' volumes (as its mass is an equal share of their masses).
inline void NodeVolumes(const CBody& b, std::vector<double>& volumes)
{
    const bool shells = b.ElementType == BodyCode::Shells;
    const std::size_t count = shells ? b.RotNodes.size() : b.Nodes.size();
    volumes.assign(count, 0.0);
    ForEachLiveElement(b, OutputCode::Vol, 0,
                       [&](double, const std::uint32_t* nodes, int n, const ElementFacts& facts) {
                           int distinct = 0;
                           for (int i = 0; i < n; ++i)
                               distinct += i == 0 || nodes[i] != nodes[i - 1];
                           for (int i = 0; i < n; ++i)
                               if (nodes[i] < count && (i == 0 || nodes[i] != nodes[i - 1]))
                                   volumes[nodes[i]] += facts.Volume / distinct;
                       });
}

// The values of code at every node of an element body when the nodes take
// them from their elements (element means, volume shares); false for the
// codes the nodes hold themselves.
inline bool NodeValuesFromElements(const CBody& b, OutputVariable code, std::uint32_t bodyNumber,
                                   std::vector<double>& values)
{
    if (code == OutputCode::Vol) {
        NodeVolumes(b, values);
        return true;
    }
    if (!ElementStateCode(code))
        return false;
    NodeMeans(b, code, bodyNumber, values);
    return true;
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
    case Mass: return n.Mass;
    case Posx: return n.Position[0];
    case Posy: return n.Position[1];
    case Posz: return n.Position[2];
    default: return 0.0;
    }
}

// The nodes of a bar or membrane body as a kind that maps them to the grid
// holds them: every node in an element and on the grid, f(node, volume,
// values) with the volume share of its elements and its value of each code
// (element means for the state codes, the node's own for the others).
template <class F>
void ForEachGridStructureNode(const CBody& b, std::uint32_t bodyNumber, const std::vector<OutputVariable>& codes, F f)
{
    std::vector<double> volumes;
    NodeVolumes(b, volumes);
    std::vector<std::vector<double>> means(codes.size());
    std::vector<char> fromElements(codes.size(), 0);
    for (std::size_t k = 0; k < codes.size(); ++k)
        fromElements[k] = NodeValuesFromElements(b, codes[k], bodyNumber, means[k]);
    std::vector<double> values(codes.size(), 0.0);
    for (std::size_t n = 0; n < b.Nodes.size() && n < volumes.size(); ++n) {
        const CMPMFENode& node = b.Nodes[n];
        if (node.ElementCount == 0 || node.OutOfGrid)
            continue;
        for (std::size_t k = 0; k < codes.size(); ++k)
            values[k] = fromElements[k] ? means[k][n] : NodeValue(b, node, codes[k], bodyNumber, false);
        f(node, volumes[n], values.data());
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
