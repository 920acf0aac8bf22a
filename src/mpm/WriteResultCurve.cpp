// Result writer: the time-history curve file and the boundary-force table.

#include "mpm/WriteResult.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "domain/NumberText.h"
#include "mpm/GridNodeFields.h"
#include "mpm/ResultValues.h"

#include <cstring>

// Writes time histories as one text row per recorded time, and beside them a table of the
// reactions on the grid's faces. OutCurv writes the header with its first row, then appends the
// columns to m_Rows in the order in which WriteCurveHeader named them, so the two must change
// together. Values at fixed points take a longer path: ProjectToMarkedNodes gathers particles and
// structure nodes onto marked grid nodes, after PrepareForPointCur has summed the volumes it
// divides by, and OutSpecificVariable_Point interpolates from those nodes. Once a row is written,
// the row count in its zone line is renewed.
void CWriteResult::WriteCurveHeader()
{
    // A Tecplot file of one zone: the quoted column names, then the zone
    // whose row count follows the rows.
    CurvFile << "VARIABLES = \"Time\" ";
    for (std::size_t e = 0; e < CurveCodes.size(); ++e) {
        CurvFile << "\"" << OutputVariableNames[CurveCodes[e]];
        // The two energy columns of the domain carry no record number.
        if (e >= 2)
            CurvFile << " " << CurveParticles[e];
        CurvFile << "\" ";
    }
    // CurvePoints is a flat list of x, y, z, so 6 numbers make points 0 and 1. The codes of point
    // 0 come before those of point 1, the order in which OutSpecificVariable_Point writes them.
    const std::size_t points = CurvePoints.size() / 3;
    for (std::size_t i = 0; i < points; ++i)
        for (OutputVariable c : PointCurveCodes)
            CurvFile << "\"" << OutputVariableNames[c] << i << "Point" << "\" ";
    if (RecordContactForce)
        CurvFile << "\"ContactForce_X\" \"ContactForce_Y\" \"ContactForce_Z\" ";
    CurvFile << '\n';
    StartGrowingZone(CurvFile, m_CurveZone, "curves");
    m_CurveHeader = true;
}

// Writes a row of three totals without a domain. It shares m_CurveHeader with OutCurv, so the
// column names match the rows only if one of the two feeds the file.
void CWriteResult::OutGasCurve(double time, double mass, double energy)
{
    if (!CurvFile.is_open())
        return;
    if (!m_CurveHeader) {
        CurvFile << "VARIABLES = \"Time\" \"TotalMass\" \"TotalEnergy\" " << '\n';
        StartGrowingZone(CurvFile, m_CurveZone, "curves");
        m_CurveHeader = true;
    }
    const NumberText::Format format = NumberText::Format::Of(CurvFile);
    for (double v : {time, mass, energy})
        NumberText::Append(m_Rows, v, format, 13);
    m_Rows += '\n';
    WriteRows(CurvFile);
    CountGrowingZoneRow(CurvFile, m_CurveZone);
    CheckWritten(CurvFile, CurvFileName);
}

// Finds the cell that holds the point and fills N with the weights at its eight corners. On false,
// which means no cell or an empty cell slot, N has not been set and must not be read.
bool CWriteResult::PointWeights(CGrid* grid, const double* point, unsigned& cell, double* N)
{
    if (!grid->InWhichCell(point, cell) || !grid->Cells[cell])
        return false;
    ShapeAverage(point, grid->GetCellPositionPointer(cell), grid->DCell, N);
    return true;
}

// Sums into PointCurveNodeValues the volume that the surrounding points carry to the marked nodes,
// N times volume. ProjectToMarkedNodes divides by these sums, so both have to spread a point with
// the same weights.
void CWriteResult::PrepareForPointCur(CDomain* domain)
{
    CGrid* grid = domain->Grid;
    if (!grid)
        return;
    // Zeroed before the marks are tested, so that an early return leaves zeros and not the sums of
    // the previous call.
    PointCurveNodeValues.assign(grid->NumNode, 0.0);
    if (m_NodeMarks.size() != grid->NumNode)
        return;
    auto add = [&](const double* position, double volume) {
        unsigned cell;
        double N[8];
        if (!PointWeights(grid, position, cell, N))
            return;
        for (int k = 0; k < 8; ++k) {
            const unsigned n = grid->Cells[cell]->Node[k];
            if (m_NodeMarks[n])
                PointCurveNodeValues[n] += N[k] * volume;
        }
    };
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        for (const CParticle& p : body.Particles)
            if (!p.Eroded && !p.OutOfGrid)
                add(p.Position, p.Volume);
        if (StructureOnGrid(body))
            ResultValues::ForEachGridStructureNode(body, b, {}, [&](const CMPMFENode& node, double volume,
                                                                    const double*) { add(node.Position, volume); });
    }
}

// Tells whether the body's own nodes count as points on the grid. Hexahedra follow one solver
// flag, bars and membranes another; a body of another type, particles included, gives false.
bool CWriteResult::StructureOnGrid(const CBody& body) const
{
    if (body.Deactive)
        return false;
    if (body.ElementType == BodyCode::Hexahedra)
        return RunSolver.HexahedraOnGrid;
    return RunSolver.StructuresOnGrid &&
           (body.ElementType == BodyCode::Bars || body.ElementType == BodyCode::Membranes);
}

// A hexahedron body can hold particles too; they count where its nodes do.
bool CWriteResult::ParticlesOnGrid(const CBody& body) const
{
    if (body.Deactive)
        return false;
    return body.ElementType == BodyCode::Particles || (body.ElementType == BodyCode::Hexahedra && StructureOnGrid(body));
}

// Fills values[k][n] with code k at grid node n; unmarked nodes keep 0. A pass over the points
// sums masses, momenta and volume-weighted values, then a pass over the marked nodes sets mass,
// velocity and kinetic energy. Without a grid the inner lists are empty.
void CWriteResult::ProjectToMarkedNodes(CDomain* domain, const std::vector<OutputVariable>& codes,
                                        bool componentFilter, std::vector<std::vector<double>>& values)
{
    CGrid* grid = domain->Grid;
    values.assign(codes.size(), std::vector<double>(grid ? grid->NumNode : 0, 0.0));
    if (!grid)
        return;
    PrepareForPointCur(domain);
    if (m_NodeMarks.size() != grid->NumNode)
        return;
    // A marked node's mass and momentum are the sums its points carry to it,
    // kept per component on a grid with contact (the step's fields there):
    // its velocity is their momentum over their mass, its kinetic energy the
    // sum over its fields. Its other values are its points' values weighted
    // by their volume. The sums live in one slot per marked node (few
    // against the grid's).
    std::vector<std::uint32_t> slot(grid->NumNode, 0);
    std::vector<std::uint32_t> marked;
    for (std::uint32_t n = 0; n < grid->NumNode; ++n)
        if (m_NodeMarks[n]) {
            slot[n] = static_cast<std::uint32_t>(marked.size());
            marked.push_back(n);
        }
    GridNodeFields::Sums fields(marked.size(), grid->Contact);
    // A point (a particle or a structure node) of the given component;
    // value(k) gives its value of code k.
    auto add = [&](const CPoint& point, std::uint16_t com, double volume, auto value) {
        unsigned cell;
        double N[8];
        if (!PointWeights(grid, point.Position, cell, N))
            return;
        for (int j = 0; j < 8; ++j) {
            const unsigned n = grid->Cells[cell]->Node[j];
            const double vn = PointCurveNodeValues[n];
            // A marked node without volume takes nothing from the point, which also keeps a zero
            // out of the division by vn.
            if (!m_NodeMarks[n] || !(vn > 0.0))
                continue;
            fields.Add(slot[n], com, N[j] * point.Mass, point.Velocity);
            for (std::size_t k = 0; k < codes.size(); ++k) {
                // Volume is set, not added, because vn is already the node's sum. Of the codes
                // that just break, mass, energy and velocity are filled in after the loop and the
                // others stay 0. The default is a volume mean: with N = 0.5, points of volume 1
                // and 3 and values 10 and 20 give vn = 2 and 2.5 + 15 = 17.5.
                switch (codes[k]) {
                case OutputCode::Vol: values[k][n] = vn; break;
                case OutputCode::Mass:
                case OutputCode::Engk:
                case OutputCode::Velocity0:
                case OutputCode::Velocity1:
                case OutputCode::Velocity2:
                case OutputCode::Posx:
                case OutputCode::Posy:
                case OutputCode::Posz:
                case OutputCode::PointIdFlags:
                case OutputCode::Lam:
                case OutputCode::Shat: break;
                default: values[k][n] += volume * N[j] * value(k) / vn;
                }
            }
        }
    };
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        const bool structure = StructureOnGrid(body);
        if (body.Deactive || (body.ElementType != BodyCode::Particles && !structure))
            continue;
        // An empty list lets the bodies through unfiltered. The list is compared with the display
        // number, while structure nodes are summed under the contact number.
        if (componentFilter && !CurveComponents.empty()) {
            bool in = false;
            for (std::uint32_t c : CurveComponents)
                in = in || c == body.ComIDForDisplay;
            if (!in)
                continue;
        }
        if (structure)
            ResultValues::ForEachGridStructureNode(
                body, b, codes, [&](const CMPMFENode& node, double volume, const double* v) {
                    add(node, body.ComIDForContact, volume, [v](std::size_t k) { return v[k]; });
                });
        if (!ParticlesOnGrid(body))
            continue;
        for (const CParticle& p : body.Particles)
            if (!p.Eroded && !p.OutOfGrid)
                add(p, GridNodeFields::FieldOf(body, p), p.Volume,
                    [&](std::size_t k) { return ResultValues::ParticleValue(body, p, codes[k], b); });
    }
    std::vector<double> engk = fields.KineticEnergies();
    // Where the nodes hold the velocity fields of a step that mapped every
    // body to them, a marked node's mass, momentum and kinetic energy are
    // those fields' totals, as the grid .vtu gives them (at a held face the
    // momentum the face leaves). Before the first step, on the coupled
    // kind's grid (which holds only its hexahedra's surface) and for a list
    // of components they are the sums the points carry, as above.
    std::vector<double> mass(marked.size()), momentum(3 * marked.size());
    bool stepFields = false;
    if (!RunSolver.HexahedraOnGrid && !(componentFilter && !CurveComponents.empty())) {
        for (std::size_t i = 0; i < marked.size(); ++i) {
            CGridPoint* node = grid->Nodes[marked[i]];
            mass[i] = node ? GridNodeFields::Totals(*node, grid->MassCutOff, &momentum[3 * i], engk[i]) : 0.0;
            // A mass at or below the cut-off counts as none. The negated comparison also drops a
            // mass that is not a number.
            if (!(mass[i] > grid->MassCutOff))
                mass[i] = engk[i] = 0.0;
            // One marked node with mass is enough to take the grid's fields for the whole list.
            stepFields = stepFields || mass[i] > 0.0;
        }
    }
    if (!stepFields) {
        // Worked out again because the pass above may have overwritten engk.
        engk = fields.KineticEnergies();
        for (std::size_t i = 0; i < marked.size(); ++i) {
            mass[i] = fields.Mass(i);
            for (int a = 0; a < 3; ++a)
                momentum[3 * i + a] = fields.Momentum(i)[a];
        }
    }
    for (std::size_t i = 0; i < marked.size(); ++i) {
        const double m = mass[i];
        if (!(m > 0.0))
            continue;
        const std::uint32_t n = marked[i];
        for (std::size_t k = 0; k < codes.size(); ++k) {
            // The velocity component is the code's distance from Velocity0, so the three velocity
            // codes have to stay consecutive.
            const OutputVariable c = codes[k];
            if (c == OutputCode::Mass)
                values[k][n] = m;
            else if (c == OutputCode::Engk)
                values[k][n] = engk[i];
            else if (c >= OutputCode::Velocity0 && c <= OutputCode::Velocity2)
                values[k][n] = momentum[3 * i + (c - OutputCode::Velocity0)] / m;
        }
    }
}

void CWriteResult::OutSpecificVariable_Point(CDomain* domain)
{
    CGrid* grid = domain->Grid;
    std::vector<std::vector<double>> values;
    ProjectToMarkedNodes(domain, PointCurveCodes, true, values);
    const std::size_t points = CurvePoints.size() / 3;
    const NumberText::Format format = NumberText::Format::Of(CurvFile);
    for (std::size_t i = 0; i < points; ++i) {
        const double* q = &CurvePoints[3 * i];
        unsigned cell = 0;
        double N[8];
        // A point outside the grid still gets a 0 for each code, or the columns after it would
        // shift.
        const bool inside = grid && PointWeights(grid, q, cell, N);
        for (std::size_t k = 0; k < PointCurveCodes.size(); ++k) {
            double v = 0.0;
            if (inside)
                for (int j = 0; j < 8; ++j) {
                    const unsigned n = grid->Cells[cell]->Node[j];
                    if (m_NodeMarks[n])
                        v += N[j] * values[k][n];
                }
            NumberText::Append(m_Rows, v, format, 13);
        }
    }
    WriteRows(CurvFile);
}

// Writes the row of one time: time, entries, points, contact force. The helpers called on the way
// add to the same row, so their calls must stay in column order.
void CWriteResult::OutCurv(CDomain* domain, double time, unsigned step)
{
    if (!CurvFile.is_open())
        return;
    if (!m_CurveHeader)
        WriteCurveHeader();
    const NumberText::Format format = NumberText::Format::Of(CurvFile);
    NumberText::Append(m_Rows, time, format, 13);
    for (std::size_t e = 0; e < CurveCodes.size(); ++e) {
        const std::uint32_t b = CurveBodies[e];
        const OutputVariable code = CurveCodes[e];
        // A body number past the last body marks an entry of the whole domain; the callback
        // supplies 0 where CurveValue asks for a body's value.
        if (b >= domain->BodyNum) {
            const double v = ResultValues::CurveValue(*domain, code, [] { return 0.0; });
            NumberText::Append(m_Rows, v, format, ResultValues::IntegerColumn(code) ? 5 : 13);
            continue;
        }
        CBody* body = domain->Bodies[b];
        // Mode 1 asks for the single value of entry e, at the particle or node numbered
        // CurveParticles[e]; the variable count and record count are not read in that mode.
        if (body->ElementType == BodyCode::Particles)
            OutSpecificVariable_Par(domain, body, static_cast<std::uint32_t>(e), 1, 1, CurveParticles[e], 1);
        else
            OutSpecificVariable_Node(domain, body, static_cast<std::uint32_t>(e), 1, 1, CurveParticles[e], 1);
    }
    if (!CurvePoints.empty()) {
        // Step 0 fills the point columns with zeros and skips the projection; 2 points of 3 codes
        // make 6 zeros.
        if (step == 0) {
            const std::size_t n = (CurvePoints.size() / 3) * PointCurveCodes.size();
            for (std::size_t i = 0; i < n; ++i)
                NumberText::Append(m_Rows, 0.0, format, 13);
        } else {
            OutSpecificVariable_Point(domain);
        }
    }
    if (RecordContactForce)
        for (int a = 0; a < 3; ++a)
            NumberText::Append(m_Rows, domain->ContactForce[a], format, 13);
    m_Rows += '\n';
    WriteRows(CurvFile);
    CountGrowingZoneRow(CurvFile, m_CurveZone);
    CheckWritten(CurvFile, CurvFileName);

    if (WriteBoundaryForce && BFFile.is_open() && domain->Grid) {
        if (!m_BFHeader) {
            // The names end in a blank, which the length minus one cuts off. Name 3 * f + k
            // belongs to BoundaryForce[f][k]: f = 3 and k = 1 give name 10, ForceY1y.
            static const char* const words[18] = {"ForceX0x ", "ForceX0y ", "ForceX0z ", "ForceX1x ", "ForceX1y ",
                                                  "ForceX1z ", "ForceY0x ", "ForceY0y ", "ForceY0z ", "ForceY1x ",
                                                  "ForceY1y ", "ForceY1z ", "ForceZ0x ", "ForceZ0y ", "ForceZ0z ",
                                                  "ForceZ1x ", "ForceZ1y ", "ForceZ1z "};
            BFFile << "VARIABLES = \"Time\" ";
            for (const char* w : words)
                BFFile << "\"" << std::string(w, std::strlen(w) - 1) << "\" ";
            BFFile << '\n';
            StartGrowingZone(BFFile, m_BFZone, "boundary forces");
            m_BFHeader = true;
        }
        // The reactions the faces gave in the step that ended at this time,
        // as that step summed them (the node forces left after it no longer
        // hold them).
        const NumberText::Format bfFormat = NumberText::Format::Of(BFFile);
        NumberText::Append(m_Rows, time, bfFormat, 13);
        for (int f = 0; f < 6; ++f)
            for (int k = 0; k < 3; ++k)
                NumberText::Append(m_Rows, domain->Grid->BoundaryForce[f][k], bfFormat, 13);
        m_Rows += '\n';
        WriteRows(BFFile);
        CountGrowingZoneRow(BFFile, m_BFZone);
        CheckWritten(BFFile, m_BFName);
    }
}
