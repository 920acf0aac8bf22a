#include "solver/step/FDMStep.h"

#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/Grid.h"
#include "mpm/OutputPath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <locale>
#include <sstream>

namespace {

const char* const kSourcePath = "src/solver/step/FDMStep";

const char* const kGridMessage =
    "*** Input Error *** The finite-difference gas solver needs one regular grid whose nodes all exist";

// Flux of one state along axis A (0 x, 1 y, 2 z): the normal momentum
// density, the momentum densities times the normal velocity plus the
// pressure on the normal one, and the normal velocity times (E + p).
template <int A>
inline void Flux(const double* U, double* F)
{
    const double rho = U[0];
    const double p = CFDMStep::Pressure(U);
    const double mn = U[1 + A];
    const double vn = mn / rho;
    F[0] = mn;
    F[1] = mn * (U[1] / rho);
    F[2] = mn * (U[2] / rho);
    F[3] = mn * (U[3] / rho);
    F[1 + A] += p;
    F[4] = vn * (U[4] + p);
}

// Appends v right-aligned in 20 characters: "%20f" with fixed and
// precision 6, "%20.10e" with scientific and precision 10.
void AppendField(std::string& out, double v, std::chars_format format, int precision)
{
    char text[400]; // the longest fixed double with six decimals fits
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v, format, precision);
    const std::size_t n = static_cast<std::size_t>(r.ptr - text);
    if (n < 20)
        out.append(20 - n, ' ');
    out.append(text, n);
}

} // namespace

void CFDMStep::U2E(const double* U, double* F)
{
    Flux<0>(U, F);
}

void CFDMStep::U2F(const double* U, double* F)
{
    Flux<1>(U, F);
}

void CFDMStep::U2G(const double* U, double* F)
{
    Flux<2>(U, F);
}

// ---------------------------------------------------------------- state

void CFDMStep::Prepare(CDomain* domain)
{
    const CGrid* grid = domain ? domain->Grid : nullptr;
    if (!grid || !grid->Nodes || grid->NumNode == 0)
        throw CException(kGridMessage, kSourcePath, __LINE__, __DATE__, __TIME__);
    for (std::uint32_t i = 0; i < grid->NumNode; ++i)
        if (!grid->Nodes[i])
            throw CException(kGridMessage, kSourcePath, __LINE__, __DATE__, __TIME__);
    m_N[0] = grid->NumNodeX;
    m_N[1] = grid->NumNodeY;
    m_N[2] = grid->NumNodeZ;
    m_NodeCount = grid->NumNode;
    for (int a = 0; a < 3; ++a)
        m_Spacing[a] = grid->DCell[a];
    m_State.resize(m_NodeCount * 5);
    const std::size_t line = std::max({m_N[0], m_N[1], m_N[2]}) * 5u;
    m_Old.resize(line);
    m_New.resize(line);
    m_Flux.resize(line);
}

void CFDMStep::Gather(CDomain* domain)
{
    CGridPoint* const* nodes = domain->Grid->Nodes;
    double* s = m_State.data();
    for (std::size_t i = 0; i < m_NodeCount; ++i, s += 5)
        std::memcpy(s, nodes[i]->FdmValues, 5 * sizeof(double));
}

void CFDMStep::Scatter(CDomain* domain)
{
    CGridPoint* const* nodes = domain->Grid->Nodes;
    const double* s = m_State.data();
    for (std::size_t i = 0; i < m_NodeCount; ++i, s += 5)
        std::memcpy(nodes[i]->FdmValues, s, 5 * sizeof(double));
}

void CFDMStep::BlastState(unsigned i, unsigned j, unsigned k, const double (&d)[3], double* U)
{
    const double x = i * d[0] - 0.2, y = j * d[1] - 0.2, z = k * d[2] - 0.2;
    const double r = std::sqrt(x * x + y * y + z * z);
    const bool inside = r <= 0.06;
    U[0] = inside ? 1.0 : 0.125;
    U[1] = U[2] = U[3] = 0.0;
    U[4] = inside ? 2.5000000000000004 : 0.25000000000000006;
}

void CFDMStep::InitialFDM(CDomain* domain)
{
    Prepare(domain);
    const CGrid& grid = *domain->Grid;
    const double d[3] = {grid.DCell[0], grid.DCell[1], grid.DCell[2]};
    for (unsigned k = 0; k < m_N[2]; ++k)
        for (unsigned j = 0; j < m_N[1]; ++j)
            for (unsigned i = 0; i < m_N[0]; ++i)
                BlastState(i, j, k, d, grid.Nodes[i + m_N[0] * j + m_N[0] * m_N[1] * k]->FdmValues);
}

double CFDMStep::BlastSignalSpeed(const unsigned (&n)[3], const double (&d)[3])
{
    // The gas is at rest: the speed is the larger sound speed of the states
    // the lattice holds. The node nearest the centre is inside if any is
    // (the two nodes around the centre along each axis), the farthest one,
    // a corner, outside if any is.
    unsigned near[3][2], far[3][2];
    for (int a = 0; a < 3; ++a) {
        const double below = std::floor(0.2 / d[a]);
        const double last = n[a] > 0 ? n[a] - 1.0 : 0.0;
        near[a][0] = static_cast<unsigned>(std::clamp(below, 0.0, last));
        near[a][1] = static_cast<unsigned>(std::clamp(below + 1.0, 0.0, last));
        far[a][0] = 0;
        far[a][1] = static_cast<unsigned>(last);
    }
    double smax = 1e-100;
    for (const auto* nodes : {&near, &far})
        for (int c = 0; c < 8; ++c) {
            double U[5];
            BlastState((*nodes)[0][c & 1], (*nodes)[1][(c >> 1) & 1], (*nodes)[2][(c >> 2) & 1], d, U);
            smax = std::max(smax, SoundSpeed(U));
        }
    return smax;
}

double CFDMStep::MaxSignalSpeed(const CDomain* domain)
{
    const CGrid& grid = *domain->Grid;
    double smax = 1e-100;
    for (std::uint32_t n = 0; n < grid.NumNode; ++n) {
        const double* U = grid.Nodes[n]->FdmValues;
        const double u = U[1] / U[0], v = U[2] / U[0], w = U[3] / U[0];
        const double s = std::sqrt(u * u + v * v + w * w) + SoundSpeed(U);
        if (s > smax)
            smax = s;
    }
    return smax;
}

void CFDMStep::CheckState() const
{
    const double* s = m_State.data();
    for (std::size_t i = 0; i < m_NodeCount; ++i, s += 5) {
        const double p = Pressure(s);
        if (!(s[0] > 0.0) || !(p > 0.0) || !std::isfinite(s[0]) || !std::isfinite(p)) {
            std::ostringstream msg;
            msg << "*** ERROR *** Negative density or pressure at node " << i << " in the gas solver";
            throw CException(msg.str(), kSourcePath, __LINE__, __DATE__, __TIME__);
        }
    }
}

// ---------------------------------------------------------------- sweeps

template <int A>
void CFDMStep::Sweep(double spacing, double h)
{
    const unsigned n = m_N[A];
    if (n < 3)
        return;
    const double lambda = h / spacing;
    const double kappa = 3.0 * lambda * (1.0 - 3.0 * lambda);
    const std::size_t nx = m_N[0], nxy = std::size_t(m_N[0]) * m_N[1];
    // Node stride along the sweep, and the two lattice axes that number the
    // lines (the faster one inner, so neighbouring lines lie side by side).
    const std::size_t stride = A == 0 ? 1 : (A == 1 ? nx : nxy);
    const unsigned inner = A == 0 ? m_N[1] : m_N[0];
    const unsigned outer = A == 2 ? m_N[1] : m_N[2];
    const std::size_t innerStep = A == 0 ? nx : 1;
    const std::size_t outerStep = A == 2 ? nx : nxy;
    double* const old = m_Old.data();
    double* const now = m_New.data();
    double* const flux = m_Flux.data();
    double* const state = m_State.data();

    for (unsigned o = 0; o < outer; ++o)
        for (unsigned l = 0; l < inner; ++l) {
            double* const first = state + 5 * (o * outerStep + l * innerStep);
            for (unsigned i = 0; i < n; ++i)
                std::memcpy(old + 5 * i, first + 5 * i * stride, 5 * sizeof(double));

            // 1. Artificial viscosity, switched by the density's curvature;
            // every new value from the values before this stage.
            std::memcpy(now, old, 5 * sizeof(double));
            std::memcpy(now + 5 * (n - 1), old + 5 * (n - 1), 5 * sizeof(double));
            for (unsigned i = 1; i + 1 < n; ++i) {
                const double* um = old + 5 * (i - 1);
                const double* ui = old + 5 * i;
                const double* up = old + 5 * (i + 1);
                const double a = std::fabs(up[0] - ui[0]);
                const double b = std::fabs(ui[0] - um[0]);
                const double theta = std::fabs(a - b) / (a + b + 1e-100);
                const double c = kappa / 2.0 * theta;
                // The outer neighbours are summed first, so that a mirrored
                // line gives the mirrored result to the last bit.
                double* u = now + 5 * i;
                for (int q = 0; q < 5; ++q)
                    u[q] = ui[q] + c * ((up[q] + um[q]) - 2.0 * ui[q]);
            }
            // 2. Fluxes of the new states.
            for (unsigned i = 0; i < n; ++i)
                Flux<A>(now + 5 * i, flux + 5 * i);
            // 3. Predictor: the half-step states between neighbours (kept in old).
            for (unsigned i = 0; i + 1 < n; ++i) {
                const double* ui = now + 5 * i;
                const double* fi = flux + 5 * i;
                double* half = old + 5 * i;
                for (int q = 0; q < 5; ++q)
                    half[q] = (ui[q] + ui[q + 5]) / 2.0 - lambda / 2.0 * (fi[q + 5] - fi[q]);
            }
            // 4. Corrector with the fluxes of the half-step states.
            for (unsigned i = 0; i + 1 < n; ++i)
                Flux<A>(old + 5 * i, flux + 5 * i);
            for (unsigned i = 1; i + 1 < n; ++i) {
                const double* fr = flux + 5 * i;
                const double* fl = flux + 5 * (i - 1);
                double* u = now + 5 * i;
                for (int q = 0; q < 5; ++q)
                    u[q] -= lambda * (fr[q] - fl[q]);
            }
            // The first and last node of the line keep their states.
            for (unsigned i = 1; i + 1 < n; ++i)
                std::memcpy(first + 5 * i * stride, now + 5 * i, 5 * sizeof(double));
        }
}

void CFDMStep::BoundState()
{
    const std::size_t nx = m_N[0], ny = m_N[1], nz = m_N[2];
    const std::size_t nxy = nx * ny;
    double* const s = m_State.data();
    auto copy = [s](std::size_t to, std::size_t from) { std::memcpy(s + 5 * to, s + 5 * from, 5 * sizeof(double)); };
    // Face after face: x low, x high, y low, y high, z low, z high; edges and
    // corners keep what the last face containing them gave.
    if (nx >= 2)
        for (std::size_t k = 0; k < nz; ++k)
            for (std::size_t j = 0; j < ny; ++j) {
                const std::size_t row = j * nx + k * nxy;
                copy(row, row + 1);
            }
    if (nx >= 2)
        for (std::size_t k = 0; k < nz; ++k)
            for (std::size_t j = 0; j < ny; ++j) {
                const std::size_t row = j * nx + k * nxy;
                copy(row + nx - 1, row + nx - 2);
            }
    if (ny >= 2)
        for (std::size_t k = 0; k < nz; ++k)
            for (std::size_t i = 0; i < nx; ++i)
                copy(i + k * nxy, i + nx + k * nxy);
    if (ny >= 2)
        for (std::size_t k = 0; k < nz; ++k)
            for (std::size_t i = 0; i < nx; ++i)
                copy(i + (ny - 1) * nx + k * nxy, i + (ny - 2) * nx + k * nxy);
    if (nz >= 2)
        for (std::size_t p = 0; p < nxy; ++p)
            copy(p, p + nxy);
    if (nz >= 2)
        for (std::size_t p = 0; p < nxy; ++p)
            copy(p + (nz - 1) * nxy, p + (nz - 2) * nxy);
}

void CFDMStep::SweepSequence(double dt)
{
    const double h = dt / 2.0;
    const double* d = m_Spacing;
    Sweep<2>(d[2], h);
    BoundState();
    Sweep<0>(d[0], h);
    BoundState();
    Sweep<1>(d[1], h);
    BoundState();
    Sweep<1>(d[1], h);
    BoundState();
    Sweep<0>(d[0], h);
    BoundState();
    Sweep<2>(d[2], h);
    BoundState();
}

template <int A>
void CFDMStep::SweepDomain(CDomain* domain, double spacing, double h)
{
    Prepare(domain);
    Gather(domain);
    Sweep<A>(spacing, h);
    Scatter(domain);
}

void CFDMStep::LLx(CDomain* domain, double dx, unsigned, unsigned, unsigned, double h)
{
    SweepDomain<0>(domain, dx, h);
}

void CFDMStep::LLy(CDomain* domain, double dy, unsigned, unsigned, unsigned, double h)
{
    SweepDomain<1>(domain, dy, h);
}

void CFDMStep::LLz(CDomain* domain, double dz, unsigned, unsigned, unsigned, double h)
{
    SweepDomain<2>(domain, dz, h);
}

void CFDMStep::Bound(CDomain* domain, unsigned, unsigned, unsigned)
{
    Prepare(domain);
    Gather(domain);
    BoundState();
    Scatter(domain);
}

// ---------------------------------------------------------------- result file

void CFDMStep::HoldResultFifo()
{
    m_HeldFifo.reset();
    if (!OutputPath::IsFifo(ResultPath))
        return;
    auto fifo = std::make_unique<std::ofstream>();
    int error = 0;
    // A FIFO that no program reads is not waited for.
    if (!OutputPath::OpenStream(*fifo, ResultPath, std::ios::out | std::ios::binary, error))
        throw CException("Can't write the result file '" + ResultPath + "'" + OutputPath::OpenCause(error),
                         kSourcePath, __LINE__, __DATE__, __TIME__);
    fifo->imbue(std::locale::classic());
    m_HeldFifo = std::move(fifo);
}

void CFDMStep::Output(CDomain* domain, int, double time)
{
    const CGrid& grid = *domain->Grid;
    const std::ios::openmode mode = std::ios::out | std::ios::binary | (StartResultFile ? std::ios::trunc : std::ios::app);
    const std::string refusal = "Can't write the result file '" + ResultPath + "'";
    // A FIFO not held since the set-up is held from here to the run's end.
    if (!m_HeldFifo)
        HoldResultFifo();
    std::ofstream zoneFile;
    std::ofstream* out = m_HeldFifo ? m_HeldFifo.get() : &zoneFile;
    if (!m_HeldFifo) {
        int error = 0;
        if (!OutputPath::OpenStream(zoneFile, ResultPath, mode, error))
            throw CException(refusal + OutputPath::OpenCause(error), kSourcePath, __LINE__, __DATE__, __TIME__);
        zoneFile.imbue(std::locale::classic());
    }
    std::ofstream& file = *out;
    // A fresh file starts with its title and the names of the columns.
    if (StartResultFile)
        file << "TITLE = \" Tolva++ " << domain->Title << "\"\n"
             << "VARIABLES = \"X\" \"Y\" \"Z\" \"Density\" \"U\" \"V\" \"W\" \"Pressure\" \"Energy\"\n";
    StartResultFile = false;
    const unsigned nx = grid.NumNodeX, ny = grid.NumNodeY, nz = grid.NumNodeZ;
    // One ordered zone per output, named and timed by the simulated time.
    std::ostringstream t;
    t.imbue(std::locale::classic());
    t.precision(15);
    t << time;
    file << "ZONE T=\"time" << t.str() << "\" I=" << nx << " J=" << ny << " K=" << nz
         << " ZONETYPE=Ordered DATAPACKING=POINT SOLUTIONTIME=" << t.str() << "\n";
    // One row: the node's position ("%20f" three times), then "%20.10e" six
    // times, with a decimal point whatever the process's locale.
    std::string rows;
    rows.reserve(1 << 16);
    for (unsigned k = 0; k < nz; ++k)
        for (unsigned j = 0; j < ny; ++j)
            for (unsigned i = 0; i < nx; ++i) {
                const CGridPoint* node = grid.Nodes[i + nx * j + std::size_t(nx) * ny * k];
                const double* U = node->FdmValues;
                const double rho = U[0];
                const double sci[6] = {rho, U[1] / rho, U[2] / rho, U[3] / rho, Pressure(U), U[4]};
                for (int a = 0; a < 3; ++a)
                    AppendField(rows, node->Position[a], std::chars_format::fixed, 6);
                for (double v : sci)
                    AppendField(rows, v, std::chars_format::scientific, 10);
                rows += '\n';
                if (rows.size() > (1u << 16) - 512) {
                    file.write(rows.data(), static_cast<std::streamsize>(rows.size()));
                    rows.clear();
                }
            }
    file.write(rows.data(), static_cast<std::streamsize>(rows.size()));
    if (m_HeldFifo)
        file.flush();
    else
        file.close();
    if (file.fail()) {
        m_HeldFifo.reset();
        throw CException(refusal + (OutputPath::IsFifo(ResultPath) ? std::string(": ") + OutputPath::ReaderGoneReason
                                                                   : std::string()),
                         kSourcePath, __LINE__, __DATE__, __TIME__);
    }
}

void CFDMStep::Totals(const CDomain* domain, unsigned layers, double& mass, double& energy)
{
    const CGrid& grid = *domain->Grid;
    const unsigned n[3] = {grid.NumNodeX, grid.NumNodeY, grid.NumNodeZ};
    // Each axis: the box's first and last node, and the weight of a node on
    // that axis (1/2 on the box's faces, none outside).
    unsigned lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        if (n[a] < 2 * layers + 2) {
            // The box holds no cell along this axis.
            mass = energy = 0.0;
            return;
        }
        lo[a] = layers;
        hi[a] = n[a] - 1 - layers;
    }
    auto weight = [&](int a, unsigned i) { return i == lo[a] || i == hi[a] ? 0.5 : 1.0; };
    const double dv = grid.DCell[0] * grid.DCell[1] * grid.DCell[2];
    double m = 0.0, e = 0.0;
    for (unsigned k = lo[2]; k <= hi[2]; ++k)
        for (unsigned j = lo[1]; j <= hi[1]; ++j) {
            const double wjk = weight(1, j) * weight(2, k);
            for (unsigned i = lo[0]; i <= hi[0]; ++i) {
                const double w = wjk * weight(0, i);
                const double* U = grid.Nodes[i + n[0] * j + std::size_t(n[0]) * n[1] * k]->FdmValues;
                m += w * U[0];
                e += w * U[4];
            }
        }
    mass = m * dv;
    energy = e * dv;
}
