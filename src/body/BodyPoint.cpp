#include "body/BodyPoint.h"

CBodyPoint::CBodyPoint()
{
    TypeName = "Point";
}

bool CBodyPoint::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}
