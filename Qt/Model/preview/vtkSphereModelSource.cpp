/*
 * Builds the mesh of a sphere or sphere sector in one pass of RequestData: poles first, then
 * columns of points running from +z downwards, then the cells that join them, and last the flat
 * faces that close an azimuth cut. The cells use computed point numbers, so they depend on exactly
 * that insertion order. The theta range is divided among the pieces the pipeline asks for. The cut
 * transform is rebuilt from EndTheta on each run before the second flat face uses it.
 */
#include "vtkSphereModelSource.h"

#include "LathwerkVtkNew.h"

#include <vtkAlgorithm.h>
#include <vtkCellArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStreamingDemandDrivenPipeline.h>
#include <vtkTransform.h>

#include <algorithm>
#include <cmath>
#include <vector>

LATHWERK_FACTORY_NEW(vtkSphereModelSource)

vtkSphereModelSource::vtkSphereModelSource(int resolution)
{
    // A source has no input, and the superclass would otherwise expect one. The resolution passed
    // in is raised to at least 4 here, while the setters accept 3.
    SetNumberOfInputPorts(0);
    resolution = std::max(resolution, 4);
    ThetaResolution = resolution;
    PhiResolution = resolution;
    m_cutTransform = vtkTransform::New();
    m_cutMatrix = vtkMatrix4x4::New();
}

vtkSphereModelSource::~vtkSphereModelSource()
{
    m_cutTransform->Delete();
    m_cutMatrix->Delete();
}

int vtkSphereModelSource::RequestInformation(vtkInformation*, vtkInformationVector**,
                                             vtkInformationVector* outputVector)
{
    // Tells the pipeline that this source can produce a single piece by itself; RequestData then
    // reads the piece number and the piece count from the output information.
    outputVector->GetInformationObject(0)->Set(vtkAlgorithm::CAN_HANDLE_PIECE_REQUEST(), 1);
    return 1;
}

int vtkSphereModelSource::RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
    constexpr double pi = 3.1415927f;
    constexpr double toRad = pi / 180.0;
    vtkInformation* outInfo = outputVector->GetInformationObject(0);
    vtkPolyData* output = vtkPolyData::GetData(outputVector, 0);
    const double R = Radius;
    const double* c = Center;
    const int P = PhiResolution;

    // 1. The cut rotation by EndTheta about +z.
    const double ce = std::cos(EndTheta * toRad), se = std::sin(EndTheta * toRad);
    // Rotation about z through the sphere's own centre: it is applied to points relative to the
    // centre, and the centre is added afterwards.
    m_cutMatrix->Identity();
    m_cutMatrix->SetElement(0, 0, ce), m_cutMatrix->SetElement(0, 1, -se);
    m_cutMatrix->SetElement(1, 0, se), m_cutMatrix->SetElement(1, 1, ce);
    m_cutTransform->Identity();
    m_cutTransform->Concatenate(m_cutMatrix);
    m_cutTransform->Update();

    // 2. This piece's share of the theta columns.
    int piece = 0, pieces = 1;
    if (outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER()))
        piece = outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER());
    if (outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES()))
        pieces = outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES());
    // With no more pieces than theta steps, each piece gets at least one step and L below cannot
    // be 0. A piece number beyond the reduced count succeeds with an empty output.
    pieces = std::min(pieces, ThetaResolution);
    if (pieces < 1 || piece < 0 || piece >= pieces)
        return 1;

    // 3. Local theta range.
    double ts = StartTheta, te = EndTheta;
    // An end below the start means a range through 0: start 300 and end 60 become 300 to 420, a
    // span of 120 degrees.
    while (te < ts)
        te += 360.0;
    const double delta = (te - ts) / ThetaResolution;
    // Integer division shares the steps without gap or overlap, since one piece's e is the next
    // one's s. With 24 steps in 5 pieces the ranges are 0-4, 4-9, 9-14, 14-19 and 19-24.
    const int s = piece * ThetaResolution / pieces;
    const int e = (piece + 1) * ThetaResolution / pieces;
    te = ts + e * delta;
    ts = ts + s * delta;
    const int L = e - s;
    vtkDebugMacro("SphereSource Executing piece index " << piece << " of " << pieces << " pieces.");

    auto* points = vtkPoints::New();
    points->SetDataTypeToDouble();
    auto* polys = vtkCellArray::New();

    // 4. Poles.
    int k = 0;
    // k counts the poles inserted. The +z pole, if present, is point 0, the -z pole is point k -
    // 1, and the first column starts at point k.
    if (StartPhi <= 0.0) {
        points->InsertNextPoint(c[0], c[1], c[2] + R);
        ++k;
    }
    if (EndPhi >= 180.0) {
        points->InsertNextPoint(c[0], c[1], c[2] - R);
        ++k;
    }

    // 5. Ranges.
    const double th0 = std::min(ts, te) * toRad, th1 = std::max(ts, te) * toRad;
    const double ph0 = std::min(StartPhi, EndPhi) * toRad, ph1 = std::max(StartPhi, EndPhi) * toRad;
    // Each column holds q points, the poles left out. At P = 24 with both poles, q is 22 and the
    // rows are 180/23, about 7.83 degrees, apart.
    const int q = P - k;
    const double dPhi = (ph1 - ph0) / (P - 1);
    const double dTheta = (th1 - th0) / L;
    // An open range needs a closing column, L + 1 in all. A full turn has L, because the last
    // strip joins back to the first column.
    const int C = std::fabs(ts - te) < 360.0 ? L + 1 : L;
    // Skips the rows that coincide with a pole, which is already in as a single point.
    const int j0 = StartPhi <= 0.0 ? 1 : 0;
    const int j1 = EndPhi >= 180.0 ? P - 1 : P;
    UpdateProgress(0.1);

    // 6. Points, column by column.
    for (int i = 0; i < C; ++i) {
        const double theta = ts * toRad + i * dTheta;
        for (int j = j0; j < j1; ++j) {
            const double phi = ph0 + j * dPhi;
            const double rs = R * std::sin(phi);
            points->InsertNextPoint(c[0] + rs * std::cos(theta), c[1] + rs * std::sin(theta), c[2] + R * std::cos(phi));
        }
    }

    // 7. Connectivity.
    const int b = q * C;
    if (StartPhi <= 0.0) {
        for (int i = 0; i < L; ++i) {
            const vtkIdType t[3] = {q * i + k, (q * (i + 1)) % b + k, 0};
            polys->InsertNextCell(3, t);
        }
    }
    if (EndPhi >= 180.0) {
        // o is the offset of the last point in a column, the one next to the -z pole.
        const int o = q - 1 + k;
        for (int i = 0; i < L; ++i) {
            const vtkIdType t[3] = {q * i + o, k - 1, (q * (i + 1)) % b + o};
            polys->InsertNextCell(3, t);
        }
    }
    for (int i = 0; i < L; ++i) {
        for (int j = 0; j < q - 1; ++j) {
            // p0 and p1 lie in column i, p2 - 1 and p2 beside them in the next. The modulus is
            // taken before k + 1 is added, so the poles do not disturb the wrap. At resolution 24
            // (q 22, k 2, b 528), i = 23 and j = 0 give p0 = 508, p1 = 509, p2 = 3 and p2 - 1 = 2,
            // the first column again. The corners run counter-clockwise seen from outside.
            const vtkIdType p0 = q * i + j + k, p1 = p0 + 1, p2 = (q * (i + 1) + j) % b + k + 1;
            if (LatLongTessellation == 0) {
                const vtkIdType t1[3] = {p0, p1, p2}, t2[3] = {p0, p2, p2 - 1};
                polys->InsertNextCell(3, t1);
                polys->InsertNextCell(3, t2);
            } else {
                const vtkIdType quad[4] = {p0, p1, p2, p2 - 1};
                polys->InsertNextCell(4, quad);
            }
        }
    }

    // 8. Cut faces.
    std::vector<vtkIdType> face;
    // At exactly 180 the two cut planes are one, so a single polygon of P corners in the plane y =
    // cy closes the body. The cut faces append points of their own, which leaves the numbers used
    // above valid.
    if (EndTheta == 180.0) {
        for (int i = 0; i < P; ++i) {
            const double a = i * 2.0 * pi / P;
            face.push_back(points->InsertNextPoint(c[0] + R * std::cos(a), c[1], c[2] - R * std::sin(a)));
        }
        polys->InsertNextCell(static_cast<vtkIdType>(face.size()), face.data());
    } else if ((EndTheta > 0.0 && EndTheta < 180.0) || (EndTheta > 180.0 && EndTheta < 360.0)) {
        std::vector<vtkIdType> second;
        std::vector<double> half(3 * (P + 1));
        for (int i = 0; i <= P; ++i) {
            // The angle runs from 90 down to -90 degrees, so the half-disc's outline goes from the
            // -z pole over +x to the +z pole; the polygon's closing edge is the axis. The offsets
            // are kept relative to the centre for the rotation below.
            const double a = pi / 2.0 - i * pi / P;
            half[3 * i] = R * std::cos(a);
            half[3 * i + 1] = 0.0;
            half[3 * i + 2] = -R * std::sin(a);
            face.push_back(points->InsertNextPoint(c[0] + half[3 * i], c[1], c[2] + half[3 * i + 2]));
        }
        for (int i = 0; i <= P; ++i) {
            double turned[3];
            m_cutTransform->TransformPoint(&half[3 * i], turned);
            second.push_back(points->InsertNextPoint(c[0] + turned[0], c[1] + turned[1], c[2] + turned[2]));
        }
        polys->InsertNextCell(static_cast<vtkIdType>(face.size()), face.data());
        polys->InsertNextCell(static_cast<vtkIdType>(second.size()), second.data());
    }

    // 9. Output.
    points->Squeeze();
    output->SetPoints(points);
    // The output holds its own reference now, so this gives up the local one; the same goes for
    // the cells.
    points->Delete();
    polys->Squeeze();
    output->SetPolys(polys);
    polys->Delete();
    return 1;
}

void vtkSphereModelSource::PrintSelf(ostream& os, vtkIndent indent)
{
    Superclass::PrintSelf(os, indent);
    os << indent << "Theta Resolution: " << ThetaResolution << "\n";
    os << indent << "Phi Resolution: " << PhiResolution << "\n";
    os << indent << "Theta Start: " << StartTheta << "\n";
    os << indent << "Phi Start: " << StartPhi << "\n";
    os << indent << "Theta End: " << EndTheta << "\n";
    os << indent << "Phi End: " << EndPhi << "\n";
    os << indent << "Radius: " << Radius << "\n";
    os << indent << "Center: (" << Center[0] << ", " << Center[1] << ", " << Center[2] << ")\n";
    os << indent << "LatLong Tessellation: " << LatLongTessellation << "\n";
}
