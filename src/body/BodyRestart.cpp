// Restart records of a body: the body's own members as named records, then
// the id list and the records of its points or elements, closed by "End".

#include "body/Body.h"

#include "domain/GZFile.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using DT = CDatabaseFile::DataType;

// Records are appended as they arrive; the vector never reserves more than
// this many ahead of the data actually read.
constexpr std::uint64_t ReserveLimit = 1u << 16;

// Member records added to the body's record list. Readers that do not know
// them skip them by their type code.
const char* const PlaneRecord = "PlaneConstrained"; // group: flag, orientation
const char* const RigidRecord = "RigidBody";        // group: centroid, velocity, angular velocity
const char* const NoOutputRecord = "NoOutput";      // bool, written when set
const char* const LayerRecord = "nbGaussPoint";     // int16, shell and shell-particle bodies

// One flag byte and three 8-byte doubles, 25 bytes. Serialize writes the group in this layout and
// Unserialize refuses another length, so both sides change together with this number.
constexpr std::uint32_t PlaneRecordLength = 1 + 3 * 8;
// Three vectors of three doubles, 72 bytes, with no flag in front.
constexpr std::uint32_t RigidRecordLength = 9 * 8;

// Gate for a stored ElementType. The code picks the branch in Serialize and decides the
// consistency check at the end of Unserialize, so a value outside this list ends the read as a
// failure. A new body kind has to be added here before its records can be read back.
bool KnownCode(std::uint16_t code)
{
    switch (code) {
    case BodyCode::Particles:
    case BodyCode::Bars:
    case BodyCode::Membranes:
    case BodyCode::ShellParticles:
    case BodyCode::Hexahedra:
    case BodyCode::CylinderMembranes:
    case BodyCode::Shells:
        return true;
    default:
        return false;
    }
}

// Writes the ids of the fields that a record kind stores: one count byte, then one byte for each
// id. N comes from the array type, so the count always matches the table, but it has to fit into a
// byte. ReadIdList expects this layout with a length of 1 + N.
template <std::size_t N>
void WriteIdList(CDatabaseFile& file, const char* name, const std::uint8_t (&ids)[N], bool& ok)
{
    file.WriteNameAndType(name, CDatabaseFile::TypeGroup);
    file.BeginWritingGroup();
    file.WriteUInt8(static_cast<std::uint8_t>(N));
    for (std::uint8_t id : ids)
        file.WriteUInt8(id);
    // The call stands before the && so that the group is closed even when ok is already false; the
    // other way round it would be skipped and the group left open.
    ok = file.EndWritingGroup() && ok;
}

// Reads a group's 8-byte length (32-bit length, then 0).
bool ReadGroupLength(CDatabaseFile& file, std::uint32_t& length)
{
    length = file.ReadUInt32();
    // A high half other than 0 would mean a group of 4 GiB or more; it is refused rather than cut
    // to 32 bits.
    const std::uint32_t high = file.ReadUInt32();
    return !file.Fail() && high == 0;
}

// Reads an id list group; every id must be one the record kind reads, so
// that each stored record takes at least one byte of the stream.
template <std::size_t N>
bool ReadIdList(CDatabaseFile& file, const std::uint8_t (&known)[N], std::vector<std::uint8_t>& ids)
{
    std::uint32_t length = 0;
    if (!ReadGroupLength(file, length))
        return false;
    const std::uint8_t n = file.ReadUInt8();
    // The count byte and n ids make 1 + n bytes: a list of 5 ids must state a length of 6. An
    // empty list is refused because ReadRecords takes an empty vector to mean that no list has
    // been read yet.
    if (file.Fail() || length != 1u + n || n == 0)
        return false;
    // A second list of the same kind replaces the first instead of adding to it.
    ids.clear();
    for (unsigned i = 0; i < n; ++i) {
        const std::uint8_t id = file.ReadUInt8();
        if (file.Fail() || std::find(std::begin(known), std::end(known), id) == std::end(known))
            return false;
        ids.push_back(id);
    }
    return true;
}

// Reads a record count and checks it against the 32-bit count members.
bool ReadCount(CDatabaseFile& file, std::uint32_t& count)
{
    const std::int64_t n = file.ReadInt64();
    // 4294967295 is the largest count that passes; 4294967296 is refused here, where a plain cast
    // would turn it into 0. On failure count keeps its old value.
    if (file.Fail() || n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<std::uint32_t>::max())
        return false;
    count = static_cast<std::uint32_t>(n);
    return true;
}

// A count of 500 reserves 500 records, a count of 1000000 only 65536. A damaged count therefore
// cannot claim a huge block before the stream has run out of data.
std::size_t BoundedReserve(std::uint32_t count)
{
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, ReserveLimit));
}

// Reads a count record and that many records into records (cleared first),
// once per body and only after its id list: read(record) sets a record up
// and reads it. countMember follows the records actually read.
template <class T, class Read>
bool ReadRecords(CDatabaseFile& file, bool& done, const std::vector<std::uint8_t>& ids, std::vector<T>& records,
                 std::uint32_t& countMember, Read read)
{
    std::uint32_t count = 0;
    // A repeated count record, or one that comes before its id list, is refused before the records
    // already held are cleared. ReadCount stands last because it is the only test that takes bytes
    // from the stream.
    if (done || ids.empty() || !ReadCount(file, count))
        return false;
    // Set even when the count is 0, so that a second record of the same name is still a failure.
    // Unserialize also uses this flag to lock the slot table.
    done = true;
    records.clear();
    records.reserve(BoundedReserve(count));
    countMember = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The record is built at its final place and read there. The reference passed to read
        // holds only until the next emplace_back, which may move the whole vector.
        records.emplace_back();
        if (!read(records.back()))
            return false;
        // Raised after each success: when the seventh of 10 records fails, the member says 6
        // although the vector already holds the seventh, half read.
        countMember = i + 1;
    }
    return true;
}

// The slot table of a body: every entry is -1 or a slot below the count,
// and the slots in use are exactly 0..count-1, once each.
bool ValidSlotTable(const std::int8_t* table, std::uint8_t count)
{
    // Bounds the count first, since it is the upper limit for the slots that index used below.
    if (count > MPM::ExtraParticlePropertySum)
        return false;
    bool used[MPM::ExtraParticlePropertySum] = {};
    unsigned mapped = 0;
    // With a count of 2, the entries 1, -1, 0 and -1 for all others pass. The entries 0, 0 fail at
    // the repeat, and a single 0 fails at the end because slot 1 belongs to nobody.
    for (unsigned k = 0; k < MPM::ExtraParticlePropertySum; ++k) {
        const int slot = table[k];
        if (slot == -1)
            continue;
        if (slot < 0 || slot >= count || used[slot])
            return false;
        used[slot] = true;
        ++mapped;
    }
    // The mapped slots are distinct and below count, so when there are count of them they can only
    // be 0 to count-1 without a gap.
    return mapped == count;
}

} // namespace

// Writes the body as records of name, type and data. The order matters to Unserialize: the slot
// table must come before the points that depend on it, and each id list before its count record.
// The result is false when a count exceeds its vector, when a group or record fails, or when the
// stream has failed; what was written by then stays in the file.
bool CBody::Serialize(CDatabaseFile& file)
{
    // The counts are compared with the vectors before the first byte goes out, because the loops
    // below index by count. A vector longer than its count is legal; the surplus records are not
    // stored.
    if (ElementType == BodyCode::Membranes && MembraneCount > Membranes.size())
        return false;
    if (ElementType == BodyCode::Hexahedra && ElementCount > Hexahedra.size())
        return false;
    if (ElementType == BodyCode::Particles && ParticleCount > Particles.size())
        return false;
    if (ElementType == BodyCode::Bars && ElementCount > Bars.size())
        return false;
    // True for the kinds whose nodes are kept in Nodes. Codes above 200 keep theirs in RotNodes,
    // and particle bodies write no node record at all.
    const bool plainNodes = ElementType != BodyCode::Particles && ElementType <= 200;
    if (plainNodes && NodeCount > Nodes.size())
        return false;

    // Collects the failures of groups and records; those of the stream itself are asked from
    // file.Fail(). The return value joins both.
    bool ok = true;

    file.WriteNameAndType("Title", DT::TypeString);
    file.WriteString(Title);

    // Left out for index 0, in which case the reader keeps the grid members it already had. Two
    // bytes of index and one of flag give the length of 3 that Unserialize demands.
    if (GridIndex != 0) {
        file.WriteNameAndType("ComputationalGrid", DT::TypeGroup);
        file.BeginWritingGroup();
        file.WriteUInt16(GridIndex);
        file.WriteUInt8(GridFlag ? 1 : 0);
        ok = file.EndWritingGroup() && ok;
    }

    file.WriteNameAndType("MatID", DT::TypeInt32);
    file.WriteInt32(MatID);
    file.WriteNameAndType("ElementType", DT::TypeInt16);
    file.WriteInt16(static_cast<std::int16_t>(ElementType));

    // A null pointer leaves the record out; Unserialize allocates the array only when it meets
    // this record.
    if (ExternalForce != nullptr) {
        file.WriteNameAndType("ExternalForce", DT::TypeGroup);
        file.BeginWritingGroup();
        for (int k = 0; k < 6; ++k)
            file.WriteFloat64(ExternalForce[k]);
        ok = file.EndWritingGroup() && ok;
    }

    // A table curve, and also a sine curve (it has no rows but its own
    // frequencies, phases and end times).
    if (TimeRowCount != 0 || TimeFunction.SineMode) {
        file.WriteNameAndType("CTimeFunction", DT::TypeGroup);
        file.BeginWritingGroup();
        // The row count goes ahead of the curve's own data because the body keeps TimeRowCount as
        // a member of its own, beside TimeFunction.
        file.WriteUInt32(TimeRowCount);
        ok = TimeFunction.Serialize(file) && ok;
        ok = file.EndWritingGroup() && ok;
    }

    file.WriteNameAndType("ConstantVelocity", DT::TypeBool);
    file.WriteBool(ConstantVelocity);
    // The presence of this record is the flag: reading it sets Adaptive, so it must not be written
    // for a body that is not adaptive.
    if (Adaptive) {
        file.WriteNameAndType("ADAPTIVE", DT::TypeFloat64);
        file.WriteFloat64(Alpha);
    }
    file.WriteNameAndType("Deactive", DT::TypeBool);
    file.WriteBool(Deactive);
    file.WriteNameAndType("ConstrainRigidPosition", DT::TypeBool);
    file.WriteBool(ConstrainRigidPosition);
    file.WriteNameAndType("CountFragDp", DT::TypeFloat64);
    file.WriteFloat64(CountFragDp);
    file.WriteNameAndType("ComIDForContact", DT::TypeInt32);
    file.WriteInt32(ComIDForContact);
    file.WriteNameAndType("ComIDForDisplay", DT::TypeInt32);
    file.WriteInt32(ComIDForDisplay);

    if (PlaneConstrained) {
        file.WriteNameAndType(PlaneRecord, DT::TypeGroup);
        file.BeginWritingGroup();
        file.WriteBool(true);
        for (double v : Orientation)
            file.WriteFloat64(v);
        ok = file.EndWritingGroup() && ok;
    }
    // Written for every body, zeros included. The order of the three loops is the layout of the
    // group, and Unserialize repeats it.
    file.WriteNameAndType(RigidRecord, DT::TypeGroup);
    file.BeginWritingGroup();
    for (double v : Centroid)
        file.WriteFloat64(v);
    for (double v : RigidVelocity)
        file.WriteFloat64(v);
    for (double v : AngularVelocity)
        file.WriteFloat64(v);
    ok = file.EndWritingGroup() && ok;
    // The last step's share of the body's kinetic energy of the instant: a
    // continued run lists the energy the run without a stop lists.
    if (KineticShift != 0.0 || WorkAhead != 0.0) {
        file.WriteNameAndType("KineticShift", DT::TypeFloat64);
        file.WriteFloat64(KineticShift);
        file.WriteNameAndType("WorkAhead", DT::TypeFloat64);
        file.WriteFloat64(WorkAhead);
    }
    if (NoOutput) {
        file.WriteNameAndType(NoOutputRecord, DT::TypeBool);
        file.WriteBool(true);
    }
    if (ElementType == BodyCode::ShellParticles || ElementType > 200) {
        file.WriteNameAndType(LayerRecord, DT::TypeInt16);
        file.WriteInt16(static_cast<std::int16_t>(nbGaussPoint));
    }

    // The table gives each property id its slot in a point's extra values, or -1 when the body
    // does not carry it. Its size goes first, so that a reader with a longer table can still take
    // it in. Each slot is written as 16 bits, which makes the group 4 + 2n bytes long.
    file.WriteNameAndType("ExtraParticlePropPos", DT::TypeGroup);
    file.BeginWritingGroup();
    file.WriteInt16(MPM::ExtraParticlePropertySum);
    file.WriteInt16(ExtraPropCount);
    for (std::int8_t slot : ExtraParticlePropPos)
        file.WriteInt16(slot);
    ok = file.EndWritingGroup() && ok;

    // Each branch writes the id list, the count and then that many records. A failed record stops
    // its own loop and makes the result false, but the records after it, down to End, are still
    // attempted. A body of another kind matches no branch here.
    if (ElementType == BodyCode::Particles) {
        WriteIdList(file, "ParticleProp", MPM::ParticlePropIds, ok);
        file.WriteNameAndType("Particles", DT::TypeInt64);
        file.WriteInt64(ParticleCount);
        for (std::uint32_t i = 0; i < ParticleCount && ok && !file.Fail(); ++i)
            ok = Particles[i].Serialize(file, ExtraPropCount);
    } else if (ElementType == BodyCode::Bars) {
        WriteIdList(file, "MPMBarElementProp", MPM::BarElementPropIds, ok);
        // The spelling with the capital L is the key of the record: Unserialize compares the same
        // text, so a change here has to be made there too. The same holds for MembraneELement.
        file.WriteNameAndType("BarELement", DT::TypeInt64);
        file.WriteInt64(ElementCount);
        for (std::uint32_t i = 0; i < ElementCount && ok && !file.Fail(); ++i)
            ok = Bars[i].Serialize(file, ExtraPropCount);
    } else if (ElementType == BodyCode::Membranes) {
        WriteIdList(file, "MembraneElementProp", MPM::MembraneElementPropIds, ok);
        file.WriteNameAndType("MembraneELement", DT::TypeInt64);
        file.WriteInt64(MembraneCount);
        for (std::uint32_t i = 0; i < MembraneCount && ok && !file.Fail(); ++i)
            ok = Membranes[i].Serialize(file, ExtraPropCount);
    } else if (ElementType == BodyCode::Hexahedra) {
        // A group by its type code, but laid out as a plain count with no
        // group length: readers find it by its name.
        WriteIdList(file, "FEMElementProp", MPM::HexahedronElementPropIds, ok);
        file.WriteNameAndType("FEMElement", DT::TypeGroup);
        file.WriteInt64(ElementCount);
        for (std::uint32_t i = 0; i < ElementCount && ok && !file.Fail(); ++i)
            ok = Hexahedra[i].Serialize(file, ExtraPropCount);
    }

    if (ElementType != BodyCode::Particles) {
        // Shell nodes live in RotNodes, which have no record here: a shell
        // body stores no nodes.
        const std::uint32_t nodes = plainNodes ? NodeCount : 0;
        // List and count are written even when there are 0 nodes. The list cannot be dropped,
        // since ReadRecords refuses a count whose id list has not been seen.
        WriteIdList(file, "MPMFENodeProp", MPM::FENodePropIds, ok);
        file.WriteNameAndType("MPMFENode", DT::TypeInt64);
        file.WriteInt64(nodes);
        for (std::uint32_t i = 0; i < nodes && ok && !file.Fail(); ++i)
            ok = Nodes[i].Serialize(file);
    }

    // Carries no data. The reader stops at the name alone and does not look at the type.
    file.WriteNameAndType("End", DT::TypeEnd);
    return ok && !file.Fail();
}

// Reads records until End, choosing the branch by name, and checks how they fit together only
// after the loop. Members without a record keep the value they had, so the body should come in
// with its defaults. When the result is false the body is partly filled and not fit for use.
bool CBody::Unserialize(CDatabaseFile& file)
{
    // An empty vector means that the id list of that kind has not been met yet.
    std::vector<std::uint8_t> particleIds, barIds, nodeIds, membraneIds, hexahedronIds;
    // Entries of the slot table that the stored table covers.
    std::uint8_t tableLength = MPM::ExtraParticlePropertySum;
    bool tableRead = false;
    // ReadRecords sets these flags. They stop a repeated record, lock the slot table, and tell the
    // check at the end which kinds were present.
    bool particlesRead = false, barsRead = false, nodesRead = false, membranesRead = false, hexahedraRead = false;

    std::string name;
    DT type = DT::TypeEnd;
    for (;;) {
        // Reaching End is the only way out of the loop that can still succeed; a name that cannot
        // be read is a failure and not a shorter body.
        if (!file.ReadNameAndType(name, type))
            return false;
        if (name == "End")
            break;

        if (name == "Title") {
            Title = file.ReadString();
        } else if (name == "ComputationalGrid") {
            std::uint32_t length = 0;
            if (!ReadGroupLength(file, length) || length != 3)
                return false;
            GridIndex = file.ReadUInt16();
            GridFlag = file.ReadUInt8() != 0;
        } else if (name == "MatID") {
            MatID = static_cast<std::uint16_t>(file.ReadInt32());
        } else if (name == "ElementType") {
            ElementType = static_cast<std::uint16_t>(file.ReadInt16());
            if (!KnownCode(ElementType))
                return false;
        } else if (name == "ComIDForContact") {
            ComIDForContact = static_cast<std::uint16_t>(file.ReadInt32());
        } else if (name == "ComIDForDisplay") {
            ComIDForDisplay = static_cast<std::uint16_t>(file.ReadInt32());
        } else if (name == "ExternalForce") {
            std::uint32_t length = 0;
            if (!ReadGroupLength(file, length) || length != 6 * 8)
                return false;
            // An array the body already has is filled again, so none is lost by allocating over
            // it.
            if (ExternalForce == nullptr)
                ExternalForce = new double[6]();
            for (int k = 0; k < 6; ++k)
                ExternalForce[k] = file.ReadFloat64();
        } else if (name == "CTimeFunction") {
            std::uint32_t length = 0;
            // The length varies with the curve, so it is read to get past it but compared with
            // nothing; TimeFunction reports whether its own data could be read.
            if (!ReadGroupLength(file, length))
                return false;
            TimeRowCount = static_cast<std::uint16_t>(file.ReadUInt32());
            if (!TimeFunction.Unserialize(file))
                return false;
        } else if (name == "ConstantVelocity") {
            ConstantVelocity = file.ReadUInt8() != 0;
        } else if (name == "Deactive") {
            Deactive = file.ReadUInt8() != 0;
        } else if (name == "ConstrainRigidPosition") {
            ConstrainRigidPosition = file.ReadUInt8() != 0;
        } else if (name == "ADAPTIVE") {
            Adaptive = true;
            Alpha = file.ReadFloat64();
        } else if (name == "CountFragDp") {
            CountFragDp = file.ReadFloat64();
        } else if (name == "KineticShift" && type == DT::TypeFloat64) {
            // The type is part of the match: a record of this name with another type falls through
            // to the last branch and is skipped.
            KineticShift = file.ReadFloat64();
        } else if (name == "WorkAhead" && type == DT::TypeFloat64) {
            WorkAhead = file.ReadFloat64();
        } else if (name == PlaneRecord) {
            std::uint32_t length = 0;
            if (!ReadGroupLength(file, length) || length != PlaneRecordLength)
                return false;
            PlaneConstrained = file.ReadUInt8() != 0;
            for (double& v : Orientation)
                v = file.ReadFloat64();
        } else if (name == RigidRecord) {
            std::uint32_t length = 0;
            if (!ReadGroupLength(file, length) || length != RigidRecordLength)
                return false;
            for (double& v : Centroid)
                v = file.ReadFloat64();
            for (double& v : RigidVelocity)
                v = file.ReadFloat64();
            for (double& v : AngularVelocity)
                v = file.ReadFloat64();
        } else if (name == NoOutputRecord) {
            NoOutput = file.ReadUInt8() != 0;
        } else if (name == LayerRecord) {
            nbGaussPoint = static_cast<std::uint16_t>(file.ReadInt16());
        } else if (name == "ExtraParticlePropPos") {
            // The table decides the layout of every point record that
            // follows; once points have been read it cannot change.
            if (tableRead || particlesRead || barsRead || membranesRead || hexahedraRead)
                return false;
            std::uint32_t length = 0;
            if (!ReadGroupLength(file, length))
                return false;
            const std::int16_t n = file.ReadInt16();
            const std::int16_t count = file.ReadInt16();
            // A table of 3 entries must state a length of 4 + 2 * 3 = 10. A table shorter than the
            // member array is accepted; the entries past n keep their present value and are
            // checked with the rest below.
            if (file.Fail() || n < 0 || n > MPM::ExtraParticlePropertySum ||
                length != 4u + 2u * static_cast<std::uint32_t>(n))
                return false;
            ExtraPropCount = static_cast<std::uint8_t>(count);
            for (int k = 0; k < n; ++k)
                ExtraParticlePropPos[k] = static_cast<std::int8_t>(file.ReadInt16());
            if (file.Fail() || !ValidSlotTable(ExtraParticlePropPos, ExtraPropCount))
                return false;
            // Kept for the point records, which are told how many entries the stored table had as
            // well as how many slots are in use.
            tableLength = static_cast<std::uint8_t>(n);
            tableRead = true;
        } else if (name == "ParticleProp") {
            if (!ReadIdList(file, MPM::ParticlePropIds, particleIds))
                return false;
        } else if (name == "MPMBarElementProp") {
            if (!ReadIdList(file, MPM::BarElementPropIds, barIds))
                return false;
        } else if (name == "MPMFENodeProp") {
            if (!ReadIdList(file, MPM::FENodePropIds, nodeIds))
                return false;
        } else if (name == "Particles") {
            // These counts have no records of their own. They are rebuilt from the flags of the
            // particles, and start from 0 because the reader below only adds.
            ErodedCount = FailedCount = OutOfGridCount = 0;
            if (!ReadRecords(file, particlesRead, particleIds, Particles, ParticleCount, [&](CParticle& p) {
                    // The particle gets a pointer to the body's table and no copy, so the body
                    // must stay at its address while its points are in use.
                    p.ExtraPropPos = ExtraParticlePropPos;
                    if (!p.Unserialize(file, particleIds.data(), static_cast<std::uint8_t>(particleIds.size()),
                                       tableLength, ExtraPropCount))
                        return false;
                    ErodedCount += p.Eroded ? 1 : 0;
                    FailedCount += p.Failed ? 1 : 0;
                    OutOfGridCount += p.OutOfGrid ? 1 : 0;
                    return true;
                }))
                return false;
        } else if (name == "BarELement") {
            // OutOfGridCount is not touched here: in an element body it counts nodes, and the node
            // record sets it.
            ErodedCount = FailedCount = 0;
            if (!ReadRecords(file, barsRead, barIds, Bars, ElementCount, [&](CMPMBarElement& b) {
                    b.ExtraPropPos = ExtraParticlePropPos;
                    if (!b.Unserialize(file, barIds.data(), static_cast<std::uint8_t>(barIds.size()), tableLength,
                                       ExtraPropCount))
                        return false;
                    ErodedCount += b.Eroded ? 1 : 0;
                    FailedCount += b.Failed ? 1 : 0;
                    return true;
                }))
                return false;
        } else if (name == "MPMFENode") {
            OutOfGridCount = 0;
            if (!ReadRecords(file, nodesRead, nodeIds, Nodes, NodeCount, [&](CMPMFENode& node) {
                    if (!node.Unserialize(file, nodeIds.data(), static_cast<std::uint8_t>(nodeIds.size())))
                        return false;
                    OutOfGridCount += node.OutOfGrid ? 1 : 0;
                    return true;
                }))
                return false;
        } else if (name == "MembraneElementProp") {
            if (!ReadIdList(file, MPM::MembraneElementPropIds, membraneIds))
                return false;
        } else if (name == "FEMElementProp") {
            if (!ReadIdList(file, MPM::HexahedronElementPropIds, hexahedronIds))
                return false;
        } else if (name == "MembraneELement") {
            ErodedCount = FailedCount = 0;
            if (!ReadRecords(file, membranesRead, membraneIds, Membranes, MembraneCount, [&](CMembraneElement& m) {
                    m.ExtraPropPos = ExtraParticlePropPos;
                    if (!m.Unserialize(file, membraneIds.data(), static_cast<std::uint8_t>(membraneIds.size()),
                                       tableLength, ExtraPropCount))
                        return false;
                    ErodedCount += m.Eroded ? 1 : 0;
                    FailedCount += m.Failed ? 1 : 0;
                    return true;
                }))
                return false;
        } else if (name == "FEMElement") {
            // Its type code says group, but the count follows at once: no
            // group length is stepped over.
            ErodedCount = FailedCount = 0;
            if (!ReadRecords(file, hexahedraRead, hexahedronIds, Hexahedra, ElementCount, [&](CHexahedronElement& h) {
                    // The extra values and the eroded and failed flags of a hexahedron belong to
                    // its Gauss point, which a newly built element must already own at this line.
                    h.GaussPoint->ExtraPropPos = ExtraParticlePropPos;
                    if (!h.Unserialize(file, hexahedronIds.data(), static_cast<std::uint8_t>(hexahedronIds.size()),
                                       tableLength, ExtraPropCount))
                        return false;
                    ErodedCount += h.GaussPoint->Eroded ? 1 : 0;
                    FailedCount += h.GaussPoint->Failed ? 1 : 0;
                    return true;
                }))
                return false;
        } else {
            // The type code is all that is known about this record. Data laid out against its type
            // code, as that of FEMElement is, needs a branch of its own and cannot be left to this
            // one.
            file.SkipData(type);
        }
        // The branches do not test their plain reads one by one; this line covers them before the
        // next name is taken from the stream.
        if (file.Fail())
            return false;
    }

    // Records that refer to others must agree with what was read.
    const auto outside = [this](const std::uint32_t* nodes, unsigned n) {
        // Serialize writes the nodes behind the elements, so the indices can be judged only now.
        // With 8 nodes the last legal index is 7.
        for (unsigned a = 0; a < n; ++a)
            if (nodes[a] >= Nodes.size())
                return true;
        return false;
    };
    for (const CMPMBarElement& b : Bars)
        if (outside(b.Node, 2))
            return false;
    // A triangle uses three of its four entries; the fourth is not looked at.
    for (const CMembraneElement& m : Membranes)
        if (outside(m.Node, m.Triangle ? 3 : 4))
            return false;
    for (const CHexahedronElement& h : Hexahedra)
        if (outside(h.Node, 8))
            return false;
    // Compared at the end because the loop does not enforce where ElementType stands among the
    // records. A particle body must have come without elements and nodes, and an element body
    // without particles.
    if ((ElementType == BodyCode::Particles && (barsRead || nodesRead || membranesRead || hexahedraRead)) ||
        (ElementType != BodyCode::Particles && particlesRead))
        return false;
    return !file.Fail();
}
