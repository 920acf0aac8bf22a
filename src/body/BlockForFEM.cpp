#include "body/BlockForFEM.h"

#include "body/HexahedronMesh.h"
#include "input/InputCheck.h"

#include <algorithm>
#include <cmath>

namespace {

double Value(const std::map<std::string, double>& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

// Largest node count a block may have: node indices must stay in 31 bits.
constexpr double MaxNodes = 2147483648.0;

} // namespace

CBlockForFEM::CBlockForFEM()
{
    TypeName = "BlockForFEM";
}

bool CBlockForFEM::Create(CParseXMP::BodyProp& prop)
{
    const std::map<std::string, double>& g = prop.Geometry;
    const double corner[3] = {Value(g, "x0"), Value(g, "y0"), Value(g, "z0")};
    const double length[3] = {Value(g, "lx"), Value(g, "ly"), Value(g, "lz")};
    const double dp = Value(g, "dp");

    // Nodes per axis: trunc(l / dp + 1), the spacing kept exactly. A length
    // within round-off of a whole number of elements (0.3 / 0.1 reads as
    // 2.9999999999999996) counts as that number, not one element fewer.
    if (!(dp > 0.0 && std::isfinite(dp)))
        return InputError("Geometry dp must be a positive number", dp);
    static const char* const Lengths[3] = {"lx", "ly", "lz"};
    static const char* const Corners[3] = {"x0", "y0", "z0"};
    double count[3] = {0.0, 0.0, 0.0};
    for (int a = 0; a < 3; ++a) {
        if (!(length[a] >= 0.0 && std::isfinite(length[a])))
            return InputError(std::string("Geometry ") + Lengths[a] + " must be a number at least 0", length[a]);
        if (!std::isfinite(corner[a]))
            return InputError(std::string("Geometry ") + Corners[a] + " is not a finite number", corner[a]);
        const double cells = length[a] / dp;
        const double whole = std::nearbyint(cells);
        count[a] = (std::fabs(cells - whole) <= 1e-9 * std::max(1.0, whole) ? whole : std::trunc(cells)) + 1.0;
    }
    if (!(count[0] * count[1] * count[2] <= MaxNodes))
        return InputError("Geometry gives more than 2147483648 nodes: dp is too small for the size", dp);
    const bool solid = count[0] > 1.0 && count[1] > 1.0 && count[2] > 1.0;
    // A length shorter than dp gives one layer of nodes on that axis and no
    // element: the warning after Create names the length.
    for (int a = 0; a < 3 && !solid; ++a) {
        if (count[a] > 1.0)
            continue;
        const std::string key = Lengths[a];
        if (g.find(key) == g.end())
            EmptyReason = "it has no " + key;
        else if (!(length[a] > 0.0))
            EmptyReason = "its " + key + " is " + InputCheck::Text(length[a]);
        else
            EmptyReason = "dp " + InputCheck::Text(dp) + " is more than its " + key + " " + InputCheck::Text(length[a]);
        break;
    }
    // A solid block whose length is not a whole number of elements is built
    // shorter, to the last whole element: said once, after Create, with the
    // lengths asked and built.
    for (int a = 0; a < 3 && solid; ++a) {
        const double built = (count[a] - 1.0) * dp;
        if (length[a] - built <= 1e-9 * length[a])
            continue;
        CreateWarning += std::string(CreateWarning.empty() ? "" : ", ") + Lengths[a] + " " +
                         InputCheck::Text(built) + " of the " + InputCheck::Text(length[a]) + " asked";
    }
    if (!CreateWarning.empty())
        CreateWarning = "is built shorter, to whole elements of dp " + InputCheck::Text(dp) + ": " + CreateWarning;
    // Only counting: the nodes (of elements) in the grid box and outside it,
    // axis by axis as the lattice places them, none made.
    if (CountOnly && CutToGrid) {
        ElementType = BodyCode::Hexahedra;
        if (!solid)
            return true;
        double inside = 1.0;
        for (int a = 0; a < 3; ++a) {
            double k = 0.0;
            for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count[a]); ++i) {
                const double x = corner[a] + i * dp;
                k += x >= GridBox[2 * a] && x <= GridBox[2 * a + 1] ? 1.0 : 0.0;
            }
            inside *= k;
        }
        InsideAtSetUp = static_cast<std::uint64_t>(inside);
        OutsideAtSetUp = static_cast<std::uint64_t>(count[0] * count[1] * count[2] - inside);
        return true;
    }
    if (!RoomFor({{solid ? (count[0] - 1.0) * (count[1] - 1.0) * (count[2] - 1.0) : 0.0, "elements",
                   RecordBytes::Hexahedron},
                  {count[0] * count[1] * count[2], "nodes", RecordBytes::Node}}))
        return false;
    const std::uint32_t nx = static_cast<std::uint32_t>(count[0]);
    const std::uint32_t ny = static_cast<std::uint32_t>(count[1]);
    const std::uint32_t nz = static_cast<std::uint32_t>(count[2]);

    ElementType = BodyCode::Hexahedra;
    Nodes.reserve(static_cast<std::size_t>(nx) * ny * nz);
    for (std::uint32_t k = 0; k < nz; ++k)
        for (std::uint32_t j = 0; j < ny; ++j)
            for (std::uint32_t i = 0; i < nx; ++i)
                HexahedronMesh::AddNode(*this, corner[0] + i * dp, corner[1] + j * dp, corner[2] + k * dp);

    if (nx > 1 && ny > 1 && nz > 1) {
        Hexahedra.reserve(static_cast<std::size_t>(nx - 1) * (ny - 1) * (nz - 1));
        const std::uint32_t nxy = nx * ny;
        for (std::uint32_t k = 0; k + 1 < nz; ++k)
            for (std::uint32_t j = 0; j + 1 < ny; ++j)
                for (std::uint32_t i = 0; i + 1 < nx; ++i) {
                    const std::uint32_t n = i + nx * j + nxy * k;
                    const std::uint32_t nodes[8] = {n,       n + 1,       n + nx + 1,       n + nx,
                                                    n + nxy, n + nxy + 1, n + nxy + nx + 1, n + nxy + nx};
                    HexahedronMesh::AddElement(*this, nodes);
                }
    }
    return HexahedronMesh::Finish(*this, prop);
}
