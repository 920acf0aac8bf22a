#pragma once
// Point records kept by value in the bodies' vectors: the integration-point
// state CGaussPoint, the kinematic point CPoint, the material point CParticle,
// the finite-element nodes CMPMFENode / CMPMFENodeRot and the bar element
// CMPMBarElement, with their restart records.
//
// Extra properties: every integration point carries an array of optional
// doubles whose layout is decided per body. The body keeps a table of
// MPM::ExtraParticlePropertySum signed bytes mapping each property to a slot
// (-1 = absent); each point points at that table and at its own array.
// Copies of a point share the array (copying is member-wise); the body that
// owns the points frees each array once, and code that needs an own copy
// calls CopyExtraProp on the copy.

#include "domain/PointProperty.h"

#include <cstdint>
#include <iosfwd>

class CDatabaseFile;
class CHybridNode;

// Integration-point state.
class CGaussPoint
{
public:
    CGaussPoint() = default;

    // Value of an extra property. The property must be present in the
    // owning body's table (entry 0 or more) and the array must exist.
    double& operator[](std::uint8_t property) { return ExtraProp[ExtraPropPos[property]]; }
    const double& operator[](std::uint8_t property) const { return ExtraProp[ExtraPropPos[property]]; }

    // True when the point's table gives the property a slot.
    bool HasExtraProp(std::uint8_t property) const
    {
        return ExtraPropPos != nullptr && property < MPM::ExtraParticlePropertySum &&
               ExtraPropPos[property] >= 0;
    }

    // The property's value, or 0 when the point's table gives it no slot.
    double ValueOrZero(std::uint8_t property) const { return HasExtraProp(property) ? (*this)[property] : 0.0; }

    // Gives the point a new array of n doubles, all 0. An array the point
    // held before is not freed (copies may share it).
    void CreateExtraProp(std::uint8_t n);
    // Gives the point a new array holding a copy of the n given values.
    void CopyExtraProp(std::uint8_t n, const double* values);
    // Frees the point's array.
    void Clear();

    // Writes the first n extra values, 8 bytes each, in slot order.
    virtual bool Serialize(CDatabaseFile& file, std::uint8_t n);
    // Gives the point an array of slotCount doubles, then reads one double
    // into the next slot for every property 0..tableLength-1 that the point's
    // table maps to a slot. False when the table length exceeds the table,
    // when more properties are present than there are slots, or when the
    // stream fails. The stored ids are not used here.
    virtual bool Unserialize(CDatabaseFile& file, const std::uint8_t* ids, std::uint8_t idCount,
                             std::uint8_t tableLength, std::uint8_t slotCount);

    double Volume = 0.0;
    // Hydrostatic part of the stress, positive in tension (pressure is minus
    // this); the axial stress of one-dimensional models.
    double MeanStress = 0.0;
    // Bulk-viscosity pressure q of the step.
    double ArtificialViscosity = 0.0;
    // Internal energy of the whole point (not per mass).
    double InternalEnergy = 0.0;
    double SoundSpeed = 0.0;
    bool Failed = false;
    bool Eroded = false;
    // Extra-property slots; owned as described above, null until created.
    double* ExtraProp = nullptr;
    // The owning body's slot table; not owned.
    const std::int8_t* ExtraPropPos = nullptr;

    // Reads the five point values or one of the two flags for a stored id;
    // false for an id that is not one of them. Element records that hold
    // their point by pointer call these too.
    bool ReadGaussValue(CDatabaseFile& file, std::uint8_t id);
    void WriteGaussValues(CDatabaseFile& file) const;
};

// The frame of an element record reader: each stored id goes to
// readOwn(id), which reads the element's own member for it and returns 1,
// returns 0 for an id that is not its own (then read as a point value) or
// -1 for damage; then the point reads its extra values. False on damage or
// a failed stream.
template <class File, class ReadOwn>
bool ReadElementRecord(File& file, CGaussPoint& point, const std::uint8_t* ids, std::uint8_t idCount,
                       std::uint8_t tableLength, std::uint8_t slotCount, ReadOwn readOwn)
{
    if (idCount > 0 && ids == nullptr)
        return false;
    for (unsigned i = 0; i < idCount && !file.Fail(); ++i) {
        const int own = readOwn(ids[i]);
        if (own < 0)
            return false;
        if (own == 0)
            point.ReadGaussValue(file, ids[i]);
    }
    if (file.Fail())
        return false;
    return point.CGaussPoint::Unserialize(file, ids, idCount, tableLength, slotCount);
}

// Element node indices in restart records: 8 bytes each, the index in the
// low 32 bits. The reader refuses (false) a stored value above 32 bits.
void WriteNodeIndices(CDatabaseFile& file, const std::uint32_t* nodes, unsigned n);
bool ReadNodeIndices(CDatabaseFile& file, std::uint32_t* nodes, unsigned n);

// Kinematic point: mass, position, velocity and flags.
class CPoint
{
public:
    CPoint() = default;

    double Mass = 0.0;
    // Local coordinates of the point in its current cell.
    double NaturalCoord[3] = {0.0, 0.0, 0.0};
    double Position[3] = {0.0, 0.0, 0.0};
    double Velocity[3] = {0.0, 0.0, 0.0};
    // A further position triple of the steps: the position a point takes at
    // the end of a USL or MUSL step, or the moved position of a rigid update.
    double NewPosition[3] = {0.0, 0.0, 0.0};
    // Set with OutOfGrid when the point leaves the grid, and for a point
    // outside the computational box at set-up. Read only by the restart writer.
    bool OutOfRegion = false;
    // The point has left the grid and takes no part in the computation.
    bool OutOfGrid = false;
    // Index of the cell that holds the point.
    std::uint32_t Cell = 0;
    // The point maps to the grid as contact component 0; once set it stays set.
    bool ComponentZero = false;
    // Pair of grid numbers of a run on several grids (-1 = none); not owned by
    // the point, a copy shares it.
    std::int8_t* OverlapGrid = nullptr;

protected:
    // Reads one kinematic member for a stored id (0-5); false for other ids.
    bool ReadPointValue(CDatabaseFile& file, std::uint8_t id);
    void WritePointValues(CDatabaseFile& file) const;
};

// Material point.
class CParticle : public CGaussPoint, public CPoint
{
public:
    CParticle() = default;

    // Position, velocity, the three point flags, mass, the five point values,
    // failed, eroded, then the n extra values: 101 + 8 n bytes.
    bool Serialize(CDatabaseFile& file, std::uint8_t n) override;
    // Reads the members of the stored ids in list order (an unknown id reads
    // nothing), then the extra values.
    bool Unserialize(CDatabaseFile& file, const std::uint8_t* ids, std::uint8_t idCount,
                     std::uint8_t tableLength, std::uint8_t slotCount) override;

    // Writes the internal energy and a line end.
    void output(std::ostream& out) const;
};

// Finite-element node: a kinematic point with node data.
class CMPMFENode : public CPoint
{
public:
    CMPMFENode() = default;

    // Position, velocity, the three point flags, mass, the element count as
    // one byte, the detached flag and the three fixed flags. False, with
    // nothing written, when the element count does not fit the byte.
    virtual bool Serialize(CDatabaseFile& file);
    // Reads by the stored list: 0-5 as for particles, 18 the element count,
    // 20 the detached flag, 25 the fixed flags; other ids read nothing.
    virtual bool Unserialize(CDatabaseFile& file, const std::uint8_t* ids, std::uint8_t idCount);

    // Elements attached to the node.
    std::uint16_t ElementCount = 0;
    // Force of the step; not stored.
    double NodalForce[3] = {0.0, 0.0, 0.0};
    // Set when an attached element erodes while the count is 2 or less.
    bool Detached = false;
    // The node lies in a cell that meets particles (moves with the grid).
    bool Hybrid = false;
    // Set when an attached element turned into particles and the node still
    // has elements: the node lies in the transition zone and on the surface.
    bool Transition = false;
    bool Surface = false;
    // Velocity component x, y, z is held.
    bool Fixed[3] = {false, false, false};
    // The node lies on the result writer's node line; not stored.
    bool LineMark = false;
    // The node's entry in the hybrid-node list; not owned.
    CHybridNode* HybridRecord = nullptr;
    // The node's own component number (used when its body says so).
    std::int32_t ComponentID = 0;

protected:
    bool ReadNodeValue(CDatabaseFile& file, std::uint8_t id);
};

// Node with rotational degrees of freedom.
class CMPMFENodeRot : public CMPMFENode
{
public:
    CMPMFENodeRot() = default;

    // The node's data, then angular velocity (id 27), rotary inertia (id 26)
    // and the rotation-fixed flags (id 28).
    bool Serialize(CDatabaseFile& file) override;
    // The node's data by the list, then 26, 27 and 28 where they stand.
    bool Unserialize(CDatabaseFile& file, const std::uint8_t* ids, std::uint8_t idCount) override;

    double RotaryInertia = 0.0;
    double AngularVelocity[3] = {0.0, 0.0, 0.0};
    // Moment of the step; not stored.
    double Moment[3] = {0.0, 0.0, 0.0};
    bool RotFixed[3] = {false, false, false};
};

// Two-node bar element with one integration point.
class CMPMBarElement : public CGaussPoint
{
public:
    CMPMBarElement() = default;

    // Bar vector, node indices (8 bytes each), length, mass, the five point
    // values, failed, eroded, then the n extra values.
    bool Serialize(CDatabaseFile& file, std::uint8_t n) override;
    bool Unserialize(CDatabaseFile& file, const std::uint8_t* ids, std::uint8_t idCount,
                     std::uint8_t tableLength, std::uint8_t slotCount) override;

    // Indices of the bar's two nodes in the body's node vector.
    std::uint32_t Node[2] = {0, 0};
    // The vector the body gives the bar when it is allocated.
    double Direction[3] = {0.0, 0.0, 0.0};
    // The bar's section value as allocated (its length).
    double Length = 0.0;
    // Twice the half mass the body adds to each node.
    double Mass = 0.0;
};
