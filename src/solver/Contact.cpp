#include "solver/Contact.h"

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

namespace {

const double kEps = 2.220446049250313e-16;

typedef TinyMap<unsigned short, CContactGridNodeProperty> StateMap;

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

// The first two states of a node that may be in contact (A, B), with their keys.
bool PairOf(StateMap& map, CContactGridNodeProperty*& a, CContactGridNodeProperty*& b, std::uint16_t& ka,
            std::uint16_t& kb)
{
    a = b = nullptr;
    for (std::uint16_t i = map.begin(); i < map.end(); ++i) {
        CContactGridNodeProperty* s = map.GetValue(i);
        if (!s->MayContact)
            continue;
        if (!a) {
            a = s;
            ka = map.GetKey(i);
        } else {
            b = s;
            kb = map.GetKey(i);
            return true;
        }
    }
    return false;
}

// How far apart the two bodies' points lie at a node along n (from A
// towards B): the gap between the boxes around their cubes in the node's
// cells, negative where they overlap. Where a body's points were not
// measured there (bodies of structural nodes), 0: they are taken to meet.
double GapAlong(const CContactGridNodeProperty& a, const CContactGridNodeProperty& b, const double* n)
{
    if (a.Extent[0] > a.Extent[3] || b.Extent[0] > b.Extent[3])
        return 0.0;
    double front = 0.0, back = 0.0;
    for (int d = 0; d < 3; ++d) {
        front += n[d] * (n[d] > 0.0 ? a.Extent[d + 3] : a.Extent[d]);
        back += n[d] * (n[d] > 0.0 ? b.Extent[d] : b.Extent[d + 3]);
    }
    return back - front;
}

// A point reaches at most this many grid nodes.
const unsigned kMaxPointNodes = 27;

// The gap below which two bodies' points at a node are taken to touch, as
// a share of the cell.
const double kTouchingGap = 0.1;

// Two bodies' mass gradient over mass ratios that differ by no more than
// this share of their size differ by rounding only.
const double kSameRatio = 1.0e-10;

// Component of a particle in the contact's velocity fields.
inline std::uint16_t ComponentOf(const CParticle& p, const CBody& body)
{
    return p.ComponentZero ? 0 : body.ComIDForContact;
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

template <class F> void CMPMContact::ForEachPointInContactCells(const CGrid* grid, CBody& body, unsigned b, F&& f)
{
    const std::uint8_t* mark = m_ContactCellMark.data();
    const std::uint32_t numCell =
        static_cast<std::uint32_t>(std::min<std::size_t>(grid->NumCell, m_ContactCellMark.size()));
    const std::size_t n = body.Particles.size();
    std::size_t start = static_cast<std::size_t>(-1);
    if (PointCells && PointCellStart && b < PointCellStart->size())
        start = (*PointCellStart)[b];
    if (start != static_cast<std::size_t>(-1) && start <= PointCells->size() && n <= PointCells->size() - start) {
        const std::uint32_t* cellOf = PointCells->data() + start;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t ci = cellOf[i];
            if (ci >= numCell || !mark[ci])
                continue;
            CParticle& p = body.Particles[i];
            if (p.Eroded || p.OutOfGrid || p.Cell != ci)
                continue;
            f(p);
        }
        return;
    }
    const CParticle* const end = body.Particles.data() + n;
    for (CParticle& p : body.Particles) {
        // The loop reads every point for a few: ask for the records ahead
        // (the flags and the cell number only).
        if (end - &p > 8) {
            const CParticle& ahead = *(&p + 8);
            __builtin_prefetch(&ahead.Eroded);
            __builtin_prefetch(&ahead.Cell);
        }
        if (p.Eroded || p.OutOfGrid)
            continue;
        // A contact cell's record exists (the marks are set only for
        // existing cells).
        if (p.Cell >= numCell || !mark[p.Cell])
            continue;
        f(p);
    }
}

void CMPMContact::ComponentContactConditionPart123(CDomain* domain)
{
    CGrid* grid = domain->Grid;
    ContactNodes.clear();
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
        const double r = m_GatherStressForce ? 0.5 * std::cbrt(w) : 0.0;
        for (unsigned k = 0; k < count; ++k) {
            CGridPoint* nd = grid->Nodes[NodeIds[k]];
            CContactProperty* cp = nd ? nd->GetContactProp() : nullptr;
            if (!cp)
                continue;
            CContactGridNodeProperty* s = cp->Map.find(com);
            if (!s || !s->Normal)
                continue;
            s->Normal[0] += w * ShapeDx[k];
            s->Normal[1] += w * ShapeDy[k];
            s->Normal[2] += w * ShapeDz[k];
            if (m_GatherStressForce) {
                for (int d = 0; d < 3; ++d) {
                    s->Extent[d] = std::min(s->Extent[d], p.Position[d] - r);
                    s->Extent[d + 3] = std::max(s->Extent[d + 3], p.Position[d] + r);
                }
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
        m_ComponentKind[body.ComIDForContact] |= structural ? 1 : 2;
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
            for (CMPMFENode& node : body.Nodes) {
                if (node.ElementCount < 1 || node.OutOfGrid)
                    continue;
                if (node.Cell >= grid->NumCell)
                    continue;
                const CBrickCell* cell = grid->Cells[node.Cell];
                if (!cell || !cell->ContactFlag)
                    continue;
                grid->ShapeFunction(node.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 1,
                                    node.Cell);
                const double w = node.Mass;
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
                    s->Normal[0] += w * ShapeDx[k];
                    s->Normal[1] += w * ShapeDy[k];
                    s->Normal[2] += w * ShapeDz[k];
                }
            }
        }
    }
}

namespace {
const std::uint8_t kFaces[6][4] = {{2, 1, 0, 3}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {0, 4, 7, 3}, {4, 5, 6, 7}};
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
            for (int d = 0; d < 3; ++d)
                s->Normal[d] += w * n[d];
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
        int nS = 0, nC = 0, s = 0;
        for (int i = 0; i < 8; ++i) {
            if (!nodes[i]->Surface)
                continue;
            ++nS;
            if (!nodes[i]->OutOfGrid && inContactCell(*nodes[i])) {
                m[i] = i;
                ++nC;
                s += i;
            }
        }
        if (nC == 0)
            continue;
        const std::uint16_t com = body.ComIDForContact;
        if (nC == 4 && nS == 4) {
            switch (s) {
            case 10:
                MultiCross(m, 1, nodes, domain, com);
                break;
            case 14:
                MultiCross(m, nodes[0]->Hybrid ? 4 : 2, nodes, domain, com);
                break;
            case 18:
                MultiCross(m, 3, nodes, domain, com);
                break;
            case 22:
                MultiCross(m, 5, nodes, domain, com);
                break;
            default:
                for (std::uint8_t f = 0; f < 6; ++f) {
                    int positive = 0;
                    for (int k = 0; k < 4; ++k)
                        positive += m[kFaces[f][k]] > 0;
                    if (positive >= 2)
                        MultiCross(m, f, nodes, domain, com);
                }
                break;
            }
        } else if (nC == 4 && nS > 4) {
            bool face0 = true;
            for (int k = 0; k < 4; ++k)
                face0 = face0 && m[kFaces[0][k]] >= 0;
            if (face0) {
                MultiCross(m, 0, nodes, domain, com);
            } else {
                for (std::uint8_t f = 0; f < 6; ++f) {
                    bool all = true;
                    for (int k = 0; k < 4; ++k) {
                        const int i = kFaces[f][k];
                        all = all && (m[i] >= 0 || nodes[i]->Transition);
                    }
                    if (all)
                        MultiCross(m, f, nodes, domain, com);
                }
            }
        } else {
            for (std::uint8_t f = 0; f < 6; ++f) {
                bool all = true, positive = false;
                for (int k = 0; k < 4; ++k) {
                    const int i = kFaces[f][k];
                    all = all && nodes[i]->Surface && !nodes[i]->OutOfGrid;
                    positive = positive || m[i] > 0;
                }
                if (all && positive)
                    MultiCross(m, f, nodes, domain, com);
            }
        }
    }
}

// --- contact normal, approach and momentum correction -------------------------------

bool CMPMContact::SmallerVolume(const CContactGridNodeProperty& a, std::uint16_t aCom,
                                const CContactGridNodeProperty& b, std::uint16_t bCom) const
{
    // Volumes from the masses where both densities are known, else the
    // masses themselves.
    const double ra = aCom < m_ComponentDensity.size() ? m_ComponentDensity[aCom] : 0.0;
    const double rb = bCom < m_ComponentDensity.size() ? m_ComponentDensity[bCom] : 0.0;
    const bool byVolume = ra > 0.0 && rb > 0.0;
    const double va = byVolume ? a.Mass / ra : a.Mass;
    const double vb = byVolume ? b.Mass / rb : b.Mass;
    return va < vb;
}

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

void CMPMContact::CarryWithDriver(CGridPoint* node, bool momentum, bool force)
{
    CContactGridNodeProperty *A, *B;
    std::uint16_t kA = 0, kB = 0;
    CContactProperty* cp = node->GetContactProp();
    if (!cp || !PairOf(cp->Map, A, B, kA, kB) || A->ConstantRigid == B->ConstantRigid)
        return;
    const CContactGridNodeProperty& driver = A->ConstantRigid ? *A : *B;
    CContactGridNodeProperty& other = A->ConstantRigid ? *B : *A;
    if (!(driver.Mass > 0.0))
        return;
    const double share = other.Mass / driver.Mass;
    for (int d = 0; d < 3; ++d) {
        if (node->IsConstrained(d))
            continue;
        if (momentum)
            other.Momentum[d] = share * driver.Momentum[d];
        if (force)
            other.Force[d] = share * driver.Force[d];
    }
}

void CMPMContact::FindFacePairs(CDomain* domain)
{
    m_FacePairs.clear();
    m_PairedNodes.clear();
    CGrid* grid = domain->Grid;
    if (DistanceType != 0 || ContactNodes.empty())
        return;
    const double epsLen = grid->MeanCellSize * kEps;
    // How far each driver's surface reaches past its contact nodes along
    // its normal there: its points' farthest reach, each point reaching
    // half its width beyond its centre.
    bool driver = false;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        CBody& body = *domain->Bodies[b];
        if (body.Deactive || body.ElementType != 0)
            continue;
        const CMatGeneric* mat = body.MatID >= 1 && body.MatID <= domain->MaterialNum
                                     ? domain->Materials[body.MatID - 1]
                                     : nullptr;
        if (!body.ConstantVelocity && !(mat && mat->Rigid && body.ConstrainRigidPosition))
            continue;
        driver = true;
        for (const CParticle& p : body.Particles) {
            if (p.Eroded || p.OutOfGrid || p.Cell >= grid->NumCell || p.Cell >= m_ContactCellMark.size() ||
                !m_ContactCellMark[p.Cell])
                continue;
            const CBrickCell* cell = grid->Cells[p.Cell];
            if (!cell)
                continue;
            const double r = 0.5 * std::cbrt(p.Volume);
            for (int k = 0; k < 8; ++k) {
                CGridPoint* nd = grid->Nodes[cell->Node[k]];
                CContactProperty* cp = nd ? nd->GetContactProp() : nullptr;
                if (!cp || cp->ContactComs != 2)
                    continue;
                CContactGridNodeProperty* s = cp->Map.find(ComponentOf(p, body));
                if (!s || !s->MayContact || !s->Normal || !s->ConstantRigid)
                    continue;
                const double* n = s->Normal;
                const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                if (!(l > epsLen))
                    continue;
                // A point's cube reaches r (|n_x| + |n_y| + |n_z|) along n.
                double reach = 0.0;
                for (int d = 0; d < 3; ++d)
                    reach += ((p.Position[d] - nd->Position[d]) * n[d] + r * std::fabs(n[d])) / l;
                s->ContactValue = std::max(s->ContactValue, reach);
            }
        }
    }
    if (!driver)
        return;
    const std::uint32_t count[3] = {grid->NumNodeX, grid->NumNodeY, grid->NumNodeZ};
    const std::uint32_t stride[3] = {1u, grid->NumNodeX, grid->NumNodeXY};
    for (unsigned id : ContactNodes) {
        CGridPoint* node = grid->Nodes[id];
        CContactProperty* cp = node->GetContactProp();
        if (!cp || cp->ContactComs != 2)
            continue;
        CContactGridNodeProperty *A, *B;
        std::uint16_t kA = 0, kB = 0;
        if (!PairOf(cp->Map, A, B, kA, kB) || A->ConstantRigid == B->ConstantRigid)
            continue;
        CContactGridNodeProperty* D = A->ConstantRigid ? A : B;
        CContactGridNodeProperty* O = A->ConstantRigid ? B : A;
        // Only a node ahead of the driver's face (with a known reach; a
        // node on the face, up to rounding, is held as before).
        if (!D->Normal || !O->Normal || !(D->ContactValue < -1.0e-9 * grid->MeanCellSize) ||
            !(D->ContactValue > -1.0e300))
            continue;
        double n[3];
        for (int d = 0; d < 3; ++d)
            n[d] = node->IsConstrained(d) ? 0.0 : D->Normal[d];
        const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(l > epsLen))
            continue;
        int k = 0;
        for (int d = 0; d < 3; ++d) {
            n[d] /= l;
            if (std::fabs(n[d]) > std::fabs(n[k]))
                k = d;
        }
        // The face crosses the grid line through the node along axis k at
        // t of the way from the node behind to this one.
        const double t = 1.0 + D->ContactValue / (std::fabs(n[k]) * grid->DCell[k]);
        const std::uint32_t j = (id / stride[k]) % count[k];
        const bool back = n[k] > 0.0;
        if (!(t > 0.0) || (back ? j == 0 : j + 1 >= count[k]))
            continue;
        const unsigned a = back ? id - stride[k] : id + stride[k];
        FacePair pair;
        pair.A = a;
        pair.B = id;
        pair.Driver = A->ConstantRigid ? kA : kB;
        pair.Other = A->ConstantRigid ? kB : kA;
        pair.T = std::min(t, 1.0);
        for (int d = 0; d < 3; ++d)
            pair.N[d] = n[d];
        CContactGridNodeProperty *oa, *ob, *drv;
        if (!FacePairStates(grid, pair, oa, ob, drv))
            continue;
        // Only inside a driver's face: node a lies inside the driver, all
        // around it, so its normal there cancels. Next to the driver's
        // edges and corners it does not, the normal has no one direction
        // and the node rules hold.
        const CContactGridNodeProperty* da =
            grid->Nodes[a] && grid->Nodes[a]->GetContactProp() ? grid->Nodes[a]->GetContactProp()->Map.find(pair.Driver)
                                                                : nullptr;
        if (!da || !da->Normal)
            continue;
        const double la = std::sqrt(da->Normal[0] * da->Normal[0] + da->Normal[1] * da->Normal[1] +
                                    da->Normal[2] * da->Normal[2]);
        if (!(la <= 1.0e-6 * l))
            continue;
        // The impulse's shares: with linear shape functions, the other
        // body's own surface at the two nodes (its normals along the face's
        // normal, from its points' shape gradients), so that a uniform
        // stress in its points is in equilibrium with the push at both
        // nodes; the shape values at the face where they give no share.
        pair.W[0] = 1.0 - pair.T;
        pair.W[1] = pair.T;
        if (!grid->GIMP && oa->Normal && ob->Normal) {
            double g[2] = {0.0, 0.0};
            for (int d = 0; d < 3; ++d) {
                g[0] -= oa->Normal[d] * pair.N[d];
                g[1] -= ob->Normal[d] * pair.N[d];
            }
            g[0] = std::max(0.0, g[0]);
            g[1] = std::max(0.0, g[1]);
            if (g[0] + g[1] > 0.0) {
                pair.W[0] = g[0] / (g[0] + g[1]);
                pair.W[1] = g[1] / (g[0] + g[1]);
            }
        }
        m_FacePairs.push_back(pair);
        m_PairedNodes.push_back(a);
        m_PairedNodes.push_back(id);
    }
    std::sort(m_PairedNodes.begin(), m_PairedNodes.end());
    m_PairedNodes.erase(std::unique(m_PairedNodes.begin(), m_PairedNodes.end()), m_PairedNodes.end());
}

bool CMPMContact::FacePairStates(CGrid* grid, const FacePair& pair, CContactGridNodeProperty*& oa,
                                 CContactGridNodeProperty*& ob, CContactGridNodeProperty*& drv) const
{
    oa = ob = drv = nullptr;
    if (pair.A >= grid->NumNode || pair.B >= grid->NumNode || !grid->Nodes[pair.A] || !grid->Nodes[pair.B])
        return false;
    CContactProperty* ca = grid->Nodes[pair.A]->GetContactProp();
    CContactProperty* cb = grid->Nodes[pair.B]->GetContactProp();
    if (!ca || !cb)
        return false;
    oa = ca->Map.find(pair.Other);
    ob = cb->Map.find(pair.Other);
    // The driver's velocity from its larger share, behind its face.
    drv = ca->Map.find(pair.Driver);
    if (!drv || !(drv->Mass > 0.0))
        drv = cb->Map.find(pair.Driver);
    return oa && ob && drv && oa->MayContact && ob->MayContact && oa->Mass > 0.0 && ob->Mass > 0.0 &&
           drv->Mass > 0.0;
}

void CMPMContact::FacePairShift(CGrid* grid, const FacePair& pair, double impulse, bool momentum, double force)
{
    CContactGridNodeProperty *oa, *ob, *drv;
    if (!FacePairStates(grid, pair, oa, ob, drv))
        return;
    const double* w = pair.W;
    CGridPoint* nodes[2] = {grid->Nodes[pair.A], grid->Nodes[pair.B]};
    CContactGridNodeProperty* states[2] = {oa, ob};
    for (int k = 0; k < 2; ++k)
        for (int d = 0; d < 3; ++d) {
            if (nodes[k]->IsConstrained(d))
                continue;
            if (momentum)
                states[k]->Momentum[d] += impulse * w[k] * pair.N[d];
            states[k]->Force[d] += force * w[k] * pair.N[d];
        }
}

double CMPMContact::FacePairLag(CGrid* grid, const FacePair& pair, double dt) const
{
    CContactGridNodeProperty *oa, *ob, *drv;
    if (!FacePairStates(grid, pair, oa, ob, drv))
        return 0.0;
    const double s = pair.W[0], t = pair.W[1], ma = oa->Mass, mb = ob->Mass;
    double lag = 0.0;
    for (int d = 0; d < 3; ++d) {
        const double vd = (drv->Momentum[d] + dt * drv->Force[d]) / drv->Mass;
        const double va = (oa->Momentum[d] + dt * oa->Force[d]) / ma;
        const double vb = (ob->Momentum[d] + dt * ob->Force[d]) / mb;
        lag += (vd - s * va - t * vb) * pair.N[d];
    }
    // The least impulse in the mass norm that removes the lag, shared by
    // the pair's weights (the same weights measure the velocity it
    // brings to the driver's, so its force works at the driver's
    // velocity).
    return lag / (s * s / ma + t * t / mb);
}

void CMPMContact::FacePairMomentum(CGrid* grid, FacePair& pair, bool plain, bool force)
{
    const double impulse = FacePairLag(grid, pair, 0.0);
    if (!plain && !(impulse > kEps))
        return;
    const bool withForce = force && DTxValue != 0.0;
    FacePairShift(grid, pair, impulse, true, withForce ? impulse / DTxValue : 0.0);
    if (!plain)
        pair.Active = true;
}

void CMPMContact::FacePairForce(CGrid* grid, FacePair& pair, double dt)
{
    if (dt == 0.0)
        return;
    const double push = FacePairLag(grid, pair, dt) / dt;
    pair.Active = push > 0.0;
    if (pair.Active)
        FacePairShift(grid, pair, 0.0, false, push);
}

void CMPMContact::GatherPointVelocities(CDomain* domain, double dt, bool complete)
{
    CGrid* grid = domain->Grid;
    m_PointSides.assign(2 * ContactNodes.size(), PointSide());
    const double cutoff = grid->MassCutOff;
    // The contact nodes are listed in ascending order.
    auto contactIndex = [&](unsigned id) -> std::ptrdiff_t {
        auto it = std::lower_bound(ContactNodes.begin(), ContactNodes.end(), id);
        return it != ContactNodes.end() && *it == id ? it - ContactNodes.begin() : -1;
    };
    std::ptrdiff_t index[kMaxPointNodes];
    std::uint8_t count = 0;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        CBody& body = *domain->Bodies[b];
        if (body.Deactive || body.ConstantVelocity || body.ElementType != 0)
            continue;
        // A rigid body's points move with the body, not each by its nodes.
        if (body.MatID >= 1 && body.MatID <= domain->MaterialNum && domain->Materials[body.MatID - 1] &&
            domain->Materials[body.MatID - 1]->Rigid)
            continue;
        ForEachPointInContactCells(grid, body, b, [&](CParticle& p) {
            grid->ShapeFunction(p.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, p.Cell);
            const std::uint16_t com = ComponentOf(p, body);
            // The point's acceleration, as its update will take it: each
            // node's force over its mass (above the mass cut-off); before
            // the forces are known, the mean over its contact nodes of
            // their gathered forces over their masses.
            double a[3] = {0.0, 0.0, 0.0}, w = 0.0;
            for (unsigned k = 0; k < count; ++k) {
                index[k] = -1;
                if (NodeIds[k] >= grid->NumNode || !grid->Nodes[NodeIds[k]])
                    continue;
                index[k] = contactIndex(NodeIds[k]);
                if (!complete && index[k] < 0)
                    continue;
                const CGridNodeProperty* q = grid->Nodes[NodeIds[k]]->GetGridNodeByCom(com);
                if (!q || !(q->Mass > cutoff))
                    continue;
                w += ShapeN[k];
                for (int d = 0; d < 3; ++d)
                    a[d] += ShapeN[k] * q->Force[d] / q->Mass;
            }
            if (!complete && w > 0.0)
                for (double& x : a)
                    x /= w;
            for (unsigned k = 0; k < count; ++k) {
                if (index[k] < 0)
                    continue;
                CContactProperty* cp = grid->Nodes[NodeIds[k]]->GetContactProp();
                CContactGridNodeProperty *A, *B;
                std::uint16_t kA = 0, kB = 0;
                if (!cp || cp->ContactComs != 2 || !PairOf(cp->Map, A, B, kA, kB))
                    continue;
                const int side = com == kA ? 0 : (com == kB ? 1 : -1);
                if (side < 0)
                    continue;
                PointSide& ps = m_PointSides[2 * static_cast<std::size_t>(index[k]) + side];
                const double wm = ShapeN[k] * p.Mass;
                ps.Mass += wm;
                for (int d = 0; d < 3; ++d)
                    ps.Momentum[d] += wm * (p.Velocity[d] + dt * a[d]);
            }
        });
    }
}

bool CMPMContact::PointsApproach(std::size_t k, const CContactGridNodeProperty& a, const CContactGridNodeProperty& b,
                                 const double* n) const
{
    if (2 * k + 1 >= m_PointSides.size())
        return true;
    const PointSide& pa = m_PointSides[2 * k];
    const PointSide& pb = m_PointSides[2 * k + 1];
    if (!(std::fabs(pa.Mass - a.Mass) <= 1.0e-9 * a.Mass) || !(std::fabs(pb.Mass - b.Mass) <= 1.0e-9 * b.Mass))
        return true;
    double rate = 0.0;
    for (int d = 0; d < 3; ++d)
        rate += (pa.Momentum[d] / pa.Mass - pb.Momentum[d] / pb.Mass) * n[d];
    return rate > 0.0;
}

void CMPMContact::ContactNormalPass(CDomain* domain, bool bardenhagen)
{
    m_SeparatingNodes.clear();
    CGrid* grid = domain->Grid;
    const double epsLen = grid->MeanCellSize * kEps;
    const bool holdPressed = m_GatherStressForce && DistanceType == 0;
    // The correction after the integration (the plain exchange is the
    // projection at the start of a step).
    const bool afterIntegration = bardenhagen && !m_PlainExchange;
    const bool byPoints = JudgeApproachByPoints && DistanceType == 0 && (holdPressed || afterIntegration);
    if (byPoints)
        GatherPointVelocities(domain, DTxValue, afterIntegration);
    else
        m_PointSides.clear();
    m_CarriedNodes.clear();
    FindFacePairs(domain);
    for (std::size_t ci = 0; ci < ContactNodes.size(); ++ci) {
        const unsigned id = ContactNodes[ci];
        if (Paired(id))
            continue;
        CGridPoint* node = grid->Nodes[id];
        CContactProperty* cp = node->GetContactProp();
        if (!cp)
            continue;
        const bool con[3] = {node->IsConstrained(0), node->IsConstrained(1), node->IsConstrained(2)};
        if (cp->ContactComs == 2) {
            CContactGridNodeProperty *A, *B;
            std::uint16_t kA = 0, kB = 0;
            if (!PairOf(cp->Map, A, B, kA, kB) || !A->Normal || !B->Normal)
                continue;
            int c;
            const bool fa = A->FailureParticleExist, fb = B->FailureParticleExist;
            if (ExcludeFailureNormal && (fa || fb))
                c = fa && fb ? 0 : (fa ? -1 : 1);
            else
                c = static_cast<std::int16_t>(
                    static_cast<std::uint16_t>(static_cast<std::uint16_t>(WeightOf(kA)) -
                                               static_cast<std::uint16_t>(WeightOf(kB))));
            double* nA = A->Normal;
            double* nB = B->Normal;
            for (int d = 0; d < 3; ++d)
                if (con[d])
                    nA[d] = nB[d] = 0.0;
            // Where two bodies of structural nodes meet with equal weights,
            // the difference of their mass gradients each over its own node
            // mass: two thin lines side by side share the sideways part of
            // their gradients, which this cancels exactly, while the unit
            // normals of lines of different masses would leave it and turn
            // the contact normal across the lines. An axis along which the
            // two agree to rounding gives no direction: at a node a line
            // holds only a small share of (it lies near the node plane
            // next to it) each of those ratios is about the inverse of the
            // line's distance from that plane, and their difference is
            // rounding magnified by its square. Kept, it turned the normal
            // of two bars meeting on one line across the line, the bars
            // took sideways velocities that grew step by step, and once the
            // two ends lay on the two sides of a node plane the normal
            // turned by 45 degrees and the bars passed through each other.
            double nStruct[3] = {0.0, 0.0, 0.0};
            const bool structural = c == 0 && StructuralOnly(kA) && StructuralOnly(kB) && A->Mass > 0.0 &&
                                    B->Mass > 0.0;
            if (structural)
                for (int d = 0; d < 3; ++d) {
                    const double a = nA[d] / A->Mass, b = nB[d] / B->Mass;
                    nStruct[d] = std::fabs(a - b) > kSameRatio * (std::fabs(a) + std::fabs(b)) ? a - b : 0.0;
                }
            const double lA = std::sqrt(nA[0] * nA[0] + nA[1] * nA[1] + nA[2] * nA[2]);
            const double lB = std::sqrt(nB[0] * nB[0] + nB[1] * nB[1] + nB[2] * nB[2]);
            const bool hasA = lA > epsLen, hasB = lB > epsLen;
            for (int d = 0; d < 3; ++d) {
                nA[d] = hasA ? nA[d] / lA : 0.0;
                nB[d] = hasB ? nB[d] / lB : 0.0;
            }
            // The other way round, at a node inside a driver (it has the
            // larger share) where the other body has no normal of its own:
            // the other body's share there is only the tail of the GIMP
            // weights of its surface points a cell away. Left free, that
            // small mass would take the large force of those points'
            // stresses and give them spurious velocities; inside the driver
            // it moves as the driver does.
            if (A->ConstantRigid != B->ConstantRigid &&
                (A->ConstantRigid ? !hasB && SmallerVolume(*B, kB, *A, kA) : !hasA && SmallerVolume(*A, kA, *B, kB))) {
                // The correction after the integration also sets the force
                // the points' velocities take.
                CarryWithDriver(node, true, bardenhagen);
                m_CarriedNodes.push_back(id);
                continue;
            }
            if (!hasA && !hasB)
                continue;
            // A driver (a body moving at a given velocity) imposes its
            // velocity on the other body at a node, so it may do so only
            // at its own surface or inside it. The wider GIMP functions
            // also give it mass at nodes a cell beyond its surface, inside
            // the other body: there it has no normal (none of its points
            // lies in the cells around the node) and only a small share of
            // the node, and imposing its velocity would drag the other
            // body's inside along with it.
            if (A->ConstantRigid != B->ConstantRigid &&
                (A->ConstantRigid ? !hasA && SmallerVolume(*A, kA, *B, kB) : !hasB && SmallerVolume(*B, kB, *A, kA)))
                continue;
            double n[3];
            if (structural) {
                // A difference at rounding level has no direction: no normal.
                const double l = std::sqrt(nStruct[0] * nStruct[0] + nStruct[1] * nStruct[1] +
                                           nStruct[2] * nStruct[2]);
                const bool clear = l > kSameRatio * (lA / A->Mass + lB / B->Mass);
                for (int d = 0; d < 3; ++d)
                    n[d] = clear ? nStruct[d] / l : 0.0;
            } else {
                for (int d = 0; d < 3; ++d) {
                    if (c == 0)
                        n[d] = nA[d] - nB[d];
                    else if (c > 0)
                        n[d] = hasA ? nA[d] : -nB[d];
                    else
                        n[d] = hasB ? -nB[d] : nA[d];
                }
            }
            if (!(std::fabs(n[0]) > epsLen || std::fabs(n[1]) > epsLen || std::fabs(n[2]) > epsLen))
                continue;
            const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (double& v : n)
                v /= ln;
            const double mA = A->Mass, mB = B->Mass;
            double D = 0.0;
            for (int d = 0; d < 3; ++d)
                D += (mB * A->Momentum[d] - mA * B->Momentum[d]) * n[d];
            D /= (mA + mB);
            if (!(D > kEps) && ApproachAtStepEnd && DistanceType == 0 && !A->ConstantRigid && !B->ConstantRigid) {
                for (int d = 0; d < 3; ++d) {
                    nA[d] = n[d];
                    nB[d] = -n[d];
                }
                m_SeparatingNodes.push_back(id);
            }
            // Parting on the mapped momenta by less than the force of the
            // points' present stresses would undo within the step: the two
            // bodies would meet again by its end. Such a parting is the
            // mapping's (each body's points carry the accelerations of their
            // other nodes too), not a let-go; let go here, each body would
            // take its points' full stress on its own small share of the
            // node, part and meet again step after step, and the stress
            // update of this step reads these momenta. Only where the two
            // bodies' points touch: once they have parted, a body's trace
            // share of a node beyond its face takes its points' force on a
            // tiny mass, an acceleration that only looks like a closing.
            bool held = false;
            if (holdPressed && !(D > kEps) && !A->ConstantRigid && !B->ConstantRigid) {
                double Fn = 0.0;
                for (int d = 0; d < 3; ++d)
                    if (!con[d])
                        Fn += (mB * A->Force[d] - mA * B->Force[d]) * n[d];
                held = D + DTxValue * Fn / (mA + mB) > kEps &&
                       GapAlong(*A, *B, n) < kTouchingGap * grid->MeanCellSize &&
                       (!byPoints || PointsApproach(ci, *A, *B, n));
            }
            // After the integration the bodies are pushed apart only where
            // their points would still approach.
            if (D > kEps && afterIntegration && byPoints && !PointsApproach(ci, *A, *B, n))
                continue;
            if (D > kEps || held) {
                cp->ContactFlag = true;
                for (int d = 0; d < 3; ++d) {
                    nA[d] = n[d];
                    nB[d] = -n[d];
                }
                cp->DetMomentum = held ? 0.0 : D;
                if (DistanceType == 0) {
                    if (bardenhagen)
                        SetPair(kA, kB);
                    if (m_PlainExchange)
                        CMPMContact::ComponentContactAdjustMomentum2(A, B, D, con[0], con[1], con[2]);
                    else
                        ComponentContactAdjustMomentum2(A, B, D, con[0], con[1], con[2]);
                }
            }
        } else if (cp->ContactComs >= 3) {
            StateMap& map = cp->Map;
            for (std::uint16_t k = map.begin(); k < map.end(); ++k) {
                CContactGridNodeProperty* s = map.GetValue(k);
                if (!s->MayContact)
                    continue;
                bool usable = false;
                if (s->Normal) {
                    double* nn = s->Normal;
                    for (int d = 0; d < 3; ++d)
                        if (con[d])
                            nn[d] = 0.0;
                    const double l = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
                    if (l > epsLen) {
                        for (int d = 0; d < 3; ++d)
                            nn[d] /= l;
                        usable = std::fabs(nn[0]) > epsLen || std::fabs(nn[1]) > epsLen || std::fabs(nn[2]) > epsLen;
                    }
                }
                if (!usable)
                    s->MayContact = false;
            }
            MultiComponentCorrection(node, true, grid->MassCutOff, bardenhagen);
        }
    }

    // The correction after the integration moves a face that falls behind
    // its driver with the driver, in momentum and force alike; the other
    // classes do it in the force pass, and also here where the stress
    // update reads these momenta (the force takes the same change, so the
    // points keep it).
    if (bardenhagen || CorrectMappedAtFaces)
        for (FacePair& pair : m_FacePairs)
            FacePairMomentum(grid, pair, false, true);

    if (DistanceType == 1 || DistanceType == 2) {
        DistancePass(domain);
        const double limit = MinDistance * grid->MeanCellSize;
        for (unsigned id : ContactNodes) {
            CGridPoint* node = grid->Nodes[id];
            CContactProperty* cp = node->GetContactProp();
            if (!cp || !cp->ContactFlag || cp->ContactComs != 2)
                continue;
            CContactGridNodeProperty *A, *B;
            std::uint16_t kA = 0, kB = 0;
            if (!PairOf(cp->Map, A, B, kA, kB))
                continue;
            const double gap = -A->ContactValue - B->ContactValue;
            if (limit < gap) {
                cp->ContactFlag = false;
            } else {
                if (bardenhagen)
                    SetPair(kA, kB);
                if (m_PlainExchange)
                    CMPMContact::ComponentContactAdjustMomentum2(A, B, cp->DetMomentum, node->IsConstrained(0),
                                                                 node->IsConstrained(1), node->IsConstrained(2));
                else
                    ComponentContactAdjustMomentum2(A, B, cp->DetMomentum, node->IsConstrained(0),
                                                    node->IsConstrained(1), node->IsConstrained(2));
            }
        }
    }
}

void CMPMContact::DistancePass(CDomain* domain)
{
    CGrid* grid = domain->Grid;
    auto visit = [&](const double* x, unsigned cellIndex, std::uint16_t com, double r) {
        if (cellIndex >= grid->NumCell)
            return;
        const CBrickCell* cell = grid->Cells[cellIndex];
        if (!cell || !cell->ContactFlag)
            return;
        for (int k = 0; k < 8; ++k) {
            CGridPoint* n = grid->Nodes[cell->Node[k]];
            CContactProperty* cp = n ? n->GetContactProp() : nullptr;
            if (!cp || !cp->ContactFlag)
                continue;
            CContactGridNodeProperty* s = cp->Map.find(com);
            if (!s || !s->MayContact || !s->Normal)
                continue;
            double d = r;
            for (int a = 0; a < 3; ++a)
                d += (x[a] - n->Position[a]) * s->Normal[a];
            s->ContactValue = std::max(s->ContactValue, d);
        }
    };
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        CBody& body = *domain->Bodies[b];
        if (body.Deactive)
            continue;
        if (body.ElementType == 1 || body.ElementType == 2) {
            for (CMPMFENode& node : body.Nodes)
                if (node.ElementCount >= 1 && !node.OutOfGrid)
                    visit(node.Position, node.Cell, body.ComIDForContact, 0.0);
        }
        if (body.ElementType == 101) {
            for (std::uint32_t i : body.SurfaceNodes) {
                if (i >= body.Nodes.size())
                    continue;
                CMPMFENode& node = body.Nodes[i];
                if (node.ElementCount >= 1 && !node.OutOfGrid)
                    visit(node.Position, node.Cell, body.ComIDForContact, 0.0);
            }
        }
        if (body.ElementType == 101)
            HexahedronFacePass(domain, body);
        if (body.ElementType == 0 || body.ElementType == 101) {
            for (CParticle& p : body.Particles) {
                if (p.Eroded || p.OutOfGrid)
                    continue;
                const double r = DistanceType == 2 ? 0.5 * std::cbrt(p.Volume) : 0.0;
                visit(p.Position, p.Cell, ComponentOf(p, body), r);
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

void CMPMContact::ForcePass(CDomain* domain, double dt, bool addDetMomentum)
{
    CGrid* grid = domain->Grid;
    for (unsigned id : m_CarriedNodes)
        CarryWithDriver(grid->Nodes[id], false, true);
    for (FacePair& pair : m_FacePairs)
        FacePairForce(grid, pair, dt);
    for (unsigned id : ContactNodes) {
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
                if (addDetMomentum && dt != 0.0)
                    Fn += cp->DetMomentum / dt;
            }
            if (!(Fn > 0.0))
                continue;
            const double mu = FrictionOf(kA, kB);
            double F[3];
            for (int d = 0; d < 3; ++d)
                F[d] = Fn * n[d];
            if (mu > 0.0) {
                double w[3], wn = 0.0;
                for (int d = 0; d < 3; ++d) {
                    w[d] = A->Momentum[d] / mA - B->Momentum[d] / mB;
                    wn += w[d] * n[d];
                }
                double wt[3];
                for (int d = 0; d < 3; ++d)
                    wt[d] = w[d] - wn * n[d];
                const double lt = std::sqrt(wt[0] * wt[0] + wt[1] * wt[1] + wt[2] * wt[2]);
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
                if (!A->ConstantRigid)
                    A->Force[d] -= F[d];
                if (!B->ConstantRigid)
                    B->Force[d] += F[d];
                if (record)
                    ContactForce[d] += F[d];
            }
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
    // The separating nodes last: their bodies' points take every other
    // force of the step.
    if (ApproachAtStepEnd)
        SeparatingNodesForcePass(domain, dt);
}

namespace {
// A point reaches at most 27 grid nodes.
const unsigned kPointNodes = 27;
} // namespace

void CMPMContact::AddToSeparatingRow(std::uint32_t i, std::uint32_t j, double g)
{
    SeparatingState& st = m_Separating[i];
    std::pair<std::uint32_t, double>* row = m_SeparatingRows.data() + static_cast<std::size_t>(i) * m_SeparatingRowSize;
    for (unsigned e = 0; e < st.RowSize; ++e)
        if (row[e].first == j) {
            row[e].second += g;
            return;
        }
    if (st.RowSize < m_SeparatingRowSize)
        row[st.RowSize++] = {j, g};
}

void CMPMContact::SeparatingNodesForcePass(CDomain* domain, double dt)
{
    if (dt == 0.0 || m_SeparatingNodes.empty())
        return;
    CGrid* grid = domain->Grid;
    // The two-component nodes whose mapped momenta part, with the normal
    // the normal pass left in their first state.
    m_Separating.clear();
    m_SeparatingIndex.Grow(grid->NumNode);
    for (unsigned id : m_SeparatingNodes) {
        CContactProperty* cp = grid->Nodes[id]->GetContactProp();
        if (!cp || cp->ContactFlag)
            continue;
        CContactGridNodeProperty *A, *B;
        std::uint16_t kA = 0, kB = 0;
        if (!PairOf(cp->Map, A, B, kA, kB) || !A->Normal || !(A->Mass > 0.0) || !(B->Mass > 0.0))
            continue;
        SeparatingState st;
        st.Id = id;
        for (int d = 0; d < 3; ++d)
            st.n[d] = A->Normal[d];
        st.Side[0].State = A;
        st.Side[0].Com = kA;
        st.Side[1].State = B;
        st.Side[1].Com = kB;
        m_SeparatingIndex[id] = static_cast<std::int32_t>(m_Separating.size()) + 1;
        m_Separating.push_back(st);
    }
    if (m_Separating.empty())
        return;

    // The points that reach a separating node on a side of their own
    // component: the particles of the contact cells and the points the
    // caller lists. fn(point, found) gets the point and its separating nodes
    // in entries (index, side, shape value, weight of the node's force in
    // the point's acceleration).
    struct Entry
    {
        std::uint32_t Index;
        std::uint8_t Side;
        double N;
        double W;
    };
    Entry entries[kPointNodes];
    double weights[kPointNodes];
    const double cutoff = grid->MassCutOff;
    auto forEachPoint = [&](auto&& fn) {
        auto visit = [&](const CContactGridPoints::Point& pt) {
            unsigned found = 0;
            for (unsigned k = 0; k < pt.Count && found < kPointNodes; ++k) {
                if (pt.Ids[k] >= m_SeparatingIndex.size())
                    continue;
                const std::int32_t si = m_SeparatingIndex[pt.Ids[k]] - 1;
                if (si < 0)
                    continue;
                const SeparatingState& st = m_Separating[static_cast<std::size_t>(si)];
                const int side = st.Side[0].Com == pt.Com ? 0 : (st.Side[1].Com == pt.Com ? 1 : -1);
                if (side < 0)
                    continue;
                entries[found++] = {static_cast<std::uint32_t>(si), static_cast<std::uint8_t>(side), pt.N[k],
                                    pt.Weight[k]};
            }
            if (found > 0)
                fn(pt, found);
        };
        std::uint8_t count = 0;
        auto visitParticle = [&](CParticle& p, const CBody& body) {
            grid->ShapeFunction(p.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, p.Cell);
            CContactGridPoints::Point pt;
            pt.Com = ComponentOf(p, body);
            pt.Mass = p.Mass;
            pt.Velocity = p.Velocity;
            pt.Count = count;
            pt.Ids = NodeIds;
            pt.N = ShapeN;
            pt.Weight = weights;
            // The particle update moves the point by each node's force over
            // the node's mass (nodes above the mass cut-off).
            for (unsigned k = 0; k < count; ++k) {
                weights[k] = 0.0;
                if (NodeIds[k] >= grid->NumNode || !grid->Nodes[NodeIds[k]])
                    continue;
                const CGridNodeProperty* q = grid->Nodes[NodeIds[k]]->GetGridNodeByCom(pt.Com);
                if (q && q->Mass > cutoff)
                    weights[k] = ShapeN[k] / q->Mass;
            }
            visit(pt);
        };
        for (unsigned b = 0; b < domain->BodyNum; ++b) {
            CBody& body = *domain->Bodies[b];
            if (body.Deactive || body.ConstantVelocity || (body.ElementType != 0 && body.ElementType != 101))
                continue;
            // A rigid body's points move with the body, not each by its
            // own nodes.
            if (body.MatID >= 1 && body.MatID <= domain->MaterialNum && domain->Materials[body.MatID - 1] &&
                domain->Materials[body.MatID - 1]->Rigid)
                continue;
            ForEachPointInContactCells(grid, body, b, [&](CParticle& p) { visitParticle(p, body); });
        }
        if (GridPoints)
            GridPoints->ForEachGridPoint(domain, visit);
    };

    // Each point's velocity over the step: its velocity now plus half a
    // step of its acceleration, the weighted forces of its nodes, as its
    // update will move it; summed per side with the point's mass share at
    // the node.
    const double h = 0.5 * dt;
    auto addVelocity = [&](const CContactGridPoints::Point& pt, unsigned found) {
        double a[3] = {0.0, 0.0, 0.0};
        for (unsigned k = 0; k < pt.Count; ++k) {
            if (pt.Weight[k] == 0.0 || pt.Ids[k] >= grid->NumNode || !grid->Nodes[pt.Ids[k]])
                continue;
            const CGridNodeProperty* q = grid->Nodes[pt.Ids[k]]->GetGridNodeByCom(pt.Com);
            if (!q)
                continue;
            for (int d = 0; d < 3; ++d)
                a[d] += pt.Weight[k] * q->Force[d];
        }
        for (unsigned e = 0; e < found; ++e) {
            SeparatingSide& side = m_Separating[entries[e].Index].Side[entries[e].Side];
            const double wm = entries[e].N * pt.Mass;
            side.PointMass += wm;
            for (int d = 0; d < 3; ++d)
                side.PointMomentum[d] += wm * (pt.Velocity[d] + h * a[d]);
        }
    };
    // How the normal forces change the rates of approach through a point
    // that reaches separating nodes: the force at node j moves the point by
    // its weight there, and the point moves the velocity of its side at
    // node i by its mass share (the first side takes -Fn n, the second
    // +Fn n). Row j holds the changes that the force of node j makes.
    auto addCoupling = [&](const CContactGridPoints::Point& pt, unsigned found) {
        for (unsigned e = 0; e < found; ++e) {
            const SeparatingState& at = m_Separating[entries[e].Index];
            const SeparatingSide& side = at.Side[entries[e].Side];
            if (!side.Points)
                continue;
            const double tau = entries[e].Side == 0 ? 1.0 : -1.0;
            const double w = h * entries[e].N * pt.Mass / side.State->Mass;
            for (unsigned f = 0; f < found; ++f) {
                const SeparatingState& by = m_Separating[entries[f].Index];
                const double sigma = entries[f].Side == 0 ? -1.0 : 1.0;
                const double nn = at.n[0] * by.n[0] + at.n[1] * by.n[1] + at.n[2] * by.n[2];
                AddToSeparatingRow(entries[f].Index, entries[e].Index, tau * sigma * nn * w * entries[f].W);
            }
        }
    };
    if (JudgeByPoints)
        forEachPoint(addVelocity);

    // The rate of approach over the step at each node. A side whose points
    // hold all its mass there is judged by them; any other side by its
    // nodal velocity over the step.
    bool approach = false;
    for (SeparatingState& st : m_Separating) {
        double v[2][3];
        for (int s = 0; s < 2; ++s) {
            SeparatingSide& side = st.Side[s];
            const double M = side.State->Mass;
            side.Points = JudgeByPoints && std::fabs(side.PointMass - M) <= 1.0e-9 * M;
            for (int d = 0; d < 3; ++d)
                v[s][d] = side.Points ? side.PointMomentum[d] / side.PointMass
                                      : (side.State->Momentum[d] + h * side.State->Force[d]) / M;
        }
        st.Rate = 0.0;
        for (int d = 0; d < 3; ++d)
            st.Rate += (v[0][d] - v[1][d]) * st.n[d];
        approach = approach || st.Rate > 0.0;
    }
    if (approach) {
        // A side judged by its nodal velocity takes the node's force over
        // its nodal mass.
        // Two nodes that share a point are at most one cell apart along each
        // axis, two with the wider functions: a row never fills.
        m_SeparatingRowSize = grid->GIMP ? 125 : 27;
        if (m_SeparatingRows.size() < m_Separating.size() * m_SeparatingRowSize)
            m_SeparatingRows.resize(m_Separating.size() * m_SeparatingRowSize);
        for (std::uint32_t i = 0; i < m_Separating.size(); ++i)
            for (int s = 0; s < 2; ++s)
                if (!m_Separating[i].Side[s].Points)
                    AddToSeparatingRow(i, i, -h / m_Separating[i].Side[s].State->Mass);
        if (JudgeByPoints)
            forEachPoint(addCoupling);
        // The normal forces, never a pull, that leave no approach over the
        // step where they act: there the two sides move alike along the
        // normal, so the forces do no work. First Jacobi steps, each node's
        // rate over the sum of the magnitudes of the forces' effects on it
        // (exact where neighbouring nodes push alike), then projected
        // Gauss-Seidel sweeps.
        const std::size_t count = m_Separating.size();
        auto row = [&](std::size_t i) { return m_SeparatingRows.data() + i * m_SeparatingRowSize; };
        double scale = 0.0;
        for (SeparatingState& st : m_Separating) {
            st.Rate0 = st.Rate;
            st.Lumped = st.Diagonal = 0.0;
            scale = std::max(scale, std::fabs(st.Rate));
        }
        for (std::size_t j = 0; j < count; ++j) {
            const std::pair<std::uint32_t, double>* r = row(j);
            for (unsigned e = 0; e < m_Separating[j].RowSize; ++e) {
                m_Separating[r[e].first].Lumped += std::fabs(r[e].second);
                if (r[e].first == j)
                    m_Separating[j].Diagonal = r[e].second;
            }
        }
        auto change = [&](std::size_t i, double Fn) {
            SeparatingState& st = m_Separating[i];
            const double d = Fn - st.Fn;
            st.Fn = Fn;
            const std::pair<std::uint32_t, double>* r = row(i);
            for (unsigned e = 0; e < st.RowSize; ++e)
                m_Separating[r[e].first].Rate += r[e].second * d;
            return std::fabs(d * st.Diagonal);
        };
        for (int step = 0; step < 10; ++step) {
            for (SeparatingState& st : m_Separating)
                st.Next = st.Lumped > 0.0 ? std::max(0.0, st.Fn + st.Rate / st.Lumped) : 0.0;
            for (std::size_t i = 0; i < count; ++i)
                change(i, m_Separating[i].Next);
        }
        for (int sweep = 0; sweep < 100; ++sweep) {
            double worst = 0.0;
            for (std::size_t i = 0; i < count; ++i) {
                const SeparatingState& st = m_Separating[i];
                if (st.Diagonal < 0.0)
                    worst = std::max(worst, change(i, std::max(0.0, st.Fn - st.Rate / st.Diagonal)));
            }
            if (!(worst > 1.0e-12 * scale))
                break;
        }
        // Where the sweeps stopped short the forces may still push a pair
        // that parts: scaled by s, they do the work -s (b - s c) dt, with b
        // the sum of the forces times the rates before them and c that of
        // the forces times the rates' change, taken negative. Where that is
        // positive, s = b / c does none.
        double b = 0.0, c = 0.0;
        for (const SeparatingState& st : m_Separating) {
            b += st.Fn * st.Rate0;
            c -= st.Fn * (st.Rate - st.Rate0);
        }
        const double s = b >= c ? 1.0 : (c > 0.0 ? std::max(0.0, b / c) : 0.0);
        for (const SeparatingState& st : m_Separating) {
            // A force that changes no momentum is left out.
            const double Fn = s * st.Fn;
            if (!(Fn * dt > kEps))
                continue;
            CGridPoint* node = grid->Nodes[st.Id];
            for (int d = 0; d < 3; ++d) {
                if (node->IsConstrained(d))
                    continue;
                st.Side[0].State->Force[d] -= Fn * st.n[d];
                st.Side[1].State->Force[d] += Fn * st.n[d];
            }
        }
    }
    for (const SeparatingState& st : m_Separating)
        m_SeparatingIndex[st.Id] = 0;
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
        double w[3], wn = 0.0;
        for (int d = 0; d < 3; ++d) {
            w[d] = A->Momentum[d] / mA - B->Momentum[d] / mB;
            wn += w[d] * n[d];
        }
        double wt[3];
        for (int d = 0; d < 3; ++d)
            wt[d] = w[d] - wn * n[d];
        const double lt = std::sqrt(wt[0] * wt[0] + wt[1] * wt[1] + wt[2] * wt[2]);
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
