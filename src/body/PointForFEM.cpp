#include "body/PointForFEM.h"

CPointForFEM::CPointForFEM()
{
    TypeName = "PointForFEM";
}

bool CPointForFEM::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}
