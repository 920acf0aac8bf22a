/*
 * Starts as a cylinder of radius 0.5 and height 1 about the origin, 100 facets round, hands VTK's
 * source to the base for display and placement, and forwards shape changes to it.
 */
#include "vtkCylinderActor.h"

#include "LathwerkVtkNew.h"

#include <vtkCylinderSource.h>

LATHWERK_PLAIN_NEW(vtkCylinderActor)

vtkCylinderActor::vtkCylinderActor()
{
    m_source = vtkCylinderSource::New();
    m_source->SetCenter(0.0, 0.0, 0.0);
    m_source->SetRadius(0.5);
    m_source->SetHeight(1.0);
    m_source->SetResolution(100);
    SetPlacedSource(m_source);
}

vtkCylinderActor::~vtkCylinderActor() { m_source->Delete(); }

void vtkCylinderActor::SetHeight(double h) { m_source->SetHeight(h); }
void vtkCylinderActor::SetRadius(double r) { m_source->SetRadius(r); }
void vtkCylinderActor::SetCenter(const double c[3]) { m_source->SetCenter(c[0], c[1], c[2]); }
