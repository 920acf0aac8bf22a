#pragma once
// The sphere body's surface preview on vtkSphereModelSource (24 by 24).
#include "vtkPlacedModelProp3D.h"

class vtkSphereModelSource;

class LATHWERK_EXPORT vtkSphereActor : public vtkPlacedModelProp3D
{
public:
    static vtkSphereActor* New();

    void SetRadius(double r);
    void SetCenter(const double c[3]);
    // 360 a full sphere, 180 a hemisphere closed by a disc, other angles a
    // sector closed by two half-discs.
    void setAngle(double degrees);
    void SetComponent(int c);

    vtkSphereModelSource* GetSource() const { return m_source; }

protected:
    vtkSphereActor();
    ~vtkSphereActor() override;

    vtkSphereModelSource* m_source;
};
