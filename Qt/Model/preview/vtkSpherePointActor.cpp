/*
 * Draws the lattice points inside a sphere: the constructor connects a sphere point source
 * straight to the inherited mapper, and the setters pass the shape, spacing and placement on to
 * that source. Translation and rotation therefore move the points themselves.
 */
#include "vtkSpherePointActor.h"

#include "LathwerkVtkNew.h"
#include "vtkSpherePointSource.h"

#include <vtkPolyDataMapper.h>

LATHWERK_PLAIN_NEW(vtkSpherePointActor)

vtkSpherePointActor::vtkSpherePointActor()
{
    m_source = vtkSpherePointSource::New();
    m_source->SetCenter(0.0, 0.0, 0.0);
    m_mapper->SetInputConnection(m_source->GetOutputPort());
}

vtkSpherePointActor::~vtkSpherePointActor() { m_source->Delete(); }

void vtkSpherePointActor::SetRadius(double r) { m_source->SetRadius(r); }
void vtkSpherePointActor::SetCenter(const double c[3]) { m_source->SetCenter(c[0], c[1], c[2]); }
void vtkSpherePointActor::SetSphereEdgeDisance(double d) { m_source->SetSphereEdgeDisance(d); }
void vtkSpherePointActor::SetRectEdgeDisance(const double d[3]) { m_source->SetRectEdgeDisance(d[0], d[1], d[2]); }
void vtkSpherePointActor::SetType(int t) { m_source->SetType(t); }
void vtkSpherePointActor::SetComponent(int c) { m_source->SetComponent(c); }
void vtkSpherePointActor::SetTranslateXYZ(double x, double y, double z) { m_source->SetTranslateXYZ(x, y, z); }

void vtkSpherePointActor::SetRotateXYZAngle(double ax, double ay, double az, double angle)
{
    m_source->SetRotateXYZAngle(ax, ay, az, angle);
}

// The source's own set, not a copy. It is null until the source has run and is replaced by a later
// run, so ask again after an update.
vtkPoints* vtkSpherePointActor::PreviewPoints() const { return m_source->GetPoints(); }
