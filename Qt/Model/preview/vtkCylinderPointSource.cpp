/*
 * Computes 120 points on four rings and joins them into quads that close the sector's surface. The
 * rings are inner and outer at the bottom, then inner and outer at the top, and the quad indices
 * depend on that numbering. An open sector gets two flat end faces, while a full turn wraps round
 * instead.
 */
#include "vtkCylinderPointSource.h"

#include "LathwerkVtkNew.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

LATHWERK_FACTORY_NEW(vtkCylinderPointSource)

int vtkCylinderPointSource::RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
    constexpr int n = AngularNodes;
    vtkPolyData* output = vtkPolyData::GetData(outputVector, 0);
    auto points = vtkSmartPointer<vtkPoints>::New(); // single precision
    points->SetNumberOfPoints(4 * n);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int l = 0; l < 2; ++l) {
        const double z = Center[2] + l * Height;
        const double inner = l == 0 ? Radiusr1 : Radiusr2;
        const double outer = l == 0 ? RadiusR1 : RadiusR2;
        for (int k = 0; k < 2; ++k) {
            const double r = inner + k * (outer - inner);
            for (int j = 0; j < n; ++j) {
                const float a = static_cast<float>(j * Angle / (n - 1) * 0.017453292519943295);
                // The id is j + 30k + 60l: inner bottom 0-29, outer bottom 30-59, inner top 60-89,
                // outer top 90-119.
                points->SetPoint(j + n * k + 2 * n * l, Center[0] + r * std::cos(a), Center[1] + r * std::sin(a), z);
            }
        }
    }
    auto quad = [&polys](vtkIdType a, vtkIdType b, vtkIdType c, vtkIdType d) {
        const vtkIdType ids[4] = {a, b, c, d};
        polys->InsertNextCell(4, ids);
    };
    if (Angle != 360.0) {
        for (int m = 0; m < n - 1; ++m) {
            // Each step adds a bottom, a top, an inner wall and an outer wall quad, in that order.
            quad(m, m + 1, 31 + m, 30 + m);
            quad(60 + m, 61 + m, 91 + m, 90 + m);
            quad(m, m + 1, 61 + m, 60 + m);
            quad(30 + m, 31 + m, 91 + m, 90 + m);
        }
        // End faces at the first and last angle; with them an open sector has 4 * 29 + 2 = 118
        // quads.
        quad(0, 30, 90, 60);
        quad(29, 59, 119, 89);
    } else {
        for (int m = 0; m < n; ++m) {
            const int q = (m + 1) % n;
            quad(m, q, 30 + q, 30 + m);
            quad(60 + m, 60 + q, 90 + q, 90 + m);
            quad(m, q, 60 + q, 60 + m);
            quad(30 + m, 30 + q, 90 + q, 90 + m);
        }
    }
    output->SetPoints(points);
    output->SetPolys(polys);
    m_points = points;
    return 1;
}
