#pragma once
// The surface of a tangent-ogive nose: the profile arc of radius RadiusR1
// (rho) from the base circle of radius Radiusr1 (r) to the tip on the axis,
// revolved through rotateTheta degrees about the axis chosen by
// XYZDirection (0 y, 1 x, 2 z). 26 copies of 26 profile nodes.
// An ogive that cannot exist (rho not positive, r outside [0, 2 rho]) or an
// axis code outside 0..2 gives an empty output.
#include "vtkPreviewPointSource.h"

class vtkMatrix4x4;

class LATHWERK_EXPORT vtkpqOgivePointSource : public vtkPreviewPointSource
{
public:
    static vtkpqOgivePointSource* New();
    static constexpr int Copies = 26;
    static constexpr int ProfileNodes = 26;

    vtkSetMacro(Radiusr1, double);
    vtkGetMacro(Radiusr1, double);
    vtkSetMacro(RadiusR1, double);
    vtkGetMacro(RadiusR1, double);
    vtkSetMacro(Radiusr2, double);
    vtkSetMacro(RadiusR2, double);
    vtkSetMacro(XYZDirection, int);
    vtkGetMacro(XYZDirection, int);
    vtkSetVector3Macro(Center, double);
    vtkGetVectorMacro(Center, double, 3);
    vtkSetClampMacro(rotateTheta, double, 0.0, 360.0);
    vtkGetMacro(rotateTheta, double);

    void SetBounds(double, double, double, double, double, double) {}

    vtkpqOgivePointSource(const vtkpqOgivePointSource&) = delete;
    void operator=(const vtkpqOgivePointSource&) = delete;

protected:
    vtkpqOgivePointSource();
    ~vtkpqOgivePointSource() override;
    int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

    double Radiusr1 = 1.0, RadiusR1 = 3.0, Radiusr2 = 0, RadiusR2 = 0;
    int XYZDirection = 2;
    double Center[3] = {0, 0, 0};
    double rotateTheta = 360.0;
    vtkTransform* m_rotation;
    vtkMatrix4x4* m_matrix;
};
