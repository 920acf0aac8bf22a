#pragma once
// What the contact's files share: the velocity-field map of a grid node,
// the first pair of states that may be in contact, a particle's component
// and the rounding tolerance of the contact's tests.

#include "body/Body.h"
#include "domain/Grid.h"

#include <cstdint>

namespace ContactDetail {

const double kEps = 2.220446049250313e-16;

typedef TinyMap<unsigned short, CContactGridNodeProperty> StateMap;

// The first two states of a node that may be in contact (A, B), with their keys.
inline bool PairOf(StateMap& map, CContactGridNodeProperty*& a, CContactGridNodeProperty*& b, std::uint16_t& ka,
                   std::uint16_t& kb)
{
    a = b = nullptr;
    for (std::uint16_t i = map.begin(); i < map.end(); ++i) {
        CContactGridNodeProperty* s = map.GetValue(i);
        if (!s->MayContact)
            continue;
        if (!a) {
            a = s;
            ka = map.GetKey(i);
        } else {
            b = s;
            kb = map.GetKey(i);
            return true;
        }
    }
    return false;
}

// Component of a particle in the contact's velocity fields.
inline std::uint16_t ComponentOf(const CParticle& p, const CBody& body)
{
    return p.ComponentZero ? 0 : body.ComIDForContact;
}

} // namespace ContactDetail
