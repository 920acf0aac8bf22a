#include "body/ShellBodies.h"

CPointForShell::CPointForShell()
{
    TypeName = "PointForShell";
}

bool CPointForShell::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}

CCylinderForFEM::CCylinderForFEM()
{
    TypeName = "CylinderForMembrane";
}

bool CCylinderForFEM::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}
