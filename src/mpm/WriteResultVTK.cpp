// Result writer: VTK XML unstructured-grid files of the bodies and of the
// background grid.

#include "mpm/WriteResult.h"

#include "body/Body.h"
#include "domain/AGrid.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/Grid.h"
#include "mpm/GridNodeFields.h"
#include "mpm/ResultValues.h"
#include "mpm/VTKGridFile.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

namespace {

bool Active(const CParticle& p) { return !p.Eroded && !p.OutOfGrid; }

// The grid node values that are the node's own at every node: its mass,
// velocity, volume and kinetic energy.
bool OwnNodeValue(OutputVariable c)
{
    return c == OutputCode::Mass || c == OutputCode::Vol || c == OutputCode::Engk ||
           (c >= OutputCode::Velocity0 && c <= OutputCode::Velocity2);
}

// The nodes of a hexahedron body that a remaining element uses: a node left
// without an element by conversion or erosion is no longer part of the
// body's surface and stays out of its files. pointOf[n] is the node's point
// index counted from the body's first node (-1: left out); returns the count.
std::size_t LiveHexahedronNodes(const CBody& b, std::vector<vtkIdType>& pointOf)
{
    pointOf.assign(b.Nodes.size(), -1);
    for (const CHexahedronElement& h : b.Hexahedra)
        if (!h.Converted && !(h.GaussPoint && h.GaussPoint->Eroded))
            for (std::uint32_t n : h.Node)
                if (n < pointOf.size())
                    pointOf[n] = 0;
    vtkIdType next = 0;
    for (vtkIdType& id : pointOf)
        if (id == 0)
            id = next++;
    return static_cast<std::size_t>(next);
}

// Points and cells one body adds to a body file: an element body's nodes and
// elements, and the particles it holds (hexahedra turned into particles).
void CountBody(const CBody& b, std::size_t& points, std::size_t& cells)
{
    points = cells = 0;
    std::size_t active = 0;
    for (const CParticle& p : b.Particles)
        active += Active(p);
    switch (b.ElementType) {
    case BodyCode::Particles: points = cells = active; break;
    case BodyCode::Bars:
        points = b.Nodes.size();
        for (const CMPMBarElement& e : b.Bars)
            cells += !e.Eroded;
        break;
    case BodyCode::Membranes:
        points = b.Nodes.size();
        for (const CMembraneElement& e : b.Membranes)
            cells += !e.Eroded;
        break;
    case BodyCode::Hexahedra: {
        std::vector<vtkIdType> pointOf;
        points = LiveHexahedronNodes(b, pointOf) + active;
        for (const CHexahedronElement& h : b.Hexahedra)
            cells += !h.Converted && !(h.GaussPoint && h.GaussPoint->Eroded);
        cells += active;
        break;
    }
    case BodyCode::Shells:
        points = b.RotNodes.size();
        cells = b.Shells.size();
        break;
    default:
        // Shell particles and cylinder membranes have no cells to show.
        break;
    }
}

// The arrays of one body file, filled by index.
struct BodyFileData
{
    std::vector<OutputVariable> Codes; // the scalar codes (velocity taken out)
    bool Velocity = false;
    // The file's own arrays, filled in place.
    double* VelocityXYZ = nullptr;
    std::vector<double*> PointValues, CellValues;
};

void AddParticles(CVTKGridFile& f, BodyFileData& d, const CBody& b, std::uint32_t bodyNumber)
{
    for (const CParticle& p : b.Particles) {
        if (!Active(p))
            continue;
        const vtkIdType id = f.AddPoint(p.Position[0], p.Position[1], p.Position[2]);
        const vtkIdType cell = f.CellCount();
        f.AddVertex(id);
        for (std::size_t k = 0; k < d.Codes.size(); ++k) {
            const double v = ResultValues::ParticleValue(b, p, d.Codes[k], bodyNumber);
            d.PointValues[k][id] = v;
            if (!d.CellValues.empty())
                d.CellValues[k][cell] = v;
        }
        if (d.Velocity)
            std::copy(p.Velocity, p.Velocity + 3, &d.VelocityXYZ[3 * static_cast<std::size_t>(id)]);
    }
}

// The body's nodes as points (only those keep marks, when given); returns
// the point index of every node (-1: left out).
template <class Node>
std::vector<vtkIdType> AddNodes(CVTKGridFile& f, BodyFileData& d, const CBody& b, const std::vector<Node>& nodes,
                                std::uint32_t bodyNumber, const std::vector<vtkIdType>* keep = nullptr)
{
    std::vector<vtkIdType> pointOf(nodes.size(), -1);
    // The element-state codes as the means of the nodes' elements, the
    // volume as the nodes' shares.
    std::vector<std::vector<double>> means(d.Codes.size());
    for (std::size_t k = 0; k < d.Codes.size(); ++k)
        ResultValues::NodeValuesFromElements(b, d.Codes[k], bodyNumber, means[k]);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (keep && (*keep)[i] < 0)
            continue;
        const Node& n = nodes[i];
        const vtkIdType id = f.AddPoint(n.Position[0], n.Position[1], n.Position[2]);
        pointOf[i] = id;
        for (std::size_t k = 0; k < d.Codes.size(); ++k)
            d.PointValues[k][id] = i < means[k].size() ? means[k][i]
                                                       : ResultValues::NodeValue(b, n, d.Codes[k], bodyNumber, true);
        if (d.Velocity)
            std::copy(n.Velocity, n.Velocity + 3, &d.VelocityXYZ[3 * static_cast<std::size_t>(id)]);
    }
    return pointOf;
}

// Cell values of the codes an element takes from its nodes: the kinetic
// energy of its share of their motion and its centre.
template <class Node>
bool NodeBasedCellValue(const std::vector<Node>& nodes, const std::uint32_t* ids, int count, double mass,
                        OutputVariable code, double& value)
{
    using namespace OutputCode;
    if (code != Engk && code != Posx && code != Posy && code != Posz)
        return false;
    value = 0.0;
    for (int i = 0; i < count; ++i) {
        const Node& n = nodes[ids[i]];
        if (code == Engk)
            value += 0.5 * mass / count *
                     (n.Velocity[0] * n.Velocity[0] + n.Velocity[1] * n.Velocity[1] + n.Velocity[2] * n.Velocity[2]);
        else
            value += n.Position[code - Posx] / count;
    }
    return true;
}

template <class Node>
void AddElementCell(CVTKGridFile& f, BodyFileData& d, const CBody& b, const CGaussPoint* gauss,
                    const ResultValues::ElementFacts& facts, CVTKGridFile::CellType type, const std::uint32_t* nodes,
                    int count, const std::vector<Node>& nodeList, const std::vector<vtkIdType>& pointOf,
                    std::uint32_t bodyNumber, const CShellBLTElement* shell = nullptr)
{
    vtkIdType ids[8];
    for (int i = 0; i < count; ++i) {
        if (nodes[i] >= pointOf.size() || pointOf[nodes[i]] < 0)
            return; // a damaged element: left out
        ids[i] = pointOf[nodes[i]];
    }
    const vtkIdType cell = f.CellCount();
    f.AddCell(type, ids, count);
    const int distinct = shell && shell->Triangle ? 3 : count;
    for (std::size_t k = 0; k < d.Codes.size(); ++k) {
        double v = 0.0;
        if (NodeBasedCellValue(nodeList, nodes, distinct, facts.Mass, d.Codes[k], v))
            d.CellValues[k][cell] = v;
        else if (shell)
            d.CellValues[k][cell] = ResultValues::ShellValue(b, *shell, d.Codes[k], bodyNumber);
        else if (gauss)
            d.CellValues[k][cell] = ResultValues::ElementValue(b, *gauss, d.Codes[k], bodyNumber, facts);
    }
}

// One body's points and cells; particleBodyNumber is the body number of the
// particles a hexahedron body holds.
void AddBody(CVTKGridFile& f, BodyFileData& d, const CBody& b, std::uint32_t bodyNumber,
             std::uint32_t particleBodyNumber)
{
    switch (b.ElementType) {
    case BodyCode::Particles: AddParticles(f, d, b, bodyNumber); break;
    case BodyCode::Bars: {
        const std::vector<vtkIdType> pointOf = AddNodes(f, d, b, b.Nodes, bodyNumber);
        for (const CMPMBarElement& e : b.Bars)
            if (!e.Eroded)
                AddElementCell(f, d, b, &e, ResultValues::BarFacts(e), CVTKGridFile::Line, e.Node, 2, b.Nodes,
                               pointOf, bodyNumber);
        break;
    }
    case BodyCode::Membranes: {
        const std::vector<vtkIdType> pointOf = AddNodes(f, d, b, b.Nodes, bodyNumber);
        for (const CMembraneElement& e : b.Membranes)
            if (!e.Eroded)
                AddElementCell(f, d, b, &e, ResultValues::MembraneFacts(b, e),
                               e.Triangle ? CVTKGridFile::Triangle : CVTKGridFile::Quad, e.Node, e.Triangle ? 3 : 4,
                               b.Nodes, pointOf, bodyNumber);
        break;
    }
    case BodyCode::Hexahedra: {
        std::vector<vtkIdType> live;
        LiveHexahedronNodes(b, live);
        const std::vector<vtkIdType> pointOf = AddNodes(f, d, b, b.Nodes, bodyNumber, &live);
        for (const CHexahedronElement& h : b.Hexahedra)
            if (!h.Converted && !(h.GaussPoint && h.GaussPoint->Eroded))
                AddElementCell(f, d, b, h.GaussPoint, ResultValues::HexahedronFacts(h), CVTKGridFile::Hexahedron,
                               h.Node, 8, b.Nodes, pointOf, bodyNumber);
        // The particles its elements turned into.
        AddParticles(f, d, b, particleBodyNumber);
        break;
    }
    case BodyCode::Shells: {
        const std::vector<vtkIdType> pointOf = AddNodes(f, d, b, b.RotNodes, bodyNumber);
        for (const CShellBLTElement& s : b.Shells)
            AddElementCell(f, d, b, s.GaussPoints, ResultValues::ShellFacts(s), CVTKGridFile::Quad, s.Node, 4,
                           b.RotNodes, pointOf, bodyNumber, &s);
        break;
    }
    default: break;
    }
}

} // namespace

std::string CWriteResult::BodyFileNamePart(const CDomain* domain, unsigned bodyIndex)
{
    // The names of the bodies before bodyIndex are settled first, so a name
    // made unique never takes the place of an earlier body's. A name that
    // starts as a step ("7", "1_projectile") gets "body_" in front:
    // "<run>_<digits>_..." is a continued run's name, never a body's.
    std::vector<std::string> base(domain->BodyNum), final;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        base[b] = SafeFileNamePart(domain->Bodies[b]->Title);
        const std::size_t digits = base[b].find_first_not_of("0123456789");
        if (digits != 0 && !base[b].empty() && (digits == std::string::npos || base[b][digits] == '_'))
            base[b] = "body_" + base[b];
    }
    auto taken = [&](const std::string& name, unsigned self) {
        if (name == "cell") // the grid files' name part
            return true;
        for (unsigned b = 0; b < domain->BodyNum; ++b)
            if (b != self && base[b] == name)
                return true;
        return std::find(final.begin(), final.end(), name) != final.end();
    };
    for (unsigned b = 0; b <= bodyIndex && b < domain->BodyNum; ++b) {
        std::string name = base[b];
        while (taken(name, b))
            name += "_" + std::to_string(b + 1);
        final.push_back(name);
    }
    return final.empty() ? std::string() : final.back();
}

void CWriteResult::WriteBodyFile(CDomain* domain, const std::string& path, int onlyBody, double time)
{
    const bool all = onlyBody < 0;
    std::size_t points = 0, cells = 0;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        if ((!all && static_cast<int>(b) != onlyBody) || body.Deactive || body.NoOutput)
            continue;
        std::size_t p, c;
        CountBody(body, p, c);
        points += p;
        cells += c;
    }

    BodyFileData d;
    for (unsigned i = 0; i < OutputOptionCount; ++i) {
        const OutputVariable c = OutputOptions[i];
        if (c >= OutputCode::Velocity0 && c <= OutputCode::Velocity2)
            d.Velocity = true;
        else
            d.Codes.push_back(c);
    }
    // Cell values only where the file has element cells; a file of particles
    // carries point data only (its vertex cells repeat the points).
    bool elements = false;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        if ((all || static_cast<int>(b) == onlyBody) && !body.Deactive && !body.NoOutput &&
            body.ElementType != BodyCode::Particles)
            elements = true;
    }
    CVTKGridFile file(points, cells, 8);
    // The arrays start as zeros; the velocity is the point data's first.
    if (d.Velocity)
        d.VelocityXYZ = file.NewPointVectors("velocity", points);
    for (std::size_t k = 0; k < d.Codes.size(); ++k) {
        d.PointValues.push_back(file.NewPointScalars(OutputVariableNames[d.Codes[k]], points));
        if (elements)
            d.CellValues.push_back(file.NewCellScalars(OutputVariableNames[d.Codes[k]], cells));
    }
    // The particles of a hexahedron body take the body numbers after the
    // model's bodies, in every file alike.
    std::uint32_t extra = 0;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (body.Deactive || body.NoOutput)
            continue;
        const bool particles = body.ElementType == BodyCode::Hexahedra && !body.Particles.empty();
        if (all || static_cast<int>(b) == onlyBody)
            AddBody(file, d, body, b, domain->BodyNum + extra);
        extra += particles;
    }
    WriteVTKFile(file, path, time);
}

void CWriteResult::WriteVTKFile(CVTKGridFile& file, const std::string& path, double time, bool listed)
{
    file.SetTime(time);
    if (!file.Write(path)) {
        // The writer's text ends with the cause: 'Error code "Is a directory"'.
        const std::string text = file.ErrorText();
        const std::size_t code = text.rfind("Error code \"");
        const std::string cause =
            code != std::string::npos && text.back() == '"' ? text.substr(code + 12, text.size() - code - 13) : text;
        throw TOLVA_EXCEPTION("Can't write the result file '" + path + "'" + (cause.empty() ? "" : ": " + cause));
    }
    if (listed)
        VTKFilesWritten.push_back(path.substr(VTKFolder.size()));
}

// A run continued from a state file names its files after the state's step
// as well ("<job>_<state step>_<step>.vtu"): the frames of the run that
// wrote the state, at the same steps, are kept.
void CWriteResult::OutVTKData(CDomain* domain, double time, unsigned step)
{
    WriteBodyFile(domain, VTKFolder + JobTitle + StepSuffix + "_" + IntToString(static_cast<int>(step)) + ".vtu", -1,
                  time);
}

void CWriteResult::OutVTKDataForBody(CDomain* domain, double time, unsigned step, unsigned bodyIndex)
{
    if (bodyIndex >= domain->BodyNum)
        return;
    const CBody& body = *domain->Bodies[bodyIndex];
    if (body.Deactive || body.NoOutput)
        return;
    WriteBodyFile(domain,
                  VTKFolder + JobTitle + StepSuffix + "_" + BodyFileNamePart(domain, bodyIndex) + "_" +
                      IntToString(static_cast<int>(step)) + ".vtu",
                  static_cast<int>(bodyIndex), time);
}

void CWriteResult::OutVTKDataToMultiVTK(CDomain* domain, double time, unsigned step)
{
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        OutVTKDataForBody(domain, time, step, b);
}

namespace {

// Grid nodes and cells as points and hexahedra; nodes and cells that do not
// exist (cells created on demand) are left out. Returns the point index of
// every node (-1: not written).
std::vector<vtkIdType> AddGrid(CVTKGridFile& file, const CGrid& grid)
{
    std::vector<vtkIdType> pointOf(grid.NumNode, -1);
    for (std::uint32_t n = 0; n < grid.NumNode; ++n)
        if (grid.Nodes[n])
            pointOf[n] = file.AddPoint(grid.Nodes[n]->Position[0], grid.Nodes[n]->Position[1],
                                       grid.Nodes[n]->Position[2]);
    for (std::uint32_t c = 0; c < grid.NumCell; ++c) {
        const CBrickCell* cell = grid.Cells[c];
        if (!cell)
            continue;
        vtkIdType ids[8];
        bool ok = true;
        for (int k = 0; k < 8; ++k) {
            ids[k] = cell->Node[k] < grid.NumNode ? pointOf[cell->Node[k]] : -1;
            ok = ok && ids[k] >= 0;
        }
        if (ok)
            file.AddHexahedron(ids);
    }
    return pointOf;
}

// Particle values of `codes` carried to the eight corner nodes of the cells
// that hold the particles with trilinear weights N: mass sum N m, volume sum
// N V, velocity the momentum over the mass, the kinetic energy the sum over
// the node's fields (one per component with perComponent, as the step keeps
// them on a grid with contact), every other code the mass-weighted mean of
// the particles' values. Used where the nodes hold no values of their own
// (the regular grid before the first step, the coupled kind's grid, the
// adaptive grid's leaves).
class CornerProjection
{
public:
    CornerProjection(const std::vector<OutputVariable>& codes, std::size_t nodes, bool perComponent)
        : m_Codes(codes), m_Fields(nodes, perComponent), m_Sums(codes.size(), std::vector<double>(nodes, 0.0))
    {
    }

    void Add(const CBody& body, const CParticle& p, std::uint32_t bodyNumber, const std::uint32_t* nodes,
             const double* N, std::size_t nodeCount)
    {
        AddPoint(p, GridNodeFields::FieldOf(body, p), p.Volume, nodes, N, nodeCount,
                 [&](std::size_t k) { return ResultValues::ParticleValue(body, p, m_Codes[k], bodyNumber); });
    }

    // A point of the given component and volume (a particle or a structure
    // node); value(k) gives its value of code k.
    template <class Value>
    void AddPoint(const CPoint& p, std::uint16_t com, double volume, const std::uint32_t* nodes, const double* N,
                  std::size_t nodeCount, Value value)
    {
        for (int j = 0; j < 8; ++j) {
            const std::uint32_t n = nodes[j];
            if (n >= nodeCount || !(N[j] > 0.0))
                continue;
            const double m = N[j] * p.Mass;
            m_Fields.Add(n, com, m, p.Velocity);
            for (std::size_t k = 0; k < m_Codes.size(); ++k) {
                const OutputVariable c = m_Codes[k];
                if (c == OutputCode::Vol)
                    m_Sums[k][n] += N[j] * volume;
                else if (c < OutputCode::Count && !OwnNodeValue(c))
                    m_Sums[k][n] += m * value(k);
            }
        }
    }

    // values[k][node] for every node that received mass.
    void Finish(std::vector<std::vector<double>>& values) const
    {
        const std::vector<double> engk = m_Fields.KineticEnergies();
        for (std::size_t n = 0; n < engk.size(); ++n) {
            const double m = m_Fields.Mass(n);
            if (!(m > 0.0))
                continue;
            const double* q = m_Fields.Momentum(n);
            for (std::size_t k = 0; k < m_Codes.size(); ++k) {
                const OutputVariable c = m_Codes[k];
                double v;
                if (c == OutputCode::Mass)
                    v = m;
                else if (c == OutputCode::Vol)
                    v = m_Sums[k][n];
                else if (c >= OutputCode::Velocity0 && c <= OutputCode::Velocity2)
                    v = q[c - OutputCode::Velocity0] / m;
                else if (c == OutputCode::Engk)
                    v = engk[n];
                else if (c < OutputCode::Count && c != OutputCode::Posx && c != OutputCode::Posy &&
                         c != OutputCode::Posz && c != OutputCode::PointIdFlags)
                    v = m_Sums[k][n] / m;
                else
                    v = 0.0;
                values[k][n] = v;
            }
        }
    }

private:
    const std::vector<OutputVariable>& m_Codes;
    GridNodeFields::Sums m_Fields;
    std::vector<std::vector<double>> m_Sums;
};

void CountGrid(const CGrid& grid, std::size_t& points, std::size_t& cells)
{
    points = cells = 0;
    for (std::uint32_t n = 0; n < grid.NumNode; ++n)
        points += grid.Nodes[n] != nullptr;
    for (std::uint32_t c = 0; c < grid.NumCell; ++c)
        cells += grid.Cells[c] != nullptr;
}

} // namespace

void CWriteResult::OutGridVTKData(CDomain* domain, double time, unsigned step)
{
    CGrid* grid = domain->Grid;
    if (!grid)
        return;
    std::size_t points, cells;
    CountGrid(*grid, points, cells);
    CVTKGridFile file(points, cells, 8);
    const std::vector<vtkIdType> pointOf = AddGrid(file, *grid);

    const std::vector<OutputVariable> codes(OutputOptions, OutputOptions + OutputOptionCount);
    std::vector<std::vector<double>> values;
    if (WriteGridVTKData >= 2 && !codes.empty()) {
        values.assign(codes.size(), std::vector<double>(grid->NumNode, 0.0));
        if (step != 0 && !RunSolver.HexahedraOnGrid) {
            ProjectToGridNodes(domain, codes, values);
        } else {
            // Before the first step the nodes hold nothing: the particles'
            // values go to their cells' corners. The coupled kind's grid
            // holds only its hexahedra's surface nodes (for the contact):
            // its files take every step's values so, its hexahedron nodes
            // with its particles.
            CornerProjection projection(codes, grid->NumNode, grid->Contact);
            for (unsigned b = 0; b < domain->BodyNum; ++b) {
                const CBody& body = *domain->Bodies[b];
                if (StructureOnGrid(body))
                    ResultValues::ForEachGridStructureNode(
                        body, b, codes, [&](const CMPMFENode& node, double volume, const double* v) {
                            unsigned cell;
                            double N[8];
                            if (PointWeights(grid, node.Position, cell, N))
                                projection.AddPoint(node, body.ComIDForContact, volume, grid->Cells[cell]->Node, N,
                                                    grid->NumNode,
                                                    [v](std::size_t k) { return v[k]; });
                        });
                if (!ParticlesOnGrid(body))
                    continue;
                for (const CParticle& p : body.Particles) {
                    unsigned cell;
                    double N[8];
                    if (!Active(p) || !PointWeights(grid, p.Position, cell, N))
                        continue;
                    projection.Add(body, p, b, grid->Cells[cell]->Node, N, grid->NumNode);
                }
            }
            projection.Finish(values);
        }
        const std::size_t points = static_cast<std::size_t>(file.PointCount());
        for (std::size_t k = 0; k < codes.size(); ++k) {
            double* column = file.NewPointScalars(OutputVariableNames[codes[k]], points);
            for (std::uint32_t n = 0; n < grid->NumNode; ++n)
                if (pointOf[n] >= 0)
                    column[pointOf[n]] = values[k][n];
        }
    }
    const std::string path =
        VTKFolder + JobTitle + StepSuffix + "_cell_" + IntToString(static_cast<int>(step)) + ".vtu";
    WriteVTKFile(file, path, time);
}

void CWriteResult::OutAdaptGridVTKData(CDomain* domain, double time, unsigned step)
{
    const CAGrid* grid = domain->AGrid.get();
    if (!grid)
        return;
    const std::size_t nodeCount = grid->Nodes.size();
    std::vector<AdaptCell*> leaves;
    grid->CollectLeaves(leaves);
    CVTKGridFile file(nodeCount, leaves.size(), 8);
    std::vector<vtkIdType> pointOf(nodeCount, -1);
    for (std::size_t n = 0; n < nodeCount; ++n)
        if (grid->Nodes[n])
            pointOf[n] = file.AddPoint(grid->Nodes[n]->Position[0], grid->Nodes[n]->Position[1],
                                       grid->Nodes[n]->Position[2]);
    for (const AdaptCell* leaf : leaves) {
        if (!leaf || !leaf->NodeIDSet)
            continue;
        vtkIdType ids[8];
        bool ok = true;
        for (int k = 0; k < 8; ++k) {
            ids[k] = leaf->NodeID[k] < nodeCount ? pointOf[leaf->NodeID[k]] : -1;
            ok = ok && ids[k] >= 0;
        }
        if (ok)
            file.AddHexahedron(ids);
    }
    // The node values the regular grid's file carries, from the particles
    // of every leaf carried to the leaf's corners.
    const std::vector<OutputVariable> codes(OutputOptions, OutputOptions + OutputOptionCount);
    if (WriteGridVTKData >= 2 && !codes.empty()) {
        std::vector<std::vector<double>> values(codes.size(), std::vector<double>(nodeCount, 0.0));
        CornerProjection projection(codes, nodeCount, grid->Contact);
        for (const AdaptCell* leaf : leaves) {
            if (!leaf || !leaf->NodeIDSet)
                continue;
            const std::size_t listed = std::min<std::size_t>(std::min(leaf->ParID.size(), leaf->BodyID.size()),
                                                             static_cast<std::size_t>(std::max(leaf->ParNum, 0)));
            for (std::size_t i = 0; i < listed; ++i) {
                const std::uint32_t b = leaf->BodyID[i];
                if (b >= domain->BodyNum)
                    continue;
                const CBody& body = *domain->Bodies[b];
                if (body.Deactive || body.ElementType != BodyCode::Particles || leaf->ParID[i] >= body.Particles.size())
                    continue;
                const CParticle& p = body.Particles[leaf->ParID[i]];
                if (!Active(p))
                    continue;
                double N[8];
                ShapeAverage(p.Position, leaf->Origin, leaf->Size, N);
                projection.Add(body, p, b, leaf->NodeID, N, nodeCount);
            }
        }
        projection.Finish(values);
        const std::size_t points = static_cast<std::size_t>(file.PointCount());
        for (std::size_t k = 0; k < codes.size(); ++k) {
            double* column = file.NewPointScalars(OutputVariableNames[codes[k]], points);
            for (std::size_t n = 0; n < nodeCount; ++n)
                if (pointOf[n] >= 0)
                    column[pointOf[n]] = values[k][n];
        }
    }
    const std::string path =
        VTKFolder + JobTitle + StepSuffix + "_cell_" + IntToString(static_cast<int>(step)) + ".vtu";
    WriteVTKFile(file, path, time);
}

void CWriteResult::ProjectToGridNodes(CDomain* domain, const std::vector<OutputVariable>& codes,
                                      std::vector<std::vector<double>>& values)
{
    CGrid* grid = domain->Grid;
    unsigned ids[27];
    double N[27], gx[27], gy[27], gz[27];
    double mass[27];
    bool reached[27];
    std::vector<unsigned> lowCells;
    std::unordered_map<unsigned, std::vector<unsigned>> lowNodes;
    // The node's mass, momentum and kinetic energy over all its fields (every
    // body's, where bodies meet under contact), gathered at the first point
    // that reaches it; a mass of -1 marks a node not gathered yet.
    std::vector<double> nodeMass(grid->NumNode, -1.0), nodeMomentum, nodeEngk;
    nodeMomentum.assign(3 * std::size_t(grid->NumNode), 0.0);
    nodeEngk.assign(grid->NumNode, 0.0);
    auto gather = [&](unsigned n) {
        if (nodeMass[n] >= 0.0)
            return;
        double m = 0.0;
        double* p = &nodeMomentum[3 * std::size_t(n)];
        GridNodeFields::ForEach(*grid->Nodes[n], grid->MassCutOff, [&](const CGridNodeProperty& field) {
            m += field.Mass;
            for (int a = 0; a < 3; ++a)
                p[a] += field.Momentum[a];
            nodeEngk[n] += GridNodeFields::KineticEnergy(field.Mass, field.Momentum);
        });
        nodeMass[n] = m;
    };
    // A point (a particle or a structure node) at its cell and natural
    // coordinates of the last mapping: the grid nodes it reaches take their
    // own mass, momentum and kinetic energy and its values weighted by its
    // share of their mass; value(k) gives code k's.
    auto add = [&](std::uint32_t cellIndex, const double* natural, double pointMass, double volume, auto value) {
        if (cellIndex >= grid->NumCell || !grid->Cells[cellIndex])
            return;
        std::uint8_t count = 0;
        grid->ShapeFunction(natural, ids, count, N, gx, gy, gz, 0, cellIndex);
        double maxMass = 0.0;
        for (unsigned j = 0; j < count; ++j) {
            reached[j] = false;
            mass[j] = 0.0;
            if (ids[j] >= grid->NumNode || !grid->Nodes[ids[j]])
                continue;
            gather(ids[j]);
            mass[j] = nodeMass[ids[j]];
            reached[j] = mass[j] > grid->MassCutOff;
            if (reached[j])
                maxMass = std::max(maxMass, mass[j]);
        }
        for (unsigned j = 0; j < count; ++j) {
            if (!reached[j])
                continue;
            const unsigned n = ids[j];
            const double m = mass[j];
            // Mass, momentum (as velocity), volume and kinetic energy are the
            // node's own at every node, so that the grid's totals are the
            // bodies'; the other values of a node below 5 % of its cell's
            // heaviest take the cell's mean below.
            const double* mom = &nodeMomentum[3 * std::size_t(n)];
            for (std::size_t k = 0; k < codes.size(); ++k) {
                const OutputVariable c = codes[k];
                if (c == OutputCode::Mass)
                    values[k][n] = m;
                else if (c == OutputCode::Vol)
                    values[k][n] += volume * N[j];
                else if (c == OutputCode::Engk)
                    values[k][n] = nodeEngk[n];
                else if (c >= OutputCode::Velocity0 && c <= OutputCode::Velocity2)
                    values[k][n] = mom[c - OutputCode::Velocity0] / m;
            }
            if (m >= 0.05 * maxMass) {
                for (std::size_t k = 0; k < codes.size(); ++k) {
                    const OutputVariable c = codes[k];
                    if (OwnNodeValue(c) || c == OutputCode::Posx || c == OutputCode::Posy || c == OutputCode::Posz ||
                        c == OutputCode::PointIdFlags || c >= OutputCode::Count)
                        continue;
                    // Every other point value, the stress components too.
                    values[k][n] += value(k) * N[j] * pointMass / m;
                }
            } else {
                auto it = lowNodes.find(cellIndex);
                if (it == lowNodes.end()) {
                    lowCells.push_back(cellIndex);
                    it = lowNodes.emplace(cellIndex, std::vector<unsigned>()).first;
                }
                if (std::find(it->second.begin(), it->second.end(), n) == it->second.end())
                    it->second.push_back(n);
            }
        }
    };
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (StructureOnGrid(body))
            ResultValues::ForEachGridStructureNode(body, b, codes, [&](const CMPMFENode& node, double volume,
                                                                       const double* v) {
                add(node.Cell, node.NaturalCoord, node.Mass, volume, [v](std::size_t k) { return v[k]; });
            });
        if (body.Deactive || body.ElementType != BodyCode::Particles)
            continue;
        for (const CParticle& p : body.Particles) {
            if (!Active(p))
                continue;
            add(p.Cell, p.NaturalCoord, p.Mass, p.Volume,
                [&](std::size_t k) { return ResultValues::ParticleValue(body, p, codes[k], b); });
        }
    }
    // Low-mass nodes take the mean of their cell's other nodes, but for
    // their own mass, velocity, volume and kinetic energy.
    for (unsigned c : lowCells) {
        const std::vector<unsigned>& listed = lowNodes[c];
        if (listed.size() >= 8)
            continue;
        for (std::size_t k = 0; k < codes.size(); ++k) {
            if (OwnNodeValue(codes[k]))
                continue;
            for (unsigned n : listed)
                values[k][n] = 0.0;
            double sum = 0.0;
            for (int j = 0; j < 8; ++j)
                sum += values[k][grid->Cells[c]->Node[j]];
            for (unsigned n : listed)
                values[k][n] = sum / (8.0 - listed.size());
        }
    }
}

void CWriteResult::OutGridVTKData_multigrid(CDomain* domain, double time, unsigned step)
{
    for (unsigned k = 0; k < domain->GridNum; ++k) {
        const CGrid* grid = domain->Grids[k];
        if (!grid)
            continue;
        std::size_t points, cells;
        CountGrid(*grid, points, cells);
        CVTKGridFile file(points, cells, 8);
        AddGrid(file, *grid);
        const std::string path = BasePath + StepSuffix + IntToString(static_cast<int>(k)) + "th_cell_" +
                                 IntToString(static_cast<int>(step)) + ".vtu";
        WriteVTKFile(file, path, time, false);
    }
}
