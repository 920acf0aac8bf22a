#pragma once
// The points of a regular lattice that lie inside a sphere, one vertex cell
// per point, passed through the source's lattice transform. Component 1
// keeps the half below the centre plane z = cz, 2 the quarter below z = cz
// and left of x = cx, any other value the whole sphere.
#include "vtkPreviewPointSource.h"

class LATHWERK_EXPORT vtkSpherePointSource : public vtkLatticePointSource
{
public:
    static vtkSpherePointSource* New();

    vtkSetMacro(Radius, double);
    vtkGetMacro(Radius, double);
    vtkSetVector3Macro(Center, double);
    vtkGetVectorMacro(Center, double, 3);

    vtkSpherePointSource(const vtkSpherePointSource&) = delete;
    void operator=(const vtkSpherePointSource&) = delete;

protected:
    vtkSpherePointSource() = default;
    ~vtkSpherePointSource() override = default;
    int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

    double Radius = 10.0;
    double Center[3] = {0, 0, 0};
};
