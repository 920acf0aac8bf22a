/*
 * Declares three body kinds that differ only in how Create fills the inherited body: from listed
 * elements, a rectangular grid or a cylinder.
 */
#pragma once
// Membrane bodies.

#include "body/Body.h"

class CPointForMembrane : public CBody
{
public:
    CPointForMembrane();
    bool Create(CParseXMP::BodyProp& prop) override;
};

class CRectangluarForMembrane : public CBody
{
public:
    CRectangluarForMembrane();
    bool Create(CParseXMP::BodyProp& prop) override;
};

class CCylinderForMembrane : public CBody
{
public:
    CCylinderForMembrane();
    bool Create(CParseXMP::BodyProp& prop) override;
};
