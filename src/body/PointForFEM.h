#pragma once
// Hexahedron body from node and element lists.

#include "body/Body.h"

class CPointForFEM : public CBody
{
public:
    CPointForFEM();
    bool Create(CParseXMP::BodyProp& prop) override;
};
