#pragma once
// Hexahedron body from node and element lists.

#include "body/Body.h"

#include <string>

class CPointForFEM : public CBody
{
public:
    CPointForFEM();
    bool Create(CParseXMP::BodyProp& prop) override;

private:
    // Node and element lines of a mesh file; false, after the message, for
    // a file that cannot be read, a line of another field count than 4 or
    // 9, or a node number outside 1..(nodes read so far).
    bool ReadMeshFile(const std::string& path);
    // The Point and Element entries; false, after the message, for an
    // element whose "id1".."id8" name no listed node.
    bool ReadInlineLists(const CParseXMP::BodyProp& prop);
};
