#pragma once
// Particle body from a point list: the lines of a point file (mass x y z,
// separated by blanks, tabs or commas) or the Point entries of the input.

#include "body/Body.h"

#include <string>
#include <vector>

class CBodyPoint : public CBody
{
public:
    CBodyPoint();
    bool Create(CParseXMP::BodyProp& prop) override;

private:
    bool ReadPointFile(const std::string& path);
};
