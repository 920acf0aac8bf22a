#pragma once
// Helpers shared by the grid tests: a parsed input holding one grid record.

#include "domain/Grid.h"
#include "input/ParseXMP.h"

#include <gtest/gtest.h>

#include <memory>

namespace gridtest {

// A regular grid record with the same box lo..hi and cell size d on every axis.
inline CParseXMP::GridProp GridRecord(double lo, double hi, double d)
{
    CParseXMP::GridProp g;
    g.CellType = "regular";
    const char* mins[3] = {"XMin", "YMin", "ZMin"};
    const char* maxs[3] = {"XMax", "YMax", "ZMax"};
    for (int a = 0; a < 3; ++a) {
        g.Cells[mins[a]]["value"] = lo;
        g.Cells[maxs[a]]["value"] = hi;
    }
    g.Cells["DCell"]["dx"] = d;
    g.Cells["DCell"]["dy"] = d;
    g.Cells["DCell"]["dz"] = d;
    return g;
}

// One component and one grid record (GridRecord) with the given switches.
inline void FillInput(CParseXMP& in, double lo, double hi, double d, bool gimp = false,
                      bool dynamic = false)
{
    in.ComponentNum = 1;
    CParseXMP::GridProp g = GridRecord(lo, hi, d);
    g.gimp = gimp;
    g.DynamicCellEnable = dynamic;
    in.Grids.push_back(g);
}

// A grid set up from the record, console output swallowed. With whole, a
// grid of static cells has every cell and node from the start (a run makes
// them where the bodies reach unless its results read the whole grid);
// without, the grid is as a run's set-up leaves it.
inline std::unique_ptr<CUniformGrid> MakeGrid(CParseXMP& in, bool whole = true)
{
    std::unique_ptr<CUniformGrid> g(new CUniformGrid);
    testing::internal::CaptureStdout();
    bool ok = g->Initial(&in, 0);
    if (ok && whole && g->CellsOnReach) {
        g->CellsOnReach = false;
        g->Create(true);
    }
    testing::internal::GetCapturedStdout();
    if (!ok)
        g.reset();
    return g;
}

inline unsigned CountCells(const CGrid& g)
{
    unsigned n = 0;
    for (unsigned i = 0; i < g.NumCell; ++i)
        n += g.Cells[i] != nullptr;
    return n;
}

inline unsigned CountNodes(const CGrid& g)
{
    unsigned n = 0;
    for (unsigned i = 0; i < g.NumNode; ++i)
        n += g.Nodes[i] != nullptr;
    return n;
}

// Natural coordinates of point p in its cell.
inline void Natural(CGrid& g, unsigned cell, const double* p, double* nat)
{
    const double* lo = g.GetCellPositionPointer(cell);
    for (int a = 0; a < 3; ++a)
        nat[a] = (p[a] - lo[a]) * g.NaturalScale[a] - 1.0;
}

} // namespace gridtest
