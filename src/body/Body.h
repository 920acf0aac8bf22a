#pragma once
// A body of the model: particles, or finite-element nodes with bar, membrane,
// hexahedron or shell elements, of one material. Every solver, step, contact
// algorithm and the result writer read its members directly. Each body kind
// derives from CBody and fills the body in Create.

#include "body/HexahedronElement.h"
#include "body/MembraneElement.h"
#include "body/ShellBLTElement.h"
#include "domain/ConsoleStream.h"
#include "domain/Point.h"
#include "domain/PointProperty.h"
#include "domain/TimeFunction.h"
#include "input/ParseXMP.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// Bytes one record of a body takes in memory, for CBody::RoomFor: the record
// itself, the heap blocks it owns (the state array of each of its points: a
// block of extra properties, its header and at least two values; a
// hexahedron's and a shell's integration points), the step's tables of it
// (a particle's cell; a node's force and hourglass force) and the result
// writers' copy of it (a point: position, a vector and up to six values; an
// element: its connectivity, offset, type and values). Checked against the
// peak memory of runs: 460 B a particle of a block and 648 B a hexahedron
// with its node, against 428 and 656 here.
namespace RecordBytes {
constexpr double HeapBlock = 16.0;
constexpr double State = HeapBlock + 2.0 * sizeof(double);
constexpr double ResultPoint = 12.0 * sizeof(double);
constexpr double ResultElement = 16.0 * sizeof(double);
constexpr double Particle = sizeof(CParticle) + State + sizeof(std::uint32_t) + 2.0 * ResultPoint;
constexpr double Node = sizeof(CMPMFENode) + 6.0 * sizeof(double) + ResultPoint;
constexpr double RotNode = sizeof(CMPMFENodeRot) + 12.0 * sizeof(double) + ResultPoint;
constexpr double Bar = sizeof(CMPMBarElement) + State + ResultElement;
constexpr double Membrane = sizeof(CMembraneElement) + State + ResultElement;
constexpr double Hexahedron = sizeof(CHexahedronElement) + HeapBlock + sizeof(CGaussPoint) + State + ResultElement;
constexpr double Shell(unsigned gaussPoints)
{
    return sizeof(CShellBLTElement) + HeapBlock + gaussPoints * (sizeof(CGaussPoint) + State) + ResultElement;
}
} // namespace RecordBytes

// Model codes of CBody::ElementType. Generic operations treat 0 as particles,
// 1 to 200 as nodes in Nodes and codes above 200 as nodes in RotNodes.
namespace BodyCode {
constexpr std::uint16_t Particles = 0;
constexpr std::uint16_t Bars = 1;
constexpr std::uint16_t Membranes = 2;
constexpr std::uint16_t ShellParticles = 3;
constexpr std::uint16_t Hexahedra = 101;
constexpr std::uint16_t CylinderMembranes = 102;
constexpr std::uint16_t Shells = 201;
} // namespace BodyCode

class CBody
{
public:
    CBody();
    // Frees the records' extra-property arrays and ExternalForce.
    virtual ~CBody();

    // Bodies are never copied or assigned.
    CBody(const CBody&) = delete;
    CBody& operator=(const CBody&) = delete;

    // Fills the body from its input record; false when the record's
    // parameters do not allow the body to be built.
    virtual bool Create(CParseXMP::BodyProp& prop) = 0;

    // Restart records of the body, its points and elements, closed by "End".
    // False when a record could not be written (or the body's records are of
    // a kind that cannot be stored) or the stream failed.
    bool Serialize(CDatabaseFile& file);
    // Reads the records written by Serialize up to "End" into a body
    // constructed by its type name; unknown records are skipped. False on
    // damaged or truncated data (counts are checked against what the stream
    // actually delivers) and when the stream fails.
    bool Unserialize(CDatabaseFile& file);

    // Slot of an extra property in this body's point arrays (-1 = absent).
    std::int8_t& operator[](std::uint8_t id) { return ExtraParticlePropPos[id]; }
    // True when the points carry all six deviatoric stress slots (XX .. XZ).
    bool HasDeviatoricSlots() const
    {
        for (std::uint8_t id = MPM::DevStressXX; id <= MPM::DevStressXZ; ++id)
            if (ExtraParticlePropPos[id] < 0)
                return false;
        return true;
    }
    // A point's stress (xx, yy, zz, xy, yz, xz): its pressure value less
    // its artificial viscosity on the diagonal, plus its deviatoric slots
    // when withDeviator (the body's HasDeviatoricSlots).
    static void PointStress(const CParticle& p, bool withDeviator, double& sxx, double& syy, double& szz, double& sxy,
                            double& syz, double& sxz)
    {
        const double P = p.MeanStress - p.ArtificialViscosity;
        sxx = syy = szz = P;
        sxy = syz = sxz = 0.0;
        if (!withDeviator)
            return;
        const double* e = p.ExtraProp;
        const std::int8_t* pos = p.ExtraPropPos;
        sxx += e[pos[MPM::DevStressXX]];
        syy += e[pos[MPM::DevStressYY]];
        szz += e[pos[MPM::DevStressZZ]];
        sxy = e[pos[MPM::DevStressXY]];
        syz = e[pos[MPM::DevStressYZ]];
        sxz = e[pos[MPM::DevStressXZ]];
    }
    // The load amplitudes (ExternalForce) times the load curve at time t;
    // all 0 without a load.
    void LoadAt(double t, double (&a)[6])
    {
        for (double& v : a)
            v = 0.0;
        if (!ExternalForce)
            return;
        double c[6] = {0, 0, 0, 0, 0, 0};
        TimeFunction.CurrentValue(t, c);
        for (int k = 0; k < 6; ++k)
            a[k] = ExternalForce[k] * c[k];
    }

    // --- Set-up ---

    // Copies the input every body kind shares (name, flags, component,
    // velocity, density, plane constraint, load curve), calls Create and
    // gives the records the initial velocity. matId is the 1-based material
    // number, matDensity the material's reference density; the density
    // warning goes to Console and to log. False when Create fails.
    bool Initial(CParseXMP::BodyProp& prop, unsigned int matId, double matDensity, std::ostream& log);
    // The part of Initial before Create: the shared input, with the initial
    // velocity kept in RigidVelocity. A body that the domain fills itself
    // (a Boolean body) gets its common input from here.
    void SetCommonInput(CParseXMP::BodyProp& prop, unsigned int matId, double matDensity, std::ostream& log);
    // "+++ Warning +++ Body <title> makes no particle: <why>" (or "no node",
    // "no element" for element bodies) on Console and log, when Create made none.
    void WarnIfEmpty(std::ostream& log) const;
    // Where the body's points lie against the grid, inGrid telling whether a
    // position is in it: its particles or the nodes of its elements (a node
    // without an element carries nothing); the points a cut to the grid left
    // unmade, or only counted, are outside or inside as counted.
    struct GridPlacement
    {
        std::uint64_t Inside = 0;
        std::uint64_t Outside = 0;
        // The first point outside that was made, and where it lies.
        bool FirstKnown = false;
        double First[3] = {0.0, 0.0, 0.0};
    };
    GridPlacement PlaceAgainstGrid(const std::function<bool(const double*)>& inGrid) const;
    // The part of Initial after Create: every record gets RigidVelocity
    // (nodes only along their free axes).
    void ApplyInitialVelocity();
    // Work-plane transform of the particles from the geometry keys "r0x",
    // "r0y", "r0z" (origin), "ex", "ey", "ez" (normal) and "a11", "a21",
    // "a31" (first in-plane axis); nothing happens without "r0x". False, with
    // a message on Console, when an axis has no length.
    bool WorkPlane(const std::map<std::string, double>& geometry);
    // The work plane's origin r0 and unit axes a, b = e x a and e: a point p
    // of the body goes to r0 + p0 a + p1 b + p2 e.
    struct WorkFrame
    {
        double R0[3] = {0.0, 0.0, 0.0};
        double A[3] = {1.0, 0.0, 0.0};
        double B[3] = {0.0, 1.0, 0.0};
        double E[3] = {0.0, 0.0, 1.0};
    };
    // The frame of the geometry's work plane: 0 without one ("r0x" absent),
    // 1 with frame set, -1 when the normal and -2 when the axis has no length.
    static int WorkPlaneFrame(const std::map<std::string, double>& geometry, WorkFrame& frame);
    // Where a point p of the body lies in the frame (the work plane's sum).
    static void ToFrame(const WorkFrame& frame, const double (&p)[3], double (&x)[3])
    {
        for (int k = 0; k < 3; ++k)
            x[k] = frame.R0[k] + p[0] * frame.A[k] + p[1] * frame.B[k] + p[2] * frame.E[k];
    }
    // Says on Console why the body cannot be built, as the input reader says
    // it of its elements: "*** Input Error *** <keyword> body <title>: " and
    // what (the element, the attribute and what is wrong). Returns false for
    // the caller to pass on.
    bool InputError(const std::string& what) const;
    // As above, for a value: what, then ": '<value>'".
    bool InputError(const std::string& what, double value) const;
    // One kind of record a body is about to make, for RoomFor: how many,
    // their name in the message ("particles", "nodes", "elements") and the
    // bytes one takes (RecordBytes).
    struct Records
    {
        double Count;
        const char* Name;
        double Bytes;
    };
    // True when the records can be made: every count at most limit (the
    // largest count their indices hold) and all of them together within the
    // memory the process can still take (Tolva::AvailableMemoryBytes).
    // Otherwise says why, as InputError does, and returns false:
    //   "Geometry gives <n> <name>, more than <limit>"
    //   "its <n> <name> and <m> <name> need <x> MB of memory, more than the
    //    <y> MB available"
    // Called with the counts before anything is allocated.
    bool RoomFor(std::initializer_list<Records> records, double limit = 4294967295.0) const;
    // Sets the out-of-region flag of every point outside the box xmin, xmax,
    // ymin, ymax, zmin, zmax (the faces count as inside). Flags are only set.
    void SkipParticles(const double (&box)[6]);
    // Gives the property the next slot unless it has one. Refused (false)
    // once the points' arrays have been sized.
    bool AddExtraParticleProperty(MPM::ExtraParticleProperty id);
    // Sizes every point's extra array to the registered slots (all 0, then
    // the initial temperature and detonation time). Registration ends here.
    void InitiateExtraParticleProperty();
    // One point of the above: table pointer, a fresh array (an array the
    // point held is freed), initial values.
    void _InitiateExtraParticleProperty(CGaussPoint* point);
    // Registers the values adaptive splitting needs.
    void PrepareForAdaptive();

    // Element building blocks of the structural generators. None changes a
    // count member; the caller passes valid indices.
    void AllocateBar(int bar, int node1, int node2, const double* direction, double halfMass, double volume,
                     double length);
    void AllocateMembrane(unsigned int element, const unsigned int* nodes, bool triangle, double mass,
                          double thickness, double area, double volume);
    void AllocateShell(unsigned int element, const unsigned int* nodes, bool triangle, double mass,
                       double rotaryInertia, double thickness, double area, double volume);
    // Shell from its four node positions: area, volume, mass and rotary
    // inertia from Thickness and Density; a triangle when nodes 3 and 4 agree.
    void AllocateShell(unsigned int element, const unsigned int* nodes, const double (*positions)[3]);
    // Moves the attached, not yet hybrid transition nodes that are still in
    // the grid into HybridNodes.
    void Transfer2HybridNode();
    // A hexahedron body whose every element has turned into particles: it
    // is a body of particles from then on.
    bool AllElementsConverted() const
    {
        if (ElementType != BodyCode::Hexahedra || Particles.empty())
            return false;
        for (const CHexahedronElement& h : Hexahedra)
            if (!h.Converted)
                return false;
        return true;
    }
    // Rotation about axis 0, 1 or 2 by angle (radians): written into
    // Rotation, or multiplied onto it with accumulate.
    void CalTransMatrix(int axis, double angle, bool accumulate);
    // Rotates the particles by Rotation about RotationCentre.
    void RotateBody();

    // --- Statistics ---

    // Sums mass, energies and momentum and counts eroded and failed particles.
    void BodyStatistic();
    // Mass centre of the particles (expects Mass from BodyStatistic; stays 0
    // for a body without mass).
    void FindCentroid();
    // Second moments of mass about the origin.
    void ComputeMomentumOfInertia();
    // Short report to the log (counts also on Console); with detail one line
    // per point.
    void Write(std::ostream& log, bool detail);

    std::uint16_t ElementType = BodyCode::Particles;
    // Bar elements (code 1) or hexahedra (code 101).
    std::uint32_t ElementCount = 0;
    // Finite-element nodes, in Nodes or, for code 201, in RotNodes.
    std::uint32_t NodeCount = 0;
    std::vector<CMPMFENode> Nodes;
    std::vector<CMPMBarElement> Bars;
    double SectionalArea = 0.0;
    double ElementSize = 0.0;
    // The nodes carry their own component numbers.
    bool NodeComponentFlag = false;
    std::vector<CMembraneElement> Membranes;
    std::uint32_t MembraneCount = 0;
    double MembranePoissonRatio = 0.0;
    std::vector<CHexahedronElement> Hexahedra;
    std::uint32_t ShellCount = 0;
    std::vector<CShellBLTElement> Shells;
    std::vector<CMPMFENodeRot> RotNodes;
    // Integration points through the thickness of each shell element.
    std::uint16_t nbGaussPoint = 3;
    double Thickness = 0.0;
    std::vector<std::uint32_t> SurfaceElements;
    std::vector<std::uint32_t> HybridNodes;
    std::vector<std::uint32_t> SurfaceNodes;
    std::vector<std::uint32_t> TransitionNodes;
    // 1-based index of the body's material in the domain.
    std::uint16_t MatID = 0;
    std::uint32_t ParticleCount = 0;
    std::uint32_t ErodedCount = 0;
    std::uint32_t FailedCount = 0;
    std::uint32_t OutOfGridCount = 0;
    // The grid box a lattice body is cut to while it is made: xmin, xmax,
    // ymin, ymax, zmin, zmax, the faces inside, as the first mapping tests
    // a particle. The model sets it before Initial (CutToGrid); a particle
    // of the geometry outside it is not made, only counted in
    // OutsideAtSetUp, since the first step would leave it out of the grid.
    bool CutToGrid = false;
    // Why the body's generator made no particle (or node), for the warning
    // Initial gives then; empty when the generator has no reason of its own.
    std::string EmptyReason;
    // What the generator made other than asked (a length cut to whole
    // elements), for Initial to say once as "+++ Warning +++ Body <title>
    // <what>"; empty when it made what was asked.
    std::string CreateWarning;
    double GridBox[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    std::uint64_t OutsideAtSetUp = 0;
    // With CutToGrid, a lattice body (particles, or a block of hexahedra)
    // that only counts: its generator makes no point, InsideAtSetUp counts
    // those in GridBox and OutsideAtSetUp the others. The input checker
    // judges a body so without its memory.
    bool CountOnly = false;
    std::uint64_t InsideAtSetUp = 0;
    std::uint16_t GridIndex = 0;
    bool GridFlag = false;
    // Load or prescribed-acceleration amplitudes x, y, z, rx, ry, rz; owned
    // (new[6]), null when the body has none.
    double* ExternalForce = nullptr;
    std::vector<CParticle> Particles;
    bool Adaptive = false;
    double Alpha = 0.0;
    CTimeFunction TimeFunction;
    std::uint16_t TimeRowCount = 0;
    bool ConstantVelocity = false;
    bool PlaneConstrained = false;
    double Orientation[3] = {0.0, 0.0, 0.0};
    bool ConstrainRigidPosition = false;
    // The statistics give the energy of the instant the leapfrog keeps: the
    // internal energy of the step's strain at its start (x) and the kinetic
    // energy as the sum of 1/2 m v.v' over the velocities before (v) and
    // after (v') the step's update. The velocities half a step on
    // (1/2 m v'.v') with an internal energy that already holds the next
    // step's strain stand above it by about half a step's work (an elastic
    // cube striking a block in one velocity field read 1.15 of its start
    // after the first step, where the energy of the instant reads 1.00).
    double InternalEnergy = 0.0;
    double KineticEnergy = 0.0;
    // What the kinetic energy of the instant differs from 1/2 m v'.v' by:
    // the sum of 1/2 m v'.(v - v') over the records the last step's velocity
    // update changed, summed as it updates them (0 before the first step).
    double KineticShift = 0.0;
    // The internal energy the last step booked after its velocity update
    // (the stress update of USL and MUSL: the strain of the coming instant),
    // which the statistics leave out of the internal energy.
    double WorkAhead = 0.0;
    // Energy the hexahedra's hourglass viscosity has taken from the nodes'
    // motion since the start (heat): part of the body's internal energy.
    double HourglassEnergy = 0.0;
    double Momentum[3] = {0.0, 0.0, 0.0};
    double MeanVelocity[3] = {0.0, 0.0, 0.0};
    double Mass = 0.0;
    double Density = 0.0;
    std::uint16_t ComIDForContact = 0;
    std::uint16_t ComIDForDisplay = 0;
    std::uint8_t ExtraPropCount = 0;
    std::int8_t ExtraParticlePropPos[MPM::ExtraParticlePropertySum];
    std::string Title;
    double Centroid[3] = {0.0, 0.0, 0.0};
    double RigidVelocity[3] = {0.0, 0.0, 0.0};
    double AngularVelocity[3] = {0.0, 0.0, 0.0};
    double Inertia[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    double ResultantForce[3] = {0.0, 0.0, 0.0};
    double ResultantMoment[3] = {0.0, 0.0, 0.0};
    double Rotation[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    double RotationCentre[3] = {0.0, 0.0, 0.0};
    double CountFragDp = 0.0;
    bool Deactive = false;
    bool NoOutput = false;
    // Name by which a restart re-creates the body; set by each kind.
    std::string TypeName;
    // The body's type keyword in the input ("Block", "PLink", ...); set by
    // SetCommonInput.
    std::string Keyword;

    // Where the body's console messages go (standard output by default); not
    // owned.
    std::ostream* Console = &Tolva::ConsoleStream();
    // The points' extra arrays have been sized; no property can be added.
    bool ExtraPropInitiated = false;
};
