#pragma once
// The model of one run: bodies, materials and the background grid or grids,
// with the domain's grid operations (moving and expanding grid, near-boundary
// test, bounding box of the material, mass cut-off scaling) for one grid and
// for several.

#include <cstdint>
#include <string>
#include <vector>

class CBody;
class CMatGeneric;
class CGrid;

class CDomain
{
public:
    CDomain() = default;
    ~CDomain();
    CDomain(const CDomain&) = delete;
    CDomain& operator=(const CDomain&) = delete;

    // --- single grid ---
    // Moves or stretches the grid box around the active points when they
    // crossed a movable face; true when the grid changed (the caller then
    // calls the grid's Create(false)). False, changing nothing, when no point
    // is active.
    bool ExpandGrid(double scale);
    // True when an active point lies within one cell of a free face.
    bool NearBoundary();
    // Bounding box of the active points; left as given when there is none.
    void GetParticleRegion(double lower[3], double upper[3]);
    // Prints a line per axis on which the material lies outside the grid box.
    void CheckGridInput();
    // Number of points that left the grid.
    unsigned ParticlesOutGrid();
    // Scales the grid's mass cut-off by the mass of one cell of the lightest
    // material when that mass exceeds 1.
    void SetCutOff();

    // --- several grids (g: 0-based grid index; bodies by their grid number) ---
    void SetCutOff_multigrid();
    void GetParticleRegion(double lower[3], double upper[3], std::uint8_t g);
    unsigned ParticlesOutGrid(std::uint8_t g);
    bool ExpandGrid(double scale, std::uint8_t g);
    // As ExpandGrid on the particles' box doubled about its centre, without
    // the early return for a grid whose faces all stay.
    bool MoveOverlapedGrid(double scale, std::uint8_t g);
    bool NearBoundary(CGrid* grid, std::uint8_t g);
    void CheckGridInput_multigrid();

    // Recomputes counts, energies and momenta from the bodies, then the
    // per-material sums (mode 2 also the float copies).
    void Statistic(std::uint8_t mode);

    std::uint16_t getBodyNum() const { return BodyNum; }
    std::uint16_t getMaterialNum() const { return MaterialNum; }

    // --- public data, in the domain's member order ---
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
    CBody** Bodies = nullptr;
    std::uint16_t MaterialNum = 0;
    CMatGeneric** Materials = nullptr;
    std::uint8_t GridNum = 0;
    CGrid** Grids = nullptr;
    CGrid* Grid = nullptr;
    std::uint32_t ExpandGridWait = 0;
    // Per material ten sums: total, internal, kinetic energy, mass,
    // momentum x, y, z, velocity x, y, z.
    std::vector<std::vector<double>> MaterialStatistic;
    // Contact force between components 1 and 2, copied from the contact
    // before each status report.
    double ContactForce[3] = {0.0, 0.0, 0.0};

    // Which point lists of a body an operation scans.
    struct PointLists {
        bool particles, nodes, rotNodes;
    };
    typedef PointLists (*ListRule)(std::uint16_t elementType);

private:
    // Bounding box of the active points of the bodies of one grid (grid < 0:
    // every body). False when no point is active.
    bool Bounds(ListRule rule, int grid, bool skipFailed, double lo[3], double hi[3]) const;
    unsigned CountOutOfGrid(ListRule rule, int grid) const;
    bool NearFreeFace(ListRule rule, int gridNumber, const CGrid& grid) const;
    bool MoveGrid(CGrid& grid, double scale, const double lo[3], const double hi[3]);
    double LightestDensity(bool& any) const;
};

// Body sums of the statistics pass: mass, energies, momentum, mean velocity,
// eroded and failed counts.
void BodyStatistic(CBody& body);
// Mass centre of the body's particles (stays 0 for a body without mass).
void FindCentroid(CBody& body);
// Second moments of mass about the origin.
void ComputeMomentumOfInertia(CBody& body);
