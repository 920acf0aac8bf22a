// Grid contact: set-up from the input, restart record, contact normal and
// momentum exchange at a node, release by distance, friction in the force
// pass, and the two variants.

#include "solver/SolverHarness.h"

#include "domain/GZFile.h"
#include "solver/Contact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>

using namespace solvertest;

namespace {

// A built model of three rigid materials and the given bodies, contact on.
struct ContactSetup
{
    Harness h;
    std::unique_ptr<CMPMContact> contact;

    explicit ContactSetup(unsigned components = 2)
    {
        h.SetGrid({0, 0, 0}, {4, 4, 4}, 1.0);
        h.SetComponents(components);
        h.Input.Contact["enable"] = 1;
    }
    bool Init(CMPMContact* c = new CMPMContact)
    {
        contact.reset(c);
        if (!h.Build())
            return false;
        testing::internal::CaptureStdout();
        contact->Initial(&h.Input, h.Domain.get());
        Output = testing::internal::GetCapturedStdout();
        return true;
    }
    std::string Output;
};

std::string TempPath()
{
    char name[] = "/tmp/orvantide_contactXXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    std::remove(name);
    return std::string(name) + ".xq";
}

} // namespace

TEST(ContactSetup, SettingsFromTheInput)
{
    {
        ContactSetup s;
        s.h.AddRigid(1000);
        s.h.AddBlock(Block(1, 1, {1, 1, 1}, {1.5, 1.5, 1.5}, 0.5));
        ASSERT_TRUE(s.Init());
        const CMPMContact& c = *s.contact;
        EXPECT_FALSE(c.AutoNormalVectorWeight);
        ASSERT_EQ(c.ComWeight.size(), 3u);
        EXPECT_EQ(c.ComWeight[0], -16000);
        EXPECT_EQ(c.ComWeight[1], 0);
        EXPECT_EQ(c.ComWeight[2], 0);
        EXPECT_EQ(c.DistanceType, 0);
        EXPECT_EQ(c.MinDistance, 0.0);
        EXPECT_FALSE(c.ContactTimeStep);
        EXPECT_FALSE(c.RecordContactForce);
        EXPECT_FALSE(c.ExcludeFailureNormal);
        // No body in component 0 or 2: material 0 (no friction).
        ASSERT_EQ(c.ComponentMaterial.size(), 3u);
        EXPECT_EQ(c.ComponentMaterial[0], 0);
        EXPECT_EQ(c.ComponentMaterial[1], 1);
        EXPECT_EQ(c.ComponentMaterial[2], 0);
        EXPECT_EQ(c.FrictionOf(0, 1), 0.0);
    }
    struct Case
    {
        double type, minDistance;
        std::uint8_t distanceType;
        double used;
        bool message;
    };
    const Case cases[] = {{3, 0, 0, 0, false}, {-1, 0, 0, 0, false}, {1, 0.2, 1, 0.5, true}, {2, -3, 2, 0, false},
                          {1, 0.7, 1, 0.7, false}};
    for (const Case& k : cases) {
        ContactSetup s;
        s.h.Input.Contact["distance_type"] = k.type;
        s.h.Input.Contact["min_distance"] = k.minDistance;
        ASSERT_TRUE(s.Init());
        EXPECT_EQ(s.contact->DistanceType, k.distanceType);
        EXPECT_EQ(s.contact->MinDistance, k.used);
        EXPECT_EQ(s.Output == "MinBoundaryDistance was reset to 0.5 because the ContactDistanceType is 1\n", k.message);
    }
    {
        ContactSetup s;
        s.h.Input.Contact["failure_to_component"] = 1;
        s.h.Input.Contact["normal_vector_excluding_failure_particle"] = 0;
        s.h.Input.Contact["record_contact_force"] = 1;
        s.h.Input.Contact["contact_time_step"] = 1;
        ASSERT_TRUE(s.Init());
        EXPECT_TRUE(s.contact->FailureToComponent);
        EXPECT_TRUE(s.contact->ExcludeFailureNormal);
        EXPECT_TRUE(s.contact->RecordContactForce);
        EXPECT_TRUE(s.contact->ContactTimeStep);
    }
}

TEST(ContactSetup, WeightsFrictionAndOneComponent)
{
    // Computed weights: three materials ranked in input order (equal keys),
    // components 1 and 2 of materials 3 and 1.
    {
        ContactSetup s;
        for (int m = 0; m < 3; ++m)
            s.h.AddRigid(1000);
        s.h.AddBlock(Block(3, 1, {1, 1, 1}, {1.5, 1.5, 1.5}, 0.5));
        s.h.AddBlock(Block(1, 2, {2, 2, 2}, {2.5, 2.5, 2.5}, 0.5));
        s.h.Input.Contact["auto_normal_vector_weight"] = 1;
        s.h.Input.Frictions = {{0.2, "mat1", "mat3"}, {0.4, "mat3", "mat1"}, {0.1, "mat2", "mat2"}};
        ASSERT_TRUE(s.Init());
        ASSERT_EQ(s.contact->ComWeight.size(), 3u);
        EXPECT_EQ(static_cast<std::uint16_t>(s.contact->ComWeight[0]), 32768u);
        EXPECT_EQ(static_cast<std::uint16_t>(s.contact->ComWeight[1]), 32771u);
        EXPECT_EQ(static_cast<std::uint16_t>(s.contact->ComWeight[2]), 32769u);
        EXPECT_EQ(s.contact->Friction[1][3], 0.4);
        EXPECT_EQ(s.contact->Friction[3][1], 0.4);
        EXPECT_EQ(s.contact->Friction[2][2], 0.1);
        EXPECT_EQ(s.contact->FrictionOf(1, 2), 0.4);
    }
    // One component with input weights: a table of two entries all the same.
    {
        ContactSetup s(1);
        ASSERT_TRUE(s.Init());
        ASSERT_EQ(s.contact->ComWeight.size(), 2u);
        EXPECT_EQ(s.contact->ComWeight[0], -16000);
        EXPECT_EQ(s.contact->ComWeight[1], 0);
    }
}

TEST(ContactRecord, RoundTripAndDamagedRecords)
{
    ContactSetup s(3);
    for (int m = 0; m < 2; ++m)
        s.h.AddRigid(1000);
    s.h.AddBlock(Block(2, 3, {1, 1, 1}, {1.5, 1.5, 1.5}, 0.5));
    s.h.Input.NormalVectorWeight = {-16000, 100, -5, 30000};
    s.h.Input.Frictions = {{0.25, "mat1", "mat2"}};
    s.h.Input.Contact["distance_type"] = 2;
    s.h.Input.Contact["min_distance"] = 0.75;
    s.h.Input.Contact["failure_to_component"] = 1;
    s.h.Input.Contact["contact_time_step"] = 1;
    ASSERT_TRUE(s.Init());
    const std::string path = TempPath();
    {
        CDatabaseFile out;
        ASSERT_TRUE(out.Open(path, CGZFile::Write));
        EXPECT_TRUE(s.contact->Serialize(out));
        ASSERT_TRUE(out.Close());
    }
    CMPMContact back;
    {
        CDatabaseFile in;
        ASSERT_TRUE(in.Open(path, CGZFile::Read));
        EXPECT_TRUE(back.Unserialize(in));
    }
    EXPECT_EQ(back.MatNum, 2);
    EXPECT_EQ(back.ComNum, 3);
    EXPECT_EQ(back.ComWeight, s.contact->ComWeight);
    EXPECT_EQ(back.ComponentMaterial, s.contact->ComponentMaterial);
    EXPECT_EQ(back.Friction, s.contact->Friction);
    EXPECT_TRUE(back.ContactTimeStep);
    EXPECT_TRUE(back.ExcludeFailureNormal);
    EXPECT_TRUE(back.FailureToComponent);
    EXPECT_EQ(back.DistanceType, 2);
    EXPECT_EQ(back.MinDistance, 0.75);

    // A record cut short, and one whose friction group does not match the
    // material count: false, no allocation sized by the damage.
    {
        CDatabaseFile out;
        ASSERT_TRUE(out.Open(path, CGZFile::Write));
        out.WriteUInt8(0);
        out.WriteUInt8(0);
        out.WriteUInt8(0);
        out.WriteFloat64(0.0);
        out.WriteNameAndType("MatNum", CDatabaseFile::TypeInt32);
        out.WriteInt32(60000);
        out.WriteNameAndType("ComNum", CDatabaseFile::TypeInt32);
        out.WriteInt32(1);
        out.WriteNameAndType("Friction", CDatabaseFile::TypeGroup);
        out.BeginWritingGroup();
        out.WriteFloat64(1.0);
        out.EndWritingGroup();
        out.WriteNameAndType("End", CDatabaseFile::TypeEnd);
        ASSERT_TRUE(out.Close());
        CDatabaseFile in;
        ASSERT_TRUE(in.Open(path, CGZFile::Read));
        CMPMContact c;
        EXPECT_FALSE(c.Unserialize(in));
    }
    {
        CDatabaseFile out;
        ASSERT_TRUE(out.Open(path, CGZFile::Write));
        out.WriteUInt8(1);
        out.WriteNameAndType("MatNum", CDatabaseFile::TypeInt32);
        ASSERT_TRUE(out.Close());
        CDatabaseFile in;
        ASSERT_TRUE(in.Open(path, CGZFile::Read));
        CMPMContact c;
        EXPECT_FALSE(c.Unserialize(in));
    }
    std::remove(path.c_str());
}

namespace {

// One contact node with hand-made component states.
struct NodeCase
{
    ContactSetup s;
    CGridPoint* node = nullptr;
    CContactProperty* cp = nullptr;
    unsigned id = 0;

    explicit NodeCase(CMPMContact* contact = new CMPMContact, unsigned components = 3) : s(components)
    {
        s.h.AddRigid(1000);
        s.h.AddRigid(1000);
        EXPECT_TRUE(s.Init(contact));
        CGrid& g = s.h.Grid();
        id = 1 + g.NumNodeX * (1 + g.NumNodeY * 1); // an interior node
        node = g.Nodes[id];
        g.NodeListClear(true);
    }
    // Turns the node's states (in map order) into contact states.
    void Finish(std::initializer_list<std::initializer_list<double>> normals)
    {
        cp = node->GetContactProp();
        ASSERT_NE(cp, nullptr);
        unsigned k = 0;
        for (auto n : normals) {
            CContactGridNodeProperty* st = cp->Map.GetValue(static_cast<std::uint16_t>(k++));
            st->MayContact = true;
            st->PrePrepareForContact();
            std::copy(n.begin(), n.end(), st->Normal);
        }
        cp->ContactComs = static_cast<std::uint8_t>(k);
        s.contact->ContactNodes = {id};
    }
    CContactGridNodeProperty& State(unsigned k) { return *cp->Map.GetValue(static_cast<std::uint16_t>(k)); }
    void NormalPass() { s.contact->ComponentContactConditionPart45(s.h.Domain.get()); }
};

} // namespace

TEST(ContactNormal, ChoiceOfTheContactNormal)
{
    struct Case
    {
        const char* name;
        std::uint16_t kA, kB;
        std::int16_t wA, wB;
        bool failA, failB, exclude;
        double expected[3];
    };
    // A's own normal points +x, B's own normal points +y (both unnormalised).
    const Case cases[] = {
        {"weights 100 and -16000: A's normal", 1, 0, 100, -16000, false, false, false, {1, 0, 0}},
        {"weights 30000 and -16000 wrap: B's normal reversed", 1, 0, 30000, -16000, false, false, false, {0, -1, 0}},
        {"equal weights: nA - nB", 1, 2, 0, 0, false, false, false, {M_SQRT1_2, -M_SQRT1_2, 0}},
        {"failed particles only on A: B's normal reversed", 1, 2, 100, 0, true, false, true, {0, -1, 0}},
        {"failed on both: nA - nB", 1, 2, 100, 0, true, true, true, {M_SQRT1_2, -M_SQRT1_2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeCase n;
        n.s.contact->ComWeight = {0, 0, 0, 0};
        n.s.contact->ComWeight[c.kA] = c.wA;
        n.s.contact->ComWeight[c.kB] = c.wB;
        n.s.contact->ExcludeFailureNormal = c.exclude;
        CGridNodeProperty* a = n.node->FirstGetGridNodeByCom(c.kA, c.failA, false);
        CGridNodeProperty* b = n.node->FirstGetGridNodeByCom(c.kB, c.failB, false);
        (void)a;
        (void)b;
        n.Finish({{2, 0, 0}, {0, 3, 0}});
        // Approaching along the chosen normal: A moves along it, B against it.
        for (int d = 0; d < 3; ++d) {
            n.State(0).Mass = n.State(1).Mass = 1.0;
            n.State(0).Momentum[d] = c.expected[d];
            n.State(1).Momentum[d] = -c.expected[d];
        }
        n.NormalPass();
        EXPECT_TRUE(n.cp->ContactFlag);
        for (int d = 0; d < 3; ++d) {
            EXPECT_NEAR(n.State(0).Normal[d], c.expected[d], 1e-15);
            EXPECT_NEAR(n.State(1).Normal[d], -c.expected[d], 1e-15);
            // Equal masses meeting head-on stop along the normal.
            EXPECT_NEAR(n.State(0).Momentum[d], 0.0, 1e-15);
            EXPECT_NEAR(n.State(1).Momentum[d], 0.0, 1e-15);
        }
        EXPECT_NEAR(n.cp->DetMomentum, 1.0, 1e-15);
    }
}

// Two bodies of equal weights whose unit normals agree but for rounding
// across the axis have no contact normal (their difference is rounding,
// not a direction), nor has a body's normal a component at the rounding of
// the terms it sums; a small normal well above that rounding is a normal.
// Before, the rounding was normalised into a normal across the axis, and
// the bodies approaching along x met along y and z.
TEST(ContactNormal, RoundingGivesNoDirection)
{
    struct Case
    {
        const char* name;
        double nB[3], termsB[3];
        bool contact;
    };
    // A's normal points +x (a face's trace); B's is the small density
    // gradient inside B, whose terms sum to 8e-7 along each axis.
    const Case cases[] = {
        {"unit normals agreeing but for rounding across x", {1.0, 3e-13, -1e-13}, {0, 0, 0}, false},
        {"B's small normal with rounding of its terms across x", {2e-13, 0.0, 6e-23}, {8e-7, 8e-7, 8e-7}, false},
        {"B's small normal facing A", {-2e-13, 0.0, 6e-23}, {8e-7, 8e-7, 8e-7}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeCase n;
        n.node->FirstGetGridNodeByCom(1, false, false);
        n.node->FirstGetGridNodeByCom(2, false, false);
        n.Finish({{1e-7, 0, 0}, {c.nB[0], c.nB[1], c.nB[2]}});
        n.State(0).NormalTerms[0] = 1e-7;
        for (int d = 0; d < 3; ++d)
            n.State(1).NormalTerms[d] = c.termsB[d];
        // Approaching along x; A also drifts a little along -y and -z (it
        // approaches B along any rounding normal across x).
        n.State(0).Mass = n.State(1).Mass = 1.0;
        n.State(0).Momentum[0] = 1.0;
        n.State(0).Momentum[1] = n.State(0).Momentum[2] = -1e-3;
        n.State(1).Momentum[0] = -1.0;
        n.NormalPass();
        EXPECT_EQ(n.cp->ContactFlag, c.contact);
        // Met along x, they stop there; across it nothing changes.
        const double vx = c.contact ? 0.0 : 1.0;
        EXPECT_NEAR(n.State(0).Momentum[0], vx, 1e-15);
        EXPECT_NEAR(n.State(1).Momentum[0], -vx, 1e-15);
        for (int d = 1; d < 3; ++d) {
            EXPECT_EQ(n.State(0).Momentum[d], -1e-3);
            EXPECT_EQ(n.State(1).Momentum[d], 0.0);
        }
    }
}

TEST(ContactNormal, ExchangeCasesAtOneNode)
{
    // Moving apart: nothing changes.
    {
        NodeCase n;
        n.node->FirstGetGridNodeByCom(1, false, false);
        n.node->FirstGetGridNodeByCom(2, false, false);
        n.Finish({{1, 0, 0}, {-1, 0, 0}});
        n.State(0).Mass = n.State(1).Mass = 1.0;
        n.State(0).Momentum[0] = -1.0;
        n.State(1).Momentum[0] = 1.0;
        n.NormalPass();
        EXPECT_FALSE(n.cp->ContactFlag);
        EXPECT_EQ(n.State(0).Momentum[0], -1.0);
        EXPECT_EQ(n.State(1).Momentum[0], 1.0);
    }
    // A node fixed in z: the normals lose z; no momentum change on z.
    {
        NodeCase n;
        n.node->Mode[2] = CGridPoint::AxisFixed;
        n.node->FirstGetGridNodeByCom(1, false, false);
        n.node->FirstGetGridNodeByCom(2, false, false);
        n.Finish({{1, 0, 1}, {-1, 0, -1}});
        n.State(0).Mass = n.State(1).Mass = 1.0;
        n.State(0).Momentum[0] = 1.0;
        n.State(0).Momentum[2] = 1.0;
        n.State(1).Momentum[0] = -1.0;
        n.State(1).Momentum[2] = -1.0;
        n.NormalPass();
        EXPECT_TRUE(n.cp->ContactFlag);
        EXPECT_EQ(n.State(0).Normal[2], 0.0);
        EXPECT_NEAR(n.State(0).Normal[0], 1.0, 1e-15);
        EXPECT_NEAR(n.State(0).Momentum[0], 0.0, 1e-15);
        EXPECT_EQ(n.State(0).Momentum[2], 1.0);
        EXPECT_EQ(n.State(1).Momentum[2], -1.0);
        n.node->Mode[2] = CGridPoint::AxisFree;
    }
    // A constant-rigid A: only B changes, on all three axes.
    {
        NodeCase n;
        n.node->FirstGetGridNodeByCom(1, false, true);
        n.node->FirstGetGridNodeByCom(2, false, false);
        n.Finish({{1, 0, 0}, {-1, 0, 0}});
        n.State(0).Mass = 2.0;
        n.State(1).Mass = 1.0;
        n.State(0).Momentum[0] = 2.0; // rigid at +1
        n.State(1).Momentum[0] = -1.0;
        n.State(1).Momentum[1] = 0.5;
        n.NormalPass();
        EXPECT_EQ(n.State(0).Momentum[0], 2.0);
        EXPECT_NEAR(n.State(1).Momentum[0], 1.0, 1e-15); // takes the rigid normal velocity
        EXPECT_EQ(n.State(1).Momentum[1], 0.5);
    }
    // Three components: each pair that approaches along its contact normal
    // exchanges equal and opposite momenta that stop its approach; a pair
    // that recedes is left alone, and the total momentum is kept.
    {
        NodeCase n;
        n.node->FirstGetGridNodeByCom(1, false, false);
        n.node->FirstGetGridNodeByCom(2, false, false);
        n.node->FirstGetGridNodeByCom(3, false, false);
        n.Finish({{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}});
        for (unsigned k = 0; k < 3; ++k)
            n.State(k).Mass = 1.0;
        n.State(0).Momentum[0] = 3.0;  // approaching along its normal +x
        n.State(1).Momentum[0] = 0.0;  // at rest
        n.State(2).Momentum[1] = -3.0; // receding from its normal +y
        n.NormalPass();
        EXPECT_TRUE(n.cp->ContactFlag);
        // The first two meet along x at their common velocity 1.5 (taken
        // each towards the centre of mass (1, -1, 0) along its own normal,
        // they kept 2 of the 3 along x); the third recedes from both.
        EXPECT_NEAR(n.State(0).Momentum[0], 1.5, 1e-15);
        EXPECT_NEAR(n.State(1).Momentum[0], 1.5, 1e-15);
        EXPECT_EQ(n.State(2).Momentum[0], 0.0);
        EXPECT_EQ(n.State(2).Momentum[1], -3.0);
    }
    // One component below the mass cut-off: no contact node.
    {
        NodeCase n;
        n.node->FirstGetGridNodeByCom(1, false, false)->Mass = 1.0;
        n.node->FirstGetGridNodeByCom(2, false, false)->Mass = 1e-20;
        n.s.contact->ComponentContactConditionPart123(n.s.h.Domain.get());
        EXPECT_TRUE(n.s.contact->ContactNodes.empty());
    }
}

TEST(ContactDistance, ReleaseByTheSurfaceGap)
{
    // Two one-particle bodies either side of the node plane x = 1; the
    // components are released when their surfaces are more than
    // MinDistance (0.5 cells) apart.
    for (double half : {0.3, 0.2}) {
        SCOPED_TRACE(half);
        Harness h;
        h.SetGrid({0, 0, 0}, {4, 4, 4}, 1.0);
        h.AddIsoElastic(1000.0, 1.0e7, 0.3);
        h.SetComponents(2);
        h.AddBlock(Block(1, 1, {1 - half - 0.05, 0.45, 0.45}, {1 - half + 0.05, 0.55, 0.55}, 0.1, {1, 0, 0}));
        h.AddBlock(Block(1, 2, {1 + half - 0.05, 0.45, 0.45}, {1 + half + 0.05, 0.55, 0.55}, 0.1, {-1, 0, 0}));
        h.Input.Contact = {{"enable", 1}, {"contact_type", 0}, {"distance_type", 1}, {"min_distance", 0.5}};
        ASSERT_TRUE(h.Build());
        ASSERT_TRUE(h.MakeSolver());
        CMPMStep& step = *h.Solver->Step;
        h.Grid().NodeListClear(true);
        step.GridMomentumInitial(h.Domain.get(), 0);
        step.GridMomentumInitial(h.Domain.get(), 1);
        h.Solver->ContactObject->ComponentContactCondition(h.Domain.get());
        ASSERT_EQ(h.Solver->ContactObject->ContactNodes.size(), 4u);
        const unsigned id = h.Solver->ContactObject->ContactNodes[0];
        CContactProperty* cp = h.Grid().Nodes[id]->GetContactProp();
        CContactGridNodeProperty* a = cp->Map.find(1);
        CContactGridNodeProperty* b = cp->Map.find(2);
        EXPECT_NEAR(a->Normal[0], 1.0, 1e-12);
        EXPECT_NEAR(a->ContactValue, -half, 1e-12);
        if (half == 0.3) {
            EXPECT_FALSE(cp->ContactFlag);
            EXPECT_GT(a->Momentum[0], 0.0); // untouched
        } else {
            EXPECT_TRUE(cp->ContactFlag);
            EXPECT_NEAR(a->Momentum[0] + b->Momentum[0], 0.0, 1e-12);
            EXPECT_NEAR(a->Momentum[0] / a->Mass - b->Momentum[0] / b->Mass, 0.0, 1e-12);
        }
    }
}

TEST(ContactForce, NormalForceAndCoulombFriction)
{
    struct Case
    {
        double mu, slide, expectedTangent;
        bool record;
        std::uint16_t kB;
    };
    // Fn = 1; fast sliding is capped at mu Fn; slow sliding gets the force
    // that stops it within the step.
    const Case cases[] = {
        {0.3, 10.0, 0.3, true, 2}, {0.3, 0.001, 0.05, true, 2}, {0.0, 10.0, 0.0, true, 2}, {0.3, 10.0, 0.3, true, 3}};
    for (const Case& c : cases) {
        NodeCase n;
        n.s.contact->ComponentMaterial = {0, 1, 2, 2};
        n.s.contact->Friction = {{0, 0, 0}, {0, 0, c.mu}, {0, c.mu, 0}};
        n.s.contact->RecordContactForce = c.record;
        n.node->FirstGetGridNodeByCom(1, false, false);
        n.node->FirstGetGridNodeByCom(c.kB, false, false);
        n.Finish({{1, 0, 0}, {-1, 0, 0}});
        n.cp->ContactFlag = true;
        n.State(0).Mass = n.State(1).Mass = 1.0;
        n.State(0).Force[0] = 2.0;
        n.State(0).Momentum[1] = c.slide;
        n.s.contact->ComponentContactForce(n.s.h.Domain.get(), 0.01);
        EXPECT_NEAR(n.State(0).Force[0], 1.0, 1e-12);
        EXPECT_NEAR(n.State(1).Force[0], 1.0, 1e-12);
        EXPECT_NEAR(n.State(0).Force[1], -c.expectedTangent, 1e-12);
        EXPECT_NEAR(n.State(1).Force[1], c.expectedTangent, 1e-12);
        // Recorded only between components 1 and 2 (the force on B).
        EXPECT_NEAR(n.s.contact->ContactForce[0], c.kB == 2 ? 1.0 : 0.0, 1e-12);
    }
}

TEST(ContactForce, SeparatingStatesThatTheForcesDriveTogetherMeetAtTheEndOfTheStep)
{
    // A (mass 1) moves at -1 and B (mass 3) at +1 along A's normal +x: the
    // mapped momenta part, so the normal pass leaves them. With the step-end
    // rule the force pass still stops forces that would drive them into
    // each other within the step, as far as the contact force does no work:
    // the two normal velocities averaged over the step (mapped and end)
    // become equal, here A -1 -> 1.5 and B 1 -> -0.5 (both 0.25 on
    // average), the forces' sum unchanged. Making the end velocities equal
    // (forces 100 and -300) would push while the pair parts on average and
    // give it energy. Forces too weak to bring them together that far, or
    // the rule off, change nothing.
    struct Case
    {
        const char* name;
        bool stepEnd;
        double fA, fB;           // x forces
        double expectA, expectB; // x forces after the pass
    };
    const double dt = 0.01;
    const Case cases[] = {
        {"driven together", true, 400.0, -600.0, 250.0, -450.0},
        {"still parting at the end", true, 50.0, -50.0, 50.0, -50.0},
        {"approaching at the end no faster than parting before", true, 200.0, -200.0, 200.0, -200.0},
        {"rule off", false, 400.0, -600.0, 400.0, -600.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeCase n;
        n.s.contact->ApproachAtStepEnd = c.stepEnd;
        n.node->FirstGetGridNodeByCom(1, false, false);
        n.node->FirstGetGridNodeByCom(2, false, false);
        n.Finish({{1, 0, 0}, {-1, 0, 0}});
        n.State(0).Mass = 1.0;
        n.State(1).Mass = 3.0;
        n.State(0).Momentum[0] = -1.0;
        n.State(1).Momentum[0] = 3.0;
        n.State(0).Force[0] = c.fA;
        n.State(1).Force[0] = c.fB;
        n.NormalPass();
        EXPECT_FALSE(n.cp->ContactFlag);
        EXPECT_EQ(n.State(0).Momentum[0], -1.0);
        EXPECT_EQ(n.State(1).Momentum[0], 3.0);
        n.s.contact->ComponentContactForce(n.s.h.Domain.get(), dt);
        EXPECT_NEAR(n.State(0).Force[0], c.expectA, 1e-9);
        EXPECT_NEAR(n.State(1).Force[0], c.expectB, 1e-9);
        EXPECT_EQ(n.State(0).Force[1], 0.0);
        EXPECT_EQ(n.State(1).Force[1], 0.0);
    }
}

TEST(ContactForce, SeparatingBodiesAreJudgedByTheVelocitiesTheirPointsTake)
{
    // Two one-point bodies either side of the node plane x = 1 part (A at
    // -1 from x = 0.6, B at +1 from x = 1.5). A's point holds all of A's
    // mass at the plane with 0.6 of its weights, the rest at the plane
    // x = 0: it takes the forces of both planes. Pushed towards B at the
    // shared plane and pulled back at the other, the nodal velocity of A at
    // the shared plane approaches B's over the step while the point itself
    // keeps leaving: a contact judging by the node pushes the leaving point
    // and gives the pair energy. Where the point too comes towards B, the
    // contact's forces make the two points' velocities over the step (before
    // and after the point update) equal along the normal: they do no work.
    struct Case
    {
        const char* name;
        double pushA, pullA; // x force on each node of A at x = 1 and at x = 0
        bool pushed;         // the contact acts
    };
    const Case cases[] = {
        {"node approaches, point leaves", 100.0, -150.0, false},
        {"point approaches", 150.0, 0.0, true},
    };
    const double dt = 0.01;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.SetGrid({0, 0, 0}, {4, 4, 4}, 1.0);
        h.AddIsoElastic(1000.0, 1.0e7, 0.3);
        h.SetComponents(2);
        h.AddBlock(Block(1, 1, {0.55, 0.45, 0.45}, {0.65, 0.55, 0.55}, 0.1, {-1, 0, 0}));
        h.AddBlock(Block(1, 2, {1.45, 0.45, 0.45}, {1.55, 0.55, 0.55}, 0.1, {1, 0, 0}));
        h.Input.Contact = {{"enable", 1}, {"contact_type", 0}};
        ASSERT_TRUE(h.Build());
        ASSERT_TRUE(h.MakeSolver());
        CMPMStep& step = *h.Solver->Step;
        CMPMContact& contact = *h.Solver->ContactObject;
        h.Grid().NodeListClear(true);
        step.GridMomentumInitial(h.Domain.get(), 0);
        step.GridMomentumInitial(h.Domain.get(), 1);
        contact.ApproachAtStepEnd = true;
        contact.JudgeByPoints = true;
        contact.ComponentContactCondition(h.Domain.get());
        ASSERT_EQ(contact.ContactNodes.size(), 4u);
        CGrid& grid = h.Grid();
        for (std::uint32_t i = 0; i < grid.NumNode; ++i) {
            CGridNodeProperty* a = grid.Nodes[i] ? grid.Nodes[i]->GetGridNodeByCom(1) : nullptr;
            if (a && a->Mass > 0.0)
                a->Force[0] = grid.Nodes[i]->Position[0] == 1.0 ? c.pushA : c.pullA;
        }
        for (unsigned id : contact.ContactNodes)
            EXPECT_FALSE(grid.Nodes[id]->GetContactProp()->ContactFlag); // the mapped momenta part
        // The node's view: A at 1 approaches B's plane velocity over the
        // step in both cases.
        CContactGridNodeProperty* a = grid.Nodes[contact.ContactNodes[0]]->GetContactProp()->Map.find(1);
        ASSERT_NE(a, nullptr);
        EXPECT_GT((a->Momentum[0] + 0.5 * dt * a->Force[0]) / a->Mass, 1.0);
        double before[2][3];
        std::copy(a->Force, a->Force + 3, before[0]);
        contact.ComponentContactForce(h.Domain.get(), dt);
        EXPECT_EQ(a->Force[0] != before[0][0], c.pushed) << a->Force[0];
        // The forces only pass momentum between the bodies.
        double sum = 0.0;
        for (unsigned id : contact.ContactNodes) {
            CContactProperty* cp = grid.Nodes[id]->GetContactProp();
            sum += cp->Map.find(1)->Force[0] + cp->Map.find(2)->Force[0] - c.pushA;
        }
        EXPECT_NEAR(sum, 0.0, 1e-9 * c.pushA);
        // The points' velocities over the step.
        const double v0[2] = {-1.0, 1.0};
        step.DTx = dt;
        step.DTn1 = dt;
        double mean[2];
        for (unsigned b = 0; b < 2; ++b) {
            step.ParticlePositionUpdate(h.Domain.get(), b);
            mean[b] = 0.5 * (v0[b] + h.Body(b).Particles[0].Velocity[0]);
        }
        if (c.pushed)
            EXPECT_NEAR(mean[0], mean[1], 1e-12);
        else
            EXPECT_LT(mean[0], -1.0);
    }
}

TEST(ContactVariants, BardenhagenAndTovek)
{
    const double dt = 0.01;
    // Mode 2: momentum and force change together by Fn n dt and Fn n.
    for (double mu : {0.0, 0.5}) {
        SCOPED_TRACE(mu);
        CMPMContactBardenhagen* bard = new CMPMContactBardenhagen;
        NodeCase n(bard);
        bard->ComponentMaterial = {0, 1, 2, 2};
        bard->Friction = {{0, 0, 0}, {0, 0, mu}, {0, mu, 0}};
        bard->SetDTxValue(dt);
        n.node->FirstGetGridNodeByCom(1, false, false);
        n.node->FirstGetGridNodeByCom(2, false, false);
        n.Finish({{1, 0, 0}, {-1, 0, 0}});
        n.State(0).Mass = n.State(1).Mass = 1.0;
        n.State(0).Momentum[0] = 1.0;
        n.State(1).Momentum[0] = -1.0;
        n.State(0).Momentum[1] = 5.0; // fast sliding
        n.NormalPass();
        // D = 1: Fn = D / dt = 100.
        EXPECT_EQ(bard->ComA, 1);
        EXPECT_EQ(bard->ComB, 2);
        EXPECT_NEAR(n.State(0).Momentum[0], 0.0, 1e-12);
        EXPECT_NEAR(n.State(0).Force[0], -100.0, 1e-9);
        EXPECT_NEAR(n.State(1).Force[0], 100.0, 1e-9);
        EXPECT_NEAR(n.State(0).Force[1], -mu * 100.0, 1e-9);
        EXPECT_NEAR(n.State(0).Momentum[1], 5.0 - mu * 100.0 * dt, 1e-12);
    }
    // Mode 2 with the contact time step: normal part only, velocity record.
    {
        CMPMContactBardenhagen* bard = new CMPMContactBardenhagen;
        NodeCase n(bard);
        bard->ContactTimeStep = true;
        bard->ComponentMaterial = {0, 1, 2, 2};
        bard->Friction = {{0, 0, 0}, {0, 0, 0.5}, {0, 0.5, 0}};
        bard->SetDTxValue(dt);
        n.node->FirstGetGridNodeByCom(1, false, false);
        n.node->FirstGetGridNodeByCom(2, false, false);
        n.Finish({{1, 0, 0}, {-1, 0, 0}});
        n.State(0).Mass = 2.0;
        n.State(1).Mass = 1.0;
        n.State(0).Momentum[0] = 2.0;
        n.State(1).Momentum[0] = -1.0;
        n.State(0).Momentum[1] = 5.0;
        n.NormalPass();
        const double D = (1.0 * 2.0 - 2.0 * -1.0) / 3.0;
        EXPECT_NEAR(n.State(0).Momentum[1], 5.0, 1e-12);
        EXPECT_NEAR(bard->MaxContactVelocity[0], D / 1.0, 1e-12);
    }
    // Mode 2 with a rigid A: only B changes.
    {
        CMPMContactBardenhagen* bard = new CMPMContactBardenhagen;
        NodeCase n(bard);
        bard->SetDTxValue(dt);
        n.node->FirstGetGridNodeByCom(1, false, true);
        n.node->FirstGetGridNodeByCom(2, false, false);
        n.Finish({{1, 0, 0}, {-1, 0, 0}});
        n.State(0).Mass = n.State(1).Mass = 1.0;
        n.State(0).Momentum[0] = 1.0;
        n.State(1).Momentum[0] = -1.0;
        n.NormalPass();
        EXPECT_EQ(n.State(0).Momentum[0], 1.0);
        EXPECT_EQ(n.State(0).Force[0], 0.0);
        EXPECT_NEAR(n.State(1).Momentum[0], 1.0, 1e-12);
    }
    // Mode 3: balanced forces and a stored D give the normal force D / dt;
    // with a rigid component the base force.
    for (bool rigid : {false, true}) {
        CMPMContactTovek* tovek = new CMPMContactTovek;
        NodeCase n(tovek);
        n.node->FirstGetGridNodeByCom(1, false, rigid);
        n.node->FirstGetGridNodeByCom(2, false, false);
        n.Finish({{1, 0, 0}, {-1, 0, 0}});
        n.cp->ContactFlag = true;
        n.cp->DetMomentum = 0.5;
        n.State(0).Mass = n.State(1).Mass = 1.0;
        n.State(0).Force[0] = 1.0;
        n.State(1).Force[0] = 1.0;
        tovek->ComponentContactForce(n.s.h.Domain.get(), dt);
        if (!rigid) {
            EXPECT_NEAR(n.State(0).Force[0], 1.0 - 50.0, 1e-9);
            EXPECT_NEAR(n.State(1).Force[0], 1.0 + 50.0, 1e-9);
        } else {
            // Fn = mB (fA/mA - fB/mB) = 0: nothing.
            EXPECT_EQ(n.State(1).Force[0], 1.0);
        }
    }
}

TEST(ContactNodes, CandidatesFromTheMappingMatchAFullScan)
{
    Harness h;
    h.SetGrid({0, 0, 0}, {4, 0.2, 0.2}, 0.1);
    h.AddIsoElastic(1000.0, 1.0e7, 0.3);
    h.SetComponents(3);
    h.AddBlock(Block(1, 1, {1, 0, 0}, {2, 0.2, 0.2}, 0.05, {1, 0, 0}));
    h.AddBlock(Block(1, 2, {2, 0, 0}, {3, 0.2, 0.2}, 0.05, {-1, 0, 0}));
    h.AddBlock(Block(1, 3, {1.5, 0, 0}, {1.6, 0.1, 0.1}, 0.05)); // inside bar 1: three components
    h.Input.Contact = {{"enable", 1}, {"contact_type", 0}};
    ASSERT_TRUE(h.Build());
    ASSERT_TRUE(h.MakeSolver());
    h.Start();
    for (int i = 0; i < 5; ++i)
        h.Step();
    CMPMContact& c = *h.Solver->ContactObject;
    ASSERT_NE(c.CandidateNodes, nullptr);
    c.ComponentContactConditionPart123(h.Domain.get());
    const std::vector<unsigned> fromCandidates = c.ContactNodes;
    c.CandidateNodes = nullptr;
    c.ComponentContactConditionPart123(h.Domain.get());
    EXPECT_FALSE(fromCandidates.empty());
    EXPECT_EQ(fromCandidates, c.ContactNodes);
}

TEST(ContactNodes, NormalsFromThePointCellTableMatchAFullScan)
{
    // The normal pass reads the step's table of mapped cells instead of every
    // point record: the normals at every contact node agree bit for bit with
    // the full scan. Three components (one body nested in another) and
    // eroded points next to the contact face.
    Harness h;
    h.SetGrid({0, 0, 0}, {4, 0.2, 0.2}, 0.1);
    h.AddIsoElastic(1000.0, 1.0e7, 0.3);
    h.SetComponents(3);
    h.AddBlock(Block(1, 1, {1, 0, 0}, {2, 0.2, 0.2}, 0.05, {1, 0, 0}));
    h.AddBlock(Block(1, 2, {2, 0, 0}, {3, 0.2, 0.2}, 0.05, {-1, 0, 0}));
    h.AddBlock(Block(1, 3, {1.5, 0, 0}, {1.6, 0.1, 0.1}, 0.05));
    h.Input.Contact = {{"enable", 1}, {"contact_type", 0}};
    ASSERT_TRUE(h.Build());
    for (std::size_t i = 0; i < h.Body(1).Particles.size(); i += 7)
        h.Body(1).Particles[i].Eroded = true;
    ASSERT_TRUE(h.MakeSolver());
    h.Start();
    for (int i = 0; i < 5; ++i)
        h.Step();
    CMPMContact& c = *h.Solver->ContactObject;
    ASSERT_NE(c.PointCells, nullptr);
    auto normals = [&]() {
        std::vector<double> out;
        for (unsigned id : c.ContactNodes) {
            CContactProperty* cp = h.Grid().Nodes[id]->GetContactProp();
            for (std::uint16_t k = cp->Map.begin(); k < cp->Map.end(); ++k) {
                const double* n = cp->Map.GetValue(k)->Normal;
                out.push_back(cp->Map.GetKey(k));
                for (int d = 0; d < 3; ++d)
                    out.push_back(n ? n[d] : -1.0e300);
            }
        }
        return out;
    };
    c.ComponentContactConditionPart123(h.Domain.get());
    const std::vector<double> fromTable = normals();
    c.PointCells = nullptr;
    c.ComponentContactConditionPart123(h.Domain.get());
    const std::vector<double> fromScan = normals();
    ASSERT_GT(fromScan.size(), 8u);
    EXPECT_EQ(fromTable, fromScan);
}
