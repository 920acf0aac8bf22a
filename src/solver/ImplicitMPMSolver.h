#pragma once
// The implicit material point solver: Newmark time integration of the
// particle bodies on the explicit step's grid. Each step maps the particles
// with the explicit step object, then finds the nodal displacement
// increment by Newton iterations whose linear systems are solved by a
// matrix-free conjugate gradient (the tangent's product with a direction is
// a finite difference of the internal forces plus the Newmark mass term).
// The converged increment gives the nodal accelerations and velocities; the
// step object then moves the particles and updates their stresses.
//
// The residual and internal forces are evaluated on one scratch copy of a
// particle at a time, so the committed state is untouched and nothing is
// allocated per particle or per iteration.

#include "domain/Point.h"
#include "solver/Solver.h"

#include <cstdint>
#include <vector>

class CMPMStep;
class CBody;

class CImplicitMPMSolver : public CSolver
{
public:
    const char* KindName() const override { return "implicit"; }
    CImplicitMPMSolver();
    ~CImplicitMPMSolver() override;

    // Throws CException (after an input error on the console and in the
    // log) for a model with bodies other than particle bodies and for
    // tolerances, "h" or "beta" that are not positive.
    void Initial(CParseXMP* input, std::ostream& log, int testSteps, CDomain* domain) override;
    void TimeIntegration(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result) override;
    // The solver record; built (and read by UnSerialize), but a restart
    // database never holds it: HasRestartRecord stays false.
    bool Serialize(CDatabaseFile& file) override;
    double TimeStepSize(CDomain* domain) override;

    // Hands the solver's settings to the step and sizes the shape buffers.
    void InitialMPMStep(unsigned char nodeCount);
    // One implicit step.
    void ComputationalProcess(CDomain* domain);
    // One Newton correction into Increment; true when the residual vanished
    // (no correction computed).
    bool CGGetDTrialDisplacement(CDomain* domain);
    // Residual (internal - external force + Newmark inertia) at Displacement.
    void GridUnbalancedForce(CDomain* domain, double* residual);
    // Internal force at the given displacement.
    void GridInternalForce(CDomain* domain, double* force, const double* displacement);
    // Stress update of a (scratch) particle for the given displacement.
    // Throws CException "particle volume is negtive" for a volume <= 0.
    void ParticleStressUpdate(CDomain* domain, unsigned body, CParticle* particle, const double* displacement);
    // Reads the record Serialize writes.
    bool UnSerialize(CDatabaseFile& file);

    static constexpr int MaxNewtonIterations = 50;
    static constexpr int MaxCGIterations = 1000;
    // Newton stops when the residual's norm falls to this part of the norm
    // of its terms' magnitudes.
    double ResidualTolerance = 1.0e-10;
    // The mass solve stops when its residual falls to this part of its
    // right-hand side.
    double MassTolerance = 1.0e-12;

    double MaxVelocity = 0.0;
    std::uint8_t MPMScheme = 1;
    std::uint8_t MPMVolType = 0;
    bool TimeStepByCp = false;
    std::uint32_t MPMClearGridInterval = 10;
    // Owned.
    CMPMStep* Step;
    double NewtonTolerance = 1e-4;
    double CGTolerance = 1e-3;
    double DifferenceFactor = 1e-5;
    bool Precondition = true;
    double Beta = 0.25;
    double GammaOverBeta = 2.0;
    // 3 x node index + direction of every free direction of an active node.
    std::vector<std::uint32_t> Dofs;
    std::vector<double> Displacement;
    std::vector<double> Increment;
    bool NearBoundaryStop = false;
    // The run writes the faces' reactions ("BoundaryForce" output): the
    // step sums them into the grid's BoundaryForce.
    bool CalBoundaryForce = false;

    // Iteration counts of the last step and of the run (for reports and
    // benchmarks).
    int NewtonIterations = 0;
    int CGIterations = 0;
    long TotalNewtonIterations = 0;
    long TotalCGIterations = 0;
    // Mass-solve iterations of the run.
    long MassIterations = 0;

private:
    // Warning of a capped loop, on the console and in the log.
    void CapWarning(const char* what, int limit);
    // Throws the divergence error when v is not finite.
    void CheckFinite(double v) const;
    // Copies particle p into the scratch particle.
    CParticle& TrialCopy(const CParticle& p);
    // Adds V sigma . grad N (and, with loads, - N m b) of every particle of
    // the deformable particle bodies at the displacement u to out; with
    // scale, adds the magnitude of every term to it as well.
    void AssembleParticleForces(CDomain* domain, double* out, const double* u, bool withLoads,
                                double* scale = nullptr);
    // Tabulates every mapped particle's mass, shape values and support
    // degrees of freedom at the start of the step.
    void BuildMassTable(CDomain* domain);
    // out = M x over the degrees of freedom, M being the particles' mass
    // matrix sum m_p N_I N_J (shape functions of the start of the step).
    void ConsistentMassProduct(const double* x, double* out);
    // out_I = sum_p w_p N_I (base_p + sum_J N_J x_J) over the table's
    // particles, with per-particle weights w and, when given, per-particle
    // vectors base (three values each).
    void ParticleProduct(const std::vector<double>& weight, const double* base, const double* x, double* out);
    // Adds the damping force of the step's end to the residual: with the
    // particles' velocities v(n+1) = v(n) + sum N dv, dv = g u / dt + the
    // rest of the velocity change, each particle is held back by Damping
    // v(n+1). The grid phase's force holds the start's, Damping v(n): the
    // step's damping impulse is dt Damping times the mean of the two
    // velocities, which takes energy at any step (the start's alone, an
    // explicit force, runs away once Damping dt / m passes 2).
    void AddDampingForce(const double* u, double* residual, double* scale);
    // Solves M x = rhs by a conjugate gradient preconditioned by the node
    // masses (the row sums of M), from the node-mass solution.
    void SolveConsistentMass(const std::vector<double>& rhs, std::vector<double>& x);

    std::ostream* m_Log = nullptr;
    // The conjugate-gradient cap was reported in this step.
    bool m_CGCapWarned = false;
    // Shape buffers (27 entries each).
    unsigned* NodeIds = nullptr;
    double* ShapeN = nullptr;
    double* ShapeDx = nullptr;
    double* ShapeDy = nullptr;
    double* ShapeDz = nullptr;
    unsigned char m_ShapeSize = 0;
    // Scratch particle and its extra values.
    CParticle m_Trial;
    std::vector<double> m_TrialExtra;
    // Per-dof node mass, momentum and force (component 0) of the step.
    std::vector<double> m_DofMass, m_DofMomentum, m_DofForce;
    // CG work vectors.
    std::vector<double> m_R, m_r, m_p, m_Kp, m_F0, m_F1, m_Trialu;
    // Mass products and the mass solve's work vectors.
    std::vector<double> m_Mx, m_Mr, m_Mz, m_Mp, m_MAp;
    // Per dof, the velocity change of the step less g u / dt.
    std::vector<double> m_DofVelocityChange;
    // The mass table of the step: per mapped particle its mass, and per
    // support slot its shape value and three degree-of-freedom ids (0 for
    // none); capacity is kept from step to step.
    std::vector<double> m_MassParticle, m_MassN;
    // With damping, per mapped particle its damping (force per unit
    // velocity; 0 for prescribed motion) and its velocity at the step's
    // start, and the velocity change dv of a trial displacement.
    std::vector<double> m_DampParticle, m_DampVelocity, m_DampDv;
    std::vector<std::uint32_t> m_MassDof;
    unsigned m_MassWidth = 8; // support slots per particle
    // x and M x of a mass product, shifted by one behind a slot for "none".
    std::vector<double> m_MassIn, m_MassOut;
    // Per dof, the sum of the magnitudes of the terms the residual adds up
    // (the size of the forces that cancel in it).
    std::vector<double> m_RScale;
};
