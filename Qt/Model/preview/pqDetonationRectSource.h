#pragma once
// One quadrilateral: the plane of a plane detonation, normal to axis Normal
// (0 x, 1 y, 2 z) at NormalPos, spanning LeftRight and BottomTop in the two
// other axes. A Normal outside 0..2 gives an empty output.
#include "lathwerk_export.h"

#include <vtkPolyDataAlgorithm.h>

class LATHWERK_EXPORT pqDetonationRectSource : public vtkPolyDataAlgorithm
{
public:
    using Superclass = vtkPolyDataAlgorithm;
    static pqDetonationRectSource* New();

    vtkSetMacro(Normal, int);
    vtkGetMacro(Normal, int);
    vtkSetMacro(NormalPos, double);
    vtkGetMacro(NormalPos, double);
    vtkSetVector2Macro(LeftRight, double);
    vtkGetVector2Macro(LeftRight, double);
    vtkSetVector2Macro(BottomTop, double);
    vtkGetVector2Macro(BottomTop, double);

    pqDetonationRectSource(const pqDetonationRectSource&) = delete;
    void operator=(const pqDetonationRectSource&) = delete;

protected:
    pqDetonationRectSource();
    ~pqDetonationRectSource() override = default;
    int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

    int Normal = 0;
    double NormalPos = 0;
    double LeftRight[2] = {-1, 1};
    double BottomTop[2] = {-1, 1};
};
