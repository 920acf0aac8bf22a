#pragma once
// A prop that wraps one inner actor (white, lit, opaque) with a poly-data
// mapper: the base of the detonation markers.
#include "lathwerk_export.h"

#include <vtkProp3D.h>

class vtkActor;
class vtkPolyDataMapper;

class LATHWERK_EXPORT pqMarkerProp3D : public vtkProp3D
{
public:
    using vtkProp3D::GetBounds;
    double* GetBounds() override;
    int RenderOpaqueGeometry(vtkViewport* viewport) override;
    void ReleaseGraphicsResources(vtkWindow* window) override;

    vtkActor* GetActor() const { return m_actor; }

protected:
    pqMarkerProp3D();
    ~pqMarkerProp3D() override;

    vtkActor* m_actor;
    vtkPolyDataMapper* m_mapper;
};
