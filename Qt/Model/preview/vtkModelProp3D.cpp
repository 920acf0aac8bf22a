/*
 * Wraps an inner actor and its mapper, and passes drawing, bounds and display settings on to them.
 * The mapper gets no input here; a subclass connects its source. Colours, sizes and the visibility
 * type all change the inner actor's one property, so they can be set in any order. Point count and
 * text output go through PreviewPoints(), which a subclass overrides to supply its points.
 */
#include "vtkModelProp3D.h"

#include "LathwerkVtkNew.h"

#include <QTextStream>
#include <vtkActor.h>
#include <vtkPoints.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

LATHWERK_PLAIN_NEW(vtkModelProp3D)

vtkModelProp3D::vtkModelProp3D()
{
    m_mapper = vtkPolyDataMapper::New();
    m_actor = vtkActor::New();
    m_actor->SetMapper(m_mapper);
    m_actor->GetProperty()->SetColor(1.0, 0.0, 0.0);
    m_actor->GetProperty()->SetPointSize(5.0f);
}

vtkModelProp3D::~vtkModelProp3D()
{
    // Releases this object's own references; the actor holds another on the mapper until it goes.
    m_mapper->Delete();
    m_actor->Delete();
}

double* vtkModelProp3D::GetBounds()
{
    // Kept in the prop's own bounds too, which GetBounds(double[6]) copies.
    const double* b = m_actor->GetBounds();
    // Without bounds from the actor, each minimum becomes 1 and each maximum -1, VTK's mark for
    // uninitialised bounds.
    for (int i = 0; i < 6; ++i)
        Bounds[i] = b ? b[i] : (i % 2 ? -1.0 : 1.0);
    return Bounds;
}

int vtkModelProp3D::RenderOpaqueGeometry(vtkViewport* viewport)
{
    m_actor->RenderOpaqueGeometry(viewport);
    return 0;
}

void vtkModelProp3D::ReleaseGraphicsResources(vtkWindow* window) { m_actor->ReleaseGraphicsResources(window); }

void vtkModelProp3D::SetBodySurfaceColor(const double rgb[3])
{
    m_actor->GetProperty()->SetColor(rgb[0], rgb[1], rgb[2]);
}

// Points and surface share one colour, so the later of the two calls wins.
void vtkModelProp3D::SetBodyPointColor(const double rgb[3]) { SetBodySurfaceColor(rgb); }

void vtkModelProp3D::SetBodyEdgeColor(const double rgb[3])
{
    // Shows in type 2, the one that switches edge drawing on.
    m_actor->GetProperty()->SetEdgeColor(rgb[0], rgb[1], rgb[2]);
}

void vtkModelProp3D::SetBodyPointSize(float size) { m_actor->GetProperty()->SetPointSize(size); }

void vtkModelProp3D::SetBodyLineWidth(float width) { m_actor->GetProperty()->SetLineWidth(width); }

void vtkModelProp3D::VisibilityType(int type)
{
    m_visibilityType = type;
    vtkProperty* p = m_actor->GetProperty();
    switch (type) {
    // Leaves back-face culling as it was, unlike types 1 to 3, which switch it off.
    case 0:
        p->SetRepresentationToSurface();
        p->EdgeVisibilityOff();
        break;
    case 1:
        p->EdgeVisibilityOff();
        p->SetRepresentationToWireframe();
        p->BackfaceCullingOff();
        break;
    case 2:
        p->SetRepresentationToSurface();
        p->EdgeVisibilityOn();
        p->BackfaceCullingOff();
        break;
    case 3:
        p->EdgeVisibilityOff();
        p->SetRepresentationToPoints();
        p->BackfaceCullingOff();
        break;
    default: break;
    }
}

void vtkModelProp3D::SetTranslateXYZ(double, double, double) {}

void vtkModelProp3D::SetRotateXYZAngle(double, double, double, double) {}

int vtkModelProp3D::GetPointsNum() const
{
    // Null gives 0, so a caller need not know whether the source has run.
    vtkPoints* points = PreviewPoints();
    return points ? static_cast<int>(points->GetNumberOfPoints()) : 0;
}

void vtkModelProp3D::OutPutBody(QTextStream& out, double value) const
{
    vtkPoints* points = PreviewPoints();
    if (!points)
        return;
    double x[3];
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        points->GetPoint(i, x);
        // Value 2 and point (1, 0.5, 0) give "2  1  0.5  0" in the stream's default format.
        out << value << "  " << x[0] << "  " << x[1] << "  " << x[2] << Qt::endl;
    }
}
