#pragma once
// Base of every body and grid preview in the 3-D view: a prop that wraps one
// inner actor with a poly-data mapper and offers the dialogs' display
// operations. Subclasses add their source and the placement operations.
#include "lathwerk_export.h"

#include <vtkProp3D.h>

class QTextStream;
class vtkActor;
class vtkPoints;
class vtkPolyDataMapper;

class LATHWERK_EXPORT vtkModelProp3D : public vtkProp3D
{
public:
    static vtkModelProp3D* New();

    using vtkProp3D::GetBounds;
    double* GetBounds() override;
    int RenderOpaqueGeometry(vtkViewport* viewport) override;
    void ReleaseGraphicsResources(vtkWindow* window) override;

    void SetBodySurfaceColor(const double rgb[3]);
    void SetBodyPointColor(const double rgb[3]);
    void SetBodyEdgeColor(const double rgb[3]);
    void SetBodyPointSize(float size);
    void SetBodyLineWidth(float width);
    // 0 surface, 1 wireframe, 2 surface with edges, 3 points; other values
    // are only stored.
    void VisibilityType(int type);
    int GetVisibilityType() const { return m_visibilityType; }

    virtual void SetTranslateXYZ(double x, double y, double z);
    virtual void SetRotateXYZAngle(double ax, double ay, double az, double angle);

    vtkActor* GetActor() const { return m_actor; }
    vtkPolyDataMapper* GetMapper() const { return m_mapper; }

    vtkModelProp3D(const vtkModelProp3D&) = delete;
    void operator=(const vtkModelProp3D&) = delete;

    // The particle previews' point output: the number of points of the
    // source's last output (0 when none) and its text lines "value  x  y  z",
    // one per point, in the stream's number format.
    int GetPointsNum() const;
    void OutPutBody(QTextStream& out, double value) const;

protected:
    // The point set of the preview source's last output; none here.
    virtual vtkPoints* PreviewPoints() const { return nullptr; }

    vtkModelProp3D();
    ~vtkModelProp3D() override;

    vtkActor* m_actor;
    vtkPolyDataMapper* m_mapper;
    int m_visibilityType = 0;
};
