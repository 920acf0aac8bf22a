/*
 * Runs inside() over a point array and stops at the first point that settles the answer.
 */
#include "domain/Box.h"

bool CBox::contains(const double (*points)[3], std::uint16_t n) const
{
    for (std::uint16_t i = 0; i < n; ++i)
        if (!inside(points[i]))
            return false;
    return true;
}

bool CBox::contains_any(const double (*points)[3], std::uint16_t n) const
{
    // A point with a NaN coordinate fails inside(), so it never counts.
    for (std::uint16_t i = 0; i < n; ++i)
        if (inside(points[i]))
            return true;
    return false;
}
