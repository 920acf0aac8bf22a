/*
 * Turns bounds and cell sizes into a structured grid in two pipeline passes: the first announces
 * the extent, the second fills the points. Both derive their counts from the same AxisLattice()
 * calls and must go on doing so, since the extent announced and the grid delivered have to agree.
 */
#include "vtkBgGridSource.h"

#include "LathwerkVtkNew.h"

#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkPoints.h>
#include <vtkStreamingDemandDrivenPipeline.h>
#include <vtkStructuredGrid.h>

#include <cmath>

LATHWERK_FACTORY_NEW(vtkBgGridSource)

vtkBgGridSource::vtkBgGridSource() { SetNumberOfInputPorts(0); }

// With lo 0, hi 10 and cell 3, n is 3 and the last plane lies at 9, not at 10. A zero cell gives
// infinity or NaN and so an axis without points.
vtkBgGridSource::Axis vtkBgGridSource::AxisLattice(double lo, double hi, double cell)
{
    Axis a;
    // Whole cells as the solver counts them.
    const double n = std::trunc((hi - lo) / cell + 0.5);
    if (!std::isfinite(n) || n < 1 || !std::isfinite(n * cell))
        return a;
    // For n = 250, k is 3: 85 points, at cells 0, 3, ..., 249 and then 250. Dividing by k first
    // keeps the count at 101 or less, so the cast cannot overflow.
    const double k = n > MaxPointsPerAxis ? std::ceil(n / MaxPointsPerAxis) : 1.0;
    a.drawn = static_cast<long long>(std::ceil(n / k)) + 1;
    a.step = k * cell;
    a.last = n * cell;
    return a;
}

int vtkBgGridSource::RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
    const Axis ax = AxisLattice(X0, X1, X), ay = AxisLattice(Y0, Y1, Y), az = AxisLattice(Z0, Z1, Z);
    const bool empty = ax.drawn == 0 || ay.drawn == 0 || az.drawn == 0;
    int extent[6] = {0, -1, 0, -1, 0, -1};
    if (!empty) {
        // Extents are inclusive point indices, hence one less than the count.
        extent[1] = static_cast<int>(ax.drawn - 1);
        extent[3] = static_cast<int>(ay.drawn - 1);
        extent[5] = static_cast<int>(az.drawn - 1);
    }
    outputVector->GetInformationObject(0)->Set(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), extent, 6);
    return 1;
}

int vtkBgGridSource::RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
    vtkStructuredGrid* output = vtkStructuredGrid::GetData(outputVector, 0);
    const Axis ax = AxisLattice(X0, X1, X), ay = AxisLattice(Y0, Y1, Y), az = AxisLattice(Z0, Z1, Z);
    if (ax.drawn == 0 || ay.drawn == 0 || az.drawn == 0) {
        output->SetExtent(0, -1, 0, -1, 0, -1);
        output->SetPoints(nullptr);
        return 1;
    }
    const int nx = static_cast<int>(ax.drawn), ny = static_cast<int>(ay.drawn), nz = static_cast<int>(az.drawn);
    auto* points = vtkPoints::New(); // single precision
    points->SetNumberOfPoints(static_cast<vtkIdType>(nx) * ny * nz);
    output->SetDimensions(nx, ny, nz);
    // The i-th drawn plane of an axis; the last one closes the grid's box.
    auto at = [](double lo, const Axis& a, int i) { return lo + (i + 1 < a.drawn ? i * a.step : a.last); };
    // x runs fastest and z slowest, the point order a structured grid expects.
    vtkIdType id = 0;
    for (int k = 0; k < nz; ++k) {
        const double z = at(Z0, az, k);
        for (int j = 0; j < ny; ++j) {
            const double y = at(Y0, ay, j);
            for (int i = 0; i < nx; ++i)
                points->SetPoint(id++, at(X0, ax, i), y, z);
        }
    }
    output->SetPoints(points);
    points->Delete();
    return 1;
}
