// Element strains, stresses and node forces of bar and membrane bodies in
// the coupled step: the bars' axial force, the membranes' resultants (with
// the tension field of a membrane that takes no compression) and the grid
// motion their elements strain with.

#include "solver/step/FEMPStep.h"

#include "body/Body.h"
#include "body/Vec3.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "material/MatGeneric.h"

#include <cmath>
#include <cstddef>
#include <iostream>

namespace {

// A node loses one of its elements: the last two leave it broken.
inline void Retire(CMPMFENode& node)
{
    if (node.ElementCount <= 2)
        node.Detached = true;
    else
        --node.ElementCount;
}

// The body's load amplitudes times its time function (all 0 without loads).
void LoadFactors(CBody& body, double t, double (&c)[6])
{
    for (double& v : c)
        v = 0.0;
    if (body.ExternalForce)
        body.TimeFunction.CurrentValue(t, c);
}

using vec3::Cross;
using vec3::Dot;

inline bool Normalise(double* a)
{
    const double n = std::sqrt(Dot(a, a));
    if (!(n > 0.0))
        return false;
    a[0] /= n;
    a[1] /= n;
    a[2] /= n;
    return true;
}

} // namespace

void CFEMPStep::ParticleStressUpdate(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    if (body.Deactive || body.MatID < 1 || body.MatID > domain->MaterialNum)
        return;
    CMatGeneric* mat = domain->Materials[body.MatID - 1];
    double now = CurrentTime;
    mat->UpdatePara(now);
    double c[6];
    LoadFactors(body, CurrentTime, c);
    double booked = 0.0;
    if (body.ElementType == BodyCode::Bars)
        booked = UpdateBars(domain, body, c);
    else if (body.ElementType == BodyCode::Membranes)
        booked = UpdateMembranes(domain, b, c);
    // Under USL and MUSL the stress update follows the velocity update: what
    // it books is the work of the coming instant (see CBody::WorkAhead).
    if (BookInstant)
        body.WorkAhead = MPMScheme != MPMUpdate::USF ? booked : 0.0;
}

double CFEMPStep::UpdateBars(CDomain* domain, CBody& body, const double (&c)[6])
{
    double booked = 0.0;
    CMatGeneric* mat = domain->Materials[body.MatID - 1];
    const double cellSize = domain->Grid->MeanCellSize;
    const double* ext = body.ExternalForce;
    const bool moveFirst = MPMScheme != MPMUpdate::USF;
    const std::size_t nodeCount = body.Nodes.size();
    for (CMPMBarElement& bar : body.Bars) {
        if (bar.Eroded || bar.Node[0] >= nodeCount || bar.Node[1] >= nodeCount)
            continue;
        CMPMFENode& a = body.Nodes[bar.Node[0]];
        CMPMFENode& z = body.Nodes[bar.Node[1]];
        if (a.OutOfGrid || z.OutOfGrid) {
            bar.Eroded = true;
            Retire(a);
            Retire(z);
            continue;
        }
        if (moveFirst)
            for (int d = 0; d < 3; ++d) {
                a.Position[d] = a.NewPosition[d];
                z.Position[d] = z.NewPosition[d];
            }
        double dx[3] = {z.Position[0] - a.Position[0], z.Position[1] - a.Position[1], z.Position[2] - a.Position[2]};
        const double L = std::sqrt(dx[0] * dx[0] + dx[1] * dx[1] + dx[2] * dx[2]);
        double de[6] = {L / bar.Length - 1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        double w[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        bar.Length = L;
        for (int d = 0; d < 3; ++d)
            bar.Direction[d] = dx[d] / L;
        double vOld = bar.Volume;
        bar.Volume = UpdateVolume(vOld, de);
        const double m = bar.Mass;
        const double e0 = bar.InternalEnergy;
        mat->UpdateStress(de, w, &bar, vOld, DTn1, m / bar.Volume, m, cellSize);
        booked += bar.InternalEnergy - e0;
        // The axial stress: the mean stress of a one-dimensional model, with
        // the axial deviator of a three-dimensional one, whose work its
        // update books.
        const double P =
            (bar.MeanStress + bar.ValueOrZero(MPM::DevStressXX) - bar.ArtificialViscosity) * body.SectionalArea;
        for (int d = 0; d < 3; ++d) {
            a.NodalForce[d] -= P * bar.Direction[d];
            z.NodalForce[d] += P * bar.Direction[d];
        }
        if (ext)
            for (int d = 0; d < 3; ++d) {
                const double load = c[d] * ext[d] * m * 0.5;
                a.NodalForce[d] -= load;
                z.NodalForce[d] -= load;
            }
        if (bar.Eroded) {
            Retire(a);
            Retire(z);
        }
    }
    return booked;
}

// Resultants (xx, yy, xy) of a membrane that takes no compression, from
// those of its elastic stress. Taut (both principal resultants >= 0): kept.
// Wrinkled (the smaller one negative, the larger principal strain positive):
// a uniaxial tension E e1 t along the larger principal direction, which is
// N1 - nu N2. Slack (no principal strain positive): none. These resultants
// derive from one strain energy (the relaxed energy of the membrane), so
// stretching and releasing a membrane gives back what it took.
void CFEMPStep::TensionField(double (&N)[3], double nu)
{
    const double mean = 0.5 * (N[0] + N[1]);
    const double half = 0.5 * (N[0] - N[1]);
    const double radius = std::sqrt(half * half + N[2] * N[2]);
    const double n2 = mean - radius;
    if (n2 >= 0.0)
        return;
    const double tension = mean + radius - nu * n2;
    if (!(tension > 0.0) || !(radius > 0.0)) {
        N[0] = N[1] = N[2] = 0.0;
        return;
    }
    const double cos2 = half / radius, sin2 = N[2] / radius;
    N[0] = tension * 0.5 * (1.0 + cos2);
    N[1] = tension * 0.5 * (1.0 - cos2);
    N[2] = tension * 0.5 * sin2;
}

// The velocity with which the grid moves a membrane node in this step: its
// move to the new position over the step with USL and MUSL; with USF, where
// the stress update opens the step, the move the grid gave it since its
// elements' last stress update (none before the first), over this step.
// The element strains with the motion its nodes really make, so that no
// difference between its strain and their positions goes unresisted.
void CFEMPStep::GridMotionOfNode(const CBody& body, std::uint32_t i, const double* last, double (&v)[3]) const
{
    const CMPMFENode& node = body.Nodes[i];
    if (body.ConstantVelocity || node.OutOfGrid || !(DTn1 > 0.0)) {
        for (int d = 0; d < 3; ++d)
            v[d] = node.Velocity[d];
        return;
    }
    const double* from = MPMScheme == MPMUpdate::USF ? last + 3 * static_cast<std::size_t>(i) : node.Position;
    const double* to = MPMScheme == MPMUpdate::USF ? node.Position : node.NewPosition;
    for (int d = 0; d < 3; ++d)
        v[d] = (to[d] - from[d]) / DTn1;
}

double CFEMPStep::UpdateMembranes(CDomain* domain, unsigned b, const double (&c)[6])
{
    double booked = 0.0;
    CBody& body = *domain->Bodies[b];
    CMatGeneric* mat = domain->Materials[body.MatID - 1];
    const double cellSize = domain->Grid->MeanCellSize;
    const double* ext = body.ExternalForce;
    const double nu = body.MembranePoissonRatio;
    const bool deviatoric = body.ExtraParticlePropPos[MPM::DevStressXX] >= 0 &&
                            body.ExtraParticlePropPos[MPM::DevStressYY] >= 0 &&
                            body.ExtraParticlePropPos[MPM::DevStressXY] >= 0;
    static const double h[4] = {1.0, -1.0, 1.0, -1.0};
    static const double dXi[4] = {-0.25, 0.25, 0.25, -0.25};
    static const double dEta[4] = {-0.25, -0.25, 0.25, 0.25};
    const std::size_t nodeCount = body.Nodes.size();
    // With USF the nodes have moved since the last stress update; their
    // positions then are kept (at the first update, where none has moved,
    // they are the present ones).
    std::vector<double>* last = nullptr;
    auto keepPositions = [&]() {
        for (std::size_t i = 0; i < nodeCount; ++i)
            for (int d = 0; d < 3; ++d)
                (*last)[3 * i + d] = body.Nodes[i].Position[d];
    };
    if (MPMScheme == MPMUpdate::USF) {
        if (m_MembranePositions.size() <= b)
            m_MembranePositions.resize(b + 1);
        last = &m_MembranePositions[b];
        if (last->size() != 3 * nodeCount) {
            last->assign(3 * nodeCount, 0.0);
            keepPositions();
        }
    }
    unsigned distorted = 0;
    std::uint32_t index = 0;
    for (CMembraneElement& el : body.Membranes) {
        const std::uint32_t id = index++;
        if (el.Eroded)
            continue;
        const bool tri = el.Triangle;
        const int nn = tri ? 3 : 4;
        if (el.Node[0] >= nodeCount || el.Node[1] >= nodeCount || el.Node[2] >= nodeCount ||
            (!tri && el.Node[3] >= nodeCount))
            continue;
        CMPMFENode* nodes[4];
        bool left = false;
        for (int k = 0; k < nn; ++k) {
            nodes[k] = &body.Nodes[el.Node[k]];
            left = left || nodes[k]->OutOfGrid;
        }
        // A node that left the grid moves no more: its elements leave the
        // computation with it, as bars do (straining on with the velocity
        // it no longer moves by would make energy from nothing).
        if (left) {
            el.Eroded = true;
            for (int k = 0; k < nn; ++k)
                Retire(*nodes[k]);
            continue;
        }
        // Local frame.
        const double* x1 = nodes[0]->Position;
        double e1[3], e2[3], e3[3];
        {
            double p[3], q[3];
            for (int d = 0; d < 3; ++d) {
                if (tri) {
                    p[d] = nodes[1]->Position[d] - x1[d];
                    q[d] = nodes[2]->Position[d] - x1[d];
                } else {
                    p[d] = nodes[2]->Position[d] - x1[d];
                    q[d] = nodes[3]->Position[d] - nodes[1]->Position[d];
                }
            }
            Cross(p, q, e3);
            Normalise(e3);
            for (int d = 0; d < 3; ++d)
                e1[d] = nodes[1]->Position[d] - x1[d];
            const double along = Dot(e1, e3);
            for (int d = 0; d < 3; ++d)
                e1[d] -= along * e3[d];
            Normalise(e1);
            Cross(e3, e1, e2);
        }
        double X[4], Y[4], u[4], v[4];
        for (int k = 0; k < nn; ++k) {
            const double r[3] = {nodes[k]->Position[0] - x1[0], nodes[k]->Position[1] - x1[1],
                                 nodes[k]->Position[2] - x1[2]};
            X[k] = Dot(r, e1);
            Y[k] = Dot(r, e2);
            double motion[3];
            GridMotionOfNode(body, el.Node[k], last ? last->data() : nullptr, motion);
            u[k] = Dot(motion, e1);
            v[k] = Dot(motion, e2);
        }
        double A = 0.0, dNx[4] = {0, 0, 0, 0}, dNy[4] = {0, 0, 0, 0};
        auto area3 = [&](int i, int j, int k) {
            return 0.5 * std::fabs((X[j] - X[i]) * (Y[k] - Y[i]) - (X[k] - X[i]) * (Y[j] - Y[i]));
        };
        if (tri) {
            A = area3(0, 1, 2);
            if (A < 1e-16) {
                *Console << "warning: the three nodes of element which ID is " << id + 1 << " is in a line"
                         << std::endl;
                continue;
            }
            // Constant-strain derivatives (the frame makes 1-2-3 counter-clockwise).
            const double twoA = 2.0 * A;
            dNx[0] = (Y[1] - Y[2]) / twoA;
            dNx[1] = (Y[2] - Y[0]) / twoA;
            dNx[2] = (Y[0] - Y[1]) / twoA;
            dNy[0] = (X[2] - X[1]) / twoA;
            dNy[1] = (X[0] - X[2]) / twoA;
            dNy[2] = (X[1] - X[0]) / twoA;
        } else {
            double j11 = 0, j12 = 0, j21 = 0, j22 = 0;
            for (int k = 0; k < 4; ++k) {
                j11 += dXi[k] * X[k];
                j12 += dXi[k] * Y[k];
                j21 += dEta[k] * X[k];
                j22 += dEta[k] * Y[k];
            }
            const double det = j11 * j22 - j12 * j21;
            A = area3(0, 1, 2) + area3(0, 2, 3);
            const double split = area3(0, 1, 3) + area3(1, 2, 3);
            if (!(std::fabs(1.0 - split / A) < 0.01) || det == 0.0) {
                ++distorted;
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                dNx[k] = (j22 * dXi[k] - j12 * dEta[k]) / det;
                dNy[k] = (-j21 * dXi[k] + j11 * dEta[k]) / det;
            }
        }
        el.Area = A;
        double de[6] = {0, 0, 0, 0, 0, 0}, spin[6] = {0, 0, 0, 0, 0, 0};
        for (int k = 0; k < nn; ++k) {
            de[0] += dNx[k] * u[k];
            de[1] += dNy[k] * v[k];
            de[5] += dNx[k] * v[k] + dNy[k] * u[k];
        }
        de[0] *= DTn1;
        de[1] *= DTn1;
        de[5] *= DTn1;
        double vOld = el.Volume;
        double& t = el.Thickness;
        const double tOld = t;
        if (tri || !MembraneFixedVolume) {
            de[2] = -(de[0] + de[1]) * nu / (1.0 - nu);
            t *= 1.0 + de[2];
            el.Volume = tri ? vOld * (1.0 + de[0] + de[1] + de[2]) : t * A;
        } else {
            const double tNew = el.Volume / A;
            de[2] = tNew / t - 1.0;
            t = tNew;
        }
        const double m = el.Mass;
        const double rho = m / el.Volume;
        // Stress resultants per unit length, those that act on the nodes.
        auto resultants = [&](double thickness, double (&N)[3]) {
            const double sxx = deviatoric ? el[MPM::DevStressXX] : 0.0;
            const double syy = deviatoric ? el[MPM::DevStressYY] : 0.0;
            const double sxy = deviatoric ? el[MPM::DevStressXY] : 0.0;
            N[0] = (sxx + el.MeanStress) * thickness;
            N[1] = (syy + el.MeanStress) * thickness;
            N[2] = sxy * thickness;
            if (!MembraneCompression)
                TensionField(N, nu);
        };
        double before[3] = {0.0, 0.0, 0.0};
        if (!MembraneCompression)
            resultants(tOld, before);
        const double energy = el.InternalEnergy;
        mat->UpdateStress(de, spin, &el, vOld, DTn1, rho, m, cellSize);
        double N[3];
        resultants(t, N);
        // A membrane that takes no compression stores the work its acting
        // resultants do, not that of the stress its material holds.
        if (!MembraneCompression)
            el.InternalEnergy =
                energy + 0.5 * A * ((before[0] + N[0]) * de[0] + (before[1] + N[1]) * de[1] + (before[2] + N[2]) * de[5]);
        booked += el.InternalEnergy - energy;
        double Q[2] = {0.0, 0.0};
        if (!tri) {
            double q[2] = {0.0, 0.0};
            for (int k = 0; k < 4; ++k) {
                q[0] += h[k] * u[k];
                q[1] += h[k] * v[k];
            }
            const double g = 0.25 * rho * std::pow(el.Volume, 0.6666667);
            const double cs = mat->SoundSpeed(rho, &el);
            for (int a = 0; a < 2; ++a)
                Q[a] = q[a] * (0.25 * cs * g + std::fabs(25.0 * g * q[a]));
        }
        const double share = tri ? A / 3.0 : A * 0.25;
        for (int k = 0; k < nn; ++k) {
            double f[3] = {(dNx[k] * N[0] + dNy[k] * N[2]) * A, (dNx[k] * N[2] + dNy[k] * N[1]) * A, 0.0};
            if (!tri) {
                f[0] += h[k] * Q[0];
                f[1] += h[k] * Q[1];
            }
            if (ext)
                for (int a = 0; a < 3; ++a)
                    f[a] -= c[a] * ext[a] * share;
            for (int d = 0; d < 3; ++d)
                nodes[k]->NodalForce[d] += e1[d] * f[0] + e2[d] * f[1] + e3[d] * f[2];
        }
        if (el.Eroded)
            for (int k = 0; k < nn; ++k)
                Retire(*nodes[k]);
    }
    if (last)
        keepPositions();
    else
        for (CMPMFENode& node : body.Nodes)
            if (node.ElementCount != 0 && !node.OutOfGrid)
                for (int d = 0; d < 3; ++d)
                    node.Position[d] = node.NewPosition[d];
    if (distorted >= 2)
        *Console << " warning: " << distorted << "elements  body becomes distortion" << std::endl;
    return booked;
}
