/*
 * Sorts points by their dot product with a camera vector and keeps the permutation, the depths and
 * a reordered copy of the points. Set the camera, the model transform and the direction before
 * calling Sort, which reads them afresh on each call. The camera is taken into model space through
 * the inverse matrix, so the points themselves need no transform. The result arrays belong to this
 * object and are reused by the next Sort.
 */
#include "vtkPointSpriteDepthSort.h"

#include "LathwerkVtkNew.h"

#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>

#include <algorithm>
#include <cstring>

LATHWERK_FACTORY_NEW(vtkPointSpriteDepthSort)

vtkPointSpriteDepthSort::vtkPointSpriteDepthSort()
{
    Depths = vtkFloatArray::New();
    Depths->SetNumberOfComponents(1);
    SortedIds = vtkIdTypeArray::New();
    ModelTransform = vtkMatrix4x4::New();
    InverseModelTransform = vtkMatrix4x4::New();
}

vtkPointSpriteDepthSort::~vtkPointSpriteDepthSort()
{
    // Stays null until the first Sort, unlike the members made in the constructor.
    if (SortedPoints)
        SortedPoints->Delete();
    Depths->Delete();
    SortedIds->Delete();
    ModelTransform->Delete();
    InverseModelTransform->Delete();
    if (Camera)
        Camera->UnRegister(this);
}

void vtkPointSpriteDepthSort::PrintSelf(ostream& os, vtkIndent indent) { Superclass::PrintSelf(os, indent); }

void vtkPointSpriteDepthSort::SetModelTransform(vtkMatrix4x4* matrix)
{
    if (!matrix)
        return;
    // Element by element: an unchanged matrix stays unmodified.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            ModelTransform->SetElement(i, j, matrix->GetElement(i, j));
    // SetElement marks the matrix modified just when a value changes, so the inverse is recomputed
    // only after a real change. Copying and inverting then makes the inverse the newer of the two.
    if (InverseModelTransform->GetMTime() < ModelTransform->GetMTime()) {
        InverseModelTransform->DeepCopy(ModelTransform);
        InverseModelTransform->Invert();
    }
}

vtkMatrix4x4* vtkPointSpriteDepthSort::GetModelTransform() { return ModelTransform; }

vtkMatrix4x4* vtkPointSpriteDepthSort::GetInverseModelTransform() { return InverseModelTransform; }

void vtkPointSpriteDepthSort::SetCamera(vtkCamera* camera)
{
    if (Camera == camera)
        return;
    // The new camera is registered before the old one is let go, and this object holds its
    // reference until replacement or destruction.
    if (camera)
        camera->Register(this);
    if (Camera)
        Camera->UnRegister(this);
    Camera = camera;
    Modified();
}

vtkCamera* vtkPointSpriteDepthSort::GetCamera() { return Camera; }

float* vtkPointSpriteDepthSort::ComputeProjectionVector()
{
    // Static storage, so the result holds until the next call on any instance.
    static float vector[3];
    vector[0] = vector[1] = vector[2] = 0.0f;
    // The zero vector returned here gives every point depth 0, which leaves the order of the
    // sorted ids unspecified.
    if (!Camera) {
        vtkErrorMacro("Must set camera before sorting cells.");
        return vector;
    }
    double f[4], p[4];
    Camera->GetFocalPoint(f);
    Camera->GetPosition(p);
    // w = 1 makes the matrix's translation count for both positions.
    f[3] = p[3] = 1.0;
    double fm[4], pm[4];
    InverseModelTransform->MultiplyPoint(f, fm);
    InverseModelTransform->MultiplyPoint(p, pm);
    // With the camera at z = 10 looking at the origin, direction 0 gives (0, 0, 10): z = -5 gets
    // depth -50 and z = 5 gets 50, so the farther point sorts first. Direction 1 flips the signs.
    // The vector is not normalised, as only the order matters.
    for (int i = 0; i < 3; ++i)
        vector[i] = static_cast<float>(Direction == 0 ? pm[i] - fm[i] : fm[i] - pm[i]);
    return vector;
}

void vtkPointSpriteDepthSort::ComputeDepths(vtkPoints* points)
{
    const float* v = ComputeProjectionVector();
    const vtkIdType n = points->GetNumberOfPoints();
    // Reads the raw coordinates in their own precision; for other data types the depths keep the
    // zeros that Sort filled in.
    if (points->GetDataType() == VTK_FLOAT) {
        const auto* x = static_cast<const float*>(points->GetVoidPointer(0));
        for (vtkIdType i = 0; i < n; ++i)
            DepthValues[i] = v[0] * x[3 * i] + v[1] * x[3 * i + 1] + v[2] * x[3 * i + 2];
    } else if (points->GetDataType() == VTK_DOUBLE) {
        const auto* x = static_cast<const double*>(points->GetVoidPointer(0));
        for (vtkIdType i = 0; i < n; ++i)
            DepthValues[i] = static_cast<float>(static_cast<double>(v[0]) * x[3 * i] +
                                                static_cast<double>(v[1]) * x[3 * i + 1] +
                                                static_cast<double>(v[2]) * x[3 * i + 2]);
    }
}

vtkIdTypeArray* vtkPointSpriteDepthSort::Sort(int count, vtkPoints* points)
{
    // A buffer of another precision is dropped, so the copy has the same data type as the input.
    if (SortedPoints && SortedPoints->GetDataType() != points->GetDataType()) {
        SortedPoints->Delete();
        SortedPoints = nullptr;
    }
    if (!SortedPoints)
        SortedPoints = points->NewInstance();
    SortedPoints->SetDataType(points->GetDataType());
    SortedPoints->SetNumberOfPoints(count);
    // Depths cover every input point, so a count above the input's size
    // never reads past the array.
    const vtkIdType n = std::max<vtkIdType>(count, points->GetNumberOfPoints());
    Depths->SetNumberOfTuples(n);
    // Fetched after the resize, because growing the array can move its storage.
    DepthValues = Depths->GetPointer(0);
    std::fill(DepthValues, DepthValues + n, 0.0f);
    ComputeDepths(points);

    // Only the first count points take part: count 3 on ten points orders ids 0, 1 and 2.
    SortedIds->SetNumberOfTuples(count);
    vtkIdType* ids = SortedIds->GetPointer(0);
    for (int i = 0; i < count; ++i)
        ids[i] = i;
    const float* depth = DepthValues;
    // The projection vector already carries the direction: towards the
    // camera for 0 (farthest first), away from it for 1 (nearest first).
    std::sort(ids, ids + count, [depth](vtkIdType a, vtkIdType b) { return depth[a] < depth[b]; });

    const int copyable = static_cast<int>(std::min<vtkIdType>(count, points->GetNumberOfPoints()));
    double x[3];
    for (int k = 0; k < copyable; ++k) {
        if (ids[k] < points->GetNumberOfPoints()) {
            points->GetPoint(ids[k], x);
            SortedPoints->SetPoint(k, x);
        }
    }
    return SortedIds;
}

// Null before the first Sort. The data is float or double according to the last input, so check
// the type of GetSortedPoints() before casting.
void* vtkPointSpriteDepthSort::GetSortedFloatPoints() { return SortedPoints ? SortedPoints->GetVoidPointer(0) : nullptr; }

void* vtkPointSpriteDepthSort::GetSortedDoublePoints() { return GetSortedFloatPoints(); }
