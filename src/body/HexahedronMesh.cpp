/*
 * Fills a body with hexahedra and then derives what depends on the whole mesh. Nodes have to be
 * appended first, because an added element reads its nodes' positions and raises their element
 * counts and masses. The finishing pass must come after the last element: it tells surface from
 * interior by those counts, so an element added later would leave the surface lists out of date.
 * Fixing a slab of nodes needs only the node positions.
 */
#include "body/HexahedronMesh.h"

#include <cmath>

namespace HexahedronMesh {

namespace {

double Value(const std::map<std::string, double>& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

// A node with fewer elements than an interior node of a face has lies on
// the surface.
constexpr std::uint16_t SurfaceElementCount = 6;

} // namespace

void AddNode(CBody& body, double x, double y, double z)
{
    body.Nodes.emplace_back();
    CMPMFENode& n = body.Nodes.back();
    n.Position[0] = x;
    n.Position[1] = y;
    n.Position[2] = z;
    body.NodeCount = static_cast<std::uint32_t>(body.Nodes.size());
}

void AddElement(CBody& body, const std::uint32_t (&nodes)[8])
{
    body.Hexahedra.emplace_back();
    CHexahedronElement& h = body.Hexahedra.back();
    double x[3][8], G[9];
    // Copies the eight positions into the component-major layout the Jacobian takes. The inverse G
    // is not used here; the call is made for the volume it stores in the integration point.
    for (int a = 0; a < 8; ++a) {
        h.Node[a] = nodes[a];
        CMPMFENode& n = body.Nodes[nodes[a]];
        ++n.ElementCount;
        for (int c = 0; c < 3; ++c)
            x[c][a] = n.Position[c];
    }
    h.ComputeJacobian(x, G);
    h.Mass = h.GaussPoint->Volume * body.Density;
    for (int a = 0; a < 8; ++a)
        body.Nodes[nodes[a]].Mass += 0.125 * h.Mass;
    body.ElementCount = static_cast<std::uint32_t>(body.Hexahedra.size());
}

std::uint32_t FixSlab(CBody& body, unsigned normal, double min, double max, unsigned fixType)
{
    std::uint32_t touched = 0;
    for (CMPMFENode& n : body.Nodes) {
        const double c = n.Position[normal];
        // A node lying exactly on a bound stays free, so a slab meant to catch nodes at 0 needs a
        // min below 0. The negated form also skips NaN coordinates.
        if (!(min < c && c < max))
            continue;
        if (fixType <= 2)
            n.Fixed[fixType] = true;
        else
            n.Fixed[0] = n.Fixed[1] = n.Fixed[2] = true;
        ++touched;
    }
    return touched;
}

std::uint8_t Code(double value)
{
    // Tested before the cast, since converting a double outside the integer's range is undefined.
    if (!std::isfinite(value) || std::fabs(value) > 2147483647.0)
        return 255;
    // 2.9 gives 2, -1 gives 255 and 258 gives 2, so only the low byte decides.
    return static_cast<std::uint8_t>(static_cast<std::int64_t>(std::trunc(value)) & 0xFF);
}

bool Finish(CBody& body, const CParseXMP::BodyProp& prop)
{
    for (const std::map<std::string, double>& cond : prop.LocalBoundaryCond) {
        const std::uint8_t fix = Code(Value(cond, "FixedDirection"));
        const std::uint8_t normal = Code(Value(cond, "Normal"));
        if (normal > 2) {
            *body.Console << "Normal = " << static_cast<unsigned>(normal) << std::endl;
            *body.Console << "Error: the value of normal in BoundaryDefinition must be smaller than 3" << std::endl;
            return body.InputError("LocalBoundaryCond Normal must be one of 0, 1, 2", Value(cond, "Normal"));
        }
        FixSlab(body, normal, Value(cond, "Min"), Value(cond, "Max"), fix);
    }

    body.SurfaceElements.clear();
    body.SurfaceNodes.clear();
    // In a regular block an inner node has 8 elements, a face node 4, an edge node 2 and a corner
    // 1. The break lists an element once however many of its nodes are on the surface.
    for (std::uint32_t e = 0; e < body.Hexahedra.size(); ++e) {
        CHexahedronElement& h = body.Hexahedra[e];
        for (std::uint32_t node : h.Node)
            if (body.Nodes[node].ElementCount < SurfaceElementCount) {
                h.Surface = true;
                body.SurfaceElements.push_back(e);
                break;
            }
    }
    for (std::uint32_t i = 0; i < body.Nodes.size(); ++i) {
        CMPMFENode& n = body.Nodes[i];
        if (n.ElementCount < SurfaceElementCount) {
            n.Surface = true;
            body.SurfaceNodes.push_back(i);
        }
    }

    const std::map<std::string, double>& box = prop.TransitionBox;
    if (!box.empty()) {
        const double lo[3] = {Value(box, "x0"), Value(box, "y0"), Value(box, "z0")};
        const double len[3] = {Value(box, "lx"), Value(box, "ly"), Value(box, "lz")};
        for (std::uint32_t i = 0; i < body.Nodes.size(); ++i) {
            CMPMFENode& n = body.Nodes[i];
            bool inside = true;
            // The bounds are exclusive, so a box with a zero or absent length holds no node.
            for (int c = 0; c < 3; ++c) {
                const double d = n.Position[c] - lo[c];
                inside = inside && 0.0 < d && d < len[c];
            }
            if (inside) {
                n.Transition = true;
                body.TransitionNodes.push_back(i);
            }
        }
    }
    return true;
}

} // namespace HexahedronMesh
