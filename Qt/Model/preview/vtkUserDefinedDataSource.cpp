/*
 * Turns a point set given from outside into a drawable output: RequestData picks a builder by
 * GlyphType, and the builder fills new points and cells together, one vertex cell per point.
 */
#include "vtkUserDefinedDataSource.h"

#include "LathwerkVtkNew.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

LATHWERK_FACTORY_NEW(vtkUserDefinedDataSource)

vtkUserDefinedDataSource::vtkUserDefinedDataSource() { SetNumberOfInputPorts(0); }

void vtkUserDefinedDataSource::SetPoints(vtkPoints* points)
{
    // Modified is called even for the same pointer. A set edited in place does not mark the source
    // by itself, so give it again after changing it.
    m_given = points;
    Modified();
}

void vtkUserDefinedDataSource::CreateVertex(vtkPoints* points, vtkCellArray* cells)
{
    const vtkIdType id = points->InsertNextPoint(0.0, 0.0, 0.0);
    cells->InsertNextCell(1, &id);
}

void vtkUserDefinedDataSource::CreateAllVertex(vtkPoints* points, vtkCellArray* cells)
{
    // Copies the coordinates into the output's own points; with no set given the output is empty.
    if (!m_given)
        return;
    double x[3];
    for (vtkIdType i = 0; i < m_given->GetNumberOfPoints(); ++i) {
        m_given->GetPoint(i, x);
        const vtkIdType id = points->InsertNextPoint(x);
        cells->InsertNextCell(1, &id);
    }
}

int vtkUserDefinedDataSource::RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
    vtkPolyData* output = vtkPolyData::GetData(outputVector, 0);
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->AllocateEstimate(2, 1);
    if (GlyphType == 0)
        CreateAllVertex(points, cells);
    else if (GlyphType == 1)
        CreateVertex(points, cells);
    output->SetPoints(points);
    output->SetVerts(cells);
    return 1;
}
