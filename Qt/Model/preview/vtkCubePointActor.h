#pragma once
// The block lattice preview: shows the lattice of vtkCubePointSource only in
// points mode (visibility type 3).
#include "vtkModelProp3D.h"

class vtkCubePointSource;

class LATHWERK_EXPORT vtkCubePointActor : public vtkModelProp3D
{
public:
    static vtkCubePointActor* New();

    void SetXLength(double v);
    void SetYLength(double v);
    void SetZLength(double v);
    void SetXEdgeNum(int n);
    void SetYEdgeNum(int n);
    void SetZEdgeNum(int n);
    void SetXYZEdgeDistance(double d);
    void SetCenter(const double c[3]);
    void SetEndPoint(const double p[3]);
    void SetTranslateXYZ(double x, double y, double z) override;
    void SetRotateXYZAngle(double ax, double ay, double az, double angle) override;
    int RenderOpaqueGeometry(vtkViewport* viewport) override;
    // The bounds of what the present mode draws, so that the renderer does not
    // cull a lattice that was empty in the previous mode.
    using vtkModelProp3D::GetBounds;
    double* GetBounds() override;

    vtkCubePointSource* GetSource() const { return m_source; }

protected:
    vtkPoints* PreviewPoints() const override;
    // Type 0 (lattice) in points mode, 1 (nothing) in the others.
    void FollowVisibilityType();

    vtkCubePointActor();
    ~vtkCubePointActor() override;

    vtkCubePointSource* m_source;
};
