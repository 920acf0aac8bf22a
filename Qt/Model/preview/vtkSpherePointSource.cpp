/*
 * Fills a sphere with lattice points by walking a box from its low corner, dropping the points
 * outside the radius and moving the rest through the inherited transform.
 */
#include "vtkSpherePointSource.h"

#include "LathwerkVtkNew.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

#include <cmath>

LATHWERK_FACTORY_NEW(vtkSpherePointSource)

namespace {
// Steps of spacing d in a radius R, truncated; 0 when the quotient is not a
// finite positive number.
int StepCount(double R, double d)
{
    // A zero spacing gives infinity or NaN and so no steps. The bound of 1e9 keeps the cast
    // defined and the doubled counts below within an int.
    const double n = std::trunc(R / d);
    return std::isfinite(n) && n > 0 && n < 1e9 ? static_cast<int>(n) : 0;
}
} // namespace

int vtkSpherePointSource::RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
    vtkPolyData* output = vtkPolyData::GetData(outputVector, 0);
    output->Allocate(10000, 10000);
    auto points = vtkSmartPointer<vtkPoints>::New();
    const double R = Radius;
    const double o[3] = {Center[0] - R, Center[1] - R, Center[2] - R};
    const double dx = RectEdgeDisance[0], dy = RectEdgeDisance[1], dz = RectEdgeDisance[2];
    const int nx = StepCount(R, dx), ny = StepCount(R, dy), nz = StepCount(R, dz);
    // A factor of 1 ends an axis below the centre: with R = 10 and spacing 1, the offsets are -10
    // to -1 instead of -10 to 9.
    const int fz = Component == 1 || Component == 2 ? 1 : 2;
    const int fx = Component == 2 ? 1 : 2;
    double p[3], q[3];
    for (int i = 0; i < fz * nz; ++i) {
        for (int j = 0; j < 2 * ny; ++j) {
            for (int k = 0; k < fx * nx; ++k) {
                p[0] = o[0] + k * dx;
                p[1] = o[1] + j * dy;
                p[2] = o[2] + i * dz;
                const double ex = p[0] - Center[0], ey = p[1] - Center[1], ez = p[2] - Center[2];
                // Tested before the transform, because Center and Radius describe the sphere in
                // untransformed coordinates.
                if (std::sqrt(ex * ex + ey * ey + ez * ez) > R)
                    continue;
                m_transform->TransformPoint(p, q);
                points->InsertNextPoint(q);
            }
        }
    }
    SetVertexOutput(output, points);
    return 1;
}
