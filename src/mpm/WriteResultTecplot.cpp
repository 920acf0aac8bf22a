// Result writer: the Tecplot text files (animation, cell results, profiles,
// line results, fragment statistics).

#include "mpm/WriteResult.h"

#include "body/Body.h"
#include "domain/ConsoleStream.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/Grid.h"
#include "domain/NumberText.h"
#include "mpm/ResultValues.h"

#include <cmath>
#include <deque>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace {

// The nodes of a hexahedron body that a remaining element uses (in use[n]);
// a node left without an element by conversion or erosion is no longer part
// of the body and stays out of the animation, as out of the VTK files.
// Returns their count. Other bodies keep every node.
std::size_t NodesInUse(const CBody& b, std::vector<char>& use)
{
    // An empty list means that no node is left out: the node writer tests i < use.size() before it
    // reads use[i]. Types above 200 hold their nodes in RotNodes.
    if (b.ElementType != BodyCode::Hexahedra) {
        use.clear();
        return b.ElementType > 200 ? b.RotNodes.size() : b.Nodes.size();
    }
    use.assign(b.Nodes.size(), 0);
    // Erosion is read from the Gauss point, so an element without one counts as remaining unless
    // it was converted.
    for (const CHexahedronElement& h : b.Hexahedra)
        if (!h.Converted && !(h.GaussPoint && h.GaussPoint->Eroded))
            for (std::uint32_t n : h.Node)
                if (n < use.size())
                    use[n] = 1;
    std::size_t count = 0;
    for (char u : use)
        count += u != 0;
    return count;
}

// One value of a row: integers in width 5, doubles in width 13.
void AppendValue(std::string& out, const NumberText::Format& format, OutputVariable code, double v)
{
    // The cast drops the fraction, so 2.9 would be written as 2.
    if (ResultValues::IntegerColumn(code))
        NumberText::Append(out, static_cast<long long>(v), format, 5);
    else
        NumberText::Append(out, v, format, 13);
}

// Three values in width 13.
void AppendPoint(std::string& out, const NumberText::Format& format, const double* x)
{
    for (int a = 0; a < 3; ++a)
        NumberText::Append(out, x[a], format, 13);
}

// A time as a zone's solution time: general notation, 15 digits.
std::string TimeText(double t)
{
    // A stream of its own keeps the file's format out. With the default 6 digits, the times
    // 0.1234567 and 0.1234568 would both read 0.123457.
    std::ostringstream s;
    s.precision(15);
    s << t;
    return s.str();
}

// The zone title "time<t>" with t as the file writes its numbers.
std::string TimeTitle(const std::ostream& file, double t)
{
    std::ostringstream s;
    s.copyfmt(file);
    s << "time" << t;
    return s.str();
}

// Width of the row count of a growing zone, rewritten in place.
constexpr int kGrowingCountWidth = 12;

// Rows are written to the file in batches of about this many bytes.
constexpr std::size_t kRowBatch = std::size_t(1) << 16;

} // namespace

// Builds the zone line without a line end. The row count stands ahead of the rows, so callers
// count first and write afterwards; 12 points at time 0.5 give J=12 and SOLUTIONTIME=0.5.
std::string CWriteResult::TecplotZone(const std::string& title, std::uint64_t points, double time, bool timed)
{
    std::string line = "ZONE T=\"" + title + "\" I=1 J=" + std::to_string(points) + " K=1 DATAPACKING=POINT";
    if (timed)
        line += " SOLUTIONTIME=" + TimeText(time);
    return line;
}

// Opens a zone whose number of rows is not known yet: a count of 0 is written now, and
// CountGrowingZoneRow overwrites it as rows arrive.
void CWriteResult::StartGrowingZone(std::ofstream& file, GrowingZone& zone, const std::string& title)
{
    file << "ZONE T=\"" << title << "\" I=1 J=";
    // Taken right before the count, so that later numbers land on the same columns. It is -1 for
    // an output without positions.
    zone.CountAt = static_cast<std::streamoff>(file.tellp());
    zone.Rows = 0;
    // The fixed width has room for counts of up to 12 digits; a longer one would run into the text
    // after it.
    file << std::setw(kGrowingCountWidth) << 0 << " K=1 DATAPACKING=POINT" << '\n';
}

void CWriteResult::CountGrowingZoneRow(std::ofstream& file, GrowingZone& zone)
{
    ++zone.Rows;
    // Without a position to return to, the zone line keeps its 0 while Rows goes on counting.
    if (zone.CountAt < 0)
        return;
    // The end is kept and restored, as the next row would otherwise be written over the text
    // behind the count.
    const std::streampos end = file.tellp();
    file.seekp(zone.CountAt);
    file << std::setw(kGrowingCountWidth) << zone.Rows;
    file.seekp(end);
}

// Writes titles and column names for the animation and the cell results. The animation is guarded
// by m_AnimHeader, the cell file by its position and by m_CellZoneWritten, which OutCell sets; a
// cell file that already holds text gets no second title.
void CWriteResult::OutTitle(CDomain* domain)
{
    if (WriteTecplot && !m_AnimHeader && AnimFile.is_open()) {
        AnimFile << "TITLE = \" Tolva++ " << domain->Title << "\"" << '\n';
        AnimFile << "VARIABLES = \"X\" \"Y\" \"Z\" ";
        for (unsigned i = 0; i < OutputOptionCount; ++i)
            AnimFile << "\"" << OutputVariableNames[OutputOptions[i]] << "\" ";
        AnimFile << '\n';
        CheckWritten(AnimFile, AnimFileName);
        m_AnimHeader = true;
    }
    // A FIFO has no position (-1): its header goes first as a file's does.
    if (WriteCellResult && !m_CellZoneWritten && CellResFile.is_open() && CellResFile.tellp() <= 0) {
        CellResFile << "TITLE = \" Tolva++ " << domain->Title << "\"" << '\n';
        CellResFile << "VARIABLES = \"X\" \"Y\" \"Z\" \"pres\" \"den\" \"ie\"" << '\n';
        CheckWritten(CellResFile, m_CellResName);
    }
}

// Writes one zone with the rows of the bodies. A first loop counts the rows for the zone line and
// a second writes them; both must agree on which nodes and particles take part, or a reader would
// lose its place.
void CWriteResult::OutAnim(CDomain* domain, double time)
{
    if (!AnimFile.is_open())
        return;
    AnimRowCount = 0;
    std::uint64_t rows = 0;
    std::vector<char> use;
    for (std::uint32_t b = 0; b < domain->BodyNum; ++b) {
        const CBody* body = domain->Bodies[b];
        // Particles count in full, eroded ones too, since OutSpecificVariable_Par writes them
        // without a test. Nodes count through NodesInUse, which the node writer applies as well.
        rows += body->ElementType == BodyCode::Particles ? body->Particles.size() : NodesInUse(*body, use);
        // Hexahedra turned into particles (coupled runs) follow their body's
        // nodes.
        if (body->ElementType == BodyCode::Hexahedra)
            rows += body->Particles.size();
    }
    AnimFile << TecplotZone(TimeTitle(AnimFile, time), rows, time, true) << '\n';
    // Their body number comes after the model's bodies, as in the VTK files.
    std::uint32_t extra = 0;
    for (std::uint32_t b = 0; b < domain->BodyNum; ++b) {
        CBody* body = domain->Bodies[b];
        if (body->ElementType == BodyCode::Particles)
            OutSpecificVariable_Par(domain, body, b, 0, OutputOptionCount, 0,
                                    static_cast<std::uint32_t>(body->Particles.size()));
        else
            OutSpecificVariable_Node(domain, body, b, 0, OutputOptionCount, 0,
                                     static_cast<std::uint32_t>(body->ElementType > 200 ? body->RotNodes.size()
                                                                                         : body->Nodes.size()));
        // With 3 bodies in the model, the particles of the first such hexahedron body get number 3
        // and those of the second number 4.
        if (body->ElementType == BodyCode::Hexahedra && !body->Particles.empty())
            OutSpecificVariable_Par(domain, body, domain->BodyNum + extra++, 0, OutputOptionCount, 0,
                                    static_cast<std::uint32_t>(body->Particles.size()));
    }
    CheckWritten(AnimFile, AnimFileName);
}

// In mode 1, bodyOrEntry is a curve entry and its single value goes to the curve file. Otherwise
// it is a body number, and the animation gets a row per particle: position, then the first
// varCount output options.
void CWriteResult::OutSpecificVariable_Par(CDomain* domain, CBody* body, std::uint32_t bodyOrEntry, unsigned mode,
                                           std::uint8_t varCount, std::uint32_t first, std::uint32_t count)
{
    if (mode == 1) {
        const OutputVariable code = CurveCodes[bodyOrEntry];
        // A record number past the last particle gives 0 in place of a particle's value, so the
        // row keeps its columns.
        AppendValue(m_Rows, NumberText::Format::Of(CurvFile), code, ResultValues::CurveValue(*domain, code, [&] {
                        return first < body->Particles.size()
                                   ? ResultValues::ParticleValue(*body, body->Particles[first], code,
                                                                 CurveBodies[bodyOrEntry])
                                   : 0.0;
                    }));
        WriteRows(CurvFile);
        return;
    }
    // Added in std::size_t, since a 32-bit sum of first and count could wrap.
    const std::size_t end = std::min<std::size_t>(body->Particles.size(), std::size_t(first) + count);
    const NumberText::Format format = NumberText::Format::Of(AnimFile);
    for (std::size_t i = first; i < end; ++i) {
        const CParticle& p = body->Particles[i];
        AppendPoint(m_Rows, format, p.Position);
        for (unsigned k = 0; k < varCount; ++k)
            AppendValue(m_Rows, format, OutputOptions[k],
                        ResultValues::ParticleValue(*body, p, OutputOptions[k], bodyOrEntry));
        m_Rows += '\n';
        ++AnimRowCount;
        WriteRows(AnimFile, kRowBatch);
    }
    // Writes out what the batches left, because m_Rows also serves the other files and their rows
    // must not mix.
    WriteRows(AnimFile);
}

// The counterpart of OutSpecificVariable_Par for nodes, with the same two modes. A value comes
// from the node's elements where NodeValuesFromElements supplies it, and from NodeValue otherwise.
void CWriteResult::OutSpecificVariable_Node(CDomain* domain, CBody* body, std::uint32_t bodyOrEntry, unsigned mode,
                                            std::uint8_t varCount, std::uint32_t first, std::uint32_t count)
{
    const bool rot = body->ElementType > 200;
    const std::size_t size = rot ? body->RotNodes.size() : body->Nodes.size();
    auto node = [&](std::size_t i) -> const CMPMFENode& {
        return rot ? static_cast<const CMPMFENode&>(body->RotNodes[i]) : body->Nodes[i];
    };
    if (mode == 1) {
        const OutputVariable code = CurveCodes[bodyOrEntry];
        AppendValue(m_Rows, NumberText::Format::Of(CurvFile), code, ResultValues::CurveValue(*domain, code, [&] {
                        if (first >= size)
                            return 0.0;
                        // A node shows its elements' state.
                        std::vector<double> values;
                        if (ResultValues::NodeValuesFromElements(*body, code, CurveBodies[bodyOrEntry], values))
                            return first < values.size() ? values[first] : 0.0;
                        return ResultValues::NodeValue(*body, node(first), code, CurveBodies[bodyOrEntry], false);
                    }));
        WriteRows(CurvFile);
        return;
    }
    const std::size_t end = std::min<std::size_t>(size, std::size_t(first) + count);
    std::vector<char> use;
    NodesInUse(*body, use);
    // The element-state codes as the means of the nodes' elements, the
    // volume as the nodes' shares.
    std::vector<std::vector<double>> means(varCount);
    // Computed once per code for the whole body, ahead of the rows. A list that stays empty sends
    // its code to NodeValue below.
    for (unsigned k = 0; k < varCount; ++k)
        ResultValues::NodeValuesFromElements(*body, OutputOptions[k], bodyOrEntry, means[k]);
    const NumberText::Format format = NumberText::Format::Of(AnimFile);
    for (std::size_t i = first; i < end; ++i) {
        // Nodes skipped here are missing from OutAnim's count too. For bodies other than hexahedra
        // the list is empty and no node is skipped.
        if (i < use.size() && !use[i])
            continue;
        const CMPMFENode& n = node(i);
        AppendPoint(m_Rows, format, n.Position);
        for (unsigned k = 0; k < varCount; ++k)
            AppendValue(m_Rows, format, OutputOptions[k],
                        i < means[k].size() ? means[k][i]
                                            : ResultValues::NodeValue(*body, n, OutputOptions[k], bodyOrEntry, false));
        m_Rows += '\n';
        ++AnimRowCount;
        WriteRows(AnimFile, kRowBatch);
    }
    WriteRows(AnimFile);
}

// Trilinear weights of a point at the eight corners of a box. They add up to 1, but outside the
// box some are negative, so the cell has to be looked up first.
void CWriteResult::ShapeAverage(const double* point, const double* origin, const double* size, double* weights)
{
    // Corner signs, going round the lower face and then round the upper one. The order has to
    // match the cells' Node lists, since weight k is used with Node[k].
    static const int sx[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
    static const int sy[8] = {-1, -1, 1, 1, -1, -1, 1, 1};
    static const int sz[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
    // Maps the box to the range -1 to 1. In a unit box at the origin, the point (0.25, 0, 0) has
    // xi = -0.5 and eta = zeta = -1, which gives weight 0.75 at corner 0, 0.25 at corner 1 and 0
    // elsewhere.
    const double xi = 2.0 * (point[0] - origin[0]) / size[0] - 1.0;
    const double eta = 2.0 * (point[1] - origin[1]) / size[1] - 1.0;
    const double zeta = 2.0 * (point[2] - origin[2]) / size[2] - 1.0;
    for (int i = 0; i < 8; ++i)
        weights[i] = (1.0 + sx[i] * xi) * (1.0 + sy[i] * eta) * (1.0 + sz[i] * zeta) / 8.0;
}

namespace {

// Adds a point's values to the nodes of its cell by its weights there: at
// each corner n, sums[i][n] += w values[i] and wsum[n] += w. A point in no
// cell of the grid adds nothing.
template <std::size_t N>
void AddAtCellCorners(CGrid& grid, const double* position, const double (&values)[N],
                      std::vector<double>* const (&sums)[N], std::vector<double>& wsum)
{
    unsigned cell;
    if (!grid.InWhichCell(position, cell) || !grid.Cells[cell])
        return;
    double w[8];
    CWriteResult::ShapeAverage(position, grid.GetCellPositionPointer(cell), grid.DCell, w);
    for (int k = 0; k < 8; ++k) {
        const unsigned n = grid.Cells[cell]->Node[k];
        for (std::size_t i = 0; i < N; ++i)
            (*sums[i])[n] += w[k] * values[i];
        wsum[n] += w[k];
    }
}

} // namespace

// Writes nodal means of pressure, density and specific internal energy over the whole grid as a
// finite-element zone: the node rows, then the corner numbers of the cells. Points add weighted
// values to their cell's corners, and the sums are divided by the weights afterwards.
void CWriteResult::OutCell(CDomain* domain, double time)
{
    CGrid* grid = domain->Grid;
    if (!CellResFile.is_open() || !grid)
        return;
    // A grid that fails this test gets a console message and no zone.
    if (!grid->StaticCell || !grid->FixedGridSize) {
        Tolva::ConsoleStream() << "Dynamical cell output is not supoorted" << std::endl;
        return;
    }
    const std::size_t nn = grid->NumNode;
    std::vector<double> pres(nn, 0.0), den(nn, 0.0), eng(nn, 0.0), wsum(nn, 0.0);
    // A point's (a particle's or a structure node's) pressure, density and
    // specific internal energy, by its weights at its cell's corners.
    auto add = [&](const double* position, double pressure, double density, double energy) {
        AddAtCellCorners(*grid, position, {pressure, density, energy}, {&pres, &den, &eng}, wsum);
    };
    // The order of the codes fixes what v[0], v[1] and v[2] hold in the call below.
    const std::vector<OutputVariable> codes = {OutputCode::Pres, OutputCode::Density, OutputCode::Engi};
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (StructureOnGrid(body))
            ResultValues::ForEachGridStructureNode(body, b, codes, [&](const CMPMFENode& node, double, const double* v) {
                add(node.Position, v[0], v[1], v[2]);
            });
        // Pressure is the artificial viscosity less the mean stress: a viscosity of 1 and a mean
        // stress of -5 give 6. A particle without volume or mass yields 0 instead of a division by
        // zero.
        for (const CParticle& p : body.Particles)
            if (!p.Eroded && !p.OutOfGrid)
                add(p.Position, p.ArtificialViscosity - p.MeanStress, p.Volume != 0.0 ? p.Mass / p.Volume : 0.0,
                    p.Mass != 0.0 ? p.InternalEnergy / p.Mass : 0.0);
    }
    // Weights 0.5 and 0.25 with values 8 and 2 sum to 4.5, and 4.5 / 0.75 = 6. A node that no
    // point reached keeps 0.
    for (std::size_t n = 0; n < nn; ++n)
        if (wsum[n] > 0.0) {
            pres[n] /= wsum[n];
            den[n] /= wsum[n];
            eng[n] /= wsum[n];
        }
    // Every zone carries its nodes and cells: Tecplot readers that share no
    // variables between zones read each one.
    CellResFile << "ZONE T=\"" << time << "\" F=FEPOINT ET=BRICK C=CYAN " << "N=" << grid->NumNode
                << " E=" << grid->NumCell << " SOLUTIONTIME=" << TimeText(time) << '\n';
    const NumberText::Format format = NumberText::Format::Of(CellResFile);
    for (std::size_t n = 0; n < nn; ++n) {
        const double* x = grid->Nodes[n]->Position;
        for (double v : {x[0], x[1], x[2], pres[n], den[n], eng[n]}) {
            NumberText::Append(m_Rows, v, format);
            m_Rows += ' ';
        }
        // The blank after the sixth value becomes the line end. This has to come before WriteRows,
        // which may empty the buffer.
        m_Rows.back() = '\n';
        WriteRows(CellResFile, kRowBatch);
    }
    for (unsigned c = 0; c < grid->NumCell; ++c) {
        const CBrickCell* cell = grid->Cells[c];
        for (int k = 0; k < 8; ++k) {
            // Tecplot numbers nodes from 1, the grid from 0.
            NumberText::Append(m_Rows, cell->Node[k] + 1, format);
            m_Rows += k < 7 ? ' ' : '\n';
        }
        WriteRows(CellResFile, kRowBatch);
    }
    m_Rows += '\n';
    WriteRows(CellResFile);
    CheckWritten(CellResFile, m_CellResName);
    m_CellZoneWritten = true;
}

// Writes the marked nodes as values along one axis. Density, pressure and energy are means by
// shape weight, while the velocity is a mean by mass.
void CWriteResult::OutProfile(CDomain* domain, double time)
{
    CGrid* grid = domain->Grid;
    if (!ProfileFile.is_open() || !grid || !grid->NodeMark)
        return;
    const std::size_t nn = grid->NumNode;
    std::uint64_t rows = 0;
    // The same test as in the writing loop below, so that the zone line states the number of rows
    // that follow.
    for (std::size_t n = 0; n < nn; ++n)
        rows += grid->NodeMark[n] && grid->Nodes[n];
    if (rows == 0)
        return; // no zone of no rows (readers cannot get past one)
    // The position column is named after the line's axis.
    if (!m_ProfileZoneWritten)
        ProfileFile << "VARIABLES = \"" << "XYZ"[ProfileDirection < 3 ? ProfileDirection : 0]
                    << "\" \"Den\" \"Pre\" \"Eng\" \"Vel\" \"Sxz\"" << '\n';
    ProfileFile << TecplotZone(TimeTitle(ProfileFile, time), rows, time, true) << '\n';
    const int d = ProfileDirection;
    std::vector<double> den(nn, 0.0), pres(nn, 0.0), eng(nn, 0.0), wsum(nn, 0.0);
    // massWeights takes the weights of the second AddAtCellCorners call; adding them to wsum as
    // well would halve the means.
    std::vector<double> momentum(nn, 0.0), mass(nn, 0.0), massWeights(nn, 0.0);
    // A point's density, pressure and specific internal energy by its
    // weights at its cell's corners; its mass and momentum along the line
    // the same way, the node's velocity being their momentum over their mass.
    auto add = [&](const double* position, double m, const double (&v)[4]) {
        AddAtCellCorners(*grid, position, {v[0], v[1], v[2]}, {&den, &pres, &eng}, wsum);
        // With weight 0.5 each, a mass of 1 at speed 4 and a mass of 3 at rest give momentum 2
        // over mass 2, a velocity of 1, where a plain mean would give 2.
        AddAtCellCorners(*grid, position, {m * v[3], m}, {&momentum, &mass}, massWeights);
    };
    const std::vector<OutputVariable> codes = {OutputCode::Density, OutputCode::Pres, OutputCode::Engi,
                                               static_cast<OutputVariable>(OutputCode::Velocity0 + d)};
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (StructureOnGrid(body))
            ResultValues::ForEachGridStructureNode(body, b, codes, [&](const CMPMFENode& node, double, const double* v) {
                add(node.Position, node.Mass, {v[0], v[1], v[2], v[3]});
            });
        if (body.ElementType != BodyCode::Particles && !ParticlesOnGrid(body))
            continue;
        for (const CParticle& p : body.Particles)
            if (!p.Eroded && !p.OutOfGrid)
                add(p.Position, p.Mass,
                    {p.Volume != 0.0 ? p.Mass / p.Volume : 0.0, p.ArtificialViscosity - p.MeanStress,
                     p.Mass != 0.0 ? p.InternalEnergy / p.Mass : 0.0, p.Velocity[d]});
    }
    const NumberText::Format format = NumberText::Format::Of(ProfileFile);
    for (std::size_t n = 0; n < nn; ++n) {
        if (!grid->NodeMark[n] || !grid->Nodes[n])
            continue;
        // A node without weight has sums of 0, and dividing by 1 leaves them so.
        const double w = wsum[n] > 0.0 ? wsum[n] : 1.0;
        const double vel = mass[n] > 0.0 ? momentum[n] / mass[n] : 0.0;
        for (double v : {grid->Nodes[n]->Position[d], den[n] / w, pres[n] / w, eng[n] / w, vel, 0.0})
            NumberText::Append(m_Rows, v, format, 13);
        m_Rows += '\n';
        WriteRows(ProfileFile, kRowBatch);
    }
    m_Rows += '\n';
    WriteRows(ProfileFile);
    CheckWritten(ProfileFile, m_ProfileName);
    m_ProfileZoneWritten = true;
}

// Writes the nodes with a LineMark in the hexahedron bodies, one body after another in a single
// zone. It reads nodes and elements directly and needs no grid.
void CWriteResult::OutFEMProfile(CDomain* domain, double time)
{
    if (!FEMProfileFile.is_open())
        return;
    std::uint64_t rows = 0;
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        if (domain->Bodies[b]->ElementType == BodyCode::Hexahedra)
            for (const CMPMFENode& node : domain->Bodies[b]->Nodes)
                rows += node.LineMark != 0;
    if (rows == 0)
        return;
    if (!m_FEMProfileZoneWritten)
        FEMProfileFile << "VARIABLES = \"X\" \"Pre\" \"Vel\"" << '\n';
    FEMProfileFile << TecplotZone(TimeTitle(FEMProfileFile, time), rows, time, true) << '\n';
    const int d = ProfileDirection;
    const NumberText::Format format = NumberText::Format::Of(FEMProfileFile);
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (body.ElementType != BodyCode::Hexahedra)
            continue;
        // Sums at the nodes the pressures of the elements that meet there; the division by
        // ElementCount follows when the row is written.
        std::vector<double> pres(body.Nodes.size(), 0.0);
        for (const CHexahedronElement& h : body.Hexahedra) {
            if (!h.GaussPoint)
                continue;
            const double q = h.GaussPoint->ArtificialViscosity - h.GaussPoint->MeanStress;
            for (int k = 0; k < 8; ++k)
                if (h.Node[k] < pres.size())
                    pres[h.Node[k]] += q;
        }
        for (std::size_t n = 0; n < body.Nodes.size(); ++n) {
            const CMPMFENode& node = body.Nodes[n];
            if (!node.LineMark)
                continue;
            // Four elements with pressures 2, 4, 6 and 8 make 20 / 4 = 5; a node with an
            // ElementCount of 0 shows 0.
            for (double v : {node.Position[d], node.ElementCount ? pres[n] / node.ElementCount : 0.0,
                             node.Velocity[d]})
                NumberText::Append(m_Rows, v, format, 13);
            m_Rows += '\n';
            WriteRows(FEMProfileFile, kRowBatch);
        }
    }
    m_Rows += '\n';
    WriteRows(FEMProfileFile);
    CheckWritten(FEMProfileFile, m_FEMProfileName);
    m_FEMProfileZoneWritten = true;
}

// Writes the output variables at the line points, interpolated like the curve points but without
// the component filter. A point outside the grid gets no row here, whereas a curve point there
// gets zeros.
void CWriteResult::OutProfileLine(CDomain* domain, double time)
{
    CGrid* grid = domain->Grid;
    if (!LineFile.is_open() || !grid)
        return;
    std::uint64_t rows = 0;
    for (std::uint32_t i = 0; i < LinePointCount; ++i) {
        unsigned cell;
        double N[8];
        // PointWeights returns a bool, so a point inside a cell adds 1. The writing loop skips
        // points by the same test.
        rows += PointWeights(grid, &LinePoints[3 * static_cast<std::size_t>(i)], cell, N);
    }
    if (rows == 0)
        return;
    if (!m_LineZoneWritten) {
        LineFile << "VARIABLES = \"X\" ";
        for (unsigned i = 0; i < OutputOptionCount; ++i)
            LineFile << " \"" << OutputVariableNames[OutputOptions[i]] << "\" ";
        LineFile << '\n';
    }
    LineFile << TecplotZone(TimeTitle(LineFile, time), rows, time, true) << '\n';
    const std::vector<OutputVariable> codes(OutputOptions, OutputOptions + OutputOptionCount);
    std::vector<std::vector<double>> values;
    // Called once before the rows, as it fills the node values that the points share.
    ProjectToMarkedNodes(domain, codes, false, values);
    const NumberText::Format format = NumberText::Format::Of(LineFile);
    for (std::uint32_t i = 0; i < LinePointCount; ++i) {
        const double* q = &LinePoints[3 * static_cast<std::size_t>(i)];
        unsigned cell;
        double N[8];
        if (!PointWeights(grid, q, cell, N))
            continue;
        NumberText::Append(m_Rows, q[LineDirection], format, 13);
        for (std::size_t k = 0; k < codes.size(); ++k) {
            double v = 0.0;
            for (int j = 0; j < 8; ++j) {
                const unsigned n = grid->Cells[cell]->Node[j];
                if (m_NodeMarks[n])
                    v += N[j] * values[k][n];
            }
            NumberText::Append(m_Rows, v, format, 13);
        }
        m_Rows += '\n';
        WriteRows(LineFile, kRowBatch);
    }
    WriteRows(LineFile);
    CheckWritten(LineFile, m_LineName);
    m_LineZoneWritten = true;
}

namespace {

// Sizes (in particles) of the clusters of occupied cells of one body: a
// particle counts in its cell; cells that touch by a face, an edge or a
// corner belong to one cluster.
void FragmentSizes(CDomain* domain, unsigned bodyIndex, std::vector<unsigned>& sizes)
{
    CGrid* grid = domain->Grid;
    if (!grid || grid->NumCell == 0)
        return;
    // Particles per cell; failed ones and those out of the grid are not part of a fragment.
    std::vector<unsigned> count(grid->NumCell, 0);
    for (const CParticle& p : domain->Bodies[bodyIndex]->Particles) {
        unsigned cell;
        if (!p.Failed && !p.OutOfGrid && grid->InWhichCell(p.Position, cell))
            ++count[cell];
    }
    // Signed, so that a neighbour index of -1 can be tested before a cell number is made of it.
    const long nx = grid->NumCellX, ny = grid->NumCellY, nz = grid->NumCellZ;
    std::vector<char> claimed(grid->NumCell, 0);
    std::deque<unsigned> front;
    for (unsigned c = 0; c < grid->NumCell; ++c) {
        if (claimed[c] || count[c] == 0)
            continue;
        // A cell is claimed when it is queued, not when it is taken out; otherwise several
        // neighbours could queue it and its particles would count more than once.
        claimed[c] = 1;
        unsigned total = count[c];
        front.assign(1, c);
        while (!front.empty()) {
            const unsigned a = front.front();
            front.pop_front();
            // Splits the cell number into its indices. With nx = 4 and ny = 3, cell 17 is (1, 1,
            // 1), and 1 + 4 * 1 + 12 * 1 leads back to 17.
            const long ix = a % nx, iy = (a / nx) % ny, iz = a / (nx * ny);
            for (long dz = -1; dz <= 1; ++dz)
                for (long dy = -1; dy <= 1; ++dy)
                    for (long dx = -1; dx <= 1; ++dx) {
                        const long x = ix + dx, y = iy + dy, z = iz + dz;
                        if (x < 0 || y < 0 || z < 0 || x >= nx || y >= ny || z >= nz)
                            continue;
                        const unsigned m = static_cast<unsigned>(x + nx * y + nx * ny * z);
                        if (!claimed[m] && count[m] != 0) {
                            claimed[m] = 1;
                            total += count[m];
                            front.push_back(m);
                        }
                    }
        }
        sizes.push_back(total);
    }
}

} // namespace

// Writes the cumulative fragment distribution of one body: for a rising fragment mass, the number
// of fragments at least that heavy divided by that mass, both as logarithms. particleMass has to
// be positive, as it is a divisor and its logarithm is taken.
void CWriteResult::ReportFragSta(CDomain* domain, double time, double particleMass)
{
    // Set before the file test, so the schedule moves on even with no file open. It steps from the
    // planned time, not the current one: 0.2 with interval 0.1 becomes 0.3 even when called at
    // 0.205. Without an interval the next time is put out of reach.
    if (StaFragTimeInterval > 0.0)
        NextFragTime += StaFragTimeInterval;
    else
        NextFragTime = time + 1.0e300;
    if (!FragFile.is_open())
        return;
    m_LastFragTime = time;
    m_FragParticleMass = particleMass;
    std::vector<unsigned> sizes;
    // The first body with a nonzero CountFragDp is the one reported; the loop does not look at
    // later ones.
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        if (domain->Bodies[b]->CountFragDp != 0.0) {
            if (domain->Bodies[b]->ElementType == BodyCode::Particles)
                FragmentSizes(domain, b, sizes);
            break;
        }
    if (!m_FragZoneWritten)
        FragFile << "VARIABLES = \"log10(Mass)\" \"log10(Number/Mass)\"" << '\n';
    // Classes lie 0.05 apart in log10, so 20 of them make a factor of ten: StaFragSize = 3 gives
    // class 60 as the last, at 1000 particles.
    const unsigned classes = 20u * StaFragSize;
    // The rows end at the first size class no fragment reaches.
    auto density = [&](unsigned i) {
        const double s = std::pow(10.0, 0.05 * i);
        unsigned n = 0;
        for (unsigned z : sizes)
            n += z >= s;
        return n / (s * particleMass);
    };
    std::uint64_t rows = 0;
    // A larger class cannot hold more fragments, so after the first zero the later ones are zero
    // too and counting can stop.
    while (rows <= classes && density(static_cast<unsigned>(rows)) > 0.0)
        ++rows;
    FragFile << TecplotZone(TimeTitle(FragFile, time), rows, time, true) << '\n';
    const NumberText::Format format = NumberText::Format::Of(FragFile);
    for (unsigned i = 0; i <= classes; ++i) {
        const double s = std::pow(10.0, 0.05 * i);
        unsigned n = 0;
        for (unsigned z : sizes)
            n += z >= s;
        const double y = n / (s * particleMass);
        // Stops at the same class as the count above, so rows and zone line agree, and keeps a
        // zero out of the logarithm.
        if (!(y > 0.0))
            break;
        NumberText::Append(m_Rows, std::log10(particleMass) + 0.05 * i, format, 13);
        NumberText::Append(m_Rows, std::log10(y), format, 13);
        m_Rows += '\n';
    }
    m_Rows += '\n';
    WriteRows(FragFile);
    CheckWritten(FragFile, m_FragName);
    m_FragZoneWritten = true;
}
