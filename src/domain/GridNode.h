#pragma once
// Background-grid nodes: one body's data at a node (CGridNodeProperty), the
// contact records that keep one such property per body (TinyMap,
// CContactProperty) and the node classes reached by the steps through their
// ten virtual operations.

#include "domain/Exception.h"

#include <cstdint>
#include <fstream>

// One body's data at one node for the step in progress.
class CGridNodeProperty
{
public:
    CGridNodeProperty() { Clear(); }
    CGridNodeProperty(const CGridNodeProperty&) = default;
    // Copies every member except the degree-of-freedom ids.
    CGridNodeProperty& operator=(const CGridNodeProperty& other)
    {
        Mass = other.Mass;
        ShapeMass = other.ShapeMass;
        for (int d = 0; d < 3; ++d) {
            Momentum[d] = other.Momentum[d];
            Force[d] = other.Force[d];
        }
        for (int d = 0; d < 3; ++d)
            Held[d] = other.Held[d];
        OnWall = other.OnWall;
        ParticleExist = other.ParticleExist;
        FailureParticleExist = other.FailureParticleExist;
        ConstantRigid = other.ConstantRigid;
        return *this;
    }

    void Clear()
    {
        Mass = 0.0;
        ShapeMass = 0.0;
        for (int d = 0; d < 3; ++d) {
            Momentum[d] = 0.0;
            Force[d] = 0.0;
            Held[d] = 0.0;
            DofID[d] = 0;
        }
        OnWall = 0;
        ParticleExist = false;
        FailureParticleExist = false;
        ConstantRigid = false;
    }

    // Clear for the next step of a node that keeps this property: a property
    // that held particles keeps its OnWall bits.
    void ClearForNextStep()
    {
        const std::uint8_t onWall = ParticleExist ? OnWall : 0;
        Clear();
        OnWall = onWall;
    }

    double* GetMassPointer() { return &Mass; }
    double* GetMomentumPointer() { return Momentum; }
    double* GetForcePointer() { return Force; }
    std::uint32_t* GetDofIDPointer() { return DofID; }
    void SetParticleExist(bool v) { ParticleExist = v; }
    bool GetParticleExist() const { return ParticleExist; }
    void SetFailureParticleExist(bool v) { FailureParticleExist = v; }
    bool GetFailureParticleExist() const { return FailureParticleExist; }
    void SetConstantRigid(bool v) { ConstantRigid = v; }
    bool GetConstantRigid() const { return ConstantRigid; }

    // Writes mass and the three momentum components separated by blanks, then
    // a line end.
    void output(std::ofstream& out) const;

    double Mass;
    // The adaptive grid's sum of |shape value| times mass over the points it
    // mapped: a point outside its leaf has negative shape values, which cut
    // Mass down below this sum (the regular grid leaves it at zero).
    double ShapeMass;
    double Momentum[3];
    double Force[3];
    // Momentum the boundary rules took from a constrained axis this step
    // before its integration (ApplyBoundaryConditions adds what it removes);
    // IntegrateMomentum starts a one-sided axis' free motion from the
    // momentum as mapped.
    double Held[3];
    // Degree-of-freedom numbers of the implicit solver (0 = none).
    std::uint32_t DofID[3];
    // Bit d set: the node rests on the wall of its one-sided axis d (the
    // wall stopped it in the last momentum integration). Kept through the
    // node's reset for the next step, so that step's velocities see the node
    // at rest on its wall until its own integration lets it go.
    std::uint8_t OnWall;
    bool ParticleExist;
    bool FailureParticleExist;
    bool ConstantRigid;
};

class CNoContactProperty : public CGridNodeProperty
{
public:
    CNoContactProperty() = default;
    CNoContactProperty(const CNoContactProperty&) = default;
    CNoContactProperty& operator=(const CNoContactProperty&) = default;
};

// One body's data at a contact node. The normal lives inside the property:
// Normal points at NormalStore while the property has a normal and is null
// otherwise, so giving and dropping a normal never calls the allocator.
class CContactGridNodeProperty : public CGridNodeProperty
{
public:
    CContactGridNodeProperty() = default;
    CContactGridNodeProperty(const CContactGridNodeProperty& other);
    // Copies the base part (without the dof ids), may-contact and the normal
    // by value (this gets a normal when other has one).
    CContactGridNodeProperty& operator=(const CContactGridNodeProperty& other);

    // Takes over every value of other (sound speed, dof ids and contact value
    // included) and its normal; other is left cleared without a normal.
    void TakeFrom(CContactGridNodeProperty& other);

    // Clears the base part and may-contact, drops the normal and resets the
    // contact value.
    void Clear();
    // Gives the property a zeroed normal (an existing one is zeroed).
    void PrePrepareForContact()
    {
        for (int d = 0; d < 3; ++d) {
            Mapped[d] = Momentum[d];
            Handed[d] = 0.0;
        }
        Normal = NormalStore;
        NormalStore[0] = NormalStore[1] = NormalStore[2] = 0.0;
        NormalTerms[0] = NormalTerms[1] = NormalTerms[2] = 0.0;
        for (int d = 0; d < 3; ++d) {
            Extent[d] = NearExtent[d] = 1.7976931348623157e308;
            Extent[d + 3] = NearExtent[d + 3] = -1.7976931348623157e308;
        }
    }

    void SetMayContact(bool v) { MayContact = v; }
    bool GetMayContact() const { return MayContact; }
    double* GetNormalVectorPointer() { return Normal; }

    bool MayContact = false;
    // NormalStore or null; never owned separately.
    double* Normal = nullptr;
    double ContactValue = -1.7976931348623157e308;
    double NormalStore[3] = {0.0, 0.0, 0.0};
    // Per axis, the sum of the sizes of the terms the body's normal adds
    // up: a component below its rounding has no direction.
    double NormalTerms[3] = {0.0, 0.0, 0.0};
    // The box around the cubes of the body's points in the cells of the
    // node (lowest x, y, z, then highest), where the contact gathers it.
    double Extent[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // The same box around the cubes of the points that lie within half a
    // cell of the node along every axis.
    double NearExtent[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // The momentum the mapping gave the body here, before the contact
    // changed it (set when the node is found to be a contact node).
    double Mapped[3] = {0.0, 0.0, 0.0};
    // At a node of three or more components exchanging pair by pair: the
    // momentum the body took here from the components that hand their
    // exchanges on (CMPMContact::HandingComponents).
    double Handed[3] = {0.0, 0.0, 0.0};
};

// A small map from component number to contact property; keys are kept in
// insertion order and looked up linearly (few bodies meet at one node).
template <class K, class V>
class TinyMap
{
public:
    TinyMap() = default;
    ~TinyMap() { clear(); }
    TinyMap(const TinyMap&) = delete;
    TinyMap& operator=(const TinyMap&) = delete;

    // The value of key c, appended (cleared) when absent. The search is
    // inline (the passes over the grid ask for a present key nearly always).
    V& operator[](K c)
    {
        for (std::uint16_t i = 0; i < count; ++i)
            if (keys[i] == c)
                return values[i];
        return Append(c);
    }
    // The value of key c, or null when absent.
    V* find(K c)
    {
        for (std::uint16_t i = 0; i < count; ++i)
            if (keys[i] == c)
                return &values[i];
        return nullptr;
    }
    // Grows the arrays to n entries, moving every used entry whole.
    void resize(std::uint16_t n);
    // Removes every entry; the arrays stay for the next step's entries.
    void reset() { count = 0; }
    // Removes every entry and frees the arrays.
    void clear()
    {
        delete[] keys;
        delete[] values;
        keys = nullptr;
        values = nullptr;
        capacity = 0;
        count = 0;
    }

    std::uint16_t begin() const { return 0; }
    std::uint16_t end() const { return count; }
    K GetKey(std::uint16_t i) const { return keys[i]; }
    V* GetValue(std::uint16_t i) { return &values[i]; }
    std::uint16_t size() const { return count; }

    std::uint16_t capacity = 0;
    std::uint16_t count = 0;
    K* keys = nullptr;
    V* values = nullptr;

private:
    // Appends key c, absent from the map, with a cleared value.
    __attribute__((noinline)) V& Append(K c);
};

// The multi-body record of a contact node.
class CContactProperty
{
public:
    CContactProperty() = default;
    CContactProperty(const CContactProperty&) = delete;
    CContactProperty& operator=(const CContactProperty&) = delete;

    // Zeroes the contact flag and component count and empties the map (which
    // keeps its capacity: a node that stays a contact node allocates nothing
    // from step to step).
    void Clear()
    {
        ContactFlag = false;
        Follow = false;
        ContactComs = 0;
        PairsMet = 0;
        Map.reset();
    }
    void SetContactComs(std::uint8_t n) { ContactComs = n; }
    std::uint8_t GetContactComs() const { return ContactComs; }
    double GetDetMomentum() const { return DetMomentum; }
    void SetDetMomentum(double v) { DetMomentum = v; }

    bool ContactFlag = false;
    // Set where a particle body meets a hexahedron body that it follows
    // (see CMPMContact::ParticlesFollowHexahedra): no hybrid nodes there.
    bool Follow = false;
    std::uint8_t ContactComs = 0;
    // At a node of three or more components exchanging pair by pair: bit
    // (i, j) set where the i-th and j-th components that may meet there (in
    // the map's order) met in this step's normal pass.
    std::uint32_t PairsMet = 0;
    TinyMap<unsigned short, CContactGridNodeProperty> Map;
    double DetMomentum = 0.0;
};

// A node of the background grid: position and boundary flags, with the
// boundary rules applied to one body's property.
class CGridPoint
{
public:
    CGridPoint() = default;
    CGridPoint(const CGridPoint&) = default;
    CGridPoint& operator=(const CGridPoint&) = default;

    virtual CContactProperty* GetContactProp() { return nullptr; }
    virtual bool Clear(bool /*removeCheck*/) { return true; }
    virtual CGridNodeProperty* FirstGetGridNodeByCom(std::uint16_t /*com*/, bool /*failed*/,
                                                     bool /*constantRigid*/)
    {
        return nullptr;
    }
    virtual CGridNodeProperty* GetGridNodeByCom(std::uint16_t /*com*/) { return nullptr; }
    virtual void ApplyBoundaryConditions() {}
    virtual CGridNodeProperty* GenerallyGetGridNodeByCom(std::uint16_t /*com*/) { return nullptr; }
    virtual void IntegrateMomentum(double /*dt*/) {}
    virtual void ConstraintForce(double* /*out*/) {}
    virtual void InitiateMomentum() {}
    virtual void IntegrateMomentumForLMPM(double /*dt*/, double /*massCutOff*/) {}
    // IntegrateMomentum, adding to reaction[3] the force the node's boundary
    // gave its bodies in doing so: per constrained axis, the change the
    // boundary rule made to the force (a fixed axis drops it, a one-sided
    // wall drops the force that drives into it or takes the mapped momentum
    // it stops). The particles take their velocity change from the force
    // left at the node, so this is the momentum the face gives them per unit
    // time.
    virtual void IntegrateMomentumWithReaction(double dt, double* /*reaction*/) { IntegrateMomentum(dt); }

    // The boundary mode of one axis of a node.
    enum AxisMode : std::uint8_t {
        AxisFree = 0,
        // No motion along the axis.
        AxisFixed = 1,
        // One-sided wall on the axis' low side: motion towards lower
        // coordinates is stopped, motion away from the wall is free.
        AxisWallBelow = 2,
        // One-sided wall on the high side.
        AxisWallAbove = 3,
    };

    double* GetPositionPointer() { return Position; }
    bool IsFree() const { return Mode[0] == AxisFree && Mode[1] == AxisFree && Mode[2] == AxisFree; }
    bool IsConstrained(int axis) const { return Mode[axis] != AxisFree; }

    // Boundary mode per axis (derived from the grid's face codes).
    std::uint8_t Mode[3] = {AxisFree, AxisFree, AxisFree};
    // Output mark of the result writer; not owned.
    std::uint8_t* OutputMark = nullptr;
    // Overlap mark of a multi-grid run; not owned.
    std::uint8_t* OverlapMark = nullptr;
    // State values of the finite-difference gas solver.
    double FdmValues[5] = {0, 0, 0, 0, 0};
    double Position[3] = {0, 0, 0};

protected:
    void _ApplyBoundaryConditions(CGridNodeProperty& p);
    void _IntegrateMomentum(CGridNodeProperty& p, double dt);
    void _ConstraintForce(CGridNodeProperty& p, double* out);
    void _InitiateMomentum(CGridNodeProperty& p);
    void _IntegrateMomentumForLMPM(CGridNodeProperty& p, double dt, double massCutOff);
    void _IntegrateMomentumWithReaction(CGridNodeProperty& p, double dt, double* reaction);
};

// One velocity field for all bodies.
class CGridNodeForNoContact : public CGridPoint
{
public:
    CGridNodeForNoContact() = default;
    CGridNodeForNoContact(const CGridNodeForNoContact&) = default;
    CGridNodeForNoContact& operator=(const CGridNodeForNoContact&) = default;

    bool Clear(bool removeCheck) override
    {
        if (removeCheck && !Property.ParticleExist)
            return true;
        Property.ClearForNextStep();
        return !removeCheck;
    }
    CGridNodeProperty* FirstGetGridNodeByCom(std::uint16_t, bool failed, bool constantRigid) override
    {
        Property.ParticleExist = true;
        if (failed)
            Property.FailureParticleExist = true;
        if (constantRigid)
            Property.ConstantRigid = true;
        return &Property;
    }
    CGridNodeProperty* GetGridNodeByCom(std::uint16_t) override { return &Property; }
    void ApplyBoundaryConditions() override { _ApplyBoundaryConditions(Property); }
    CGridNodeProperty* GenerallyGetGridNodeByCom(std::uint16_t) override { return &Property; }
    void IntegrateMomentum(double dt) override { _IntegrateMomentum(Property, dt); }
    void ConstraintForce(double* out) override { _ConstraintForce(Property, out); }
    void InitiateMomentum() override { _InitiateMomentum(Property); }
    void IntegrateMomentumForLMPM(double dt, double massCutOff) override
    {
        _IntegrateMomentumForLMPM(Property, dt, massCutOff);
    }
    void IntegrateMomentumWithReaction(double dt, double* reaction) override
    {
        _IntegrateMomentumWithReaction(Property, dt, reaction);
    }

    CNoContactProperty Property;
};

// One velocity field per body: a single property while one body reaches the
// node, a map keyed by component number once a second one arrives.
class CGridNodeForContact : public CGridPoint
{
public:
    CGridNodeForContact() = default;
    ~CGridNodeForContact();
    CGridNodeForContact(const CGridNodeForContact&) = delete;
    CGridNodeForContact& operator=(const CGridNodeForContact&) = delete;

    CContactProperty* GetContactProp() override { return ContactProp; }
    bool Clear(bool removeCheck) override;
    CGridNodeProperty* FirstGetGridNodeByCom(std::uint16_t com, bool failed, bool constantRigid) override;
    CGridNodeProperty* GetGridNodeByCom(std::uint16_t com) override;
    void ApplyBoundaryConditions() override;
    CGridNodeProperty* GenerallyGetGridNodeByCom(std::uint16_t com) override;
    void IntegrateMomentum(double dt) override;
    void ConstraintForce(double* out) override;
    void InitiateMomentum() override;
    void IntegrateMomentumForLMPM(double dt, double massCutOff) override;
    void IntegrateMomentumWithReaction(double dt, double* reaction) override;

    // Component of the first body that reached the node this step, -1 = none
    // (32 bits, so every 16-bit component number fits).
    std::int32_t FirstCom = -1;
    // The single body's property, null when none. It lives inside the node,
    // so a node reached by one body never calls the allocator.
    CGridNodeProperty* SingleProp = nullptr;
    // The multi-body record, null when none.
    CContactProperty* ContactProp = nullptr;

private:
    CGridNodeProperty* AllocSingle()
    {
        SingleStore.Clear();
        SingleProp = &SingleStore;
        return SingleProp;
    }
    CGridNodeProperty SingleStore;
};

// Heat data of a node.
class CThermalGridNode
{
public:
    CThermalGridNode() = default;
    CThermalGridNode(const CThermalGridNode&) = default;
    CThermalGridNode& operator=(const CThermalGridNode&) = default;

    virtual void Clear()
    {
        Temperature = 0.0;
        Weight = 0.0;
        Fcond = 0.0;
    }
    // Turns the weighted temperature sum into a temperature; a weight of
    // (almost) zero gives temperature and weight 0.
    void InitialTemperature();
    // Turns the weighted conduction flux into a flux; a weight of (almost)
    // zero gives 0.
    void InitialFcond();

    double Temperature = 0.0;
    double Weight = 0.0;
    double Fcond = 0.0;
};

class CThermalGridNodeForNoContact : public CGridNodeForNoContact, public CThermalGridNode
{
public:
    using CThermalGridNode::Clear;
    bool Clear(bool removeCheck) override
    {
        CThermalGridNode::Clear();
        return CGridNodeForNoContact::Clear(removeCheck);
    }
};

class CThermalGridNodeForContact : public CGridNodeForContact, public CThermalGridNode
{
public:
    using CThermalGridNode::Clear;
    bool Clear(bool removeCheck) override
    {
        CThermalGridNode::Clear();
        return CGridNodeForContact::Clear(removeCheck);
    }
};

// Node of the finite-difference gas solver; all ten operations are those of
// CGridPoint.
class CGridForFdm : public CGridPoint
{
public:
    CGridNodeProperty Property;
    double GasValues[5] = {0, 0, 0, 0, 0};
};

// ---------------------------------------------------------------------------

template <class K, class V>
V& TinyMap<K, V>::Append(K c)
{
    if (capacity == 0) {
        keys = new K[2];
        values = new V[2];
        capacity = 2;
        keys[0] = c;
        count = 1;
        return values[0];
    }
    if (count == capacity) {
        if (capacity == 0xFFFFu)
            throw TOLVA_EXCEPTION("Too many components at one grid node");
        resize(static_cast<std::uint16_t>(capacity + 1));
    } else {
        // A slot kept from an earlier step.
        values[count].Clear();
    }
    keys[count] = c;
    return values[count++];
}

template <class K, class V>
void TinyMap<K, V>::resize(std::uint16_t n)
{
    if (n <= count)
        return;
    K* newKeys = new K[n];
    V* newValues = new V[n];
    for (std::uint16_t i = 0; i < count; ++i) {
        newKeys[i] = keys[i];
        newValues[i].TakeFrom(values[i]);
    }
    delete[] keys;
    delete[] values;
    keys = newKeys;
    values = newValues;
    capacity = n;
}
