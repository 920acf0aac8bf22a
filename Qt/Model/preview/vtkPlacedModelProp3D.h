#pragma once
// The transform-filter placement shared by the surface previews and the
// cylinder, ogive and user-defined previews: translations and rotations
// accumulate in the actor's transform (pre-multiply order), setConvertPara
// resets it to a given matrix. The first placement routes the pipeline
// source -> transform filter -> mapper.
#include "vtkModelProp3D.h"

class vtkAlgorithm;
class vtkMatrix4x4;
class vtkTransform;
class vtkTransformPolyDataFilter;

class LATHWERK_EXPORT vtkPlacedModelProp3D : public vtkModelProp3D
{
public:
    void SetTranslateXYZ(double x, double y, double z) override;
    void SetRotateXYZAngle(double ax, double ay, double az, double angle) override;
    // Resets the transform to m (read, not kept).
    void setConvertPara(vtkMatrix4x4* m);

    vtkTransform* GetTransform() const { return m_transform; }
    vtkTransformPolyDataFilter* GetTransformFilter() const { return m_filter; }

protected:
    vtkPlacedModelProp3D();
    ~vtkPlacedModelProp3D() override;

    // The source whose output port 0 is placed; its output feeds the mapper
    // directly until the first placement.
    void SetPlacedSource(vtkAlgorithm* source);
    // Routes source -> filter -> mapper.
    void ConnectPlacement();

    vtkTransformPolyDataFilter* m_filter;
    vtkTransform* m_transform;
    vtkAlgorithm* m_placedSource = nullptr;
};
