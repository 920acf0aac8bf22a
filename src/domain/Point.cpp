/*
 * Moves integration points, particles, nodes and bar elements to and from a restart stream and
 * manages the extra-value array a point holds. Writers put members down in a fixed order without
 * tags; readers walk an id list supplied by the caller, so that list must follow the written
 * order. The extra values have no ids and come last, placed with the help of ExtraPropPos, which
 * must be set before reading.
 */
#include "domain/Point.h"

#include "domain/GZFile.h"

#include <cstring>
#include <limits>
#include <ostream>

// ---------------------------------------------------------------- CGaussPoint

void CGaussPoint::CreateExtraProp(std::uint8_t n)
{
    ExtraProp = new double[n]();
}

void CGaussPoint::CopyExtraProp(std::uint8_t n, const double* values)
{
    // The old array is left alone, so values may point at the array this point shares with others.
    // Null values give n zeros.
    double* array = new double[n]();
    if (values != nullptr && n > 0)
        std::memcpy(array, values, sizeof(double) * n);
    ExtraProp = array;
}

void CGaussPoint::Clear()
{
    delete[] ExtraProp;
    // Makes a second Clear on this point harmless. Copies sharing the array keep the old address,
    // so Clear must run on just one of them.
    ExtraProp = nullptr;
}

bool CGaussPoint::Serialize(CDatabaseFile& file, std::uint8_t n)
{
    if (n > 0 && ExtraProp == nullptr)
        return false;
    for (std::uint8_t i = 0; i < n; ++i)
        file.WriteFloat64(ExtraProp[i]);
    return true;
}

bool CGaussPoint::Unserialize(CDatabaseFile& file, const std::uint8_t* /*ids*/, std::uint8_t /*idCount*/,
                              std::uint8_t tableLength, std::uint8_t slotCount)
{
    // Allocated ahead of the checks: after a false return the point still holds an array that its
    // owner must free.
    ExtraProp = new double[slotCount]();
    if (tableLength > MPM::ExtraParticlePropertySum)
        return false;
    if (tableLength > 0 && ExtraPropPos == nullptr)
        return false;
    unsigned slot = 0;
    // Values are placed by counting, not by the table's entry: with properties 3 and 15 present,
    // the first double goes to slot 0, the second to slot 1. operator[] finds them again only if
    // the table numbers its slots upward in property order.
    for (unsigned p = 0; p < tableLength; ++p) {
        if (ExtraPropPos[p] < 0)
            continue;
        if (slot >= slotCount)
            return false;
        ExtraProp[slot++] = file.ReadFloat64();
        if (file.Fail())
            return false;
    }
    return !file.Fail();
}

// The order matches ids 6-10, 12, 13 in the particle and bar lists and must change together with
// them; 42 bytes.
void CGaussPoint::WriteGaussValues(CDatabaseFile& file) const
{
    file.WriteFloat64(Volume);
    file.WriteFloat64(MeanStress);
    file.WriteFloat64(ArtificialViscosity);
    file.WriteFloat64(InternalEnergy);
    file.WriteFloat64(SoundSpeed);
    file.WriteBool(Failed);
    file.WriteBool(Eroded);
}

// True means the id was recognised, not that the read succeeded; callers test file.Fail() for
// that.
bool CGaussPoint::ReadGaussValue(CDatabaseFile& file, std::uint8_t id)
{
    switch (id) {
    case MPM::PropVolume: Volume = file.ReadFloat64(); return true;
    case MPM::PropMeanStress: MeanStress = file.ReadFloat64(); return true;
    case MPM::PropArtificialViscosity: ArtificialViscosity = file.ReadFloat64(); return true;
    case MPM::PropInternalEnergy: InternalEnergy = file.ReadFloat64(); return true;
    case MPM::PropSoundSpeed: SoundSpeed = file.ReadFloat64(); return true;
    case MPM::PropFailed: Failed = file.ReadBool(); return true;
    case MPM::PropEroded: Eroded = file.ReadBool(); return true;
    default: return false;
    }
}

void WriteNodeIndices(CDatabaseFile& file, const std::uint32_t* nodes, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        file.WriteUInt64(nodes[i]);
}

// Stops at the first bad entry, with the nodes before it already overwritten. 4294967295 is still
// accepted, 4294967296 is not.
bool ReadNodeIndices(CDatabaseFile& file, std::uint32_t* nodes, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        const std::uint64_t v = file.ReadUInt64();
        // The index is stored zero-extended; anything above 32 bits is damage.
        if (file.Fail() || v > std::numeric_limits<std::uint32_t>::max())
            return false;
        nodes[i] = static_cast<std::uint32_t>(v);
    }
    return true;
}

// --------------------------------------------------------------------- CPoint

void CPoint::WritePointValues(CDatabaseFile& file) const
{
    // Same order as ids 0-5, 59 bytes. Cell, NaturalCoord and NewPosition are not part of the
    // record.
    for (double v : Position)
        file.WriteFloat64(v);
    for (double v : Velocity)
        file.WriteFloat64(v);
    file.WriteBool(OutOfRegion);
    file.WriteBool(OutOfGrid);
    file.WriteBool(ComponentZero);
    file.WriteFloat64(Mass);
}

bool CPoint::ReadPointValue(CDatabaseFile& file, std::uint8_t id)
{
    switch (id) {
    case MPM::PropPosition:
        for (double& v : Position)
            v = file.ReadFloat64();
        return true;
    case MPM::PropVelocity:
        for (double& v : Velocity)
            v = file.ReadFloat64();
        return true;
    case MPM::PropOutOfRegion: OutOfRegion = file.ReadBool(); return true;
    case MPM::PropOutOfGrid: OutOfGrid = file.ReadBool(); return true;
    case MPM::PropComponentZero: ComponentZero = file.ReadBool(); return true;
    case MPM::PropMass: Mass = file.ReadFloat64(); return true;
    default: return false;
    }
}

// ------------------------------------------------------------------ CParticle

bool CParticle::Serialize(CDatabaseFile& file, std::uint8_t n)
{
    // With n = 2 the record takes 59 + 42 + 16 = 117 bytes.
    WritePointValues(file);
    WriteGaussValues(file);
    return CGaussPoint::Serialize(file, n);
}

bool CParticle::Unserialize(CDatabaseFile& file, const std::uint8_t* ids, std::uint8_t idCount,
                            std::uint8_t tableLength, std::uint8_t slotCount)
{
    if (idCount > 0 && ids == nullptr)
        return false;
    for (unsigned i = 0; i < idCount && !file.Fail(); ++i) {
        // An id neither function knows consumes no bytes, so the next id reads from the same
        // stream position.
        if (!ReadPointValue(file, ids[i]))
            ReadGaussValue(file, ids[i]);
    }
    // Returning here, before the base allocates, leaves ExtraProp as it was.
    if (file.Fail())
        return false;
    return CGaussPoint::Unserialize(file, ids, idCount, tableLength, slotCount);
}

void CParticle::output(std::ostream& out) const
{
    out << InternalEnergy << std::endl;
}

// ----------------------------------------------------------------- CMPMFENode

bool CMPMFENode::Serialize(CDatabaseFile& file)
{
    // The stored count is one byte; a larger count cannot be kept.
    if (ElementCount > std::numeric_limits<std::uint8_t>::max())
        return false;
    WritePointValues(file);
    file.WriteUInt8(static_cast<std::uint8_t>(ElementCount));
    file.WriteBool(Detached);
    for (bool f : Fixed)
        file.WriteBool(f);
    return true;
}

bool CMPMFENode::ReadNodeValue(CDatabaseFile& file, std::uint8_t id)
{
    if (ReadPointValue(file, id))
        return true;
    switch (id) {
    case MPM::PropNodeElementCount: ElementCount = file.ReadUInt8(); return true;
    case MPM::PropNodeDetached: Detached = file.ReadBool(); return true;
    case MPM::PropNodeFixed:
        for (bool& f : Fixed)
            f = file.ReadBool();
        return true;
    default: return false;
    }
}

bool CMPMFENode::Unserialize(CDatabaseFile& file, const std::uint8_t* ids, std::uint8_t idCount)
{
    if (idCount > 0 && ids == nullptr)
        return false;
    // Unrecognised ids are passed over. CMPMFENodeRot::Unserialize relies on this, as its ids
    // 26-28 stand in the same list.
    for (unsigned i = 0; i < idCount && !file.Fail(); ++i)
        ReadNodeValue(file, ids[i]);
    return !file.Fail();
}

// -------------------------------------------------------------- CMPMFENodeRot

bool CMPMFENodeRot::Serialize(CDatabaseFile& file)
{
    if (!CMPMFENode::Serialize(file))
        return false;
    // Angular velocity precedes the inertia, so the id list must give 27 before 26.
    for (double v : AngularVelocity)
        file.WriteFloat64(v);
    file.WriteFloat64(RotaryInertia);
    for (bool f : RotFixed)
        file.WriteBool(f);
    return true;
}

bool CMPMFENodeRot::Unserialize(CDatabaseFile& file, const std::uint8_t* ids, std::uint8_t idCount)
{
    if (!CMPMFENode::Unserialize(file, ids, idCount))
        return false;
    // Second pass over the same list; node ids fall to default, having been read above. Rotational
    // values are thus expected behind the node values wherever their ids stand: the list 0, 27, 1
    // reads position, velocity, then angular velocity.
    for (unsigned i = 0; i < idCount && !file.Fail(); ++i) {
        switch (ids[i]) {
        case MPM::PropRotScalar: RotaryInertia = file.ReadFloat64(); break;
        case MPM::PropRotTriple:
            for (double& v : AngularVelocity)
                v = file.ReadFloat64();
            break;
        case MPM::PropRotFixed:
            for (bool& f : RotFixed)
                f = file.ReadBool();
            break;
        default: break;
        }
    }
    return !file.Fail();
}

// ------------------------------------------------------------- CMPMBarElement

bool CMPMBarElement::Serialize(CDatabaseFile& file, std::uint8_t n)
{
    // Order of BarElementPropIds, with the vector (15) before the nodes (14); the fixed part takes
    // 98 bytes.
    for (double v : Direction)
        file.WriteFloat64(v);
    WriteNodeIndices(file, Node, 2);
    file.WriteFloat64(Length);
    file.WriteFloat64(Mass);
    WriteGaussValues(file);
    return CGaussPoint::Serialize(file, n);
}

bool CMPMBarElement::Unserialize(CDatabaseFile& file, const std::uint8_t* ids, std::uint8_t idCount,
                                 std::uint8_t tableLength, std::uint8_t slotCount)
{
    // The lambda claims ids 14-17 and returns 0 for the rest. A failed read of a double still
    // returns 1; the stream test in ReadElementRecord catches it.
    return ReadElementRecord(file, *this, ids, idCount, tableLength, slotCount, [&](std::uint8_t id) {
        switch (id) {
        case MPM::PropElementNodes: return ReadNodeIndices(file, Node, 2) ? 1 : -1;
        case MPM::PropBarVector:
            for (double& v : Direction)
                v = file.ReadFloat64();
            return 1;
        case MPM::PropBarLength: Length = file.ReadFloat64(); return 1;
        case MPM::PropElementMass: Mass = file.ReadFloat64(); return 1;
        default: return 0;
        }
    });
}
