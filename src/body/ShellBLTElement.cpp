#include "body/ShellBLTElement.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

CShellBLTElement::~CShellBLTElement()
{
    delete[] GaussPoints;
}

CShellBLTElement::CShellBLTElement(CShellBLTElement&& other) noexcept
{
    *this = std::move(other);
}

CShellBLTElement& CShellBLTElement::operator=(CShellBLTElement&& other) noexcept
{
    if (this == &other)
        return *this;
    std::copy(std::begin(other.Node), std::end(other.Node), Node);
    Thickness = other.Thickness;
    ShellArea = other.ShellArea;
    Volume = other.Volume;
    Mass = other.Mass;
    SizeRatio = other.SizeRatio;
    std::copy(std::begin(other.E1), std::end(other.E1), E1);
    std::copy(std::begin(other.E2), std::end(other.E2), E2);
    std::copy(std::begin(other.E3), std::end(other.E3), E3);
    std::copy(std::begin(other.HourglassResistance), std::end(other.HourglassResistance),
              HourglassResistance);
    Triangle = other.Triangle;
    delete[] GaussPoints;
    GaussPoints = std::exchange(other.GaussPoints, nullptr);
    GaussPointCount = std::exchange(other.GaussPointCount, 0u);
    return *this;
}

void CShellBLTElement::AllocateGaussPoints(unsigned count)
{
    if (GaussPoints != nullptr) {
        ReleaseGaussPoints(static_cast<int>(GaussPointCount));
        delete[] GaussPoints;
    }
    GaussPoints = new CGaussPoint[count];
    GaussPointCount = count;
}

void CShellBLTElement::ReleaseGaussPoints(int count)
{
    if (GaussPoints == nullptr || count <= 0)
        return;
    const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(count), GaussPointCount);
    for (std::uint32_t i = 0; i < n; ++i)
        GaussPoints[i].Clear();
}

double CShellBLTElement::Area(const double (&x)[4][3])
{
    double a[3], b[3];
    for (unsigned k = 0; k < 3; ++k) {
        a[k] = (x[1][k] + x[2][k]) - (x[0][k] + x[3][k]);
        b[k] = (x[2][k] + x[3][k]) - (x[0][k] + x[1][k]);
    }
    const double c0 = a[1] * b[2] - a[2] * b[1];
    const double c1 = a[2] * b[0] - a[0] * b[2];
    const double c2 = a[0] * b[1] - a[1] * b[0];
    ShellArea = std::sqrt(c0 * c0 + c1 * c1 + c2 * c2) * 0.25;
    return ShellArea;
}
