#pragma once
// A body of the model: particles, or finite-element nodes with bar, membrane,
// hexahedron or shell elements, of one material. Every solver, step, contact
// algorithm and the result writer read its members directly. Each body kind
// derives from CBody and fills the body in Create.

#include "body/HexahedronElement.h"
#include "body/MembraneElement.h"
#include "body/ShellBLTElement.h"
#include "domain/Point.h"
#include "domain/PointProperty.h"
#include "domain/TimeFunction.h"
#include "input/ParseXMP.h"

#include <cstdint>
#include <string>
#include <vector>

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
    double InternalEnergy = 0.0;
    double KineticEnergy = 0.0;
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
};
