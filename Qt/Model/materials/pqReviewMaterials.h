#pragma once
// The HTML review of a material set: one paragraph and one table per material.
#include "pqReviewMaterial.h"

class XML;

class LATHWERK_EXPORT pqReviewMaterials : public vtkObject
{
public:
    static pqReviewMaterials* New();
    vtkTypeMacro(pqReviewMaterials, vtkObject);

    void SetXML(XML* set) { m_set = set; }
    void AddMaterial(pqReviewMaterial* material) { m_materials.emplace_back(material); }
    // One review material per record of the set, appended to those held.
    void CreateReviewMaterialsHtml();
    void PrintReviewMaterials(QTextStream& out) const;
    std::size_t size() const { return m_materials.size(); }

protected:
    pqReviewMaterials() = default;
    ~pqReviewMaterials() override = default;

private:
    std::vector<vtkSmartPointer<pqReviewMaterial>> m_materials;
    XML* m_set = nullptr;
};
