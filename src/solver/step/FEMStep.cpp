#include "solver/step/FEMStep.h"

#include "body/Body.h"
#include "body/HexahedronMesh.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "input/ParseXMP.h"
#include "material/MatGeneric.h"
#include "material/MatPlastic.h"
#include "solver/Solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

namespace {

double Value(const std::map<std::string, double>& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

// An integer setting truncated toward zero; a value that is not a finite
// number in int range gives -1.
int IntValue(const std::map<std::string, double>& map, const char* key)
{
    const double v = Value(map, key);
    if (!std::isfinite(v) || std::fabs(v) > 2147483647.0)
        return -1;
    return static_cast<int>(std::trunc(v));
}

// Hourglass base vectors over the eight nodes.
constexpr double Gamma[4][8] = {{1, 1, -1, -1, -1, -1, 1, 1},
                                {1, -1, -1, 1, -1, 1, 1, -1},
                                {1, -1, 1, -1, 1, -1, 1, -1},
                                {1, -1, 1, -1, -1, 1, -1, 1}};

// Opposite corners of nodes 1..4 (their B rows are negated there).
constexpr int Opposite[4] = {6, 7, 4, 5};

// Two doubles side by side; each lane rounds as the scalar operation does.
typedef double Pair __attribute__((vector_size(16)));
typedef long long PairIndex __attribute__((vector_size(16)));

inline void StorePair(double* p, Pair value)
{
    std::memcpy(p, &value, sizeof value);
}

// Positions and velocities of an element's nodes, component-major.
inline void Gather(const CBody& body, const CHexahedronElement& h, double (&x)[3][8], double (&v)[3][8])
{
#pragma GCC unroll 8
    for (int a = 0; a < 8; ++a) {
        const CMPMFENode& n = body.Nodes[h.Node[a]];
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            x[c][a] = n.Position[c];
            v[c][a] = n.Velocity[c];
        }
    }
}

// -f.v of an element's hourglass force: the power it takes out.
inline double Dissipation(const double (&f)[3][8], const double (&v)[3][8])
{
    double p = 0.0;
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c)
#pragma GCC unroll 8
        for (int a = 0; a < 8; ++a)
            p -= f[c][a] * v[c][a];
    return p;
}

// Calls fn for each of the first NodeCount nodes of body b, in order.
template <class Fn> inline void ForEachNode(CDomain* domain, unsigned b, Fn fn)
{
    CBody& body = *domain->Bodies[b];
    const std::uint32_t count = std::min<std::uint32_t>(body.NodeCount, static_cast<std::uint32_t>(body.Nodes.size()));
    CMPMFENode* nodes = body.Nodes.data();
    for (std::uint32_t i = 0; i < count; ++i)
        fn(nodes[i]);
}

// Force over mass; a node that no element gives mass keeps its velocity.
inline double Acceleration(const CMPMFENode& n, int c)
{
    return n.Mass > 0.0 ? n.NodalForce[c] / n.Mass : 0.0;
}

// Central difference on one node: a fixed direction keeps velocity 0 and
// its position; a free one gains dtx F / m and moves by its new velocity
// (by the gain alone with incrementOnly) times dt. The force is cleared.
inline void Integrate(CMPMFENode& n, double dtx, double dt, bool incrementOnly)
{
    for (int c = 0; c < 3; ++c) {
        if (n.Fixed[c]) {
            n.Velocity[c] = 0.0;
        } else {
            const double dv = dtx * Acceleration(n, c);
            n.Velocity[c] += dv;
            n.Position[c] += (incrementOnly ? dv : n.Velocity[c]) * dt;
        }
        n.NodalForce[c] = 0.0;
    }
}

[[noreturn]] void Fail(std::ostream& console, const std::string& message, unsigned line)
{
    console << message << std::endl;
    throw CException(message, "src/solver/step/FEMStep", line, __DATE__, __TIME__).Shown(true, false);
}

} // namespace

CFEMStep::CFEMStep() = default;

void CFEMStep::InvertedElement(std::ostream& console, std::uint32_t e, unsigned b)
{
    Fail(console,
         "*** Error *** Jacobian determinant of element " + std::to_string(e) + " of body " + std::to_string(b) +
             " is negative",
         __LINE__);
}

void CFEMStep::CommunicateWithSolution(CSolver* solver)
{
    DTn1 = solver->DTn1;
    DTn1h = solver->DTn1h;
    DTx = solver->DTx;
    CurrentTime = solver->CurrentTime.load(std::memory_order_relaxed);
}

void CFEMStep::FEMInitialFromSolution(CParseXMP* input)
{
    Damping = Value(input->Solution.DynamicRelax, "damping");
    DampingOn = Damping != 0.0;
    const CParseXMP::FEMSetting* fem = input->FEMSet;
    if (fem == nullptr)
        return;
    if (!fem->RigidWall.empty()) {
        RigidCoor = Value(fem->RigidWall, "RigidCoor");
        RigidnDir = IntValue(fem->RigidWall, "RigidnDir");
        if (RigidnDir < -3 || RigidnDir > 3)
            Fail(*Console, "Error: RigidnDir for RigidWall must be between -3 and 3!", __LINE__);
    }
    if (!fem->Hourglass.empty()) {
        HGMethod = IntValue(fem->Hourglass, "HGMethod");
        Qhg = Value(fem->Hourglass, "Qhg");
    }
    if (HGMethod != HourglassNone && HGMethod != HourglassStandard && HGMethod != HourglassFlanagan)
        Fail(*Console, "***Error*** Invalid Hourglass control method", __LINE__);
    const std::map<std::string, double>& bc = fem->GlobalBoundaryCond;
    if (!bc.empty()) {
        BoundaryNormal = IntValue(bc, "Normal");
        if (BoundaryNormal < 0 || BoundaryNormal >= 3)
            Fail(*Console, "Error: Normal for GlobalBoundaryCond must be smaller than 3!", __LINE__);
        BoundaryFixType = 4;
        BoundaryFixType = IntValue(bc, "FixType");
        if (BoundaryFixType >= 4)
            Fail(*Console, "Error: FixType for XDirection must be smaller than 4!", __LINE__);
        BoundaryMin = Value(bc, "Min");
        BoundaryMax = Value(bc, "Max");
        GlobalBoundary = true;
    }
}

std::uint32_t CFEMStep::FEMIniitalBoundaryCondition(CDomain* domain)
{
    if (!GlobalBoundary)
        return 0;
    // A negative fix type holds all three directions, as the local rule does.
    const unsigned fix = BoundaryFixType >= 0 ? static_cast<unsigned>(BoundaryFixType) : 3u;
    std::uint32_t touched = 0;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        CBody& body = *domain->Bodies[b];
        if (body.ElementType != BodyCode::Hexahedra)
            continue;
        touched += HexahedronMesh::FixSlab(body, static_cast<unsigned>(BoundaryNormal), BoundaryMin, BoundaryMax,
                                           fix);
        // A held direction does not move from the start.
        for (CMPMFENode& n : body.Nodes)
            for (int c = 0; c < 3; ++c)
                if (n.Fixed[c])
                    n.Velocity[c] = 0.0;
    }
    return touched;
}

// ------------------------------------------------------------ element forces

namespace {

// H := H + L (I + H) for the displacement gradient H = F - I, with L the
// velocity gradient (from its symmetric rate and its spin) times the step.
void AdvanceDisplacementGradient(CGaussPoint& g, const double (&rate)[6], const double (&spin)[3], double dt)
{
    const double L[3][3] = {{rate[0] * dt, 0.5 * (rate[5] - spin[2]) * dt, 0.5 * (rate[4] + spin[1]) * dt},
                            {0.5 * (rate[5] + spin[2]) * dt, rate[1] * dt, 0.5 * (rate[3] - spin[0]) * dt},
                            {0.5 * (rate[4] - spin[1]) * dt, 0.5 * (rate[3] + spin[0]) * dt, rate[2] * dt}};
    double H[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            H[i][j] = g[static_cast<std::uint8_t>(MPM::DispGrad11 + 3 * i + j)];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            g[static_cast<std::uint8_t>(MPM::DispGrad11 + 3 * i + j)] =
                H[i][j] + L[i][j] + L[i][0] * H[0][j] + L[i][1] * H[1][j] + L[i][2] * H[2][j];
}

} // namespace

void CFEMStep::FEForce(CDomain* domain, unsigned b)
{
    switch (HGMethod) {
    case HourglassStandard: ElementForces<HourglassStandard>(domain, b); break;
    case HourglassFlanagan: ElementForces<HourglassFlanagan>(domain, b); break;
    default: ElementForces<HourglassNone>(domain, b); break;
    }
    ExternalLoads(domain, *domain->Bodies[b]);
}

template <int Method> void CFEMStep::ElementForces(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    CMatGeneric* mat = domain->Materials[body.MatID - 1];
    const std::uint32_t count = std::min<std::uint32_t>(body.ElementCount, static_cast<std::uint32_t>(body.Hexahedra.size()));
    CMPMFENode* nodes = body.Nodes.data();
    double x[3][8], v[3][8], f[3][8], fhg[3][8];
    double rate[6], spin[3];
    double de[6], dw[6] = {0, 0, 0, 0, 0, 0};
    double work = 0.0;
    // What the hourglass forces take from the velocities before the update
    // (half of it; the node update counts the other half).
    double taken = 0.0;
    double* hourglass = Method != HourglassNone ? ClearedNodeHourglass(b, body.Nodes.size()).data() : nullptr;
    // The plastic models book the bulk viscosity born in a step over the
    // whole step; the elements book the mean of the one into and out of it,
    // as the elastic models do. A face crushed in one step (a strike on a
    // wall, a held face or another body) otherwise books more heat than its
    // motion lost, and the body climbs after the stop (a steel bar at 1 km/s
    // on a wall: to 1.23 of its energy). A point that fails (or has failed)
    // keeps its material's booking: the failure response cuts its stresses.
    const bool plastic = TakesPlasticWork(mat);
    // The models that read the deformation gradient (Cauchy elasticity,
    // Mooney-Rivlin) get it advanced here, as the particle step does.
    const bool gradient = count > 0 && body.Hexahedra[0].GaussPoint &&
                          body.Hexahedra[0].GaussPoint->HasExtraProp(MPM::DispGrad11);
    for (std::uint32_t e = 0; e < count; ++e) {
        CHexahedronElement& h = body.Hexahedra[e];
        if (h.Converted || (ErodedElementsLeave && h.GaussPoint->Eroded))
            continue;
        // Loads only: the integration point of the element two on and the
        // values of the next one come in while this one works.
        if (e + 2 < count)
            __builtin_prefetch(body.Hexahedra[e + 2].GaussPoint);
        if (e + 1 < count && body.Hexahedra[e + 1].GaussPoint)
            __builtin_prefetch(body.Hexahedra[e + 1].GaussPoint->ExtraProp);
        Gather(body, h, x, v);
        CGaussPoint* g = h.GaussPoint;
        const double oldVolume = g->Volume;
        h.ComputeJacobian(x, InverseJacobian);
        const double V = g->Volume;
        if (!(V > 0.0))
            InvertedElement(*Console, e, b);
        CHexahedronElement::ComputeBMatrix(v, InverseJacobian, rate, spin, B);
#pragma GCC unroll 6
        for (int k = 0; k < 6; ++k)
            de[k] = rate[k] * DTn1;
        for (int k = 0; k < 3; ++k)
            dw[k] = spin[k] * DTn1h;
        if (gradient)
            AdvanceDisplacementGradient(*g, rate, spin, DTn1);
        const double density = h.Mass / V;
        const double qOld = g->ArtificialViscosity;
        const bool failedBefore = g->Failed;
        mat->UpdateStress(de, dw, g, oldVolume, DTn1, density, h.Mass, h.CharacteristicLength);
        if (plastic && !failedBefore && !g->Failed)
            g->InternalEnergy += ViscosityOverStepCorrection(qOld, g->ArtificialViscosity, V - oldVolume);
        h.InternalNodalForce(B, f);
        if (Method != HourglassNone) {
            if (Method == HourglassStandard)
                HGForceStandard(v, V, density, g->SoundSpeed, fhg);
            else
                HGForceFlangan(v, x, V, density, g->SoundSpeed, fhg);
            work += Dissipation(fhg, v);
#pragma GCC unroll 8
            for (int a = 0; a < 8; ++a)
                if (!nodes[h.Node[a]].Hybrid) {
                    double* H = hourglass + 3 * static_cast<std::size_t>(h.Node[a]);
#pragma GCC unroll 3
                    for (int c = 0; c < 3; ++c) {
                        f[c][a] += fhg[c][a];
                        H[c] += fhg[c][a];
                        taken -= fhg[c][a] * v[c][a];
                    }
                }
        }
#pragma GCC unroll 8
        for (int a = 0; a < 8; ++a) {
            double* F = nodes[h.Node[a]].NodalForce;
            F[0] += f[0][a];
            F[1] += f[1][a];
            F[2] += f[2][a];
        }
    }
    HourglassWork += work * DTn1;
    body.HourglassEnergy += 0.5 * DTx * taken;
}

std::vector<double>& CFEMStep::ClearedNodeHourglass(unsigned b, std::size_t nodes)
{
    if (NodeHourglass.size() <= b)
        NodeHourglass.resize(b + 1);
    std::vector<double>& table = NodeHourglass[b];
    table.assign(3 * nodes, 0.0);
    return table;
}

double CFEMStep::HalfHourglassWork(CBody& body, unsigned b, std::size_t i, const double* v)
{
    if (b >= NodeHourglass.size() || 3 * i + 2 >= NodeHourglass[b].size())
        return 0.0;
    const double* H = NodeHourglass[b].data() + 3 * i;
    const double work = -0.5 * DTx * (H[0] * v[0] + H[1] * v[1] + H[2] * v[2]);
    body.HourglassEnergy += work;
    return work;
}

void CFEMStep::ExternalLoads(CDomain* domain, CBody& body)
{
    if (body.ElementType == BodyCode::Shells)
        ApplyExternalLoads(domain, body, body.RotNodes);
    else
        ApplyExternalLoads(domain, body, body.Nodes);
}

template <class Node> void CFEMStep::ApplyExternalLoads(CDomain* domain, CBody& body, std::vector<Node>& nodes)
{
    double curve[6] = {0, 0, 0, 0, 0, 0};
    const bool load = body.ExternalForce != nullptr;
    const bool gravity = domain->GravityEnabled;
    if (load)
        body.TimeFunction.CurrentValue(CurrentTime, curve);
    else if (!DampingOn && !gravity)
        return;
    const double* g = domain->GravityAcceleration;
    const std::uint32_t count = std::min<std::uint32_t>(body.NodeCount, static_cast<std::uint32_t>(nodes.size()));
    for (std::uint32_t i = 0; i < count; ++i) {
        Node& n = nodes[i];
        if (n.ElementCount < 1 || n.OutOfGrid)
            continue;
        for (int c = 0; c < 3; ++c) {
            double F = load ? body.ExternalForce[c] * curve[c] : 0.0;
            if (gravity)
                F += g[c] * n.Mass;
            if (DampingOn)
                F -= Damping * n.Velocity[c];
            n.NodalForce[c] += F;
        }
    }
}

void CFEMStep::HGForceStandard(const double (&v)[3][8], double volume, double density, double soundSpeed,
                               double (&f)[3][8]) const
{
    const double A = density * Qhg * 0.25;
    const double P = std::cbrt(volume * volume);
    for (int c = 0; c < 3; ++c) {
        double Q[4];
        for (int k = 0; k < 4; ++k) {
            double q = 0.0;
            for (int a = 0; a < 8; ++a)
                q += Gamma[k][a] * v[c][a];
            const double speed = soundSpeed + std::fabs(100.0 * Qhg * q);
            Q[k] = q * P * A * speed * HourglassStepCap(volume, speed);
        }
        for (int a = 0; a < 8; ++a)
            f[c][a] = -(Q[0] * Gamma[0][a] + Q[1] * Gamma[1][a] + Q[2] * Gamma[2][a] + Q[3] * Gamma[3][a]);
    }
}

void CFEMStep::HGForceFlangan(const double (&v)[3][8], const double (&x)[3][8], double volume, double density,
                              double soundSpeed, double (&f)[3][8]) const
{
    // Hourglass shape vectors: the base vectors made orthogonal to the
    // linear velocity fields of the element. The base vectors' entries are
    // +-1: their products with the positions are the positions, signed.
    double hx[4][3];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            double s = 0.0;
#pragma GCC unroll 8
            for (int a = 0; a < 8; ++a)
                s = Gamma[k][a] > 0.0 ? s + x[c][a] : s - x[c][a];
            hx[k][c] = s;
        }
    // Two base vectors, or two nodes, at a time: each lane holds the same
    // sums as one alone. gT[a][p] holds g[2p][a] and g[2p + 1][a]; the
    // opposite corners 7, 8, 5, 6 of nodes 1..4 take the same terms with
    // the other sign.
    Pair gT[8][2];
#pragma GCC unroll 2
    for (int p = 0; p < 2; ++p) {
        const Pair h[3] = {Pair{hx[2 * p][0], hx[2 * p + 1][0]}, Pair{hx[2 * p][1], hx[2 * p + 1][1]},
                           Pair{hx[2 * p][2], hx[2 * p + 1][2]}};
#pragma GCC unroll 4
        for (int a = 0; a < 4; ++a) {
            const Pair t = h[0] * B[a][0] + h[1] * B[a][1] + h[2] * B[a][2];
            const int o = Opposite[a];
            gT[a][p] = Pair{Gamma[2 * p][a], Gamma[2 * p + 1][a]} - t;
            gT[o][p] = Pair{Gamma[2 * p][o], Gamma[2 * p + 1][o]} + t;
        }
    }
    // g[k][2n] and g[k][2n + 1] side by side, for the forces node by node.
    Pair g[4][4];
#pragma GCC unroll 4
    for (int n = 0; n < 4; ++n)
#pragma GCC unroll 2
        for (int p = 0; p < 2; ++p) {
            g[2 * p][n] = __builtin_shuffle(gT[2 * n][p], gT[2 * n + 1][p], PairIndex{0, 2});
            g[2 * p + 1][n] = __builtin_shuffle(gT[2 * n][p], gT[2 * n + 1][p], PairIndex{1, 3});
        }
    const double coefficient =
        -0.25 * Qhg * density * soundSpeed * std::cbrt(volume * volume) * HourglassStepCap(volume, soundSpeed);
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        Pair s[2] = {Pair{0.0, 0.0}, Pair{0.0, 0.0}};
#pragma GCC unroll 8
        for (int a = 0; a < 8; ++a) {
            s[0] += gT[a][0] * v[c][a];
            s[1] += gT[a][1] * v[c][a];
        }
        const double q[4] = {s[0][0] * coefficient, s[0][1] * coefficient, s[1][0] * coefficient,
                             s[1][1] * coefficient};
#pragma GCC unroll 4
        for (int n = 0; n < 4; ++n)
            StorePair(&f[c][2 * n], q[0] * g[0][n] + q[1] * g[1][n] + q[2] * g[2][n] + q[3] * g[3][n]);
    }
}

double CFEMStep::HourglassStepShare(double factor) const
{
    if ((HGMethod != HourglassStandard && HGMethod != HourglassFlanagan) || !(Qhg > 0.0) || !(factor > 0.0))
        return 1.0;
    // In an hourglass mode of node velocity u, in phase over the elements
    // around a node, the viscosity accelerates the node by
    // 16 Qhg c u / V^(1/3): the explicit update multiplies u by
    // 1 - 16 Qhg c dt / V^(1/3), which grows the mode once that product
    // passes 2. The element's length over sound speed is at most
    // V^(1/3) / c, so a step of at most that over 8 Qhg damps every mode
    // (a hundredth is kept back: at the bound the mode would not decay).
    // The standard form's term in the square of the mode's velocity is
    // not bounded here.
    const double share = 0.99 / (8.0 * Qhg * factor);
    return std::min(1.0, share);
}

double CFEMStep::HourglassStepCap(double volume, double speed) const
{
    if (!HourglassWithinStep || !(DTx > 0.0) || !(speed > 0.0) || !(Qhg > 0.0))
        return 1.0;
    // The explicit update multiplies a mode's velocity by 1 - a, a =
    // 16 Qhg c dt / V^(1/3) (see HourglassStepShare). Past a = 1 the
    // viscosity turns the mode round in a step instead of stopping it: the
    // mode flips its sign at every step, and once a node takes stiffness
    // from elsewhere on that mode (particles that follow a struck face, the
    // contact's force) it grows, as the update of a damped node stays
    // bounded only while 2 a + (w dt)^2 < 4. A particle bar striking a soft
    // hexahedron bar at the default step (a = 1.92) gained 2.8 times its
    // energy so, its struck face's nodes swinging from step to step. Held
    // at a = 1 the mode stops within the step, as the viscosity means.
    const double reach = 16.0 * Qhg * speed * DTx;
    // An element whose volume is plainly above the cube of that reach has
    // a below 1 whatever the cube root's rounding: no root is taken.
    const double above = reach * (1.0 + 1.0e-9);
    if (volume > above * above * above)
        return 1.0;
    const double a = reach / std::cbrt(volume);
    return a > 1.0 ? 1.0 / a : 1.0;
}

void CFEMStep::HourglassForce(CDomain* domain, unsigned b)
{
    if (HGMethod != HourglassStandard && HGMethod != HourglassFlanagan)
        return;
    CBody& body = *domain->Bodies[b];
    double x[3][8], v[3][8], fhg[3][8], G[9], rate[6], spin[3];
    for (std::uint32_t e : body.SurfaceElements) {
        if (e >= body.Hexahedra.size())
            continue;
        const CHexahedronElement& h = body.Hexahedra[e];
        bool hybrid = false;
        for (std::uint32_t node : h.Node)
            hybrid = hybrid || body.Nodes[node].Hybrid;
        if (!hybrid)
            continue;
        Gather(body, h, x, v);
        const CGaussPoint& gp = *h.GaussPoint;
        const double V = gp.Volume;
        const double density = h.Mass / V;
        if (HGMethod == HourglassStandard) {
            HGForceStandard(v, V, density, gp.SoundSpeed, fhg);
        } else {
            // The element's own B terms for these positions; its stored
            // volume stays as the step left it.
            CHexahedronElement::InverseJacobian(x, G);
            CHexahedronElement::ComputeBMatrix(v, G, rate, spin, B);
            HGForceFlangan(v, x, V, density, gp.SoundSpeed, fhg);
        }
        for (int a = 0; a < 8; ++a) {
            CMPMFENode& n = body.Nodes[h.Node[a]];
            if (!n.Hybrid)
                continue;
            for (int c = 0; c < 3; ++c)
                n.NodalForce[c] += fhg[c][a];
            if (b < NodeHourglass.size() && 3 * static_cast<std::size_t>(h.Node[a]) + 2 < NodeHourglass[b].size()) {
                double* H = NodeHourglass[b].data() + 3 * static_cast<std::size_t>(h.Node[a]);
                for (int c = 0; c < 3; ++c)
                    H[c] += fhg[c][a];
            }
            // Its velocity is still the one before the update.
            body.HourglassEnergy -=
                0.5 * DTx * (fhg[0][a] * n.Velocity[0] + fhg[1][a] * n.Velocity[1] + fhg[2][a] * n.Velocity[2]);
        }
    }
}

// ------------------------------------------------------------ shells

void CFEMStep::UpdateNodalForceForShell201(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    CMatGeneric* mat = domain->Materials[body.MatID - 1];
    CMPMFENodeRot* nodes = body.RotNodes.data();
    const std::size_t nodeCount = body.RotNodes.size();
    // Found once for the body, not for every element: the type test on
    // the material is costly next to an element's work.
    const bool plasticWork = TakesPlasticWork(mat);
    double x[4][3], v[4][3], w[4][3], f[4][3], m[4][3];
    for (CShellBLTElement& s : body.Shells) {
        bool inside = true;
        for (int a = 0; a < 4; ++a)
            inside = inside && s.Node[a] < nodeCount;
        if (!inside)
            continue;
        for (int a = 0; a < 4; ++a) {
            const CMPMFENodeRot& n = nodes[s.Node[a]];
            for (int c = 0; c < 3; ++c) {
                x[a][c] = n.Position[c];
                v[a][c] = n.Velocity[c];
                w[a][c] = n.AngularVelocity[c];
                f[a][c] = 0.0;
                m[a][c] = 0.0;
            }
        }
        s.NodalForceShell201(x, v, w, mat, plasticWork, body.nbGaussPoint, DTn1, ShellHourglassType, ShellHourglass,
                             f, m);
        for (int a = 0; a < 4; ++a) {
            CMPMFENodeRot& n = nodes[s.Node[a]];
            for (int c = 0; c < 3; ++c) {
                n.NodalForce[c] += f[a][c];
                n.Moment[c] += m[a][c];
            }
        }
    }
    ExternalLoads(domain, body);
}

void CFEMStep::NodeMomentumUpdateShell201(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    const std::uint32_t count = std::min<std::uint32_t>(body.NodeCount, static_cast<std::uint32_t>(body.RotNodes.size()));
    CMPMFENodeRot* nodes = body.RotNodes.data();
    double shift = 0.0;
    for (std::uint32_t i = 0; i < count; ++i) {
        CMPMFENodeRot& n = nodes[i];
        if (n.Hybrid) {
            // The grid moves a hybrid node.
            for (int c = 0; c < 3; ++c) {
                if (n.Fixed[c])
                    n.Velocity[c] = 0.0;
                n.NodalForce[c] = 0.0;
                n.Moment[c] = 0.0;
            }
            n.Hybrid = false;
            continue;
        }
        const double v[3] = {n.Velocity[0], n.Velocity[1], n.Velocity[2]};
        const double w[3] = {n.AngularVelocity[0], n.AngularVelocity[1], n.AngularVelocity[2]};
        RigidWall(n);
        Integrate(n, DTx, DTn1, false);
        for (int c = 0; c < 3; ++c) {
            if (n.RotFixed[c])
                n.AngularVelocity[c] = 0.0;
            else if (n.RotaryInertia > 0.0)
                n.AngularVelocity[c] += DTx * n.Moment[c] / n.RotaryInertia;
            n.Moment[c] = 0.0;
        }
        const double* u = n.Velocity;
        const double* o = n.AngularVelocity;
        for (int c = 0; c < 3; ++c)
            shift += 0.5 * (n.Mass * u[c] * (v[c] - u[c]) + n.RotaryInertia * o[c] * (w[c] - o[c]));
    }
    if (BookInstant)
        body.KineticShift += shift;
}

// ------------------------------------------------------------ node update

void CFEMStep::RigidWall(CMPMFENode& node) const
{
    if (RigidnDir == 0)
        return;
    const double s = RigidnDir > 0 ? 1.0 : -1.0;
    const int axis = (RigidnDir > 0 ? RigidnDir : -RigidnDir) - 1;
    if (s * (RigidCoor - node.Position[axis]) >= 0.0) {
        if (s * node.Velocity[axis] < 0.0)
            node.Velocity[axis] = 0.0;
        if (s * node.NodalForce[axis] < 0.0)
            node.NodalForce[axis] = 0.0;
    }
}

void CFEMStep::NodeMomentumUpdate(CDomain* domain, unsigned b)
{
    UpdateNodes(domain, b, false);
}

void CFEMStep::NodeMomentumUpdateForConvertMethod(CDomain* domain, unsigned b)
{
    UpdateNodes(domain, b, true);
}

void CFEMStep::UpdateNodes(CDomain* domain, unsigned b, bool convertMethod)
{
    CBody& body = *domain->Bodies[b];
    double shift = 0.0, ahead = 0.0;
    ForEachNode(domain, b, [&](CMPMFENode& n) {
        if (convertMethod && n.ElementCount == 0)
            return;
        const double v[3] = {n.Velocity[0], n.Velocity[1], n.Velocity[2]};
        // A hybrid node moved with the grid: with the coupled solvers'
        // variant only this step's velocity increment is its own.
        const bool hybrid = n.Hybrid;
        if (!hybrid)
            RigidWall(n);
        n.Hybrid = false;
        Integrate(n, DTx, DTn1, convertMethod && hybrid);
        ahead += HalfHourglassWork(body, b, static_cast<std::size_t>(&n - body.Nodes.data()), n.Velocity);
        const double* u = n.Velocity;
        shift += 0.5 * n.Mass * (u[0] * (v[0] - u[0]) + u[1] * (v[1] - u[1]) + u[2] * (v[2] - u[2]));
    });
    if (BookInstant) {
        body.KineticShift += shift;
        body.WorkAhead += ahead;
    }
}

void CFEMStep::NodeOnlyMomentumUpdate(CDomain* domain, unsigned b)
{
    ForEachNode(domain, b, [&](CMPMFENode& n) {
        RigidWall(n);
        for (int c = 0; c < 3; ++c) {
            if (n.Fixed[c])
                n.Velocity[c] = 0.0;
            else
                n.Velocity[c] += DTx * Acceleration(n, c);
        }
    });
}

void CFEMStep::NodeOnlyPositionUpdate(CDomain* domain, unsigned b)
{
    ForEachNode(domain, b, [&](CMPMFENode& n) {
        n.Hybrid = false;
        for (int c = 0; c < 3; ++c) {
            n.Position[c] += n.Velocity[c] * DTn1;
            n.NodalForce[c] = 0.0;
        }
    });
}
