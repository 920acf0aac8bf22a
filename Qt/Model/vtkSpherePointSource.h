#pragma once
// The points of a regular lattice that lie inside a sphere, one vertex cell
// per point, passed through the source's lattice transform. Component 1
// keeps the half below the centre plane z = cz, 2 the quarter below z = cz
// and left of x = cx, any other value the whole sphere.
#include "lathwerk_export.h"

#include <vtkPolyDataAlgorithm.h>
#include <vtkSmartPointer.h>

class vtkPoints;
class vtkTransform;

class LATHWERK_EXPORT vtkSpherePointSource : public vtkPolyDataAlgorithm
{
public:
    using Superclass = vtkPolyDataAlgorithm;
    static vtkSpherePointSource* New();

    vtkSetMacro(Radius, double);
    vtkGetMacro(Radius, double);
    vtkSetVector3Macro(Center, double);
    vtkGetVectorMacro(Center, double, 3);
    vtkSetMacro(SphereEdgeDisance, double);
    vtkSetVector3Macro(RectEdgeDisance, double);
    vtkGetVectorMacro(RectEdgeDisance, double, 3);
    vtkSetMacro(Type, int);
    vtkSetMacro(Component, int);
    vtkGetMacro(Component, int);

    vtkPoints* GetPoints() const { return m_points; }
    void SetTranslateXYZ(double x, double y, double z);
    void SetRotateXYZAngle(double ax, double ay, double az, double angle);

    vtkSpherePointSource(const vtkSpherePointSource&) = delete;
    void operator=(const vtkSpherePointSource&) = delete;

protected:
    vtkSpherePointSource();
    ~vtkSpherePointSource() override;
    int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

    double Radius = 10.0;
    double Center[3] = {0, 0, 0};
    double SphereEdgeDisance = 1.0;
    double RectEdgeDisance[3] = {1, 1, 1};
    int Type = 0;
    int Component = 0;
    vtkTransform* m_transform;
    vtkSmartPointer<vtkPoints> m_points;
};
