#pragma once
// The settings dialog of a data set: work planes, background grid, contact
// and friction, detonation, solution and output. It writes and reads the
// matching sections of the input file, draws the grid preview and the
// detonation markers, and gives the body dialogs the work planes.
#include "LathwerkDialog.h"

#include <memory>
#include <vector>

class QComboBox;
class QGroupBox;
class QTableWidget;
class pqBodyPropertyPass;
class vtkBgGridActor;
namespace Ui
{
class PreDataSetDialog;
}

class LATHWERK_EXPORT LathwerkPreDataSetDialog : public LathwerkDialog
{
    Q_OBJECT
public:
    LathwerkPreDataSetDialog();
    ~LathwerkPreDataSetDialog() override;

    void Render(vtkRenderer* renderer) override;
    void setMaterialList() override;
    void renameMaterial(const QString& from, const QString& to) override;
    void UnSerialModelState(LathwerkXmlElement* root) override;
    void setCmodal(pqCmodal* modal) { m_cmodal = modal; }
    pqCmodal* cmodal() const { return m_cmodal; }

    // "None", then the work-plane names while "Parameters" is checked.
    QStringList getWorkPlaneList() const;
    // Nine numbers per work-plane row (origin, z axis, x axis).
    std::vector<std::vector<float>> getWorkPlanePara() const;

    void OutPutMaterialCoefficient(LathwerkXmlElement* root);
    void OutPutWorkPlane(LathwerkXmlElement* root);
    void OutPutDetonation(LathwerkXmlElement* root);
    void OutPutBackGrid(LathwerkXmlElement* root);
    void OutPutContact(LathwerkXmlElement* root);
    void OutPutSolve(LathwerkXmlElement* root);
    void OutPutResult(LathwerkXmlElement* root);

    void InitializeListWidgetItem(Qt::CheckState state);
    void InitializeListWidgetItem1(Qt::CheckState state);

    // The grid-preview callback of the property pass: moves the preview to
    // the nine values and redraws.
    static void updateEvent(void* dialog);

    // The document's material-name register (none on the factory path).
    pqWriteMatHelper* writeMatHelper() const { return m_helper; }
    Ui::PreDataSetDialog* form() const { return m_ui.get(); }
    vtkBgGridActor* gridActor() const { return m_gridActor; }
    pqBodyPropertyPass* propertyPass() const { return m_pass; }

    // The work-plane group and table, which the body dialogs read.
    QGroupBox* groupBox_10 = nullptr;
    QTableWidget* parameterTable = nullptr;

signals:
    void rowIndex(int row);
    void rowIndex_2(int row);

public slots:
    void addRow();
    void deleteRow();
    void setting();
    void addRow_2();
    void deleteRow_2();

private slots:
    void on_lineEdit_5_textChanged(const QString&) {}
    void on_radioButton_4_toggled(bool on);
    void on_groupBox_9_toggled(bool) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void createParameterTable();
    void refreshWorkPlanes();
    void readWorkPlanes(const LathwerkXmlElement* root);
    void readGrid(const LathwerkXmlElement* grid);
    void readContact(const LathwerkXmlElement* contact);
    void readFriction(const LathwerkXmlElement* friction);
    void readSolution(const LathwerkXmlElement* solution);
    void readOutput(const LathwerkXmlElement* output);
    // Ticking Gravity offers g, downwards along z, in the units of the job
    // the dialog belongs to; fields the user has typed into are kept.
    void offerGravity();

    std::unique_ptr<Ui::PreDataSetDialog> m_ui;
    QString m_offeredGravity;
    pqBodyPropertyPass* m_pass = nullptr;
    vtkBgGridActor* m_gridActor = nullptr;
    pqCmodal* m_cmodal = nullptr;
};

// A deep copy of an element and its subtree.
LATHWERK_EXPORT std::unique_ptr<LathwerkXmlElement> pqCopyElement(const LathwerkXmlElement* element);
