/*
 * Fills a row cell by cell and prints the cells in index order.
 */
#include "pqReviewMaterialTableRow.h"

#include <QTextStream>
#include <vtkObjectFactory.h>

vtkStandardNewMacro(pqReviewMaterialTableRow);

void pqReviewMaterialTableRow::AddHead(unsigned index, const QString& head, const QString& value)
{
    // An index beyond the end leaves no gap: in a row of two cells, index 7 writes to the new cell
    // 2.
    if (index >= m_cells.size()) {
        m_cells.push_back(vtkSmartPointer<pqReviewMaterialTableHead>::New());
        index = static_cast<unsigned>(m_cells.size() - 1);
    }
    m_cells[index]->SetMaterialTableHead(head);
    m_cells[index]->SetMaterialTableHeadValue(value);
}

void pqReviewMaterialTableRow::PrintMaterialTableRow(QTextStream& out) const
{
    out << "<tr>\n";
    for (const auto& cell : m_cells)
        cell->PrintMaterialTableHead(out);
    out << "</tr>\n";
}
