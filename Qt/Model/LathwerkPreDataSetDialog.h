#pragma once
// The data set's settings dialog, as far as the job document needs it: the
// work-plane group and table, and the sections of the input file that it
// keeps and writes back.
#include "LathwerkDialog.h"

#include <memory>
#include <vector>

class QGroupBox;
class QTableWidget;
class vtkBgGridActor;

class LATHWERK_EXPORT LathwerkPreDataSetDialog : public LathwerkDialog
{
    Q_OBJECT
public:
    LathwerkPreDataSetDialog();
    ~LathwerkPreDataSetDialog() override;

    void Render(vtkRenderer* renderer) override;
    void setMaterialList() override {}
    void UnSerialModelState(LathwerkXmlElement* root) override;
    virtual void setCmodal(pqCmodal* modal) { setDataModal(modal); }

    QStringList getWorkPlaneList() const;
    std::vector<std::vector<float>> getWorkPlanePara() const;

    void OutPutMaterialCoefficient(LathwerkXmlElement* root);
    void OutPutWorkPlane(LathwerkXmlElement* root);
    void OutPutDetonation(LathwerkXmlElement* root);
    void OutPutBackGrid(LathwerkXmlElement* root);
    void OutPutContact(LathwerkXmlElement* root);
    void OutPutSolve(LathwerkXmlElement* root);
    void OutPutResult(LathwerkXmlElement* root);

    QGroupBox* groupBox_10 = nullptr;
    QTableWidget* parameterTable = nullptr;

private:
    using Kept = std::vector<std::unique_ptr<LathwerkXmlElement>>;
    void writeKept(const Kept& kept, LathwerkXmlElement* root) const;

    Kept m_friction, m_workPlanes, m_detonation, m_grid, m_contact, m_solution, m_output;
    vtkBgGridActor* m_gridActor = nullptr;
};

// A deep copy of an element and its subtree.
LATHWERK_EXPORT std::unique_ptr<LathwerkXmlElement> pqCopyElement(const LathwerkXmlElement* element);
