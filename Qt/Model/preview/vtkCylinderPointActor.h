/*
 * Exposes the sector's shape parameters on the actor, while movement and rotation come from the
 * base class.
 */
#pragma once
// The cylinder body's preview: the hollow sector surface of
// vtkCylinderPointSource, placed on the work plane.
#include "vtkPlacedModelProp3D.h"

class vtkCylinderPointSource;

class LATHWERK_EXPORT vtkCylinderPointActor : public vtkPlacedModelProp3D
{
public:
    static vtkCylinderPointActor* New();

    void SetRadiusr1(double v);
    void SetRadiusR1(double v);
    void SetRadiusr2(double v);
    void SetRadiusR2(double v);
    void SetLength(double v);
    void SetAngle(double degrees);
    void SetBottomCenter(const double c[3]);
    void SetSphereEdgeDisance(double d);
    // d must hold three values; they are passed on in order.
    void SetRectEdgeDisance(const double d[3]);
    void SetType(int t);
    void SetComponent(int c);

    // Lent without an added reference; the actor keeps ownership.
    vtkCylinderPointSource* GetSource() const { return m_source; }

protected:
    // Supplies the points that the base counts and writes out.
    vtkPoints* PreviewPoints() const override;
    vtkCylinderPointActor();
    ~vtkCylinderPointActor() override;

    vtkCylinderPointSource* m_source;
};
