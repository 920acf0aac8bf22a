#pragma once
// One time step's operations of the finite-difference gas solver: the Euler
// equations of an ideal gas (gamma 1.4) on the nodes of the regular grid,
// split into one-dimensional sweeps, each a two-step Lax-Wendroff update after
// a density-switched artificial viscosity, with zero-gradient boundaries.
//
// The gas state of node (i, j, k), id i + Nx j + Nx Ny k, is its FdmValues:
// density, the three momentum densities and the total energy per volume.
// A step works on a contiguous copy of all node states (taken by Gather,
// written back by Scatter); the copy and the line work arrays are allocated
// once by Prepare and reused.

#include "solver/step/Step.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class CDomain;
class CGrid;
class CParseXMP;

class CFDMStep : public CStep
{
public:
    // gamma and gamma - 1 as the scheme uses them (1.4 - 1 in double precision).
    static constexpr double Gamma = 1.4;
    static constexpr double GammaMinus1 = 0.3999999999999999;

    CFDMStep() = default;
    ~CFDMStep() override = default;

    // The built-in spherical blast: at rest, rho 1 and pressure 1 within 0.06
    // of (0.2, 0.2, 0.2), rho 0.125 and pressure 0.1 elsewhere (node
    // positions i dx, j dy, k dz).
    void InitialFDM(CDomain* domain);
    // The blast's state at node (i, j, k) of a lattice of spacing d.
    static void BlastState(unsigned i, unsigned j, unsigned k, const double (&d)[3], double* U);
    // Largest |v| + c of the blast on a lattice of n nodes of spacing d, as
    // MaxSignalSpeed gives it once InitialFDM has set the lattice.
    static double BlastSignalSpeed(const unsigned (&n)[3], const double (&d)[3]);
    // One sweep along x, y or z with step size h on the domain's nodes.
    void LLx(CDomain* domain, double dx, unsigned nx, unsigned ny, unsigned nz, double h);
    void LLy(CDomain* domain, double dy, unsigned nx, unsigned ny, unsigned nz, double h);
    void LLz(CDomain* domain, double dz, unsigned nx, unsigned ny, unsigned nz, double h);
    // Zero-gradient boundaries on the domain's nodes.
    void Bound(CDomain* domain, unsigned nx, unsigned ny, unsigned nz);
    // Appends one ordered zone of the node states at simulated time `time`
    // to the result file: the node positions, density, velocity, pressure
    // and energy per volume. A fresh file (StartResultFile set, which it then
    // clears) starts with the title and the column names; zone is not used.
    // Throws CException when the file cannot be written.
    void Output(CDomain* domain, int zone, double time);
    // The gas's total mass and total energy in the model box: the lattice
    // less `layers` padding layers of nodes on every side, each of its cells
    // holding the mean of its eight corner nodes' densities (a node on a face
    // of the box counts a half, on an edge a quarter, at a corner an eighth).
    static void Totals(const CDomain* domain, unsigned layers, double& mass, double& energy);
    // Fluxes along x, y and z of one state.
    static void U2E(const double* U, double* F);
    static void U2F(const double* U, double* F);
    static void U2G(const double* U, double* F);
    // Nothing to read from the input.
    void FDMInitialFromSolution(CParseXMP* /*input*/, CDomain* /*domain*/) {}

    // Pressure and sound speed of one state.
    static double Pressure(const double* U)
    {
        return GammaMinus1 * (U[4] - (U[1] * U[1] + U[2] * U[2] + U[3] * U[3]) / (2.0 * U[0]));
    }
    static double SoundSpeed(const double* U) { return std::sqrt(Gamma * Pressure(U) / U[0]); }

    // Sizes the work arrays for the domain's grid; throws CException when
    // the domain has no grid or a node of it does not exist.
    void Prepare(CDomain* domain);
    // Copies the node states into the contiguous copy, and back.
    void Gather(CDomain* domain);
    void Scatter(CDomain* domain);
    // The six sweeps of one step of size dt (z, x, y, y, x, z with half
    // steps), each followed by the boundaries, on the contiguous copy.
    void SweepSequence(double dt);
    // Throws CException for the first node of the copy whose density or
    // pressure is not positive and finite.
    void CheckState() const;
    // Largest |v| + c of the node states (at least 1e-100).
    static double MaxSignalSpeed(const CDomain* domain);

    // Where Output writes, and whether its next zone starts the file anew.
    std::string ResultPath = "result.plt";
    bool StartResultFile = false;
    // Opens a FIFO at the result file's name and holds it from the run's
    // set-up to its end, so that its reader gets one whole file; throws
    // CException when no program reads it. A file is left to Output.
    void HoldResultFifo();
    // Closes a FIFO held at the result file's name (the run's end).
    void EndResultFile() { m_HeldFifo.reset(); }
    // Node layers padding the model box on every side of the lattice (the
    // grid adds one for this solver, one more for GIMP).
    unsigned BoxLayers = 0;

private:
    // A FIFO at the result file's name, opened at the set-up or the first
    // zone and held to the run's end, so that its reader gets one whole file
    // (a file is opened for each zone).
    std::unique_ptr<std::ofstream> m_HeldFifo;

    template <int Axis>
    void Sweep(double spacing, double h);
    void BoundState();
    template <int Axis>
    void SweepDomain(CDomain* domain, double spacing, double h);

    unsigned m_N[3] = {0, 0, 0};
    std::size_t m_NodeCount = 0;
    double m_Spacing[3] = {0, 0, 0};
    // Contiguous copy of the node states (five per node, node id order).
    std::vector<double> m_State;
    // Line work arrays: old states (then the half-step states), new states,
    // fluxes.
    std::vector<double> m_Old, m_New, m_Flux;
};
