#pragma once
// A model on the adaptive grid built in memory, with the steps of the
// adaptive time loop that rebuild the cell trees.

#include "DomainTestUtil.h"
#include "domain/AGrid.h"
#include "domain/GridNode.h"

#include <array>
#include <cmath>
#include <vector>

struct AdaptiveModel : ModelInput
{
    // Root cells of size d over [0, nx d] x [0, ny d] x [0, nz d].
    AdaptiveModel(unsigned nx, unsigned ny, unsigned nz, double d = 1.0) : ModelInput(0.0, 1.0, d)
    {
        CParseXMP::GridProp& g = In.Grids[0];
        g.CellType = "adaptive";
        g.Cells["XMax"]["value"] = nx * d;
        g.Cells["YMax"]["value"] = ny * d;
        g.Cells["ZMax"]["value"] = nz * d;
    }

    bool Build()
    {
        CaptureStreams capture;
        const bool ok = Dom.InitialAdaptive(&In, Log, false);
        Stdout = capture.Out();
        return ok;
    }

    CAGrid& Grid() { return *Dom.AGrid; }

    // Root cells and the root lattice, as when the time loop is entered.
    void Enter()
    {
        Dom.CreatBasicCellList();
        Grid().CreatBasicNodeList();
    }

    // The grid passes of a full update: at the first step (first) or at a
    // later one.
    void FullUpdate(bool first) { Dom.UpdateAdaptiveGrid(first ? 0 : 1); }

    // Renumbers nodes and leaves after the trees were changed by hand.
    void Renumber()
    {
        CAGrid& g = Grid();
        g.ReInitialNodes();
        g.ReInitialCells(g.FirstRootCell);
        g.CreatCellList();
    }
};
