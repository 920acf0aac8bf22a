/*
 * Declares generators that turn cylinder or rectangle dimensions into a particle count without
 * placing any points.
 */
#pragma once
// Shell-particle bodies.

#include "body/Body.h"

class CCylinderForShellParticle : public CBody
{
public:
    CCylinderForShellParticle();
    bool Create(CParseXMP::BodyProp& prop) override;
};

class CRectangForShellParticle : public CBody
{
public:
    CRectangForShellParticle();
    bool Create(CParseXMP::BodyProp& prop) override;
};
