/*
 * Builds the node and element lists of shell bodies, either from inline point and element lists or
 * by meshing a cylinder. Both ways fill RotNodes first, then hand the four node indices of each
 * element to AllocateShell, and take the element count from Shells at the end. The order matters
 * because elements refer to nodes by their place in RotNodes. Bad input stops the work at once, so
 * a failed Create may leave the lists partly filled.
 */
#include "body/ShellBodies.h"

#include "body/TextLines.h"
#include "input/InputCheck.h"

#include <cmath>

namespace {

// A missing key and a written 0 look the same to the callers, so a required value is enforced by
// their own range checks.
double Value(const std::map<std::string, double>& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

// Fixed axes (x, y, z) of a fix code 0..7.
constexpr bool FixTable[8][3] = {{false, false, false}, {true, false, false}, {false, true, false},
                                 {false, false, true},  {true, true, false},  {false, true, true},
                                 {true, false, true},   {true, true, true}};

// A fix code read from an entry: 0..7, or -1 for anything else.
int FixCode(const std::map<std::string, double>& entry, const char* key)
{
    // Truncation lets 7.9 pass as 7, and a missing key gives 0, which fixes no axis. NaN fails
    // both comparisons and becomes -1 before the cast to int.
    const double v = std::trunc(Value(entry, key));
    return v >= 0.0 && v <= 7.0 ? static_cast<int>(v) : -1;
}

} // namespace

bool CylinderSpacing(const CBody& body, const std::map<std::string, double>& geometry, double& arc, double& axis)
{
    // A nonzero dp wins, and the dp_cir and dp_gen entries are then ignored.
    arc = axis = Value(geometry, "dp");
    if (arc == 0.0) {
        arc = Value(geometry, "dp_cir");
        axis = Value(geometry, "dp_gen");
    }
    if (arc == 0.0 || axis == 0.0) {
        *body.Console << "dp must be specifed" << std::endl;
        // When dp is 0 but one of the pair was written, the message names the pair, since that is
        // what the input tried to use.
        return body.InputError(Value(geometry, "dp") == 0.0 && (Value(geometry, "dp_cir") != 0.0 || Value(geometry, "dp_gen") != 0.0)
                                   ? "Geometry dp_cir and dp_gen must both be given when dp is 0"
                                   : "Geometry dp (or dp_cir and dp_gen) must be given and not 0");
    }
    return true;
}

// ------------------------------------------------------------ point lists

CPointForShell::CPointForShell()
{
    TypeName = "PointForShell";
}

// Reads all points before any element, because element corners are copied from RotNodes. The first
// bad entry ends the reading.
bool CPointForShell::ReadLists(const CParseXMP::BodyProp& prop)
{
    const auto fail = [this](const std::string& what, double value) {
        *Console << "There is error in the element list of body " << Title << std::endl;
        return InputError(what, value);
    };
    RotNodes.resize(prop.Points.size());
    for (std::size_t i = 0; i < prop.Points.size(); ++i) {
        const std::map<std::string, double>& p = prop.Points[i];
        const int disp = FixCode(p, "DispBC"), rot = FixCode(p, "RotBC");
        const std::string point = "Point " + std::to_string(i + 1);
        // node_id counts from 0, while id0 to id3 below count from 1: the first point has node_id
        // 0 and elements call it 1.
        if (Value(p, "node_id") != static_cast<double>(i))
            return fail(point + " node_id must be " + std::to_string(i) + ", its place in the list counted from 0",
                        Value(p, "node_id"));
        if (disp < 0)
            return fail(point + " DispBC must be one of 0 to 7", Value(p, "DispBC"));
        if (rot < 0)
            return fail(point + " RotBC must be one of 0 to 7", Value(p, "RotBC"));
        CMPMFENodeRot& n = RotNodes[i];
        n.Position[0] = Value(p, "x");
        n.Position[1] = Value(p, "y");
        n.Position[2] = Value(p, "z");
        for (int k = 0; k < 3; ++k) {
            n.Fixed[k] = FixTable[disp][k];
            n.RotFixed[k] = FixTable[rot][k];
        }
    }
    NodeCount = static_cast<std::uint32_t>(RotNodes.size());
    // A body with points but no elements needs no thickness. The negated test also refuses NaN.
    if (!prop.Elements.empty() && !(Thickness > 0.0)) {
        *Console << "Wrong shell geometry of body " << Title << std::endl;
        return InputError("Geometry Thickness must be a positive number", Thickness);
    }
    static const char* const Keys[4] = {"id0", "id1", "id2", "id3"};
    Shells.reserve(prop.Elements.size());
    for (std::size_t e = 0; e < prop.Elements.size(); ++e) {
        const std::map<std::string, double>& entry = prop.Elements[e];
        const std::string element = "Element " + std::to_string(e + 1);
        if (Value(entry, "element_id") != static_cast<double>(e))
            return fail(element + " element_id must be " + std::to_string(e) + ", its place in the list counted from 0",
                        Value(entry, "element_id"));
        unsigned nodes[4];
        double x[4][3];
        for (int a = 0; a < 4; ++a) {
            // An id of 1 becomes index 0, and a missing id becomes -1 and is refused. The range is
            // tested as a double, because casting a negative or huge value to unsigned would be
            // undefined.
            const double index = std::trunc(Value(entry, Keys[a]) - 1.0);
            if (!(index >= 0.0 && index < static_cast<double>(RotNodes.size())))
                return fail(element + " " + Keys[a] + " must be a point of the list (1 to " +
                                std::to_string(RotNodes.size()) + ")",
                            Value(entry, Keys[a]));
            nodes[a] = static_cast<unsigned>(index);
            for (int k = 0; k < 3; ++k)
                x[a][k] = RotNodes[nodes[a]].Position[k];
        }
        // Listed elements can differ in shape, so this overload gets the corner coordinates,
        // whereas the cylinder mesh passes one precomputed mass and area.
        AllocateShell(static_cast<unsigned>(e), nodes, x);
    }
    return true;
}

bool CPointForShell::Create(CParseXMP::BodyProp& prop)
{
    ElementType = BodyCode::Shells;
    // Must be set before ReadLists, which tests it.
    Thickness = Value(prop.Geometry, "Thickness");
    if (!prop.PointFile.empty()) {
        // No shell mesh is read from files: only blank lines are accepted.
        std::string text;
        if (!TextLines::ReadFile(prop.PointFile, text)) {
            *Console << "Can't read the file " << prop.PointFile << std::endl;
            return InputError("Geometry file cannot be read: '" + prop.PointFile + "'");
        }
        std::size_t pos = 0, begin = 0, end = 0;
        while (pos < text.size()) {
            TextLines::NextLine(text, pos, begin, end);
            // NextLine trims the line, so one holding only spaces or a carriage return also counts
            // as blank.
            if (end != begin) {
                *Console << "There is error in the file " << prop.PointFile << std::endl;
                return InputError("Geometry file is read for no shell mesh: it must hold blank lines only: '" +
                                  prop.PointFile + "'");
            }
        }
    } else if (!ReadLists(prop)) {
        return false;
    }
    ShellCount = ElementCount = static_cast<std::uint32_t>(Shells.size());
    return true;
}

// ------------------------------------------------------------ cylinder

CCylinderForFEM::CCylinderForFEM()
{
    TypeName = "CylinderForMembrane";
}

bool CCylinderForFEM::Create(CParseXMP::BodyProp& prop)
{
    const std::map<std::string, double>& g = prop.Geometry;
    const double centre[3] = {Value(g, "x0"), Value(g, "y0"), Value(g, "z0")};
    const double radius = Value(g, "radius");
    const double height = Value(g, "height");
    const double direction = std::trunc(Value(g, "generatrix_direction"));
    if (!(direction >= 0.0 && direction <= 2.0)) {
        *Console << "wrong direction for generatrix " << direction << std::endl;
        return InputError("Geometry generatrix_direction must be one of 0, 1, 2", Value(g, "generatrix_direction"));
    }
    // Each row gives first, second and axis in cyclic order, so the angle turns right-handed about
    // the axis. Direction 1, for example, turns from z towards x about y.
    static const int Axes[3][3] = {{1, 2, 0}, {2, 0, 1}, {0, 1, 2}};
    const int* axes = Axes[static_cast<int>(direction)];
    const double thickness = Value(g, "thickness");
    const double radian = Value(g, "radian");
    const double theta = radian * 3.1415926 / 180.0;
    double dc = 0.0, dg = 0.0;
    if (!CylinderSpacing(*this, g, dc, dg))
        return false;
    // The given radius is the outer one and the nodes lie on the mid-surface: radius 10 with
    // thickness 2 gives r = 9.
    const double r = radius - thickness / 2.0;
    // Only whole spacings count, and the remainder is spread by the division in the
    // CreateShellMesh call. With r = 9, 90 degrees and dc = 1 the arc is about 14.137, which gives
    // 14 elements, each about 1.01 long on the arc.
    const double nc = std::trunc(r * theta / dc), ng = std::trunc(height / dg);
    const bool shell = prop.ElementType == "Shell201";
    // Checked on the int before it is narrowed to 16 bits below.
    if (shell && (prop.nbGaussPoint < 1 || prop.nbGaussPoint > static_cast<int>(ShellLayers::MaxLayers))) {
        *Console << "nbGaussPoint must be 1 to 5 for body " << Title << std::endl;
        return InputError("nbGaussPoint must be from 1 to " + std::to_string(ShellLayers::MaxLayers),
                          prop.nbGaussPoint);
    }
    // Both counts are held within 1 to 1e7 before they are cast to unsigned or used as divisors; a
    // NaN fails the comparisons and is refused too.
    if (!(thickness > 0.0 && r > 0.0 && nc >= 1.0 && ng >= 1.0 && nc < 1e7 && ng < 1e7)) {
        *Console << "Wrong shell geometry of body " << Title << std::endl;
        if (!(thickness > 0.0))
            return InputError("Geometry thickness must be a positive number", thickness);
        if (!(r > 0.0))
            return InputError("Geometry radius must be above half the thickness", radius);
        return InputError("Geometry radius, radian, height and the spacings must give from 1 to 1e7 elements "
                          "around and along: '" +
                          InputCheck::Text(nc) + "', '" + InputCheck::Text(ng) + "'");
    }
    // radian is in degrees. From 360 up the ring is closed and shares its first node with the last
    // element; below that it needs one node more than it has elements.
    const bool open = radian < 360.0;
    if (shell) {
        ElementType = BodyCode::Shells;
        nbGaussPoint = static_cast<std::uint16_t>(prop.nbGaussPoint);
        // Node and element indices are unsigned.
        if (!RoomFor({{nc * ng, "elements", RecordBytes::Shell(nbGaussPoint)},
                      {(open ? nc + 1.0 : nc) * (ng + 1.0), "nodes", RecordBytes::RotNode}}))
            return false;
        CreateShellMesh(theta / nc, height / ng, static_cast<unsigned>(nc), static_cast<unsigned>(ng), centre, r,
                        thickness, open, axes[0], axes[1], axes[2]);
    } else {
        // A membrane cylinder, or another text, is not meshed.
        ElementType = prop.ElementType == "Membrane2" ? BodyCode::CylinderMembranes : 0;
        // This is not an error: Create still returns true, with no nodes or elements, and the
        // reason is kept as text.
        EmptyReason = "its ElementType '" + prop.ElementType + "' is not meshed (only Shell201 is)";
    }
    ShellCount = ElementCount = static_cast<std::uint32_t>(Shells.size());
    NodeCount = static_cast<std::uint32_t>(RotNodes.size());
    return true;
}

// Needs nc and ng of at least 1, first, second and axis all different, and Density already set,
// since the element mass is worked out here.
bool CCylinderForFEM::CreateShellMesh(double dTheta, double dh, unsigned nc, unsigned ng,
                                      const double (&centre)[3], double r, double thickness, bool open, int first,
                                      int second, int axis)
{
    // Nodes per ring, and so the index step from one ring to the next. With nc = 4 and ng = 2 an
    // open arc has 3 rings of 5 nodes, a closed one 3 rings of 4.
    const unsigned R = open ? nc + 1 : nc;
    RotNodes.resize(static_cast<std::size_t>(R) * (ng + 1));
    for (unsigned k = 0; k <= ng; ++k)
        for (unsigned i = 0; i < R; ++i) {
            CMPMFENodeRot& n = RotNodes[static_cast<std::size_t>(k) * R + i];
            for (int c = 0; c < 3; ++c)
                n.Position[c] = centre[c];
            n.Position[first] += r * std::cos(i * dTheta);
            n.Position[second] += r * std::sin(i * dTheta);
            n.Position[axis] += k * dh;
        }
    // Elements are flat, so their width is the chord between neighbouring nodes, not the arc: r =
    // 1 and a step of 60 degrees give 1. All elements are congruent, so the values are computed
    // once.
    const double area = 2.0 * r * std::sin(dTheta / 2.0) * dh;
    const double volume = area * thickness;
    const double mass = volume * Density;
    const double inertia = mass * thickness * thickness / 12.0;
    Shells.reserve(static_cast<std::size_t>(nc) * ng);
    unsigned element = 0;
    for (unsigned k = 0; k < ng; ++k)
        for (unsigned i = 0; i < nc; ++i) {
            const unsigned n = k * R + i;
            // The last element of a closed ring returns to the ring's first node. With nc = 4, k =
            // 1 and i = 3, n is 7 and next is 4, giving nodes 7, 4, 8, 11.
            const unsigned next = (i == nc - 1 && !open) ? k * R : n + 1;
            // The order runs around the arc, then up the axis, so by the right-hand rule every
            // element faces outward.
            const unsigned nodes[4] = {n, next, next + R, n + R};
            AllocateShell(element++, nodes, false, mass, inertia, thickness, area, volume);
        }
    return true;
}
