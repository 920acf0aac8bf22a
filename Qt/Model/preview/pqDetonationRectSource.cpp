/*
 * Emits four points and one polygon that joins them, built from the plane's settings when the
 * pipeline asks for data. Each corner is the sum of a point on the normal axis and an in-plane
 * offset.
 */
#include "pqDetonationRectSource.h"

#include "LathwerkVtkNew.h"
#include "pqMath.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

LATHWERK_FACTORY_NEW(pqDetonationRectSource)

pqDetonationRectSource::pqDetonationRectSource() { SetNumberOfInputPorts(0); }

int pqDetonationRectSource::RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
    vtkPolyData* output = vtkPolyData::GetData(outputVector, 0);
    if (Normal < 0 || Normal > 2)
        return 1;
    const double P = NormalPos, L = LeftRight[0], R = LeftRight[1], B = BottomTop[0], T = BottomTop[1];
    // The base point lies on the normal axis; the in-plane offsets follow
    // the corner order of the marker.
    double base[3] = {0, 0, 0};
    base[Normal] = P;
    double offsets[4][3];
    const double along[4][2] = {{L, T}, {R, T}, {R, B}, {L, B}};
    // The y plane lists its corners in the opposite turn because x and z follow the reverse cyclic
    // order. With L < R and B < T the polygon's normal then points to the negative axis in all
    // three cases: for Normal 1 the edges +x then +z give -y.
    const double alongY[4][2] = {{L, B}, {R, B}, {R, T}, {L, T}};
    for (int c = 0; c < 4; ++c) {
        double* o = offsets[c];
        switch (Normal) {
        case 0: o[0] = 0; o[1] = along[c][0]; o[2] = along[c][1]; break;
        case 1: o[0] = alongY[c][0]; o[1] = 0; o[2] = alongY[c][1]; break;
        default: o[0] = along[c][0]; o[1] = along[c][1]; o[2] = 0; break;
        }
    }
    auto* points = vtkPoints::New();
    points->Allocate(4);
    auto* polys = vtkCellArray::New();
    const vtkIdType ids[4] = {0, 1, 2, 3};
    for (auto& o : offsets) {
        double corner[3];
        pqMath::PointPlusVector(base, o, corner);
        points->InsertNextPoint(corner);
    }
    polys->InsertNextCell(4, ids);
    output->SetPoints(points);
    output->SetPolys(polys);
    // The output holds its own references by now, so the local ones are dropped.
    points->Delete();
    polys->Delete();
    return 1;
}
