#pragma once
// The background-grid preview: the lattice of vtkBgGridSource drawn as a red
// wireframe of line width 2.
#include "vtkModelProp3D.h"

class vtkBgGridSource;
class vtkDataSetMapper;

class LATHWERK_EXPORT vtkBgGridActor : public vtkModelProp3D
{
public:
    static vtkBgGridActor* New();

    void SetBack(double v);
    void SetFront(double v);
    void SetLeft(double v);
    void SetRight(double v);
    void SetBottom(double v);
    void SetTop(double v);
    void SetCellSizeX(double v);
    void SetCellSizeY(double v);
    void SetCellSizeZ(double v);

    vtkBgGridSource* GetSource() const { return m_source; }

protected:
    vtkBgGridActor();
    ~vtkBgGridActor() override;

    vtkBgGridSource* m_source;
    vtkDataSetMapper* m_gridMapper;
};
