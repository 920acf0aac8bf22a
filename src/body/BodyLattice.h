#pragma once
// Particle bodies on a regular lattice: blocks, cylinders, ogives, spheres and prisms.
//
// Each kind reads its Geometry map, counts its particles, reserves the
// particle vector once and fills it, then applies the work plane. A spacing
// at or below 0, graded layers without a usable ratio, or a lattice beyond
// 32-bit counts is refused with a message on the body's console.

#include "body/Body.h"

// Cell count of a length a at spacing b: the integer part of a / b, one more
// when the fraction is one half or more.
double LatticeCells(double a, double b);

class CBodyBlock : public CBody
{
public:
    CBodyBlock();
    bool Create(CParseXMP::BodyProp& prop) override;
    static double round(double a, double b) { return LatticeCells(a, b); }
};

// Graded tube or cylinder, in layers along z.
class CBodyCylinder : public CBody
{
public:
    CBodyCylinder();
    bool Create(CParseXMP::BodyProp& prop) override;
    static double round(double a, double b) { return LatticeCells(a, b); }
};

// Graded tangent ogive (projectile nose), in layers along z.
class CBodyOgive : public CBody
{
public:
    CBodyOgive();
    bool Create(CParseXMP::BodyProp& prop) override;
    static double round(double a, double b) { return LatticeCells(a, b); }
};

// Spherical shell, or a half or an eighth of one.
class CBodySphere : public CBody
{
public:
    CBodySphere();
    bool Create(CParseXMP::BodyProp& prop) override;
    static double round(double a, double b) { return LatticeCells(a, b); }
};

// Prism whose height grows along x with the angle "alph".
class CBodyTriangle : public CBody
{
public:
    CBodyTriangle();
    bool Create(CParseXMP::BodyProp& prop) override;
    static double round(double a, double b) { return LatticeCells(a, b); }
};
