#pragma once
// Axis-aligned box with inclusive limits.

#include <cstdint>

class CBox
{
public:
    CBox() = default;
    CBox(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax)
        : valid(1), xmin(xmin), xmax(xmax), ymin(ymin), ymax(ymax), zmin(zmin), zmax(zmax)
    {
    }

    // True when the point lies inside, limits included.
    bool inside(const double (&p)[3]) const
    {
        return p[0] >= xmin && p[0] <= xmax && p[1] >= ymin && p[1] <= ymax && p[2] >= zmin &&
               p[2] <= zmax;
    }
    // True when all n points lie inside (true for n = 0).
    bool contains(const double (*points)[3], std::uint16_t n) const;
    // True when at least one of the n points lies inside (false for n = 0).
    bool contains_any(const double (*points)[3], std::uint16_t n) const;

    // Set to 1 when a box is built.
    std::int32_t valid = 0;
    double xmin = 0.0;
    double xmax = 0.0;
    double ymin = 0.0;
    double ymax = 0.0;
    double zmin = 0.0;
    double zmax = 0.0;
};
