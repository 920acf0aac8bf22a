/*
 * Joins shape setters, which act on the source, to the placement inherited from the base.
 */
#pragma once
// A cylinder surface preview on VTK's cylinder source.
#include "vtkPlacedModelProp3D.h"

class vtkCylinderSource;

class LATHWERK_EXPORT vtkCylinderActor : public vtkPlacedModelProp3D
{
public:
    static vtkCylinderActor* New();

    void SetHeight(double h);
    void SetRadius(double r);
    void SetCenter(const double c[3]);
    // Accepts the call and changes nothing.
    void SetComponent(int) {}

    vtkCylinderSource* GetSource() const { return m_source; }

protected:
    vtkCylinderActor();
    ~vtkCylinderActor() override;

    // Owned: created in the constructor and released in the destructor.
    vtkCylinderSource* m_source;
};
