#include "body/BodyLattice.h"

CBodyBlock::CBodyBlock()
{
    TypeName = "Block";
}

bool CBodyBlock::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}

CBodyCylinder::CBodyCylinder()
{
    TypeName = "Cylinder";
}

bool CBodyCylinder::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}

CBodyOgive::CBodyOgive()
{
    TypeName = "Ogive";
}

bool CBodyOgive::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}

CBodySphere::CBodySphere()
{
    TypeName = "Sphere";
}

bool CBodySphere::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}

CBodyTriangle::CBodyTriangle()
{
    TypeName = "Tri";
}

bool CBodyTriangle::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}
