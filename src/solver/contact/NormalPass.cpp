// The normal pass: at each contact node the contact normal, the approach
// test and the momentum exchange, then the drivers' face pairs and the
// distance rule.

#include "solver/Contact.h"

#include "solver/contact/ContactCommon.h"
#include "solver/contact/PointWalks.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"

#include <algorithm>
#include <cmath>

using ContactDetail::ComponentOf;
using ContactDetail::kEps;
using ContactDetail::PairOf;
using ContactDetail::StateMap;

namespace {

// How far apart the two bodies' points lie at a node along n (from A
// towards B): the gap between the boxes around their cubes in the node's
// cells, negative where they overlap. Where a body's points were not
// measured there (bodies of structural nodes), 0: they are taken to meet.
double GapAlong(const CContactGridNodeProperty& a, const CContactGridNodeProperty& b, const double* n)
{
    if (a.Extent[0] > a.Extent[3] || b.Extent[0] > b.Extent[3])
        return 0.0;
    double front = 0.0, back = 0.0;
    for (int d = 0; d < 3; ++d) {
        front += n[d] * (n[d] > 0.0 ? a.Extent[d + 3] : a.Extent[d]);
        back += n[d] * (n[d] > 0.0 ? b.Extent[d] : b.Extent[d + 3]);
    }
    return back - front;
}

// The gap below which two bodies' points at a node are taken to touch, as
// a share of the cell.
const double kTouchingGap = 0.1;

// With ContactOnlyWhereTouching: the gap below which two bodies' points at
// a node start to meet there, as a share of the cell; once met, they stay
// so while they approach or the gap is below kTouchingGap, so that bars
// parting on a node plane do not meet again at it step after step.
const double kMeetingGap = 0.05;

// Two bodies' mass gradient over mass ratios that differ by no more than
// this share of their size differ by rounding only.
const double kSameRatio = 1.0e-10;

// Two particle bodies at a node whose unit normals differ by less than this
// length (they point within 60 degrees of each other), one holding less
// than kTraceShare of the node's mass: the small share is the trace of its
// body's face points near the node, inside the other body.
const double kSameSideNormals = 1.0;
const double kTraceShare = 0.2;

// Sets to zero each component of a body's normal at a node that is rounding
// of the terms it sums. Inside a body its points' shape gradients cancel:
// what is left along an axis across which the body is symmetric is
// rounding, and where the component along the axis that is not is itself
// small (the body's density gradient, not a surface) the unit normal
// turned by up to 3e-10 across the axis; taken for a direction, it made a
// contact normal across a bar at one node and not at its mirror image.
void DropRoundingOfNormal(CContactGridNodeProperty& s)
{
    for (int d = 0; d < 3; ++d)
        if (std::fabs(s.Normal[d]) <= kSameRatio * s.NormalTerms[d])
            s.Normal[d] = 0.0;
}

// The share of two bodies' difference along n that a pair exchanges (the
// momentum or the force the pair's normal velocities differ by over their
// reduced mass), on the axes the node leaves free.
double PairDifferenceAlong(const CContactGridNodeProperty& A, const double* a, const CContactGridNodeProperty& B,
                           const double* b, const double (&n)[3], const bool (&con)[3])
{
    double D = 0.0;
    for (int d = 0; d < 3; ++d)
        if (!con[d])
            D += (B.Mass * a[d] - A.Mass * b[d]) * n[d];
    return D / (A.Mass + B.Mass);
}

// The gap between the boxes around two bodies' points (or nodes) at a node
// along the axis that parts them most; negative where they overlap.
double BoxGap(const CContactGridNodeProperty& a, const CContactGridNodeProperty& b)
{
    double gap = -1.0e308;
    for (int d = 0; d < 3; ++d)
        gap = std::max(gap, std::max(b.Extent[d] - a.Extent[d + 3], a.Extent[d] - b.Extent[d + 3]));
    return gap;
}

} // namespace

bool CMPMContact::PressedTogether(const CContactGridNodeProperty& A, const CContactGridNodeProperty& B,
                                  const double* n, const bool (&con)[3], double D) const
{
    double Fn = 0.0;
    for (int d = 0; d < 3; ++d)
        if (!con[d])
            Fn += (B.Mass * A.Force[d] - A.Mass * B.Force[d]) * n[d];
    return D + DTxValue * Fn / (A.Mass + B.Mass) > kEps;
}

bool CMPMContact::SmallerVolume(const CContactGridNodeProperty& a, std::uint16_t aCom,
                                const CContactGridNodeProperty& b, std::uint16_t bCom) const
{
    // Volumes from the masses where both densities are known, else the
    // masses themselves.
    const double ra = aCom < m_ComponentDensity.size() ? m_ComponentDensity[aCom] : 0.0;
    const double rb = bCom < m_ComponentDensity.size() ? m_ComponentDensity[bCom] : 0.0;
    const bool byVolume = ra > 0.0 && rb > 0.0;
    const double va = byVolume ? a.Mass / ra : a.Mass;
    const double vb = byVolume ? b.Mass / rb : b.Mass;
    return va < vb;
}

void CMPMContact::ContactNormalPass(CDomain* domain, bool bardenhagen)
{
    m_SeparatingNodes.clear();
    CGrid* grid = domain->Grid;
    NormalPassMode mode;
    mode.Bardenhagen = bardenhagen;
    const bool startOfStep = !(bardenhagen && !m_PlainExchange);
    if (startOfStep) {
        m_HeldExchange.assign(ContactNodes.size(), 0.0);
        m_ApartNodes.clear();
        // The nodes where the bodies met in the last step's pass.
        m_MetBefore.Grow(grid->NumNode);
        for (std::uint32_t id : m_MetBeforeList)
            if (id < m_MetBefore.size())
                m_MetBefore[id] = 0;
        m_MetBeforeList.swap(m_MetNowList);
        m_MetNowList.clear();
        for (std::uint32_t id : m_MetBeforeList)
            if (id < m_MetBefore.size())
                m_MetBefore[id] = 1;
    }
    mode.EpsLen = grid->MeanCellSize * kEps;
    m_HandTouch = kTouchingGap * grid->MeanCellSize;
    m_CellSize = grid->MeanCellSize;
    mode.HoldPressed = m_GatherStressForce && DistanceType == 0;
    // The correction after the integration (the plain exchange is the
    // projection at the start of a step).
    mode.AfterIntegration = bardenhagen && !m_PlainExchange;
    mode.ByPoints = JudgeApproachByPoints && DistanceType == 0 && (mode.HoldPressed || mode.AfterIntegration);
    if (mode.ByPoints)
        GatherPointVelocities(domain, DTxValue, mode.AfterIntegration);
    else
        m_PointSides.clear();
    m_CarriedNodes.clear();
    if (ParticlesFollowHexahedra && !mode.AfterIntegration)
        StartFollowPass(grid);
    FindFacePairs(domain);
    for (std::size_t ci = 0; ci < ContactNodes.size(); ++ci) {
        const unsigned id = ContactNodes[ci];
        if (Paired(id))
            continue;
        CGridPoint* node = grid->Nodes[id];
        CContactProperty* cp = node->GetContactProp();
        if (!cp)
            continue;
        if (cp->ContactComs == 2) {
            NormalPassPair(grid, mode, ci, node, cp);
            if (startOfStep && ContactOnlyWhereTouching && cp->ContactFlag)
                m_MetNowList.push_back(id);
        } else if (cp->ContactComs >= 3) {
            NormalPassMany(grid, mode, id, node, cp);
        }
    }

    // The correction after the integration moves a face that falls behind
    // its driver with the driver, in momentum and force alike; the other
    // classes do it in the force pass, and also here where the stress
    // update reads these momenta (the force takes the same change, so the
    // points keep it).
    if (bardenhagen || CorrectMappedAtFaces)
        for (FacePair& pair : m_FacePairs)
            FacePairMomentum(grid, pair, false, true);

    if (DistanceType == 1 || DistanceType == 2)
        DistanceRuleExchange(domain, bardenhagen);
}

void CMPMContact::NormalPassPair(CGrid* grid, const NormalPassMode& mode, std::size_t ci, CGridPoint* node,
                                 CContactProperty* cp)
{
    const unsigned id = ContactNodes[ci];
    const bool con[3] = {node->IsConstrained(0), node->IsConstrained(1), node->IsConstrained(2)};
    CContactGridNodeProperty *A, *B;
    std::uint16_t kA = 0, kB = 0;
    if (!PairOf(cp->Map, A, B, kA, kB) || !A->Normal || !B->Normal)
        return;
    const bool follow = !mode.AfterIntegration && FollowingPair(id, A, B, kA, kB);
    cp->Follow = follow;
    double n[3];
    if (!PairContactNormal(node, id, con, mode, A, B, kA, kB, n))
        return;
    if (follow) {
        FollowPair(grid, id, con, cp, A, B, kA, kB, n);
        return;
    }
    double* nA = A->Normal;
    double* nB = B->Normal;
    const double mA = A->Mass, mB = B->Mass;
    double D = 0.0;
    for (int d = 0; d < 3; ++d)
        D += (mB * A->Momentum[d] - mA * B->Momentum[d]) * n[d];
    D /= (mA + mB);
    // Two components of particle bodies alone whose points keep their
    // velocities (ParticlePairsKeepVelocity) meet as in the explicit
    // solver: held while pressed, no joint solve of separating nodes, no
    // exchange handed on to the points. So do two hexahedron bodies at a
    // node where each is mostly the particles of its converted elements
    // (where the hexahedra's surface shares are known), as bodies turned
    // wholly into particles do: with the exchange handed on there, two
    // steel cubes of hexahedra meeting at +-1 km/s climbed by 0.011 of the
    // start (0.948 to 0.959) while their converted face layers pressed
    // each other. Elsewhere neither the hold nor the approach judged by the
    // points acts then.
    const bool converted = HexahedronSurface && HexahedraComponent(kA) && HexahedraComponent(kB) &&
                           !SurfaceHolds(id, *A, kA) && !SurfaceHolds(id, *B, kB);
    const bool particlesAlone = ParticlesOnly(kA) && ParticlesOnly(kB);
    const bool particlePair = ParticlePairsKeepVelocity && DistanceType == 0 && (particlesAlone || converted);
    NormalPassMode own = mode;
    if ((ParticlePairsKeepVelocity && !particlePair) || (PointRulesForParticlePairsOnly && !particlesAlone))
        own.HoldPressed = own.ByPoints = false;
    if (!(D > kEps) && ApproachAtStepEnd && DistanceType == 0 && !particlePair && !A->ConstantRigid &&
        !B->ConstantRigid) {
        for (int d = 0; d < 3; ++d) {
            nA[d] = n[d];
            nB[d] = -n[d];
        }
        m_SeparatingNodes.push_back(id);
    }
    // A parting on the mapped momenta by less than the force of the
    // points' present stresses would undo within the step is the
    // mapping's, not a let-go: the pair is held (HoldWhilePressed) where
    // the two bodies' points would still approach by the end of the step,
    // else they would part and meet again step after step. Where their
    // motion is not known at the node, only where the points touch; across
    // a gap the points must also approach with only what their own contact
    // nodes give them, since a trace share there is often their only one.
    const double gapAlong = GapAlong(*A, *B, n);
    const bool near = gapAlong < kTouchingGap * grid->MeanCellSize;
    // The pass after the integration keeps the start's finding: the
    // points' cubes shrink as the stress update compresses them, and
    // judged anew there a pair the start had brought together could be
    // found apart, its correction left out while the stress update had
    // read the corrected momenta.
    bool apart;
    if (mode.AfterIntegration) {
        apart = std::binary_search(m_ApartNodes.begin(), m_ApartNodes.end(), id);
    } else {
        // Bodies that met at the node in the last step stay met while they
        // approach (their points' cubes shrink as they are compressed).
        const bool met = id < m_MetBefore.size() && m_MetBefore[id];
        const double limit = met ? kTouchingGap : kMeetingGap;
        apart = ContactOnlyWhereTouching && DistanceType == 0 && !(met && D > kEps) &&
                !(gapAlong < limit * grid->MeanCellSize) && !particlePair && !A->ConstantRigid &&
                !B->ConstantRigid;
        if (apart)
            m_ApartNodes.push_back(id);
    }
    if (apart || HandedApart(*A, kA, *B, kB, n))
        return;
    bool held = false;
    const bool touching = !own.HoldPressed || near;
    if (own.HoldPressed && !(D > kEps) && !A->ConstantRigid && !B->ConstantRigid) {
        held = PressedTogether(*A, *B, n, con, D);
        if (held) {
            if (own.ByPoints && PointsJudge(ci, *A, *B))
                held = PointsApproach(ci, *A, *B, n) && (touching || PointsApproach(ci, *A, *B, n, true));
            else
                held = touching;
        }
    }
    // After the integration the bodies are pushed apart only where
    // their points would still approach.
    if (D > kEps && own.AfterIntegration && own.ByPoints && !PointsApproach(ci, *A, *B, n))
        return;
    if (D > kEps || held) {
        cp->ContactFlag = true;
        for (int d = 0; d < 3; ++d) {
            nA[d] = n[d];
            nB[d] = -n[d];
        }
        // The momentum exchanged here, which the force pass of the class
        // that adds it to the contact force hands on to the points. None
        // where the two bodies' points do not touch yet (a share of such a
        // node is often the trace of a point up to a cell away), between
        // particle bodies whose points keep their velocities, and where two
        // hexahedron bodies meet: the force pass solves those nodes'
        // normal forces together from their hybrid nodes' whole approach.
        const bool joint = JointHexahedronPair(grid, id, A, B, kA, kB, DTxValue);
        cp->DetMomentum = held || !touching || particlePair || joint ? 0.0 : D;
        if (held && !joint && ci < m_HeldExchange.size())
            m_HeldExchange[ci] = D;
        if (DistanceType == 0) {
            if (mode.Bardenhagen)
                SetPair(kA, kB);
            if (m_PlainExchange || joint)
                CMPMContact::ComponentContactAdjustMomentum2(A, B, D, con[0], con[1], con[2]);
            else
                ComponentContactAdjustMomentum2(A, B, D, con[0], con[1], con[2]);
        }
    }
}

bool CMPMContact::PairContactNormal(CGridPoint* node, unsigned id, const bool (&con)[3], const NormalPassMode& mode,
                                    CContactGridNodeProperty* A, CContactGridNodeProperty* B, std::uint16_t kA,
                                    std::uint16_t kB, double (&n)[3])
{
    int c;
    const bool fa = A->FailureParticleExist, fb = B->FailureParticleExist;
    if (ExcludeFailureNormal && (fa || fb))
        c = fa && fb ? 0 : (fa ? -1 : 1);
    else
        c = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(static_cast<std::uint16_t>(WeightOf(kA)) -
                                       static_cast<std::uint16_t>(WeightOf(kB))));
    double* nA = A->Normal;
    double* nB = B->Normal;
    for (int d = 0; d < 3; ++d)
        if (con[d])
            nA[d] = nB[d] = 0.0;
    DropRoundingOfNormal(*A);
    DropRoundingOfNormal(*B);
    // Where two bodies of structural nodes meet with equal weights, the
    // normal is the difference of their mass gradients each over its own
    // node mass: two thin lines side by side share the sideways part of
    // their gradients, which this cancels exactly (unit normals of lines
    // of different masses would turn it across the lines). An axis along
    // which the two agree to rounding, measured against the whole ratios,
    // gives no direction: near a node plane that difference is rounding
    // magnified, and it turned bars meeting on one line across it.
    const double lA = std::sqrt(nA[0] * nA[0] + nA[1] * nA[1] + nA[2] * nA[2]);
    const double lB = std::sqrt(nB[0] * nB[0] + nB[1] * nB[1] + nB[2] * nB[2]);
    double nStruct[3] = {0.0, 0.0, 0.0};
    const bool structural = c == 0 && StructuralOnly(kA) && StructuralOnly(kB) && A->Mass > 0.0 &&
                            B->Mass > 0.0;
    if (structural) {
        const double rounding = kSameRatio * (lA / A->Mass + lB / B->Mass);
        for (int d = 0; d < 3; ++d) {
            const double a = nA[d] / A->Mass, b = nB[d] / B->Mass;
            nStruct[d] = std::fabs(a - b) > rounding ? a - b : 0.0;
        }
    }
    const bool hasA = lA > mode.EpsLen, hasB = lB > mode.EpsLen;
    for (int d = 0; d < 3; ++d) {
        nA[d] = hasA ? nA[d] / lA : 0.0;
        nB[d] = hasB ? nB[d] / lB : 0.0;
    }
    // The other way round, at a node inside a driver (it has the
    // larger share) where the other body has no normal of its own:
    // the other body's share there is only the tail of the GIMP
    // weights of its surface points a cell away. Left free, that
    // small mass would take the large force of those points'
    // stresses and give them spurious velocities; inside the driver
    // it moves as the driver does.
    if (A->ConstantRigid != B->ConstantRigid &&
        (A->ConstantRigid ? !hasB && SmallerVolume(*B, kB, *A, kA) : !hasA && SmallerVolume(*A, kA, *B, kB))) {
        // The correction after the integration also sets the force
        // the points' velocities take.
        CarryWithDriver(node, true, mode.Bardenhagen);
        m_CarriedNodes.push_back(id);
        return false;
    }
    if (!hasA && !hasB)
        return false;
    // A driver (a body moving at a given velocity) imposes its
    // velocity on the other body at a node, so it may do so only
    // at its own surface or inside it. The wider GIMP functions
    // also give it mass at nodes a cell beyond its surface, inside
    // the other body: there it has no normal (none of its points
    // lies in the cells around the node) and only a small share of
    // the node, and imposing its velocity would drag the other
    // body's inside along with it.
    if (A->ConstantRigid != B->ConstantRigid &&
        (A->ConstantRigid ? !hasA && SmallerVolume(*A, kA, *B, kB) : !hasB && SmallerVolume(*B, kB, *A, kA)))
        return false;
    if (structural) {
        // A difference at rounding level has no direction: no normal.
        const double l = std::sqrt(nStruct[0] * nStruct[0] + nStruct[1] * nStruct[1] +
                                   nStruct[2] * nStruct[2]);
        const bool clear = l > kSameRatio * (lA / A->Mass + lB / B->Mass);
        for (int d = 0; d < 3; ++d)
            n[d] = clear ? nStruct[d] / l : 0.0;
    } else {
        // With equal weights, the difference of the two unit normals. An
        // axis along which the two agree to rounding gives no direction (as
        // for structural nodes above): inside a body both can point the
        // same way, and the normalised rounding would push a symmetric
        // strike sideways.
        const double rounding = kSameRatio * ((hasA ? 1.0 : 0.0) + (hasB ? 1.0 : 0.0));
        // Where one of two particle bodies holds only the trace of its face
        // points at a node inside the other, the other's normal there is that
        // of its inside and may point as the trace's does: the difference then
        // vanishes or turns, and the trace's points went on into the other
        // body (two steel cubes crushed to two cells at +-2 km/s went through
        // each other). There the trace's normal alone gives the direction.
        double wA = 1.0, wB = 1.0;
        if (c == 0 && hasA && hasB && ParticlesOnly(kA) && ParticlesOnly(kB) && !A->ConstantRigid &&
            !B->ConstantRigid) {
            double apart = 0.0;
            for (int d = 0; d < 3; ++d)
                apart += (nA[d] - nB[d]) * (nA[d] - nB[d]);
            if (apart < kSameSideNormals * kSameSideNormals &&
                std::min(A->Mass, B->Mass) < kTraceShare * (A->Mass + B->Mass)) {
                wA = B->Mass < A->Mass ? 0.0 : 1.0;
                wB = 1.0 - wA;
            }
        }
        for (int d = 0; d < 3; ++d) {
            if (c == 0)
                n[d] = std::fabs(wA * nA[d] - wB * nB[d]) > rounding ? wA * nA[d] - wB * nB[d] : 0.0;
            else if (c > 0)
                n[d] = hasA ? nA[d] : -nB[d];
            else
                n[d] = hasB ? -nB[d] : nA[d];
        }
    }
    if (!(std::fabs(n[0]) > mode.EpsLen || std::fabs(n[1]) > mode.EpsLen || std::fabs(n[2]) > mode.EpsLen))
        return false;
    const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& v : n)
        v /= ln;
    return true;
}

void CMPMContact::NormalPassMany(CGrid* grid, const NormalPassMode& mode, unsigned id, CGridPoint* node,
                                 CContactProperty* cp)
{
    const bool con[3] = {node->IsConstrained(0), node->IsConstrained(1), node->IsConstrained(2)};
    StateMap& map = cp->Map;
    for (std::uint16_t k = map.begin(); k < map.end(); ++k) {
        CContactGridNodeProperty* s = map.GetValue(k);
        if (!s->MayContact)
            continue;
        bool usable = false;
        if (s->Normal) {
            double* nn = s->Normal;
            for (int d = 0; d < 3; ++d)
                if (con[d])
                    nn[d] = 0.0;
            DropRoundingOfNormal(*s);
            const double l = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
            if (l > mode.EpsLen) {
                for (int d = 0; d < 3; ++d)
                    nn[d] /= l;
                usable = std::fabs(nn[0]) > mode.EpsLen || std::fabs(nn[1]) > mode.EpsLen ||
                         std::fabs(nn[2]) > mode.EpsLen;
            }
        }
        if (!usable) {
            if (!s->Normal) {
                s->MayContact = false;
                continue;
            }
            s->Normal[0] = s->Normal[1] = s->Normal[2] = 0.0;
        }
    }
    if (PairwiseExchange(node, cp, false, mode.Bardenhagen, id))
        return;
    MultiComponentCorrection(node, true, grid->MassCutOff, mode.Bardenhagen);
}

bool CMPMContact::ManyPairNormal(const CContactGridNodeProperty& A, const CContactGridNodeProperty& B,
                                 std::uint16_t kA, std::uint16_t kB, double (&n)[3]) const
{
    const int c = static_cast<std::int16_t>(static_cast<std::uint16_t>(
        static_cast<std::uint16_t>(WeightOf(kA)) - static_cast<std::uint16_t>(WeightOf(kB))));
    const double* nA = A.Normal;
    const double* nB = B.Normal;
    const bool hasA = nA[0] != 0.0 || nA[1] != 0.0 || nA[2] != 0.0;
    const bool hasB = nB[0] != 0.0 || nB[1] != 0.0 || nB[2] != 0.0;
    if (!hasA && !hasB)
        return false;
    // The unit normals' difference, as at a node of two: an axis along
    // which they agree to rounding gives no direction.
    const double rounding = kSameRatio * ((hasA ? 1.0 : 0.0) + (hasB ? 1.0 : 0.0));
    for (int d = 0; d < 3; ++d) {
        if (c == 0)
            n[d] = std::fabs(nA[d] - nB[d]) > rounding ? nA[d] - nB[d] : 0.0;
        else if (c > 0)
            n[d] = hasA ? nA[d] : -nB[d];
        else
            n[d] = hasB ? -nB[d] : nA[d];
    }
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(l > 1.0e-8))
        return false;
    for (double& v : n)
        v /= l;
    return true;
}

bool CMPMContact::Handing(std::uint16_t com) const
{
    return HandingComponents && com < HandingComponents->size() && (*HandingComponents)[com] != 0;
}

bool CMPMContact::AnyHanding() const
{
    return HandingComponents &&
           std::any_of(HandingComponents->begin(), HandingComponents->end(), [](std::uint8_t h) { return h != 0; });
}

bool CMPMContact::HandedApart(const CContactGridNodeProperty& A, std::uint16_t kA, const CContactGridNodeProperty& B,
                              std::uint16_t kB, const double* n) const
{
    if (Handing(kA) == Handing(kB))
        return false;
    // Where a body's points were not measured at the node, they meet.
    if (A.Extent[0] > A.Extent[3] || B.Extent[0] > B.Extent[3])
        return false;
    // The gap between the two boxes: along a normal tilted at a body's edge
    // the sheet's box, as wide as the node's cells, would reach across it.
    const double gap = BoxGap(A, B);
    // A pair that closes that gap within the step meets now: met only once
    // touching, a fast block's face went past a line's nodes in one step.
    double closing = 0.0;
    if (A.Mass > 0.0 && B.Mass > 0.0)
        for (int d = 0; d < 3; ++d)
            closing += (A.Momentum[d] / A.Mass - B.Momentum[d] / B.Mass) * n[d];
    return !(gap < m_HandTouch + std::max(0.0, closing) * DTxValue);
}

unsigned CMPMContact::ManyPairStates(CContactProperty* cp, CContactGridNodeProperty* (&s)[8],
                                     std::uint16_t (&key)[8]) const
{
    // The components that may meet here, those that hand their exchanges
    // on last (each group in the map's order): the other bodies meet one
    // another first, and a membrane between them then takes their motion
    // with what little its mass asks of them (met first, it carried the
    // bodies' whole exchange to their points, an inelastic collision of
    // their layers: two steel blocks pressing a strip kept 4 % of their
    // energy).
    StateMap& map = cp->Map;
    unsigned count = 0;
    for (int last = 0; last < 2; ++last)
        for (std::uint16_t k = map.begin(); k < map.end(); ++k) {
            CContactGridNodeProperty* q = map.GetValue(k);
            if (!q->MayContact || !q->Normal || !(q->Mass > 0.0) || Handing(map.GetKey(k)) != (last == 1))
                continue;
            if (count == 8)
                return 9;
            s[count] = q;
            key[count++] = map.GetKey(k);
        }
    return count;
}

bool CMPMContact::Bridged(CContactGridNodeProperty* const (&s)[8], const std::uint16_t (&key)[8], unsigned count,
                          unsigned i, unsigned j, const double* n) const
{
    const CContactGridNodeProperty& A = *s[i];
    const CContactGridNodeProperty& B = *s[j];
    // What the two close along n within the step.
    double closing = 0.0;
    for (int d = 0; d < 3; ++d)
        closing += (A.Momentum[d] / A.Mass - B.Momentum[d] / B.Mass) * n[d];
    // Each meets the structure from m_HandTouch away (HandedApart): met so
    // on both sides, the two would be held twice that apart, short of their
    // own meeting gap.
    const double reach = 2.0 * m_HandTouch + kMeetingGap * m_CellSize + std::max(0.0, closing) * DTxValue;
    for (unsigned k = 0; k < count; ++k)
        if (k != i && k != j && Handing(key[k]) && BoxGap(A, *s[k]) + BoxGap(*s[k], B) < reach)
            return true;
    return false;
}

bool CMPMContact::PairwiseExchange(CGridPoint* node, CContactProperty* cp, bool met, bool correctForce, unsigned id)
{
    CContactGridNodeProperty* s[8];
    std::uint16_t key[8];
    const unsigned count = ManyPairStates(cp, s, key);
    if (count > 8)
        return false;
    const bool con[3] = {node->IsConstrained(0), node->IsConstrained(1), node->IsConstrained(2)};
    if (!met)
        cp->PairsMet = 0;
    // Two bodies whose points' extents are known meet here only where their
    // points touch, as at a node of two (ContactOnlyWhereTouching; once met,
    // they stay so while they approach): met across their gap, two blocks
    // with a strip between them peaked at 1.145 of the start under USF where
    // alone they reach 1.11. A structure between two such bodies that close
    // on it (Bridged) meets neither until they meet (squeezed): met from a
    // tenth of a cell on each side, it held them apart and handed the one's
    // momentum on to the other, an inelastic meeting (two blocks at +-40 m/s
    // kept 0.48 of their energy).
    const bool byTouch = !met && ContactOnlyWhereTouching && DistanceType == 0 && id != kNoNode;
    const bool metBefore = byTouch && id < m_MetBefore.size() && m_MetBefore[id];
    bool touchMet = false;
    unsigned squeezed = 0;
    const bool holdPairs = PointRulesForParticlePairsOnly && m_GatherStressForce && DistanceType == 0;
    // Pair after pair, as long as one still approaches (each exchange can
    // set another pair approaching): a few sweeps settle the bodies a node
    // holds, and each sweep only takes energy out.
    for (int sweep = 0; sweep < (met ? 1 : 4); ++sweep) {
        bool exchanged = false;
        unsigned bit = 0;
        for (unsigned i = 0; i < count; ++i)
            for (unsigned j = i + 1; j < count; ++j, ++bit) {
                const std::uint32_t mask = 1u << bit;
                // The repetition leaves out the pairs that hand their exchange
                // on: the bodies they meet strain by their own motion there.
                if (met && (!(cp->PairsMet & mask) || Handing(key[i]) || Handing(key[j])))
                    continue;
                CContactGridNodeProperty& A = *s[i];
                CContactGridNodeProperty& B = *s[j];
                double n[3];
                if (!ManyPairNormal(A, B, key[i], key[j], n))
                    continue;
                const double D = PairDifferenceAlong(A, A.Momentum, B, B.Momentum, n, con);
                const bool approach = D > kEps * (std::fabs(D) + A.Mass + B.Mass);
                // Two particle bodies beside a structure are held while
                // their points' stresses press them together and their
                // points approach (or, where the points are not known at
                // the node, touch), as at a node of the two alone.
                bool held = !met && !approach && holdPairs && !Handing(key[i]) && !Handing(key[j]) &&
                            ParticlesOnly(key[i]) && ParticlesOnly(key[j]) && !A.ConstantRigid &&
                            !B.ConstantRigid && PressedTogether(A, B, n, con, D);
                if (held) {
                    const bool touching = GapAlong(A, B, n) < m_HandTouch;
                    const std::size_t ci = static_cast<std::size_t>(
                        std::lower_bound(ContactNodes.begin(), ContactNodes.end(), id) - ContactNodes.begin());
                    if (PointsJudge(ci, A, B))
                        held = PointsApproach(ci, A, B, n) && (touching || PointsApproach(ci, A, B, n, true));
                    else
                        held = touching;
                }
                if (!met && ((!approach && !held) || HandedApart(A, key[i], B, key[j], n)))
                    continue;
                const bool touchJudged = byTouch && !Handing(key[i]) && !Handing(key[j]) && !A.ConstantRigid &&
                                         !B.ConstantRigid &&
                                         !(ParticlePairsKeepVelocity && ParticlesOnly(key[i]) && ParticlesOnly(key[j]));
                if (touchJudged && !metBefore && !(GapAlong(A, B, n) < kMeetingGap * m_CellSize)) {
                    if (Bridged(s, key, count, i, j, n))
                        squeezed |= (1u << i) | (1u << j);
                    continue;
                }
                // A structure the two close on waits for their meeting.
                if (Handing(key[i]) != Handing(key[j]) && (squeezed & ((1u << i) | (1u << j))) != 0)
                    continue;
                touchMet = touchMet || touchJudged;
                exchanged = true;
                cp->ContactFlag = true;
                cp->PairsMet |= mask;
                const bool handA = !met && Handing(key[j]) && !Handing(key[i]);
                const bool handB = !met && Handing(key[i]) && !Handing(key[j]);
                for (int d = 0; d < 3; ++d) {
                    if (con[d])
                        continue;
                    A.Momentum[d] -= D * n[d];
                    B.Momentum[d] += D * n[d];
                    if (handA)
                        A.Handed[d] -= D * n[d];
                    if (handB)
                        B.Handed[d] += D * n[d];
                    if (correctForce && DTxValue != 0.0) {
                        A.Force[d] -= D * n[d] / DTxValue;
                        B.Force[d] += D * n[d] / DTxValue;
                    }
                }
            }
        if (!exchanged)
            break;
    }
    if (touchMet)
        m_MetNowList.push_back(id);
    return true;
}

void CMPMContact::PairwiseForce(CGridPoint* node, CContactProperty* cp, double dt)
{
    CContactGridNodeProperty* s[8];
    std::uint16_t key[8];
    const unsigned count = ManyPairStates(cp, s, key);
    if (count > 8)
        return;
    const bool con[3] = {node->IsConstrained(0), node->IsConstrained(1), node->IsConstrained(2)};
    unsigned bit = 0;
    for (unsigned i = 0; i < count; ++i)
        for (unsigned j = i + 1; j < count; ++j, ++bit) {
            if (!(cp->PairsMet & (1u << bit)))
                continue;
            CContactGridNodeProperty& A = *s[i];
            CContactGridNodeProperty& B = *s[j];
            double n[3];
            if (!ManyPairNormal(A, B, key[i], key[j], n))
                continue;
            // The force that keeps the pair's normal velocities alike
            // (never a pull), as at a node of two.
            const double Fn = PairDifferenceAlong(A, A.Force, B, B.Force, n, con);
            if (Fn > 0.0)
                ApplyPairForce(node, &A, &B, key[i], key[j], n, Fn, dt);
        }
}

void CMPMContact::DistanceRuleExchange(CDomain* domain, bool bardenhagen)
{
    CGrid* grid = domain->Grid;
    DistancePass(domain);
    const double limit = MinDistance * grid->MeanCellSize;
    for (unsigned id : ContactNodes) {
        CGridPoint* node = grid->Nodes[id];
        CContactProperty* cp = node->GetContactProp();
        if (!cp || !cp->ContactFlag || cp->ContactComs != 2)
            continue;
        CContactGridNodeProperty *A, *B;
        std::uint16_t kA = 0, kB = 0;
        if (!PairOf(cp->Map, A, B, kA, kB))
            continue;
        const double gap = -A->ContactValue - B->ContactValue;
        if (limit < gap) {
            cp->ContactFlag = false;
        } else {
            if (bardenhagen)
                SetPair(kA, kB);
            if (m_PlainExchange)
                CMPMContact::ComponentContactAdjustMomentum2(A, B, cp->DetMomentum, node->IsConstrained(0),
                                                             node->IsConstrained(1), node->IsConstrained(2));
            else
                ComponentContactAdjustMomentum2(A, B, cp->DetMomentum, node->IsConstrained(0),
                                                node->IsConstrained(1), node->IsConstrained(2));
        }
    }
}

void CMPMContact::DistancePass(CDomain* domain)
{
    CGrid* grid = domain->Grid;
    auto visit = [&](const double* x, unsigned cellIndex, std::uint16_t com, double r) {
        if (cellIndex >= grid->NumCell)
            return;
        const CBrickCell* cell = grid->Cells[cellIndex];
        if (!cell || !cell->ContactFlag)
            return;
        for (int k = 0; k < 8; ++k) {
            CGridPoint* n = grid->Nodes[cell->Node[k]];
            CContactProperty* cp = n ? n->GetContactProp() : nullptr;
            if (!cp || !cp->ContactFlag)
                continue;
            CContactGridNodeProperty* s = cp->Map.find(com);
            if (!s || !s->MayContact || !s->Normal)
                continue;
            double d = r;
            for (int a = 0; a < 3; ++a)
                d += (x[a] - n->Position[a]) * s->Normal[a];
            s->ContactValue = std::max(s->ContactValue, d);
        }
    };
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        CBody& body = *domain->Bodies[b];
        if (body.Deactive)
            continue;
        if (body.ElementType == 1 || body.ElementType == 2) {
            for (CMPMFENode& node : body.Nodes)
                if (node.ElementCount >= 1 && !node.OutOfGrid)
                    visit(node.Position, node.Cell, body.ComIDForContact, 0.0);
        }
        if (body.ElementType == 101) {
            for (std::uint32_t i : body.SurfaceNodes) {
                if (i >= body.Nodes.size())
                    continue;
                CMPMFENode& node = body.Nodes[i];
                if (node.ElementCount >= 1 && !node.OutOfGrid)
                    visit(node.Position, node.Cell, body.ComIDForContact, 0.0);
            }
        }
        if (body.ElementType == 101)
            HexahedronFacePass(domain, body);
        if (body.ElementType == 0 || body.ElementType == 101) {
            for (CParticle& p : body.Particles) {
                if (p.Eroded || p.OutOfGrid)
                    continue;
                const double r = DistanceType == 2 ? 0.5 * std::cbrt(p.Volume) : 0.0;
                visit(p.Position, p.Cell, ComponentOf(p, body), r);
            }
        }
    }
}
