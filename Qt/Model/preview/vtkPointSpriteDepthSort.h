#pragma once
// Orders points by their depth along a camera's viewing direction: direction
// 0 gives the farthest point first (back to front), 1 the nearest first.
#include "lathwerk_export.h"

#include <vtkObject.h>

class vtkCamera;
class vtkFloatArray;
class vtkIdTypeArray;
class vtkMatrix4x4;
class vtkPoints;

class LATHWERK_EXPORT vtkPointSpriteDepthSort : public vtkObject
{
public:
    using Superclass = vtkObject;
    static vtkPointSpriteDepthSort* New();
    void PrintSelf(ostream& os, vtkIndent indent) override;

    virtual void SetModelTransform(vtkMatrix4x4* matrix);
    virtual vtkMatrix4x4* GetModelTransform();
    virtual vtkMatrix4x4* GetInverseModelTransform();
    virtual void SetCamera(vtkCamera* camera);
    virtual vtkCamera* GetCamera();
    vtkGetMacro(Direction, int);
    vtkSetMacro(Direction, int);
    void SetDirectionToBackToFront() { SetDirection(0); }
    void SetDirectionToFrontToBack() { SetDirection(1); }

    // Sorts count points and returns the permutation (owned by this object):
    // entry k is the input index of the k-th sorted point.
    vtkIdTypeArray* Sort(int count, vtkPoints* points);
    void* GetSortedFloatPoints();
    void* GetSortedDoublePoints();
    vtkPoints* GetSortedPoints() const { return SortedPoints; }

    vtkPointSpriteDepthSort(const vtkPointSpriteDepthSort&) = delete;
    void operator=(const vtkPointSpriteDepthSort&) = delete;

protected:
    vtkPointSpriteDepthSort();
    ~vtkPointSpriteDepthSort() override;

    virtual float* ComputeProjectionVector();
    virtual void ComputeDepths(vtkPoints* points);

    vtkFloatArray* Depths;
    float* DepthValues = nullptr;
    vtkPoints* SortedPoints = nullptr;
    vtkIdTypeArray* SortedIds;
    vtkMatrix4x4* ModelTransform;
    vtkMatrix4x4* InverseModelTransform;
    vtkCamera* Camera = nullptr;
    int Direction = 0;
};
