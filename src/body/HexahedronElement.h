#pragma once
// Eight-node solid element with one integration point (body model code 101).

#include "domain/Point.h"

#include <cstdint>

class CHexahedronElement
{
public:
    // All node indices 0, flags clear, and a new integration point with all
    // values zero, no extra array and no table.
    CHexahedronElement();
    // Releases the integration point (not its extra array, which the body
    // frees).
    ~CHexahedronElement();

    // Each element is the one owner of its integration point: elements move
    // (vector growth moves them) but are never duplicated.
    CHexahedronElement(const CHexahedronElement&) = delete;
    CHexahedronElement& operator=(const CHexahedronElement&) = delete;
    CHexahedronElement(CHexahedronElement&& other) noexcept;
    CHexahedronElement& operator=(CHexahedronElement&& other) noexcept;

    // Indices of the element's nodes in the body's node list.
    std::uint32_t Node[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // The element has been turned into particles.
    bool Converted = false;
    // The element touches the body surface.
    bool Surface = false;
    // Square of smallest over largest face area.
    double FaceAreaRatio = 0.0;
    double Mass = 0.0;
    double CharacteristicLength = 0.0;
    // The element's integration point; null only in a moved-from element.
    CGaussPoint* GaussPoint = nullptr;
};
