#pragma once
// The operations of one explicit finite element step on hexahedron bodies:
// element forces (Jacobian, rates, material update, stress divergence,
// hourglass control), external loads (load curve, gravity, velocity
// damping) and the central-difference node update with a rigid wall and
// fixed directions. The finite element solver calls them body by body, all
// force passes before any node moves; the coupled solvers reuse the force,
// hourglass and node operations.

#include "solver/step/Step.h"

#include <cstdint>
#include <vector>

class CBody;
class CMPMFENode;
class CDomain;
class CParseXMP;
class CSolver;

class CFEMStep : public CStep
{
public:
    // Hourglass control kinds ("HGMethod").
    enum HourglassMethod : int { HourglassNone = 0, HourglassStandard = 1, HourglassFlanagan = 2 };

    CFEMStep();

    // Prints the message of an element whose volume is not positive (element
    // e of body b) on console and throws it as a CException.
    [[noreturn]] static void InvertedElement(std::ostream& console, std::uint32_t e, unsigned b);

    // Takes the solver's step sizes and time.
    void CommunicateWithSolution(CSolver* solver);
    // Damping from the solution, the rigid wall, hourglass and global
    // boundary settings of the FEMSetting record. Throws CException, after
    // the message on the console, for an unknown hourglass method, a wall
    // direction outside -3..3, a global boundary "Normal" outside 0..2 or a
    // "FixType" of 4 or more.
    void FEMInitialFromSolution(CParseXMP* input);
    // Applies the global boundary condition (when one was given) to the
    // nodes of every hexahedron body: nodes with Min < c < Max on the
    // "Normal" axis get their "FixType" direction fixed (3: all three) and
    // that velocity set to 0. Returns the nodes touched.
    std::uint32_t FEMIniitalBoundaryCondition(CDomain* domain);

    // Element forces and external loads of hexahedron body b. Throws
    // CException, after the message on the console, for an element whose
    // volume is not positive.
    void FEForce(CDomain* domain, unsigned b);
    // Hourglass forces of one element (overwrite f); the Flanagan-Belytschko
    // form uses the step's B terms of the same element.
    void HGForceStandard(const double (&v)[3][8], double volume, double density, double soundSpeed,
                         double (&f)[3][8]) const;
    void HGForceFlangan(const double (&v)[3][8], const double (&x)[3][8], double volume, double density,
                        double soundSpeed, double (&f)[3][8]) const;
    // Coupled solvers: hourglass forces of the surface elements that touch
    // a hybrid node, added to the hybrid nodes only.
    void HourglassForce(CDomain* domain, unsigned b);
    // The share of the elements' own step (length over sound speed) that
    // the hourglass viscosity leaves the solver at the step factor `factor`:
    // 1, or less where that factor would make the viscous update grow an
    // hourglass mode instead of damping it.
    double HourglassStepShare(double factor) const;
    // When set (the finite element solver), an element whose point has
    // eroded takes no part in the force pass: it is gone, and its nodes keep
    // their mass and motion (those no other element holds fly on alone).
    // Left in, such an element kept its failed point's pressure while the
    // step scan no longer counted it: a Johnson-Cook bar eroding on the
    // rigid wall at 1 km/s ran away, and at 3 km/s its eroded elements
    // turned inside out and stopped the run.
    bool ErodedElementsLeave = false;
    // When set (the coupled solver, whose hexahedron nodes also take the
    // grid's and the particles' forces), the hourglass viscosity of an
    // element never exceeds what stops its modes within one step.
    bool HourglassWithinStep = false;
    // When set (the finite element and coupled solvers), the node updates
    // book what the body's statistics need for the energy of the instant:
    // the kinetic energy 1/2 m v.v' of the velocities before (v) and after
    // (v') the update, as 1/2 m v'.(v - v') added to CBody::KineticShift (a
    // shell node's spin as 1/2 I w'.(w - w')), and the hourglass heat
    // booked at the new velocities (the half step after the instant) added
    // to CBody::WorkAhead.
    bool BookInstant = false;
    // The share of an element's hourglass viscosity that the step keeps
    // (HourglassWithinStep): 1, or less where the viscosity at the mode
    // speed `speed` (the sound speed, plus the quadratic term's share in the
    // standard form) would reverse a mode's velocity within one step.
    double HourglassStepCap(double volume, double speed) const;

    // Central-difference update of the nodes of body b: hybrid nodes move
    // freely (no wall), other nodes meet the rigid wall; fixed directions
    // keep velocity 0 and their position. Forces and hybrid flags cleared.
    void NodeMomentumUpdate(CDomain* domain, unsigned b);
    // The coupled solvers' variant: nodes without elements are skipped and
    // a hybrid node moves only by this step's velocity increment.
    void NodeMomentumUpdateForConvertMethod(CDomain* domain, unsigned b);
    // The velocity half of NodeMomentumUpdate for non-hybrid nodes (forces
    // kept), and the position half (hybrid flags and forces cleared).
    void NodeOnlyMomentumUpdate(CDomain* domain, unsigned b);
    void NodeOnlyPositionUpdate(CDomain* domain, unsigned b);

    // Shell bodies: element forces and moments of body b plus the external
    // loads on its rotational nodes; then the node update, translations as
    // in NodeMomentumUpdate and angular velocities gaining DTx M / rotary
    // inertia about every free axis (0 about a fixed one), moments cleared.
    void UpdateNodalForceForShell201(CDomain* domain, unsigned b);
    void NodeMomentumUpdateShell201(CDomain* domain, unsigned b);

    // Shell hourglass kind (1 viscous, 2 stiffness, other values none) and
    // its membrane, out-of-plane and bending coefficients; no input sets them.
    int ShellHourglassType = 0;
    double ShellHourglass[3] = {0.1, 0.1, 0.1};

    int HGMethod = HourglassFlanagan;
    double Qhg = 0.2;
    // Shape-function derivatives and inverse Jacobian of the element being
    // processed.
    double B[4][3];
    double InverseJacobian[9];
    // Smallest face-area ratio, written by the solver's time step.
    double MinFaceAreaRatio = 1.0;
    double RigidCoor = 0.0;
    // 0 no wall; +-1, +-2, +-3: a wall normal to x, y or z, the body on the
    // side the sign points to.
    int RigidnDir = 0;
    double BoundaryMin = 0.0;
    double BoundaryMax = 0.0;
    int BoundaryFixType = 0;
    int BoundaryNormal = 4;
    bool GlobalBoundary = false;
    // Work done against the hourglass forces (sum of -f.v dt over the
    // elements), kept as a diagnostic; never negative.
    double HourglassWork = 0.0;
    // Per body, the hourglass force of each node in the step (x, y, z;
    // kept sized): the node update counts the energy it takes.
    std::vector<std::vector<double>> NodeHourglass;

private:
    // The body's table of node hourglass forces, cleared for a new step.
    std::vector<double>& ClearedNodeHourglass(unsigned b, std::size_t nodes);
    // Adds to the body's hourglass energy what the hourglass force of node
    // i takes from its velocity v (before or after its update) over half
    // the velocity step, and returns it.
    double HalfHourglassWork(CBody& body, unsigned b, std::size_t i, const double* v);
    // The node update of NodeMomentumUpdate (hybrid: as the variant for
    // the coupled solvers does) with the bookings of BookInstant.
    void UpdateNodes(CDomain* domain, unsigned b, bool convertMethod);
    template <int Method> void ElementForces(CDomain* domain, unsigned b);
    void ExternalLoads(CDomain* domain, CBody& body);
    template <class Node> void ApplyExternalLoads(CDomain* domain, CBody& body, std::vector<Node>& nodes);
    // Rigid wall on one node: an on-or-behind node loses the velocity and
    // force components that point into the wall.
    void RigidWall(CMPMFENode& node) const;
};
