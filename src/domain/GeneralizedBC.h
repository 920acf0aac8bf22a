#pragma once
// Generalized boundary condition of finite-element structures: a set of
// rotational nodes or four-node shell elements, chosen by a box or by a list,
// with a direction and a scalar load curve.

#include "body/ShellBLTElement.h"
#include "domain/Box.h"
#include "domain/Point.h"
#include "domain/TimeFunction.h"
#include "input/ParseXMP.h"

#include <cstdint>
#include <vector>

class CDatabaseFile;

class CGeneralizedBC
{
public:
    CGeneralizedBC() = default;

    // No members, empty load curve.
    void clear();

    // Builds the condition from its input record: the load curve by the
    // record's load-curve kind, the direction (node types), and the members
    // from the record's list or, when the record gives a box, by selecting the
    // first nodeCount nodes (types 1, 3, 4) or the first elementCount
    // elements with all four nodes inside (type 2). Type is set beforehand.
    virtual void initial(const CParseXMP::BoundaryConditionProp& prop, unsigned nodeCount,
                         unsigned elementCount, const std::vector<CMPMFENodeRot>& nodes,
                         const std::vector<CShellBLTElement>& elements);

    // Appends the index of every one of the first n nodes inside the box;
    // returns their number.
    unsigned select_nodes(unsigned n, const std::vector<CMPMFENodeRot>& nodes, const CBox& box);
    // Appends the index of every one of the first n elements with all four
    // nodes inside the box (mode 1) or at least one (mode 2); returns their
    // number.
    unsigned select_elements(unsigned n, const std::vector<CShellBLTElement>& elements,
                             const std::vector<CMPMFENodeRot>& nodes, const CBox& box,
                             std::int16_t mode);

    // Records "Type", "LoadCurve", "Direction", "Member", closed by "End".
    bool Serialize(CDatabaseFile& file) const;
    // Reads the records up to "End"; false for damaged or truncated data.
    bool Unserialize(CDatabaseFile& file);

    // 1, 3 and 4 act on nodes, 2 on shell elements.
    std::int16_t Type = 0;
    CTimeFunctionSimple LoadCurve;
    std::int16_t Direction = -1;
    std::uint32_t MemberCount = 0;
    std::vector<std::uint32_t> Members;
};
