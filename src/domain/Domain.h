#pragma once
// The model of one run: bodies, materials, the background grid and the
// run-wide sums that solvers, steps, contact and the result writer read.
//
// Interim form: the members the solvers use, in the domain's member order,
// with the statistics pass. Model building and the restart records complete
// the class.

#include <cstdint>
#include <string>
#include <vector>

class CBody;
class CMatGeneric;
class CGrid;

class CDomain
{
public:
    CDomain();
    ~CDomain();
    CDomain(const CDomain&) = delete;
    CDomain& operator=(const CDomain&) = delete;

    // Recomputes counts, energies and momenta from the bodies, then the
    // per-material sums (mode 2 also the float copies).
    void Statistic(std::uint8_t mode);
    // Moves or enlarges the grid when particles approach its faces; true
    // when the grid changed. The interim form never moves the grid.
    bool ExpandGrid(double dtScale);
    // True when an active particle lies within one cell of a free face.
    bool NearBoundary();

    char Title[256] = {0};
    double KineticEnergy = 0.0;
    double InternalEnergy = 0.0;
    double TotalEnergy = 0.0;
    double Momentum[3] = {0.0, 0.0, 0.0};
    double GravityPoint[3] = {0.0, 0.0, 0.0};
    double GravityAcceleration[3] = {0.0, 0.0, 0.0};
    bool GravityEnabled = false;
    double InitTotalEnergy = 0.0;
    std::uint16_t BodyNum = 0;
    std::uint32_t ParticleNum = 0;
    std::uint32_t ErodedParticleNum = 0;
    std::uint32_t FailedParticleNum = 0;
    std::uint32_t OutParticleNum = 0;
    // Owned.
    CBody** Bodies = nullptr;
    std::uint16_t MaterialNum = 0;
    // Owned; a body's MatID is 1-based into this array.
    CMatGeneric** Materials = nullptr;
    // Owned.
    CGrid* Grid = nullptr;
    // Per material ten sums: total, internal, kinetic energy, mass,
    // momentum x, y, z, velocity x, y, z.
    std::vector<std::vector<double>> MaterialStatistic;
    // Contact force between components 1 and 2, copied from the contact
    // before each status report.
    double ContactForce[3] = {0.0, 0.0, 0.0};
};

// Body sums of the statistics pass: mass, energies, momentum, mean velocity,
// eroded and failed counts.
void BodyStatistic(CBody& body);
// Mass centre of the body's particles (stays 0 for a body without mass).
void FindCentroid(CBody& body);
// Second moments of mass about the origin.
void ComputeMomentumOfInertia(CBody& body);
