#pragma once
// Shows a point set given from outside as vertex cells (GlyphType 0), one
// vertex at the origin (GlyphType 1, the start) or nothing (other values).
// The source holds a reference to the given set, so the caller may drop or
// replace its own.
#include "lathwerk_export.h"

#include <vtkPolyDataAlgorithm.h>
#include <vtkSmartPointer.h>

class vtkCellArray;
class vtkPoints;

class LATHWERK_EXPORT vtkUserDefinedDataSource : public vtkPolyDataAlgorithm
{
public:
    using Superclass = vtkPolyDataAlgorithm;
    static vtkUserDefinedDataSource* New();

    vtkSetMacro(GlyphType, int);
    vtkGetMacro(GlyphType, int);
    void SetGlyphTypeToNone() { SetGlyphType(0); }
    void SetGlyphTypeToVertex() { SetGlyphType(1); }

    // Stores the set and marks the source modified.
    void SetPoints(vtkPoints* points);
    vtkPoints* GetGivenPoints() const { return m_given; }
    void CreateVertex(vtkPoints* points, vtkCellArray* cells);
    void CreateAllVertex(vtkPoints* points, vtkCellArray* cells);

    vtkUserDefinedDataSource(const vtkUserDefinedDataSource&) = delete;
    void operator=(const vtkUserDefinedDataSource&) = delete;

protected:
    vtkUserDefinedDataSource();
    ~vtkUserDefinedDataSource() override = default;
    int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

    int GlyphType = 1;
    vtkSmartPointer<vtkPoints> m_given;
};
