/*
 * Drives one owned sector source and leaves display and placement to the base class. The
 * constructor creates the source and registers it with the base, so the setters can use it without
 * a check. Shape lives in the source, placement in the base's transform, and neither resets the
 * other.
 */
#include "vtkCylinderPointActor.h"

#include "LathwerkVtkNew.h"
#include "vtkCylinderPointSource.h"

LATHWERK_PLAIN_NEW(vtkCylinderPointActor)

vtkCylinderPointActor::vtkCylinderPointActor()
{
    m_source = vtkCylinderPointSource::New();
    SetPlacedSource(m_source);
}

vtkCylinderPointActor::~vtkCylinderPointActor() { m_source->Delete(); }

void vtkCylinderPointActor::SetRadiusr1(double v) { m_source->SetRadiusr1(v); }
void vtkCylinderPointActor::SetRadiusR1(double v) { m_source->SetRadiusR1(v); }
void vtkCylinderPointActor::SetRadiusr2(double v) { m_source->SetRadiusr2(v); }
void vtkCylinderPointActor::SetRadiusR2(double v) { m_source->SetRadiusR2(v); }
// Runs along z from the bottom centre: length 3 from z = 1 puts the top at z = 4.
void vtkCylinderPointActor::SetLength(double v) { m_source->SetHeight(v); }
// The source clamps to 0..360, so 400 becomes a full turn.
void vtkCylinderPointActor::SetAngle(double degrees) { m_source->SetAngle(degrees); }
void vtkCylinderPointActor::SetBottomCenter(const double c[3]) { m_source->SetCenter(c[0], c[1], c[2]); }
void vtkCylinderPointActor::SetSphereEdgeDisance(double d) { m_source->SetSphereEdgeDisance(d); }
void vtkCylinderPointActor::SetRectEdgeDisance(const double d[3]) { m_source->SetRectEdgeDisance(d[0], d[1], d[2]); }
void vtkCylinderPointActor::SetType(int t) { m_source->SetType(t); }
void vtkCylinderPointActor::SetComponent(int c) { m_source->SetComponent(c); }
vtkPoints* vtkCylinderPointActor::PreviewPoints() const { return m_source->GetPoints(); }
