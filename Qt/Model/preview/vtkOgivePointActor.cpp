/*
 * Drives one owned ogive source and leaves display and placement to the base class. The
 * constructor creates the source and registers it with the base before a setter can run. Setters
 * alter the source's parameters and do not touch the base's transform.
 */
#include "vtkOgivePointActor.h"

#include "LathwerkVtkNew.h"
#include "vtkpqOgivePointSource.h"

LATHWERK_PLAIN_NEW(vtkOgivePointActor)

vtkOgivePointActor::vtkOgivePointActor()
{
    m_source = vtkpqOgivePointSource::New();
    SetPlacedSource(m_source);
}

vtkOgivePointActor::~vtkOgivePointActor() { m_source->Delete(); }

void vtkOgivePointActor::SetRadiusr1(double v) { m_source->SetRadiusr1(v); }
void vtkOgivePointActor::SetRadiusR1(double v) { m_source->SetRadiusR1(v); }
void vtkOgivePointActor::SetRadiusr2(double v) { m_source->SetRadiusr2(v); }
void vtkOgivePointActor::SetRadiusR2(double v) { m_source->SetRadiusR2(v); }
// Moves the shape within the source, ahead of any translation or rotation the base applies.
void vtkOgivePointActor::SetCenter(const double c[3]) { m_source->SetCenter(c[0], c[1], c[2]); }
void vtkOgivePointActor::SetrotateTheta(double degrees) { m_source->SetrotateTheta(degrees); }
void vtkOgivePointActor::SetXYZDirection(int axis) { m_source->SetXYZDirection(axis); }
void vtkOgivePointActor::SetSphereEdgeDisance(double d) { m_source->SetSphereEdgeDisance(d); }
void vtkOgivePointActor::SetRectEdgeDisance(const double d[3]) { m_source->SetRectEdgeDisance(d[0], d[1], d[2]); }
void vtkOgivePointActor::SetType(int t) { m_source->SetType(t); }
// Hands the base the source's points, not the output of the placement filter.
vtkPoints* vtkOgivePointActor::PreviewPoints() const { return m_source->GetPoints(); }
