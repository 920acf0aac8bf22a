/*
 * Drives one sphere source for the body's surface: the constructor creates it at the origin with
 * radius 0.5 and hands it to the placed-prop base, and the setters then only forward values to
 * that same source.
 */
#include "vtkSphereActor.h"

#include "LathwerkVtkNew.h"
#include "vtkSphereModelSource.h"

LATHWERK_PLAIN_NEW(vtkSphereActor)

vtkSphereActor::vtkSphereActor()
{
    m_source = vtkSphereModelSource::New();
    m_source->SetCenter(0.0, 0.0, 0.0);
    m_source->SetRadius(0.5);
    m_source->SetThetaResolution(24);
    m_source->SetPhiResolution(24);
    SetPlacedSource(m_source);
}

vtkSphereActor::~vtkSphereActor() { m_source->Delete(); }

void vtkSphereActor::SetRadius(double r) { m_source->SetRadius(r); }
void vtkSphereActor::SetCenter(const double c[3]) { m_source->SetCenter(c[0], c[1], c[2]); }
// The start angle stays at the source's 0, so this alone sets the sector's width; the source
// clamps it to 0..360.
void vtkSphereActor::setAngle(double degrees) { m_source->SetEndTheta(degrees); }
void vtkSphereActor::SetComponent(int c) { m_source->SetComponent(c); }
