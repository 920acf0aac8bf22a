#pragma once
// A regular lattice of points for a box-shaped body, one vertex cell per
// point, each point passed through the source's own lattice transform.
// Center is the lattice's first (minimum) corner; Type 0 makes the lattice,
// any other value an empty output.
#include "lathwerk_export.h"

#include <vtkPolyDataAlgorithm.h>
#include <vtkSmartPointer.h>

class vtkPoints;
class vtkTransform;

class LATHWERK_EXPORT vtkCubePointSource : public vtkPolyDataAlgorithm
{
public:
    using Superclass = vtkPolyDataAlgorithm;
    static vtkCubePointSource* New();

    vtkSetClampMacro(XLength, double, 0.0, 1e299);
    vtkGetMacro(XLength, double);
    vtkSetClampMacro(YLength, double, 0.0, 1e299);
    vtkGetMacro(YLength, double);
    vtkSetClampMacro(ZLength, double, 0.0, 1e299);
    vtkGetMacro(ZLength, double);
    vtkSetVector3Macro(Center, double);
    vtkGetVectorMacro(Center, double, 3);
    vtkSetVector3Macro(EndPoint, double);
    vtkGetVectorMacro(EndPoint, double, 3);
    vtkSetMacro(XEdgeNum, int);
    vtkGetMacro(XEdgeNum, int);
    vtkSetMacro(XEdgeDistance, double);
    vtkGetMacro(XEdgeDistance, double);
    vtkSetMacro(YEdgeNum, int);
    vtkGetMacro(YEdgeNum, int);
    vtkSetMacro(YEdgeDistance, double);
    vtkGetMacro(YEdgeDistance, double);
    vtkSetMacro(ZEdgeNum, int);
    vtkGetMacro(ZEdgeNum, int);
    vtkSetMacro(ZEdgeDistance, double);
    vtkGetMacro(ZEdgeDistance, double);
    vtkSetMacro(Type, int);
    vtkGetMacro(Type, int);

    void SetBounds(const double bounds[6]);
    void SetBounds(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax);
    // The point set of the last output; null before the first update and
    // after an update with Type other than 0.
    vtkPoints* GetPoints() const { return m_points; }
    void SetTranslateXYZ(double x, double y, double z);
    void SetRotateXYZAngle(double ax, double ay, double az, double angle);

    vtkCubePointSource(const vtkCubePointSource&) = delete;
    void operator=(const vtkCubePointSource&) = delete;

protected:
    vtkCubePointSource();
    ~vtkCubePointSource() override;
    int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

    double XLength = 10.0, YLength = 10.0, ZLength = 10.0;
    double Center[3] = {0, 0, 0};
    double EndPoint[3] = {0, 0, 0};
    int XEdgeNum = 10;
    double XEdgeDistance = 1.0;
    int YEdgeNum = 10;
    double YEdgeDistance = 1.0;
    int ZEdgeNum = 10;
    double ZEdgeDistance = 1.0;
    int Type = 0;
    vtkTransform* m_transform;
    vtkSmartPointer<vtkPoints> m_points;
};
