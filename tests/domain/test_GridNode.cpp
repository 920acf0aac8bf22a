#include "domain/BrickCell.h"
#include "domain/GridNode.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// A one-sided node stops motion into its wall only; a fixed node holds its
// constrained directions whatever their sign.
TEST(GridNodeRules, OneSidedNodeStopsMotionIntoTheWallOnly)
{
    struct Case {
        std::uint8_t mode;
        double momentum;
        double expected;
    };
    const Case cases[] = {
        {CGridPoint::AxisWallAbove, -1.0, -1.0}, {CGridPoint::AxisWallAbove, +1.0, 0.0},
        {CGridPoint::AxisWallBelow, -1.0, 0.0},  {CGridPoint::AxisWallBelow, +1.0, +1.0},
        {CGridPoint::AxisWallAbove, 0.0, 0.0},   {CGridPoint::AxisFixed, -1.0, 0.0},
    };
    for (const Case& c : cases) {
        CGridNodeForNoContact node;
        node.Mode[0] = c.mode;
        CGridNodeProperty* p = node.FirstGetGridNodeByCom(1, false, false);
        p->Momentum[0] = c.momentum;
        p->Momentum[1] = 5.0; // unconstrained, never touched
        node.ApplyBoundaryConditions();
        EXPECT_EQ(p->Momentum[0], c.expected) << "mode " << int(c.mode) << " momentum " << c.momentum;
        EXPECT_EQ(p->Momentum[1], 5.0);
    }
}

// A one-sided wall acts only when the node's free motion since mapping
// would enter it. A held axis is a plane of symmetry: no momentum and no
// force along it. When the force pulls a node off its wall but the mapped
// momentum still points into it, the wall keeps the node and its force
// takes that momentum (the node's momentum change since the mapping).
TEST(GridNodeRules, HeldAxisKeepsNoMomentumAndNoForce)
{
    struct Case {
        const char* what;
        std::uint8_t mode;
        double mapped, force;
        double momentum, effective;
    };
    const double dt = 0.5;
    const Case cases[] = {
        // Wall above (x-high face): motion in +x is stopped.
        {"moving away, pulled back, stays away", CGridPoint::AxisWallAbove, -1.0, 1.0, -0.5, 1.0},
        {"moving away, pulled back past the wall", CGridPoint::AxisWallAbove, -1.0, 4.0, 0.0, 0.0},
        {"resting, pushed into the wall", CGridPoint::AxisWallAbove, 0.0, 3.0, 0.0, 0.0},
        {"arriving, pushed back out", CGridPoint::AxisWallAbove, 1.0, -4.0, -1.0, -4.0},
        {"arriving, pushed on", CGridPoint::AxisWallAbove, 1.0, 1.0, 0.0, 0.0},
        {"arriving, pulled off too weakly", CGridPoint::AxisWallAbove, 1.0, -1.0, 0.0, -2.0},
        {"wall below, arriving", CGridPoint::AxisWallBelow, -1.0, 0.0, 0.0, 0.0},
        {"wall below, leaving", CGridPoint::AxisWallBelow, 1.0, -1.0, 0.5, -1.0},
        {"fixed, arriving", CGridPoint::AxisFixed, 3.0, 7.0, 0.0, 0.0},
        {"fixed, pulled off", CGridPoint::AxisFixed, 3.0, -7.0, 0.0, 0.0},
        {"free", CGridPoint::AxisFree, 1.0, 2.0, 2.0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGridNodeForNoContact node;
        node.Mode[0] = c.mode;
        CGridNodeProperty* p = node.FirstGetGridNodeByCom(0, false, false);
        p->Momentum[0] = c.mapped;
        node.ApplyBoundaryConditions();
        p->Force[0] = c.force;
        node.IntegrateMomentum(dt);
        EXPECT_DOUBLE_EQ(p->Momentum[0], c.momentum);
        EXPECT_DOUBLE_EQ(p->Force[0], c.effective);
    }
}

// A node its one-sided wall stopped rests on the wall: until an integration
// lets it go, the rules hold its momentum along that axis whatever the sign
// (the remapped momentum of the same step, the mapped one of the next), as
// the particles it moved did not move along that axis. A step in which no
// particle reached the node ends its rest.
template <class Node> void RestOnTheWallThroughSteps()
{
    Node node;
    node.Mode[0] = CGridPoint::AxisWallBelow;
    node.Mode[1] = CGridPoint::AxisWallBelow;
    auto map = [&](double mx, double my) {
        CGridNodeProperty* p = node.FirstGetGridNodeByCom(0, false, false);
        p->Mass = 1.0;
        p->Momentum[0] = mx;
        p->Momentum[1] = my;
        return p;
    };
    const double dt = 0.5;
    // Arriving on x, leaving on y.
    CGridNodeProperty* p = map(-1.0, 0.5);
    node.ApplyBoundaryConditions();
    node.IntegrateMomentum(dt);
    EXPECT_EQ(p->Momentum[0], 0.0);
    EXPECT_EQ(p->Momentum[1], 0.5);
    EXPECT_EQ(p->OnWall, 1u);
    // The remapped momentum of the step: x held either way, y one-sided.
    p->Momentum[0] = 0.3;
    p->Momentum[1] = 0.2;
    node.ApplyBoundaryConditions();
    EXPECT_EQ(p->Momentum[0], 0.0);
    EXPECT_EQ(p->Momentum[1], 0.2);

    // Next step: still resting on x until the integration pulls it off.
    node.Clear(false);
    p = map(0.3, 0.2);
    EXPECT_EQ(p->OnWall, 1u);
    node.ApplyBoundaryConditions();
    EXPECT_EQ(p->Momentum[0], 0.0);
    p->Force[0] = 2.0;
    node.IntegrateMomentum(dt);
    EXPECT_DOUBLE_EQ(p->Momentum[0], 0.3 + dt * 2.0);
    EXPECT_EQ(p->OnWall, 0u);
    p->Momentum[0] = 0.3;
    node.ApplyBoundaryConditions();
    EXPECT_EQ(p->Momentum[0], 0.3);

    // Stopped again, then a step without particles: no rest after it.
    node.Clear(false);
    p = map(-1.0, 0.0);
    node.ApplyBoundaryConditions();
    node.IntegrateMomentum(dt);
    EXPECT_EQ(p->OnWall, 1u);
    node.Clear(false);
    node.Clear(false);
    p = map(0.3, 0.0);
    node.ApplyBoundaryConditions();
    EXPECT_EQ(p->Momentum[0], 0.3);
}

TEST(GridNodeRules, NodeStoppedByItsOneSidedWallRestsOnItUntilLetGo)
{
    {
        SCOPED_TRACE("no contact");
        RestOnTheWallThroughSteps<CGridNodeForNoContact>();
    }
    {
        SCOPED_TRACE("contact");
        RestOnTheWallThroughSteps<CGridNodeForContact>();
    }
}

TEST(GridNodeRules, FixedNodeKeepsMomentumAndReportsReaction)
{
    CGridNodeForNoContact node;
    node.Mode[1] = CGridPoint::AxisFixed;
    CGridNodeProperty* p = node.FirstGetGridNodeByCom(0, false, false);
    p->Momentum[0] = 1.0;
    p->Momentum[1] = 0.0;
    p->Force[0] = 4.0;
    p->Force[1] = 7.0;

    double reaction[3] = {1.0, 1.0, 1.0};
    node.ConstraintForce(reaction);
    EXPECT_EQ(reaction[0], 1.0);
    EXPECT_EQ(reaction[1], 1.0 - 7.0);
    EXPECT_EQ(reaction[2], 1.0);

    node.IntegrateMomentum(0.5);
    EXPECT_EQ(p->Momentum[0], 1.0 + 0.5 * 4.0);
    EXPECT_EQ(p->Momentum[1], 0.0);
    EXPECT_EQ(p->Force[1], 0.0);

    node.ApplyBoundaryConditions();
    EXPECT_EQ(p->Momentum[1], 0.0);
    EXPECT_EQ(p->Momentum[0], 3.0);
}

// A one-sided node gives its face a reaction while it rests on its wall and
// is pushed into it, none while it moves away or is pulled off.
TEST(GridNodeRules, OneSidedNodeReactsOnlyWhileItsWallHoldsIt)
{
    struct Case {
        double momentum, force, reaction;
    };
    const Case cases[] = {{0.0, -3.0, 3.0}, {0.0, 3.0, 0.0}, {1.0, -3.0, 0.0}};
    for (const Case& c : cases) {
        CGridNodeForNoContact node;
        node.Mode[2] = CGridPoint::AxisWallBelow;
        CGridNodeProperty* p = node.FirstGetGridNodeByCom(0, false, false);
        p->Momentum[2] = c.momentum;
        p->Force[2] = c.force;
        double out[3] = {0, 0, 0};
        node.ConstraintForce(out);
        EXPECT_EQ(out[2], c.reaction) << c.momentum << " " << c.force;
    }
}

TEST(GridNodeRules, RulesIgnoreAPropertyWithoutParticles)
{
    CGridNodeForNoContact node;
    node.Mode[0] = CGridPoint::AxisFixed;
    CGridNodeProperty* p = node.GetGridNodeByCom(0);
    p->Momentum[0] = 2.0;
    p->Force[0] = 1.0;
    node.ApplyBoundaryConditions();
    node.IntegrateMomentum(1.0);
    double out[3] = {0, 0, 0};
    node.ConstraintForce(out);
    EXPECT_EQ(p->Momentum[0], 2.0);
    EXPECT_EQ(p->Force[0], 1.0);
    EXPECT_EQ(out[0], 0.0);
}

TEST(GridNodeRules, LMPMMovesTheNodeOnlyAboveTheCutOff)
{
    for (double mass : {0.5, 2.0}) {
        CGridNodeForNoContact node;
        node.Position[0] = 1.0;
        CGridNodeProperty* p = node.FirstGetGridNodeByCom(0, false, false);
        p->Mass = mass;
        p->Momentum[0] = 4.0;
        node.IntegrateMomentumForLMPM(0.1, 1.0);
        if (mass > 1.0)
            EXPECT_DOUBLE_EQ(node.Position[0], 1.0 + 0.1 * 4.0 / mass);
        else
            EXPECT_EQ(node.Position[0], 1.0);
    }
}

TEST(GridNodeNoContact, ClearWithRemoveCheck)
{
    CGridNodeForNoContact node;
    EXPECT_TRUE(node.Clear(true)); // nothing mapped: may be removed
    CGridNodeProperty* p = node.FirstGetGridNodeByCom(9, true, true);
    EXPECT_TRUE(p->ParticleExist && p->FailureParticleExist && p->ConstantRigid);
    EXPECT_EQ(node.GetGridNodeByCom(3), p);
    EXPECT_EQ(node.GenerallyGetGridNodeByCom(3), p);
    p->Mass = 2.0;
    EXPECT_FALSE(node.Clear(true)); // stays, reset
    EXPECT_EQ(p->Mass, 0.0);
    EXPECT_FALSE(p->ParticleExist);
    EXPECT_TRUE(node.Clear(false));
}

TEST(GridNodeProperty, AssignmentKeepsDofIds)
{
    CGridNodeProperty a, b;
    a.Mass = 1.5;
    a.ShapeMass = 7.0;
    a.Momentum[2] = 3.0;
    a.DofID[0] = 11;
    b.DofID[0] = 4;
    b = a;
    EXPECT_EQ(b.Mass, 1.5);
    EXPECT_EQ(b.ShapeMass, 7.0);
    EXPECT_EQ(b.Momentum[2], 3.0);
    EXPECT_EQ(b.DofID[0], 4u);
}

TEST(GridNodeContact, SecondBodySwitchesToTheMapKeepingEarlierData)
{
    CGridNodeForContact node;
    CGridNodeProperty* p3 = node.FirstGetGridNodeByCom(3, false, false);
    p3->Mass = 1.25;
    p3->ShapeMass = 100.0;
    p3->Momentum[0] = 2.0;
    p3->DofID[1] = 17;
    EXPECT_EQ(node.FirstGetGridNodeByCom(3, false, false), p3);
    EXPECT_EQ(node.GetContactProp(), nullptr);

    // Single-body lookups.
    EXPECT_EQ(node.GenerallyGetGridNodeByCom(5), nullptr);
    EXPECT_EQ(node.GetGridNodeByCom(5), p3);

    CGridNodeProperty* p5 = node.FirstGetGridNodeByCom(5, true, false);
    ASSERT_NE(node.GetContactProp(), nullptr);
    auto& map = node.GetContactProp()->Map;
    ASSERT_EQ(map.size(), 2);
    EXPECT_EQ(map.GetKey(0), 3);
    EXPECT_EQ(map.GetKey(1), 5);
    EXPECT_EQ(map.GetValue(0)->Mass, 1.25);
    EXPECT_EQ(map.GetValue(0)->ShapeMass, 100.0);
    EXPECT_EQ(map.GetValue(0)->Momentum[0], 2.0);
    EXPECT_EQ(map.GetValue(0)->DofID[1], 17u);
    EXPECT_TRUE(map.GetValue(0)->ParticleExist);
    EXPECT_TRUE(p5->FailureParticleExist);
    EXPECT_EQ(map.capacity, 2);

    // A third component grows the map by one entry; everything moves whole.
    static_cast<CContactGridNodeProperty*>(p5)->PrePrepareForContact();
    static_cast<CContactGridNodeProperty*>(p5)->Normal[2] = -1.0;
    static_cast<CContactGridNodeProperty*>(p5)->ContactValue = 0.5;
    p5->ShapeMass = 9.0;
    node.FirstGetGridNodeByCom(8, false, false);
    EXPECT_EQ(map.capacity, 3);
    EXPECT_EQ(map.size(), 3);
    CContactGridNodeProperty* moved = map.GetValue(1);
    ASSERT_NE(moved->Normal, nullptr);
    EXPECT_EQ(moved->Normal[2], -1.0);
    EXPECT_EQ(moved->ContactValue, 0.5);
    EXPECT_EQ(moved->ShapeMass, 9.0);
    EXPECT_EQ(map.GetValue(0)->DofID[1], 17u);

    EXPECT_EQ(node.GenerallyGetGridNodeByCom(5), moved);
    EXPECT_EQ(node.GetGridNodeByCom(3), map.GetValue(0));
}

TEST(GridNodeContact, ClearCycles)
{
    CGridNodeForContact node;
    EXPECT_TRUE(node.Clear(true)); // never reached
    EXPECT_EQ(node.GenerallyGetGridNodeByCom(0), nullptr);

    // Single body holding a particle: reset, stays.
    node.FirstGetGridNodeByCom(2, false, false)->Mass = 1.0;
    EXPECT_FALSE(node.Clear(true));
    EXPECT_EQ(node.FirstCom, -1);
    ASSERT_NE(node.SingleProp, nullptr);
    EXPECT_EQ(node.SingleProp->Mass, 0.0);
    // The kept property holds no particle now: it may go.
    EXPECT_TRUE(node.Clear(true));
    // A plain reset frees an empty single property.
    EXPECT_TRUE(node.Clear(false));
    EXPECT_EQ(node.SingleProp, nullptr);

    // Map mode holding particles: emptied, stays, and keeps its arrays.
    node.FirstGetGridNodeByCom(2, false, false);
    CGridNodeProperty* second = node.FirstGetGridNodeByCom(4, true, true);
    second->Mass = 3.0;
    second->Force[1] = 2.0;
    second->DofID[0] = 9;
    CContactGridNodeProperty* kept = node.ContactProp->Map.GetValue(1);
    kept->PrePrepareForContact();
    kept->Normal[0] = 1.0;
    kept->MayContact = true;
    kept->ContactValue = 4.0;
    EXPECT_FALSE(node.Clear(true));
    ASSERT_NE(node.ContactProp, nullptr);
    EXPECT_EQ(node.ContactProp->Map.size(), 0);
    EXPECT_EQ(node.ContactProp->Map.capacity, 2);
    CContactGridNodeProperty* const slots = node.ContactProp->Map.values;

    // The next step's components reuse the slots, every value cleared as in
    // a new entry (nothing of the earlier step's second component survives).
    node.FirstGetGridNodeByCom(5, false, false);
    CGridNodeProperty* reused = node.FirstGetGridNodeByCom(6, false, false);
    ASSERT_EQ(node.ContactProp->Map.size(), 2);
    EXPECT_EQ(node.ContactProp->Map.values, slots);
    EXPECT_EQ(node.ContactProp->Map.GetKey(1), 6);
    EXPECT_EQ(reused, static_cast<CGridNodeProperty*>(kept));
    EXPECT_EQ(kept->Mass, 0.0);
    EXPECT_EQ(kept->Force[1], 0.0);
    EXPECT_EQ(kept->DofID[0], 0u);
    EXPECT_TRUE(kept->ParticleExist);
    EXPECT_FALSE(kept->FailureParticleExist);
    EXPECT_FALSE(kept->ConstantRigid);
    EXPECT_EQ(kept->Normal, nullptr);
    EXPECT_FALSE(kept->MayContact);
    EXPECT_EQ(kept->ContactValue, -DBL_MAX);
    EXPECT_FALSE(node.Clear(true));

    // Next step one body only: the stale contact record beside it is freed.
    node.FirstGetGridNodeByCom(7, false, false);
    EXPECT_FALSE(node.Clear(true));
    EXPECT_EQ(node.ContactProp, nullptr);
}

TEST(GridNodeContact, RulesApplyToEveryMapEntry)
{
    CGridNodeForContact node;
    node.Mode[2] = CGridPoint::AxisFixed;
    CGridNodeProperty* a = node.FirstGetGridNodeByCom(1, false, false);
    (void)a;
    CGridNodeProperty* b = node.FirstGetGridNodeByCom(2, false, false);
    CGridNodeProperty* a2 = node.GetGridNodeByCom(1);
    a2->Momentum[2] = 1.0;
    b->Momentum[2] = -1.0;
    a2->Force[2] = 3.0;
    b->Force[2] = 5.0;
    double out[3] = {0, 0, 0};
    node.ConstraintForce(out);
    EXPECT_EQ(out[2], -8.0);
    node.ApplyBoundaryConditions();
    EXPECT_EQ(a2->Momentum[2], 0.0);
    EXPECT_EQ(b->Momentum[2], 0.0);
}

// Many components at one node: keys are 16-bit and so are count and capacity.
TEST(GridNodeContact, ThreeHundredComponentsAtOneNode)
{
    CGridNodeForContact node;
    for (unsigned c = 0; c < 300; ++c)
        node.FirstGetGridNodeByCom(static_cast<std::uint16_t>(c), false, false)->Mass = c;
    auto& map = node.ContactProp->Map;
    ASSERT_EQ(map.size(), 300);
    for (unsigned c = 0; c < 300; ++c) {
        EXPECT_EQ(map.GetKey(static_cast<std::uint16_t>(c)), c);
        EXPECT_EQ(map.GetValue(static_cast<std::uint16_t>(c))->Mass, double(c));
    }
    EXPECT_FALSE(node.Clear(true));
}

TEST(ContactGridNodeProperty, ClearAndAssignment)
{
    CContactGridNodeProperty a;
    EXPECT_EQ(a.ContactValue, -DBL_MAX);
    a.PrePrepareForContact();
    a.Normal[0] = 1.0;
    a.MayContact = true;
    CContactGridNodeProperty b;
    b = a; // normal by value
    ASSERT_NE(b.Normal, nullptr);
    EXPECT_NE(b.Normal, a.Normal);
    EXPECT_EQ(b.Normal[0], 1.0);
    EXPECT_TRUE(b.MayContact);
    a.ContactValue = 3.0;
    a.Clear();
    EXPECT_EQ(a.Normal, nullptr);
    EXPECT_FALSE(a.MayContact);
    EXPECT_EQ(a.ContactValue, -DBL_MAX);

    // The normal is the property's own: copies and moves point at their own
    // store, and a normal given again starts from zero.
    CContactGridNodeProperty c(b);
    ASSERT_NE(c.Normal, nullptr);
    EXPECT_NE(c.Normal, b.Normal);
    EXPECT_EQ(c.Normal[0], 1.0);
    CContactGridNodeProperty d;
    d.TakeFrom(c);
    ASSERT_NE(d.Normal, nullptr);
    EXPECT_NE(d.Normal, c.Normal);
    EXPECT_EQ(d.Normal[0], 1.0);
    EXPECT_EQ(c.Normal, nullptr);
    c.PrePrepareForContact();
    ASSERT_NE(c.Normal, nullptr);
    EXPECT_EQ(c.Normal[0], 0.0);
}

TEST(ThermalGridNode, WeightsAndClear)
{
    CThermalGridNodeForNoContact node;
    node.Temperature = 5.0;
    node.Weight = 1e-20;
    node.Fcond = 3.0;
    node.InitialFcond();
    EXPECT_EQ(node.Fcond, 0.0);
    node.InitialTemperature();
    EXPECT_EQ(node.Temperature, 0.0);
    EXPECT_EQ(node.Weight, 0.0);

    node.Temperature = 600.0;
    node.Weight = 2.0;
    node.InitialTemperature();
    EXPECT_EQ(node.Temperature, 300.0);

    node.Fcond = 1.0;
    CGridPoint* base = &node;
    EXPECT_TRUE(base->Clear(true));
    EXPECT_EQ(node.Temperature, 0.0);
    EXPECT_EQ(node.Fcond, 0.0);

    CThermalGridNodeForContact cnode;
    cnode.Weight = 4.0;
    static_cast<CGridPoint&>(cnode).FirstGetGridNodeByCom(1, false, false);
    EXPECT_FALSE(static_cast<CGridPoint&>(cnode).Clear(true));
    EXPECT_EQ(cnode.Weight, 0.0);
}

TEST(GridPointBase, DefaultOperationsAndFdmNode)
{
    CGridForFdm node;
    CGridPoint& p = node;
    EXPECT_EQ(p.GetContactProp(), nullptr);
    EXPECT_TRUE(p.Clear(false));
    EXPECT_EQ(p.FirstGetGridNodeByCom(1, true, true), nullptr);
    EXPECT_EQ(p.GetGridNodeByCom(1), nullptr);
    EXPECT_EQ(p.GenerallyGetGridNodeByCom(1), nullptr);
    double out[3] = {1, 2, 3};
    p.ConstraintForce(out);
    EXPECT_EQ(out[1], 2.0);
    EXPECT_TRUE(p.IsFree());
}

TEST(BrickCell, ClearAndFragmentRecord)
{
    CBrickCell cell;
    EXPECT_FALSE(cell.HasParticle);
    EXPECT_EQ(cell.OverlapMark, nullptr);
    EXPECT_EQ(cell.Frag, nullptr);
    cell.HasParticle = true;
    cell.ContactFlag = true;
    cell.Mass = 2.0;
    cell.SoundSpeed = 3.0;
    cell.Boundary[1] = true;
    cell.Clear();
    EXPECT_FALSE(cell.HasParticle || cell.ContactFlag);
    EXPECT_EQ(cell.Mass, 0.0);
    EXPECT_EQ(cell.SoundSpeed, 0.0);
    EXPECT_TRUE(cell.Boundary[1]); // face flags survive the per-step reset

    CStaFrag f;
    f.initial();
    EXPECT_EQ(f.ID, -1);
    EXPECT_EQ(f.Count, 0u);
}

} // namespace
