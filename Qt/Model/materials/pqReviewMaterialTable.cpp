/*
 * Writes the attributes into the opening tag and then the rows in the order they were added;
 * without rows, both tags still appear.
 */
#include "pqReviewMaterialTable.h"

#include <QTextStream>
#include <vtkObjectFactory.h>

vtkStandardNewMacro(pqReviewMaterialTable);

void pqReviewMaterialTable::PrintMaterialTable(QTextStream& out) const
{
    out << "<table width=" << m_width << " " << "border=" << m_border << " " << "cellpadding=" << m_padding << " "
        << "cellSpacing=" << m_spacing << " " << ">\n";
    for (const auto& row : m_rows)
        row->PrintMaterialTableRow(out);
    out << "</table>\n";
}
