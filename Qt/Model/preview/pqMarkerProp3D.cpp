/*
 * Owns a mapper and an actor and forwards bounds, opaque drawing and resource release to that
 * actor; a derived constructor only has to connect a source to the mapper.
 */
#include "pqMarkerProp3D.h"

#include <vtkActor.h>
#include <vtkPolyDataMapper.h>

pqMarkerProp3D::pqMarkerProp3D()
{
    m_mapper = vtkPolyDataMapper::New();
    m_actor = vtkActor::New();
    m_actor->SetMapper(m_mapper);
}

pqMarkerProp3D::~pqMarkerProp3D()
{
    m_actor->Delete();
    m_mapper->Delete();
}

double* pqMarkerProp3D::GetBounds() { return m_actor->GetBounds(); }

int pqMarkerProp3D::RenderOpaqueGeometry(vtkViewport* viewport)
{
    m_actor->RenderOpaqueGeometry(viewport);
    return 0;
}

void pqMarkerProp3D::ReleaseGraphicsResources(vtkWindow* window) { m_actor->ReleaseGraphicsResources(window); }
