/*
 * Generates three kinds of thin body: membrane elements on listed points, a regular rectangular
 * grid of membrane elements, and a single layer of particles on a cylinder wall. Each Create reads
 * its attributes, refuses values that would break a division or a count, sizes the arrays and then
 * fills them. Nodes are in place before the elements that index them, and the membrane count is
 * taken from the element list once it is full. The cylinder makes neither nodes nor elements.
 */
#include "body/MembraneBodies.h"

#include "body/StructuralInput.h"
#include "body/TextLines.h"
#include "input/InputCheck.h"

#include <cmath>

using StructuralInput::Integer;
using StructuralInput::Value;
using StructuralInput::WrongParameter;

namespace {
// Largest node, element or particle count a generated membrane may have.
constexpr double kMaxCount = 2147483647.0;
// Two pi cut to eight digits. Both the number of particles around the cylinder and their angular
// step come from it, and the number is truncated, so other digits could change a generated body.
const double kTwoPi = 6.2831852;
} // namespace

CPointForMembrane::CPointForMembrane()
{
    TypeName = "PointForMembrane";
}

bool CPointForMembrane::Create(CParseXMP::BodyProp& prop)
{
    ElementType = BodyCode::Membranes;
    if (!prop.PointFile.empty()) {
        // No membrane mesh is read from files: only a file of blank lines
        // is accepted, and it gives an empty body.
        std::string text;
        if (!TextLines::ReadFile(prop.PointFile, text)) {
            *Console << "Can't read the file " << prop.PointFile << std::endl;
            return InputError("Geometry file cannot be read: '" + prop.PointFile + "'");
        }
        std::size_t pos = 0, begin = 0, end = 0;
        // A line is blank when its begin and end coincide; the first other line ends the read with
        // an error. The loop relies on NextLine to move pos forward.
        while (pos < text.size()) {
            TextLines::NextLine(text, pos, begin, end);
            if (end != begin) {
                *Console << "There is error in the file " << prop.PointFile << std::endl;
                return InputError("Geometry file is read for no membrane mesh: it must hold blank lines only: '" +
                                  prop.PointFile + "'");
            }
        }
        return true;
    }
    // A point's place in the list is its id: the first point is id 1 and node 0.
    NodeCount = static_cast<std::uint32_t>(prop.Points.size());
    Nodes.assign(NodeCount, CMPMFENode());
    for (std::size_t i = 0; i < prop.Points.size(); ++i) {
        const std::map<std::string, double>& p = prop.Points[i];
        Nodes[i].Position[0] = Value(p, "x");
        Nodes[i].Position[1] = Value(p, "y");
        Nodes[i].Position[2] = Value(p, "z");
    }
    // Only capacity is reserved here; the element count is read from the vector's size after the
    // loop.
    Membranes.clear();
    Membranes.reserve(prop.Elements.size());
    static const char* const Keys[4] = {"id0", "id1", "id2", "id3"};
    for (std::size_t e = 0; e < prop.Elements.size(); ++e) {
        const std::map<std::string, double>& m = prop.Elements[e];
        std::int64_t a[4];
        // Ids count from 1 and indices from 0. An id of 0 becomes -1, which is why the values stay
        // signed until the range check has passed.
        for (int k = 0; k < 4; ++k)
            a[k] = Integer(Value(m, Keys[k]) - 1.0);
        // A repeated neighbour pair (or a closing repeat) makes a triangle.
        bool marked[4] = {false, false, false, false};
        int pair = -1;
        bool triangle = false;
        // Compares the neighbours 0-1, 1-2 and 2-3. The pair index is kept because it decides how
        // the nodes are reordered below; the closing pair 3-0 is tested separately and leaves pair
        // at -1.
        for (int p = 0; p < 3; ++p)
            if (a[p] == a[p + 1]) {
                marked[p] = marked[p + 1] = true;
                pair = p;
                triangle = true;
            }
        if (!triangle && a[0] == a[3])
            triangle = true;
        // Counts the corners that belong to an equal pair: one pair marks two corners. Ids 1, 1,
        // 2, 2 mark all four and are refused by this count alone, since their opposite corners
        // differ. Ids 1, 2, 1, 3 mark none and are refused because corners 0 and 2 coincide.
        const int marks = marked[0] + marked[1] + marked[2] + marked[3];
        if (a[0] == a[2] || a[1] == a[3] || marks > 2) {
            *Console << "error node ids " << static_cast<std::uint32_t>(a[0]) << " " << static_cast<std::uint32_t>(a[1])
                     << " " << static_cast<std::uint32_t>(a[2]) << " " << static_cast<std::uint32_t>(a[3])
                     << " in the " << static_cast<std::uint32_t>(Integer(Value(m, "element_id"), 0))
                     << " element of" << std::endl;
            return InputError("Element " + std::to_string(e + 1) +
                              " id0, id1, id2, id3 make neither a quadrilateral nor a triangle: '" +
                              InputCheck::Text(Value(m, "id0")) + "', '" + InputCheck::Text(Value(m, "id1")) + "', '" +
                              InputCheck::Text(Value(m, "id2")) + "', '" + InputCheck::Text(Value(m, "id3")) + "'");
        }
        // Has to precede the conversion to unsigned, where a negative index would turn into a huge
        // one.
        for (int k = 0; k < 4; ++k)
            if (a[k] < 0 || a[k] >= static_cast<std::int64_t>(NodeCount)) {
                *Console << "There is error in the element list of body " << Title << std::endl;
                return InputError("Element " + std::to_string(e + 1) + " " + Keys[k] + " must be a point of the list (1 to " +
                                      std::to_string(NodeCount) + ")",
                                  Value(m, Keys[k]));
            }
        // The three distinct nodes of a triangle come first.
        unsigned int nodes[4] = {static_cast<unsigned>(a[0]), static_cast<unsigned>(a[1]),
                                 static_cast<unsigned>(a[2]), static_cast<unsigned>(a[3])};
        // Ids 1, 1, 2, 3 are nodes 0, 0, 1, 2 and become 0, 1, 2, 0.
        if (triangle && pair == 0) {
            const unsigned int r[4] = {nodes[0], nodes[2], nodes[3], nodes[0]};
            std::copy(r, r + 4, nodes);
        } else if (triangle && pair == 1) {
            // Ids 1, 2, 2, 3 are nodes 0, 1, 1, 2 and become 2, 0, 1, 1, which keeps the sense of
            // rotation. A repeat in the last two places, or of the first id in the last place,
            // already has the triangle's nodes in front and is left alone.
            const unsigned int r[4] = {nodes[3], nodes[0], nodes[1], nodes[1]};
            std::copy(r, r + 4, nodes);
        }
        // The area is taken from the input as given; it is not compared with the one the node
        // positions span.
        const double thickness = Value(m, "thickness"), area = Value(m, "area");
        // The element's mass is density x thickness x area.
        if (!(thickness > 0.0))
            return InputError("Element " + std::to_string(e + 1) + " thickness must be a positive number", thickness);
        if (!(area > 0.0))
            return InputError("Element " + std::to_string(e + 1) + " area must be a positive number", area);
        AllocateMembrane(static_cast<unsigned>(e), nodes, triangle, thickness * area * Density, thickness, area,
                         thickness * area);
    }
    MembraneCount = static_cast<std::uint32_t>(Membranes.size());
    return true;
}

CRectangluarForMembrane::CRectangluarForMembrane()
{
    TypeName = "RectangluarForMembrane";
}

bool CRectangluarForMembrane::Create(CParseXMP::BodyProp& prop)
{
    const std::map<std::string, double>& g = prop.Geometry;
    ElementType = BodyCode::Membranes;
    // The two axes must differ, or both grid steps would move along the same line and the elements
    // would have no extent across it.
    const std::int64_t la = Integer(Value(g, "length_direction"));
    const std::int64_t wa = Integer(Value(g, "width_direction"));
    if (la < 0 || la > 2)
        return WrongParameter(*this, "length_direction", "must be one of 0, 1, 2", Value(g, "length_direction"));
    if (wa < 0 || wa > 2 || wa == la)
        return WrongParameter(*this, "width_direction", "must be one of 0, 1, 2 other than length_direction",
                              Value(g, "width_direction"));
    const double length = Value(g, "length"), width = Value(g, "width");
    const double ldp = Value(g, "length_dp"), wdp = Value(g, "width_dp");
    // Besides refusing zero and NaN, this makes sure that at least one cell fits, so the divisions
    // by nl and nw below are never by zero.
    if (!(ldp > 0.0 && ldp <= length))
        return WrongParameter(*this, "length_dp", "must be above 0 and at most length", ldp);
    if (!(wdp > 0.0 && wdp <= width))
        return WrongParameter(*this, "width_dp", "must be above 0 and at most width", wdp);
    // The cell count is truncated and the spacing then stretched to fill the side: length 1.0 with
    // length_dp 0.3 gives 3 cells of 0.3333.
    const double nlD = std::trunc(length / ldp), nwD = std::trunc(width / wdp);
    // The product is formed in double, so it cannot wrap before it is compared; only after this
    // are the counts narrowed to 32 bits.
    if (!((nlD + 1.0) * (nwD + 1.0) <= kMaxCount))
        return InputError("Geometry gives more than 2147483647 nodes: length_dp and width_dp are too small for the size");
    if (!RoomFor({{nlD * nwD, "elements", RecordBytes::Membrane},
                  {(nlD + 1.0) * (nwD + 1.0), "nodes", RecordBytes::Node}}))
        return false;
    const std::uint32_t nl = static_cast<std::uint32_t>(nlD), nw = static_cast<std::uint32_t>(nwD);
    const double dl = length / nl, dw = width / nw;
    const double corner[3] = {Value(g, "x0"), Value(g, "y0"), Value(g, "z0")};
    // Nodes in one row along the length, one more than its cells. Node (i, j) is at j * R + i,
    // which the element loop relies on.
    const std::uint32_t R = nl + 1;
    NodeCount = R * (nw + 1);
    Nodes.assign(NodeCount, CMPMFENode());
    for (std::uint32_t j = 0; j <= nw; ++j)
        for (std::uint32_t i = 0; i <= nl; ++i) {
            double* x = Nodes[j * R + i].Position;
            for (int a = 0; a < 3; ++a)
                x[a] = corner[a];
            // Each position is computed from the corner by multiplication, so rounding does not
            // accumulate along a row.
            x[la] += i * dl;
            x[wa] += j * dw;
        }
    const double thickness = Value(g, "thickness");
    if (!(thickness > 0.0))
        return WrongParameter(*this, "thickness", "must be a positive number", thickness);
    // The grid is uniform, so one area, volume and mass serve every element.
    const double area = dl * dw, volume = area * thickness, mass = volume * Density;
    Membranes.clear();
    Membranes.reserve(static_cast<std::size_t>(nl) * nw);
    for (std::uint32_t j = 0; j < nw; ++j)
        for (std::uint32_t i = 0; i < nl; ++i) {
            const unsigned int n = j * R + i;
            // The corners run around the cell, so consecutive ones share an edge. With nl = 3 and
            // R = 4, cell i = 1, j = 1 has n = 5 and the nodes 5, 6, 10, 9.
            const unsigned int nodes[4] = {n, n + 1, n + R + 1, n + R};
            AllocateMembrane(j * nl + i, nodes, false, mass, thickness, area, volume);
        }
    MembraneCount = static_cast<std::uint32_t>(Membranes.size());
    return true;
}

CCylinderForMembrane::CCylinderForMembrane()
{
    TypeName = "CylinderForMembrane";
}

bool CCylinderForMembrane::Create(CParseXMP::BodyProp& prop)
{
    const std::map<std::string, double>& g = prop.Geometry;
    // The cylinder is a layer of particles: it is stepped as a particle body.
    ElementType = BodyCode::Particles;
    const std::int64_t axis = Integer(Value(g, "generatrix_direction"));
    if (axis < 0 || axis > 2) {
        *Console << "wrong direction for generatrix " << axis << std::endl;
        return WrongParameter(*this, "generatrix_direction", "must be one of 0, 1, 2", Value(g, "generatrix_direction"));
    }
    const double dp = Value(g, "dp");
    // Only an exact zero is stopped here, ahead of the divisions. A negative or NaN dp passes and
    // is refused by the test on the count around the circle.
    if (dp == 0.0) {
        *Console << "dp must be specifed or ndiv_cir" << std::endl;
        return WrongParameter(*this, "dp", "must be a positive number", dp);
    }
    const std::int64_t model = Integer(Value(g, "bodymodel"));
    if (model < 0 || model > 2) {
        *Console << " wrong parameter value bodyshape for cylinder plat" << model << std::endl;
        return WrongParameter(*this, "bodymodel", "must be one of 0, 1, 2", Value(g, "bodymodel"));
    }
    const double radius = Value(g, "radius"), height = Value(g, "height"), thickness = Value(g, "thickness");
    // The particles' share of the wall is its arc at mid-thickness times the
    // thickness: both must be positive.
    if (!(thickness > 0.0))
        return WrongParameter(*this, "thickness", "must be a positive number", thickness);
    if (!(radius - thickness / 2.0 > 0.0))
        return WrongParameter(*this, "radius", "must be above half the thickness", radius);
    // The count around is taken on the given radius, although the particles sit on the
    // mid-surface: radius 0.5 and dp 0.1 give 31.4, so 31 particles.
    const double ncD = std::trunc(radius * kTwoPi / dp), nhD = std::trunc(height / dp);
    if (!(ncD >= 1.0 && ncD <= kMaxCount))
        return WrongParameter(*this, "dp", "must give from 1 to 2147483647 particles around the radius", dp);
    if (!(nhD >= 1.0 && nhD <= kMaxCount))
        return WrongParameter(*this, "height", "must be at least dp and at most 2147483647 times dp", height);
    std::uint32_t nc = static_cast<std::uint32_t>(ncD);
    const std::uint32_t nh = static_cast<std::uint32_t>(nhD);
    // The angular step belongs to the full circle and must be computed before nc is cut for a
    // part; afterwards it would be two or four times as large.
    const double dTheta = kTwoPi / nc, dh = height / nh;
    std::uint32_t ring = nc;
    // Model 0 is the full circle, 1 a half and 2 a quarter. A full ring needs no closing particle,
    // as it would fall on the first one; an open arc needs one more than its steps to have both
    // ends. With nc = 12, model 2 gives 3 steps and 4 particles at 0, 30, 60 and 90 degrees.
    if (model != 0) {
        nc /= static_cast<std::uint32_t>(2 * model);
        if (nc == 0)
            return WrongParameter(*this, "dp", "is too large for a part of the circle by bodymodel", dp);
        ring = nc + 1;
    }
    // Multiplied in double so that the later 32-bit product ring * (nh + 1) is known to fit.
    if (!(static_cast<double>(ring) * (nh + 1) <= kMaxCount))
        return InputError("Geometry gives more than 2147483647 particles: dp is too small for the size");
    if (!RoomFor({{static_cast<double>(ring) * (nh + 1.0), "particles", RecordBytes::Particle}}))
        return false;
    // The two axes of the base circle.
    static const int Axes[3][2] = {{1, 2}, {2, 0}, {0, 1}};
    // The pairs are cyclic, so first, second and the generatrix axis form a right-handed set: for
    // axis 1 they are z, x and y.
    const int first = Axes[axis][0], second = Axes[axis][1];
    const double centre[3] = {Value(g, "x0"), Value(g, "y0"), Value(g, "z0")};
    const double mid = radius - thickness / 2.0;
    // The particle's share of the shell: its arc on the mid-surface times
    // its height and the thickness.
    const double volume = mid * dTheta * dh * thickness;
    const double mass = volume * Density;
    ParticleCount = ring * (nh + 1);
    Particles.assign(ParticleCount, CParticle());
    // Rings are stored one after another from the base upwards, nh + 1 of them, the last at the
    // full height. Particle i of ring k is at k * ring + i.
    for (std::uint32_t k = 0; k <= nh; ++k)
        for (std::uint32_t i = 0; i < ring; ++i) {
            CParticle& p = Particles[k * ring + i];
            for (int a = 0; a < 3; ++a)
                p.Position[a] = centre[a];
            p.Position[first] += mid * std::cos(i * dTheta);
            p.Position[second] += mid * std::sin(i * dTheta);
            p.Position[axis] += k * dh;
            p.Mass = mass;
            p.Volume = volume;
        }
    return true;
}
