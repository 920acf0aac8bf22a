/*
 * Builds one review per record in the set's index order and prints them in that order.
 */
#include "pqReviewMaterials.h"

#include "XML.h"

#include <QTextStream>
#include <vtkObjectFactory.h>

vtkStandardNewMacro(pqReviewMaterials);

void pqReviewMaterials::CreateReviewMaterialsHtml()
{
    for (int i = 0; m_set && i < m_set->count(); ++i) {
        auto material = vtkSmartPointer<pqReviewMaterial>::New();
        // The temporary pointer lives until the call ends, when the material already holds its own
        // reference to the table.
        material->SetReviewMaterialTable(vtkSmartPointer<pqReviewMaterialTable>::New());
        material->CreateReviewMaterialHtml(m_set->GetMaterialFromIndex(i).data());
        m_materials.push_back(material);
    }
}

void pqReviewMaterials::PrintReviewMaterials(QTextStream& out) const
{
    for (const auto& m : m_materials)
        m->PrintReviewMaterial(out);
}
