#pragma once
// Particle body from a point list.

#include "body/Body.h"

class CBodyPoint : public CBody
{
public:
    CBodyPoint();
    bool Create(CParseXMP::BodyProp& prop) override;
};
