#pragma once
// The user-defined point body's preview: one vertex at the origin until
// SetType, then every point of the set given with SetPoints.
#include "vtkPlacedModelProp3D.h"

class vtkPoints;
class vtkUserDefinedDataSource;

class LATHWERK_EXPORT vtkUserDefinedDataActor : public vtkPlacedModelProp3D
{
public:
    static vtkUserDefinedDataActor* New();

    void SetPoints(vtkPoints* points);
    // Show every given point.
    void SetType();

    vtkUserDefinedDataSource* GetSource() const { return m_source; }

protected:
    vtkUserDefinedDataActor();
    ~vtkUserDefinedDataActor() override;

    vtkUserDefinedDataSource* m_source;
};
