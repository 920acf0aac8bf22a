/*
 * Checks how bodies are made from keywords and stored type names, what a new body holds, and that
 * deleting one releases its memory once. The Expected table drives most of it: the factory test
 * compares it row by row with BodyKinds, and the two Body tests walk it to make a body of each
 * kind. Fill then loads a body with records for an element code, whatever class the body has,
 * before the base pointer is deleted.
 */
#include "body/Body.h"
#include "body/BodyFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

// The keyword is what CreateBodyByKeyword is given; typeName is what the new body must then report
// in TypeName. The two differ in several rows, such as PLink and PLinkBar.
struct KindRow
{
    const char* keyword;
    const char* typeName;
};

// The twenty keywords in table order with the type names their classes store.
const KindRow Expected[] = {
    {"Block", "Block"},
    {"Cylinder", "Cylinder"},
    {"Ogive", "Ogive"},
    {"Point", "Point"},
    {"Sphere", "Sphere"},
    {"PointForBar", "PointForBar"},
    {"LineForBar", "LineForBar"},
    {"NettyForBar", "NettyForBar"},
    {"PointForMembrane", "PointForMembrane"},
    {"RectangluarForMembrane", "RectangluarForMembrane"},
    {"CylinderForMembrane", "CylinderForMembrane"},
    {"BlockForFEM", "BlockForFEM"},
    {"PointForFEM", "PointForFEM"},
    {"CylinderForFEM", "CylinderForMembrane"},
    {"PointForShell", "PointForShell"},
    {"Bool", "Point"},
    {"PLink", "PLinkBar"},
    {"CylinderForShellParticle", "ShellParticleCylinder"},
    {"RectangluarForShellParticle", "ShellParticleRectang"},
    {"Tri", "Tri"},
};

TEST(BodyFactory, EveryKeywordMakesItsClass)
{
    std::size_t count = 0;
    const BodyKind* kinds = BodyKinds(count);
    // This has to stop the test on a mismatch, because the loop below uses count to index
    // Expected.
    ASSERT_EQ(count, 20u);
    std::set<std::string> classes;
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_STREQ(kinds[i].Keyword, Expected[i].keyword);
        EXPECT_STREQ(kinds[i].TypeName, Expected[i].typeName);
        std::unique_ptr<CBody> body(CreateBodyByKeyword(Expected[i].keyword));
        ASSERT_NE(body, nullptr) << Expected[i].keyword;
        EXPECT_EQ(body->TypeName, Expected[i].typeName) << Expected[i].keyword;
        // typeid on the dereferenced pointer gives the class of the object itself, so the set
        // counts real classes rather than type names.
        classes.insert(typeid(*body).name());
    }
    // Twenty keywords with one shared class leave 19. CylinderForFEM and CylinderForMembrane
    // therefore have classes of their own although both store the same type name.
    EXPECT_EQ(classes.size(), 19u); // "Bool" shares the point body's class
    std::unique_ptr<CBody> boolBody(CreateBodyByKeyword("Bool"));
    std::unique_ptr<CBody> pointBody(CreateBodyByKeyword("Point"));
    EXPECT_EQ(typeid(*boolBody), typeid(*pointBody));

    // The lookup is exact: case, a plural, the correctly spelled Rectangular and a stored type
    // name all miss, and a miss returns null.
    for (const char* unknown : {"", "block", "Blocks", "Rectangular", "ShellParticleCylinder"})
        EXPECT_EQ(CreateBodyByKeyword(unknown), nullptr) << unknown;
}

// Here the lookup goes by stored type name, not by keyword, so ShellParticleCylinder is found and
// CylinderForShellParticle is not.
TEST(BodyFactory, RestartRecreatesOnlyParticleKinds)
{
    for (const char* name : {"Block", "Cylinder", "Ogive", "Point", "Sphere", "Tri", "ShellParticleCylinder",
                             "ShellParticleRectang"}) {
        std::unique_ptr<CBody> body(CreateBodyByTypeName(name));
        ASSERT_NE(body, nullptr) << name;
        EXPECT_EQ(body->TypeName, name);
    }
    // PointForBar is both a keyword and a type name, yet it gives null here: being a valid type
    // name is not enough.
    for (const char* name : {"PointForBar", "PLinkBar", "CylinderForMembrane", "BlockForFEM", "PointForShell", "Bool",
                             "PLink", "CylinderForShellParticle", ""})
        EXPECT_EQ(CreateBodyByTypeName(name), nullptr) << name;
}

TEST(Body, FreshBodyDefaults)
{
    for (const KindRow& row : Expected) {
        std::unique_ptr<CBody> b(CreateBodyByKeyword(row.keyword));
        EXPECT_EQ(b->ElementType, 0);
        EXPECT_EQ(b->ElementCount, 0u);
        EXPECT_EQ(b->NodeCount, 0u);
        EXPECT_EQ(b->ParticleCount, 0u);
        EXPECT_EQ(b->MembraneCount, 0u);
        EXPECT_EQ(b->ShellCount, 0u);
        EXPECT_EQ(b->ErodedCount + b->FailedCount + b->OutOfGridCount, 0u);
        // Fill relies on this default of 3 when it allocates the Gauss points of shells.
        EXPECT_EQ(b->nbGaussPoint, 3);
        EXPECT_EQ(b->ExtraPropCount, 0);
        // A position of -1 means the property has no slot in the extra array. The index operator
        // must read the same table as the member.
        for (int id = 0; id < MPM::ExtraParticlePropertySum; ++id) {
            EXPECT_EQ(b->ExtraParticlePropPos[id], -1);
            EXPECT_EQ((*b)[static_cast<std::uint8_t>(id)], -1);
        }
        EXPECT_EQ(b->ExternalForce, nullptr);
        EXPECT_EQ(b->MatID, 0);
        EXPECT_EQ(b->ComIDForDisplay, 0);
        EXPECT_EQ(b->Alpha, 0.0);
        // Members read for deactivated bodies start at 0.
        EXPECT_EQ(b->Mass, 0.0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(b->Momentum[k], 0.0);
            EXPECT_EQ(b->MeanVelocity[k], 0.0);
            EXPECT_EQ(b->Centroid[k], 0.0);
            EXPECT_EQ(b->Orientation[k], 0.0);
            EXPECT_EQ(b->ResultantForce[k], 0.0);
            EXPECT_EQ(b->ResultantMoment[k], 0.0);
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(b->Inertia[k][j], 0.0);
        }
        EXPECT_EQ(b->TimeFunction.RowCount, 0u);
        EXPECT_FALSE(b->TimeFunction.SineMode);
        EXPECT_FALSE(b->Deactive);
        EXPECT_TRUE(b->Title.empty());
    }
}

// Fills a body of the given code with records that each own an extra array.
// Run under the sanitizer build, a leak or a second free of any array fails.
void Fill(CBody& b, std::uint16_t code)
{
    b.ElementType = code;
    // Two properties take slots 0 and 1, so the highest slot stays below the count that sizes each
    // array.
    b.ExtraPropCount = 2;
    b[MPM::Temperature] = 0;
    b[MPM::Damage] = 1;
    b.ExternalForce = new double[6]();
    // Order matters: the record gets the slot table and its array before the temperature is
    // written through the index operator.
    auto give = [&b](CGaussPoint& g) {
        g.ExtraPropPos = b.ExtraParticlePropPos;
        g.CreateExtraProp(b.ExtraPropCount);
        g[MPM::Temperature] = 293.0;
    };
    switch (code) {
    case 0:
        b.Particles.resize(5);
        for (CParticle& p : b.Particles)
            give(p);
        // A count that disagrees with the vector neither leaks nor frees twice.
        b.ParticleCount = 2;
        break;
    case 1:
        b.Nodes.resize(3);
        b.Bars.resize(2);
        for (CMPMBarElement& bar : b.Bars)
            give(bar);
        // Seven against two bars: freeing by this count would run past the vector.
        b.ElementCount = 7;
        break;
    case 2:
        b.Membranes.resize(3);
        for (CMembraneElement& m : b.Membranes)
            give(m);
        b.MembraneCount = 0;
        break;
    case 101:
        // Growth relocates the elements already stored, so each must carry its Gauss point along
        // without freeing it twice.
        for (int i = 0; i < 9; ++i) { // grows the vector several times
            b.Hexahedra.emplace_back();
            give(*b.Hexahedra.back().GaussPoint);
        }
        b.ElementCount = 20;
        // Elements turned into particles live in the same body.
        b.Particles.resize(2);
        for (CParticle& p : b.Particles)
            give(p);
        break;
    case 201:
        for (int i = 0; i < 5; ++i) {
            b.Shells.emplace_back();
            // The points must exist before the inner loop fills them; their number is the body's
            // current nbGaussPoint.
            b.Shells.back().AllocateGaussPoints(b.nbGaussPoint);
            for (unsigned k = 0; k < b.nbGaussPoint; ++k)
                give(b.Shells.back().GaussPoints[k]);
        }
        b.ShellCount = 1;
        b.nbGaussPoint = 5; // more than the elements hold
        break;
    default: // codes 3 and 102 place no records
        break;
    }
}

TEST(Body, DeletingFreesEveryArrayOnce)
{
    // Seven codes on twenty kinds make 140 bodies, most with records foreign to their class, so
    // cleanup has to follow what the body holds.
    for (std::uint16_t code : {0, 1, 2, 3, 101, 102, 201}) {
        for (const KindRow& row : Expected) {
            CBody* b = CreateBodyByKeyword(row.keyword);
            Fill(*b, code);
            delete b; // through the base pointer
        }
    }
}

} // namespace
