#pragma once
// One brick cell of the regular background grid and the fragment-statistics
// record a cell carries while fragment statistics are on.

#include <cstdint>

// Fragment-statistics record of one cell: the fragment id that claimed the
// cell (-1 = not yet claimed) and its particle count.
class CStaFrag
{
public:
    // Leaves both values unset; call initial() before use.
    CStaFrag() {}
    CStaFrag(const CStaFrag&) = default;
    CStaFrag& operator=(const CStaFrag&) = default;

    void initial()
    {
        ID = -1;
        Count = 0;
    }

    std::int32_t ID;
    std::uint32_t Count;
};

// One cell of the grid. The eight node indices run in the grid's corner
// order: n, n+1, n+NumNodeX+1, n+NumNodeX, then the same four one z-layer up.
class CBrickCell
{
public:
    // Flags, mass and sound speed zero, both pointers null; the node indices
    // are set by the grid that creates the cell.
    CBrickCell() {}
    CBrickCell(const CBrickCell&) = default;
    CBrickCell& operator=(const CBrickCell&) = default;

    // Resets the per-step values: has-particles, the contact flag, mass and
    // sound speed.
    void Clear()
    {
        HasParticle = false;
        ContactFlag = false;
        Mass = 0.0;
        SoundSpeed = 0.0;
    }

    std::uint32_t Node[8];
    // A particle (or finite-element node) lies in the cell this step.
    bool HasParticle = false;
    // Second per-step flag, reset with the first (used by the contact steps).
    bool ContactFlag = false;
    // The cell is on the grid's list of cells to clear (see CGrid::MarkCell).
    bool Listed = false;
    // The cell lies next to a transmitting face (boundary code 3) along x, y, z.
    bool Boundary[3] = {false, false, false};
    // Accumulated particle mass of the step.
    double Mass = 0.0;
    // Second per-step value: the sound speed of the last particle mapped here.
    double SoundSpeed = 0.0;
    // The cell's two overlap mark bytes in a multi-grid run; not owned.
    std::uint8_t* OverlapMark = nullptr;
    // The cell's fragment-statistics record; not owned.
    CStaFrag* Frag = nullptr;
};
