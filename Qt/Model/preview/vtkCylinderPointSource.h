#pragma once
// The closed quadrilateral surface of a hollow cylinder sector: inner and
// outer radii at the bottom (r1, R1) and top (r2, R2), height along z from
// the bottom centre, cut to Angle degrees about the axis. 30 angular nodes,
// two radial layers, two levels: 120 points.
#include "vtkPreviewPointSource.h"

class LATHWERK_EXPORT vtkCylinderPointSource : public vtkPreviewPointSource
{
public:
    static vtkCylinderPointSource* New();
    static constexpr int AngularNodes = 30;

    vtkSetMacro(Radiusr1, double);
    vtkGetMacro(Radiusr1, double);
    vtkSetMacro(RadiusR1, double);
    vtkGetMacro(RadiusR1, double);
    vtkSetMacro(Radiusr2, double);
    vtkGetMacro(Radiusr2, double);
    vtkSetMacro(RadiusR2, double);
    vtkGetMacro(RadiusR2, double);
    vtkSetMacro(Height, double);
    vtkGetMacro(Height, double);
    vtkSetVector3Macro(Center, double);
    vtkGetVectorMacro(Center, double, 3);
    vtkSetClampMacro(Angle, double, 0.0, 360.0);
    vtkGetMacro(Angle, double);
    vtkSetClampMacro(Resolution, int, 2, 512);
    vtkGetMacro(Resolution, int);

    void SetBounds(double, double, double, double, double, double) {}

    vtkCylinderPointSource(const vtkCylinderPointSource&) = delete;
    void operator=(const vtkCylinderPointSource&) = delete;

protected:
    vtkCylinderPointSource() = default;
    ~vtkCylinderPointSource() override = default;
    int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

    double Radiusr1 = 0.5, RadiusR1 = 1.0, Radiusr2 = 0.5, RadiusR2 = 1.0;
    double Height = 3.0;
    double Center[3] = {0, 0, 0};
    double Angle = 360.0;
    int Resolution = 30;
};
