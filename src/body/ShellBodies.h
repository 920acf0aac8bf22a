#pragma once
// Shell bodies: four-node shells (model code 201) on rotational nodes.

#include "body/Body.h"

// Spacings of a cylinder's Geometry map: "dp" on the arc and along the
// axis, or, when it is 0, "dp_cir" and "dp_gen". False, after "dp must be
// specifed" and the body's reason on its console, when either is 0.
bool CylinderSpacing(const CBody& body, const std::map<std::string, double>& geometry, double& arc, double& axis);

class CPointForShell : public CBody
{
public:
    CPointForShell();
    // Nodes with their displacement and rotation fix codes and the elements
    // of the inline lists; a named mesh file holds no shells. False, after
    // a message on Console, for a bad list or file.
    bool Create(CParseXMP::BodyProp& prop) override;

private:
    bool ReadLists(const CParseXMP::BodyProp& prop);
};

class CCylinderForFEM : public CBody
{
public:
    CCylinderForFEM();
    // A cylinder or cylindrical arc meshed ring by ring. False, after a
    // message on Console, for a bad direction, size or geometry.
    bool Create(CParseXMP::BodyProp& prop) override;
    // Nodes and elements of the mesh: rings of nodes around the axis, k dh
    // apart, each node r from the centre along first/second; an open arc
    // repeats no node. Always true.
    bool CreateShellMesh(double dTheta, double dh, unsigned nc, unsigned ng, const double (&centre)[3], double r,
                         double thickness, bool open, int first, int second, int axis);
};
