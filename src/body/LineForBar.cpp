#include "body/LineForBar.h"

CLineForBar::CLineForBar()
{
    TypeName = "LineForBar";
}

bool CLineForBar::Create(CParseXMP::BodyProp& /*prop*/)
{
    // This kind cannot build its records yet.
    return false;
}
