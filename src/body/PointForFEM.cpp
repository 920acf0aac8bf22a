/*
 * Fills a body with eight-node hexahedra from a mesh file or from inline lists. Create picks one
 * of two readers, both of which add nodes and elements through HexahedronMesh, and runs
 * HexahedronMesh::Finish only when the reading succeeded. An element can name only nodes that are
 * already stored, so nodes have to come before the elements that use them.
 */
#include "body/PointForFEM.h"

#include "body/HexahedronMesh.h"
#include "body/TextLines.h"

#include <cmath>

namespace {

// An absent key reads as 0. A missing coordinate is therefore 0, while a missing "id3" becomes
// index -1 and is refused in ReadInlineLists.
double Value(const std::map<std::string, double>& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

} // namespace

CPointForFEM::CPointForFEM()
{
    TypeName = "PointForFEM";
}

bool CPointForFEM::ReadMeshFile(const std::string& path)
{
    std::string text;
    if (!TextLines::ReadFile(path, text)) {
        *Console << "Can't read the file " << path << std::endl;
        return InputError("Geometry file cannot be read: '" + path + "'");
    }
    // Node lines hold 4 fields, element lines 9: an element refers to the
    // nodes of the lines before it by their running number from 1.
    TextLines::Field fields[9];
    std::size_t pos = 0, begin = 0, end = 0, line = 0;
    while (pos < text.size()) {
        ++line;
        TextLines::NextLine(text, pos, begin, end);
        if (end == begin)
            continue;
        // The field count alone tells nodes from elements, so the two kinds may alternate. The
        // first field is not read: a line "7 0 0 1" at the top of the file still defines node 1.
        const std::size_t n = TextLines::SplitFields(text.data() + begin, text.data() + end, fields, 9);
        bool ok = n == 4 || n == 9;
        if (n == 4) {
            HexahedronMesh::AddNode(*this, TextLines::FieldValue(fields[1]), TextLines::FieldValue(fields[2]),
                                    TextLines::FieldValue(fields[3]));
        } else if (n == 9) {
            std::uint32_t nodes[8];
            // Stops at the first bad number. For number 0 the subtraction wraps to a huge index,
            // but ok is already false and the array is then not used.
            for (int a = 0; a < 8 && ok; ++a) {
                const std::uint64_t number = TextLines::FieldInteger(fields[a + 1]);
                ok = number >= 1 && number <= Nodes.size();
                nodes[a] = static_cast<std::uint32_t>(number - 1);
            }
            if (ok)
                HexahedronMesh::AddElement(*this, nodes);
        }
        if (!ok) {
            *Console << "There is error in the file " << path << std::endl;
            return InputError("Geometry file line " + std::to_string(line) +
                              (n == 9 ? " must name eight nodes of the lines before it (1 to " +
                                            std::to_string(Nodes.size()) + ")"
                                      : std::string(" must hold four fields (a node) or nine (an element)")) +
                              ": '" + path + "'");
        }
    }
    return true;
}

bool CPointForFEM::ReadInlineLists(const CParseXMP::BodyProp& prop)
{
    Nodes.reserve(prop.Points.size());
    for (const std::map<std::string, double>& p : prop.Points)
        HexahedronMesh::AddNode(*this, Value(p, "x"), Value(p, "y"), Value(p, "z"));
    static const char* const Keys[8] = {"id1", "id2", "id3", "id4", "id5", "id6", "id7", "id8"};
    Hexahedra.reserve(prop.Elements.size());
    for (const std::map<std::string, double>& e : prop.Elements) {
        std::uint32_t nodes[8];
        for (int a = 0; a < 8; ++a) {
            // The range is tested on the double, before the cast, because casting a negative or
            // oversized value to an unsigned integer is undefined. The negated test also refuses
            // NaN. An id of 2 gives index 1.
            const double index = std::trunc(Value(e, Keys[a]) - 1.0);
            if (!(index >= 0.0 && index < static_cast<double>(Nodes.size()))) {
                *Console << "There is error in the element list of body " << Title << std::endl;
                return InputError("Element " + std::to_string(Hexahedra.size() + 1) + " " + Keys[a] +
                                      " must be a point of the list (1 to " + std::to_string(Nodes.size()) + ")",
                                  Value(e, Keys[a]));
            }
            nodes[a] = static_cast<std::uint32_t>(index);
        }
        HexahedronMesh::AddElement(*this, nodes);
    }
    return true;
}

bool CPointForFEM::Create(CParseXMP::BodyProp& prop)
{
    ElementType = BodyCode::Hexahedra;
    const bool read = prop.PointFile.empty() ? ReadInlineLists(prop) : ReadMeshFile(prop.PointFile);
    // The short circuit keeps Finish away from a partly read mesh.
    return read && HexahedronMesh::Finish(*this, prop);
}
