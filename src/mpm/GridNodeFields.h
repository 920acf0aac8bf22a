#pragma once
// The velocity fields of a grid node for the grid result files: a node holds
// one field for all bodies, or, on a grid with contact, one per component
// that reaches it. Its mass and momentum are the sums over its fields, its
// velocity their momentum over their mass, and its kinetic energy the sum of
// each field's half squared momentum over its mass.

#include "domain/GridNode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace GridNodeFields {

// Calls f(field) for every field of the node heavier than cutoff, as the
// step left it.
template <class F> void ForEach(CGridPoint& node, double cutoff, F f)
{
    auto take = [&](const CGridNodeProperty& p) {
        if (p.Mass > cutoff)
            f(p);
    };
    if (auto* contact = dynamic_cast<CGridNodeForContact*>(&node)) {
        if (contact->SingleProp) {
            take(*contact->SingleProp);
        } else if (contact->ContactProp) {
            auto& map = contact->ContactProp->Map;
            for (std::uint16_t i = map.begin(); i < map.end(); ++i)
                take(*map.GetValue(i));
        }
    } else if (auto* single = dynamic_cast<CGridNodeForNoContact*>(&node)) {
        take(single->Property);
    }
}

// The component whose field a particle (or a structure node) reaches the
// grid in: its body's, or 0 for a particle sent there on failure.
template <class Body, class Point> std::uint16_t FieldOf(const Body& body, const Point& p)
{
    return p.ComponentZero ? 0 : body.ComIDForContact;
}

// Half the squared momentum over the mass; 0 for no mass.
inline double KineticEnergy(double mass, const double* momentum)
{
    return mass > 0.0
               ? 0.5 * (momentum[0] * momentum[0] + momentum[1] * momentum[1] + momentum[2] * momentum[2]) / mass
               : 0.0;
}

// The node's mass (the return), momentum and kinetic energy over its fields
// heavier than cutoff, as the step left them: the values the grid files
// give the node.
inline double Totals(CGridPoint& node, double cutoff, double* momentum, double& kinetic)
{
    double mass = 0.0;
    momentum[0] = momentum[1] = momentum[2] = 0.0;
    kinetic = 0.0;
    ForEach(node, cutoff, [&](const CGridNodeProperty& field) {
        mass += field.Mass;
        for (int a = 0; a < 3; ++a)
            momentum[a] += field.Momentum[a];
        kinetic += KineticEnergy(field.Mass, field.Momentum);
    });
    return mass;
}

// Mass and momentum that points carry to nodes, kept per node and, when
// perComponent, per component at the node as well (the fields the step
// keeps on a grid with contact). The first component at a node lives in
// plain arrays; only nodes where components meet use the map.
class Sums
{
public:
    Sums(std::size_t nodes, bool perComponent)
        : m_PerComponent(perComponent), m_Mass(nodes, 0.0), m_Momentum(3 * nodes, 0.0)
    {
        if (perComponent) {
            m_FirstCom.assign(nodes, -1);
            m_FirstMass.assign(nodes, 0.0);
            m_FirstMomentum.assign(3 * nodes, 0.0);
        }
    }

    // Adds mass m moving at velocity v to node n in component com.
    void Add(std::size_t n, std::uint16_t com, double m, const double* v)
    {
        m_Mass[n] += m;
        for (int a = 0; a < 3; ++a)
            m_Momentum[3 * n + a] += m * v[a];
        if (!m_PerComponent)
            return;
        double* field;
        if (m_FirstCom[n] < 0 || m_FirstCom[n] == com) {
            m_FirstCom[n] = com;
            m_FirstMass[n] += m;
            field = &m_FirstMomentum[3 * n];
        } else {
            std::array<double, 4>& other = m_Others[(static_cast<std::uint64_t>(n) << 16) | com];
            other[0] += m;
            field = &other[1];
        }
        for (int a = 0; a < 3; ++a)
            field[a] += m * v[a];
    }

    double Mass(std::size_t n) const { return m_Mass[n]; }
    const double* Momentum(std::size_t n) const { return &m_Momentum[3 * n]; }

    // The kinetic energy of every node: the sum over its fields.
    std::vector<double> KineticEnergies() const
    {
        std::vector<double> e(m_Mass.size(), 0.0);
        if (!m_PerComponent) {
            for (std::size_t n = 0; n < e.size(); ++n)
                e[n] = KineticEnergy(m_Mass[n], &m_Momentum[3 * n]);
            return e;
        }
        for (std::size_t n = 0; n < e.size(); ++n)
            e[n] = KineticEnergy(m_FirstMass[n], &m_FirstMomentum[3 * n]);
        for (const auto& [key, field] : m_Others)
            e[static_cast<std::size_t>(key >> 16)] += KineticEnergy(field[0], &field[1]);
        return e;
    }

private:
    bool m_PerComponent;
    std::vector<double> m_Mass, m_Momentum;
    std::vector<std::int32_t> m_FirstCom;
    std::vector<double> m_FirstMass, m_FirstMomentum;
    std::unordered_map<std::uint64_t, std::array<double, 4>> m_Others;
};

} // namespace GridNodeFields
