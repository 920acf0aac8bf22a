/*
 * Revolves a circular arc into a closed polygon surface. RequestData checks the dimensions,
 * samples the arc in the xz plane, inserts it once per copy while turning it step by step, and
 * joins neighbouring copies with quads. Polygons for the base and the cut sides follow. Point
 * numbers are copy times ProfileNodes plus node, and the cells rely on that order.
 */
#include "vtkpqOgivePointSource.h"

#include "LathwerkVtkNew.h"

#include <vtkCellArray.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

#include <cmath>
#include <vector>

LATHWERK_FACTORY_NEW(vtkpqOgivePointSource)

vtkpqOgivePointSource::vtkpqOgivePointSource()
{
    m_rotation = vtkTransform::New();
    m_matrix = vtkMatrix4x4::New();
}

vtkpqOgivePointSource::~vtkpqOgivePointSource()
{
    m_rotation->Delete();
    m_matrix->Delete();
}

int vtkpqOgivePointSource::RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
    constexpr int N = Copies, M = ProfileNodes;
    constexpr double pi = 3.1415927f;
    vtkPolyData* output = vtkPolyData::GetData(outputVector, 0);
    // Cleared first, so that an early return leaves no points of an earlier run behind.
    m_points = nullptr;
    const double r = Radiusr1, rho = RadiusR1, theta = rotateTheta;
    // r between 0 and 2 rho keeps the acos argument below within -1 and 1.
    const bool ogive = std::isfinite(r) && std::isfinite(rho) && rho > 0 && r >= 0 && r <= 2 * rho;
    if (!ogive || XYZDirection < 0 || XYZDirection > 2)
        return 1;

    // Up to 180 degrees the last copy lies on the end angle, so there are N - 1 steps: 90 degrees
    // gives 3.6 each. Above that there are N steps: 360 gives about 13.85, and the last copy stops
    // one step short of the first instead of doubling it.
    const double dTheta = theta <= 180 ? theta * pi / 180 / (N - 1) : theta * pi / 180 / N;
    // Angle of the arc from base to tip. With r = 1 and rho = 3 it is acos(2/3), about 48.2
    // degrees, and the tip is at height 3 sin(48.2), about 2.24.
    const double alpha = std::acos((rho - r) / rho);
    const double dPhi = alpha / (M - 1);

    const double c = std::cos(dTheta), s = std::sin(dTheta);
    m_matrix->Identity();
    if (XYZDirection == 2) {
        m_matrix->SetElement(0, 0, c), m_matrix->SetElement(0, 1, -s);
        m_matrix->SetElement(1, 0, s), m_matrix->SetElement(1, 1, c);
    } else if (XYZDirection == 1) {
        m_matrix->SetElement(1, 1, c), m_matrix->SetElement(1, 2, -s);
        m_matrix->SetElement(2, 1, s), m_matrix->SetElement(2, 2, c);
    } else {
        m_matrix->SetElement(0, 0, c), m_matrix->SetElement(0, 2, s);
        m_matrix->SetElement(2, 0, -s), m_matrix->SetElement(2, 2, c);
    }
    m_rotation->Identity();
    m_rotation->Concatenate(m_matrix);
    m_rotation->Update();

    auto points = vtkSmartPointer<vtkPoints>::New();
    std::vector<double> q(3 * M);
    for (int i = 0; i < M; ++i) {
        const double phi = i * dPhi;
        // At phi = 0 the node is at x = r; at alpha, rho cos(alpha) equals rho - r and x comes out
        // as 0.
        q[3 * i] = rho * std::cos(phi) + (r - rho);
        q[3 * i + 1] = 0.0;
        q[3 * i + 2] = rho * std::sin(phi);
    }
    for (int g = 0; g < N; ++g) {
        for (int i = 0; i < M; ++i) {
            // The nodes are turned in place, so each copy starts from the one before it and copy g
            // has been turned g times. The centre is added afterwards, which keeps the rotation
            // about the local origin.
            double* node = &q[3 * i];
            if (g > 0)
                m_rotation->TransformPoint(node, node);
            points->InsertNextPoint(Center[0] + node[0], Center[1] + node[1], Center[2] + node[2]);
        }
    }

    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int m = 1; m <= N; ++m) {
        for (int i = 0; i < M - 1; ++i) {
            const vtkIdType a = (m - 1) * M + i;
            // b is node i + 1 of the next copy. In the last strip it wraps to copy 0: m = 26, i =
            // 0 gives the corners 650, 651, 1, 0. Since i + 1 is at least 1, b - 1 stays in the
            // same copy. At 180 degrees this strip is the flat cut face.
            const vtkIdType b = (m * M + i + 1) % (N * M);
            const vtkIdType ids[4] = {a, a + 1, b, b - 1};
            polys->InsertNextCell(4, ids);
        }
    }
    std::vector<vtkIdType> ids;
    // Node 0 of the copies outlines the base. For a half or full turn that ring closes by itself;
    // another angle needs the centre as a corner, and gets two side faces made of the first and
    // last profile and the centre.
    if (theta == 180.0 || theta == 360.0) {
        for (int g = 0; g < N; ++g)
            ids.push_back(g * M);
        polys->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
    } else if (theta > 0) {
        const vtkIdType centre = points->InsertNextPoint(Center);
        for (int g = 0; g < N; ++g)
            ids.push_back(g * M);
        ids.push_back(centre);
        polys->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
        ids.clear();
        for (int i = 0; i < M; ++i)
            ids.push_back(i);
        ids.push_back(centre);
        polys->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
        ids.clear();
        for (int i = 0; i < M; ++i)
            ids.push_back((N - 1) * M + i);
        ids.push_back(centre);
        polys->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
    }
    points->Squeeze();
    output->SetPoints(points);
    output->SetPolys(polys);
    m_points = points;
    return 1;
}
