#include "body/MembraneBodies.h"

CPointForMembrane::CPointForMembrane()
{
    TypeName = "PointForMembrane";
}

bool CPointForMembrane::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}

CRectangluarForMembrane::CRectangluarForMembrane()
{
    TypeName = "RectangluarForMembrane";
}

bool CRectangluarForMembrane::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}

CCylinderForMembrane::CCylinderForMembrane()
{
    TypeName = "CylinderForMembrane";
}

bool CCylinderForMembrane::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}
