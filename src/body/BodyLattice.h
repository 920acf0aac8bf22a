#pragma once
// Particle bodies on a regular lattice: blocks, cylinders, ogives, spheres and prisms.

#include "body/Body.h"

class CBodyBlock : public CBody
{
public:
    CBodyBlock();
    bool Create(CParseXMP::BodyProp& prop) override;
};

class CBodyCylinder : public CBody
{
public:
    CBodyCylinder();
    bool Create(CParseXMP::BodyProp& prop) override;
};

class CBodyOgive : public CBody
{
public:
    CBodyOgive();
    bool Create(CParseXMP::BodyProp& prop) override;
};

class CBodySphere : public CBody
{
public:
    CBodySphere();
    bool Create(CParseXMP::BodyProp& prop) override;
};

class CBodyTriangle : public CBody
{
public:
    CBodyTriangle();
    bool Create(CParseXMP::BodyProp& prop) override;
};
