/*
 * Previews a block through a point source connected to the inherited mapper. The setters pass
 * straight to that source, translation and rotation included, so placement is handled there and
 * not in this class. The source's type is derived from m_visibilityType right before bounds are
 * read or the prop is drawn.
 */
#include "vtkCubePointActor.h"

#include "LathwerkVtkNew.h"
#include "vtkCubePointSource.h"

#include <vtkPolyDataMapper.h>

LATHWERK_PLAIN_NEW(vtkCubePointActor)

vtkCubePointActor::vtkCubePointActor()
{
    m_source = vtkCubePointSource::New();
    m_source->SetCenter(0.0, 0.0, 0.0);
    m_source->SetXLength(10);
    m_source->SetYLength(10);
    m_source->SetZLength(10);
    m_source->SetXEdgeNum(10);
    m_source->SetYEdgeNum(10);
    m_source->SetZEdgeNum(10);
    m_mapper->SetInputConnection(m_source->GetOutputPort());
}

vtkCubePointActor::~vtkCubePointActor() { m_source->Delete(); }

void vtkCubePointActor::SetXLength(double v) { m_source->SetXLength(v); }
void vtkCubePointActor::SetYLength(double v) { m_source->SetYLength(v); }
void vtkCubePointActor::SetZLength(double v) { m_source->SetZLength(v); }
void vtkCubePointActor::SetXEdgeNum(int n) { m_source->SetXEdgeNum(n); }
void vtkCubePointActor::SetYEdgeNum(int n) { m_source->SetYEdgeNum(n); }
void vtkCubePointActor::SetZEdgeNum(int n) { m_source->SetZEdgeNum(n); }

void vtkCubePointActor::SetXYZEdgeDistance(double d)
{
    m_source->SetXEdgeDistance(d);
    m_source->SetYEdgeDistance(d);
    m_source->SetZEdgeDistance(d);
}

void vtkCubePointActor::SetCenter(const double c[3]) { m_source->SetCenter(c[0], c[1], c[2]); }
void vtkCubePointActor::SetEndPoint(const double p[3]) { m_source->SetEndPoint(p[0], p[1], p[2]); }

void vtkCubePointActor::SetTranslateXYZ(double x, double y, double z) { m_source->SetTranslateXYZ(x, y, z); }

void vtkCubePointActor::SetRotateXYZAngle(double ax, double ay, double az, double angle)
{
    m_source->SetRotateXYZAngle(ax, ay, az, angle);
}

vtkPoints* vtkCubePointActor::PreviewPoints() const { return m_source->GetPoints(); }

// Value 3 selects source type 0, any other value type 1.
void vtkCubePointActor::FollowVisibilityType() { m_source->SetType(m_visibilityType == 3 ? 0 : 1); }

// The type is set before the base class reads the bounds, so that they are not those of the type
// used before m_visibilityType changed.
double* vtkCubePointActor::GetBounds()
{
    FollowVisibilityType();
    return vtkModelProp3D::GetBounds();
}

// Drawing does not rely on an earlier bounds query, so the type is set here too. The result is 1
// whatever the base class returns.
int vtkCubePointActor::RenderOpaqueGeometry(vtkViewport* viewport)
{
    FollowVisibilityType();
    vtkModelProp3D::RenderOpaqueGeometry(viewport);
    return 1;
}
