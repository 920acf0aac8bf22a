#pragma once
// The background grid's lattice as a structured grid: six bounds and three
// cell sizes. An axis holds the solver's cells: (max - min) / cell rounded to
// the nearest whole number n, its planes at min, min + cell, ..., min + n cell,
// so that the drawn box is the grid's box. An axis of more than
// MaxPointsPerAxis cells draws every k-th lattice plane only
// (k = ceil(n / MaxPointsPerAxis)) and its last one, so that a tiny cell never
// asks for an unbounded number of points.
#include "lathwerk_export.h"

#include <vtkStructuredGridAlgorithm.h>

class LATHWERK_EXPORT vtkBgGridSource : public vtkStructuredGridAlgorithm
{
public:
    using Superclass = vtkStructuredGridAlgorithm;
    static vtkBgGridSource* New();
    static constexpr int MaxPointsPerAxis = 100;

    vtkSetMacro(X0, double);
    vtkGetMacro(X0, double);
    vtkSetMacro(X1, double);
    vtkGetMacro(X1, double);
    vtkSetMacro(Y0, double);
    vtkGetMacro(Y0, double);
    vtkSetMacro(Y1, double);
    vtkGetMacro(Y1, double);
    vtkSetMacro(Z0, double);
    vtkGetMacro(Z0, double);
    vtkSetMacro(Z1, double);
    vtkGetMacro(Z1, double);
    vtkSetMacro(X, double);
    vtkGetMacro(X, double);
    vtkSetMacro(Y, double);
    vtkGetMacro(Y, double);
    vtkSetMacro(Z, double);
    vtkGetMacro(Z, double);

    // The lattice along one axis: n = extent / cell rounded (no points when
    // not finite or below 1), the stride between drawn lattice planes, and
    // the last plane at lo + n cell.
    struct Axis
    {
        long long drawn = 0; // points drawn on the axis, the last one included
        double step = 0;     // distance between drawn points but the last
        double last = 0;     // offset of the last point from lo
    };
    static Axis AxisLattice(double lo, double hi, double cell);

    vtkBgGridSource(const vtkBgGridSource&) = delete;
    void operator=(const vtkBgGridSource&) = delete;

protected:
    vtkBgGridSource();
    ~vtkBgGridSource() override = default;
    int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
    int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

    double X0 = 0, X1 = 10, Y0 = 0, Y1 = 10, Z0 = 0, Z1 = 10;
    double X = 1, Y = 1, Z = 1;
};
