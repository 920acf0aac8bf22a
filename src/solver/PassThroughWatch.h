#pragma once
// Two particle bodies going through each other where the grid contact
// cannot hold them: bodies of two or three cells across crushed to about
// two cells where they meet at a few km/s. The watch says so once for each
// pair, naming the two bodies, the step and what to change.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class CDomain;

class CPassThroughWatch
{
public:
    // contact: the contact that failed, as the warning names it ("contact
    // type 0"); advice: what to change, as the warning gives it.
    CPassThroughWatch(std::string contact, std::string advice);

    // Reads every active particle body's centre, mean velocity and box, and
    // warns of each pair of bodies of two components whose centres have
    // crossed along the line on which they met while one still moves
    // through the other and each holds a quarter of its points or more in
    // cells the other holds too (a body going through a hole it made, or
    // into a larger one, leaves most of the target's cells alone). The
    // warning goes to log and console, once a pair. Only pairs whose boxes
    // come within a cell of each other are looked at and kept: the time and
    // memory follow the bodies, not the pairs of bodies.
    void Check(const CDomain& domain, std::uint32_t step, double time, std::ostream& log, std::ostream& console);

private:
    struct Body
    {
        unsigned Index = 0; // in the domain
        double Mass = 0.0;
        double Centre[3] = {0, 0, 0};
        double Velocity[3] = {0, 0, 0};
        double Box[6] = {0, 0, 0, 0, 0, 0};
        // Its cells, found once a check when a pair needs them: entries
        // [CellsBegin, CellsEnd) of m_CellCounts, and its points counted.
        bool CellsFound = false;
        std::uint32_t CellsBegin = 0, CellsEnd = 0;
        std::uint32_t Points = 0;
    };
    // A cell a body holds and how many of its points it holds.
    struct CellCount
    {
        unsigned Cell = 0;
        std::uint32_t Points = 0;
    };
    // A pair of bodies (a < b, indices in the domain) whose boxes overlapped
    // while they closed, with the unit vector from b's centre to a's then.
    struct Met
    {
        std::uint64_t Key = 0;
        double Normal[3] = {0, 0, 0};
    };
    static std::uint64_t Key(unsigned a, unsigned b) { return (std::uint64_t(a) << 32) | b; }
    // The shares of the points of bodies a and b in cells that hold a point
    // of the other: each body's cells are found once a check, and a pair
    // costs the cells of the one that holds fewer, not the points of the
    // larger (a tube with hundreds of pellets in its bore).
    void SharedCells(const CDomain& domain, unsigned a, unsigned b, double& shareA, double& shareB);
    // Finds the cells of live body s (a place in m_Bodies) unless found.
    void FindCells(const CDomain& domain, Body& s);
    // The pairs of live bodies of two components whose boxes come within a
    // cell of each other, as keys, sorted (in m_Candidates).
    void FindCandidates(const CDomain& domain);

    std::string m_Contact, m_Advice;
    std::vector<Body> m_Bodies;           // the live bodies
    std::vector<unsigned> m_Slot;         // per domain body: its place in m_Bodies
    std::vector<unsigned> m_Order;        // m_Bodies sorted along the sweep axis
    std::vector<std::uint64_t> m_Candidates;
    std::vector<Met> m_Met, m_NextMet;    // sorted by key
    std::vector<std::uint64_t> m_Warned;  // sorted
    std::vector<CellCount> m_CellCounts; // the cells found in this check, body after body
};
