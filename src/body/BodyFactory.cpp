/*
 * Maps body keywords of the input and type names of restart databases to constructors through one
 * static table. Both lookups walk it from the top and call Make of the first matching row, which
 * returns a default-constructed body that Create or Unserialize fills afterwards. The lookup by
 * type name also passes over rows that are not Restorable.
 */
#include "body/BodyFactory.h"

#include "body/BlockForFEM.h"
#include "body/BodyLattice.h"
#include "body/BodyPoint.h"
#include "body/LineForBar.h"
#include "body/MembraneBodies.h"
#include "body/NettyForBar.h"
#include "body/PointForBar.h"
#include "body/PointForFEM.h"
#include "body/ShellBodies.h"
#include "body/ShellParticleBodies.h"

namespace {

// Wraps a constructor in a plain function, so that the table can hold classes as function
// pointers; T needs a default constructor and CBody as a base.
template <class T>
CBody* Make()
{
    return new T();
}

// Keyword and type name may differ: "PLink" is stored as "PLinkBar". "Point" is the type name of
// two rows, and the Restorable flag leaves one of them to answer a restart.
const BodyKind Kinds[] = {
    {"Block", "Block", &Make<CBodyBlock>, true},
    {"Cylinder", "Cylinder", &Make<CBodyCylinder>, true},
    {"Ogive", "Ogive", &Make<CBodyOgive>, true},
    {"Point", "Point", &Make<CBodyPoint>, true},
    {"Sphere", "Sphere", &Make<CBodySphere>, true},
    {"PointForBar", "PointForBar", &Make<CPointForBar>, false},
    {"LineForBar", "LineForBar", &Make<CLineForBar>, false},
    {"NettyForBar", "NettyForBar", &Make<CNettyForBar>, false},
    {"PointForMembrane", "PointForMembrane", &Make<CPointForMembrane>, false},
    {"RectangluarForMembrane", "RectangluarForMembrane", &Make<CRectangluarForMembrane>, false},
    {"CylinderForMembrane", "CylinderForMembrane", &Make<CCylinderForMembrane>, false},
    {"BlockForFEM", "BlockForFEM", &Make<CBlockForFEM>, false},
    {"PointForFEM", "PointForFEM", &Make<CPointForFEM>, false},
    {"CylinderForFEM", "CylinderForMembrane", &Make<CCylinderForFEM>, false},
    {"PointForShell", "PointForShell", &Make<CPointForShell>, false},
    // A "Bool" body is a point body that the model building fills itself.
    {"Bool", "Point", &Make<CBodyPoint>, false},
    {"PLink", "PLinkBar", &Make<CPLink>, false},
    {"CylinderForShellParticle", "ShellParticleCylinder", &Make<CCylinderForShellParticle>, true},
    {"RectangluarForShellParticle", "ShellParticleRectang", &Make<CRectangForShellParticle>, true},
    {"Tri", "Tri", &Make<CBodyTriangle>, true},
};

} // namespace

const BodyKind* BodyKinds(std::size_t& count)
{
    count = sizeof(Kinds) / sizeof(Kinds[0]);
    return Kinds;
}

CBody* CreateBodyByKeyword(const std::string& keyword)
{
    for (const BodyKind& kind : Kinds)
        if (keyword == kind.Keyword)
            return kind.Make();
    return nullptr;
}

CBody* CreateBodyByTypeName(const std::string& typeName)
{
    for (const BodyKind& kind : Kinds)
        if (kind.Restorable && typeName == kind.TypeName)
            return kind.Make();
    return nullptr;
}
