/*
 * Generates a net of bars: lines along x and y in one or more layers, optional vertical bars
 * between the layers, optional shifted copies of the whole net and optional extension bars below
 * x0 and y0. All attributes are checked and all sizes computed before the arrays are allocated
 * once at full length. Base net, copies, x extensions and y extensions then fill consecutive index
 * ranges. The base bars must be complete before copying, because the copies take over node masses
 * and element counts; the extensions come last and are attached to the base net only.
 */
#include "body/NettyForBar.h"

#include "body/StructuralInput.h"

#include <cmath>

using StructuralInput::Integer;
using StructuralInput::Value;
using StructuralInput::WrongParameter;

CNettyForBar::CNettyForBar()
{
    TypeName = "NettyForBar";
}

namespace {

// Largest node or bar count a net may have.
constexpr std::uint64_t kMaxCount = 0x7FFFFFFFu;

// v in single precision, as the net keeps its intervals and gaps. Through a
// volatile store: the rounding must happen whatever the optimiser makes of
// the round trip (an optimised build was seen to drop it, so that two builds
// made different nets from one input: 0.005 / 0.0025 gave two bars a gap in
// one and one bar in the other).
double SinglePrecision(double v)
{
    volatile float f = static_cast<float>(v);
    return f;
}

// Bars between two neighbouring lines: trunc(interval / size), 0 when the
// size does not lie in (0, interval].
std::uint32_t BarsBetween(double interval, double size)
{
    // The last test keeps the quotient well inside 32 bits for the cast, and the negated forms
    // refuse NaN.
    if (!(size > 0.0) || !(size <= interval) || !(interval / size < 1.0e8))
        return 0;
    return static_cast<std::uint32_t>(interval / size);
}

} // namespace

bool CNettyForBar::Create(CParseXMP::BodyProp& prop)
{
    const std::map<std::string, double>& g = prop.Geometry;
    ElementType = BodyCode::Bars;
    const double A = Value(g, "sectional_area");
    SectionalArea = A;
    const double x0 = Value(g, "x0"), y0 = Value(g, "y0"), z0 = Value(g, "z0");
    const std::int64_t nx = Integer(Value(g, "nb_lines_x")), ny = Integer(Value(g, "nb_lines_y"));
    const std::int64_t nz = Integer(Value(g, "nb_layers_z"));
    if (nx < 1)
        return WrongParameter(*this, "nb_lines_x", "must be a whole number at least 1", Value(g, "nb_lines_x"));
    if (ny < 1)
        return WrongParameter(*this, "nb_lines_y", "must be a whole number at least 1", Value(g, "nb_lines_y"));
    if (nz < 1 || nz > 255)
        return WrongParameter(*this, "nb_layers_z", "must be a whole number from 1 to 255", Value(g, "nb_layers_z"));
    // NX counts the lines that run along x, which lie internal_y apart; NY counts those along y,
    // which lie internal_x apart. An x-line is therefore divided into gaps of internal_x, one
    // between each two y-lines.
    const std::uint32_t NX = static_cast<std::uint32_t>(nx), NY = static_cast<std::uint32_t>(ny),
                        NZ = static_cast<std::uint32_t>(nz);
    const double Ix = SinglePrecision(Value(g, "internal_x")), Iy = SinglePrecision(Value(g, "internal_y")),
                 Iz = SinglePrecision(Value(g, "internal_z"));
    // A single y-line (x-line) has no x (y) bars: its bar count is then 1.
    std::uint32_t Sx = NY > 1 ? BarsBetween(Ix, Value(g, "element_size_x")) : 1;
    std::uint32_t Sy = NX > 1 ? BarsBetween(Iy, Value(g, "element_size_y")) : 1;
    if (Sx == 0)
        return WrongParameter(*this, "element_size_x", "must be above 0, at most internal_x and above internal_x / 1e8",
                              Value(g, "element_size_x"));
    if (Sy == 0)
        return WrongParameter(*this, "element_size_y", "must be above 0, at most internal_y and above internal_y / 1e8",
                              Value(g, "element_size_y"));
    std::uint32_t Sz = 0;
    const double esz = Value(g, "element_size_z");
    // Vertical bars are optional: with one layer or no positive size Sz stays 0 and the layers are
    // not joined.
    if (esz > 0.0 && NZ > 1) {
        Sz = BarsBetween(Iz, esz);
        if (Sz == 0)
            return WrongParameter(*this, "element_size_z", "must be at most internal_z and above internal_z / 1e8", esz);
    }
    // The bars are stretched to fill the gap exactly: a gap of 1.0 and a size of 0.3 give 3 bars
    // of 0.3333. The zero tests above keep these divisions valid.
    const double ex = Ix / Sx, ey = Iy / Sy, ez = Sz > 0 ? Iz / Sz : 0.0;

    // Extension bars below x0 and y0.
    std::uint32_t Tx = 0, Ty = 0;
    double dx = 0.0, dy = 0.0;
    // Ties the attribute names of one side to the variables that receive its bar count and bar
    // length, so that both sides go through the same checks.
    struct Extension
    {
        const char* Dp;
        const char* Length;
        std::uint32_t* T;
        double* D;
    };
    const Extension extensions[2] = {{"extend_x_dp", "extend_x_length", &Tx, &dx},
                                     {"extend_y_dp", "extend_y_length", &Ty, &dy}};
    for (const Extension& e : extensions) {
        const double dp = Value(g, e.Dp);
        if (!(dp > 0.0))
            continue;
        const double length = Value(g, e.Length);
        // The count is truncated but at least 1, and the spacing follows from it: length 0.5 with
        // dp 0.2 gives 2 bars of 0.25, and length 0.1 gives 1 bar of 0.1.
        const std::int64_t t = Integer(length / dp);
        if (t < 0 || t > 255 || !(length > 0.0))
            return WrongParameter(*this, e.Length, std::string("must be above 0 and at most 255 times ") + e.Dp, length);
        *e.T = t == 0 ? 1 : static_cast<std::uint32_t>(t);
        *e.D = length / *e.T;
    }

    // Copies in a row and rows of copies.
    std::uint64_t CC = 0, CL = 0;
    int dC = 0, dL = 0;
    double GC = 0.0, GL = 0.0;
    const double colum = Value(g, "colum_nb_copy");
    // CC is the number of copies beside the base net in its row. Rows are read only when there are
    // such copies, and CL counts the row of the base net too.
    if (colum > 0.0) {
        const std::int64_t cc = Integer(colum);
        if (cc < 1)
            return WrongParameter(*this, "colum_nb_copy", "must be a whole number at least 1", colum);
        CC = static_cast<std::uint64_t>(cc);
        const std::int64_t d = Integer(Value(g, "line_direction"));
        if (d < 0 || d > 2)
            return WrongParameter(*this, "line_direction", "must be one of 0, 1, 2", Value(g, "line_direction"));
        // Copies within a row step along line_direction, and the rows step along colum_direction.
        dC = static_cast<int>(d);
        GC = SinglePrecision(Value(g, "colum_interval"));
        const double line = Value(g, "line_nb_copy");
        if (line > 0.0) {
            const std::int64_t cl = Integer(line);
            if (cl < 1)
                return WrongParameter(*this, "line_nb_copy", "must be a whole number at least 1", line);
            CL = static_cast<std::uint64_t>(cl);
            const std::int64_t e = Integer(Value(g, "colum_direction"));
            if (e < 0 || e > 2)
                return WrongParameter(*this, "colum_direction", "must be one of 0, 1, 2", Value(g, "colum_direction"));
            dL = static_cast<int>(e);
            GL = SinglePrecision(Value(g, "line_interval"));
        }
    }

    // Sizes, checked in 64 bits before anything is built.
    const std::uint64_t Mx = std::uint64_t(NY - 1) * Sx + 1, My = std::uint64_t(NX - 1) * Sy + 1;
    // Nodes of one layer: a crossing belongs to its x-line, so only the points of y-lines between
    // crossings are added. With two lines each way and two bars a gap, Mx = 3 and P = 6 + 2 = 8.
    const std::uint64_t P = NX * Mx + (Sy > 1 ? std::uint64_t(NX - 1) * (Sy - 1) * NY : 0);
    const std::uint64_t Q = NZ * P + (Sz > 1 ? std::uint64_t(NZ - 1) * (Sz - 1) * NX * NY : 0);
    // Bars of one layer: for the same example 2 * 2 + 2 * 2 = 8.
    const std::uint64_t B = NX * (Mx - 1) + NY * (My - 1);
    const std::uint64_t R = NZ * B + std::uint64_t(NZ - 1) * Sz * NX * NY;
    // Number of nets including the base: CC = 3 gives 4 without rows and 8 with CL = 2.
    const std::uint64_t K = CC == 0 ? 1 : (CL == 0 ? 1 + CC : (CC + 1) * CL);
    const std::uint64_t ext = std::uint64_t(NZ) * (Tx * std::uint64_t(NX) + Ty * std::uint64_t(NY));
    // K, Q and R are tested on their own first. The products are reached only when each is below
    // 2^31, so they stay below 2^62 and cannot wrap.
    if (Mx > kMaxCount || My > kMaxCount || P > kMaxCount || Q > kMaxCount || R > kMaxCount || K > kMaxCount ||
        K * Q + ext > kMaxCount || K * R + ext > kMaxCount)
        return InputError("Geometry gives more than 2147483647 nodes or bars: nb_lines_x " + std::to_string(NX) +
                          ", nb_lines_y " + std::to_string(NY) + ", nb_layers_z " + std::to_string(NZ));

    // The bars' mass is density x area x length.
    if (!(A > 0.0))
        return WrongParameter(*this, "sectional_area", "must be a positive number", A);

    if (!RoomFor({{static_cast<double>(K * R + ext), "bars", RecordBytes::Bar},
                  {static_cast<double>(K * Q + ext), "nodes", RecordBytes::Node}}))
        return false;
    NodeCount = static_cast<std::uint32_t>(K * Q + ext);
    ElementCount = static_cast<std::uint32_t>(K * R + ext);
    Nodes.assign(NodeCount, CMPMFENode());
    Bars.assign(ElementCount, CMPMBarElement());

    const double rho = Density;
    // Fills the bar at a given index, lying along one axis. As the indices are explicit, the loops
    // below must cover each range without gaps or overlap.
    auto bar = [&](std::uint64_t index, std::uint64_t a, std::uint64_t b, int axis, double length) {
        double direction[3] = {0.0, 0.0, 0.0};
        direction[axis] = 1.0;
        AllocateBar(static_cast<int>(index), static_cast<int>(a), static_cast<int>(b), direction,
                    rho * A * length / 2.0, A * length, length);
    };
    auto place = [&](std::uint64_t index, double x, double y, double z) {
        double* p = Nodes[index].Position;
        p[0] = x;
        p[1] = y;
        p[2] = z;
    };

    // Nodes of the base net: x-lines, then the y-line interior rows, layer
    // by layer; then the vertical interior levels.
    for (std::uint32_t k = 0; k < NZ; ++k) {
        for (std::uint32_t i = 0; i < NX; ++i)
            for (std::uint64_t s = 0; s < Mx; ++s)
                place(k * P + i * Mx + s, x0 + s * ex, y0 + i * Iy, z0 + k * Iz);
        // With one bar a gap there are no points between crossings, and the divisions by Sy - 1
        // must not be reached.
        if (Sy > 1)
            for (std::uint64_t q = 0; q < std::uint64_t(NX - 1) * (Sy - 1); ++q) {
                // Turns a running row number into a gap and a step inside it, leaving out the
                // crossings. With Sy = 3, row 3 is gap 1, step 2, at y step 5.
                const std::uint64_t gap = q / (Sy - 1), r = q % (Sy - 1) + 1;
                for (std::uint32_t j = 0; j < NY; ++j)
                    place(k * P + NX * Mx + q * NY + j, x0 + j * Ix, y0 + (gap * Sy + r) * ey, z0 + k * Iz);
            }
    }
    // The same numbering for the levels between layers, stored behind the nodes of all NZ layers.
    if (Sz > 1)
        for (std::uint64_t q = 0; q < std::uint64_t(NZ - 1) * (Sz - 1); ++q) {
            const std::uint64_t gap = q / (Sz - 1), r = q % (Sz - 1) + 1;
            for (std::uint32_t i = 0; i < NX; ++i)
                for (std::uint32_t j = 0; j < NY; ++j)
                    place(NZ * P + q * NX * NY + i * NY + j, x0 + j * Ix, y0 + i * Iy, z0 + (gap * Sz + r) * ez);
        }
    // The node at y step u of y-line j in layer k, and at z step u of crossing (i, j).
    auto yStep = [&](std::uint64_t k, std::uint64_t j, std::uint64_t u) -> std::uint64_t {
        // A multiple of Sy is a crossing and belongs to x-line u / Sy, at point j * Sx. Any other
        // step is in an interior row, the inverse of the numbering above: with Sy = 3, step 5
        // gives row 1 * 2 + 2 - 1 = 3. With Sy = 1 every step is a crossing.
        if (u % Sy == 0)
            return k * P + (u / Sy) * Mx + j * Sx;
        return k * P + NX * Mx + ((u / Sy) * (Sy - 1) + u % Sy - 1) * NY + j;
    };
    auto zStep = [&](std::uint64_t i, std::uint64_t j, std::uint64_t u) -> std::uint64_t {
        // A multiple of Sz lies in layer u / Sz at the crossing of x-line i and y-line j; other
        // steps use the levels stored after the layers.
        if (u % Sz == 0)
            return (u / Sz) * P + i * Mx + j * Sx;
        return NZ * P + ((u / Sz) * (Sz - 1) + u % Sz - 1) * NX * NY + i * NY + j;
    };

    // Bars of the base net.
    for (std::uint32_t k = 0; k < NZ; ++k) {
        for (std::uint32_t i = 0; i < NX; ++i)
            for (std::uint64_t s = 0; s + 1 < Mx; ++s)
                bar(k * B + i * (Mx - 1) + s, k * P + i * Mx + s, k * P + i * Mx + s + 1, 0, ex);
        // Bars along y go step by step, across all y-lines at each step. A single x-line gives My
        // = 1, so there are none.
        for (std::uint64_t r = 0; r + 1 < My; ++r)
            for (std::uint32_t j = 0; j < NY; ++j)
                bar(k * B + NX * (Mx - 1) + r * NY + j, yStep(k, j, r), yStep(k, j, r + 1), 1, ey);
    }
    if (Sz > 0)
        for (std::uint64_t r = 0; r < std::uint64_t(Sz) * (NZ - 1); ++r)
            for (std::uint32_t i = 0; i < NX; ++i)
                for (std::uint32_t j = 0; j < NY; ++j)
                    bar(NZ * B + r * NX * NY + i * NY + j, zStep(i, j, r), zStep(i, j, r + 1), 2, ez);

    // Copies of the base net, row by row.
    const double E[3] = {(NY - 1) * Ix, (NX - 1) * Iy, (NZ - 1) * Iz};
    // The base net is number 0, so copies start at 1. Number m owns the nodes from m * Q and the
    // bars from m * R.
    std::uint64_t m = 1;
    const std::uint64_t rows = CL == 0 ? 1 : CL;
    for (std::uint64_t L = 0; L < rows && CC > 0; ++L)
        for (std::uint64_t c = (L == 0 ? 1 : 0); c <= CC; ++c, ++m) {
            double shift[3] = {0.0, 0.0, 0.0};
            // The interval is the clear gap between nets, so the net's own extent is added: extent
            // 2 and interval 0.5 move copy 2 by 5. The two shifts add up when both directions are
            // the same axis.
            shift[dC] += c * (GC + E[dC]);
            shift[dL] += L * (GL + E[dL]);
            for (std::uint64_t n = 0; n < Q; ++n) {
                const CMPMFENode& from = Nodes[n];
                CMPMFENode& to = Nodes[m * Q + n];
                for (int a = 0; a < 3; ++a)
                    to.Position[a] = from.Position[a] + shift[a];
                // AllocateBar is not called for copies, so the mass and element count of each node
                // have to be taken over here.
                to.Mass = from.Mass;
                to.ElementCount = from.ElementCount;
            }
            for (std::uint64_t e = 0; e < R; ++e) {
                const CMPMBarElement& from = Bars[e];
                CMPMBarElement& to = Bars[m * R + e];
                to.Volume = from.Volume;
                to.Length = from.Length;
                to.Mass = from.Mass;
                for (int a = 0; a < 3; ++a)
                    to.Direction[a] = from.Direction[a];
                // Bar ends are indices into the whole node list; moving them by m * Q makes the
                // copied bar join the copied nodes and not those of the base net.
                to.Node[0] = static_cast<std::uint32_t>(from.Node[0] + m * Q);
                to.Node[1] = static_cast<std::uint32_t>(from.Node[1] + m * Q);
            }
        }

    // Extensions of the base net's lines below x0 and y0.
    const std::uint64_t xNodes = K * Q, yNodes = xNodes + std::uint64_t(NZ) * Tx * NX;
    // The y extensions follow the x extensions by the same offset in both lists, because each
    // extension bar brings exactly one new node.
    const std::uint64_t xBars = K * R, yBars = xBars + std::uint64_t(NZ) * Tx * NX;
    // Step t lies t + 1 bar lengths below x0, as the line's own first node already stands at x0.
    for (std::uint32_t k = 0; k < NZ; ++k)
        for (std::uint32_t t = 0; t < Tx; ++t)
            for (std::uint32_t i = 0; i < NX; ++i)
                place(xNodes + (k * Tx + t) * NX + i, x0 - (t + 1) * dx, y0 + i * Iy, z0 + k * Iz);
    for (std::uint32_t k = 0; k < NZ; ++k)
        for (std::uint32_t t = 0; t < Ty; ++t)
            for (std::uint32_t j = 0; j < NY; ++j)
                place(yNodes + (std::uint64_t(k) * Ty + t) * NY + j, x0 + j * Ix, y0 - (t + 1) * dy, z0 + k * Iz);
    for (std::uint32_t k = 0; k < NZ; ++k)
        for (std::uint32_t t = 0; t < Tx; ++t)
            for (std::uint32_t i = 0; i < NX; ++i) {
                const std::uint64_t node = xNodes + (std::uint64_t(k) * Tx + t) * NX + i;
                // Step 0 joins the first node of x-line i in layer k. Each later step joins the
                // node one step nearer the net, stored NX places earlier.
                bar(xBars + (std::uint64_t(k) * Tx + t) * NX + i, t == 0 ? node : node - NX, t == 0 ? k * P + i * Mx : node,
                    0, dx);
            }
    for (std::uint32_t k = 0; k < NZ; ++k)
        for (std::uint32_t t = 0; t < Ty; ++t)
            for (std::uint32_t j = 0; j < NY; ++j) {
                const std::uint64_t node = yNodes + (std::uint64_t(k) * Ty + t) * NY + j;
                bar(yBars + (std::uint64_t(k) * Ty + t) * NY + j, t == 0 ? node : node - NY, t == 0 ? k * P + j * Sx : node,
                    1, dy);
            }
    return true;
}
