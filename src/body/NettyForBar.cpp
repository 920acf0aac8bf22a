#include "body/NettyForBar.h"

CNettyForBar::CNettyForBar()
{
    TypeName = "NettyForBar";
}

bool CNettyForBar::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}
