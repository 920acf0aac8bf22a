#pragma once
// Bars from node and element lists, and linked bars.

#include "body/Body.h"

class CPointForBar : public CBody
{
public:
    CPointForBar();
    bool Create(CParseXMP::BodyProp& prop) override;
};

class CPLink : public CBody
{
public:
    CPLink();
    bool Create(CParseXMP::BodyProp& prop) override;
};
