#pragma once
// One material of the HTML review: a name paragraph and a table of its
// equation of state, strength and failure models with their parameters.
#include "pqReviewMaterialTable.h"

class CMaterial;

class LATHWERK_EXPORT pqReviewMaterial : public vtkObject
{
public:
    static pqReviewMaterial* New();
    vtkTypeMacro(pqReviewMaterial, vtkObject);

    void SetMaterialName(const QString& v) { m_name = v; }
    void SetMaterialNameNameValue(const QString& v) { m_value = v; }
    void SetReviewMaterialTable(pqReviewMaterialTable* table) { m_table = table; }
    pqReviewMaterialTable* table() const { return m_table; }
    void CreateReviewMaterialHtml(const CMaterial* material);
    void PrintMaterialName(QTextStream& out) const;
    void PrintReviewMaterial(QTextStream& out) const;

protected:
    pqReviewMaterial() = default;
    ~pqReviewMaterial() override = default;

private:
    QString m_name = "noneName";
    QString m_value = "noneValue";
    vtkSmartPointer<pqReviewMaterialTable> m_table;
};
