#pragma once
// One row of a material's review table.
#include "pqReviewMaterialTableHead.h"

#include <vtkSmartPointer.h>

#include <vector>

class LATHWERK_EXPORT pqReviewMaterialTableRow : public vtkObject
{
public:
    static pqReviewMaterialTableRow* New();
    vtkTypeMacro(pqReviewMaterialTableRow, vtkObject);

    // Replaces cell index when it exists; otherwise appends a cell.
    void AddHead(unsigned index, const QString& head, const QString& value);
    const std::vector<vtkSmartPointer<pqReviewMaterialTableHead>>& cells() const { return m_cells; }
    void PrintMaterialTableRow(QTextStream& out) const;

protected:
    pqReviewMaterialTableRow() = default;
    ~pqReviewMaterialTableRow() override = default;

private:
    std::vector<vtkSmartPointer<pqReviewMaterialTableHead>> m_cells;
};
