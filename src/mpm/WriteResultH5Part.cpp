// Result writer: the H5Part particle file.

#include "mpm/WriteResult.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/Grid.h"
#include "mpm/ResultValues.h"
#include "mpm/WriterLibrary.h"

#include <cstring>

// Stores the particles of one result time as a step of the H5Part file: the time and the particle
// count, then one column of doubles per coordinate and output variable. H5ptAddAttr adds
// attributes for the whole file, its title and the layout of the grid. Both return at once without
// an open file, make no further library calls after one reports a negative result, and then throw
// with the file's name.
void CWriteResult::OutH5pt(CDomain* domain, const double* time)
{
    if (!H5ptFile)
        return;
    std::size_t n = 0;
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        for (const CParticle& p : domain->Bodies[b]->Particles)
            n += !p.Eroded && !p.OutOfGrid;

    // The step is selected before the time, count and columns that belong to it.
    bool ok = Tolva::Writers().H5SetStep(H5ptFile, H5ptStep) >= 0;
    ok = ok && Tolva::Writers().H5WriteStepAttribFloat64(H5ptFile, "TimeValue", time, 1) >= 0;
    ok = ok && Tolva::Writers().H5SetNumParticles(H5ptFile, static_cast<int64_t>(n)) >= 0 && Tolva::Writers().H5GetErrorCode() >= 0;

    // Values lie column after column: with n = 4, y of particle 2 is at 1 * 4 + 2 = 6 and its
    // first output variable at 3 * 4 + 2 = 14.
    const std::size_t columns = 3u + OutputOptionCount;
    // Every entry is set below: resize keeps the buffer and its pages
    // from the last step.
    std::vector<double>& data = m_H5Columns;
    data.resize(columns * n);
    std::size_t i = 0;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        for (const CParticle& p : body.Particles) {
            // Must be the same test as in the count above; a difference would run i past n or
            // leave old values in the reused buffer.
            if (p.Eroded || p.OutOfGrid)
                continue;
            for (int a = 0; a < 3; ++a)
                data[a * n + i] = p.Position[a];
            for (unsigned k = 0; k < OutputOptionCount; ++k)
                data[(3 + k) * n + i] = ResultValues::ParticleValue(body, p, OutputOptions[k], b);
            ++i;
        }
    }
    static const char* const coords[3] = {"Coords_0", "Coords_1", "Coords_2"};
    for (std::size_t c = 0; c < columns && ok; ++c)
        ok = Tolva::Writers().H5WriteDataFloat64(H5ptFile, c < 3 ? coords[c] : OutputVariableNames[OutputOptions[c - 3]],
                                                 data.data() + c * n) >= 0;
    if (ok)
        ok = Tolva::Writers().H5Flush(H5ptFile) >= 0;
    if (!ok)
        throw TOLVA_EXCEPTION("Can't write the result file '" + H5ptFileName + "'");
    // Reached after a full write alone, so a failed step does not use up its number.
    ++H5ptStep;
}

void CWriteResult::H5ptAddAttr(CDomain* domain)
{
    if (!H5ptFile)
        return;
    bool ok = Tolva::Writers().H5WriteFileAttribString(H5ptFile, "FileName", domain->Title) >= 0;
    const CGrid* g = domain->Grid;
    if (g && ok) {
        // Copied because the attribute call reads 64-bit integers through a pointer.
        const int64_t nodes = g->NumNode, cells = g->NumCell;
        int64_t fix[6];
        for (int f = 0; f < 6; ++f)
            fix[f] = g->Boundary[f];
        ok = Tolva::Writers().H5WriteFileAttribInt64(H5ptFile, "nb_gridnode", &nodes, 1) >= 0 &&
             Tolva::Writers().H5WriteFileAttribInt64(H5ptFile, "NumCell", &cells, 1) >= 0 &&
             Tolva::Writers().H5WriteFileAttribInt64(H5ptFile, "FixS", fix, 6) >= 0 &&
             Tolva::Writers().H5WriteFileAttribFloat64(H5ptFile, "SpanL", g->SpanL, 3) >= 0 &&
             Tolva::Writers().H5WriteFileAttribFloat64(H5ptFile, "SpanU", g->SpanU, 3) >= 0 &&
             Tolva::Writers().H5WriteFileAttribFloat64(H5ptFile, "DCell", g->DCell, 3) >= 0;
    }
    if (!ok)
        throw TOLVA_EXCEPTION("Can't write the result file '" + H5ptFileName + "'");
}
