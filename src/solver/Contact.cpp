#include "solver/Contact.h"

#include "solver/contact/ContactCommon.h"
#include "solver/contact/PointWalks.h"

#include "body/Body.h"
#include "domain/ConsoleStream.h"
#include "domain/Domain.h"
#include "domain/GZFile.h"
#include "domain/Grid.h"
#include "input/ParseXMP.h"
#include "material/MatGeneric.h"
#include "material/MatIsotropic.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

using ContactDetail::ComponentOf;
using ContactDetail::kEps;
using ContactDetail::PairOf;
using ContactDetail::StateMap;

namespace {

bool KeyIs(const std::map<std::string, double>& m, const char* key, double value)
{
    auto it = m.find(key);
    return it != m.end() && it->second == value;
}

double KeyValue(const std::map<std::string, double>& m, const char* key)
{
    auto it = m.find(key);
    return it != m.end() ? it->second : 0.0;
}

// A structural node closer than this share of a half cell to a node plane
// has no side of it for its body's mass gradient (PlacesAroundNodePlanes).
const double kSidesOfPlane = 1.0e-5;

// A structural node closer than this share of a half cell to a node plane
// lies on it: closer than rounding in its position or in the grid's can
// tell.
const double kOnNodePlane = 1.0e-9;

// The cell and natural coordinates of a bar or membrane node for its
// component's mass gradient: a node on a node plane counts in the cell above
// it along that axis, as a node exactly there does, whichever side rounding
// put it. The trilinear gradient jumps across the plane: two bodies' nodes
// at one place would otherwise add opposite sideways gradients wherever
// rounding drift (a few ulps) took one of them across. (GIMP gradients are
// continuous; a cell the grid does not hold keeps the node where it is.)
inline void CellAboveNodePlanes(const CGrid& grid, double (&natural)[3], unsigned& cell)
{
    if (grid.GIMP)
        return;
    const unsigned ix = cell % grid.NumCellX, iy = (cell / grid.NumCellX) % grid.NumCellY, iz = cell / grid.NumCellXY;
    const unsigned index[3] = {ix, iy, iz};
    const unsigned count[3] = {grid.NumCellX, grid.NumCellY, grid.NumCellZ};
    const unsigned stride[3] = {1u, grid.NumCellX, grid.NumCellXY};
    for (int d = 0; d < 3; ++d) {
        if (!(natural[d] > 1.0 - kOnNodePlane) || index[d] + 1 >= count[d])
            continue;
        const unsigned above = cell + stride[d];
        if (above >= grid.NumCell || !grid.Cells[above])
            continue;
        cell = above;
        natural[d] -= 2.0;
    }
}

// The places of a bar or membrane node for its component's mass gradient:
// the cell above its node planes (CellAboveNodePlanes) and, for each axis
// of `sides` (bit d for axis d) along which it lies on a node plane, the
// cell below as well, each place to count with the same weight. A sheet or
// line lying on a node plane has no side there: its gradient across the
// plane is the mean of the two one-sided ones, none at the plane's nodes,
// where all its mass is. Taken from the cell above alone, it pointed as a
// body above the sheet does, and a body striking the sheet (or a net of bar
// lines) from above found no normal between them and went through. A
// membrane takes both sides along every axis; a bar node only along the
// axes across which every bar at it lies on the node's plane
// (BarNodeSides): a bar line's end node on a plane across the line keeps
// the one-sided gradient along the line that two lines meeting head on
// need (with both sides they passed through each other 0.01 of a cell off
// a node line). Returns the number of places (1 to 8).
inline unsigned PlacesAroundNodePlanes(const CGrid& grid, const double (&natural)[3], unsigned cell, unsigned sides,
                                       double (&places)[8][3], unsigned (&cells)[8])
{
    double at[3] = {natural[0], natural[1], natural[2]};
    unsigned c = cell;
    CellAboveNodePlanes(grid, at, c);
    places[0][0] = at[0];
    places[0][1] = at[1];
    places[0][2] = at[2];
    cells[0] = c;
    unsigned count = 1;
    if (grid.GIMP || (sides & 7u) == 0)
        return count;
    unsigned index[3] = {c % grid.NumCellX, (c / grid.NumCellX) % grid.NumCellY, c / grid.NumCellXY};
    const unsigned counts[3] = {grid.NumCellX, grid.NumCellY, grid.NumCellZ};
    const unsigned stride[3] = {1u, grid.NumCellX, grid.NumCellXY};
    // Nodes made in single precision (bar nets) lie a rounding of their
    // coordinate off the plane they were put on: within kSidesOfPlane of a
    // half cell they count on it, exactly.
    bool onPlane[3] = {false, false, false};
    for (int d = 0; d < 3; ++d) {
        if (!(sides & (1u << d)))
            continue;
        if (places[0][d] > 1.0 - kSidesOfPlane && index[d] + 1 < counts[d] && c + stride[d] < grid.NumCell &&
            grid.Cells[c + stride[d]]) {
            c += stride[d];
            ++index[d];
            places[0][d] = -1.0;
        }
        onPlane[d] = places[0][d] < -1.0 + kSidesOfPlane && index[d] > 0;
        if (onPlane[d])
            places[0][d] = -1.0;
    }
    cells[0] = c;
    for (int d = 0; d < 3; ++d) {
        if (!onPlane[d])
            continue;
        const unsigned added = count;
        for (unsigned k = 0; k < added; ++k) {
            const unsigned below = cells[k] - stride[d];
            if (below >= grid.NumCell || !grid.Cells[below])
                continue;
            places[count][0] = places[k][0];
            places[count][1] = places[k][1];
            places[count][2] = places[k][2];
            places[count][d] = 1.0;
            cells[count++] = below;
        }
    }
    return count;
}

// Marks in across[i] (bit d for axis d) the axes along which a bar at node
// i of a bar body leaves the node's place by more than twice the band
// within which a node counts on a node plane (kSidesOfPlane of a half
// cell): the axes along which the node keeps its one-sided gradient. A
// node whose bars all lie in the plane across an axis takes both sides of
// it (PlacesAroundNodePlanes); an eroded bar joins nothing.
void BarNodeSides(const CBody& body, const CGrid& grid, std::vector<std::uint8_t>& across)
{
    across.assign(body.Nodes.size(), 0);
    const double band[3] = {kSidesOfPlane * grid.DCell[0], kSidesOfPlane * grid.DCell[1],
                            kSidesOfPlane * grid.DCell[2]};
    for (const CMPMBarElement& bar : body.Bars) {
        if (bar.Eroded || bar.Node[0] >= across.size() || bar.Node[1] >= across.size())
            continue;
        const double* a = body.Nodes[bar.Node[0]].Position;
        const double* b = body.Nodes[bar.Node[1]].Position;
        std::uint8_t bits = 0;
        for (int d = 0; d < 3; ++d)
            if (!(std::fabs(a[d] - b[d]) <= band[d]))
                bits = static_cast<std::uint8_t>(bits | (1u << d));
        across[bar.Node[0]] |= bits;
        across[bar.Node[1]] |= bits;
    }
}

// Adds a point's mass gradient at a node to the body's normal there, and
// its size to the sums that judge the normal.
inline void AddToNormal(CContactGridNodeProperty& s, double gx, double gy, double gz)
{
    s.Normal[0] += gx;
    s.Normal[1] += gy;
    s.Normal[2] += gz;
    s.NormalTerms[0] += std::fabs(gx);
    s.NormalTerms[1] += std::fabs(gy);
    s.NormalTerms[2] += std::fabs(gz);
}

} // namespace

// --- set-up ------------------------------------------------------------------------

double CContact::FrictionOf(std::uint16_t a, std::uint16_t b) const
{
    const std::uint16_t ma = a < ComponentMaterial.size() ? ComponentMaterial[a] : 0;
    const std::uint16_t mb = b < ComponentMaterial.size() ? ComponentMaterial[b] : 0;
    if (ma >= Friction.size() || mb >= Friction[ma].size())
        return 0.0;
    return Friction[ma][mb];
}

void CContact::Initial(CParseXMP* input, CDomain* domain)
{
    AutoNormalVectorWeight = KeyIs(input->Contact, "auto_normal_vector_weight", 1.0);
    ComNum = static_cast<std::uint16_t>(input->ComponentNum);
    MatNum = static_cast<std::uint16_t>(input->Materials.size());

    // Input weights: a table of ComNum+1 entries always (component 0 gets
    // the parser's first entry, -16000).
    if (!AutoNormalVectorWeight) {
        ComWeight.assign(ComNum + 1u, 0);
        for (unsigned c = 0; c <= ComNum; ++c) {
            if (c < input->NormalVectorWeight.size())
                ComWeight[c] = static_cast<std::int16_t>(static_cast<std::uint16_t>(input->NormalVectorWeight[c]));
            else if (c == 0)
                ComWeight[c] = -16000;
        }
    }

    // Component materials; every entry starts at 0 (no material).
    ComponentMaterial.assign(ComNum + 1u, 0);
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (body.ComIDForContact < ComponentMaterial.size())
            ComponentMaterial[body.ComIDForContact] = body.MatID;
    }

    Friction.assign(MatNum + 1u, std::vector<double>(MatNum + 1u, 0.0));
    for (const CParseXMP::FrictionCoefficient& f : input->Frictions) {
        auto i = input->MaterialIndex.find(f.mat1);
        auto k = input->MaterialIndex.find(f.mat2);
        if (i == input->MaterialIndex.end() || k == input->MaterialIndex.end())
            continue;
        const int a = i->second, c = k->second;
        if (a < 0 || c < 0 || a > MatNum || c > MatNum)
            continue;
        Friction[a][c] = f.value;
        Friction[c][a] = f.value;
    }

    ContactTimeStep = KeyIs(input->Contact, "contact_time_step", 1.0);

    if (AutoNormalVectorWeight) {
        // Ranking of the materials: ascending key, equal keys in input order.
        std::vector<std::pair<double, unsigned>> rank;
        for (unsigned m = 0; m < domain->MaterialNum; ++m) {
            const CMatGeneric* mat = domain->Materials[m];
            double key = 0.0;
            if (mat->ModelName.compare(0, 4, "ISO-") == 0) {
                if (const CMatIsotropic* iso = dynamic_cast<const CMatIsotropic*>(mat))
                    key = iso->Young;
            } else if (mat->ModelName == "Incompressible Mooney-Rivlin Rubber") {
                key = std::numeric_limits<double>::max();
            }
            rank.emplace_back(key, m + 1);
        }
        std::stable_sort(rank.begin(), rank.end(),
                         [](const std::pair<double, unsigned>& x, const std::pair<double, unsigned>& y) {
                             return x.first < y.first;
                         });
        std::vector<unsigned> position(domain->MaterialNum + 1u, 0);
        for (unsigned r = 0; r < rank.size(); ++r)
            position[rank[r].second] = r + 1;
        ComWeight.assign(ComNum + 1u, 0);
        ComWeight[0] = static_cast<std::int16_t>(static_cast<std::uint16_t>(32768u));
        for (unsigned b = 0; b < domain->BodyNum; ++b) {
            const CBody& body = *domain->Bodies[b];
            if (body.ComIDForContact >= ComWeight.size() || body.MatID > domain->MaterialNum)
                continue;
            ComWeight[body.ComIDForContact] =
                static_cast<std::int16_t>(static_cast<std::uint16_t>(32768u + position[body.MatID]));
        }
    }
}

void CMPMContact::Initial(CParseXMP* input, CDomain* domain)
{
    CContact::Initial(input, domain);
    ExcludeFailureNormal = KeyIs(input->Contact, "normal_vector_excluding_failure_particle", 1.0);
    if (KeyIs(input->Contact, "failure_to_component", 1.0)) {
        FailureToComponent = true;
        ComponentMaterial[0] = 0;
    }
    if (FailureToComponent)
        ExcludeFailureNormal = true;
    const double type = KeyValue(input->Contact, "distance_type");
    // Truncated toward zero and kept in 8 bits; above 2 means 0.
    long long t = std::isfinite(type) && std::fabs(type) < 9.0e18 ? static_cast<long long>(type) : 0;
    DistanceType = static_cast<std::uint8_t>(t & 0xFF);
    if (DistanceType > 2)
        DistanceType = 0;
    MinDistance = KeyValue(input->Contact, "min_distance");
    if (!(MinDistance >= 0.0))
        MinDistance = 0.0;
    if (DistanceType == 1 && MinDistance < 0.5) {
        MinDistance = 0.5;
        Tolva::ConsoleStream() << "MinBoundaryDistance was reset to 0.5 because the ContactDistanceType is 1" << std::endl;
    }
    RecordContactForce = KeyIs(input->Contact, "record_contact_force", 1.0);
}

// --- restart record ---------------------------------------------------------------

bool CContact::Serialize(CDatabaseFile& f)
{
    f.WriteNameAndType("MatNum", CDatabaseFile::TypeInt32);
    f.WriteInt32(MatNum);
    f.WriteNameAndType("ComNum", CDatabaseFile::TypeInt32);
    f.WriteInt32(ComNum);
    f.WriteNameAndType("ComWeight", CDatabaseFile::TypeGroup);
    f.BeginWritingGroup();
    for (unsigned c = 0; c <= ComNum; ++c)
        f.WriteInt32(WeightOf(static_cast<std::uint16_t>(c)));
    f.EndWritingGroup();
    f.WriteNameAndType("ComponentMaterial", CDatabaseFile::TypeGroup);
    f.BeginWritingGroup();
    for (unsigned c = 0; c <= ComNum; ++c)
        f.WriteInt32(c < ComponentMaterial.size() ? ComponentMaterial[c] : 0);
    f.EndWritingGroup();
    f.WriteNameAndType("Friction", CDatabaseFile::TypeGroup);
    f.BeginWritingGroup();
    for (unsigned i = 0; i <= MatNum; ++i)
        for (unsigned k = 0; k <= MatNum; ++k)
            f.WriteFloat64(i < Friction.size() && k < Friction[i].size() ? Friction[i][k] : 0.0);
    f.EndWritingGroup();
    f.WriteNameAndType("ContactTimeStep", CDatabaseFile::TypeBool);
    f.WriteBool(ContactTimeStep);
    f.WriteNameAndType("End", CDatabaseFile::TypeEnd);
    return !f.Fail() && !f.WriteFailed();
}

namespace {
// Reads a group head and checks that it holds exactly the expected bytes.
bool GroupOfLength(CDatabaseFile& f, std::uint64_t expected)
{
    const std::uint32_t low = f.ReadUInt32();
    const std::uint32_t high = f.ReadUInt32();
    return !f.Fail() && high == 0 && low == expected;
}
} // namespace

bool CContact::Unserialize(CDatabaseFile& f)
{
    std::string name;
    CDatabaseFile::DataType type;
    bool haveCom = false, haveMat = false;
    while (f.ReadNameAndType(name, type)) {
        if (name == "End" && type == CDatabaseFile::TypeEnd)
            break;
        if (name == "MatNum" && type == CDatabaseFile::TypeInt32) {
            const std::int32_t count = f.ReadInt32();
            if (f.Fail() || count < 0 || static_cast<std::uint32_t>(count) > MaterialLimit)
                return false;
            MatNum = static_cast<std::uint16_t>(count);
            haveMat = true;
        } else if (name == "ComNum" && type == CDatabaseFile::TypeInt32) {
            ComNum = static_cast<std::uint16_t>(f.ReadInt32());
            haveCom = true;
            ComWeight.assign(ComNum + 1u, 0);
            ComWeight[0] = -16000;
            ComponentMaterial.assign(ComNum + 1u, 0);
        } else if (name == "ComWeight" && type == CDatabaseFile::TypeGroup && haveCom) {
            if (!GroupOfLength(f, 4ull * (ComNum + 1u)))
                return false;
            for (unsigned c = 0; c <= ComNum; ++c)
                ComWeight[c] = static_cast<std::int16_t>(static_cast<std::uint16_t>(f.ReadInt32() & 0xFFFF));
        } else if (name == "ComponentMaterial" && type == CDatabaseFile::TypeGroup && haveCom) {
            if (!GroupOfLength(f, 4ull * (ComNum + 1u)))
                return false;
            for (unsigned c = 0; c <= ComNum; ++c)
                ComponentMaterial[c] = static_cast<std::uint16_t>(f.ReadInt32());
        } else if (name == "Friction" && type == CDatabaseFile::TypeGroup && haveMat) {
            const std::uint64_t n = MatNum + 1ull;
            if (!GroupOfLength(f, 8ull * n * n))
                return false;
            Friction.assign(n, std::vector<double>(n, 0.0));
            for (std::uint64_t i = 0; i < n && !f.Fail(); ++i)
                for (std::uint64_t k = 0; k < n; ++k)
                    Friction[i][k] = f.ReadFloat64();
        } else if (name == "ContactTimeStep" && type == CDatabaseFile::TypeBool) {
            ContactTimeStep = f.ReadBool();
        } else {
            f.SkipData(type);
        }
        if (f.Fail())
            return false;
    }
    if (f.Fail() || !haveCom || !haveMat)
        return false;
    if (Friction.size() != MatNum + 1u)
        Friction.assign(MatNum + 1u, std::vector<double>(MatNum + 1u, 0.0));
    return true;
}

bool CMPMContact::Serialize(CDatabaseFile& f)
{
    const std::uint8_t raw[3] = {static_cast<std::uint8_t>(ExcludeFailureNormal ? 1 : 0),
                                 static_cast<std::uint8_t>(FailureToComponent ? 1 : 0), DistanceType};
    f.WriteUInt8(raw[0]);
    f.WriteUInt8(raw[1]);
    f.WriteUInt8(raw[2]);
    f.WriteFloat64(MinDistance);
    return CContact::Serialize(f);
}

bool CMPMContact::Unserialize(CDatabaseFile& f)
{
    ExcludeFailureNormal = f.ReadUInt8() != 0;
    FailureToComponent = f.ReadUInt8() != 0;
    DistanceType = f.ReadUInt8();
    MinDistance = f.ReadFloat64();
    if (f.Fail())
        return false;
    if (DistanceType > 2)
        DistanceType = 0;
    if (!std::isfinite(MinDistance) || MinDistance < 0.0)
        MinDistance = 0.0;
    if (!CContact::Unserialize(f))
        return false;
    MaxContactVelocity[0] = MaxContactVelocity[1] = MaxContactVelocity[2] = 0.0;
    RecordContactForce = false;
    return true;
}

// --- contact nodes and normals -----------------------------------------------------

void CMPMContact::ComponentContactCondition(CDomain* domain)
{
    if (RecordContactForce)
        ContactForce[0] = ContactForce[1] = ContactForce[2] = 0.0;
    m_GatherStressForce = HoldWhilePressed && !CorrectsAfterIntegration();
    ComponentContactConditionPart123(domain);
    ComponentContactConditionPart45(domain);
    ClearGatheredStressForce(domain->Grid);
}

void CMPMContact::ClearGatheredStressForce(CGrid* grid)
{
    if (!m_GatherStressForce)
        return;
    m_GatherStressForce = false;
    for (unsigned id : ContactNodes) {
        StateMap& map = grid->Nodes[id]->GetContactProp()->Map;
        for (std::uint16_t k = map.begin(); k < map.end(); ++k) {
            double* f = map.GetValue(k)->Force;
            f[0] = f[1] = f[2] = 0.0;
        }
    }
}

void CMPMContact::ComponentContactConditionPart123(CDomain* domain)
{
    CGrid* grid = domain->Grid;
    ContactNodes.clear();
    // The follow pass reads the particles' cubes (ParticlesReachSurface).
    m_GatherExtent = m_GatherStressForce || ContactOnlyWhereTouching || ParticlesFollowHexahedra || AnyHanding();
    // Only the contact node class keeps several velocity fields.
    if (!grid->Contact)
        return;
    const double cutoff = grid->MassCutOff;
    const std::size_t scan = CandidateNodes ? CandidateNodes->size() : grid->NumNode;
    for (std::size_t j = 0; j < scan; ++j) {
        const std::uint32_t i = CandidateNodes ? (*CandidateNodes)[j] : static_cast<std::uint32_t>(j);
        if (i >= grid->NumNode)
            continue;
        CGridPoint* node = grid->Nodes[i];
        if (!node)
            continue;
        CContactProperty* cp = static_cast<CGridNodeForContact*>(node)->ContactProp;
        if (!cp || cp->Map.size() < 2)
            continue;
        unsigned count = 0;
        StateMap& map = cp->Map;
        for (std::uint16_t k = map.begin(); k < map.end(); ++k) {
            CContactGridNodeProperty* s = map.GetValue(k);
            if (s->ParticleExist && s->Mass > cutoff) {
                s->MayContact = true;
                ++count;
            }
        }
        if (count < 2)
            continue;
        cp->ContactComs = static_cast<std::uint8_t>(std::min(count, 255u));
        for (std::uint16_t k = map.begin(); k < map.end(); ++k)
            if (map.GetValue(k)->MayContact)
                map.GetValue(k)->PrePrepareForContact();
        ContactNodes.push_back(i);
    }
    if (ContactNodes.empty())
        return;

    // Contact cells: the existing cells around every contact node.
    // The marks follow the cell records' flags: a mark stays while its cell
    // still carries the flag (the grid clears the flags with the cells).
    m_ContactCellMark.Grow(grid->NumCell);
    std::size_t kept = 0;
    for (unsigned c : m_MarkedCells) {
        if (c >= m_ContactCellMark.size())
            continue;
        if (c < grid->NumCell && grid->Cells[c] && grid->Cells[c]->ContactFlag)
            m_MarkedCells[kept++] = c;
        else
            m_ContactCellMark[c] = 0;
    }
    m_MarkedCells.resize(kept);
    for (unsigned id : ContactNodes) {
        const unsigned jx = id % grid->NumNodeX;
        const unsigned jy = (id / grid->NumNodeX) % grid->NumNodeY;
        const unsigned jz = id / grid->NumNodeXY;
        for (unsigned dz = 0; dz < 2; ++dz)
            for (unsigned dy = 0; dy < 2; ++dy)
                for (unsigned dx = 0; dx < 2; ++dx) {
                    if (jx < dx || jy < dy || jz < dz)
                        continue;
                    const unsigned ix = jx - dx, iy = jy - dy, iz = jz - dz;
                    if (ix >= grid->NumCellX || iy >= grid->NumCellY || iz >= grid->NumCellZ)
                        continue;
                    const unsigned ci = ix + grid->NumCellX * iy + grid->NumCellXY * iz;
                    CBrickCell* c = grid->Cells[ci];
                    if (c) {
                        grid->MarkCell(ci, c);
                        c->ContactFlag = true;
                        if (!m_ContactCellMark[ci]) {
                            m_ContactCellMark[ci] = 1;
                            m_MarkedCells.push_back(ci);
                        }
                    }
                }
    }

    // Component normals: volume-weighted shape gradients of the points near
    // each contact node.
    std::uint8_t count = 0;
    // Adds one point's volume-weighted shape gradients to the normals of its
    // component at the contact nodes around it (and, when gathered, the
    // force of its present stress through the same gradients).
    auto addNormal = [&](const CParticle& p, const CBody& body) {
        grid->linearShape(p.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 1, p.Cell);
        const std::uint16_t com = ComponentOf(p, body);
        const double w = p.Volume;
        double sxx, syy, szz, sxy, syz, sxz;
        CBody::PointStress(p, m_GatherStressForce && body.HasDeviatoricSlots(), sxx, syy, szz, sxy, syz, sxz);
        const double r = m_GatherExtent ? 0.5 * std::cbrt(w) : 0.0;
        const double low[3] = {p.Position[0] - r, p.Position[1] - r, p.Position[2] - r};
        const double high[3] = {p.Position[0] + r, p.Position[1] + r, p.Position[2] + r};
        for (unsigned k = 0; k < count; ++k) {
            // A contact grid's nodes are all of the contact node class.
            CGridPoint* nd = grid->Nodes[NodeIds[k]];
            CContactProperty* cp = nd ? static_cast<CGridNodeForContact*>(nd)->ContactProp : nullptr;
            if (!cp)
                continue;
            CContactGridNodeProperty* s = cp->Map.find(com);
            if (!s || !s->Normal)
                continue;
            AddToNormal(*s, w * ShapeDx[k], w * ShapeDy[k], w * ShapeDz[k]);
            if (m_GatherExtent) {
                bool near = true;
                for (int d = 0; d < 3; ++d) {
                    s->Extent[d] = std::min(s->Extent[d], low[d]);
                    s->Extent[d + 3] = std::max(s->Extent[d + 3], high[d]);
                    near = near && std::fabs(p.Position[d] - nd->Position[d]) <= 0.5 * grid->DCell[d];
                }
                if (near)
                    for (int d = 0; d < 3; ++d) {
                        s->NearExtent[d] = std::min(s->NearExtent[d], low[d]);
                        s->NearExtent[d + 3] = std::max(s->NearExtent[d + 3], high[d]);
                    }
            }
            if (m_GatherStressForce) {
                s->Force[0] -= w * (ShapeDx[k] * sxx + ShapeDy[k] * sxy + ShapeDz[k] * sxz);
                s->Force[1] -= w * (ShapeDx[k] * sxy + ShapeDy[k] * syy + ShapeDz[k] * syz);
                s->Force[2] -= w * (ShapeDx[k] * sxz + ShapeDy[k] * syz + ShapeDz[k] * szz);
            }
        }
    };
    std::fill(m_ComponentKind.begin(), m_ComponentKind.end(), 0);
    std::fill(m_ComponentDensity.begin(), m_ComponentDensity.end(), -1.0);
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        CBody& body = *domain->Bodies[b];
        if (body.Deactive)
            continue;
        const bool structural = body.ElementType >= 1 && body.ElementType <= 99 && !body.NodeComponentFlag;
        if (body.ComIDForContact >= m_ComponentKind.size())
            m_ComponentKind.resize(body.ComIDForContact + 1u, 0);
        // A hexahedron body whose elements have all converted meets others
        // as a particle body: typed as hexahedra, two such cubes were held
        // by the hexahedron pairs' joint solve, which judges a side with no
        // hybrid node by its nodal velocity, and parted gaining (Johnson-Cook
        // cubes at +-1 km/s: 1.047 of the start at 2 us, 1.095 at 6 us).
        const bool particles = body.ElementType == 0 || body.AllElementsConverted();
        m_ComponentKind[body.ComIDForContact] |=
            structural ? 1 : (particles ? 2 : (body.ElementType == 101 ? 14 : 22));
        if (body.ComIDForContact >= m_ComponentDensity.size())
            m_ComponentDensity.resize(body.ComIDForContact + 1u, -1.0);
        const double rho = body.MatID >= 1 && body.MatID <= domain->MaterialNum && domain->Materials[body.MatID - 1]
                               ? domain->Materials[body.MatID - 1]->Dens
                               : 0.0;
        double& known = m_ComponentDensity[body.ComIDForContact];
        known = known < 0.0 ? rho : (known == rho ? rho : 0.0);
        if (body.ElementType == 101)
            HexahedronFacePass(domain, body);
        if (body.ElementType == 0 || body.ElementType == 101) {
            ForEachPointInContactCells(grid, body, b, [&](CParticle& p) { addNormal(p, body); });
        } else if (body.ElementType >= 1 && body.ElementType <= 99 && !body.NodeComponentFlag) {
            const bool bars = body.ElementType == BodyCode::Bars;
            if (bars)
                BarNodeSides(body, *grid, m_BarNodeAcross);
            for (std::size_t i = 0; i < body.Nodes.size(); ++i) {
                CMPMFENode& node = body.Nodes[i];
                if (node.ElementCount < 1 || node.OutOfGrid)
                    continue;
                if (node.Cell >= grid->NumCell)
                    continue;
                const CBrickCell* cell = grid->Cells[node.Cell];
                if (!cell || !cell->ContactFlag)
                    continue;
                double places[8][3];
                unsigned cells[8];
                const unsigned sides = body.ElementType == BodyCode::Membranes ? 7u
                                       : bars ? (~static_cast<unsigned>(m_BarNodeAcross[i]) & 7u)
                                              : 0u;
                const unsigned nPlaces =
                    PlacesAroundNodePlanes(*grid, node.NaturalCoord, node.Cell, sides, places, cells);
                const double w = node.Mass / nPlaces;
                // A body that hands its exchanges on is a sheet of no
                // thickness at its nodes (HandedApart).
                const bool extent = m_GatherExtent && Handing(body.ComIDForContact);
                for (unsigned q = 0; q < nPlaces; ++q) {
                    grid->ShapeFunction(places[q], NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 1, cells[q]);
                    for (unsigned k = 0; k < count; ++k) {
                        if (NodeIds[k] >= grid->NumNode)
                            continue;
                        CGridPoint* n = grid->Nodes[NodeIds[k]];
                        CContactProperty* cp = n ? n->GetContactProp() : nullptr;
                        if (!cp)
                            continue;
                        CContactGridNodeProperty* s = cp->Map.find(body.ComIDForContact);
                        if (!s || !s->Normal)
                            continue;
                        AddToNormal(*s, w * ShapeDx[k], w * ShapeDy[k], w * ShapeDz[k]);
                        if (extent)
                            for (int d = 0; d < 3; ++d) {
                                s->Extent[d] = std::min(s->Extent[d], node.Position[d]);
                                s->Extent[d + 3] = std::max(s->Extent[d + 3], node.Position[d]);
                            }
                    }
                }
            }
        }
    }
}

namespace {
const std::uint8_t kFaces[6][4] = {{2, 1, 0, 3}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {0, 4, 7, 3}, {4, 5, 6, 7}};

// The two fields' relative velocity at a node less its part along the
// normal n: written to slip, its length returned.
double TangentialSlip(const CContactGridNodeProperty* A, const CContactGridNodeProperty* B, const double* n,
                      double (&slip)[3])
{
    double w[3], wn = 0.0;
    for (int d = 0; d < 3; ++d) {
        w[d] = A->Momentum[d] / A->Mass - B->Momentum[d] / B->Mass;
        wn += w[d] * n[d];
    }
    for (int d = 0; d < 3; ++d)
        slip[d] = w[d] - wn * n[d];
    return std::sqrt(slip[0] * slip[0] + slip[1] * slip[1] + slip[2] * slip[2]);
}
} // namespace

void CMPMContact::MultiCross(const int (&marks)[8], std::uint8_t face, CMPMFENode* const (&nodes)[8],
                             CDomain* domain, std::uint16_t com)
{
    CGrid* grid = domain->Grid;
    const std::uint8_t* f = kFaces[face];
    const double* P0 = nodes[f[0]]->Position;
    const double* P1 = nodes[f[1]]->Position;
    const double* P2 = nodes[f[2]]->Position;
    const double* P3 = nodes[f[3]]->Position;
    const double a[3] = {P2[0] - P0[0], P2[1] - P0[1], P2[2] - P0[2]};
    const double b[3] = {P3[0] - P1[0], P3[1] - P1[1], P3[2] - P1[2]};
    // Half the cross product of the diagonals: the face's area times its
    // outward normal.
    const double n[3] = {0.5 * (a[1] * b[2] - a[2] * b[1]), 0.5 * (a[2] * b[0] - a[0] * b[2]),
                         0.5 * (a[0] * b[1] - a[1] * b[0])};
    for (int k = 0; k < 4; ++k) {
        if (marks[f[k]] < 0)
            continue;
        const CMPMFENode* fe = nodes[f[k]];
        if (fe->Cell >= grid->NumCell || !grid->Cells[fe->Cell])
            continue;
        const CBrickCell* cell = grid->Cells[fe->Cell];
        for (int c = 0; c < 8; ++c) {
            CGridPoint* g = grid->Nodes[cell->Node[c]];
            CContactProperty* cp = g ? g->GetContactProp() : nullptr;
            if (!cp)
                continue;
            CContactGridNodeProperty* s = cp->Map.find(com);
            if (!s || !s->Normal)
                continue;
            // The body's normal at a grid node is the integral of the node's
            // shape function times the outward normal over the body's
            // surface (the particles' volume-weighted shape gradients sum to
            // the same): each face node carries a quarter of the face, with
            // its shape value at the grid node.
            double w = 0.25;
            for (int d = 0; d < 3; ++d)
                w *= std::max(0.0, 1.0 - std::fabs(fe->Position[d] - g->Position[d]) / grid->DCell[d]);
            for (int d = 0; d < 3; ++d) {
                s->Normal[d] += w * n[d];
                s->NormalTerms[d] += std::fabs(w * n[d]);
            }
        }
    }
}

void CMPMContact::HexahedronFacePass(CDomain* domain, CBody& body)
{
    CGrid* grid = domain->Grid;
    auto inContactCell = [&](const CMPMFENode& n) {
        return n.Cell < grid->NumCell && grid->Cells[n.Cell] && grid->Cells[n.Cell]->ContactFlag;
    };
    for (std::uint32_t e : body.SurfaceElements) {
        if (e >= body.Hexahedra.size())
            continue;
        const CHexahedronElement& hex = body.Hexahedra[e];
        CMPMFENode* nodes[8];
        bool valid = true;
        for (int i = 0; i < 8; ++i) {
            if (hex.Node[i] >= body.Nodes.size()) {
                valid = false;
                break;
            }
            nodes[i] = &body.Nodes[hex.Node[i]];
        }
        if (!valid)
            continue;
        int m[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        int nS = 0, nC = 0;
        for (int i = 0; i < 8; ++i) {
            if (!nodes[i]->Surface)
                continue;
            ++nS;
            if (!nodes[i]->OutOfGrid && inContactCell(*nodes[i])) {
                m[i] = i;
                ++nC;
            }
        }
        if (nC == 0)
            continue;
        const std::uint16_t com = body.ComIDForContact;
        // A node's mark is its local number (0 for the element's first
        // node): a node is marked where its mark is not negative.
        auto marked = [&](std::uint8_t f) {
            int count = 0;
            for (int k = 0; k < 4; ++k)
                count += m[kFaces[f][k]] >= 0;
            return count;
        };
        if (nC == 4 && nS == 4) {
            // The face whose four nodes are the marked ones, else every face
            // with two of them. Told by the sum of the marks, face 0 (sum 6)
            // went to the second rule with the first node never counted as
            // marked, which crossed the faces on two sides of the element
            // only, and faces 2 and 4 (both sum 14) by the first node's
            // hybrid flag: a cube of hexahedra striking the middle of a
            // plate squarely went off sideways at 0.055 of its speed.
            int face = -1;
            for (std::uint8_t f = 0; f < 6 && face < 0; ++f)
                if (marked(f) == 4)
                    face = f;
            if (face >= 0) {
                MultiCross(m, static_cast<std::uint8_t>(face), nodes, domain, com);
            } else {
                for (std::uint8_t f = 0; f < 6; ++f)
                    if (marked(f) >= 2)
                        MultiCross(m, f, nodes, domain, com);
            }
        } else {
            // Every face of the body's surface with a node in a contact
            // cell: a node outside those cells has no weight at a contact
            // node, so the normal is the whole surface integral whichever
            // nodes are marked. Before, an element with four marked nodes
            // among more surface nodes (a bar's or a plate's edge) crossed
            // only the face they formed, or face 0 when its four were
            // marked: where the struck elements' far nodes lay in cells
            // without a contact node (the face on a node plane, the struck
            // body at rest) the normal at the struck edges lacked the side
            // faces, and a particle bar striking a hexahedron bar at 100 m/s
            // pushed the face's edges sideways at 0.26 of its speed (0.07
            // with the centre of mass at rest).
            for (std::uint8_t f = 0; f < 6; ++f) {
                bool all = true, anyMarked = false;
                for (int k = 0; k < 4; ++k) {
                    const int i = kFaces[f][k];
                    all = all && nodes[i]->Surface && !nodes[i]->OutOfGrid;
                    anyMarked = anyMarked || m[i] >= 0;
                }
                if (all && anyMarked)
                    MultiCross(m, f, nodes, domain, com);
            }
        }
    }
}

// --- normal pass entry, multi-component correction, momentum exchange ---------------
// (the normal pass itself: contact/NormalPass.cpp)

void CMPMContact::ComponentContactConditionPart45(CDomain* domain)
{
    ContactNormalPass(domain, false);
}

void CMPMContact::MultiComponentCorrection(CGridPoint* node, bool useCutOff, double massCutOff, bool correctForce)
{
    CContactProperty* cp = node->GetContactProp();
    StateMap& map = cp->Map;
    double P[3] = {0, 0, 0}, M = 0.0;
    for (std::uint16_t k = map.begin(); k < map.end(); ++k) {
        CContactGridNodeProperty* s = map.GetValue(k);
        if (!s->MayContact)
            continue;
        for (int d = 0; d < 3; ++d)
            P[d] += s->Momentum[d];
        M += s->Mass;
    }
    if (useCutOff && !(M > massCutOff)) {
        for (std::uint16_t k = map.begin(); k < map.end(); ++k)
            map.GetValue(k)->MayContact = false;
        return;
    }
    if (!(M > 0.0))
        return;
    const double v[3] = {P[0] / M, P[1] / M, P[2] / M};
    for (std::uint16_t k = map.begin(); k < map.end(); ++k) {
        CContactGridNodeProperty* s = map.GetValue(k);
        if (!s->MayContact || !s->Normal || !(s->Mass > 0.0))
            continue;
        double sn = 0.0;
        for (int d = 0; d < 3; ++d)
            sn += (s->Momentum[d] / s->Mass - v[d]) * s->Normal[d];
        if (sn > kEps) {
            cp->ContactFlag = true;
            for (int d = 0; d < 3; ++d) {
                if (node->IsConstrained(d))
                    continue;
                s->Momentum[d] -= s->Mass * sn * s->Normal[d];
                if (correctForce && DTxValue != 0.0)
                    s->Force[d] -= s->Mass * sn * s->Normal[d] / DTxValue;
            }
        }
    }
}
void CMPMContact::ComponentContactAdjustMomentum2(CContactGridNodeProperty* A, CContactGridNodeProperty* B,
                                                  double reduced, bool cx, bool cy, bool cz)
{
    const double* n = A->Normal;
    const double mA = A->Mass, mB = B->Mass;
    const bool con[3] = {cx, cy, cz};
    if (A->ConstantRigid || B->ConstantRigid) {
        double sum = 0.0;
        for (int d = 0; d < 3; ++d)
            sum += (A->Momentum[d] / mA - B->Momentum[d] / mB) * n[d];
        if (A->ConstantRigid) {
            const double s = mB * sum;
            for (int d = 0; d < 3; ++d)
                B->Momentum[d] += s * n[d];
        } else {
            const double s = mA * sum;
            for (int d = 0; d < 3; ++d)
                A->Momentum[d] -= s * n[d];
        }
        return;
    }
    double D = reduced;
    if (D == 0.0) {
        for (int d = 0; d < 3; ++d)
            D += (mB * A->Momentum[d] - mA * B->Momentum[d]) * n[d];
        D /= (mA + mB);
    }
    for (int d = 0; d < 3; ++d) {
        if (con[d])
            continue;
        A->Momentum[d] -= D * n[d];
        B->Momentum[d] += D * n[d];
        if (ContactTimeStep)
            MaxContactVelocity[d] = std::max(MaxContactVelocity[d], std::fabs(D * n[d]) / std::min(mA, mB));
    }
}

// --- force pass ----------------------------------------------------------------------

void CMPMContact::ComponentContactForce(CDomain* domain, double dt)
{
    ForcePass(domain, dt, false);
}

void CMPMContactTovek::ComponentContactForce(CDomain* domain, double dt)
{
    ForcePass(domain, dt, true);
}

void CMPMContact::ClearPointResponse()
{
    for (unsigned id : m_PointResponseNodes)
        m_PointResponse[id] = PointResponse();
    m_PointResponseNodes.clear();
}

void CMPMContact::GatherPointResponse(CDomain* domain)
{
    CGrid* grid = domain->Grid;
    ClearPointResponse();
    // Not with the wider functions: there a point reaches nodes two cells
    // apart, and its share of the contact nodes does not tell how a node's
    // velocity follows.
    if (!GridPoints || grid->GIMP)
        return;
    m_PointResponse.Grow(grid->NumNode);
    GridPoints->ForEachGridPoint(domain, [&](const CContactGridPoints::Point& pt) {
        // The point's share of the nodes in contact.
        double share = 0.0;
        for (unsigned k = 0; k < pt.Count; ++k) {
            if (pt.Ids[k] >= grid->NumNode || !grid->Nodes[pt.Ids[k]])
                continue;
            const CContactProperty* cp = grid->Nodes[pt.Ids[k]]->GetContactProp();
            if (cp && cp->ContactFlag)
                share += pt.N[k];
        }
        for (unsigned k = 0; k < pt.Count; ++k) {
            const unsigned id = pt.Ids[k];
            if (id >= grid->NumNode || !grid->Nodes[id] || !(pt.N[k] > 0.0))
                continue;
            PointResponse& r = m_PointResponse[id];
            if (r.Com[0] == 0 && r.Com[1] == 0 && r.S[0] == 0.0 && r.S[1] == 0.0)
                m_PointResponseNodes.push_back(id);
            const int slot = r.S[0] == 0.0 || r.Com[0] == pt.Com ? 0 : (r.S[1] == 0.0 || r.Com[1] == pt.Com ? 1 : -1);
            if (slot < 0)
                continue;
            const double wm = pt.N[k] * pt.Mass;
            r.Com[slot] = pt.Com;
            r.S[slot] += wm;
            r.Q[slot] += wm * share;
        }
    });
}

double CMPMContact::ResponseMass(unsigned id, std::uint16_t com, double mass) const
{
    if (id >= m_PointResponse.size())
        return mass;
    const PointResponse& r = m_PointResponse[id];
    for (int slot = 0; slot < 2; ++slot) {
        if (r.Com[slot] != com || !(r.S[slot] > 0.0))
            continue;
        // The rest of the node's mass (the component's particles) answers
        // as the node does.
        const double q = r.Q[slot] + std::max(0.0, mass - r.S[slot]);
        return q > 0.0 ? std::max(mass, mass * mass / q) : mass;
    }
    return mass;
}

void CMPMContact::ApplyPairForce(CGridPoint* node, CContactGridNodeProperty* A, CContactGridNodeProperty* B,
                                 std::uint16_t kA, std::uint16_t kB, const double* n, double Fn, double dt,
                                 double (*applied)[3])
{
    const bool con[3] = {node->IsConstrained(0), node->IsConstrained(1), node->IsConstrained(2)};
    const double mA = A->Mass, mB = B->Mass;
    const double mu = FrictionOf(kA, kB);
    double F[3];
    for (int d = 0; d < 3; ++d)
        F[d] = Fn * n[d];
    // Friction only where the pair presses (a held pull has none).
    if (mu > 0.0 && Fn > 0.0) {
        double wt[3];
        const double lt = TangentialSlip(A, B, n, wt);
        if (lt > kEps && dt != 0.0) {
            double t[3], Ft = 0.0;
            for (int d = 0; d < 3; ++d) {
                t[d] = wt[d] / lt;
                Ft += ((mB * A->Momentum[d] - mA * B->Momentum[d]) + dt * (mB * A->Force[d] - mA * B->Force[d])) *
                      t[d];
            }
            Ft /= dt * (mA + mB);
            Ft = std::min(Ft, mu * Fn);
            for (int d = 0; d < 3; ++d)
                F[d] += Ft * t[d];
        }
    }
    const bool record = RecordContactForce && ((kA == 1 && kB == 2) || (kA == 2 && kB == 1));
    for (int d = 0; d < 3; ++d) {
        if (con[d])
            continue;
        if (!A->ConstantRigid) {
            A->Force[d] -= F[d];
            if (applied)
                applied[0][d] -= F[d];
        }
        if (!B->ConstantRigid) {
            B->Force[d] += F[d];
            if (applied)
                applied[1][d] += F[d];
        }
        if (record)
            ContactForce[d] += F[d];
    }
}

void CMPMContact::ForcePass(CDomain* domain, double dt, bool addDetMomentum)
{
    CGrid* grid = domain->Grid;
    // The coupled step's hybrid nodes hold only a share of a contact node's
    // mass: they answer its force with all their mass.
    GatherPointResponse(domain);
    for (unsigned id : m_CarriedNodes)
        CarryWithDriver(grid->Nodes[id], false, true);
    for (FacePair& pair : m_FacePairs)
        FacePairForce(grid, pair, dt);
    m_HexahedronPairNodes.clear();
    // Where the hold's pull comes off the push (see below): the explicit
    // solver and the hybrid solver's particle bodies under MUSL. Under USF,
    // and in the coupled solver's particle pairs, the same deduction moved
    // the runs away from each other (a sphere on a particle plate under USF
    // dipped to 0.994 of its start instead of 0.974, the coupled run to
    // 1.000; the coupled Johnson-Cook cubes whose face layers turn into
    // particles fell to 0.933): there the push stays whole.
    const bool pullOff = !addDetMomentum && !ContactOnlyWhereTouching && !ParticlePairsKeepVelocity;
    for (std::size_t ci = 0; ci < ContactNodes.size(); ++ci) {
        const unsigned id = ContactNodes[ci];
        CGridPoint* node = grid->Nodes[id];
        CContactProperty* cp = node->GetContactProp();
        if (!cp || !cp->ContactFlag)
            continue;
        const bool con[3] = {node->IsConstrained(0), node->IsConstrained(1), node->IsConstrained(2)};
        if (cp->ContactComs == 2) {
            CContactGridNodeProperty *A, *B;
            std::uint16_t kA = 0, kB = 0;
            if (!PairOf(cp->Map, A, B, kA, kB) || !A->Normal)
                continue;
            if (FollowForcePass(id, con, A, B, dt))
                continue;
            // Where two hexahedron bodies meet, the forces of the nodes
            // whose hybrid nodes they share are found together below.
            if (JointHexahedronPair(grid, id, A, B, kA, kB, dt)) {
                m_HexahedronPairNodes.push_back(id);
                continue;
            }
            const double* n = A->Normal;
            const double mA = A->Mass, mB = B->Mass;
            double Fn = 0.0;
            if (A->ConstantRigid || B->ConstantRigid) {
                double sum = 0.0;
                for (int d = 0; d < 3; ++d)
                    sum += (A->Force[d] / mA - B->Force[d] / mB) * n[d];
                Fn = (A->ConstantRigid ? mB : mA) * sum;
            } else {
                for (int d = 0; d < 3; ++d)
                    Fn += (mB * A->Force[d] - mA * B->Force[d]) * n[d];
                Fn /= (mA + mB);
                // The force that makes the two bodies' velocities at the
                // node alike along the normal at the next mapping: a body of
                // hybrid nodes follows it with the mass it answers with (the
                // difference of the accelerations over the reduced mass).
                // Not where two hexahedron bodies meet: the raise on both
                // sides overshot the velocities the force makes alike, the
                // struck face swung about the striker's from step to step and
                // two soft bars at the default step gained up to 4.3 times
                // their energy (1.012 without it).
                if (!(HexahedraComponent(kA) && HexahedraComponent(kB))) {
                    const double eA = ResponseMass(id, kA, mA), eB = ResponseMass(id, kB, mB);
                    if (eA != mA || eB != mB)
                        Fn *= (eA * eB / (eA + eB)) / (mA * mB / (mA + mB));
                }
                // Not where the bodies meet only where their points touch
                // (ContactOnlyWhereTouching, by the points' distance): there
                // the stress update reads the corrected momenta and takes
                // the contact into the points' stresses. Handed on as well,
                // the exchange at the first touch turned the end points
                // apart at once (the bars lost 1.6 % of their energy in
                // three steps, 0.5 % without it), the node then held the
                // parting mapped momenta together step after step without
                // handing that on, and the bars gained while they unloaded
                // (bars meeting after a tenth to a sixth of a cell's gap
                // whose middle lies a quarter cell off a node plane: peak
                // 1.087 and 1.094, the touching pair 1.025).
                if (addDetMomentum && dt != 0.0 && !(ContactOnlyWhereTouching && DistanceType == 0))
                    Fn += cp->DetMomentum / dt;
                // A held pair whose points keep their velocities (none of the
                // exchange is handed on to them): the hold's pull comes off
                // the push, so that the points take the push that makes the
                // two bodies alike at the end of the step. With the whole
                // force, which takes the pair as already moving alike, the
                // points of a ringing sphere parting from a block at 40-80
                // m/s at its rim nodes were pushed further apart for one
                // step each time its rim swung back (its energy rose to
                // 1.033 of its start at 100 m/s; 1.013 with the pull taken off).
                if (pullOff && dt != 0.0 && ci < m_HeldExchange.size())
                    Fn += m_HeldExchange[ci] / dt;
            }
            if (!(Fn > 0.0))
                continue;
            ApplyPairForce(node, A, B, kA, kB, n, Fn, dt);
        } else if (cp->ContactComs >= 3 && cp->PairsMet != 0) {
            PairwiseForce(node, cp, dt);
        } else if (cp->ContactComs >= 3) {
            StateMap& map = cp->Map;
            double Fs[3] = {0, 0, 0}, M = 0.0;
            for (std::uint16_t k = map.begin(); k < map.end(); ++k) {
                CContactGridNodeProperty* s = map.GetValue(k);
                if (!s->MayContact)
                    continue;
                for (int d = 0; d < 3; ++d)
                    Fs[d] += s->Force[d];
                M += s->Mass;
            }
            if (!(M > 0.0))
                continue;
            for (std::uint16_t k = map.begin(); k < map.end(); ++k) {
                CContactGridNodeProperty* s = map.GetValue(k);
                if (!s->MayContact || !s->Normal)
                    continue;
                double sum = 0.0;
                for (int d = 0; d < 3; ++d)
                    sum += (s->Force[d] / s->Mass - Fs[d] / M) * s->Normal[d];
                const double sn = s->Mass * sum;
                if (sn > 0.0)
                    for (int d = 0; d < 3; ++d)
                        if (!con[d])
                            s->Force[d] -= sn * s->Normal[d];
            }
        }
    }
    HexahedronPairsForcePass(domain, dt);
    // The separating nodes last: their bodies' points take every other
    // force of the step.
    if (ApproachAtStepEnd)
        SeparatingNodesForcePass(domain, dt);
    ClearPointResponse();
}
void CMPMContact::ComponentContactProjection(CDomain* domain)
{
    m_GatherStressForce = HoldWhilePressed;
    ComponentContactConditionPart123(domain);
    m_PlainExchange = true;
    ContactNormalPass(domain, false);
    m_PlainExchange = false;
    ClearGatheredStressForce(domain->Grid);
    // The class's own pass later in the step finds its contact nodes anew.
    for (unsigned id : ContactNodes) {
        CContactProperty* cp = domain->Grid->Nodes[id]->GetContactProp();
        cp->ContactFlag = false;
        cp->DetMomentum = 0.0;
    }
}

void CMPMContact::ComponentContactMomentumForMUSL(CDomain* domain)
{
    CGrid* grid = domain->Grid;
    // The repetition makes the re-mapped momenta, which the stress update
    // reads, meet the contact condition again: the plain normal projection
    // whatever its sign, for every contact class (the correction after the
    // integration acts only on approach and would leave the re-mapped
    // bodies moving into each other).
    for (unsigned id : m_CarriedNodes)
        CarryWithDriver(grid->Nodes[id], true, false);
    for (FacePair& pair : m_FacePairs)
        if (pair.Active)
            FacePairMomentum(grid, pair, true, false);
    for (unsigned id : ContactNodes) {
        CGridPoint* node = grid->Nodes[id];
        CContactProperty* cp = node->GetContactProp();
        if (!cp || !cp->ContactFlag)
            continue;
        if (cp->ContactComs == 2) {
            CContactGridNodeProperty *A, *B;
            std::uint16_t kA = 0, kB = 0;
            if (!PairOf(cp->Map, A, B, kA, kB) || !A->Normal)
                continue;
            SetPair(kA, kB);
            CMPMContact::ComponentContactAdjustMomentum2(A, B, 0.0, node->IsConstrained(0),
                                                         node->IsConstrained(1), node->IsConstrained(2));
        } else if (cp->ContactComs >= 3) {
            if (!(cp->PairsMet != 0 && PairwiseExchange(node, cp, true, false)))
                MultiComponentCorrection(node, false, 0.0, false);
        }
    }
}

void CMPMContact::ComponentContactAdjustNodalForce(CDomain* domain, double dt)
{
    CGrid* grid = domain->Grid;
    if (dt == 0.0)
        return;
    for (unsigned id : ContactNodes) {
        CGridPoint* node = grid->Nodes[id];
        CContactProperty* cp = node->GetContactProp();
        if (!cp || !cp->ContactFlag || cp->ContactComs != 2)
            continue;
        CContactGridNodeProperty *A, *B;
        std::uint16_t kA = 0, kB = 0;
        if (!PairOf(cp->Map, A, B, kA, kB) || !A->Normal)
            continue;
        const double g = cp->DetMomentum / dt;
        const double* n = A->Normal;
        for (int d = 0; d < 3; ++d) {
            if (A->ConstantRigid)
                B->Force[d] += g * n[d];
            else if (B->ConstantRigid)
                A->Force[d] -= g * n[d];
            else if (!node->IsConstrained(d)) {
                A->Force[d] -= g * n[d];
                B->Force[d] += g * n[d];
            }
        }
    }
}

// --- Bardenhagen ---------------------------------------------------------------------

void CMPMContactBardenhagen::ComponentContactConditionPart45(CDomain* domain)
{
    ContactNormalPass(domain, true);
}

void CMPMContactBardenhagen::ComponentContactAdjustMomentum2(CContactGridNodeProperty* A,
                                                             CContactGridNodeProperty* B, double reduced, bool cx,
                                                             bool cy, bool cz)
{
    const double* n = A->Normal;
    const double mA = A->Mass, mB = B->Mass;
    const double dt = DTxValue;
    if (dt == 0.0)
        return;
    double f;
    if (A->ConstantRigid || B->ConstantRigid) {
        double sum = 0.0;
        for (int d = 0; d < 3; ++d)
            sum += (A->Momentum[d] / mA - B->Momentum[d] / mB) * n[d];
        f = (A->ConstantRigid ? mB : mA) * sum;
    } else {
        f = reduced;
        if (f == 0.0) {
            for (int d = 0; d < 3; ++d)
                f += (mB * A->Momentum[d] - mA * B->Momentum[d]) * n[d];
            f /= (mA + mB);
        }
    }
    const double Fn = f / dt;
    if (!(Fn > 0.0))
        return;
    const double mu = FrictionOf(ComA, ComB);
    double Ft = 0.0, t[3] = {0, 0, 0};
    if (mu > 0.0) {
        double wt[3];
        const double lt = TangentialSlip(A, B, n, wt);
        if (lt > kEps) {
            double s = 0.0;
            for (int d = 0; d < 3; ++d) {
                t[d] = wt[d] / lt;
                s += (mB * A->Momentum[d] - mA * B->Momentum[d]) * t[d];
            }
            Ft = std::min(s / ((mA + mB) * dt), mu * Fn);
        }
    }
    const bool record = RecordContactForce && ((ComA == 1 && ComB == 2) || (ComA == 2 && ComB == 1));
    const bool con[3] = {cx, cy, cz};
    for (int d = 0; d < 3; ++d) {
        if (con[d])
            continue;
        const double F = ContactTimeStep ? Fn * n[d] : Fn * n[d] + Ft * t[d];
        if (!A->ConstantRigid) {
            A->Momentum[d] -= F * dt;
            A->Force[d] -= F;
        }
        if (!B->ConstantRigid) {
            B->Momentum[d] += F * dt;
            B->Force[d] += F;
        }
        if (record)
            ContactForce[d] += F;
        if (ContactTimeStep)
            MaxContactVelocity[d] = std::max(MaxContactVelocity[d], std::fabs(F * dt) / std::min(mA, mB));
    }
}
