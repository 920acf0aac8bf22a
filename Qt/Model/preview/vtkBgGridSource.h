#pragma once
// The background grid's lattice as a structured grid: six bounds and three
// cell sizes. An axis of more than MaxPointsPerAxis points draws every k-th
// lattice plane only (k = ceil(n / MaxPointsPerAxis)), so that a tiny cell
// never asks for an unbounded number of points.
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

    // The lattice along one axis: count = extent / cell truncated (0 when not
    // finite or below 1) and the stride between drawn lattice planes.
    struct Axis
    {
        long long drawn = 0; // points drawn on the axis
        double step = 0;     // distance between drawn points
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
