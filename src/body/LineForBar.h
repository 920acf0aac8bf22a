/*
 * Declares the body kind that builds parallel lines of bars from attributes.
 */
#pragma once
// Bars along lines.

#include "body/Body.h"

class CLineForBar : public CBody
{
public:
    CLineForBar();
    bool Create(CParseXMP::BodyProp& prop) override;
};
