#include "body/PointForBar.h"

CPointForBar::CPointForBar()
{
    TypeName = "PointForBar";
}

bool CPointForBar::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}

CPLink::CPLink()
{
    TypeName = "PLinkBar";
}

bool CPLink::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}
