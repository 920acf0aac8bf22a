#pragma once
// The explicit finite element solver for models of hexahedron bodies: no
// background grid and no contact; every step evaluates all element forces,
// then integrates the nodes with the central-difference scheme. The
// algorithms of a step live in its CFEMStep.

#include "solver/Solver.h"

#include <cstdint>

class CFEMStep;

class CFEMSolver : public CSolver
{
public:
    const char* KindName() const override { return "finite element"; }
    bool BodiesOnGrid() const override { return false; }
    CFEMSolver();
    ~CFEMSolver() override;

    // The base set-up, then the step's settings and the global boundary
    // condition. Throws CException, after the message, for a model that
    // holds particle bodies (they need the coupled solver), an unknown
    // hourglass method or a bad global boundary condition.
    void Initial(CParseXMP* input, std::ostream& log, int testSteps, CDomain* domain) override;
    void TimeIntegration(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result) override;
    // The solver keeps no record of its own.
    bool Serialize(CDatabaseFile&) override { return true; }
    bool Unserialize(CDatabaseFile&) override { return true; }
    // The raw stable step of all hexahedra (before DTScale): the smallest
    // characteristic length over sound speed; 1e10 without elements.
    double TimeStepSize(CDomain* domain) override;
    // One step: forces of every body, then every body's nodes.
    void ComputationalProcess(CDomain* domain);

    std::int32_t Reserved = 0;
    // Owned; created by Initial.
    CFEMStep* Step = nullptr;
};
