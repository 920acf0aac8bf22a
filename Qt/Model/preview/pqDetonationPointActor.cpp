/*
 * Builds a sphere source at the origin and feeds it to the inherited mapper; moving the marker
 * moves the source's centre, not the prop's own position.
 */
#include "pqDetonationPointActor.h"

#include "LathwerkVtkNew.h"

#include <vtkPolyDataMapper.h>
#include <vtkSphereSource.h>

LATHWERK_PLAIN_NEW(pqDetonationPointActor)

pqDetonationPointActor::pqDetonationPointActor()
{
    m_sphere = vtkSphereSource::New();
    m_sphere->SetCenter(0.0, 0.0, 0.0);
    m_mapper->SetInputConnection(m_sphere->GetOutputPort());
}

pqDetonationPointActor::~pqDetonationPointActor() { m_sphere->Delete(); }

void pqDetonationPointActor::SetCenter(double x, double y, double z) { m_sphere->SetCenter(x, y, z); }
