/*
 * Declares a bar body type that fills itself through Create.
 */
#pragma once
// Bar nets.

#include "body/Body.h"

class CNettyForBar : public CBody
{
public:
    CNettyForBar();
    bool Create(CParseXMP::BodyProp& prop) override;
};
