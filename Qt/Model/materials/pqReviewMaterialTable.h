/*
 * Gathers finished rows and keeps the attributes as plain text until they are printed.
 */
#pragma once
// One material's review table: rows and the table's four attributes.
#include "pqReviewMaterialTableRow.h"

class LATHWERK_EXPORT pqReviewMaterialTable : public vtkObject
{
public:
    static pqReviewMaterialTable* New();
    vtkTypeMacro(pqReviewMaterialTable, vtkObject);

    void SetWidth(const QString& v) { m_width = v; }
    void SetBorder(const QString& v) { m_border = v; }
    void SetCellPadding(const QString& v) { m_padding = v; }
    void SetCellSpacing(const QString& v) { m_spacing = v; }
    // The smart pointer takes its own reference, so the caller may release the row afterwards. The
    // row must not be null, because printing dereferences it.
    void AddRow(pqReviewMaterialTableRow* row) { m_rows.emplace_back(row); }
    const std::vector<vtkSmartPointer<pqReviewMaterialTableRow>>& rows() const { return m_rows; }
    void PrintMaterialTable(QTextStream& out) const;

protected:
    pqReviewMaterialTable() = default;
    ~pqReviewMaterialTable() override = default;

private:
    std::vector<vtkSmartPointer<pqReviewMaterialTableRow>> m_rows;
    // Attribute values are printed without quotes, so they must not contain spaces.
    QString m_width = "99%";
    QString m_border = "1";
    QString m_padding = "1";
    QString m_spacing = "1";
};
