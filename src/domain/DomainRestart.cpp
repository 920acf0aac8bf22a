// Restart records of the domain: units, reference energy, grids, materials,
// gravity, component titles and bodies, each object re-created on reading
// from the name or code stored ahead of its own records.

#include "domain/Domain.h"

#include "body/Body.h"
#include "body/BodyFactory.h"
#include "domain/GZFile.h"
#include "domain/Grid.h"
#include "material/MatGeneric.h"

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using DT = CDatabaseFile::DataType;

// The line number in the message is the constant the caller hands in, not the place of the call in
// this source, so the printed text stays the same when code here moves.
void PlacedError(std::ostream& out, int line, const std::string& message)
{
    out << "MPM Error in " << "src/domain/Domain" << " line " << line << " (" << message << ")" << "\n";
}

// A group's length is stored as two 32-bit halves, low half first. Only lengths that fit the low
// half are accepted: 48 arrives as 48 then 0, while a nonzero high half is refused. The length may
// be used only after true is returned.
bool ReadGroupLength(CDatabaseFile& file, std::uint32_t& length)
{
    length = file.ReadUInt32();
    const std::uint32_t high = file.ReadUInt32();
    return !file.Fail() && high == 0;
}

// Puts the one-byte grid code ahead of the grid's own records, because ReadGrid needs the code
// before it can create the object that reads the rest.
bool WriteGrid(CDatabaseFile& file, CGrid& grid)
{
    file.WriteUInt8(static_cast<std::uint8_t>(grid.GridType & 0xFFu));
    return grid.Serialize(file);
}

// Reads one grid code and the grid's records; null after the message for an
// unknown code and on damaged records. The cells of a grid that is the
// model's only one are made where the bodies reach (when its kind allows).
CGrid* ReadGrid(CDatabaseFile& file, std::ostream& console, bool onReach)
{
    const std::uint8_t code = file.ReadUInt8();
    // Tested before the code is compared, so a file that ends here fails without a misleading
    // message about an unknown grid.
    if (file.Fail())
        return nullptr;
    if (code != 1) {
        console << "Can't find the grid numbered " << static_cast<unsigned>(code) << std::endl;
        return nullptr;
    }
    // Held by the smart pointer while its records are read, so a failed read frees the half-filled
    // grid. On success release() hands it to the caller, which then owns it.
    std::unique_ptr<CUniformGrid> grid(new CUniformGrid);
    grid->GridType = 1;
    // Set ahead of Unserialize, so the choice is already in place while the grid's records are
    // being read.
    grid->CellsOnReach = onReach;
    if (!grid->Unserialize(file))
        return nullptr;
    return grid.release();
}

// True when a restored particle body has a slot for every value its material
// and the steps read without asking (the slots model building gives it), so
// that damaged slot tables cannot send the first step out of bounds.
bool SlotsComplete(const CBody& body, const CMatGeneric& mat)
{
    // Bodies of other element types, particle bodies without particles and rigid materials pass
    // without a look at their slots.
    if (body.ElementType != BodyCode::Particles || body.ParticleCount == 0 || mat.Rigid)
        return true;
    // A negative position in the table means that the body has no slot for that value.
    const auto has = [&body](MPM::ExtraParticleProperty id) { return body.ExtraParticlePropPos[id] >= 0; };
    if (!has(MPM::StrainXX) || !has(MPM::StrainYY) || !has(MPM::StrainZZ))
        return false;
    if (body.Adaptive && !has(MPM::ParticleSize))
        return false;
    // A transmitting face has the material store the shear sound speed.
    if (mat.Transmit && !has(MPM::ShearSoundSpeed))
        return false;
    // The material's own list comes last. Ids from ExtraParticlePropertySum upwards are passed
    // over, because the id is used directly as an index into the slot table.
    for (MPM::ExtraParticleProperty id : mat.ParticleProperties)
        if (id < MPM::ExtraParticlePropertySum && !has(id))
            return false;
    return true;
}

} // namespace

// Writes named records closed by "End", which Unserialize picks out by name. The grid checks come
// before the first write, so a refusal there leaves the file untouched; a false returned later can
// leave a partly written set of records behind.
bool CDomain::Serialize(CDatabaseFile& file)
{
    // A model without its grid (or an adaptive one) has no records here.
    if (MultiGrid ? (Grids == nullptr || GridNum == 0) : Grid == nullptr)
        return false;
    if (MultiGrid)
        for (std::uint8_t g = 0; g < GridNum; ++g)
            if (Grids[g] == nullptr)
                return false;

    // Collects the results of the parts. Where a call stands to the left of "&& ok" it still runs
    // after an earlier failure, so every grid is written even if the first one failed.
    bool ok = true;
    file.WriteNameAndType("M_Unit", DT::TypeString);
    file.WriteString(M_Unit);
    file.WriteNameAndType("L_Unit", DT::TypeString);
    file.WriteString(L_Unit);
    file.WriteNameAndType("T_Unit", DT::TypeString);
    file.WriteString(T_Unit);
    file.WriteNameAndType("InitTotalEnergy", DT::TypeFloat64);
    file.WriteFloat64(InitTotalEnergy);

    file.WriteNameAndType("CGrid", DT::TypeObject);
    // This flag decides the layout that follows: 1 means a grid count, the master grid and then
    // each grid, 0 means one grid alone. Unserialize reads in exactly this order.
    file.WriteUInt8(MultiGrid ? 1 : 0);
    if (MultiGrid) {
        file.WriteUInt8(GridNum);
        file.WriteUInt8(MasterGrid);
        for (std::uint8_t g = 0; g < GridNum; ++g)
            ok = WriteGrid(file, *Grids[g]) && ok;
    } else {
        ok = WriteGrid(file, *Grid) && ok;
    }

    // The count is followed directly by the materials, each as a key and its own records, with no
    // overall length. Reader and writer must therefore agree on what each material stores.
    file.WriteNameAndType("Materials", DT::TypeInt32);
    file.WriteInt32(MaterialNum);
    // Unlike the grids, the materials stop at the first failure.
    for (std::uint16_t m = 0; m < MaterialNum && ok; ++m) {
        if (Materials[m] == nullptr)
            return false;
        // The restart key tells apart the kinds that share a display name.
        file.WriteString(Materials[m]->RestartKey());
        ok = Materials[m]->Serialize(file) && ok;
    }

    // The presence of this group is itself the switch: no flag is stored, and reading the group
    // turns GravityEnabled on. It holds six doubles, acceleration then point, which is the 48
    // bytes the reader insists on.
    if (GravityEnabled) {
        file.WriteNameAndType("Gravity", DT::TypeGroup);
        file.BeginWritingGroup();
        for (double v : GravityAcceleration)
            file.WriteFloat64(v);
        for (double v : GravityPoint)
            file.WriteFloat64(v);
        ok = file.EndWritingGroup() && ok;
    }

    const std::uint16_t titles = static_cast<std::uint16_t>(ComTitles.size());
    // A domain without titles writes no group at all, and reading such a file leaves ComTitles as
    // it was.
    if (titles != 0) {
        file.WriteNameAndType("ComTitles", DT::TypeGroup);
        file.BeginWritingGroup();
        file.WriteUInt32(titles);
        for (std::uint16_t i = 0; i < titles; ++i)
            file.WriteString(ComTitles[i]);
        ok = file.EndWritingGroup() && ok;
    }

    // Calls of the moving-grid check still to skip: the next steps depend on it.
    file.WriteNameAndType("ExpandGridWait", DT::TypeUInt32);
    file.WriteUInt32(ExpandGridWait);

    file.WriteNameAndType("MPMBodies", DT::TypeInt32);
    file.WriteInt32(BodyNum);
    for (std::uint16_t b = 0; b < BodyNum && ok; ++b) {
        if (Bodies[b] == nullptr)
            return false;
        // The type name goes first because CreateBodyByTypeName must build the right kind of body
        // before that body can read its records.
        file.WriteString(Bodies[b]->TypeName);
        ok = Bodies[b]->Serialize(file) && ok;
    }

    file.WriteNameAndType("End", DT::TypeEnd);
    // The stream state is asked once at the end, which also covers the plain writes above whose
    // results are not looked at one by one.
    return ok && !file.Fail();
}

// Takes the records in whatever order they come and checks what refers to what only after "End".
// It expects a domain that holds no grids, materials or bodies yet, since the pointers are
// assigned without freeing earlier ones. After false the domain can be partly filled.
bool CDomain::Unserialize(CDatabaseFile& file)
{
    std::ostream& console = *Console;
    bool gridRead = false, materialsRead = false, bodiesRead = false;

    std::string name;
    DT type = DT::TypeEnd;
    for (;;) {
        // A file that runs out before "End" is refused here, even if all the parts were read.
        if (!file.ReadNameAndType(name, type))
            return false;
        if (name == "End")
            break;

        if (name == "M_Unit") {
            M_Unit = file.ReadString();
        } else if (name == "L_Unit") {
            L_Unit = file.ReadString();
        } else if (name == "T_Unit") {
            T_Unit = file.ReadString();
        } else if (name == "InitTotalEnergy") {
            InitTotalEnergy = file.ReadFloat64();
        } else if (name == "CGrid") {
            // A second grid record would overwrite the pointers of the first and lose those
            // objects. Materials and bodies are guarded in the same way.
            if (gridRead)
                return false;
            gridRead = true;
            MultiGrid = file.ReadUInt8() != 0;
            if (MultiGrid) {
                const std::uint8_t count = file.ReadUInt8();
                MasterGrid = file.ReadUInt8();
                if (file.Fail() || count == 0)
                    return false;
                // The array starts as null pointers and GridNum is set before the loop, so if the
                // third of five grids fails, the last three entries are null rather than random
                // addresses.
                Grids = new CGrid*[count]();
                GridNum = count;
                for (std::uint8_t g = 0; g < count; ++g) {
                    Grids[g] = ReadGrid(file, console, false);
                    if (Grids[g] == nullptr)
                        return false;
                }
            } else {
                // The only grid of the model, hence true for onReach; the grids of a multi-grid
                // model get false above.
                Grid = ReadGrid(file, console, true);
                if (Grid == nullptr)
                    return false;
            }
        } else if (name == "Materials") {
            if (materialsRead)
                return false;
            materialsRead = true;
            const std::uint16_t count = static_cast<std::uint16_t>(file.ReadInt32());
            if (file.Fail())
                return false;
            // The array of pointers is small (at most 65535 entries); the
            // materials themselves are created as their records arrive.
            Materials = new CMatGeneric*[count]();
            MaterialNum = count;
            for (std::uint16_t m = 0; m < count; ++m) {
                const std::string key = file.ReadString();
                if (file.Fail())
                    return false;
                std::unique_ptr<CMatGeneric> material = CreateMaterialByRestartKey(key);
                if (!material) {
                    PlacedError(console, 2489, "Can't find the '" + key + "' material.");
                    return false;
                }
                // The console is set before the records are read, so it is available to the
                // material while it reads.
                material->SetConsole(console);
                // The domain takes over the material before its records are read, so one that
                // fails halfway is still reachable through Materials.
                Materials[m] = material.release();
                if (!Materials[m]->Unserialize(file) || file.Fail())
                    return false;
            }
        } else if (name == "ExpandGridWait") {
            ExpandGridWait = file.ReadUInt32();
        } else if (name == "Gravity") {
            std::uint32_t length = 0;
            // Exactly six doubles are expected; with another length the reads below would drift
            // into the neighbouring record.
            if (!ReadGroupLength(file, length) || length != 6 * 8)
                return false;
            GravityEnabled = true;
            for (double& v : GravityAcceleration)
                v = file.ReadFloat64();
            for (double& v : GravityPoint)
                v = file.ReadFloat64();
        } else if (name == "ComTitles") {
            std::uint32_t length = 0;
            if (!ReadGroupLength(file, length))
                return false;
            // The titles are read by this count, not by the group length, and the loop ends early
            // when the file fails. A title whose read failed is not kept.
            const std::uint16_t count = static_cast<std::uint16_t>(file.ReadUInt32());
            ComTitles.clear();
            for (std::uint16_t i = 0; i < count && !file.Fail(); ++i) {
                std::string title = file.ReadString();
                if (!file.Fail())
                    ComTitles.push_back(std::move(title));
            }
        } else if (name == "MPMBodies") {
            if (bodiesRead)
                return false;
            bodiesRead = true;
            const std::uint16_t count = static_cast<std::uint16_t>(file.ReadInt32());
            if (file.Fail())
                return false;
            // As with the materials, entries start as null and BodyNum is set first, so an early
            // return leaves an array that can be walked with null checks.
            Bodies = new CBody*[count]();
            BodyNum = count;
            for (std::uint16_t b = 0; b < count; ++b) {
                const std::string typeName = file.ReadString();
                if (file.Fail())
                    return false;
                Bodies[b] = CreateBodyByTypeName(typeName);
                if (Bodies[b] == nullptr) {
                    PlacedError(console, 2531, "Can't find the '" + typeName + "' body.");
                    return false;
                }
                Bodies[b]->Console = Console;
                if (!Bodies[b]->Unserialize(file))
                    return false;
            }
        } else {
            // A name not known here is passed over with the help of its stored type, so extra
            // records do not stop the reading.
            file.SkipData(type);
        }
        // Catches failed reads of the simple values above, such as the units and the energy, which
        // are assigned without a check of their own.
        if (file.Fail())
            return false;
    }

    // Every part a run needs must be there, and every reference in range.
    if (!gridRead || !materialsRead || !bodiesRead)
        return false;
    // Done after the loop because bodies may precede the materials they refer to. MatID counts
    // from 1: with 3 materials 1 to 3 are valid and stand for entries 0 to 2, so 0 must be refused
    // before 1 is subtracted.
    for (std::uint16_t b = 0; b < BodyNum; ++b) {
        const CBody& body = *Bodies[b];
        if (body.MatID < 1 || body.MatID > MaterialNum)
            return false;
        // GridIndex is checked only when there are several grids, and values up to and including
        // GridNum pass.
        if (MultiGrid ? body.GridIndex > GridNum : false)
            return false;
        // Must follow the MatID check, which makes this index valid.
        if (!SlotsComplete(body, *Materials[body.MatID - 1]))
            return false;
    }

    // The grid records hold the mass cut-off as the model building scaled
    // it: it is not scaled again here.
    MaterialBodies.assign(MaterialNum, {});
    // The lists are not stored but rebuilt from the bodies. If body 0 has MatID 2, then
    // MaterialBodies[1] receives 0; Statistic sums the materials through these lists.
    for (std::uint16_t b = 0; b < BodyNum; ++b)
        MaterialBodies[Bodies[b]->MatID - 1].push_back(b);
    // Statistic takes its loop limits from the sizes of these arrays, so they must be sized here
    // or no material or body sums would be made.
    MaterialStatistic.assign(MaterialNum, std::array<double, 10>{});
    MaterialStatisticF.assign(MaterialNum, std::array<float, 10>{});
    BodyStatisticF.assign(BodyNum, std::array<float, 10>{});
    if (MultiGrid) {
        // Not a stored record, so it is counted from the restored particle bodies before the two
        // allocations below. Statistic later sets the same member to the number of active points.
        ParticleNum = 0;
        for (std::uint16_t b = 0; b < BodyNum; ++b)
            if (Bodies[b]->ElementType == 0)
                ParticleNum += Bodies[b]->ParticleCount;
        AllocateOverlapPairs();
        AllocateGridParticleLists();
    }
    return true;
}

// ------------------------------------------------------------ stored state

namespace {

// The speed of light in the unit system that gives it the largest number
// (mm/s), and its square: no particle moves faster, and no point holds
// more energy per mass (nor stress times volume per mass) than that.
constexpr double kLightSpeed = 2.998e11;
// About 8.99e22, so a point of mass 2 may hold an internal energy of up to about 1.8e23 in either
// sign.
constexpr double kLightSpeed2 = kLightSpeed * kLightSpeed;

bool Finite3(const double* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The limit applies to each component and not to the length of the vector.
bool Slower3(const double* v)
{
    return std::fabs(v[0]) <= kLightSpeed && std::fabs(v[1]) <= kLightSpeed && std::fabs(v[2]) <= kLightSpeed;
}

// What is wrong with a stored kinematic point, or null.
const char* KinematicFault(const CPoint& p)
{
    // Finiteness is asked first so that a NaN or infinite velocity gets its own message instead of
    // the one about the speed of light.
    if (!Finite3(p.Position) || !Finite3(p.Velocity))
        return "a position or velocity that is not finite";
    if (!Slower3(p.Velocity))
        return "a velocity above the speed of light";
    // Zero is allowed; only negative, infinite and NaN masses are refused.
    if (!std::isfinite(p.Mass) || p.Mass < 0.0)
        return "a mass that is not a finite number of 0 or more";
    return nullptr;
}

// What is wrong with a stored integration point of the given mass, or null.
const char* PointFault(const CGaussPoint& g, double mass, std::uint8_t slotCount)
{
    // This test must come first: a NaN makes the comparisons below false, so without it a NaN
    // would pass as being within the limits.
    if (!std::isfinite(g.Volume) || !std::isfinite(g.MeanStress) || !std::isfinite(g.ArtificialViscosity) ||
        !std::isfinite(g.InternalEnergy) || !std::isfinite(g.SoundSpeed))
        return "a volume, stress, energy or sound speed that is not finite";
    if (g.SoundSpeed < 0.0 || g.SoundSpeed > kLightSpeed)
        return "a sound speed below 0 or above the speed of light";
    // Bars, membranes, hexahedra and shells arrive with a mass that was not checked before, and
    // one that is not finite gives no usable limit. With a mass of 0 only an energy of exactly 0
    // passes.
    if (std::isfinite(mass) && std::fabs(g.InternalEnergy) > mass * kLightSpeed2)
        return "an internal energy above its mass times the speed of light squared";
    // Compares stress times volume with the mass limit, which says the same as stress against
    // density but needs no division by a volume that may be 0.
    if (std::isfinite(mass) && std::fabs(g.MeanStress * g.Volume) > mass * kLightSpeed2)
        return "a stress above its density times the speed of light squared";
    if (g.ExtraProp)
        for (std::uint8_t i = 0; i < slotCount; ++i)
            if (!std::isfinite(g.ExtraProp[i]))
                return "an extra value that is not finite";
    return nullptr;
}

} // namespace

// Only looks and reports: it stops at the first fault, names the body, the kind and the index
// counted from 0, and returns false. Unserialize does not call it, so a caller that wants the
// check must ask for it. A domain without bodies passes.
bool CDomain::StoredStatePhysical(std::ostream& console) const
{
    const auto refuse = [&console](const CBody& body, const char* kind, std::size_t i, const char* fault) {
        console << "*** Error *** Body " << body.Title << " " << kind << " " << i << " has " << fault << std::endl;
        return false;
    };
    for (std::uint16_t b = 0; b < BodyNum && Bodies; ++b) {
        if (!Bodies[b])
            continue;
        const CBody& body = *Bodies[b];
        const std::uint8_t slotCount = body.ExtraPropCount;
        for (std::size_t i = 0; i < body.Particles.size(); ++i) {
            const CParticle& p = body.Particles[i];
            const char* fault = KinematicFault(p);
            // The kinematic check goes first, so the particle's mass is known to be finite and not
            // negative when it serves as the limit here.
            if (!fault)
                fault = PointFault(p, p.Mass, slotCount);
            if (fault)
                return refuse(body, "particle", i, fault);
        }
        for (std::size_t i = 0; i < body.Nodes.size(); ++i)
            if (const char* fault = KinematicFault(body.Nodes[i]))
                return refuse(body, "node", i, fault);
        for (std::size_t i = 0; i < body.RotNodes.size(); ++i) {
            const CMPMFENodeRot& n = body.RotNodes[i];
            const char* fault = KinematicFault(n);
            if (!fault && (!Finite3(n.AngularVelocity) || !std::isfinite(n.RotaryInertia)))
                fault = "an angular velocity or rotary inertia that is not finite";
            if (fault)
                return refuse(body, "node", i, fault);
        }
        for (std::size_t i = 0; i < body.Bars.size(); ++i)
            if (const char* fault = PointFault(body.Bars[i], body.Bars[i].Mass, slotCount))
                return refuse(body, "bar", i, fault);
        for (std::size_t i = 0; i < body.Membranes.size(); ++i)
            if (const char* fault = PointFault(body.Membranes[i], body.Membranes[i].Mass, slotCount))
                return refuse(body, "membrane", i, fault);
        for (std::size_t i = 0; i < body.Hexahedra.size(); ++i) {
            const CHexahedronElement& h = body.Hexahedra[i];
            if (h.GaussPoint)
                if (const char* fault = PointFault(*h.GaussPoint, h.Mass, slotCount))
                    return refuse(body, "hexahedron", i, fault);
        }
        for (std::size_t i = 0; i < body.Shells.size(); ++i) {
            const CShellBLTElement& s = body.Shells[i];
            // The shell's mass is shared equally among its integration points: mass 6 with 3
            // points gives each a limit based on 2. The test for 0 points avoids a division by
            // zero.
            const double layerMass = s.GaussPointCount > 0 ? s.Mass / s.GaussPointCount : s.Mass;
            // The index reported is that of the shell, not of the integration point within it.
            for (std::uint32_t k = 0; s.GaussPoints && k < s.GaussPointCount; ++k)
                if (const char* fault = PointFault(s.GaussPoints[k], layerMass, slotCount))
                    return refuse(body, "shell", i, fault);
        }
    }
    return true;
}
