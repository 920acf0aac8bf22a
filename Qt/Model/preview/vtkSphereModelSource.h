#pragma once
// A sphere, or the part of it bounded by azimuth (theta, about z from x) and
// polar (phi, from +z) angles, tessellated as VTK's sphere source does but
// without normals; a sphere cut in azimuth is closed with flat faces: a disc
// for a hemisphere (EndTheta 180), two half-discs for any other sector.
#include "lathwerk_export.h"

#include <vtkPolyDataAlgorithm.h>

class vtkMatrix4x4;
class vtkTransform;

class LATHWERK_EXPORT vtkSphereModelSource : public vtkPolyDataAlgorithm
{
public:
    using Superclass = vtkPolyDataAlgorithm;
    static vtkSphereModelSource* New();
    void PrintSelf(ostream& os, vtkIndent indent) override;

    vtkSetClampMacro(Radius, double, 0.0, 1e299);
    vtkGetMacro(Radius, double);
    vtkSetVector3Macro(Center, double);
    vtkGetVectorMacro(Center, double, 3);
    vtkSetClampMacro(ThetaResolution, int, 3, 1024);
    vtkGetMacro(ThetaResolution, int);
    vtkSetClampMacro(PhiResolution, int, 3, 1024);
    vtkGetMacro(PhiResolution, int);
    vtkSetClampMacro(StartTheta, double, 0.0, 360.0);
    vtkGetMacro(StartTheta, double);
    vtkSetClampMacro(EndTheta, double, 0.0, 360.0);
    vtkGetMacro(EndTheta, double);
    vtkSetClampMacro(StartPhi, double, 0.0, 360.0);
    vtkGetMacro(StartPhi, double);
    vtkSetClampMacro(EndPhi, double, 0.0, 360.0);
    vtkGetMacro(EndPhi, double);
    vtkSetMacro(LatLongTessellation, int);
    vtkGetMacro(LatLongTessellation, int);
    vtkBooleanMacro(LatLongTessellation, int);
    vtkSetMacro(Component, int);
    vtkGetMacro(Component, int);

    vtkSphereModelSource(const vtkSphereModelSource&) = delete;
    void operator=(const vtkSphereModelSource&) = delete;

protected:
    explicit vtkSphereModelSource(int resolution = 8);
    ~vtkSphereModelSource() override;
    int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
    int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

    double Radius = 0.5;
    double Center[3] = {0, 0, 0};
    int ThetaResolution;
    int PhiResolution;
    double StartTheta = 0;
    double EndTheta = 360;
    double StartPhi = 0;
    double EndPhi = 180;
    int LatLongTessellation = 0;
    int Component = 0;
    vtkTransform* m_cutTransform;
    vtkMatrix4x4* m_cutMatrix;
};
