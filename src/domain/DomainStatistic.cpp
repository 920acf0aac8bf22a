// Domain statistics, fragment statistics, the LS-DYNA export of the particles
// and the per-particle result query.

#include "domain/Domain.h"

#include "body/Body.h"
#include "domain/Grid.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Active points of a body from its counters as they stand.
std::int64_t ActivePoints(const CBody& b)
{
    // Computed in signed 64 bits so the subtraction cannot wrap. With 100 particles, no nodes, 7
    // eroded and 3 out of the grid the result is 90; a negative result is returned as 0.
    const std::int64_t n = static_cast<std::int64_t>(b.ParticleCount) + b.NodeCount - b.ErodedCount -
                           b.OutOfGridCount;
    return n > 0 ? n : 0;
}

// Sums mass times acceleration times the distance from the record to the reference point, axis by
// axis. With the reference at z = 0, acceleration -10 and a mass of 3 at z = 2, this gives (0 - 2)
// * -10 * 3 = 60, so height above the reference counts as positive energy.
template <class Record>
double Potential(const std::vector<Record>& records, std::size_t count, const double (&point)[3],
                 const double (&g)[3])
{
    double e = 0.0;
    // The body's count and the length of the vector can differ; the smaller one keeps the loop
    // inside the vector.
    const std::size_t n = std::min(count, records.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Record& r = records[i];
        for (int k = 0; k < 3; ++k)
            e += (point[k] - r.Position[k]) * g[k] * r.Mass;
    }
    return e;
}

} // namespace

// Rebuilds the domain's sums from the bodies, then the material sums from the same bodies, and
// with mode 2 also the float copies. The order matters: each body must be refreshed and given its
// gravity potential before anything is added up from it.
void CDomain::Statistic(std::uint8_t mode)
{
    KineticEnergy = 0.0;
    InternalEnergy = 0.0;
    for (double& m : Momentum)
        m = 0.0;
    // Summed in 64 bits and cut to the largest 32-bit value at the end, so a huge model shows that
    // maximum instead of a wrapped small number.
    std::uint64_t active = 0, out = 0;
    ParticleNum = 0;
    ErodedParticleNum = 0;
    FailedParticleNum = 0;
    OutParticleNum = 0;

    for (std::uint16_t i = 0; i < BodyNum && Bodies; ++i) {
        CBody* b = Bodies[i];
        if (!b)
            continue;
        active += static_cast<std::uint64_t>(ActivePoints(*b));
        ErodedParticleNum += b->ErodedCount;
        // Particles that lay outside the grid at set-up were never made.
        out += b->OutOfGridCount + b->OutsideAtSetUp;
        // Every body's sums are refreshed, deactivated ones too, so the
        // gravity potential below is added once to fresh sums.
        b->BodyStatistic();
        FailedParticleNum += b->FailedCount;
        KineticEnergy += b->KineticEnergy;
        // The potential is put into the body's own InternalEnergy, so the domain, material and
        // body figures taken from it later all contain it.
        if (GravityEnabled) {
            // The element type decides where the masses are: 0 uses particles, other types up to
            // 200 use Nodes, and higher ones use RotNodes.
            if (b->ElementType == 0)
                b->InternalEnergy += Potential(b->Particles, b->ParticleCount, GravityPoint, GravityAcceleration);
            else if (b->ElementType <= 200)
                // A hexahedron body's particles are its converted elements.
                b->InternalEnergy += Potential(b->Nodes, b->NodeCount, GravityPoint, GravityAcceleration) +
                                     (b->ElementType == 101 ? Potential(b->Particles, b->ParticleCount, GravityPoint,
                                                                        GravityAcceleration)
                                                            : 0.0);
            else
                b->InternalEnergy += Potential(b->RotNodes, b->NodeCount, GravityPoint, GravityAcceleration);
        }
        // Read only after the potential has been added; moved above that block, the total would
        // lack gravity while the material sums still had it.
        InternalEnergy += b->InternalEnergy;
        for (int k = 0; k < 3; ++k)
            Momentum[k] += b->Momentum[k];
    }
    ParticleNum = static_cast<std::uint32_t>(std::min<std::uint64_t>(active, 0xFFFFFFFFu));
    OutParticleNum = static_cast<std::uint32_t>(std::min<std::uint64_t>(out, 0xFFFFFFFFu));
    TotalEnergy = InternalEnergy + KineticEnergy;

    // Layout of the ten values: total, internal and kinetic energy, mass, three momentum
    // components, three mean velocity components.
    for (std::size_t m = 0; m < MaterialStatistic.size(); ++m) {
        std::array<double, 10>& s = MaterialStatistic[m];
        s.fill(0.0);
        if (m < MaterialBodies.size())
            for (std::uint16_t bi : MaterialBodies[m]) {
                if (bi >= BodyNum || !Bodies[bi])
                    continue;
                const CBody& b = *Bodies[bi];
                s[0] += b.InternalEnergy + b.KineticEnergy;
                s[1] += b.InternalEnergy;
                s[2] += b.KineticEnergy;
                s[3] += b.Mass;
                for (int k = 0; k < 3; ++k)
                    s[4 + k] += b.Momentum[k];
            }
        // Mean velocity is momentum over mass, so mass 4 with x momentum 8 gives 2. A material
        // without mass keeps the zeros from fill.
        if (s[3] > 0.0)
            for (int k = 0; k < 3; ++k)
                s[7 + k] = s[4 + k] / s[3];
    }

    // In other modes the float arrays keep the values of the last call with mode 2.
    if (mode != 2)
        return;
    for (std::size_t i = 0; i < BodyStatisticF.size() && i < BodyNum; ++i) {
        std::array<float, 10>& f = BodyStatisticF[i];
        f.fill(0.0f);
        if (!Bodies[i])
            continue;
        const CBody& b = *Bodies[i];
        // Here kinetic energy is in place 1 and internal energy in place 2, the reverse of the
        // material arrays. Code that reads both must not share one set of indices.
        f[0] = static_cast<float>(b.InternalEnergy + b.KineticEnergy);
        f[1] = static_cast<float>(b.KineticEnergy);
        f[2] = static_cast<float>(b.InternalEnergy);
        f[3] = static_cast<float>(b.Mass);
        for (int k = 0; k < 3; ++k) {
            f[4 + k] = static_cast<float>(b.Momentum[k]);
            // The mean velocity of a body without mass stays 0.
            f[7 + k] = b.Mass > 0.0 ? static_cast<float>(b.Momentum[k] / b.Mass) : 0.0f;
        }
    }
    // Plain narrowing of the double sums made above, so the order of the material values is kept.
    for (std::size_t m = 0; m < MaterialStatisticF.size() && m < MaterialStatistic.size(); ++m)
        for (int k = 0; k < 10; ++k)
            MaterialStatisticF[m][k] = static_cast<float>(MaterialStatistic[m][k]);
}

// Works from the bodies' counters as they are now and changes no member, so it neither needs nor
// replaces a call of Statistic. Nodes are counted along with particles.
unsigned CDomain::NumberOfParticles()
{
    std::uint64_t n = 0;
    for (std::uint16_t i = 0; i < BodyNum && Bodies; ++i)
        if (Bodies[i])
            n += static_cast<std::uint64_t>(ActivePoints(*Bodies[i]));
    return static_cast<unsigned>(std::min<std::uint64_t>(n, 0xFFFFFFFFu));
}

// ------------------------------------------------------------- fragments

namespace {

// Gives null for a cell number past the grid, for a cell that was never made and for one without a
// fragment record, so callers need a single test.
CStaFrag* FragOf(CGrid& grid, unsigned cell)
{
    if (cell >= grid.NumCell || !grid.Cells[cell])
        return nullptr;
    return grid.Cells[cell]->Frag;
}

// Neighbour offsets (x, y, z) in the order the fragment search visits them.
const int NeighbourOffsets[26][3] = {
    {1, 0, 0},   {-1, 0, 0},  {0, 1, 0},   {0, -1, 0},  {1, 1, 0},    {1, -1, 0},  {-1, 1, 0},
    {-1, -1, 0}, {1, 0, 1},   {1, 0, -1},  {-1, 0, 1},  {-1, 0, -1},  {0, 1, 1},   {0, 1, -1},
    {0, -1, 1},  {0, -1, -1}, {1, 1, 1},   {1, 1, -1},  {1, -1, 1},   {1, -1, -1}, {-1, 1, 1},
    {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}, {0, 0, 1},  {0, 0, -1}};

// Claims the unclaimed occupied neighbours of cell a for the fragment of a,
// appending them to out.
void ClaimNeighbours(CGrid& grid, unsigned a, unsigned& total, std::vector<unsigned>& out)
{
    // Signed 64-bit sizes let a step of -1 from index 0 become negative and be caught by the range
    // test, where unsigned arithmetic would wrap to a huge number.
    const std::int64_t nx = grid.NumCellX, ny = grid.NumCellY, nz = grid.NumCellZ;
    if (nx == 0 || ny == 0 || nz == 0)
        return;
    // Splits the cell number into lattice indices, x running fastest. With nx = 4 and ny = 3, cell
    // 17 gives x = 1, y = 4 % 3 = 1 and z = 17 / 12 = 1, and back again 1 + 4 + 12 = 17.
    const std::int64_t ix = a % nx, iy = (a / nx) % ny, iz = a / (nx * ny);
    for (const int* d : NeighbourOffsets) {
        const std::int64_t x = ix + d[0], y = iy + d[1], z = iz + d[2];
        // Neighbours lie inside the lattice: no wrap to the opposite side.
        if (x < 0 || x >= nx || y < 0 || y >= ny || z < 0 || z >= nz)
            continue;
        const unsigned c = static_cast<unsigned>(x + nx * y + nx * ny * z);
        CStaFrag* f = FragOf(grid, c);
        // An ID of 0 or more means already claimed, and a count of 0 means that no particle of the
        // body lies there; neither extends the fragment.
        if (f == nullptr || f->ID >= 0 || f->Count == 0)
            continue;
        // The mark is the number of the claiming cell, not that of the fragment's first cell. It
        // is set before the cell is appended, so a cell that touches several others is counted and
        // listed once.
        f->ID = static_cast<std::int32_t>(a);
        total += f->Count;
        out.push_back(c);
    }
}

} // namespace

// Claims one layer around the cell and adds to total without resetting it. The cell itself is
// neither marked nor counted here.
std::vector<unsigned> CDomain::CheckNeiCell(unsigned cell, unsigned& total)
{
    std::vector<unsigned> claimed;
    if (Grid)
        ClaimNeighbours(*Grid, cell, total, claimed);
    return claimed;
}

// Expects the given cells to be marked and counted already. For a row of three cells holding 2, 3
// and 1 particles, started at the first with total 2, the passes give 5, then 6, and a last one
// finds nothing. The search ends because a claimed cell is not claimed again.
void CDomain::PreFindNei(std::vector<unsigned> cells, unsigned& total)
{
    if (!Grid)
        return;
    // One layer per pass, as a loop: the depth does not grow with the
    // fragment's extent.
    std::vector<unsigned> next;
    while (!cells.empty()) {
        // ClaimNeighbours only appends, so the layer of the previous pass has to be removed first.
        next.clear();
        for (unsigned c : cells)
            ClaimNeighbours(*Grid, c, total, next);
        cells.swap(next);
    }
}

// Counts the body's particles per cell, joins touching occupied cells into fragments and then
// resets the records. One size, in particles, is appended per fragment; earlier entries of
// FragmentSizes stay. The search relies on unclaimed records having ID -1 and on counts left clean
// by the previous call.
void CDomain::StatisticFrag(std::uint8_t body, std::vector<unsigned>& FragmentSizes)
{
    if (!Grid || !Bodies || body >= BodyNum || !Bodies[body])
        return;
    CGrid& grid = *Grid;
    CBody& b = *Bodies[body];
    const std::size_t n = std::min<std::size_t>(b.ParticleCount, b.Particles.size());
    for (std::size_t i = 0; i < n; ++i) {
        const CParticle& p = b.Particles[i];
        // Failed particles are left out of the counts, so a band of failed material can separate
        // two fragments.
        if (p.Failed || p.OutOfGrid)
            continue;
        unsigned cell = 0;
        // A particle the grid reports outside belongs to no fragment.
        if (!grid.InWhichCell(p.Position, cell))
            continue;
        if (CStaFrag* f = FragOf(grid, cell))
            ++f->Count;
    }
    for (unsigned c = 0; c < grid.NumCell; ++c) {
        CStaFrag* f = FragOf(grid, c);
        if (f == nullptr || f->ID != -1 || f->Count == 0)
            continue;
        // The starting cell is marked before the search. Otherwise a neighbour would claim it in
        // the next pass and its particles would be counted twice.
        f->ID = static_cast<std::int32_t>(c);
        unsigned total = f->Count;
        PreFindNei(std::vector<unsigned>{c}, total);
        FragmentSizes.push_back(total);
    }
    // The fragment records belong to the grid and are shared by all bodies, so they are reset here
    // before another body is counted.
    for (unsigned c = 0; c < grid.NumCell; ++c)
        if (CStaFrag* f = FragOf(grid, c))
            f->initial();
}

// ----------------------------------------------------------------- export

bool CDomain::ExportForDyna(std::string fileName)
{
    // Binary mode keeps the line ends as written on Windows too.
    std::FILE* f = std::fopen(fileName.c_str(), "wb");
    if (f == nullptr) {
        *Console << "Can't open the file " << fileName << std::endl;
        return false;
    }
    std::fprintf(f, "*NODE\n");
    std::fprintf(f, "$#   nid               x               y               z      tc      rc\n");
    // The number runs on across bodies: with 3 and 2 particles, the second body gets 4 and 5.
    long id = 1;
    for (std::uint16_t i = 0; i < BodyNum && Bodies; ++i) {
        const CBody* b = Bodies[i];
        if (!b || b->ElementType != 0)
            continue;
        for (const CParticle& p : b->Particles)
            std::fprintf(f, "%ld, %f, %f, %f\n", id++, p.Position[0], p.Position[1], p.Position[2]);
    }
    std::fprintf(f, "*ELEMENT_SPH    \n");
    // Starts again at 1 and walks the same bodies in the same order, so each element carries the
    // number of its own node. A filter added to one loop must be added to the other.
    id = 1;
    for (std::uint16_t i = 0; i < BodyNum && Bodies; ++i) {
        const CBody* b = Bodies[i];
        if (!b || b->ElementType != 0)
            continue;
        for (const CParticle& p : b->Particles)
            std::fprintf(f, "%ld, %d, %f\n", id++, static_cast<int>(b->ComIDForDisplay), p.Mass);
    }
    // The error flag must be read before fclose ends the stream. The result of fclose counts as
    // well, since buffered data may be written only then.
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

// ----------------------------------------------------------------- results

unsigned CDomain::ParticlesResult(float* values, const char* type)
{
    enum Kind { Position, Velocity, Volume, Mises, Pressure, Stress, PlasticStrain, Temperature, Material,
                Failure, Density, Unknown };
    static const struct
    {
        const char* name;
        Kind kind;
    } names[] = {{"POSITION", Position}, {"VELOCITY", Velocity}, {"VOLUME  ", Volume},
                 {"MISSES  ", Mises},    {"PRESSURE", Pressure}, {"STRESS  ", Stress},
                 {"EPSTRAIN", PlasticStrain}, {"TEMPERAT", Temperature}, {"MATERIAL", Material},
                 {"FAILURE ", Failure},  {"DENSITY ", Density}};
    Kind kind = Unknown;
    // Exactly 8 characters are compared, so short names must come padded with blanks: "VOLUME"
    // alone does not match, while "TEMPERATURE" does by its first 8. A null type stays Unknown.
    for (const auto& n : names)
        if (type != nullptr && std::strncmp(type, n.name, 8) == 0)
            kind = n.kind;

    unsigned written = 0;
    // No limit is checked, so the caller must supply enough room: 3 floats per particle for
    // position and velocity, 6 for stress and 1 otherwise. Stress of 10 particles needs 60.
    auto put = [&](double v) { values[written++] = static_cast<float>(v); };
    for (std::uint16_t i = 0; i < BodyNum && Bodies; ++i) {
        const CBody* b = Bodies[i];
        if (!b || b->ElementType != 0)
            continue;
        const auto slot = [b](MPM::ExtraParticleProperty id) { return b->ExtraParticlePropPos[id]; };
        for (const CParticle& p : b->Particles) {
            switch (kind) {
            case Position: for (double x : p.Position) put(x); break;
            case Velocity: for (double v : p.Velocity) put(v); break;
            case Volume: put(p.Volume); break;
            // -1 marks a body that does not store this value, which keeps it apart from a true
            // stress of 0.
            case Mises: put(slot(MPM::EquivalentStress) >= 0 ? p[MPM::EquivalentStress] : -1.0); break;
            // Pressure is the mean stress with its sign turned, so a mean stress of -5 is given as
            // 5.
            case Pressure: put(-p.MeanStress); break;
            case Stress:
                // Only the XX slot is asked for; the other five components are taken to be present
                // with it. The order is xx, yy, zz, xy, yz, xz, and the mean stress is added to
                // the first three: mean -5 with deviator 2 gives -3.
                if (slot(MPM::DevStressXX) >= 0) {
                    put(p.MeanStress + p[MPM::DevStressXX]);
                    put(p.MeanStress + p[MPM::DevStressYY]);
                    put(p.MeanStress + p[MPM::DevStressZZ]);
                    put(p[MPM::DevStressXY]);
                    put(p[MPM::DevStressYZ]);
                    put(p[MPM::DevStressXZ]);
                } else {
                    // Without deviatoric slots the stress is the mean alone, still as six values
                    // so that the spacing per particle stays the same.
                    for (int k = 0; k < 3; ++k)
                        put(p.MeanStress);
                    for (int k = 0; k < 3; ++k)
                        put(0.0);
                }
                break;
            case PlasticStrain:
                put(slot(MPM::EffectivePlasticStrain) >= 0 ? p[MPM::EffectivePlasticStrain] : 0.0);
                break;
            // A body that stores no temperature reports 293 for each of its particles.
            case Temperature: put(slot(MPM::Temperature) >= 0 ? p[MPM::Temperature] : 293.0); break;
            case Material: put(b->MatID); break;
            case Failure: put(p.Failed ? 1.0 : 0.0); break;
            case Density: put(p.Mass / p.Volume); break;
            // Nothing is put for an unknown type, so the function returns 0 and the buffer is left
            // as it was.
            case Unknown:
                *Console << "Error in CDomain::ParticlesResult\n"
                         << "      Invalid result type <" << (type ? type : "") << ">\n";
                break;
            }
        }
    }
    return written;
}

// Only reports the differences: neither the arguments nor the domain's counts are changed, and the
// caller gets no result to act on.
void CDomain::CheckMatBodyInput(std::uint16_t& materialCount, std::uint16_t& bodyCount)
{
    if (materialCount != MaterialNum)
        *Console << "*** Inconsistency - number of material sets: "
                 << "nb_mat = " << MaterialNum << ", BUT read from input file: " << materialCount << std::endl;
    if (bodyCount != BodyNum)
        *Console << "*** Inconsistency - number of bodies: "
                 << "nb_body = " << BodyNum << ", BUT read from input file: " << bodyCount << std::endl;
}
