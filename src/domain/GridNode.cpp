#include "domain/GridNode.h"

#include <cmath>

void CGridNodeProperty::output(std::ofstream& out) const
{
    out << Mass << " " << Momentum[0] << " " << Momentum[1] << " " << Momentum[2] << std::endl;
}

// --- CContactGridNodeProperty ------------------------------------------------

CContactGridNodeProperty::CContactGridNodeProperty(const CContactGridNodeProperty& other)
    : CGridNodeProperty(other), MayContact(other.MayContact), ContactValue(other.ContactValue)
{
    for (int d = 0; d < 6; ++d) {
        Extent[d] = other.Extent[d];
        NearExtent[d] = other.NearExtent[d];
    }
    if (other.Normal) {
        Normal = NormalStore;
        for (int d = 0; d < 3; ++d) {
            NormalStore[d] = other.Normal[d];
            NormalTerms[d] = other.NormalTerms[d];
        }
    }
}

CContactGridNodeProperty& CContactGridNodeProperty::operator=(const CContactGridNodeProperty& other)
{
    if (this == &other)
        return *this;
    CGridNodeProperty::operator=(other);
    MayContact = other.MayContact;
    for (int d = 0; d < 6; ++d) {
        Extent[d] = other.Extent[d];
        NearExtent[d] = other.NearExtent[d];
    }
    if (other.Normal) {
        Normal = NormalStore;
        for (int d = 0; d < 3; ++d) {
            NormalStore[d] = other.Normal[d];
            NormalTerms[d] = other.NormalTerms[d];
        }
    }
    return *this;
}

void CContactGridNodeProperty::TakeFrom(CContactGridNodeProperty& other)
{
    if (this == &other)
        return;
    CGridNodeProperty::operator=(other);
    for (int d = 0; d < 3; ++d)
        DofID[d] = other.DofID[d];
    MayContact = other.MayContact;
    ContactValue = other.ContactValue;
    for (int d = 0; d < 6; ++d) {
        Extent[d] = other.Extent[d];
        NearExtent[d] = other.NearExtent[d];
    }
    Normal = nullptr;
    if (other.Normal) {
        Normal = NormalStore;
        for (int d = 0; d < 3; ++d) {
            NormalStore[d] = other.Normal[d];
            NormalTerms[d] = other.NormalTerms[d];
        }
    }
    other.Clear();
}

void CContactGridNodeProperty::Clear()
{
    CGridNodeProperty::Clear();
    MayContact = false;
    Normal = nullptr;
    ContactValue = -1.7976931348623157e308;
}

// --- CGridPoint rules ------------------------------------------------------

namespace {

// The momentum component m points into the wall of a one-sided axis.
inline bool IntoWall(std::uint8_t mode, double m)
{
    return mode == CGridPoint::AxisWallBelow ? m < 0.0 : m > 0.0;
}

} // namespace

// A node resting on a one-sided wall is held like a fixed one: the nodal
// velocities the strains are taken from then move it as the particles were
// moved (not at all along that axis). Letting through the part of a
// resting node's momentum that points away from the wall would feed the
// strains a motion the particles never made, and in a compressed body,
// whose wall nodes carry momenta of either sign about zero, this only ever
// adds compression: energy from nowhere.
void CGridPoint::_ApplyBoundaryConditions(CGridNodeProperty& p)
{
    if (!p.ParticleExist)
        return;
    for (int d = 0; d < 3; ++d) {
        const std::uint8_t mode = Mode[d];
        if (mode == AxisFree)
            continue;
        if (mode == AxisFixed || (p.OnWall >> d & 1u) || IntoWall(mode, p.Momentum[d])) {
            p.Held[d] += p.Momentum[d];
            p.Momentum[d] = 0.0;
        }
    }
}

// A held axis (a fixed one, or a one-sided one whose wall stops the node)
// is a plane of symmetry: the node keeps no momentum and gets no force
// along it, as a node on the plane between a body and its mirror image
// does, so a particle next to the wall keeps its own velocity along the
// axis and is moved only by the nodes that are free. A one-sided axis lets
// the node go when its free motion since the mapping leads away from the
// wall (the wall never pushes it), and marks a node its wall stops as
// resting on it. While the body pulls such a node off its wall but the
// particles' momentum still points into it, the wall keeps the node and
// takes that momentum (the force is the node's momentum change since the
// mapping), so the particles leave with their node instead of being held
// by a velocity that no longer moves them.
void CGridPoint::_IntegrateMomentum(CGridNodeProperty& p, double dt)
{
    if (!p.ParticleExist)
        return;
    std::uint8_t onWall = 0;
    for (int d = 0; d < 3; ++d) {
        const std::uint8_t mode = Mode[d];
        if (mode == AxisFree) {
            p.Momentum[d] += dt * p.Force[d];
            continue;
        }
        if (mode == AxisFixed) {
            p.Momentum[d] = 0.0;
            p.Force[d] = 0.0;
            p.Held[d] = 0.0;
            continue;
        }
        // Momentum as mapped, before the boundary rules took any of it.
        const double mapped = p.Momentum[d] + p.Held[d];
        // The wall acts only when the free motion would enter it.
        const double m = mapped + dt * p.Force[d];
        if (IntoWall(mode, m)) {
            onWall |= static_cast<std::uint8_t>(1u << d);
            p.Force[d] = IntoWall(mode, p.Force[d]) || p.Force[d] == 0.0 || !(dt > 0.0) ? 0.0 : -mapped / dt;
            p.Momentum[d] = 0.0;
        } else {
            p.Momentum[d] = m;
        }
        p.Held[d] = 0.0;
    }
    p.OnWall = onWall;
}

void CGridPoint::_ConstraintForce(CGridNodeProperty& p, double* out)
{
    if (!p.ParticleExist)
        return;
    for (int d = 0; d < 3; ++d) {
        const std::uint8_t mode = Mode[d];
        if (mode == AxisFixed)
            out[d] -= p.Force[d];
        else if (mode != AxisFree && !IntoWall(mode, -p.Momentum[d]) && IntoWall(mode, p.Force[d]))
            // A one-sided node at rest on its wall, pushed into it.
            out[d] -= p.Force[d];
    }
}

void CGridPoint::_InitiateMomentum(CGridNodeProperty& p)
{
    if (!p.ParticleExist)
        return;
    p.Momentum[0] = p.Momentum[1] = p.Momentum[2] = 0.0;
}

void CGridPoint::_IntegrateMomentumForLMPM(CGridNodeProperty& p, double dt, double massCutOff)
{
    if (!p.ParticleExist)
        return;
    _IntegrateMomentum(p, dt);
    if (p.Mass > massCutOff)
        for (int d = 0; d < 3; ++d)
            Position[d] += dt * p.Momentum[d] / p.Mass;
}

void CGridPoint::_IntegrateMomentumWithReaction(CGridNodeProperty& p, double dt, double* reaction)
{
    if (!p.ParticleExist)
        return;
    const double before[3] = {p.Force[0], p.Force[1], p.Force[2]};
    _IntegrateMomentum(p, dt);
    for (int d = 0; d < 3; ++d)
        if (Mode[d] != AxisFree)
            reaction[d] += p.Force[d] - before[d];
}

// --- CGridNodeForContact -----------------------------------------------------

CGridNodeForContact::~CGridNodeForContact()
{
    delete ContactProp;
}

CGridNodeProperty* CGridNodeForContact::FirstGetGridNodeByCom(std::uint16_t com, bool failed,
                                                             bool constantRigid)
{
    CGridNodeProperty* p;
    if (FirstCom < 0) {
        FirstCom = static_cast<std::int32_t>(com);
        p = SingleProp ? SingleProp : AllocSingle();
    } else if (static_cast<std::uint16_t>(FirstCom) == com && SingleProp) {
        p = SingleProp;
    } else {
        if (SingleProp) {
            if (!ContactProp)
                ContactProp = new CContactProperty;
            CContactGridNodeProperty& first = ContactProp->Map[static_cast<std::uint16_t>(FirstCom)];
            first.CGridNodeProperty::operator=(*SingleProp);
            for (int d = 0; d < 3; ++d)
                first.DofID[d] = SingleProp->DofID[d];
            SingleProp = nullptr;
        } else if (!ContactProp) {
            ContactProp = new CContactProperty;
        }
        p = &ContactProp->Map[com];
    }
    p->ParticleExist = true;
    if (failed)
        p->FailureParticleExist = true;
    if (constantRigid)
        p->ConstantRigid = true;
    return p;
}

CGridNodeProperty* CGridNodeForContact::GetGridNodeByCom(std::uint16_t com)
{
    if (SingleProp)
        return SingleProp;
    if (!ContactProp)
        return nullptr;
    return &ContactProp->Map[com];
}

CGridNodeProperty* CGridNodeForContact::GenerallyGetGridNodeByCom(std::uint16_t com)
{
    if (SingleProp)
        return (FirstCom >= 0 && static_cast<std::uint16_t>(FirstCom) == com) ? SingleProp : nullptr;
    if (!ContactProp)
        return nullptr;
    return &ContactProp->Map[com];
}

bool CGridNodeForContact::Clear(bool removeCheck)
{
    bool result;
    if (removeCheck) {
        if (SingleProp) {
            if (SingleProp->ParticleExist) {
                SingleProp->ClearForNextStep();
                result = false;
            } else {
                result = true;
            }
        } else if (ContactProp) {
            bool any = false;
            TinyMap<unsigned short, CContactGridNodeProperty>& map = ContactProp->Map;
            for (std::uint16_t i = map.begin(); i < map.end(); ++i)
                if (map.GetValue(i)->ParticleExist) {
                    any = true;
                    break;
                }
            if (any) {
                ContactProp->Clear();
                result = false;
            } else {
                result = true;
            }
        } else {
            result = true;
        }
    } else {
        if (SingleProp) {
            if (SingleProp->ParticleExist)
                SingleProp->ClearForNextStep();
            else
                SingleProp = nullptr;
        } else if (ContactProp) {
            ContactProp->Clear();
        }
        result = true;
    }
    if (SingleProp && ContactProp) {
        delete ContactProp;
        ContactProp = nullptr;
    }
    FirstCom = -1;
    return result;
}

void CGridNodeForContact::ApplyBoundaryConditions()
{
    if (SingleProp) {
        _ApplyBoundaryConditions(*SingleProp);
    } else if (ContactProp) {
        auto& map = ContactProp->Map;
        for (std::uint16_t i = map.begin(); i < map.end(); ++i)
            _ApplyBoundaryConditions(*map.GetValue(i));
    }
}

void CGridNodeForContact::IntegrateMomentum(double dt)
{
    if (SingleProp) {
        _IntegrateMomentum(*SingleProp, dt);
    } else if (ContactProp) {
        auto& map = ContactProp->Map;
        for (std::uint16_t i = map.begin(); i < map.end(); ++i)
            _IntegrateMomentum(*map.GetValue(i), dt);
    }
}

void CGridNodeForContact::IntegrateMomentumWithReaction(double dt, double* reaction)
{
    if (SingleProp) {
        _IntegrateMomentumWithReaction(*SingleProp, dt, reaction);
    } else if (ContactProp) {
        auto& map = ContactProp->Map;
        for (std::uint16_t i = map.begin(); i < map.end(); ++i)
            _IntegrateMomentumWithReaction(*map.GetValue(i), dt, reaction);
    }
}

void CGridNodeForContact::ConstraintForce(double* out)
{
    if (SingleProp) {
        _ConstraintForce(*SingleProp, out);
    } else if (ContactProp) {
        auto& map = ContactProp->Map;
        for (std::uint16_t i = map.begin(); i < map.end(); ++i)
            _ConstraintForce(*map.GetValue(i), out);
    }
}

void CGridNodeForContact::InitiateMomentum()
{
    if (SingleProp) {
        _InitiateMomentum(*SingleProp);
    } else if (ContactProp) {
        auto& map = ContactProp->Map;
        for (std::uint16_t i = map.begin(); i < map.end(); ++i)
            _InitiateMomentum(*map.GetValue(i));
    }
}

void CGridNodeForContact::IntegrateMomentumForLMPM(double dt, double massCutOff)
{
    if (SingleProp) {
        _IntegrateMomentumForLMPM(*SingleProp, dt, massCutOff);
    } else if (ContactProp) {
        auto& map = ContactProp->Map;
        for (std::uint16_t i = map.begin(); i < map.end(); ++i)
            _IntegrateMomentumForLMPM(*map.GetValue(i), dt, massCutOff);
    }
}

// --- CThermalGridNode ----------------------------------------------------------

void CThermalGridNode::InitialTemperature()
{
    if (std::fabs(Weight) > 2.220446e-16) {
        Temperature /= Weight;
    } else {
        Temperature = 0.0;
        Weight = 0.0;
    }
}

void CThermalGridNode::InitialFcond()
{
    if (std::fabs(Weight) > 2.220446e-16)
        Fcond /= Weight;
    else
        Fcond = 0.0;
}
