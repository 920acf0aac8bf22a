/*
 * Writes the text as a link inside a table cell, even when the target is empty.
 */
#include "pqReviewMaterialTableHead.h"

#include <QTextStream>
#include <vtkObjectFactory.h>

vtkStandardNewMacro(pqReviewMaterialTableHead);

void pqReviewMaterialTableHead::PrintMaterialTableHead(QTextStream& out) const
{
    out << "<td>\n" << "<a href =" << m_value << ">" << m_head << "</a>\n" << "</td>\n";
}
