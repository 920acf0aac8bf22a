/*
 * Exposes the ogive source's parameters on the actor, while movement and rotation come from the
 * base class.
 */
#pragma once
// The ogive body's preview: the tangent-ogive surface of
// vtkpqOgivePointSource, placed on the work plane.
#include "vtkPlacedModelProp3D.h"

class vtkpqOgivePointSource;

class LATHWERK_EXPORT vtkOgivePointActor : public vtkPlacedModelProp3D
{
public:
    static vtkOgivePointActor* New();

    void SetRadiusr1(double v);
    void SetRadiusR1(double v);
    void SetRadiusr2(double v);
    void SetRadiusR2(double v);
    void SetCenter(const double c[3]);
    void SetrotateTheta(double degrees);
    void SetXYZDirection(int axis);
    void SetSphereEdgeDisance(double d);
    // d must hold three values; they are passed on in order.
    void SetRectEdgeDisance(const double d[3]);
    void SetType(int t);

    // Lent without an added reference; the actor keeps ownership.
    vtkpqOgivePointSource* GetSource() const { return m_source; }

protected:
    vtkPoints* PreviewPoints() const override;
    vtkOgivePointActor();
    ~vtkOgivePointActor() override;

    // Owned: created in the constructor, released in the destructor.
    vtkpqOgivePointSource* m_source;
};
