#pragma once
// The block body's surface preview on VTK's cube source, given by its
// minimum corner and its lengths, placed on the work plane.
#include "vtkPlacedModelProp3D.h"

class vtkCubeSource;

class LATHWERK_EXPORT vtkCubeActor : public vtkPlacedModelProp3D
{
public:
    static vtkCubeActor* New();

    void SetXLength(double v);
    void SetYLength(double v);
    void SetZLength(double v);
    // The box with minimum corner `corner` and lengths lx, ly, lz.
    void SetCenter(const double corner[3], double lx, double ly, double lz);
    void ScaleX(double x, double y, double z);
    void ScaleY(double x, double y, double z) { ScaleX(x, y, z); }
    void ScaleZ(double x, double y, double z) { ScaleX(x, y, z); }
    void OrientationX(double angle);
    void OrientationY(double angle);
    void OrientationZ(double angle);
    // The actor's own prop origin; the transform is not touched.
    void OriginX(double x, double y, double z);
    void OriginY(double x, double y, double z) { OriginX(x, y, z); }
    void OriginZ(double x, double y, double z) { OriginX(x, y, z); }
    void TranslateX(double x, double y, double z) { SetTranslateXYZ(x, y, z); }
    void TranslateY(double x, double y, double z) { SetTranslateXYZ(x, y, z); }
    void TranslateZ(double x, double y, double z) { SetTranslateXYZ(x, y, z); }

    vtkCubeSource* GetSource() const { return m_source; }

protected:
    vtkCubeActor();
    ~vtkCubeActor() override;

    vtkCubeSource* m_source;
};
