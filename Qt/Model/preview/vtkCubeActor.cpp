/*
 * Drives a cube source and an inherited transform: lengths and centre go to the source, scaling
 * and rotation to the transform, followed by ConnectPlacement(). It starts as a unit cube with its
 * minimum corner at the origin.
 */
#include "vtkCubeActor.h"

#include "LathwerkVtkNew.h"

#include <vtkCubeSource.h>
#include <vtkTransform.h>

LATHWERK_PLAIN_NEW(vtkCubeActor)

vtkCubeActor::vtkCubeActor()
{
    m_source = vtkCubeSource::New();
    m_source->SetXLength(1.0);
    m_source->SetYLength(1.0);
    m_source->SetZLength(1.0);
    m_source->SetCenter(0.5, 0.5, 0.5);
    SetPlacedSource(m_source);
}

vtkCubeActor::~vtkCubeActor() { m_source->Delete(); }

void vtkCubeActor::SetXLength(double v) { m_source->SetXLength(v); }
void vtkCubeActor::SetYLength(double v) { m_source->SetYLength(v); }
void vtkCubeActor::SetZLength(double v) { m_source->SetZLength(v); }

// Only the centre is passed on; lx, ly and lz do not resize the source, so the length setters must
// be given the same values. Corner 1 with lx 4 gives centre 3.
void vtkCubeActor::SetCenter(const double corner[3], double lx, double ly, double lz)
{
    m_source->SetCenter(corner[0] + lx / 2.0, corner[1] + ly / 2.0, corner[2] + lz / 2.0);
}

void vtkCubeActor::ScaleX(double x, double y, double z)
{
    // vtkTransform concatenates, so the order of scaling and rotating calls matters.
    m_transform->Scale(x, y, z);
    ConnectPlacement();
}

void vtkCubeActor::OrientationX(double angle)
{
    m_transform->RotateX(angle);
    ConnectPlacement();
}

void vtkCubeActor::OrientationY(double angle)
{
    m_transform->RotateY(angle);
    ConnectPlacement();
}

void vtkCubeActor::OrientationZ(double angle)
{
    m_transform->RotateZ(angle);
    ConnectPlacement();
}

void vtkCubeActor::OriginX(double x, double y, double z)
{
    SetOrigin(x, y, z);
    Modified();
}
