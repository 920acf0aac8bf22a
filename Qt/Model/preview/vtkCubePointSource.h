#pragma once
// A regular lattice of points for a box-shaped body, one vertex cell per
// point, each point passed through the source's own lattice transform.
// Center is the lattice's first (minimum) corner; Type 0 makes the lattice,
// any other value an empty output.
#include "vtkPreviewPointSource.h"

class LATHWERK_EXPORT vtkCubePointSource : public vtkLatticePointSource
{
public:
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

    void SetBounds(const double bounds[6]);
    void SetBounds(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax);

    vtkCubePointSource(const vtkCubePointSource&) = delete;
    void operator=(const vtkCubePointSource&) = delete;

protected:
    vtkCubePointSource() = default;
    ~vtkCubePointSource() override = default;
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
};
