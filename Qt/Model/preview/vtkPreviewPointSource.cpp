/*
 * Provides the shared parts of the preview sources: no input ports, vertex output for bare points,
 * and a lattice transform that accumulates moves.
 */
#include "vtkPreviewPointSource.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

vtkPreviewPointSource::vtkPreviewPointSource() { SetNumberOfInputPorts(0); }

vtkPreviewPointSource::~vtkPreviewPointSource() = default;

void vtkPreviewPointSource::SetVertexOutput(vtkPolyData* output, vtkPoints* points)
{
    points->Squeeze();
    output->SetPoints(points);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    // VTK draws points through cells, so each one gets its own vertex cell.
    for (vtkIdType n = 0; n < points->GetNumberOfPoints(); ++n)
        verts->InsertNextCell(1, &n);
    output->SetVerts(verts);
    // Kept so the last output's points can be read later.
    m_points = points;
}

vtkLatticePointSource::vtkLatticePointSource() { m_transform = vtkTransform::New(); }

vtkLatticePointSource::~vtkLatticePointSource() { m_transform->Delete(); }

void vtkLatticePointSource::SetTranslateXYZ(double x, double y, double z)
{
    m_transform->Translate(x, y, z);
    // Marks the source changed so that the next update rebuilds the lattice.
    Modified();
}

void vtkLatticePointSource::SetRotateXYZAngle(double ax, double ay, double az, double angle)
{
    m_transform->RotateWXYZ(angle, ax, ay, az);
    Modified();
}
