/*
 * Declares the prop that pairs the base's mapper with a sphere lattice source and overrides the
 * base's placement and point access to go through that source.
 */
#pragma once
// The sphere lattice preview, drawn in every visibility type.
#include "vtkModelProp3D.h"

class vtkSpherePointSource;

class LATHWERK_EXPORT vtkSpherePointActor : public vtkModelProp3D
{
public:
    static vtkSpherePointActor* New();

    void SetRadius(double r);
    void SetCenter(const double c[3]);
    void SetSphereEdgeDisance(double d);
    void SetRectEdgeDisance(const double d[3]);
    void SetType(int t);
    void SetComponent(int c);
    void SetTranslateXYZ(double x, double y, double z) override;
    void SetRotateXYZAngle(double ax, double ay, double az, double angle) override;

    vtkSpherePointSource* GetSource() const { return m_source; }

protected:
    vtkPoints* PreviewPoints() const override;
    vtkSpherePointActor();
    ~vtkSpherePointActor() override;

    // Created in the constructor and released in the destructor; GetSource lends it without adding
    // a reference.
    vtkSpherePointSource* m_source;
};
