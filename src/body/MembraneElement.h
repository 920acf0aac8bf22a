#pragma once
// Three- or four-node membrane element (body model code 2). The element is
// its own integration point: its volume is the base's volume.

#include "domain/Point.h"

#include <cstdint>

class CMembraneElement : public CGaussPoint
{
public:
    CMembraneElement() = default;

    // Indices of the element's nodes in the body's node list; a triangle uses
    // the first three.
    std::uint32_t Node[4] = {0, 0, 0, 0};
    double Area = 0.0;
    double Mass = 0.0;
    double Thickness = 0.0;
    bool Triangle = false;
};
