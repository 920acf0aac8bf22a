#include "body/BlockForFEM.h"

CBlockForFEM::CBlockForFEM()
{
    TypeName = "BlockForFEM";
}

bool CBlockForFEM::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}
