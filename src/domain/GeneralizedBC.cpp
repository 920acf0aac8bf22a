/*
 * Fills a boundary condition from its input record or from restart records, and writes the restart
 * records. In both cases the result is a load curve, a direction and a list of node or element
 * indices, with MemberCount kept equal to the length of the list. Type must be set before initial,
 * since it decides whether a box selects nodes or elements. Serialize and Unserialize have to
 * agree on record names and type codes, because a record that does not match is skipped.
 */
#include "domain/GeneralizedBC.h"

#include "domain/GZFile.h"

#include <algorithm>
#include <string>

namespace {

// An attribute missing from the input is not an error: it gives absent, which is 0 unless the
// caller says otherwise.
double Lookup(const std::map<std::string, double>& map, const char* key, double absent = 0.0)
{
    const auto it = map.find(key);
    return it == map.end() ? absent : it->second;
}

bool IsNodeType(std::int16_t type)
{
    return type == 1 || type == 3 || type == 4;
}

} // namespace

// Type and Direction keep their values.
void CGeneralizedBC::clear()
{
    MemberCount = 0;
    Members.clear();
    LoadCurve.clear();
}

void CGeneralizedBC::initial(const CParseXMP::BoundaryConditionProp& prop, unsigned nodeCount,
                             unsigned elementCount, const std::vector<CMPMFENodeRot>& nodes,
                             const std::vector<CShellBLTElement>& elements)
{
    const CParseXMP::LoadCurveProp& curve = prop.LoadCurve;
    if (curve.Type == "Constant") {
        // Without an end time the curve runs to 1.0e20, in effect without end. A curve kind that
        // matches none of the three leaves LoadCurve as it was.
        LoadCurve.set_value(Lookup(curve.Parameter, "Magnitude"),
                            Lookup(curve.Parameter, "EndTime", 1.0e20));
    } else if (curve.Type == "Harmonic") {
        LoadCurve.set_value(Lookup(curve.Parameter, "Magnitude"), Lookup(curve.Parameter, "omega"),
                            Lookup(curve.Parameter, "theta"), Lookup(curve.Parameter, "EndTime", 1.0e20));
    } else if (curve.Type == "Point") {
        std::vector<double> times, values;
        times.reserve(curve.CurvePoints.size());
        values.reserve(curve.CurvePoints.size());
        for (const auto& row : curve.CurvePoints) {
            times.push_back(Lookup(row, "t"));
            values.push_back(Lookup(row, "f"));
        }
        LoadCurve.set_value(times, values);
    }

    // For elements the input direction is not taken over, and Direction keeps its earlier value,
    // -1 by default.
    if (IsNodeType(Type))
        Direction = prop.Direction;

    if (!prop.IsBox) {
        // A list replaces the members and is stored as given, without comparing its indices with
        // the node or element count. The box selection below appends instead, so it relies on an
        // empty list.
        Members.assign(prop.Member.begin(), prop.Member.end());
        MemberCount = static_cast<std::uint32_t>(Members.size());
        return;
    }
    const CBox box(Lookup(prop.Box, "xmin"), Lookup(prop.Box, "xmax"), Lookup(prop.Box, "ymin"),
                   Lookup(prop.Box, "ymax"), Lookup(prop.Box, "zmin"), Lookup(prop.Box, "zmax"));
    if (IsNodeType(Type))
        select_nodes(nodeCount, nodes, box);
    else if (Type == 2)
        select_elements(elementCount, elements, nodes, box, 1);
}

unsigned CGeneralizedBC::select_nodes(unsigned n, const std::vector<CMPMFENodeRot>& nodes, const CBox& box)
{
    // The shorter of the two lengths bounds the walk, so a count larger than the array is
    // harmless.
    const std::size_t count = std::min<std::size_t>(n, nodes.size());
    unsigned selected = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (box.inside(nodes[i].Position)) {
            Members.push_back(static_cast<std::uint32_t>(i));
            ++selected;
        }
    }
    MemberCount += selected;
    return selected;
}

unsigned CGeneralizedBC::select_elements(unsigned n, const std::vector<CShellBLTElement>& elements,
                                         const std::vector<CMPMFENodeRot>& nodes, const CBox& box,
                                         std::int16_t mode)
{
    const std::size_t count = std::min<std::size_t>(n, elements.size());
    unsigned selected = 0;
    for (std::size_t e = 0; e < count; ++e) {
        double x[4][3];
        bool known = true;
        for (unsigned k = 0; k < 4 && known; ++k) {
            const std::uint32_t node = elements[e].Node[k];
            if (node >= nodes.size()) {
                known = false; // an element on nodes that do not exist is never selected
                break;
            }
            std::copy(nodes[node].Position, nodes[node].Position + 3, x[k]);
        }
        if (!known)
            continue;
        // A mode other than 1 and 2 selects nothing.
        const bool take = mode == 1 ? box.contains(x, 4) : mode == 2 ? box.contains_any(x, 4) : false;
        if (take) {
            Members.push_back(static_cast<std::uint32_t>(e));
            ++selected;
        }
    }
    MemberCount += selected;
    return selected;
}

bool CGeneralizedBC::Serialize(CDatabaseFile& file) const
{
    // The signed value goes out under an unsigned code; both take two bytes, and Unserialize tests
    // for this same code.
    file.WriteNameAndType("Type", CDatabaseFile::TypeUInt16);
    file.WriteInt16(Type);

    file.WriteNameAndType("LoadCurve", CDatabaseFile::TypeGroup);
    file.BeginWritingGroup();
    LoadCurve.Serialize(file); // a curve without points writes its head only
    bool ok = file.EndWritingGroup();

    file.WriteNameAndType("Direction", CDatabaseFile::TypeUInt16);
    file.WriteInt16(Direction);

    file.WriteNameAndType("Member", CDatabaseFile::TypeGroup);
    file.BeginWritingGroup();
    // The count comes first, so three members make a group of 4 + 3 * 4 = 16 bytes.
    file.WriteUInt32(static_cast<std::uint32_t>(Members.size()));
    for (std::uint32_t m : Members)
        file.WriteUInt32(m);
    ok = file.EndWritingGroup() && ok;

    file.WriteNameAndType("End", CDatabaseFile::TypeEnd);
    // The group results do not cover the records between the groups; the write flag does.
    return ok && !file.WriteFailed();
}

bool CGeneralizedBC::Unserialize(CDatabaseFile& file)
{
    std::string name;
    CDatabaseFile::DataType type;
    for (;;) {
        // The result can be ignored: a failed stream also gives "End", and the Fail() test after
        // the loop separates the two.
        file.ReadNameAndType(name, type);
        if (name == "End")
            break;
        if (name == "Type" && type == CDatabaseFile::TypeUInt16) {
            Type = file.ReadInt16();
        } else if (name == "Direction" && type == CDatabaseFile::TypeUInt16) {
            Direction = file.ReadInt16();
        } else if (name == "LoadCurve" && type == CDatabaseFile::TypeGroup) {
            file.ReadUInt64(); // group length
            // A curve stored without points reads back as such and is not damage.
            if (!LoadCurve.Unserialize(file) && (file.Fail() || LoadCurve.PointCount != 0))
                return false;
        } else if (name == "Member" && type == CDatabaseFile::TypeGroup) {
            const std::uint32_t length = static_cast<std::uint32_t>(file.ReadUInt64());
            const std::uint32_t count = file.ReadUInt32();
            // The count must fit the group that holds it.
            if (file.Fail() || length < 4 || count > (length - 4) / 4)
                return false;
            Members.clear();
            MemberCount = 0;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint32_t m = file.ReadUInt32();
                if (file.Fail())
                    return false;
                Members.push_back(m);
                // Raised with each member, so count and list agree even if a later read fails.
                MemberCount = i + 1;
            }
        } else {
            // A record with an unknown name or an unexpected type is stepped over and leaves its
            // field unchanged.
            file.SkipData(type);
        }
        if (file.Fail())
            return false;
    }
    return !file.Fail();
}
