#pragma once
// Three- or four-node membrane element (body model code 2). The element is
// its own integration point: its volume is the base's volume.

#include "domain/Point.h"

#include <cstdint>

class CMembraneElement : public CGaussPoint
{
public:
    CMembraneElement() = default;

    // Node indices (8 bytes each), area, mass, thickness, the triangle
    // flag, the five point values, failed, eroded, then the n extra values.
    bool Serialize(CDatabaseFile& file, std::uint8_t n) override;
    // Reads the members of the stored ids in list order, then the extra
    // values. False when a stored index does not fit 32 bits or the stream
    // fails.
    bool Unserialize(CDatabaseFile& file, const std::uint8_t* ids, std::uint8_t idCount, std::uint8_t tableLength,
                     std::uint8_t slotCount) override;

    // Indices of the element's nodes in the body's node list; a triangle uses
    // the first three.
    std::uint32_t Node[4] = {0, 0, 0, 0};
    double Area = 0.0;
    double Mass = 0.0;
    double Thickness = 0.0;
    bool Triangle = false;
};
