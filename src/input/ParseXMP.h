#pragma once
// Parsed input file: the records the grid set-up reads. The input reader
// fills them from the XML input; here they are plain data with their input
// defaults.

#include <map>
#include <string>
#include <vector>

class CParseXMP
{
public:
    struct SolutionProp
    {
        // Solver choice made by the domain set-up: the finite-difference gas
        // solver.
        bool UseFDMSolver = false;
    };

    struct OutputProp
    {
        double StaFragTimeInterval = 0.0;
    };

    struct GridProp
    {
        // Node-mass threshold; an absent attribute keeps 2^-52.
        double mass_cutoff = 2.220446049250313e-16;
        bool gimp = false;
        bool SetMaster = false;
        std::string CellType;
        // Child elements of Cell (and "MovingGrid"): element name -> attributes.
        std::map<std::string, std::map<std::string, double>> Cells;
        bool DynamicCellEnable = false;
        int clear_steps = 10;
        std::string name;
    };

    int ComponentNum = 0;
    std::map<std::string, double> Contact;
    SolutionProp Solution;
    OutputProp Output;
    std::vector<GridProp> Grids;
};
