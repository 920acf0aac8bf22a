/*
 * Fills a vtkPolyData with lattice points, stepping from Center along each axis by that axis's
 * edge distance and sending every point through the lattice transform.
 */
#include "vtkCubePointSource.h"

#include "LathwerkVtkNew.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

LATHWERK_FACTORY_NEW(vtkCubePointSource)

void vtkCubePointSource::SetBounds(const double b[6])
{
    SetXLength(b[1] - b[0]);
    SetYLength(b[3] - b[2]);
    SetZLength(b[5] - b[4]);
    SetCenter((b[0] + b[1]) / 2.0, (b[2] + b[3]) / 2.0, (b[4] + b[5]) / 2.0);
}

void vtkCubePointSource::SetBounds(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax)
{
    const double b[6] = {xmin, xmax, ymin, ymax, zmin, zmax};
    SetBounds(b);
}

int vtkCubePointSource::RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
    vtkPolyData* output = vtkPolyData::GetData(outputVector, 0);
    output->Allocate(10000, 10000);
    // Cleared before the type test, so a run with another Type leaves no points of an earlier
    // lattice behind.
    m_points = nullptr;
    if (Type != 0)
        return 1;
    auto points = vtkSmartPointer<vtkPoints>::New();
    double p[3], q[3];
    for (int i = 0; i < YEdgeNum; ++i) {
        for (int j = 0; j < ZEdgeNum; ++j) {
            for (int k = 0; k < XEdgeNum; ++k) {
                // x runs fastest, then z, then y: the id is k + XEdgeNum * (j + ZEdgeNum * i).
                // With 10 nodes each way, i = 1, j = 2, k = 3 gives 123.
                p[0] = Center[0] + k * XEdgeDistance;
                p[1] = Center[1] + i * YEdgeDistance;
                p[2] = Center[2] + j * ZEdgeDistance;
                m_transform->TransformPoint(p, q);
                points->InsertNextPoint(q);
            }
        }
    }
    SetVertexOutput(output, points);
    return 1;
}
