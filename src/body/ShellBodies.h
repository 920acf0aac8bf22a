#pragma once
// Shell bodies.

#include "body/Body.h"

class CPointForShell : public CBody
{
public:
    CPointForShell();
    bool Create(CParseXMP::BodyProp& prop) override;
};

class CCylinderForFEM : public CBody
{
public:
    CCylinderForFEM();
    bool Create(CParseXMP::BodyProp& prop) override;
};
