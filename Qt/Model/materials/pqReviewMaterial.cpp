/*
 * Turns a material record into HTML in two stages: CreateReviewMaterialHtml fills the name and the
 * table, and PrintReviewMaterial writes both to a stream. Printing before the first stage gives
 * the placeholder name.
 */
#include "pqReviewMaterial.h"

#include "CMaterial.h"

#include <QTextStream>
#include <vtkObjectFactory.h>

vtkStandardNewMacro(pqReviewMaterial);

void pqReviewMaterial::CreateReviewMaterialHtml(const CMaterial* m)
{
    // A null record changes nothing, so an earlier name and table remain.
    if (!m)
        return;
    m_name = "Material Nam-" + m->Name;
    // A table set beforehand is kept and its rows stay, so filling twice lists the parameters
    // twice.
    if (!m_table)
        m_table = vtkSmartPointer<pqReviewMaterialTable>::New();
    const struct
    {
        const char* label;
        const TermList* terms;
    } sections[3] = {{"EOS", &m->EOSTerms}, {"Strength", &m->StrengthTerms}, {"Failure", &m->FailureTerms}};
    for (const auto& s : sections) {
        auto header = vtkSmartPointer<pqReviewMaterialTableRow>::New();
        header->AddHead(0, s.label, QString());
        // Entry 0 names the model and goes into the section's heading row; the parameters follow
        // from entry 1.
        header->AddHead(1, s.terms->isEmpty() ? QString() : s.terms->first()->keyword, QString());
        m_table->AddRow(header);
        for (int i = 1; i < s.terms->size(); ++i) {
            auto row = vtkSmartPointer<pqReviewMaterialTableRow>::New();
            row->AddHead(0, s.terms->at(i)->keyword, QString());
            row->AddHead(1, s.terms->at(i)->value, QString());
            m_table->AddRow(row);
        }
    }
}

void pqReviewMaterial::PrintMaterialName(QTextStream& out) const
{
    out << "<p>\n" << "<a name =" << m_value << ">" << m_name << "</a>\n" << "</p>\n";
}

void pqReviewMaterial::PrintReviewMaterial(QTextStream& out) const
{
    PrintMaterialName(out);
    if (m_table)
        m_table->PrintMaterialTable(out);
}
