#pragma once
// Two particle bodies going through each other where the grid contact of
// contact type 0 cannot hold them: bodies of two or three cells across
// crushed to about two cells where they meet at a few km/s. The watch says
// so once for each pair, naming the two bodies, the step and what to change.

#include <cstdint>
#include <iosfwd>
#include <vector>

class CDomain;

class CPassThroughWatch
{
public:
    // Reads every active particle body's centre, mean velocity and box, and
    // warns of each pair of bodies of two components whose centres have
    // crossed along the line on which they met while one still moves
    // through the other and each holds a quarter of its points or more in
    // cells the other holds too (a body going through a hole it made, or
    // into a larger one, leaves most of the target's cells alone). The
    // warning goes to log and console, once a pair.
    void Check(const CDomain& domain, std::uint32_t step, double time, std::ostream& log, std::ostream& console);

private:
    struct Body
    {
        double Mass = 0.0;
        double Centre[3] = {0, 0, 0};
        double Velocity[3] = {0, 0, 0};
        double Box[6] = {0, 0, 0, 0, 0, 0};
    };
    struct Pair
    {
        // Met: the unit vector from the second body's centre to the first's
        // when their boxes first overlapped while they closed.
        bool Met = false;
        bool Warned = false;
        double Normal[3] = {0, 0, 0};
    };
    // The shares of the points of bodies a and b in cells that hold a point
    // of the other.
    void SharedCells(const CDomain& domain, unsigned a, unsigned b, double& shareA, double& shareB);
    std::vector<Body> m_Bodies;
    std::vector<Pair> m_Pairs; // a * count + b, a < b
    std::vector<unsigned> m_Cells;
    std::vector<char> m_Shared;
};
