/*
 * Declares a body kind that CBody callers fill through Create.
 */
#pragma once
// Hexahedron block body.

#include "body/Body.h"

class CBlockForFEM : public CBody
{
public:
    CBlockForFEM();
    bool Create(CParseXMP::BodyProp& prop) override;
};
