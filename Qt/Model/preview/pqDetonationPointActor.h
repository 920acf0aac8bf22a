#pragma once
// Marker of a point detonation: a small sphere (radius 0.5, 8 by 8).
#include "pqMarkerProp3D.h"

class vtkSphereSource;

class LATHWERK_EXPORT pqDetonationPointActor : public pqMarkerProp3D
{
public:
    static pqDetonationPointActor* New();
    void SetCenter(double x, double y, double z);
    vtkSphereSource* GetSource() const { return m_sphere; }

protected:
    pqDetonationPointActor();
    ~pqDetonationPointActor() override;

    vtkSphereSource* m_sphere;
};
