#pragma once
// Common part of the particle-preview sources (block and sphere lattices,
// cylinder and ogive surfaces): the settings that every such source stores
// and the point set of its last output.
#include "lathwerk_export.h"

#include <vtkPolyDataAlgorithm.h>
#include <vtkSmartPointer.h>

class vtkPoints;
class vtkPolyData;
class vtkTransform;

class LATHWERK_EXPORT vtkPreviewPointSource : public vtkPolyDataAlgorithm
{
public:
    using Superclass = vtkPolyDataAlgorithm;

    vtkSetMacro(SphereEdgeDisance, double);
    vtkGetMacro(SphereEdgeDisance, double);
    vtkSetVector3Macro(RectEdgeDisance, double);
    vtkGetVectorMacro(RectEdgeDisance, double, 3);
    vtkSetMacro(Type, int);
    vtkGetMacro(Type, int);
    vtkSetMacro(Component, int);
    vtkGetMacro(Component, int);

    // The point set of the last output (not a copy); null before the first
    // update and after an update that made none.
    vtkPoints* GetPoints() const { return m_points; }

    vtkPreviewPointSource(const vtkPreviewPointSource&) = delete;
    void operator=(const vtkPreviewPointSource&) = delete;

protected:
    vtkPreviewPointSource();
    ~vtkPreviewPointSource() override;

    // Makes the points the output's, one vertex cell per point in point
    // order, and remembers them.
    void SetVertexOutput(vtkPolyData* output, vtkPoints* points);

    double SphereEdgeDisance = 1.0;
    double RectEdgeDisance[3] = {1, 1, 1};
    int Type = 0;
    int Component = 0;
    vtkSmartPointer<vtkPoints> m_points;
};

// A lattice source whose points pass through a transform of its own:
// translations and rotations accumulate (the one given last acts first).
class LATHWERK_EXPORT vtkLatticePointSource : public vtkPreviewPointSource
{
public:
    void SetTranslateXYZ(double x, double y, double z);
    void SetRotateXYZAngle(double ax, double ay, double az, double angle);

protected:
    vtkLatticePointSource();
    ~vtkLatticePointSource() override;

    vtkTransform* m_transform;
};
