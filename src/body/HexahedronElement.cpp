#include "body/HexahedronElement.h"

#include <utility>

// The integration point is allocated as an array of one exact CGaussPoint and
// released the same way.
CHexahedronElement::CHexahedronElement() : GaussPoint(new CGaussPoint[1]) {}

CHexahedronElement::~CHexahedronElement()
{
    delete[] GaussPoint;
}

CHexahedronElement::CHexahedronElement(CHexahedronElement&& other) noexcept
    : Converted(other.Converted), Surface(other.Surface), FaceAreaRatio(other.FaceAreaRatio),
      Mass(other.Mass), CharacteristicLength(other.CharacteristicLength),
      GaussPoint(std::exchange(other.GaussPoint, nullptr))
{
    for (unsigned i = 0; i < 8; ++i)
        Node[i] = other.Node[i];
}

CHexahedronElement& CHexahedronElement::operator=(CHexahedronElement&& other) noexcept
{
    if (this != &other) {
        for (unsigned i = 0; i < 8; ++i)
            Node[i] = other.Node[i];
        Converted = other.Converted;
        Surface = other.Surface;
        FaceAreaRatio = other.FaceAreaRatio;
        Mass = other.Mass;
        CharacteristicLength = other.CharacteristicLength;
        delete[] GaussPoint;
        GaussPoint = std::exchange(other.GaussPoint, nullptr);
    }
    return *this;
}
